// Pictures of the main window and the vehicle report, for a look by eye:
// window_screenshots_tool <folder> (run under Xvfb). Two cars with a few years
// of UK records in a store in a temporary folder; never the user's data.
// Writes sidebar.png, detail-default.png, detail-minimum.png, report-window.png,
// report.pdf and maintenance-log.pdf.

#include "Controllers/MenuCommands.h"
#include "Controllers/VehicleReportWindowController.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Maintenance/MaintenanceExporter.h"
#include "Services/Report/VehicleReportRenderer.h"
#include "Services/Session/AppSession.h"
#include "Services/Settings/AppState.h"
#include "Views/ContentView.h"
#include "Views/MainWindow.h"
#include "Views/Pages.h"
#include "Views/Report/VehicleReportPickerView.h"
#include "ToolSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace dulvo;
using tools::money;
using tools::settle;

namespace {

// Fills the store with two cars, but hangs all the records on the Golf; the other car gets none
// here. Everything is saved once, at the end.
void fill(ModelContext &ctx)
{
    const QDateTime now = Clock::now();
    Vehicle *golf = ctx.create<Vehicle>("Volkswagen", "Golf", "1.5 TSI Life", 2019, "DADA", 1498, "WVWZZZ1KZKW000001",
                                        "AB19 CDE", Transmission::dct, "Moonstone Grey", FuelType::petrol,
                                        48210, MileageUnit::miles, now.addYears(-4), 21000, money("14995"), "GBP");
    // The pointer isn't kept, as nothing is added to this car later.
    ctx.create<Vehicle>("Škoda", "Octavia Estate", "SE L", 2016, "", 1968, "", "KX16 FGH", Transmission::manual,
                        "Race Blue", FuelType::diesel, 91250, MileageUnit::miles, now.addYears(-6), 40100,
                        money("9250"), "GBP");
    const char *garages[] = {"Kwik Fit Leamington Spa", "Halfords Autocentre Coventry", "Smith & Sons Motors"};
    const char *work[] = {"Annual service with oil and filter change", "Front brake discs and pads",
                          "MOT test and advisory repairs", "Air conditioning regas", "Two new front tyres"};
    const MaintenanceCategory cats[] = {MaintenanceCategory::engine, MaintenanceCategory::brakes,
                                        MaintenanceCategory::other, MaintenanceCategory::airConditioning,
                                        MaintenanceCategory::tires};
    // Fourteen events, each three months before the last, counted from a fixed day and not from
    // now. The first is on 10 September 2024 and the last, at i = 13, is 39 months earlier, on 10
    // June 2021.
    for (int i = 0; i < 14; ++i) {
        const QDateTime when(QDate(2024, 9, 10).addMonths(-3 * i), QTime(9, 30), Qt::UTC);
        // The same index picks category and title, so cats and work must keep equal length and
        // matching order. At i = 7 both use entry 2, which gives the MOT text with the category
        // other.
        auto *e = ctx.create<MaintenanceEvent>(when, 48000 - 2500 * i, cats[i % 5], work[i % 5],
                                               money(i % 2 ? "89.00" : "1249.50"), "GBP",
                                               i % 3 ? PerformedBy::garage : PerformedBy::diy);
        // Same test as for PerformedBy above, so only garage jobs carry a workshop name. The
        // do-it-yourself ones, at i = 0, 3, 6, 9 and 12, have none.
        if (i % 3)
            e->setWorkshopName(garages[i % 3]);
        golf->appendMaintenanceEvent(e);
    }
    // One fill-up every 14 days and 350 miles, going back in time: the last, at i = 11, lies 154
    // days ago at 44150 miles.
    for (int i = 0; i < 12; ++i) {
        auto *f = ctx.create<FuelEntry>(now.addDays(-14 * i), 48000 - 350 * i, 42.5, money("61.20"), "GBP", true);
        f->setStation("Tesco Extra Warwick");
        golf->appendFuelEntry(f);
    }
    // The dates run from three months ago to nine months ahead, so this record spans twelve months
    // around the day of the run.
    auto *insurance = ctx.create<ComplianceRecord>(ComplianceType::insurance, "Admiral", "POL-3391-22", money("412.80"),
                                                   "GBP", now.addMonths(-3), now.addMonths(9), 30, "");
    golf->appendComplianceRecord(insurance);
    auto *mot = ctx.create<ComplianceRecord>(ComplianceType::mot, "Kwik Fit Leamington Spa", "", money("54.85"), "GBP",
                                             now.addMonths(-2), now.addMonths(10), 30, "");
    golf->appendComplianceRecord(mot);
    auto *pads = ctx.create<InventoryItem>("Brake pads (rear)", "Brembo", "P85 020", InventoryCategory::parts, 1,
                                           InventoryUnit::pack, money("38.99"), "GBP", now.addMonths(-5), "Euro Car Parts",
                                           "", 0, 0);
    golf->appendInventoryItem(pads);
    auto *wipers = ctx.create<InventoryItem>("Wiper blades", "Bosch", "3397007", InventoryCategory::parts, 2,
                                             InventoryUnit::piece, money("12.50"), "GBP", now.addMonths(-2), "", "", 0, 0);
    golf->appendInventoryItem(wipers);
    // The four readings differ only in the tyre they belong to.
    for (DiagnosticComponent c : {DiagnosticComponent::tireFrontLeft, DiagnosticComponent::tireFrontRight,
                                  DiagnosticComponent::tireRearLeft, DiagnosticComponent::tireRearRight}) {
        auto *r = ctx.create<DiagnosticReading>(now.addDays(-3), 48100, DiagnosticReadingKind::tirePressure, c, 35.0,
                                                DiagnosticUnit::psi, std::nullopt, DiagnosticStatus::ok, QString(),
                                                std::nullopt, QString(), std::nullopt);
        golf->appendDiagnosticReading(r);
    }
    ctx.save();
}

// Renders the widget itself and not the screen, so other windows lying over it don't get into the
// picture. The widget must not be null. The printed size is in Qt's logical pixels, so on a scaled
// display the PNG can have more pixels than it says.
bool grab(QWidget *w, const QString &path)
{
    settle();
    const bool ok = w->grab().save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), w->width(), w->height());
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = tools::outputFolder(argc, argv);
    if (folder.isEmpty())
        return 2;
    tools::ToolSession tool;
    AppSession &session = tool.session;
    ModelContext &ctx = tool.ctx();
    // Runs before the main window is built, so the records are already in the store when its
    // content is first shown.
    fill(ctx);

    MainWindow window(session.appState(), session.settings(), session.errors(), nullptr);
    MenuCommands menus(*window.menuBar(), session, {});
    window.showContent(*session.container(), mainWindowPages());
    window.show();
    session.appState().setSelectedTab(DetailTab::maintenance);
    settle();
    // Stops this thread's event handling for 300 ms; the settle call inside grab then deals with
    // what has piled up.
    QThread::msleep(300);
    grab(&window, folder + QStringLiteral("/detail-default.png"));
    // Taken before the resize below, so the sidebar is pictured at the window's default size too.
    grab(window.contentView()->sidebar(), folder + QStringLiteral("/sidebar.png"));
    window.resize(MainWindow::minimumWindowSize());
    grab(&window, folder + QStringLiteral("/detail-minimum.png"));

    auto &reports = VehicleReportWindowController::shared();
    reports.show(session.container());
    // Ticked before the grab, so the picture shows the window with this option on.
    reports.window()->partsToggle()->setChecked(true);
    grab(reports.window(), folder + QStringLiteral("/report-window.png"));

    const std::vector<Vehicle *> vehicles = ctx.fetch<Vehicle>();
    // fill returns nothing, so the car is found again by its make. The pointer is used below
    // without a null check, so fill must go on creating a Volkswagen; if there were several, the
    // last one fetched would be used.
    Vehicle *golf = nullptr;
    for (Vehicle *v : vehicles)
        if (v->make() == QStringLiteral("Volkswagen"))
            golf = v;
    VehicleReportRenderer::writePDF(*golf, {true, Clock::now()}, folder + QStringLiteral("/report.pdf"));
    // A copy, so sorting it leaves the vehicle's own list as it was.
    std::vector<MaintenanceEvent *> events = golf->maintenanceEvents();
    // Newest first. The comparison has to stay a strict >, because std::sort requires that equal
    // elements compare false.
    std::sort(events.begin(), events.end(), [](auto *a, auto *b) { return a->date() > b->date(); });
    // The exporter may return no result, and then no file is created. The file is closed when f
    // goes out of scope.
    if (auto bytes = MaintenanceExporter::pdf(events, *golf)) {
        QFile f(folder + QStringLiteral("/maintenance-log.pdf"));
        if (f.open(QIODevice::WriteOnly))
            f.write(*bytes);
    }
    std::printf("wrote report.pdf and maintenance-log.pdf\n");
    reports.dismiss();
    return 0;
}
