// Saving and deleting maintenance records: the stock rule through every change
// of status and parts, parts given back past the bound of a stock, failed
// saves that leave the store as it was, and the editor's own rules
// (validity, staged parts, suggestions, contact links).

#include "Models/ModelContext.h"
#include "Models/UserError.h"
#include "Platform/Clock.h"
#include "Services/Garages/ContactLinks.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Maintenance/MaintenanceRecordDraft.h"
#include "Services/Maintenance/MaintenanceRecordService.h"
#include "support/StoreFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace dulvo;

namespace {

// The fixture creates its data at the first instant, and tests move the clock to the second just
// before saving. An updatedDate equal to kSaved therefore shows that the save itself stamped the
// object.
const QDateTime kOpened = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
const QDateTime kSaved = QDateTime(QDate(2024, 3, 5), QTime(18, 30), Qt::UTC);

// Gives each test its own store in a temporary directory, holding one vehicle in pounds at 40,000
// miles. The store is a real file, so a test can open a second container on the same path and
// check what was written, apart from what the first context holds in memory.
class MaintenanceSaveTest : public ::testing::Test {
protected:
    // The clock is fixed before the vehicle is created, so its dates are known. The British locale
    // is fixed because later tests compare whole texts such as "1,000,001" and "£2.50", which
    // would differ under another machine's settings.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Clock::setNow(kOpened);
        Clock::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        path = dir.filePath("dulvo.sqlite");
        container = ModelContainer::open(path);
        // The mileage of 40,000 is the baseline for later checks: a record at 41,000 or 45,000
        // raises it, one at 100 does not.
        vehicle = ctx().create<Vehicle>("Mazda", "MX-5", "", 2018, "", 1998, "", "",
                                        Transmission::manual, "", FuelType::petrol, 40000,
                                        MileageUnit::miles, kOpened, 0, Decimal(0), "GBP");
        ctx().save();
    }
    // The clock is set through static calls, so a fixed time left in place would carry over into
    // the next test in the same process.
    void TearDown() override { Clock::reset(); }

    ModelContext &ctx() { return container->mainContext(); }

    // Creates the item and hangs it on the vehicle but does not save, so callers save once their
    // whole setup is built. The price text must parse, since the result is dereferenced straight
    // away.
    InventoryItem *addItem(const QString &name, double stock, const char *price = "2.5",
                           InventoryUnit unit = InventoryUnit::piece, double packSize = 0)
    {
        auto *item = ctx().create<InventoryItem>(name, "", "", InventoryCategory::parts, stock, unit,
                                                 *Decimal::parse(price), "GBP", kOpened, "", "", 0,
                                                 packSize);
        vehicle->appendInventoryItem(item);
        return item;
    }

    // A stored record with one usage per (item, quantity); stock is set as the
    // record's status says it was taken.
    MaintenanceEvent *addRecord(MaintenanceEventStatus status,
                                std::vector<std::pair<InventoryItem *, double>> parts)
    {
        // Builds the record directly and not through the service, so the test's starting point
        // does not depend on the code under test. Nothing is saved here. The raw status is set by
        // hand, and the record is stored as DIY even when it is an appointment.
        auto *e = ctx().create<MaintenanceEvent>(kOpened, 39000, MaintenanceCategory::brakes,
                                                 "Pads", Decimal(100), "GBP", PerformedBy::diy);
        e->setStatusRawValue(rawValue(status));
        vehicle->appendMaintenanceEvent(e);
        for (auto [item, q] : parts) {
            // Usages are made in the order of the list, and tests rely on that order when they
            // index the draft's rows. With 10 in stock and 2 used, a completed record leaves 8
            // while an appointment leaves 10.
            auto *u = ctx().create<InventoryUsage>(kOpened, q, 39000, "");
            u->setItem(item);
            u->setMaintenanceEvent(e);
            if (status == MaintenanceEventStatus::completed)
                item->setQuantity(item->quantity() - q);
        }
        return e;
    }

    void failNext(const char *table, const char *when = "INSERT")
    {
        // The refusal object stays in place until allowAgain() destroys it, so a test must call
        // that before its retry. Calling failNext() again replaces the earlier refusal.
        refusal.emplace(*container, table, when);
    }
    void allowAgain() { refusal.reset(); }

    // Members are destroyed in reverse order, so being declared first keeps the directory in place
    // until the container has closed its file.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<ModelContainer> container;
    std::optional<test::WriteFailure> refusal; // gone before the store closes
    // Created through the context; the fixture only points at it and does not delete it.
    Vehicle *vehicle = nullptr;
};

// ---- the stock rule ---------------------------------------------------------------------

enum class Before { none, appointment, completed };
using S = MaintenanceEventStatus;

// One row of the table: the state before the edit, the status chosen in the editor, and the change
// expected in each item's stock. Negative means taken from stock, positive means given back, and 0
// also means that the item must not be stamped.
struct StockCase {
    const char *name;
    Before before;
    S after;
    // Expected stock moves of the part added now, the kept part (2 -> 4) and
    // the removed part (3).
    double added, kept, removed;
};

// Adds a parameter to the same fixture through WithParamInterface, since TestWithParam would bring
// in a second ::testing::Test base.
class StockRuleTest : public MaintenanceSaveTest, public ::testing::WithParamInterface<StockCase> {};

// Runs one edit for each row of the table: a kept part goes from 2 to 4, a part of 3 is removed
// and a new part of 1.5 is added. From completed to completed the stocks go from 10, 8 and 7 to
// 8.5, 6 and 10, because only the extra 2 of the kept part is taken.
TEST_P(StockRuleTest, MovesStockByExactlyTheDifference)
{
    const StockCase c = GetParam();
    InventoryItem *added = addItem("Added", 10);
    InventoryItem *kept = addItem("Kept", 10);
    InventoryItem *removed = addItem("Removed", 10);
    MaintenanceEvent *editing = nullptr;
    if (c.before != Before::none)
        editing = addRecord(c.before == Before::completed ? S::completed : S::appointment,
                            {{kept, 2}, {removed, 3}});
    ctx().save();
    // Read after the record has taken its parts, so the expected moves are relative to 10, 8 and 7
    // for a completed record and to 10 each otherwise.
    const double start[] = {added->quantity(), kept->quantity(), removed->quantity()};

    MaintenanceRecordDraft d = editing ? MaintenanceRecordDraft::forRecord(*editing)
                                       : MaintenanceRecordDraft::forNewRecord(*vehicle, "GBP");
    d.setStatus(c.after);
    if (editing) {
        // An ASSERT, because the next lines index both rows. Row 0 is the kept part and row 1 the
        // removed one, as listed in addRecord().
        ASSERT_EQ(d.stagedUsages.size(), 2u);
        d.stagedUsages[0].quantity = 4;
        d.remove(d.stagedUsages[1].id);
    }
    // The new row goes to the end of the list, so back() reaches it whether or not the draft
    // already had rows.
    d.attach(added);
    d.stagedUsages.back().quantity = 1.5;
    ASSERT_TRUE(d.isValid());

    // Moved only now, after all setup is done, so that kSaved can come from nothing but the save.
    Clock::setNow(kSaved);
    MaintenanceEvent *saved = MaintenanceRecordService::save(ctx(), *vehicle, editing, d);

    EXPECT_DOUBLE_EQ(added->quantity() - start[0], c.added);
    EXPECT_DOUBLE_EQ(kept->quantity() - start[1], c.kept);
    EXPECT_DOUBLE_EQ(removed->quantity() - start[2], c.removed);
    // Stamped exactly where stock moved.
    const std::pair<InventoryItem *, double> moves[] = {{added, c.added}, {kept, c.kept}, {removed, c.removed}};
    // Checks both directions: an item whose stock moved carries the time of the save, and an item
    // with a move of 0 must not carry it.
    for (auto [item, move] : moves)
        EXPECT_EQ(item->updatedDate() == kSaved, move != 0) << item->name().toStdString();

    EXPECT_EQ(saved->statusRawValue(), rawValue(c.after));
    // An edited record ends with the kept and the added usage, a new one with the added usage
    // alone.
    ASSERT_EQ(saved->usages().size(), editing ? 2u : 1u);
    for (InventoryUsage *u : saved->usages()) {
        // The kept usage must follow the draft's date and mileage as well, not just the one
        // created by this save.
        EXPECT_EQ(u->date(), d.date);
        EXPECT_EQ(u->mileage(), d.mileage);
        EXPECT_NE(u->item(), removed);
    }
    // The deleted usage must also be gone from the item's side of the relation. The count below
    // shows that editing changed the record in place and did not create a second one.
    EXPECT_TRUE(removed->usages().empty());
    EXPECT_EQ(ctx().fetchCount<MaintenanceEvent>(), 1);
}

// Covers each of the three starting states with both statuses. When a completed record becomes an
// appointment, the kept part gives back the 2 it had taken, not the 4 now in the row. When an
// appointment is completed, the removed part gives back nothing, since it was never taken. The
// lambda supplies the test names, which must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, StockRuleTest,
    ::testing::Values(StockCase{"newCompleted", Before::none, S::completed, -1.5, 0, 0},
                      StockCase{"newAppointment", Before::none, S::appointment, 0, 0, 0},
                      StockCase{"appointmentKept", Before::appointment, S::appointment, 0, 0, 0},
                      StockCase{"appointmentCompleted", Before::appointment, S::completed, -1.5, -4, 0},
                      StockCase{"completedKept", Before::completed, S::completed, -1.5, -2, 3},
                      StockCase{"completedToAppointment", Before::completed, S::appointment, 0, 2, 3}),
    [](const auto &info) { return std::string(info.param.name); });

// A difference of zero must not touch the item at all: stock stays at 5 - 2 = 3 and the old stamp
// stays. The usage still takes the new date and mileage, and the vehicle rises from 40,000 to
// 41,000.
TEST_F(MaintenanceSaveTest, UnchangedQuantityLeavesStockAndStampAlone)
{
    InventoryItem *item = addItem("Filter", 5);
    MaintenanceEvent *e = addRecord(S::completed, {{item, 2}});
    ctx().save();
    MaintenanceRecordDraft d = MaintenanceRecordDraft::forRecord(*e);
    d.date = kSaved;
    d.mileage = 41000;

    Clock::setNow(kSaved);
    MaintenanceRecordService::save(ctx(), *vehicle, e, d);

    EXPECT_DOUBLE_EQ(item->quantity(), 3);
    EXPECT_EQ(item->updatedDate(), kOpened);
    InventoryUsage *u = e->usages().at(0);
    EXPECT_EQ(u->date(), kSaved);
    EXPECT_EQ(u->mileage(), 41000);
    EXPECT_EQ(vehicle->mileage(), 41000);
}

// With no item to give the part back to, the save has to delete the usage without reaching through
// the null link. The stock therefore stays at 4 - 1 = 3.
TEST_F(MaintenanceSaveTest, RemovingAPartWhoseItemIsGoneDeletesOnlyTheUsage)
{
    InventoryItem *item = addItem("Wiper", 4);
    MaintenanceEvent *e = addRecord(S::completed, {{item, 1}});
    ctx().save();
    MaintenanceRecordDraft d = MaintenanceRecordDraft::forRecord(*e);
    // The usage pointer has to be taken before remove(), which drops the row that holds it.
    InventoryUsage *usage = d.stagedUsages.at(0).existing;
    d.remove(d.stagedUsages.at(0).id);
    usage->setItem(nullptr); // the item link was lost since
    ctx().save();

    MaintenanceRecordService::save(ctx(), *vehicle, e, d);
    EXPECT_TRUE(e->usages().empty());
    EXPECT_DOUBLE_EQ(item->quantity(), 3);
}

// ---- one unit of work -------------------------------------------------------------------

TEST_F(MaintenanceSaveTest, FailedSaveLeavesEverythingAsBeforeAndRetryAppliesOnce)
{
    // Stocks start at 10 each and become 10, 8 and 7 once the completed record has taken its 2 and
    // 3. These are the figures that must survive the failed save.
    InventoryItem *added = addItem("Added", 10);
    InventoryItem *kept = addItem("Kept", 10);
    InventoryItem *removed = addItem("Removed", 10);
    MaintenanceEvent *e = addRecord(S::completed, {{kept, 2}, {removed, 3}});
    ctx().save();

    MaintenanceRecordDraft d = MaintenanceRecordDraft::forRecord(*e);
    d.description = "Pads and discs";
    d.mileage = 45000;
    d.stagedUsages[0].quantity = 4;
    d.remove(d.stagedUsages[1].id);
    d.attach(added);
    // A copy from before the attempt, so the retry does not depend on what state the failed save
    // leaves the draft in.
    const MaintenanceRecordDraft typed = d;

    // Only the newly attached part needs a usage inserted, so this refusal hits a save that also
    // carries changes to stock, description and mileage. All of those have to be undone together.
    failNext("InventoryUsage");
    Clock::setNow(kSaved);
    EXPECT_THROW(MaintenanceRecordService::save(ctx(), *vehicle, e, d), StoreError);

    // In memory: as before the attempt.
    auto expectUntouched = [&](Vehicle *v, MaintenanceEvent *ev, InventoryItem *a, InventoryItem *k,
                               InventoryItem *r) {
        EXPECT_DOUBLE_EQ(a->quantity(), 10);
        EXPECT_DOUBLE_EQ(k->quantity(), 8);
        EXPECT_DOUBLE_EQ(r->quantity(), 7);
        EXPECT_EQ(ev->eventDescription(), "Pads");
        ASSERT_EQ(ev->usages().size(), 2u);
        // Compares the sum, 2 + 3 = 5, so the check does not depend on the order in which a
        // reloaded record lists its usages.
        EXPECT_DOUBLE_EQ(ev->usages()[0]->quantityUsed() + ev->usages()[1]->quantityUsed(), 5);
        EXPECT_EQ(v->mileage(), 40000);
        EXPECT_EQ(v->maintenanceEvents().size(), 1u);
    };
    expectUntouched(vehicle, e, added, kept, removed);
    // Changes left pending here would be written by the next unrelated save, even if the user had
    // cancelled the edit.
    EXPECT_FALSE(ctx().hasChanges());

    // Cancel here: the file holds the same.
    {
        auto other = ModelContainer::open(path);
        // Sorting by name puts Added, Kept and Removed at indexes 0, 1 and 2, the order in which
        // expectUntouched() takes them.
        auto items = other->mainContext().fetch<InventoryItem>(
            [](const InventoryItem *a, const InventoryItem *b) { return a->name() < b->name(); });
        auto *v = other->mainContext().fetch<Vehicle>().at(0);
        expectUntouched(v, v->maintenanceEvents().at(0), items[0], items[1], items[2]);
    }

    // Retry with what the user typed: applied once.
    allowAgain();
    // The same record pointer must still be usable after the failure. Attaching starts a row at 1,
    // so the stocks become 10 - 1 = 9, 8 - 2 = 6 and 7 + 3 = 10. Had the first attempt left
    // traces, these figures would be off by a second move.
    MaintenanceRecordService::save(ctx(), *vehicle, e, typed);
    EXPECT_DOUBLE_EQ(added->quantity(), 9);
    EXPECT_DOUBLE_EQ(kept->quantity(), 6);
    EXPECT_DOUBLE_EQ(removed->quantity(), 10);
    EXPECT_EQ(e->usages().size(), 2u);
    EXPECT_EQ(ctx().fetchCount<InventoryUsage>(), 2);
    EXPECT_EQ(vehicle->mileage(), 45000);
}

// For a new record the first attempt must leave neither a record on the vehicle nor a deduction.
// The retry then uses the same draft and takes 1 from the 4 in stock.
TEST_F(MaintenanceSaveTest, RetryOfANewRecordCreatesItOnce)
{
    InventoryItem *item = addItem("Bulb", 4);
    ctx().save();
    MaintenanceRecordDraft d = MaintenanceRecordDraft::forNewRecord(*vehicle, "GBP");
    d.selectedJobs = {"Front brake pads replacement"};
    d.attach(item);

    failNext("MaintenanceEvent");
    EXPECT_THROW(MaintenanceRecordService::save(ctx(), *vehicle, nullptr, d), StoreError);
    EXPECT_TRUE(vehicle->maintenanceEvents().empty());
    EXPECT_DOUBLE_EQ(item->quantity(), 4);

    allowAgain();
    MaintenanceRecordService::save(ctx(), *vehicle, nullptr, d);
    EXPECT_EQ(ctx().fetchCount<MaintenanceEvent>(), 1);
    EXPECT_EQ(ctx().fetchCount<InventoryUsage>(), 1);
    EXPECT_DOUBLE_EQ(item->quantity(), 3);
}

// The oil goes from 10 to 5.5 through the completed record alone, as the appointment's 2 litres
// are not taken. Deleting the first gives 4.5 back, and deleting the second must give nothing
// back, or the stock would end at 12.
TEST_F(MaintenanceSaveTest, DeletingGivesACompletedRecordsPartsBack)
{
    InventoryItem *item = addItem("Oil", 10, "8", InventoryUnit::liter);
    MaintenanceEvent *done = addRecord(S::completed, {{item, 4.5}});
    MaintenanceEvent *planned = addRecord(S::appointment, {{item, 2}});
    ctx().save();
    ASSERT_DOUBLE_EQ(item->quantity(), 5.5);

    // Refusing the deletion of the usage checks that the stock given back is undone too, and that
    // the record is still alive with its part and can be deleted later.
    failNext("InventoryUsage", "DELETE");
    EXPECT_THROW(MaintenanceRecordService::deleteRecord(ctx(), *done), StoreError);
    EXPECT_DOUBLE_EQ(item->quantity(), 5.5);
    EXPECT_FALSE(done->isDeleted());
    EXPECT_EQ(done->usages().size(), 1u);
    allowAgain();

    MaintenanceRecordService::deleteRecord(ctx(), *done);
    EXPECT_DOUBLE_EQ(item->quantity(), 10);
    MaintenanceRecordService::deleteRecord(ctx(), *planned);
    EXPECT_DOUBLE_EQ(item->quantity(), 10);
    EXPECT_EQ(ctx().fetchCount<InventoryUsage>(), 0);
    EXPECT_EQ(ctx().fetchCount<MaintenanceEvent>(), 0);
}

// ---- the bounds of a stock ---------------------------------------------------------------

// Parts given back to stock, by an edit or a delete, may not take the stock
// past the most an item holds (1,000,000): the action is refused whole with
// the item named, and the store keeps what it had. Only where the stock ends
// counts: a part taken off and put back again passes.
TEST_F(MaintenanceSaveTest, PartsGivenBackBeyondTheLargestStockAreRefusedWithTheItemNamed)
{
    // The record holds 2, so a stock of 999,998 comes back to exactly 1,000,000 and passes, while
    // 999,999 would reach 1,000,001. Removing a part, switching to an appointment and deleting the
    // record each give parts back, so each is tried past the bound.
    enum class Action { removePart, toAppointment, removeAndAttachAgain, deleteRecord };
    const struct {
        const char *name;
        double stockBefore; // after the record took its 2
        Action action;
        QString refusal; // empty: done
    } cases[] = {
        {"removed, up to the bound", 999998, Action::removePart, {}},
        {"removed, one past it", 999999, Action::removePart,
         "Pads would then hold 1,000,001 pz, outside 0 to 1,000,000. The record was not saved."},
        {"back to an appointment, one past it", 999999, Action::toAppointment,
         "Pads would then hold 1,000,001 pz, outside 0 to 1,000,000. The record was not saved."},
        {"taken off and put back", 999999, Action::removeAndAttachAgain, {}},
        {"deleted, up to the bound", 999998, Action::deleteRecord, {}},
        {"deleted, one past it", 999999, Action::deleteRecord,
         "Pads would then hold 1,000,001 pz, outside 0 to 1,000,000. The record was not deleted."},
    };
    for (const auto &c : cases) {
        // Created with 2 more than wanted, because addRecord() takes them off again before
        // anything is saved. The assertion below confirms the starting stock.
        InventoryItem *item = addItem("Pads", c.stockBefore + 2);
        MaintenanceEvent *e = addRecord(S::completed, {{item, 2}});
        ctx().save();
        ASSERT_DOUBLE_EQ(item->quantity(), c.stockBefore);
        // Kept apart from the record, so the stored copy can be found by id in the second
        // container, which has objects of its own.
        const QUuid recordId = e->id();

        QString refused;
        // Only UserError is caught, so a store failure or other exception fails the test and is
        // not mistaken for a refusal. The text stays empty when the action succeeds.
        try {
            if (c.action == Action::deleteRecord) {
                MaintenanceRecordService::deleteRecord(ctx(), *e);
            } else {
                MaintenanceRecordDraft d = MaintenanceRecordDraft::forRecord(*e);
                if (c.action == Action::toAppointment) {
                    d.setStatus(S::appointment);
                } else {
                    d.remove(d.stagedUsages.at(0).id);
                    if (c.action == Action::removeAndAttachAgain) {
                        // The stored usage gives 2 back and the new row takes 2, so the stock ends
                        // where it began, at 999,999. A check made after the first step alone
                        // would see 1,000,001 and wrongly refuse.
                        d.attach(item);
                        d.stagedUsages.back().quantity = 2;
                    }
                }
                MaintenanceRecordService::save(ctx(), *vehicle, e, d);
            }
        } catch (const UserError &error) {
            refused = error.message();
        }
        EXPECT_EQ(refused.toStdString(), c.refusal.toStdString()) << c.name;
        EXPECT_FALSE(ctx().hasChanges()) << c.name;
        // Stock rises by 2 only when the action went through and the part stayed off. A refusal or
        // a part put back leaves the starting figure.
        double expected = c.stockBefore;
        if (c.refusal.isEmpty() && c.action != Action::removeAndAttachAgain)
            expected += 2;
        EXPECT_DOUBLE_EQ(item->quantity(), expected) << c.name;
        {
            // What the file holds.
            auto other = ModelContainer::open(path);
            for (InventoryItem *stored : other->mainContext().fetch<InventoryItem>())
                if (stored->id() == item->id()) {
                    EXPECT_DOUBLE_EQ(stored->quantity(), expected) << c.name;
                }
            // After a refusal the file must still hold the completed record with its one usage.
            // Stock alone would not show a status that had been changed or a usage that had been
            // lost.
            if (!c.refusal.isEmpty()) {
                const auto records = other->mainContext().fetch<MaintenanceEvent>();
                const auto stored = std::find_if(records.begin(), records.end(),
                                                 [&](const MaintenanceEvent *r) { return r->id() == recordId; });
                ASSERT_NE(stored, records.end()) << c.name;
                EXPECT_EQ((*stored)->statusRawValue(), rawValue(S::completed)) << c.name;
                EXPECT_EQ((*stored)->usages().size(), 1u) << c.name;
            }
        }
        // Clears this round's data so the next case starts without it. A successful deleteRecord()
        // has already deleted the record, so it must not be deleted a second time.
        if (!e->isDeleted())
            ctx().deleteCascading(e);
        ctx().deleteRecord(item);
        ctx().save();
    }
}

// ---- what the record stores -------------------------------------------------------------

TEST_F(MaintenanceSaveTest, CategoryComesFromTheFirstKnownJob)
{
    // The unknown job is skipped, not treated as "other", and the brake job wins over the oil
    // change because it comes first. Unknown jobs are still stored, in their place, and the
    // description keeps its outer spaces.
    MaintenanceRecordDraft d = MaintenanceRecordDraft::forNewRecord(*vehicle, "EUR");
    d.description = "  spaces kept  ";
    d.selectedJobs = {"Not in the catalog", "Front brake pads replacement", "Oil change"};
    MaintenanceEvent *e = MaintenanceRecordService::save(ctx(), *vehicle, nullptr, d);
    EXPECT_EQ(e->category(), MaintenanceCategory::brakes);
    EXPECT_EQ(e->eventDescription(), "  spaces kept  ");
    EXPECT_EQ(e->currency(), "EUR");
    EXPECT_EQ(e->jobs(), d.selectedJobs);

    // Nothing known: a new record is "other", an edited one keeps its category.
    MaintenanceRecordDraft unknown = MaintenanceRecordDraft::forRecord(*e);
    unknown.selectedJobs = {"Polish the badge"};
    MaintenanceRecordService::save(ctx(), *vehicle, e, unknown);
    EXPECT_EQ(e->category(), MaintenanceCategory::brakes);
    unknown.selectedJobs.clear();
    // The draft came from a stored record, but passing null as the record to edit makes this a new
    // one. The old category is therefore not carried over and falls to "other".
    EXPECT_EQ(MaintenanceRecordService::save(ctx(), *vehicle, nullptr, unknown)->category(),
              MaintenanceCategory::other);
}

// Completed DIY work drops the workshop name and the garage id even if both were typed. An
// appointment keeps them and is stored as garage work, although the draft said DIY.
TEST_F(MaintenanceSaveTest, WorkshopIsKeptOnlyForAGarageOrAnAppointment)
{
    const QUuid garage = QUuid::createUuid();
    struct Case { PerformedBy by; S status; bool kept; };
    for (Case c : {Case{PerformedBy::diy, S::completed, false}, Case{PerformedBy::garage, S::completed, true},
                   Case{PerformedBy::diy, S::appointment, true}}) {
        MaintenanceRecordDraft d = MaintenanceRecordDraft::forNewRecord(*vehicle, "GBP");
        d.cost = Decimal(40);
        d.performedBy = c.by;
        // setStatus() would switch performedBy to garage for an appointment. Writing the field
        // directly leaves DIY in place, so the save itself has to apply the rule.
        d.status = c.status; // as typed, without the editor's switch
        d.workshopName = "Kwik Fit";
        d.garageID = garage;
        MaintenanceEvent *e = MaintenanceRecordService::save(ctx(), *vehicle, nullptr, d);
        EXPECT_EQ(e->workshopName(), c.kept ? "Kwik Fit" : "");
        EXPECT_EQ(e->garageID(), c.kept ? std::optional(garage) : std::nullopt);
        EXPECT_EQ(e->performedBy(), c.status == S::appointment ? PerformedBy::garage : c.by);
    }
}

// A record at 100 miles must not pull the vehicle down from 40,000, yet the vehicle still counts
// as updated. The cost of 1 is there because a draft needs something entered to be valid.
TEST_F(MaintenanceSaveTest, LowerMileageStillStampsTheVehicle)
{
    MaintenanceRecordDraft d = MaintenanceRecordDraft::forNewRecord(*vehicle, "GBP");
    d.cost = Decimal(1);
    d.mileage = 100;
    Clock::setNow(kSaved);
    MaintenanceRecordService::save(ctx(), *vehicle, nullptr, d);
    EXPECT_EQ(vehicle->mileage(), 40000);
    EXPECT_EQ(vehicle->updatedDate(), kSaved);
}

// ---- opening an existing record ---------------------------------------------------------

TEST_F(MaintenanceSaveTest, EditedRecordStartsFromItsStoredValues)
{
    InventoryItem *item = addItem("Pads", 3);
    MaintenanceEvent *e = addRecord(S::appointment, {{item, 2}});
    // No job list is set on this record, so the jobs have to be read from the description. The
    // names parted by the semicolon come back without the space between them, and the note on the
    // next line does not become a job.
    e->setEventDescription("Oil change; Front brake pads replacement\nask about tyres");
    auto *orphan = ctx().create<InventoryUsage>(kOpened, 1, 0, "");
    orphan->setMaintenanceEvent(e);
    ctx().save();

    MaintenanceRecordDraft d = MaintenanceRecordDraft::forRecord(*e);
    EXPECT_EQ(d.performedBy, PerformedBy::garage); // stored as DIY
    EXPECT_EQ(d.selectedJobs, QStringList({"Oil change", "Front brake pads replacement"}));
    ASSERT_EQ(d.stagedUsages.size(), 1u); // the usage without an item has no row
    EXPECT_FALSE(d.stagedUsages[0].existingWasDeducted);

    // A missing status and an unknown one both read as completed, so the part counts as already
    // taken from stock. Only the appointment above gives false.
    for (const std::optional<QString> &raw : {std::optional<QString>(), std::optional<QString>("done")}) {
        e->setStatusRawValue(raw);
        EXPECT_TRUE(MaintenanceRecordDraft::forRecord(*e).stagedUsages[0].existingWasDeducted);
    }
}

// ---- the editor's rules -----------------------------------------------------------------

TEST_F(MaintenanceSaveTest, ValidityTable)
{
    InventoryItem *item = addItem("Pads", 3);
    struct Case {
        const char *name;
        std::function<void(MaintenanceRecordDraft &)> edit;
        bool valid;
    };
    // A draft needs a description beyond spaces and tabs, a job, a cost or a part, and each row
    // must be above zero. A completed record is held to the stock of 3, so 3 passes and 3.01
    // fails; an appointment is held to 1,000,000 instead. The row that is not a number matters
    // because every ordered comparison with NaN is false, so a test for "too small" or "too large"
    // alone would let it through.
    const Case cases[] = {
        {"nothing entered", [](auto &) {}, false},
        {"spaces and tabs", [](auto &d) { d.description = " \t "; }, false},
        {"line breaks only", [](auto &d) { d.description = "\n\n"; }, true},
        {"a job", [](auto &d) { d.selectedJobs = {"Anything"}; }, true},
        {"cost alone", [](auto &d) { d.cost = *Decimal::parse("0.01"); }, true},
        {"one part", [&](auto &d) { d.attach(item); }, true},
        {"part at its stock", [&](auto &d) { d.attach(item); d.stagedUsages[0].quantity = 3; }, true},
        {"part above stock", [&](auto &d) { d.attach(item); d.stagedUsages[0].quantity = 3.01; }, false},
        {"part at zero", [&](auto &d) { d.attach(item); d.stagedUsages[0].quantity = 0; }, false},
        {"negative part", [&](auto &d) { d.attach(item); d.stagedUsages[0].quantity = -1; }, false},
        {"part not a number",
         [&](auto &d) { d.attach(item); d.stagedUsages[0].quantity = std::nan(""); }, false},
        {"appointment ignores stock",
         [&](auto &d) { d.attach(item); d.stagedUsages[0].quantity = 99; d.setStatus(S::appointment); }, true},
        {"appointment part at the bound of a quantity",
         [&](auto &d) { d.attach(item); d.stagedUsages[0].quantity = 1000000; d.setStatus(S::appointment); }, true},
        {"appointment part beyond the bound of a quantity",
         [&](auto &d) { d.attach(item); d.stagedUsages[0].quantity = 2000000; d.setStatus(S::appointment); }, false},
        {"appointment part at zero",
         [&](auto &d) { d.attach(item); d.stagedUsages[0].quantity = 0; d.setStatus(S::appointment); }, false},
    };
    for (const Case &c : cases) {
        // A fresh draft for each case, so that no edit from an earlier case can make a later one
        // valid.
        MaintenanceRecordDraft d = MaintenanceRecordDraft::forNewRecord(*vehicle, "GBP");
        c.edit(d);
        EXPECT_EQ(d.isValid(), c.valid) << c.name;
    }
}

// Switching to an appointment sets garage, and switching back does not undo it, so the garage
// block stays visible.
TEST_F(MaintenanceSaveTest, StatusSwitchAndJobs)
{
    MaintenanceRecordDraft d = MaintenanceRecordDraft::forNewRecord(*vehicle, "GBP");
    EXPECT_FALSE(d.showsGarageBlock());
    d.setStatus(S::appointment);
    EXPECT_EQ(d.performedBy, PerformedBy::garage);
    d.setStatus(S::completed);
    EXPECT_EQ(d.performedBy, PerformedBy::garage); // stays until the user picks DIY
    EXPECT_TRUE(d.showsGarageBlock());

    d.selectedJobs = {"A", "B", "A"};
    // Appending skips names already listed and repeats within the added list, but leaves an
    // earlier duplicate alone: A, B, A with C, B, D, C gives A, B, A, C, D. Removing A then takes
    // out both of its entries.
    d.appendJobs({"C", "B", "D", "C"});
    EXPECT_EQ(d.selectedJobs, QStringList({"A", "B", "A", "C", "D"}));
    d.removeJob("A");
    EXPECT_EQ(d.selectedJobs, QStringList({"B", "C", "D"}));
}

// The parts total is the sum of the rows as they read, over generated rows:
// each row's value read back from its text adds up to the total's text and
// to what the subtotal button puts into the cost.
TEST_F(MaintenanceSaveTest, PartsTotalIsTheSumOfItsRowsAsTheyRead)
{
    // Strips the pound sign and the thousands separators so that the text can be parsed back into
    // an exact decimal.
    const auto readBack = [](QString text) {
        text.remove(QStringLiteral("£")).remove(u',');
        return *Decimal::parse(text);
    };
    // Prices with more digits than pence, and broken quantities, make rounding matter. Three rows
    // of 1 at 3.333 each read £3.33 and must total £9.99, while rounding the unrounded sum of
    // 9.999 would show £10.00.
    const char *prices[] = {"8.50", "7.99", "0.125", "12.345", "3.333", "0.05", "19.95", "1.005"};
    const double quantities[] = {0.25, 0.5, 1, 1.5, 2, 3, 4.25, 0.1, 0.05, 7, 0.75};
    // The fixed seed repeats the same rows on every run. The generator's sequence is set by the
    // C++ standard while that of the library distributions is not, so using the remainder keeps
    // the rows the same on each platform.
    std::mt19937 rng(4125);
    for (int n = 0; n < 400; ++n) {
        MaintenanceRecordDraft d = MaintenanceRecordDraft::forNewRecord(*vehicle, "GBP");
        Decimal rows;
        // One to four rows per round. Each part has 100 in stock, well above the largest quantity
        // of 7.
        for (int parts = 1 + int(rng() % 4); parts > 0; --parts) {
            d.attach(addItem(QStringLiteral("Part %1").arg(parts), 100, prices[rng() % std::size(prices)]));
            StagedUsage &row = d.stagedUsages.back();
            row.quantity = quantities[rng() % std::size(quantities)];
            rows += readBack(asCurrency(row.subtotal(), "GBP")); // in the currency's digits, as the row shows it
        }
        SCOPED_TRACE(n);
        EXPECT_EQ(d.partsTotal().amountIn("GBP"), rows);
        EXPECT_EQ(readBack(asCurrency(d.partsTotal(), "GBP")), rows);
        d.addPartsTotalToCost();
        // The draft's cost starts at zero, so after one press of the subtotal button it must equal
        // the sum of the rows exactly.
        EXPECT_EQ(readBack(asCurrency(rows, "GBP")), d.cost);
        // Stops at the first failing round, whose number the trace reports, so that one fault does
        // not print hundreds of failures.
        if (HasFailure())
            break;
    }
}

// Two of A at 2.50 and one of B at 10 make 15. Each press adds the total again and does not
// replace the cost, so two presses take it from 5 to 5 + 15 + 15 = 35.
TEST_F(MaintenanceSaveTest, PartsTotalIsKeptPerCurrencyAndGoesIntoACostOfItsOwnCurrencyOnly)
{
    InventoryItem *a = addItem("A", 5, "2.50");
    InventoryItem *b = addItem("B", 5, "10");
    MaintenanceRecordDraft d = MaintenanceRecordDraft::forNewRecord(*vehicle, "GBP");
    d.attach(a);
    d.attach(b);
    d.stagedUsages[0].quantity = 2;
    EXPECT_EQ(d.partsTotal().amountIn("GBP"), Decimal(15));
    d.cost = Decimal(5);
    d.addPartsTotalToCost();
    d.addPartsTotalToCost();
    EXPECT_EQ(d.cost, Decimal(35));

    // A part bought in euros: no one subtotal to add to a cost in pounds.
    b->setCurrency("EUR");
    // The total follows the item's present currency, although the part was attached while it was
    // still priced in pounds.
    EXPECT_EQ(d.partsTotal().amountIn("GBP"), Decimal(5));
    EXPECT_EQ(d.partsTotal().amountIn("EUR"), Decimal(10));
    EXPECT_FALSE(d.canAddPartsTotalToCost());
    d.addPartsTotalToCost();
    EXPECT_EQ(d.cost, Decimal(35));
    // Nor to a cost in euros, while a part in pounds is among them.
    d.currency = "EUR";
    EXPECT_FALSE(d.canAddPartsTotalToCost());
    // Once the part in pounds is gone, the parts and the cost are all in euros, so the button
    // works again and 35 + 10 gives 45.
    d.remove(d.stagedUsages[0].id);
    EXPECT_TRUE(d.canAddPartsTotalToCost());
    d.addPartsTotalToCost();
    EXPECT_EQ(d.cost, Decimal(45));
}

// Items with a stock of zero or below are not offered, while 0.01 is enough. An item already
// staged is left out until its row is removed.
TEST_F(MaintenanceSaveTest, AvailableItemsSkipStagedAndEmptyAndSortByName)
{
    InventoryItem *pads = addItem("brake pads", 1);
    InventoryItem *upper = addItem("Air filter", 2);
    addItem("Empty", 0);
    addItem("Owed", -1);
    InventoryItem *lower = addItem("air filter", 0.01);
    MaintenanceRecordDraft d = MaintenanceRecordDraft::forNewRecord(*vehicle, "GBP");
    EXPECT_EQ(d.availableItems(*vehicle), (std::vector<InventoryItem *>{upper, lower, pads}));

    d.attach(upper);
    EXPECT_EQ(d.availableItems(*vehicle), (std::vector<InventoryItem *>{lower, pads}));
    d.attach(lower);
    // A row normally starts at 1, but here that would exceed the stock and be invalid at once, so
    // it starts at all there is.
    EXPECT_DOUBLE_EQ(d.stagedUsages.back().quantity, 0.01); // less than 1 in stock
    d.remove(d.stagedUsages.front().id);
    EXPECT_EQ(d.availableItems(*vehicle), (std::vector<InventoryItem *>{upper, pads}));
    // Only rows that stand for a stored usage need to be remembered on removal, since only those
    // have something to delete or give back when saving.
    EXPECT_TRUE(d.removedExisting.empty()); // a new row leaves nothing behind
}

TEST_F(MaintenanceSaveTest, SuggestionsAndHistoryCoverEveryVehicle)
{
    auto *other = ctx().create<Vehicle>();
    // Dates the records by day, because the history depends on their order, and they are
    // deliberately not created in that order.
    auto record = [&](Vehicle *v, int day, const QString &workshop, const QStringList &jobs,
                      const QString &description = {}) {
        auto *e = ctx().create<MaintenanceEvent>(QDateTime(QDate(2024, 1, day), QTime(12, 0)), 0,
                                                 MaintenanceCategory::other, description, Decimal(0),
                                                 "GBP", PerformedBy::garage);
        e->setWorkshopName(workshop);
        e->setJobs(jobs);
        v->appendMaintenanceEvent(e);
    };
    record(vehicle, 1, "kwik fit", {"Oil change"});
    record(other, 3, "Kwik Fit", {}, "Front brake pads replacement;Oil change");
    record(vehicle, 2, "", {"Wash", "Oil change"});
    record(other, 4, "  ", {"Wash"});
    record(vehicle, 5, "ATS", {});

    // No save comes before this call, so the list has to include records that exist only in the
    // context so far.
    const auto events = allEventsNewestFirst(ctx());
    // Names are told apart by exact text, so both spellings of Kwik Fit stay. The empty name is
    // dropped, but one made of spaces is kept.
    EXPECT_EQ(workshopSuggestions(events), QStringList({"  ", "ATS", "Kwik Fit", "kwik fit"}));
    // Jobs are listed once each, by their newest use: Wash from day 4, then the two from day 3.
    // That record has no job list, so its jobs come from its description.
    EXPECT_EQ(jobHistory(events), QStringList({"Wash", "Front brake pads replacement", "Oil change"}));
}

// Linking copies the garage's name over the typed one even when it is blank; the fallback title
// appears only for display. The link is resolved against the list passed in, so a garage no longer
// there gives nothing. Unlinking drops the link but keeps the name.
TEST_F(MaintenanceSaveTest, GarageLinkLooksUpTheBook)
{
    Garage g;
    g.name = "  ";
    MaintenanceRecordDraft d = MaintenanceRecordDraft::forNewRecord(*vehicle, "GBP");
    d.workshopName = "typed";
    d.linkGarage(g);
    EXPECT_EQ(d.workshopName, "  ");
    ASSERT_TRUE(d.selectedGarage({Garage(), g}).has_value());
    EXPECT_EQ(d.selectedGarage({g})->displayName(), "Untitled garage");
    EXPECT_FALSE(d.selectedGarage({Garage()}).has_value()); // deleted from the book
    d.unlinkGarage();
    EXPECT_EQ(d.workshopName, "  ");
    EXPECT_FALSE(d.selectedGarage({g}).has_value());
}

// ---- staged rows ------------------------------------------------------------------------

TEST_F(MaintenanceSaveTest, StockBoundOfARow)
{
    InventoryItem *item = addItem("Pads", 1);
    MaintenanceEvent *done = addRecord(S::completed, {{item, 2}});
    // The record took 2 from a stock of 1 and left -1. Setting it back to 1 gives the case meant
    // here: 1 on the shelf and 2 already in the record.
    item->setQuantity(1);
    ctx().save();
    MaintenanceRecordDraft d = MaintenanceRecordDraft::forRecord(*done);
    // A reference into the vector, so rows must not be attached or removed while it is in use.
    StagedUsage &row = d.stagedUsages.at(0);
    EXPECT_DOUBLE_EQ(row.maxAllowed(), 3); // what is left plus its own earlier use
    row.quantity = 3;
    EXPECT_TRUE(d.isValid());

    // Without the earlier deduction the record's own 2 no longer count, so the bound falls to 1
    // and the quantity of 3 fails. It passes again as an appointment, which is not held to stock.
    row.existingWasDeducted = false; // as for an appointment's part
    EXPECT_DOUBLE_EQ(row.maxAllowed(), 1);
    EXPECT_FALSE(d.isValid());
    d.setStatus(S::appointment);
    EXPECT_TRUE(d.isValid());
}

TEST_F(MaintenanceSaveTest, StockLineAndPackShortcut)
{
    struct Case {
        InventoryUnit unit;
        double stock, pack;
        const char *price, *stockText, *packLabel;
    };
    // Pieces and packs show whole numbers cut down, so 2.9 packs read as 2, while litres and
    // millilitres show two decimals. A price below a penny keeps its third digit, and a minus sign
    // stands before the pound sign. A pack size of 0 hides the shortcut, but a pack larger than
    // the stock does not.
    const Case cases[] = {
        {InventoryUnit::piece, 3, 12, "2.5", "Stock: 3 pz \u00B7 \u00A32.50 each", "+1 pack (12 pcs)"},
        {InventoryUnit::liter, 0.4, 5, "0", "Stock: 0.40 L \u00B7 \u00A30.00 each", "+1 container (5 L)"},
        {InventoryUnit::liter, 7, 0.5, "1.50", "Stock: 7.00 L \u00B7 \u00A31.50 each", "+1 container (0.5 L)"},
        {InventoryUnit::milliliter, 250, 0, "0.005", "Stock: 250.00 ml \u00B7 \u00A30.005 each", ""},
        {InventoryUnit::pack, 2.9, 4, "-0.5", "Stock: 2 pack \u00B7 -\u00A30.50 each", "+1 container (4 pack)"},
    };
    for (const Case &c : cases) {
        StagedUsage row;
        row.item = addItem("x", c.stock, c.price, c.unit, c.pack);
        row.quantity = 1;
        EXPECT_EQ(row.stockText(), QString::fromUtf8(c.stockText));
        EXPECT_EQ(row.showsPackShortcut() ? row.packShortcutLabel() : QString(),
                  QString::fromUtf8(c.packLabel));
    }

    StagedUsage row;
    row.item = addItem("Plugs", 10, "3", InventoryUnit::piece, 6);
    row.quantity = 1;
    // One pack takes the row from 1 to 7. A second would need 13 of the 10 in stock, and it is
    // refused outright, not cut down to the 3 that remain.
    EXPECT_TRUE(row.canAddPack());
    row.addPack();
    EXPECT_DOUBLE_EQ(row.quantity, 7);
    EXPECT_FALSE(row.canAddPack()); // 7 + 6 > 10: whole packs only

    // Infinity and very large values are written as floating-point text, since converting a double
    // to an integer type that cannot hold it is undefined in C++. The fraction is cut toward zero,
    // and -0.7 must not come out as "-0".
    EXPECT_EQ(wholeNumberText(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(wholeNumberText(-0.7), "0");
    EXPECT_EQ(wholeNumberText(1e300), "1e+300");
    EXPECT_EQ(inStockText(0.01, InventoryUnit::liter), "0.01 L in stock");
}

// ---- contact links ----------------------------------------------------------------------

TEST(ContactLinksTest, LinksTable)
{
    // The builder is a function pointer, so one table serves phone, mail and web links. No fixture
    // is used because these functions need no store.
    struct Case {
        const char *name;
        std::optional<QUrl> (*build)(const QString &);
        const char *input;
        const char *expected; // nullptr: nothing is opened
    };
    // Phone links keep the digits and the plus sign, and give a bare "tel:" if none are left. In
    // mail, characters such as "?", "&" and "," are encoded, so the text stays one recipient and
    // cannot add headers or further addresses. Web addresses without a scheme get https, and other
    // schemes than http and https give nothing. In "garage.example:8080" the part before the colon
    // must be read as a host, not as a scheme.
    const Case cases[] = {
        {"phone digits", ContactLinks::tel, "+44 (0)20-7946.0018 ext", "tel:+4402079460018"},
        {"phone letters only", ContactLinks::tel, "call us", "tel:"},
        {"phone line break", ContactLinks::tel, "\n", "tel:"},
        {"mail trimmed", ContactLinks::mail, "  bob@garage.example \n", "mailto:bob@garage.example"},
        {"mail inner space", ContactLinks::mail, "bob smith@x.example", "mailto:bob%20smith@x.example"},
        {"mail headers", ContactLinks::mail, "a@x.example?cc=b@y.example&attach=/etc/passwd",
         "mailto:a@x.example%3Fcc%3Db@y.example%26attach%3D%2Fetc%2Fpasswd"},
        {"mail more recipients", ContactLinks::mail, "a@x.example,b@y.example",
         "mailto:a@x.example%2Cb@y.example"},
        {"mail line break", ContactLinks::mail, "\n", nullptr},
        {"bare host", ContactLinks::web, " garage.example ", "https://garage.example"},
        {"host and port", ContactLinks::web, "garage.example:8080/book", "https://garage.example:8080/book"},
        {"http kept", ContactLinks::web, "http://garage.example/a?b=c", "http://garage.example/a?b=c"},
        {"scheme in capitals", ContactLinks::web, "HTTPS://Garage.example", "https://garage.example"},
        {"starts with http", ContactLinks::web, "httpgarage.example", "https://httpgarage.example"},
        {"javascript", ContactLinks::web, "javascript:alert(1)", nullptr},
        {"file", ContactLinks::web, "file:///etc/passwd", nullptr},
        {"ftp", ContactLinks::web, "ftp://garage.example", nullptr},
        {"http without host", ContactLinks::web, "http:garage", nullptr},
        {"web line break", ContactLinks::web, "\n", nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<QUrl> url = c.build(QString::fromUtf8(c.input));
        // The encoded form is compared because a display form may decode escapes such as %20 and
        // hide the difference being tested.
        const std::string got = url ? url->toEncoded().toStdString() : "(nothing)";
        EXPECT_EQ(got, c.expected ? c.expected : "(nothing)") << c.name;
    }

    // Spaces and tabs count as blank but a line break counts as content, although the mail and web
    // builders above open nothing for it.
    EXPECT_FALSE(ContactLinks::hasContent(" \t "));
    EXPECT_TRUE(ContactLinks::hasContent("\n"));
}

} // namespace
