// The to-do list of planned jobs: order, search and figures; the row texts;
// the form's defaults, toggles, job merging and save with a failure and a
// retry; logging a plan as done (record fields, mileage raise, plan marked
// done and linked, a second log refused, a failed save leaving nothing, so a
// retry makes one record).

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Planning/PlannedMaintenanceService.h"
#include "Services/Planning/TodoLogAsDoneDraft.h"
#include "Services/Planning/TodoList.h"
#include "Services/Planning/TodoLogAsDoneService.h"
#include "support/StoreFixture.h"

using namespace dulvo;
using namespace dulvo::test;

// Runs the planning code against a store from StoreTest: each test builds plans on one Mazda at
// 900 miles, calls the list, form or logging code, and compares what it returns or leaves in the
// models. The list tests read unsaved models straight from the context, while the save tests call
// reopen() and fetch the vehicle and its plans again before checking them. Tests of a failed save
// hold a WriteFailure in an inner scope, so writes work again for the retry after it.
// LogAsDoneTest builds on PlanningTest and adds a saved garage plan to log. This printer stays in
// the global namespace beside QString, where gtest's lookup finds it.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Takes the parse result unchecked, so pass only literals that parse as a decimal.
Decimal dec(const char *t) { return *Decimal::parse(t); }
// 30 local calendar days on (the clock's zone; summer time starts on the way).
QDateTime in30Days() { return Clock::now().addDays(30); }

// Shared fixture: one saved vehicle and an empty settings store. A test that calls reopen() has to
// set vehicle, and any plan it holds, again from the new context.
class PlanningTest : public StoreTest {
protected:
    void SetUp() override
    {
        // Must come first: dir and ctx(), used just below, are set up by the base fixture.
        StoreTest::SetUp();
        defaults = std::make_unique<DefaultsStore>(dir.filePath("defaults.json"));
        vehicle = Build::vehicle(ctx(), "Mazda", "MX-5", MileageUnit::miles, 900);
        // The vehicle is stored before the test begins, so a later failed save is judged only on
        // the changes made after this point.
        ctx().save();
    }
    // Adds a plan to the vehicle and returns it for further changes; nothing is saved here.
    // createdDaysAgo counts back from kTestNow, so 20 is older than 10. The default dueMileage of
    // 0 means no due mileage, and a cost of "0" gives a row without a cost text.
    PlannedMaintenance *plan(const QString &title, ShoppingPriority p, std::optional<QDateTime> due, int createdDaysAgo,
                             qint64 dueMileage = 0, const char *cost = "0")
    {
        PlannedMaintenance *pm = Build::planned(*vehicle, title, due, dueMileage);
        pm->setPriority(p);
        pm->setCreatedDate(kTestNow.addDays(-createdDaysAgo));
        pm->setEstimatedCost(dec(cost));
        return pm;
    }
    // Joins the titles in list order, so one comparison checks both which plans are there and
    // their order. An empty list gives an empty string, which the search cases use for "no match".
    static QString titles(const std::vector<PlannedMaintenance *> &v)
    {
        QStringList out;
        for (auto *p : v)
            out << p->title();
        return out.join(",");
    }
    std::unique_ptr<DefaultsStore> defaults;
    Vehicle *vehicle = nullptr;
};

// Open jobs sort on three keys in turn: priority, due date with undated last, then creation date
// with the oldest first. Done jobs ignore priority and sort by done date, latest first.
TEST_F(PlanningTest, OpenJobsByPriorityThenDueDateThenAgeAndDoneLatestFirst)
{
    plan("Normal undated", ShoppingPriority::normal, std::nullopt, 10);
    plan("High yesterday", ShoppingPriority::high, kTestNow.addDays(-1), 1);
    plan("Normal tomorrow", ShoppingPriority::normal, kTestNow.addDays(1), 1);
    plan("Urgent next year", ShoppingPriority::urgent, kTestNow.addYears(1), 1);
    plan("Normal undated older", ShoppingPriority::normal, std::nullopt, 20);
    plan("Low", ShoppingPriority::low, kTestNow.addDays(-5), 1);
    // Urgent, yet expected last among the done jobs, because it is given no done date.
    PlannedMaintenance *undone = plan("Done undated", ShoppingPriority::urgent, std::nullopt, 1);
    undone->setIsDone(true);
    PlannedMaintenance *old = plan("Done last week", ShoppingPriority::low, std::nullopt, 1);
    old->setIsDone(true);
    old->setDoneDate(kTestNow.addDays(-7));
    PlannedMaintenance *recent = plan("Done today", ShoppingPriority::low, std::nullopt, 1);
    recent->setIsDone(true);
    recent->setDoneDate(kTestNow);

    const TodoSummary s = TodoList::summarize(*vehicle, QString(), *defaults);
    // Urgent comes first though it is due in a year, and Low comes last though it is five days
    // overdue: dates count only within one priority. Among the normal jobs the dated one leads,
    // then the undated one created 20 days ago, then the one from 10 days ago.
    EXPECT_EQ(titles(s.pending),
              "Urgent next year,High yesterday,Normal tomorrow,Normal undated older,Normal undated,Low");
    EXPECT_EQ(titles(s.done), "Done today,Done last week,Done undated");
}

// The three open plans can each be found through a different field: title, workshop name or notes.
// The count and the total are worked out from the open plans left after the search.
TEST_F(PlanningTest, SearchNarrowsOpenJobsAndTheirFiguresButNotDoneJobs)
{
    PlannedMaintenance *brakes = plan("BRAKE fluid", ShoppingPriority::normal, std::nullopt, 1, 0, "40");
    PlannedMaintenance *workshop = plan("Tyres", ShoppingPriority::normal, kTestNow.addDays(-1), 1, 0, "0.5");
    workshop->setWorkshopName("Kwik Fit");
    // Due at 900, exactly the vehicle's mileage, so this plan counts as overdue without a date.
    PlannedMaintenance *noted = plan("Wipers", ShoppingPriority::normal, std::nullopt, 1, 900);
    noted->setNotes("front pair");
    // Matches "brake" and costs 99, but it is listed for every search and its cost is never in the
    // total.
    PlannedMaintenance *done = plan("Done brake", ShoppingPriority::normal, std::nullopt, 1, 0, "99");
    done->setIsDone(true);

    struct Case { const char *search; const char *pending; int overdue; const char *total; };
    // With no search, Tyres is overdue by date and Wipers by mileage, hence 2, and 40 + 0.5 + 0
    // gives £40.50. One space matches all three, through "BRAKE fluid", "Kwik Fit" and "front
    // pair"; two spaces occur in none of them, so that search finds nothing.
    const Case cases[] = {
        {"", "Tyres,BRAKE fluid,Wipers", 2, "£40.50"},
        {"brake", "BRAKE fluid", 0, "£40.00"},
        {"kwik", "Tyres", 1, "£0.50"},
        {"pair", "Wipers", 1, "£0.00"},
        {" ", "Tyres,BRAKE fluid,Wipers", 2, "£40.50"}, // a space is searched as typed
        {"  ", "", 0, "£0.00"},
        {"nothing", "", 0, "£0.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search);
        const TodoSummary s = TodoList::summarize(*vehicle, QString::fromUtf8(c.search), *defaults);
        EXPECT_EQ(titles(s.pending), c.pending);
        EXPECT_EQ(s.overdueCount, c.overdue);
        EXPECT_EQ(s.estimatedTotalText(), c.total);
        EXPECT_EQ(titles(s.done), "Done brake");
    }
    (void)brakes;
}

// The two limits differ: a date is overdue only once its day has passed, while a mileage is
// overdue as soon as it is reached. A done plan is not overdue even when both limits are met.
TEST_F(PlanningTest, OverdueByDateAndMileage)
{
    struct Case { std::optional<QDateTime> due; qint64 dueMileage; bool done; bool overdue; };
    const Case cases[] = {
        {kTestNow.addDays(-1), 0, false, true},
        {kTestNow, 0, false, false},          // due today
        {std::nullopt, 900, false, true},     // at the current mileage
        {std::nullopt, 901, false, false},
        {std::nullopt, 0, false, false},      // no due mileage
        {kTestNow.addDays(-1), 900, true, false},
    };
    for (const Case &c : cases) {
        PlannedMaintenance *p = plan("Job", ShoppingPriority::normal, c.due, 1, c.dueMileage);
        p->setIsDone(c.done);
        EXPECT_EQ(TodoList::isOverdue(*p, vehicle->mileage()), c.overdue);
        EXPECT_EQ(TodoRowContent::of(*p, vehicle->mileage(), MileageUnit::miles).overdue, c.overdue);
    }
}

// The list's currency comes from the first source that has one: a plan, then a maintenance record,
// then the default setting. The test adds them in the reverse order, so each step overrides the
// one before: EUR, USD, GBP.
TEST_F(PlanningTest, FigureCurrencyAndDigits)
{
    defaults->setString("settings.defaultCurrency", "EUR");
    EXPECT_EQ(TodoList::currency(*vehicle, *defaults), "EUR");
    Build::maintenance(*vehicle)->setCurrency("USD");
    EXPECT_EQ(TodoList::currency(*vehicle, *defaults), "USD");
    PlannedMaintenance *first = plan("First", ShoppingPriority::normal, std::nullopt, 1, 0, "1");
    first->setIsDone(true); // done, still decides the currency
    plan("Open", ShoppingPriority::normal, std::nullopt, 1, 0, "12.5")->setCurrency("EUR");
    TodoSummary s = TodoList::summarize(*vehicle, QString(), *defaults);
    EXPECT_EQ(s.currency, "GBP");
    EXPECT_EQ(s.estimatedTotalText(), "€12.50"); // the open plan's own currency
    // This plan keeps the GBP that plans are built with, so the total now has two parts; amounts
    // in different currencies are listed side by side, not added. 0.125 rounds up to 0.13.
    plan("Cheap", ShoppingPriority::normal, std::nullopt, 1, 0, "0.125");
    s = TodoList::summarize(*vehicle, QString(), *defaults);
    EXPECT_EQ(s.estimatedTotalText(), "€12.50 + £0.13"); // in each currency's own digits
    s = TodoList::summarize(*vehicle, "cheap", *defaults);
    EXPECT_EQ(s.estimatedTotalText(), "£0.13");
    // With no matching plan there is no plan currency to show, so the zero is written in the
    // list's currency, GBP.
    s = TodoList::summarize(*vehicle, "nothing like it", *defaults);
    EXPECT_EQ(s.estimatedTotalText(), "£0.00");
}

TEST_F(PlanningTest, RowTexts)
{
    PlannedMaintenance *bare = plan("Bare", ShoppingPriority::low, std::nullopt, 1);
    // Without a cost or jobs the row's optional texts are unset rather than empty, and the caption
    // is the category alone.
    TodoRowContent r = TodoRowContent::of(*bare, 900, MileageUnit::miles);
    EXPECT_EQ(r.caption, "Brakes");
    EXPECT_EQ(r.mark, TodoRowContent::Mark::none);
    EXPECT_FALSE(r.costText);
    EXPECT_FALSE(r.jobsText);

    PlannedMaintenance *full = plan("Full", ShoppingPriority::urgent, kTestNow.addDays(3), 1, 12000, "0.5");
    full->setWorkshopName("Kwik Fit");
    full->setJobs({"Brake fluid flush"});
    // The unit passed in only labels the number and converts nothing: 12000 reads "12,000 km" here
    // and "12,000 mi" below.
    r = TodoRowContent::of(*full, 900, MileageUnit::kilometers);
    EXPECT_EQ(r.caption, QString::fromUtf8("Brakes \u00B7 by 4 Mar 2024 \u00B7 @ 12,000 km \u00B7 Kwik Fit"));
    EXPECT_EQ(r.mark, TodoRowContent::Mark::urgent);
    EXPECT_EQ(r.costText, "~£0.50");
    EXPECT_EQ(r.jobsText, "1 job");

    full->setPerformedBy(PerformedBy::diy); // a DIY plan never shows its workshop
    full->setEstimatedCost(dec("40"));
    full->setJobs({"a", "b"});
    full->setIsDone(true);
    r = TodoRowContent::of(*full, 900, MileageUnit::miles);
    EXPECT_EQ(r.caption, QString::fromUtf8("Brakes \u00B7 by 4 Mar 2024 \u00B7 @ 12,000 mi"));
    EXPECT_EQ(r.costText, "~£40.00");
    EXPECT_EQ(r.jobsText, "2 jobs");
    EXPECT_TRUE(r.done);
    EXPECT_EQ(TodoList::deleteConfirmationText(*full), "Remove Full from the planning list?");
}

// A draft keeps each due value apart from its toggle, so the form can offer a sensible value while
// the toggle is off.
TEST_F(PlanningTest, FormDefaultsForNewAndExistingPlans)
{
    defaults->setString("settings.defaultCurrency", "USD");
    const PlannedMaintenanceDraft fresh = PlannedMaintenanceDraft::forNewPlan(*vehicle, *defaults);
    EXPECT_FALSE(fresh.hasDueDate);
    EXPECT_FALSE(fresh.hasDueMileage);
    EXPECT_EQ(fresh.dueDate, in30Days());
    // The vehicle's 900 plus 1000.
    EXPECT_EQ(fresh.dueMileage, 1900);
    EXPECT_EQ(fresh.currency, "USD");
    EXPECT_EQ(fresh.category, MaintenanceCategory::other);
    EXPECT_EQ(fresh.priority, ShoppingPriority::normal);
    EXPECT_EQ(fresh.performedBy, PerformedBy::diy);
    // A title is what is still needed: the failed-save test below sets only that and its retry
    // saves.
    EXPECT_FALSE(fresh.isValid());

    PlannedMaintenance *p = plan("Undated", ShoppingPriority::high, std::nullopt, 1);
    p->setCurrency("CHF");
    const PlannedMaintenanceDraft edit = PlannedMaintenanceDraft::forPlan(*p);
    EXPECT_FALSE(edit.hasDueDate);
    // An undated plan still gets a suggested date, ready for when the toggle is switched on.
    EXPECT_EQ(edit.dueDate, in30Days());
    EXPECT_FALSE(edit.hasDueMileage);
    EXPECT_EQ(edit.dueMileage, 0); // not the vehicle's mileage + 1000
    EXPECT_EQ(edit.currency, "CHF");
}

TEST_F(PlanningTest, FormJobsMergeAndRemoveAndHistory)
{
    PlannedMaintenanceDraft d;
    d.jobs = {"Front brake pads replacement"};
    // Skips jobs already in the list and also repeats within the added ones: the pads are there
    // already, and the discs come twice but are added once.
    d.appendJobs({"Front brake discs replacement", "Front brake pads replacement", "Front brake discs replacement"});
    EXPECT_EQ(d.jobs, QStringList({"Front brake pads replacement", "Front brake discs replacement"}));
    // Goes round appendJobs to put in a duplicate, so that the next call shows removeJob takes out
    // every copy.
    d.jobs << "Front brake pads replacement";
    d.removeJob("Front brake pads replacement");
    EXPECT_EQ(d.jobs, QStringList({"Front brake discs replacement"}));

    // Differ only in case, and both stay in the history: the comparison is case-sensitive.
    Build::maintenance(*vehicle)->setJobs({"Custom", "custom"});
    // Has a description but no jobs of its own; it must not bring a second "Custom" into the
    // history.
    Build::maintenance(*vehicle, kTestNow, 100, "Custom");
    MaintenanceEvent *described = Build::maintenance(*vehicle, kTestNow, 100, "Oil change");
    // Read from the record itself, so the expected list holds whatever jobs effectiveJobs()
    // derives from a description.
    const QStringList fromDescription = described->effectiveJobs();
    QStringList expected{"Custom", "custom"};
    for (const QString &j : fromDescription)
        if (!expected.contains(j))
            expected << j;
    EXPECT_EQ(plannedJobHistory(*vehicle), expected);
}

TEST_F(PlanningTest, FormSaveTogglesTrimAndWorkshop)
{
    PlannedMaintenanceDraft d = PlannedMaintenanceDraft::forNewPlan(*vehicle, *defaults);
    // Spaces and tabs are both trimmed from the ends on saving.
    d.title = "  Brake fluid flush\t";
    d.hasDueMileage = true;
    // Zero is accepted with the toggle on, and is stored as the same 0 that means no due mileage.
    d.dueMileage = 0;
    d.performedBy = PerformedBy::garage;
    d.workshopName = "Kwik Fit";
    // The workshop name typed while "garage" was chosen is still in the draft; saving as DIY has
    // to store an empty name.
    d.performedBy = PerformedBy::diy;
    d.jobs = {"Brake fluid flush"};
    // Differs from what the job suggests, to show that the saved category is the draft's own
    // choice.
    d.category = MaintenanceCategory::engine;
    // A null plan means create a new one; passing a plan, as further down, edits it in place.
    PlannedMaintenance *p = PlannedMaintenanceService::save(ctx(), *vehicle, nullptr, d);
    reopen();
    vehicle = ctx().fetch<Vehicle>().front();
    p = vehicle->plannedMaintenance().front();
    EXPECT_EQ(p->title(), "Brake fluid flush");
    // The draft carried a date 30 days on, but with its toggle off the date isn't stored.
    EXPECT_FALSE(p->dueDate());
    EXPECT_EQ(p->dueMileage(), 0);
    EXPECT_EQ(p->workshopName(), "");
    EXPECT_EQ(p->category(), MaintenanceCategory::engine);
    EXPECT_EQ(vehicle->mileage(), 900);
    EXPECT_EQ(vehicle->updatedDate(), kTestNow);

    // Editing a done plan keeps it done and linked; switching a toggle off clears the value.
    p->setIsDone(true);
    const QUuid link = QUuid::createUuid();
    p->setLinkedMaintenanceEventID(link);
    ctx().save();
    PlannedMaintenanceDraft e = PlannedMaintenanceDraft::forPlan(*p);
    // Only the toggle changes; the date saved is the one forPlan() had suggested for the undated
    // plan.
    e.hasDueDate = true;
    e.hasDueMileage = false;
    PlannedMaintenanceService::save(ctx(), *vehicle, p, e);
    EXPECT_EQ(p->dueDate(), in30Days());
    EXPECT_TRUE(p->isDone());
    EXPECT_EQ(p->linkedMaintenanceEventID(), link);

    PlannedMaintenanceDraft blank;
    // Nothing is left of this title after trimming, so the save is refused with a UserError.
    blank.title = " \t ";
    EXPECT_THROW(PlannedMaintenanceService::save(ctx(), *vehicle, nullptr, blank), UserError);
}

TEST_F(PlanningTest, FailedFormSaveThenRetrySavesOnePlan)
{
    PlannedMaintenanceDraft d = PlannedMaintenanceDraft::forNewPlan(*vehicle, *defaults);
    d.title = "MOT prep";
    {
        // Makes writes to the plan table fail until the end of this scope, so the retry below runs
        // with a working store.
        WriteFailure failure(*container, "PlannedMaintenance");
        EXPECT_ANY_THROW(PlannedMaintenanceService::save(ctx(), *vehicle, nullptr, d));
        // The new plan must also leave the vehicle's list in memory; if it stayed in the context,
        // the retry would store it along with its own.
        EXPECT_TRUE(vehicle->plannedMaintenance().empty());
    }
    PlannedMaintenanceService::save(ctx(), *vehicle, nullptr, d);
    EXPECT_EQ(rowCount("PlannedMaintenance"), 1);
}

class LogAsDoneTest : public PlanningTest {
protected:
    // A saved plan with values unlike the defaults, so a field that isn't carried over to the
    // record shows up. The category is set by hand and the jobs don't change it.
    PlannedMaintenance *garagePlan(qint64 dueMileage)
    {
        PlannedMaintenance *p = plan("Oil change", ShoppingPriority::high, kTestNow.addDays(10), 3, dueMileage, "80");
        p->setCategory(MaintenanceCategory::fluids);
        p->setJobs({"Brake fluid flush", "Oil change"});
        p->setNotes("Use 5W-30");
        p->setWorkshopName("Kwik Fit");
        p->setCurrency("CHF");
        // Needed by the tests below: logging then updates an existing row, which is what the
        // UPDATE failure acts on, and the cancel test starts with no unsaved changes.
        ctx().save();
        return p;
    }
};

// The mileage offered is the larger of the vehicle's and the plan's: 900 against 0 gives 900, and
// 900 against 950 gives 950.
TEST_F(LogAsDoneTest, PrefillTakesTheLargerMileageAndThePlanValues)
{
    const TodoLogAsDoneDraft undue = TodoLogAsDoneDraft::forPlan(*vehicle, *plan("No mileage", ShoppingPriority::normal, std::nullopt, 1));
    EXPECT_EQ(undue.mileage, 900);
    const TodoLogAsDoneDraft d = TodoLogAsDoneDraft::forPlan(*vehicle, *garagePlan(950));
    EXPECT_EQ(d.mileage, 950);
    EXPECT_EQ(d.date, kTestNow);
    EXPECT_EQ(d.description, "Oil change");
    EXPECT_EQ(d.cost, dec("80"));
    EXPECT_EQ(d.currency, "CHF");
    EXPECT_EQ(d.performedBy, PerformedBy::garage);
    EXPECT_EQ(d.workshopName, "Kwik Fit");
}

TEST_F(LogAsDoneTest, LoggingWritesTheRecordMarksThePlanAndRaisesMileage)
{
    PlannedMaintenance *p = garagePlan(950);
    TodoLogAsDoneDraft d = TodoLogAsDoneDraft::forPlan(*vehicle, *p);
    // The actual cost, unlike the estimate of 80, so the two can be told apart in the record and
    // the plan.
    d.cost = dec("95.5");
    // Moves on after the draft was made, so the done date and the updated dates are shown to be
    // the moment of logging, not the draft's date.
    Clock::setNow(kTestNow.addSecs(60));
    MaintenanceEvent *event = TodoLogAsDoneService::logAsDone(ctx(), *vehicle, *p, d);
    // Kept by value, because the record is fetched again after reopen().
    const QUuid id = event->id();
    reopen();
    vehicle = ctx().fetch<Vehicle>().front();
    ASSERT_EQ(vehicle->maintenanceEvents().size(), 1u);
    event = vehicle->maintenanceEvents().front();
    p = vehicle->plannedMaintenance().front();
    EXPECT_EQ(event->id(), id);
    EXPECT_EQ(event->mileage(), 950);
    EXPECT_EQ(event->category(), MaintenanceCategory::fluids); // the plan's, not the jobs'
    EXPECT_EQ(event->eventDescription(), "Oil change");
    EXPECT_EQ(event->jobs(), QStringList({"Brake fluid flush", "Oil change"}));
    EXPECT_EQ(event->notes(), "Use 5W-30");
    EXPECT_EQ(event->cost(), dec("95.5"));
    EXPECT_EQ(event->currency(), "CHF");
    EXPECT_EQ(event->performedBy(), PerformedBy::garage);
    EXPECT_EQ(event->workshopName(), "Kwik Fit");
    EXPECT_EQ(event->status(), MaintenanceEventStatus::completed);
    EXPECT_EQ(event->laborHours(), 0);
    EXPECT_TRUE(event->usages().empty());
    EXPECT_EQ(vehicle->mileage(), 950);
    EXPECT_EQ(vehicle->updatedDate(), kTestNow.addSecs(60));
    EXPECT_TRUE(p->isDone());
    EXPECT_EQ(p->doneDate(), kTestNow.addSecs(60));
    EXPECT_EQ(p->updatedDate(), kTestNow.addSecs(60));
    EXPECT_EQ(p->linkedMaintenanceEventID(), id);
    EXPECT_EQ(p->estimatedCost(), dec("80")); // the plan keeps its estimate
    EXPECT_EQ(p->dueMileage(), 950);

    // The plan now sits among the done jobs; a second log (a stale sheet) is refused.
    const TodoSummary s = TodoList::summarize(*vehicle, QString(), *defaults);
    EXPECT_TRUE(s.pending.empty());
    EXPECT_EQ(s.done.size(), 1u);
    EXPECT_THROW(TodoLogAsDoneService::logAsDone(ctx(), *vehicle, *p, d), UserError);
    EXPECT_EQ(rowCount("MaintenanceEvent"), 1);
}

// An empty description falls back to the plan's title, but one of only spaces is kept as typed,
// unlike the form's title, which is trimmed.
TEST_F(LogAsDoneTest, LowerMileageDiyAndDescriptionRules)
{
    struct Case { const char *description; const char *stored; };
    const Case cases[] = {{"", "Oil change"}, {"   ", "   "}, {"Done early", "Done early"}};
    for (const Case &c : cases) {
        // A new plan for each case, since a plan can be logged only once.
        PlannedMaintenance *p = garagePlan(0);
        TodoLogAsDoneDraft d = TodoLogAsDoneDraft::forPlan(*vehicle, *p);
        // Below the vehicle's 900: the record keeps 500, and the vehicle's mileage is only ever
        // raised, so it stays at 900.
        d.mileage = 500;
        d.description = QString::fromUtf8(c.description);
        d.performedBy = PerformedBy::diy;
        MaintenanceEvent *event = TodoLogAsDoneService::logAsDone(ctx(), *vehicle, *p, d);
        EXPECT_EQ(event->eventDescription(), c.stored);
        EXPECT_EQ(event->mileage(), 500);
        EXPECT_EQ(event->performedBy(), PerformedBy::diy);
        // The draft still holds "Kwik Fit" from the plan; DIY work is recorded without a workshop.
        EXPECT_EQ(event->workshopName(), "");
        EXPECT_EQ(vehicle->mileage(), 900);
        EXPECT_EQ(vehicle->updatedDate(), kTestNow);
    }
    TodoLogAsDoneDraft negative = TodoLogAsDoneDraft::forPlan(*vehicle, *garagePlan(0));
    negative.mileage = -1;
    EXPECT_FALSE(negative.isValid());
    // Logging checks the draft as well, so a caller that skips isValid() gets a UserError.
    EXPECT_THROW(TodoLogAsDoneService::logAsDone(ctx(), *vehicle, *vehicle->plannedMaintenance().back(), negative),
                 UserError);
}

TEST_F(LogAsDoneTest, FailedSaveLeavesNothingAndTheRetryLogsOnce)
{
    PlannedMaintenance *p = garagePlan(950);
    const TodoLogAsDoneDraft d = TodoLogAsDoneDraft::forPlan(*vehicle, *p);
    {
        // Only updates to the plan table fail, so inserting the record isn't blocked in itself; it
        // has to be undone because the plan could not be marked done.
        WriteFailure failure(*container, "PlannedMaintenance", "UPDATE");
        EXPECT_ANY_THROW(TodoLogAsDoneService::logAsDone(ctx(), *vehicle, *p, d));
        // The record, the mileage and the plan's link went back together.
        EXPECT_TRUE(vehicle->maintenanceEvents().empty());
        EXPECT_FALSE(p->isDone());
        EXPECT_FALSE(p->linkedMaintenanceEventID());
        EXPECT_EQ(vehicle->mileage(), 900);
    }
    EXPECT_EQ(rowCount("MaintenanceEvent"), 0);
    // The same plan and draft are used again, which works only because the failed attempt left the
    // plan open.
    MaintenanceEvent *event = TodoLogAsDoneService::logAsDone(ctx(), *vehicle, *p, d);
    EXPECT_EQ(rowCount("MaintenanceEvent"), 1);
    EXPECT_EQ(p->linkedMaintenanceEventID(), event->id());
}

TEST_F(LogAsDoneTest, CancelWritesNothing)
{
    // The sheet keeps its values in a draft; closing it never reaches the store.
    PlannedMaintenance *p = garagePlan(950);
    TodoLogAsDoneDraft d = TodoLogAsDoneDraft::forPlan(*vehicle, *p);
    // Changes the draft alone. It is a copy of the plan's values, so the context has nothing to
    // save and the vehicle stays at 900.
    d.mileage = 2000;
    EXPECT_FALSE(ctx().hasChanges());
    EXPECT_FALSE(p->isDone());
    EXPECT_EQ(vehicle->mileage(), 900);
    EXPECT_EQ(rowCount("MaintenanceEvent"), 0);
}

} // namespace
