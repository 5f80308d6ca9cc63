// Pictures of the compliance tab with a record of each kind, of the record
// form editing an insurance paid monthly, and of the tab's line saying that
// reminders cannot reach the user, for a look by eye:
// compliance_screenshots_tool <folder> (run offscreen or under Xvfb). Writes
// compliance-tab.png, compliance-form.png and
// compliance-reminders-problem.png. Uses a store in a temporary folder; never
// the user's data.

#include "ToolSession.h"

#include "Platform/DesktopNotificationCenter.h"
#include "Platform/NotificationCenter.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Compliance/ComplianceFormView.h"
#include "Views/Compliance/ComplianceView.h"
#include "support/StoreFixture.h"

#include <QDBusConnection>
#include <QMessageBox>

using namespace dulvo;
using namespace dulvo::tools;
using dulvo::test::Build;

namespace {

bool takePictures(ToolSession &tool, const QString &folder)
{
    ModelContext &ctx = tool.ctx();
    const QTimeZone london("Europe/London");
    Clock::setNow(QDateTime(QDate(2024, 3, 1), QTime(10, 0), london));
    Vehicle *vehicle = Build::vehicle(ctx);
    auto add = [&](ComplianceType type, QDate expiry, const char *cost) {
        ComplianceRecord *r = Build::compliance(*vehicle, type, QDateTime(expiry, QTime(12, 0), london));
        r->setCost(money(cost));
        return r;
    };
    add(ComplianceType::warranty, QDate(2026, 1, 1), "0");
    add(ComplianceType::mot, QDate(2024, 6, 1), "54.85");
    add(ComplianceType::mot, QDate(2024, 3, 20), "54.85");
    add(ComplianceType::roadTax, QDate(2024, 2, 20), "190");
    ComplianceRecord *insurance = add(ComplianceType::insurance, QDate(2025, 1, 15), "540");
    insurance->setProvider(QStringLiteral("Aviva"));
    insurance->setPolicyNumber(QStringLiteral("PX-44 <b>"));
    insurance->setPaymentSchedule(PaymentSchedule::monthly);
    insurance->setStartDate(QDateTime(QDate(2024, 1, 15), QTime(12, 0), london));
    insurance->setInstallmentDayOfMonth(15);
    insurance->setDocumentData(QByteArray());
    ctx.save();

    InMemoryNotificationCenter center;
    center.setAuthorizationStatus(NotificationAuthorization::authorized);
    AppSettings &settings = tool.session.settings();
    ErrorReporter &errors = tool.session.errors();
    bool ok = true;
    {
        ComplianceView view(ctx, settings, errors, center);
        view.setVehicle(vehicle);
        ok &= shoot(&view, folder, "compliance-tab", QSize(900, 600));
        ComplianceFormView *form = view.openEditor(insurance);
        ok &= form && shoot(form, folder, "compliance-form", QSize(600, 900));
    }

    // No session bus at all: the tab says so above the list.
    DesktopNotificationCenter desktop(tool.dir.filePath(QStringLiteral("notifications.json")),
                                      QDBusConnection(QStringLiteral("none")));
    ComplianceView view(ctx, settings, errors, desktop);
    view.setVehicle(vehicle);
    desktop.start();
    ok &= shoot(&view, folder, "compliance-reminders-problem", QSize(900, 600));
    return ok;
}

} // namespace

int main(int argc, char **argv) { return runTool(argc, argv, takePictures); }
