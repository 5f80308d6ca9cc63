// Pictures of the maintenance record editor and its pickers, for a look by
// eye: editor_screenshots_tool <folder> (run offscreen or under Xvfb). Uses
// a store in a temporary folder; never the user's data.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/Sheets/JobPickerView.h"
#include "Views/Maintenance/GaragePicker.h"
#include "Views/Maintenance/InventoryPickerView.h"
#include "Views/Maintenance/MaintenanceEditorSheet.h"
#include "Views/Maintenance/StagedPartsView.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Fields/SegmentedPicker.h"
#include "Views/Style/Style.h"
#include "ToolSession.h"

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstdio>

using namespace dulvo;

using tools::settle;

// Builds a small store with one vehicle, two stock items and one garage, then drives a single
// maintenance editor through several states and photographs each. The states build on one another:
// a filled-in record, a cost that is no number, a cost with a currency sign, and the second
// status. Two pickers follow as separate widgets. Events are settled before each group of pictures
// so that pending layout and painting are done.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    viewstyle::installAccessiblePalette(); // as the application does
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Declared before the defaults and the container, so it is destroyed after them and the folder
    // is removed only once they are gone.
    QTemporaryDir dir;
    Clock::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // In June London is an hour ahead of UTC, so this moment is 11:15 in the time zone set below.
    Clock::setNow(QDateTime(QDate(2024, 6, 1), QTime(10, 15), Qt::UTC));
    Clock::setTimeZone(QTimeZone("Europe/London"));
    DefaultsStore defaults(dir.filePath(QStringLiteral("defaults.json")));
    defaults.setString(QStringLiteral("settings.defaultCurrency"), QStringLiteral("EUR"));
    AppSettings settings(defaults);
    ErrorReporter errors;
    auto container = ModelContainer::open(dir.filePath(QStringLiteral("dulvo.sqlite")));
    ModelContext &ctx = container->mainContext();
    Vehicle *vehicle = ctx.create<Vehicle>("Fiat", "Panda", "", 2015, "", 1242, "", "",
                                           Transmission::manual, "", FuelType::petrol, 81000,
                                           MileageUnit::kilometers, Clock::now(), 0, Decimal(0), "EUR");
    // The price must be text that Decimal::parse accepts, as its result is dereferenced at once.
    // Items are priced in GBP while the vehicle uses EUR, so two currencies meet in the editor.
    auto item = [&](const QString &name, double stock, const char *price, InventoryUnit unit,
                    double pack, const QString &brand) {
        auto *i = ctx.create<InventoryItem>(name, brand, "", InventoryCategory::parts, stock, unit,
                                            *Decimal::parse(price), "GBP", Clock::now(), "", "", 0, pack);
        vehicle->appendInventoryItem(i);
        return i;
    };
    InventoryItem *oil = item("Engine oil 5W-30", 4.5, "8.90", InventoryUnit::liter, 5, "Castrol");
    InventoryItem *filter = item("Oil filter", 3, "6.50", InventoryUnit::piece, 0, "Mann");
    filter->setPartNumber("W 712/95");
    ctx.save();
    Garage g;
    g.name = "Officina Rossi";
    g.phone = "+39 06 1234 5678";
    g.email = "info@rossi.example";
    g.website = "rossi.example";
    settings.setGarages({g});

    MaintenanceEditorSheet sheet(ctx, settings, errors, vehicle, nullptr);
    sheet.show();
    sheet.appendJobs({"Oil change", "Oil filter replacement", "Cabin filter replacement"});
    sheet.descriptionField()->setPlainText("Annual service before the trip");
    sheet.partsView()->attach(oil);
    sheet.partsView()->attach(filter);
    sheet.costField()->setValue(Decimal(45));
    // Raised by hand with the value just set, so that whatever listens for an edited amount runs
    // as it would after typing.
    emit sheet.costField()->valueEdited(Decimal(45));
    emit sheet.performerPicker()->activated(1);
    // Picks the third action by position, so the menu must hold at least three, and a new order
    // would choose another one.
    sheet.garagePicker()->garageMenu()->actions()[2]->trigger();
    sheet.resize(660, 900);
    settle();
    bool ok = sheet.grab().save(folder + "/editor.png");
    // Grabs the page widget itself, which is not cut to the 660 by 900 of the sheet. It is found
    // by object name; if there is none, the picture is skipped and ok stays as it was.
    if (auto *page = sheet.findChild<QWidget *>("editorPage"))
        ok &= page->grab().save(folder + "/editor-full.png");

    // An amount that is no number stays as typed, framed red, and Save says why.
    sheet.costField()->setFocus();
    sheet.costField()->setText(QStringLiteral("1e5"));
    settle();
    ok &= sheet.grab().save(folder + "/editor-invalid-amount.png");
    sheet.costField()->setText(QStringLiteral("\u20AC45.00"));
    // A line edit emits this on Return or when focus leaves, not on setText, so it is raised here
    // to have the typed text taken up.
    emit sheet.costField()->editingFinished();
    settle();
    ok &= sheet.grab().save(folder + "/editor-amount-with-symbol.png");

    emit sheet.statusPicker()->activated(1);
    settle();
    if (auto *page = sheet.findChild<QWidget *>("editorPage"))
        ok &= page->grab().save(folder + "/editor-appointment.png");

    InventoryPickerView picker({oil, filter}, {});
    picker.show();
    settle();
    ok &= picker.grab().save(folder + "/inventory-picker.png");
    JobPickerView jobs(MaintenanceCategory::engine, {"Oil change"}, {});
    jobs.toggle("Oil change");
    jobs.show();
    settle();
    ok &= jobs.grab().save(folder + "/job-picker.png");
    if (!ok)
        std::fprintf(stderr, "some pictures could not be written to %s\n", argv[1]);
    // 0 means each save that was tried succeeded, 1 that at least one failed; a missing folder
    // argument has already returned 2.
    return ok ? 0 : 1;
}
