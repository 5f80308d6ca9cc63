// Pictures of the whole screen with each sheet open over the main window, for
// a look by eye at how sheets fit a small screen:
//   QT_SCALE_FACTOR=1.5 xvfb-run -s "-screen 0 1280x720x24" sheet_screenshots_tool <folder>
// One PNG per sheet (maintenance-new.png, vehicle-new.png, …), plus the main
// window and its diagnostics tab. Uses a store in a temporary folder; never
// the user's data.

#include "Controllers/MenuCommands.h"
#include "Controllers/VehicleReportWindowController.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Platform/NotificationCenter.h"
#include "Services/Session/AppSession.h"
#include "Services/Settings/AppState.h"
#include "Views/Compliance/ComplianceFormView.h"
#include "Views/Components/Sheets/GarageDetailView.h"
#include "Views/Components/Sheets/JobPickerView.h"
#include "Views/Diagnostics/DiagnosticReadingForm.h"
#include "Views/Diagnostics/ObdSessionDetail.h"
#include "Views/Diagnostics/ObdSnapshotForm.h"
#include "Views/Fuel/FuelEntrySheet.h"
#include "Views/Garages/GaragesWindow.h"
#include "Views/Inventory/InventoryFormView.h"
#include "Views/Inventory/InventoryUseView.h"
#include "Views/Maintenance/InventoryPickerView.h"
#include "Views/Maintenance/MaintenanceEditorSheet.h"
#include "Views/MainWindow.h"
#include "Views/Pages.h"
#include "Views/Planning/TodoFormView.h"
#include "Views/Planning/TodoLogAsDoneView.h"
#include "Views/Report/VehicleReportPickerView.h"
#include "Views/SettingsView.h"
#include "Views/Planning/ShoppingListFormView.h"
#include "Views/Style/Style.h"
#include "Views/Vehicles/VehicleFormSheet.h"
#include "ToolSession.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <functional>

using namespace dulvo;
using tools::money;
using tools::settle;

namespace {

// Saves what the whole screen shows, not one widget, so a sheet appears with whatever lies behind
// it or is cut off by the screen edge. Pending work is settled first, so callers need not do it.
// With no primary screen, or when the save fails, it prints FAILED and returns false without
// stopping the run.
bool grabScreen(const QString &path)
{
    settle();
    QScreen *screen = QGuiApplication::primaryScreen();
    // Window id 0 stands for the entire screen in Qt. The null check comes first, so the grab is
    // skipped when there is no screen.
    const bool ok = screen && screen->grabWindow(0).save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

// Exit codes: 2 when there is no output folder, 1 when at least one picture failed, 0 when all
// were written.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    viewstyle::installAccessiblePalette();
    // Read after QApplication is built, because its constructor takes the options Qt knows, such
    // as -platform, out of argc and argv.
    const QString folder = tools::outputFolder(argc, argv);
    if (folder.isEmpty())
        return 2;
    // Owns the session and the defaults that the references below point into. It is declared
    // before the windows, so it is destroyed after them.
    tools::ToolSession tool;
    AppSession &session = tool.session;
    DefaultsStore &defaults = tool.defaults;
    ModelContext &ctx = tool.ctx();
    ErrorReporter &errors = session.errors();
    InMemoryNotificationCenter center;

    // Read once, so all the sample dates are measured from the same moment. They move with the day
    // of the run, and so do the dates in the pictures.
    const QDateTime now = Clock::now();
    Vehicle *golf = ctx.create<Vehicle>("Volkswagen", "Golf", "1.5 TSI Life", 2019, "DADA", 1498, "WVWZZZ1KZKW000001",
                                        "AB19 CDE", Transmission::dct, "Moonstone Grey", FuelType::petrol, 48210,
                                        MileageUnit::miles, now.addYears(-4), 21000, money("14995"), "GBP");
    // Kept in a variable because the maintenance-edit sheet opens on this very record, while
    // maintenance-new gets a null pointer in its place.
    auto *service = ctx.create<MaintenanceEvent>(now.addMonths(-2), 47000, MaintenanceCategory::engine,
                                                 "Annual service", money("189.00"), "GBP", PerformedBy::garage);
    service->setWorkshopName("Kwik Fit Leamington Spa");
    golf->appendMaintenanceEvent(service);
    auto *fuel = ctx.create<FuelEntry>(now.addDays(-6), 48100, 42.5, money("61.20"), "GBP", true);
    fuel->setStation("Tesco Extra Warwick");
    golf->appendFuelEntry(fuel);
    // Three sheets below need this item: inventory-item-edit, inventory-use and inventory-picker.
    auto *pads = ctx.create<InventoryItem>("Brake pads (rear)", "Brembo", "P85 020", InventoryCategory::parts, 2,
                                           InventoryUnit::piece, money("38.99"), "GBP", now.addMonths(-5),
                                           "Euro Car Parts", "", 0, 0);
    golf->appendInventoryItem(pads);
    auto *plan = ctx.create<PlannedMaintenance>("Front brake discs", MaintenanceCategory::brakes,
                                                ShoppingPriority::high, now.addMonths(1), 50000, money("240"), "GBP",
                                                PerformedBy::garage, "Kwik Fit", "", QStringList{"Brake discs"});
    golf->appendPlannedMaintenance(plan);
    auto *session1 = ctx.create<OBDSession>(now.addDays(-3), 48150, OBDAdapterType::elm327,
                                            OBDConnectionType::bluetoothLE, QString());
    golf->appendOBDSession(session1);
    ctx.save();

    MainWindow window(session.appState(), session.settings(), session.errors(), nullptr);
    MenuCommands menus(*window.menuBar(), session, {});
    window.showContent(*session.container(), mainWindowPages());
    window.show();
    session.appState().setSelectedVehicleID(golf->id());
    session.appState().setSelectedTab(DetailTab::maintenance);
    settle();
    // Blocks the main thread, so none of its Qt events are handled during these 300 ms. Whatever
    // falls due meanwhile is left to the settle call at the start of grabScreen.
    QThread::msleep(300);
    bool ok = grabScreen(folder + QStringLiteral("/main-window.png"));
    session.appState().setSelectedTab(DetailTab::diagnostics);
    // With &= the right side is always evaluated, so one failed picture turns the result false for
    // good but the later ones are still taken. Writing ok && grabScreen(...) would skip them.
    ok &= grabScreen(folder + QStringLiteral("/diagnostics.png"));
    // Puts the maintenance tab back, so that it and not the diagnostics tab lies behind the
    // sheets.
    session.appState().setSelectedTab(DetailTab::maintenance);

    AppSettings &settings = session.settings();
    // Each entry pairs a file name with a function that builds the sheet. Nothing is built until
    // the loop calls make, so the sheets never exist side by side. The lambdas capture by
    // reference and must not outlive main's locals. To add a sheet, add an entry here with a name
    // no other picture uses, or one file overwrites the other.
    const struct {
        const char *name;
        std::function<QWidget *()> make;
    } sheets[] = {
        {"maintenance-new", [&] { return new MaintenanceEditorSheet(ctx, settings, errors, golf, nullptr, &window); }},
        {"maintenance-edit", [&] { return new MaintenanceEditorSheet(ctx, settings, errors, golf, service, &window); }},
        {"vehicle-new", [&] { return new VehicleFormSheet(ctx, settings, errors, nullptr, &window); }},
        {"vehicle-edit", [&] { return new VehicleFormSheet(ctx, settings, errors, golf, &window); }},
        {"fuel-new", [&] { return new FuelEntrySheet(ctx, settings, errors, golf, nullptr, &window); }},
        {"compliance-new", [&] {
             return new ComplianceFormView(ctx, center, errors, *golf, nullptr, QStringLiteral("GBP"), &window);
         }},
        {"inventory-item-new", [&] { return new InventoryFormView(ctx, errors, defaults, golf, nullptr, &window); }},
        {"inventory-item-edit", [&] { return new InventoryFormView(ctx, errors, defaults, golf, pads, &window); }},
        {"inventory-use", [&] { return new InventoryUseView(ctx, errors, golf, pads, &window); }},
        {"shopping-new", [&] { return new ShoppingListFormView(ctx, errors, defaults, golf, nullptr, &window); }},
        {"todo-new", [&] { return new TodoFormView(ctx, errors, defaults, golf, nullptr, &window); }},
        {"todo-log-as-done", [&] { return new TodoLogAsDoneView(ctx, errors, *golf, *plan, &window); }},
        {"diagnostics-tyre-reading", [&] {
             return new DiagnosticReadingForm(ctx, errors, golf, DiagnosticComponent::tireFrontLeft, nullptr, &window);
         }},
        {"diagnostics-lamp-reading", [&] {
             return new DiagnosticReadingForm(ctx, errors, golf, DiagnosticComponent::lampDippedBeamLeft, nullptr,
                                              &window);
         }},
        {"diagnostics-battery-reading", [&] {
             return new DiagnosticReadingForm(ctx, errors, golf, DiagnosticComponent::battery, nullptr, &window);
         }},
        {"diagnostics-snapshot", [&] { return new ObdSnapshotForm(ctx, errors, golf, &window); }},
        {"diagnostics-snapshot-detail", [&] {
             // Shows the session stored above, unlike diagnostics-snapshot, which is given only
             // the vehicle.
             return new ObdSessionDetail(session1, &window);
         }},
        {"garage-editor", [&] { return new GarageDetailView(Garage(), true, [](const Garage &) {}, {}, &window); }},
        {"settings", [&] { return new SettingsView(settings, nullptr, nullptr, &window); }},
        {"job-picker", [&] { return new JobPickerView(std::nullopt, {}, [](const QStringList &) {}, &window); }},
        {"inventory-picker", [&] { return new InventoryPickerView({pads}, [](InventoryItem *) {}, &window); }},
    };
    for (const auto &sheet : sheets) {
        QWidget *w = sheet.make();
        // open() shows a dialog as modal to its parent window and returns at once. exec() would
        // wait here until someone closed the dialog, and the run would hang. Widgets that are not
        // dialogs are simply shown.
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->open();
        else
            w->show();
        // The entry named fuel-new, for example, ends up as fuel-new.png in the folder.
        ok &= grabScreen(folder + QLatin1Char('/') + QLatin1String(sheet.name) + QStringLiteral(".png"));
        // Removes the sheet from the screen before the next one opens, so pictures don't show two
        // stacked. Deleting a child also takes it off its parent's list, so the main window won't
        // delete it again.
        delete w;
    }

    GaragesWindow garages(settings);
    garages.show();
    ok &= grabScreen(folder + QStringLiteral("/garages-window.png"));
    // Hidden so that it can't show up in the report picture, which is again of the whole screen.
    garages.hide();

    auto &reports = VehicleReportWindowController::shared();
    reports.show(session.container());
    ok &= grabScreen(folder + QStringLiteral("/report-options.png"));
    // Done while the session that supplied the container is still alive, since tool is destroyed
    // only when main returns.
    reports.dismiss();
    return ok ? 0 : 1;
}
