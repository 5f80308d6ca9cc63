// Pictures of the planning tab on its shopping list and on its to-do list,
// and of the sheet that logs a planned job as done, for a look by eye:
// planning_screenshots_tool <folder> (run offscreen or under Xvfb). Writes
// planning-shopping.png, planning-todo.png and planning-log-as-done.png. Uses
// a store in a temporary folder; never the user's data.

#include "ToolSession.h"

#include "Services/Common/ErrorReporter.h"
#include "Services/Settings/AppState.h"
#include "Views/Planning/PlanningView.h"
#include "Views/Planning/TodoLogAsDoneView.h"
#include "Views/Planning/ShoppingListView.h"
#include "support/StoreFixture.h"

#include <QTabBar>

using namespace dulvo;
using namespace dulvo::tools;
using dulvo::test::Build;
using dulvo::test::kTestNow;

namespace {

bool takePictures(ToolSession &tool, const QString &folder)
{
    ModelContext &ctx = tool.ctx();
    ErrorReporter &errors = tool.session.errors();
    Clock::setNow(kTestNow);
    Vehicle *vehicle = Build::vehicle(ctx, QStringLiteral("Mazda"), QStringLiteral("MX-5"), MileageUnit::kilometers,
                                      900);
    Build::shopping(*vehicle, QStringLiteral("Wiper blades"));
    // An overdue oil change at a garage, and a tyre rotation without a date.
    PlannedMaintenance *oil = Build::planned(*vehicle, QStringLiteral("Oil change"), kTestNow.addDays(-1), 950);
    oil->setCategory(MaintenanceCategory::fluids);
    oil->setPriority(ShoppingPriority::high);
    oil->setEstimatedCost(money("80"));
    oil->setWorkshopName(QStringLiteral("Kwik Fit"));
    oil->setJobs({QStringLiteral("Oil change"), QStringLiteral("Oil filter replacement")});
    Build::planned(*vehicle, QStringLiteral("Tyre rotation"));
    ctx.save();

    AppState state(tool.defaults);
    auto shopping = [&](QWidget *parent) -> VehicleTabPage * {
        return new ShoppingListView(ctx, errors, tool.defaults, parent);
    };
    PlanningView tab(ctx, errors, tool.defaults, state, shopping);
    tab.setVehicle(vehicle);
    bool ok = true;
    tab.sectionPicker()->setCurrentIndex(0);
    ok &= shoot(&tab, folder, "planning-shopping", QSize(1000, 560));
    tab.sectionPicker()->setCurrentIndex(1);
    ok &= shoot(&tab, folder, "planning-todo", QSize(1000, 560));

    TodoLogAsDoneView sheet(ctx, errors, *vehicle, *oil);
    ok &= shoot(&sheet, folder, "planning-log-as-done", QSize(560, 520));
    sheet.cancel();
    return ok;
}

} // namespace

int main(int argc, char **argv) { return runTool(argc, argv, takePictures); }
