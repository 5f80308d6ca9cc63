// Pictures of the record tabs (maintenance, fuel, inventory, compliance,
// shopping list, to-dos) of a car with records ("full-<tab>.png") and of one
// without ("empty-<tab>.png"), each at the window's default and minimum size
// ("...-min.png"), and of a search that matches nothing ("nomatch-<tab>.png"),
// for a look by eye: record_tabs_screenshots_tool <folder> (run under Xvfb).
// Uses a store in a temporary folder; never the user's data.
#include "Controllers/MenuCommands.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Session/AppSession.h"
#include "Services/Settings/AppState.h"
#include "Views/ContentView.h"
#include "Views/MainWindow.h"
#include "Views/Pages.h"
#include "ToolSession.h"

#include <QApplication>
#include <QLineEdit>
#include <QThread>
#include <cstdio>

using namespace dulvo;
using tools::money;
using tools::settle;

// Creates two cars, one with records of several kinds and one with none, and opens the real main
// window on them. The window is steered through the shared AppState: the loops select a car, a
// planning list and a tab there, let events settle, and grab the window at two sizes. For the car
// with records, two of the tabs are also pictured with a search text that finds nothing. The
// records must be saved and the window shown before the loops begin.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // An empty folder name ends the run here, before a session or store is made.
    const QString folder = tools::outputFolder(argc, argv);
    if (folder.isEmpty())
        return 2;
    tools::ToolSession tool;
    AppSession &session = tool.session;
    ModelContext &ctx = tool.ctx();
    // Compliance, stock and planned dates follow this clock, while maintenance and fuel dates
    // count back from a fixed 10 September 2024.
    const QDateTime now = Clock::now();
    Vehicle *golf = ctx.create<Vehicle>("Volkswagen", "Golf", "1.5 TSI Life", 2019, "DADA", 1498, "WVWZZZ1KZKW000001",
                                        "AB19 CDE", Transmission::dct, "Moonstone Grey", FuelType::petrol,
                                        48210, MileageUnit::miles, now.addYears(-4), 21000, money("14995"), "GBP");
    // Gets no records at all, which is what the "empty" pictures rely on.
    Vehicle *skoda = ctx.create<Vehicle>("Škoda", "Octavia Estate", "SE L", 2016, "", 1968, "", "KX16 FGH", Transmission::manual,
                        "Race Blue", FuelType::diesel, 91250, MileageUnit::miles, now.addYears(-6), 40100,
                        money("9250"), "GBP");
    const MaintenanceCategory cats[] = {MaintenanceCategory::engine, MaintenanceCategory::brakes,
                                        MaintenanceCategory::other, MaintenanceCategory::airConditioning,
                                        MaintenanceCategory::tires};
    // Goes back three months and 2500 miles a step, from 48000 down to 15500. The remainders vary
    // the rows: categories repeat after five, costs alternate, and every third job (i = 0, 3, 6,
    // 9, 12) is diy.
    for (int i = 0; i < 14; ++i) {
        const QDateTime when(QDate(2024, 9, 10).addMonths(-3 * i), QTime(9, 30), Qt::UTC);
        auto *e = ctx.create<MaintenanceEvent>(when, 48000 - 2500 * i, cats[i % 5], "Work",
                                               money(i % 2 ? "89.00" : "1249.50"), "GBP",
                                               i % 3 ? PerformedBy::garage : PerformedBy::diy);
        golf->appendMaintenanceEvent(e);
    }
    for (int i = 0; i < 12; ++i) {
        // Fills are 14 days and 350 miles apart; the fourth has mileage 0 where the pattern would
        // give 46950, so the list also shows that case.
        auto *f = ctx.create<FuelEntry>(QDateTime(QDate(2024, 9, 10).addDays(-14 * i), QTime(9, 0), Qt::UTC), i == 3 ? 0 : 48000 - 350 * i, 42.5, money("61.20"), "GBP", true);
        f->setStation("Tesco Extra Warwick");
        golf->appendFuelEntry(f);
    }
    golf->appendComplianceRecord(ctx.create<ComplianceRecord>(ComplianceType::insurance, "Admiral", "POL-3391-22", money("412.80"),
                                                   "GBP", now.addMonths(-3), now.addMonths(9), 30, ""));
    golf->appendComplianceRecord(ctx.create<ComplianceRecord>(ComplianceType::mot, "Kwik Fit", "", money("54.85"), "GBP",
                                             now.addMonths(-2), now.addMonths(10), 30, ""));
    golf->appendInventoryItem(ctx.create<InventoryItem>("Brake pads (rear)", "Brembo", "P85 020", InventoryCategory::parts, 1,
                                           InventoryUnit::pack, money("38.99"), "GBP", now.addMonths(-5), "Euro Car Parts",
                                           "", 0, 0));
    // Stock of 0, beside the one pack above, so the tab shows an item that has run out.
    golf->appendInventoryItem(ctx.create<InventoryItem>("Wiper blades", "Bosch", "3397007", InventoryCategory::parts, 0,
                                             InventoryUnit::piece, money("12.50"), "GBP", now.addMonths(-2), "", "", 0, 0));
    golf->appendShoppingListItem(ctx.create<ShoppingListItem>("Wipers", "", "", InventoryCategory::parts, 1,
                                                           InventoryUnit::piece, Decimal(10), "GBP", "",
                                                           "", ShoppingPriority::high, std::nullopt));
    // Due in one month or at 50000 miles, which is 1790 beyond the car's 48210.
    golf->appendPlannedMaintenance(ctx.create<PlannedMaintenance>("Front brake discs", MaintenanceCategory::brakes,
                                                ShoppingPriority::high, now.addMonths(1), 50000, money("240"), "GBP",
                                                PerformedBy::garage, "Kwik Fit", "", QStringList{"Brake discs"}));
    ctx.save();

    MainWindow window(session.appState(), session.settings(), session.errors(), nullptr);
    // Works on the window's own menu bar by reference, so it is declared after the window and
    // destroyed before it.
    MenuCommands menus(*window.menuBar(), session, {});
    window.showContent(*session.container(), mainWindowPages());
    window.show();
    settle();
    QThread::msleep(300);
    // Read before the first resize, because the loops return to this default size after each
    // minimum one.
    const QSize full = window.size();
    // Links a tab to the name used in its files. The sub-tab tells the two planning rows apart;
    // the other rows just carry shopping.
    struct T { DetailTab tab; PlanningSubTab sub; const char *name; };
    const T tabs[] = {{DetailTab::maintenance, PlanningSubTab::shopping, "maintenance"}, {DetailTab::fuel, PlanningSubTab::shopping, "fuel"},
                      {DetailTab::inventory, PlanningSubTab::shopping, "inventory"}, {DetailTab::compliance, PlanningSubTab::shopping, "compliance"},
                      {DetailTab::planning, PlanningSubTab::shopping, "shopping"}, {DetailTab::planning, PlanningSubTab::todo, "todo"}};
    for (Vehicle *v : {golf, skoda}) {
        session.appState().setSelectedVehicleID(v->id());
        for (const T &t : tabs) {
            // Set before the tab, so that a switch to planning already finds the right list
            // chosen.
            session.appState().setPlanningSubTab(t.sub);
            session.appState().setSelectedTab(t.tab);
            for (bool small : {false, true}) {
                window.resize(small ? MainWindow::minimumWindowSize() : full);
                settle();
                // The Golf's fuel tab, for example, gives full-fuel.png and then
                // full-fuel-min.png.
                const QString path = folder + QStringLiteral("/%1-%2%3.png").arg(v == golf ? "full" : "empty", t.name, small ? "-min" : "");
                window.grab().save(path);
            }
            if (v == golf && (t.tab == DetailTab::maintenance || t.tab == DetailTab::inventory)) {
                // The size loop ended on the minimum, so the default size has to be restored
                // first.
                window.resize(full);
                // Search fields are known by their placeholder. The visibility test leaves out
                // those on pages not on show.
                for (QLineEdit *e : window.findChildren<QLineEdit *>())
                    if (e->isVisible() && e->placeholderText().startsWith("Search")) e->setText("zzzz");
                settle();
                window.grab().save(folder + QStringLiteral("/nomatch-%1.png").arg(t.name));
                // Empties the same fields again, so the search does not carry over into later
                // pictures.
                for (QLineEdit *e : window.findChildren<QLineEdit *>())
                    if (e->isVisible() && e->placeholderText().startsWith("Search")) e->clear();
            }
        }
    }
    return 0;
}
