// The planning tab as the user meets it: the section switch between the
// shopping list and the to-do list (shared through AppState, New Record going
// to the list shown), the to-do list's sections and figures, the form's
// toggles and failed save with a retry, and the log-as-done sheet (cancel
// writes nothing; a failed log keeps the sheet open and a retry logs once).

#include "Platform/DefaultsStore.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Common/ValueBounds.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/AppState.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Lists/ListHeader.h"
#include "Views/Components/Lists/SectionedList.h"
#include "Views/Components/Lists/SectionedListPage.h"
#include "Views/Components/Lists/StatCard.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Planning/PlanningView.h"
#include "Views/Planning/TodoFormView.h"
#include "Views/Planning/TodoListView.h"
#include "Views/Planning/TodoLogAsDoneView.h"
#include "Views/Maintenance/MaintenanceEditorSheet.h"
#include "Views/Planning/ShoppingListView.h"
#include "Views/Vehicles/VehicleDetailView.h"
#include "support/StoreFixture.h"
#include "support/JobPicking.h"
#include "support/WidgetSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTextEdit>
#include <QTest>

using namespace dulvo;
using namespace dulvo::test;

namespace {

// Drives the planning widgets with real clicks and typing against a store, then checks both what
// the widgets show and which rows were written. Each test starts from one saved vehicle at 900 km,
// adds plans through the fixture and builds its views on the shared context, error reporter and
// defaults. Failure tests block writes to one table for the length of a scope and then repeat the
// same action on the same sheet. Plans added by the fixture helper are unsaved until the test
// saves the context. Text given to the decimal helper must parse, as the result is dereferenced
// unchecked.
Decimal dec(const char *t) { return *Decimal::parse(t); }

class PlanningGuiTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first: the lines below need its temporary folder and its
        // context.
        StoreTest::SetUp();
        defaults = std::make_unique<DefaultsStore>(dir.filePath("defaults.json"));
        // The 900 km matter later: the form's proposed due mileage and the mileage after logging
        // are both measured against them.
        vehicle = Build::vehicle(ctx(), "Mazda", "MX-5", MileageUnit::kilometers, 900);
        ctx().save();
    }
    // A plan with every figure the tests look for. It was due the day before the test clock's now,
    // so it counts as overdue by date although its 950 km are still ahead of the car's 900. The
    // caller saves, which lets a test change the plan first.
    PlannedMaintenance *oilChange()
    {
        PlannedMaintenance *p = Build::planned(*vehicle, "Oil change", kTestNow.addDays(-1), 950);
        p->setCategory(MaintenanceCategory::fluids);
        p->setPriority(ShoppingPriority::high);
        p->setEstimatedCost(dec("80"));
        p->setWorkshopName("Kwik Fit");
        p->setJobs({"Oil change", "Oil filter replacement"});
        return p;
    }
    std::unique_ptr<DefaultsStore> defaults;
    ErrorReporter errors;
    Vehicle *vehicle = nullptr;
};

TEST_F(PlanningGuiTest, SectionSwitchSharesTheChoiceAndRoutesNewRecord)
{
    AppState state(*defaults);
    // Builds the shopping page on demand. Both planning views below use this one factory, so each
    // gets a list of its own while the chosen section lives in the shared state.
    auto shopping = [this](QWidget *parent) -> VehicleTabPage * {
        return new ShoppingListView(ctx(), errors, *defaults, parent);
    };
    Build::shopping(*vehicle, "Wiper blades");
    oilChange();
    Build::planned(*vehicle, "Tyre rotation");
    ctx().save();
    // The tab as a vehicle's detail view shows it.
    state.setSelectedTab(DetailTab::planning);
    VehicleDetailView detail(ctx(), state);
    auto *planning = new PlanningView(ctx(), errors, *defaults, state, shopping);
    PlanningView &tab = *planning;
    detail.setTabPage(DetailTab::planning, planning);
    detail.resize(1000, 700);
    // The planning tab is not given the vehicle directly here; it gets it through the detail view,
    // so the page must already be in place.
    detail.setVehicle(vehicle);
    detail.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&detail));
    EXPECT_EQ(tab.sectionPicker()->currentIndex(), 0);
    EXPECT_EQ(tab.sectionPicker()->tabText(0), "Shopping List");
    EXPECT_TRUE(qobject_cast<ShoppingListView *>(tab.currentList()));

    ASSERT_TRUE(click(tab.sectionPicker(), tab.sectionPicker()->tabRect(1).center()));
    EXPECT_EQ(state.planningSubTab(), PlanningSubTab::todo);
    auto *todo = qobject_cast<TodoListView *>(tab.currentList());
    ASSERT_TRUE(todo);
    // Lets queued updates run before the titles and figures are read.
    QApplication::processEvents();
    EXPECT_EQ(todo->sectionTitles(), QStringList({"To do"}));
    // Both plans are open, so the count is 2. The tyre rotation has neither a past date nor an
    // estimate, which leaves 1 overdue and a cost of £80.00 from the oil change alone.
    EXPECT_EQ(todo->toDoCard()->value(), "2");
    EXPECT_EQ(todo->overdueCard()->value(), "1");
    EXPECT_EQ(todo->costCard()->value(), "£80.00");

    // A second planning tab (another vehicle's) opens on the list last chosen.
    PlanningView other(ctx(), errors, *defaults, state, shopping);
    EXPECT_TRUE(qobject_cast<TodoListView *>(other.currentList()));

    // New Record opens the to-do form, not the shopping form.
    ASSERT_TRUE(click(buttonShowing(&detail, "Add To-Do")));
    ASSERT_TRUE(todo->page()->openSheet());
    EXPECT_EQ(todo->page()->openSheet()->windowTitle(), "New To-Do");
    EXPECT_TRUE(leaveSheet(qobject_cast<QDialog *>(todo->page()->openSheet())));
    QApplication::processEvents();

    // Changes the state rather than clicking the switch: the list and the switch must both follow
    // a choice made elsewhere.
    state.setPlanningSubTab(PlanningSubTab::shopping);
    EXPECT_TRUE(qobject_cast<ShoppingListView *>(tab.currentList()));
    EXPECT_EQ(tab.sectionPicker()->currentIndex(), 0);
}

TEST_F(PlanningGuiTest, ToDoListEmptyStateAndDoneSection)
{
    TodoListView view(ctx(), errors, *defaults);
    view.setVehicle(vehicle);
    EXPECT_EQ(view.page()->currentContent(), view.page()->emptyState());
    // The view is not shown yet, so isVisible() would be false whatever the header's state;
    // isVisibleTo() asks whether it would appear with its parent.
    EXPECT_FALSE(view.page()->header()->isVisibleTo(&view));
    PlannedMaintenance *p = oilChange();
    p->setIsDone(true);
    ctx().save();
    view.show();
    QApplication::processEvents();
    // The one plan is done, and done plans stay out of the list until their toggle is on. Its £80
    // estimate drops out of the cost card too.
    EXPECT_TRUE(view.sectionTitles().isEmpty());
    EXPECT_EQ(view.toDoCard()->value(), "0");
    EXPECT_EQ(view.costCard()->value(), "£0.00");
    EXPECT_EQ(view.doneCard()->value(), "1");
    ASSERT_TRUE(click(view.doneToggle()));
    EXPECT_EQ(view.sectionTitles(), QStringList({"Done"}));
    // A done job offers no log: its row's menu has no such entry.
    QListView *list = view.page()->listView();
    const QModelIndex row = view.page()->model()->index(view.page()->model()->rowOf(p));
    // The row needs a real position before the right click. Without this wait the click could miss
    // the row, and the missing menu entry would then prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->visualRect(row).isValid(); }, 5000));
    EXPECT_FALSE(chooseFromContextMenu(list->viewport(), list->visualRect(row).center(), QString::fromUtf8("Log as done…")));
    EXPECT_FALSE(view.page()->openSheet());
}

TEST_F(PlanningGuiTest, ASelectedRowKeepsItsCategorySymbolVisible)
{
    oilChange();
    ctx().save();
    TodoListView view(ctx(), errors, *defaults);
    view.setVehicle(vehicle);
    view.resize(900, 400);
    view.show();
    QApplication::processEvents();
    QListView *list = view.page()->listView();
    QModelIndex row;
    // Stops at the first selectable row, passing over entries such as headings that can't be
    // selected.
    for (int i = 0; i < list->model()->rowCount() && !row.isValid(); ++i)
        if (list->model()->flags(list->model()->index(i, 0)) & Qt::ItemIsSelectable)
            row = list->model()->index(i, 0);
    ASSERT_TRUE(row.isValid());
    const QRect rect = list->visualRect(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 200, rect.center().y()));
    // Without the selection its fill would not be painted, and the pixel count below would say
    // nothing about contrast.
    ASSERT_TRUE(list->selectionModel()->isSelected(row));

    // The symbol stands out from the selection fill, which is the accent colour.
    const QImage shot = list->viewport()->grab().toImage();
    const QColor fill = list->palette().color(QPalette::Highlight);
    const QRect symbol = rowpaint::rowLayout(rect, 3, 100).symbol;
    int standingOut = 0;
    for (int y = symbol.top(); y <= symbol.bottom(); ++y)
        for (int x = symbol.left(); x <= symbol.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Adds 1 for a pixel whose red, green and blue differences from the fill sum to more
            // than 150. With a fill of 0, 100, 200, a white pixel differs by 255 + 155 + 55 = 465
            // and counts, while 40, 140, 240 differs by 120 and doesn't.
            standingOut += std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green())
                               + std::abs(c.blue() - fill.blue())
                           > 150;
        }
    EXPECT_GT(standingOut, 20);
}

TEST_F(PlanningGuiTest, FormTogglesAndFailedSaveThenRetry)
{
    // The null plan makes this a form for a new to-do rather than an edit.
    TodoFormView sheet(ctx(), errors, *defaults, vehicle, nullptr);
    EXPECT_EQ(sheet.windowTitle(), "New To-Do");
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    EXPECT_FALSE(sheet.dueMileageField()->isVisibleTo(&sheet));
    sheet.show();
    ASSERT_TRUE(click(sheet.dueMileageToggle()));
    EXPECT_TRUE(sheet.dueMileageField()->isVisibleTo(&sheet));
    // Switching the due mileage on proposes a value 1000 above the car's own: 900 + 1000 = 1900.
    EXPECT_EQ(sheet.draft().dueMileage, 1900);
    ASSERT_TRUE(chooseEntry(sheet.performerPicker(), "Garage"));
    EXPECT_TRUE(sheet.workshopField()->isVisibleTo(&sheet));
    // Typed while the field is visible, then hidden by the switch to DIY. The saved record must
    // not carry this name.
    typeInto(sheet.workshopField(), "Kwik Fit");
    ASSERT_TRUE(chooseEntry(sheet.performerPicker(), "DIY"));
    EXPECT_FALSE(sheet.workshopField()->isVisibleTo(&sheet));
    // Spaces alone don't count as a title, so saving stays off.
    typeInto(sheet.titleField(), "   ");
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    typeInto(sheet.titleField(), " MOT prep ");
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    ASSERT_TRUE(pickJobs(buttonShowing(&sheet, QString::fromUtf8("Add jobs…")), {"MOT test"}));
    {
        // Refuses writes to this table until the closing brace, so the second click on the same
        // button meets a working store.
        WriteFailure refuse(*container, "PlannedMaintenance");
        ASSERT_TRUE(click(sheet.confirmButton()));
    }
    ASSERT_TRUE(errors.current());
    EXPECT_EQ(errors.current()->action, "save planned maintenance");
    ASSERT_TRUE(click(sheet.confirmButton()));
    // Exactly one row shows that the failed attempt left nothing behind for the retry to store as
    // well.
    EXPECT_EQ(rowCount("PlannedMaintenance"), 1);
    PlannedMaintenance *saved = vehicle->plannedMaintenance().front();
    EXPECT_EQ(saved->title(), "MOT prep");
    EXPECT_EQ(saved->dueMileage(), 1900);
    // The workshop typed before the switch to DIY was dropped on saving.
    EXPECT_EQ(saved->workshopName(), "");
    EXPECT_EQ(saved->jobs(), QStringList({"MOT test"}));
    // A due mileage is a plan, not a reading, so the car stays at 900.
    EXPECT_EQ(vehicle->mileage(), 900);
}

TEST_F(PlanningGuiTest, LogAsDoneSheetCancelFailureAndRetry)
{
    PlannedMaintenance *p = oilChange();
    ctx().save();
    {
        TodoLogAsDoneView sheet(ctx(), errors, *vehicle, *p);
        bool finished = false;
        QObject::connect(&sheet, &TodoLogAsDoneView::sheetFinished, [&] { finished = true; });
        // The sheet offers the plan's due mileage of 950, not the car's current 900.
        EXPECT_EQ(sheet.mileageField()->text(), "950");
        sheet.setMileage(-1);
        EXPECT_FALSE(sheet.confirmButton()->isEnabled());
        sheet.cancel();
        EXPECT_TRUE(finished);
        // Cancelling must leave no pending edit in the shared context, or the next save would
        // write it.
        EXPECT_FALSE(ctx().hasChanges());
        EXPECT_FALSE(p->isDone());
        EXPECT_EQ(rowCount("MaintenanceEvent"), 0);
    }
    TodoLogAsDoneView sheet(ctx(), errors, *vehicle, *p);
    bool finished = false;
    QObject::connect(&sheet, &TodoLogAsDoneView::sheetFinished, [&] { finished = true; });
    {
        // Only the record's table refuses, yet the plan must stay undone as well: the two changes
        // succeed or fail together.
        WriteFailure refuse(*container, "MaintenanceEvent");
        EXPECT_FALSE(sheet.logAsDone());
    }
    ASSERT_TRUE(errors.current());
    EXPECT_EQ(errors.current()->action, "log planned maintenance as done");
    EXPECT_FALSE(finished);
    EXPECT_FALSE(p->isDone());
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    EXPECT_TRUE(sheet.logAsDone());
    EXPECT_TRUE(finished);
    EXPECT_EQ(rowCount("MaintenanceEvent"), 1);
    // Logging at 950 moves the car up from 900.
    EXPECT_EQ(vehicle->mileage(), 950);
    EXPECT_TRUE(p->isDone());
    // The same sheet pressed again (a double press) makes no second record.
    EXPECT_FALSE(sheet.logAsDone());
    EXPECT_EQ(rowCount("MaintenanceEvent"), 1);
}

// Log as Done writes a maintenance record, so it takes what the maintenance
// editor takes: a description within a record's bound and a cost in cents.
// What it logs, the maintenance editor then shows unchanged.
TEST_F(PlanningGuiTest, LogAsDoneTakesADescriptionAndCostAsTheMaintenanceEditorDoes)
{
    // One row of the table below: what is entered, then either the footer's complaint or the cost
    // expected in the store.
    struct Case {
        const char *estimate;         // the plan's
        const char *cost;             // typed; nullptr keeps what the sheet offers
        qsizetype descriptionLength;  // pasted; 0 keeps what the sheet offers
        const char *problem;          // the footer's; "" when Log stores
        const char *stored;           // the record's cost as stored
    };
    // The two long descriptions sit either side of the bound: 100010 characters are refused and
    // 100000 stored. The last case types no cost, so the estimate of 12.3456 is offered, and
    // stored, as 12.35.
    const Case cases[] = {
        {"80", "12.3456", 0, "Cost: At most 2 decimal places", ""},
        {"80", "12.34", 100010, "Description: ", ""}, // and the bound's own reason
        {"80", "12.34", 100000, "", "12.34"},
        {"12.3456", nullptr, 0, "", "12.35"}, // an estimate is offered to the cent
    };
    AppSettings settings(*defaults);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.estimate) + " / " + (c.cost ? c.cost : "as offered") + " / "
                     + std::to_string(c.descriptionLength));
        // Each case adds its own plan to the same vehicle, so plans and records from earlier cases
        // are still there.
        PlannedMaintenance *p = oilChange();
        p->setEstimatedCost(dec(c.estimate));
        ctx().save();
        // Taken per case, because records logged by earlier cases remain and a fixed total would
        // not hold.
        const int records = rowCount("MaintenanceEvent");
        TodoLogAsDoneView sheet(ctx(), errors, *vehicle, *p);
        sheet.show();
        auto *footer = sheet.findChild<FormFooter *>();
        ASSERT_TRUE(footer);
        NumberField *cost = nullptr;
        // The sheet has more than one number field, so the cost field is picked by its accessible
        // name.
        for (NumberField *field : sheet.findChildren<NumberField *>())
            if (field->accessibleName() == "Cost")
                cost = field;
        ASSERT_TRUE(cost);
        if (c.cost)
            typeInto(cost, QString::fromUtf8(c.cost));
        // Left untouched, the sheet offers the plan's title as the description, which is then what
        // the record should hold.
        QString description = p->title();
        if (c.descriptionLength) {
            auto *box = sheet.findChild<QTextEdit *>();
            ASSERT_TRUE(box);
            description = QString(c.descriptionLength, QChar(u'd'));
            // Replaces every 60th character with a line break, at 59, 119 and so on, so no line
            // exceeds 59 letters and the length stays as asked. Both lengths end in letters, so
            // the text has no trailing break.
            for (qsizetype at = 59; at < description.size(); at += 60)
                description[at] = u'\n';
            pasteIntoBox(box, description);
        }
        if (*c.problem) {
            // The bound's own wording is fetched for the pasted text instead of being copied here.
            // A cost case adds nothing after its message.
            const QString reason = c.descriptionLength ? bounds::lengthProblem(description, bounds::kLongText) : QString();
            EXPECT_EQ(footer->problem(), QString::fromUtf8(c.problem) + reason);
            EXPECT_FALSE(sheet.confirmButton()->isEnabled());
            // Presses the disabled button all the same, to show that no record gets through.
            QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
            EXPECT_EQ(rowCount("MaintenanceEvent"), records) << "nothing is logged";
            EXPECT_FALSE(p->isDone());
            continue;
        }
        ASSERT_TRUE(click(sheet.confirmButton()));
        ASSERT_EQ(rowCount("MaintenanceEvent"), records + 1);
        EXPECT_EQ(columnTexts("MaintenanceEvent", "cost").constLast(), QString::fromUtf8(c.stored));
        EXPECT_EQ(columnTexts("MaintenanceEvent", "eventDescription").constLast(), description);

        MaintenanceEvent *logged = nullptr;
        // The plan keeps the ID of the record it was logged as. Matching on it finds this case's
        // record even when the vehicle has others.
        for (MaintenanceEvent *e : vehicle->maintenanceEvents())
            if (p->linkedMaintenanceEventID() == e->id())
                logged = e;
        ASSERT_TRUE(logged);
        MaintenanceEditorSheet editor(ctx(), settings, errors, vehicle, logged);
        EXPECT_EQ(editor.costField()->text(), QString::fromUtf8(c.stored));
        // Compares the values as decimals, beyond the text shown: opening the editor must not
        // round or alter the stored cost.
        EXPECT_EQ(editor.draft().cost, logged->cost());
    }
}

} // namespace
