// One user action is saved whole or not at all: UnitOfWork commits on
// success, returns the context to its last saved state on any failure, and
// the reporting overload hands the failure to ErrorReporter.

#include "Services/Common/ErrorReporter.h"
#include "Services/Common/UnitOfWork.h"
#include "support/StoreFixture.h"

#include <stdexcept>

namespace dulvo::test {
namespace {

// Adds nothing to StoreTest but a suite name; ctx(), container, rowCount() and reopen() used below
// come from the base.
class UnitOfWorkTest : public StoreTest {};

TEST_F(UnitOfWorkTest, CommitSavesEverythingInOneGo)
{
    // run() hands back what the work returns, here the new vehicle, once the save has gone
    // through.
    Vehicle *car = UnitOfWork::run(ctx(), [&] {
        Vehicle *v = Build::vehicle(ctx());
        Build::maintenance(*v);
        return v;
    });
    EXPECT_FALSE(ctx().hasChanges());
    EXPECT_EQ(rowCount("Vehicle"), 1);
    EXPECT_EQ(rowCount("MaintenanceEvent"), 1);
    // After reopening, the vehicle is fetched again instead of using the pointer from before, so
    // the check reads what reached the store.
    reopen();
    ASSERT_EQ(ctx().fetch<Vehicle>().size(), 1u);
    EXPECT_EQ(ctx().fetch<Vehicle>().front()->maintenanceEvents().size(), 1u);
    (void)car;
}

TEST_F(UnitOfWorkTest, ExceptionInsideTheWorkRollsBackAndTravelsOn)
{
    Vehicle *car = Build::vehicle(ctx(), QStringLiteral("Ford"), QStringLiteral("Focus"));
    // Saved first, so there is a stored "Focus" for the rollback to return to.
    ctx().save();

    // The work edits a saved record and adds a new one before it throws, so the rollback has to
    // undo both kinds of change, and the exception must arrive with its own type.
    EXPECT_THROW(UnitOfWork::run(ctx(),
                                 [&] {
                                     car->setModel(QStringLiteral("Fiesta"));
                                     Build::maintenance(*car);
                                     throw std::runtime_error("stop");
                                 }),
                 std::runtime_error);
    EXPECT_FALSE(ctx().hasChanges());
    EXPECT_EQ(car->model(), QStringLiteral("Focus"));
    EXPECT_TRUE(car->maintenanceEvents().empty());
    EXPECT_EQ(rowCount("MaintenanceEvent"), 0);
}

TEST_F(UnitOfWorkTest, UnitLeftWithoutCommitRollsBack)
{
    Vehicle *car = Build::vehicle(ctx());
    ctx().save();
    {
        // No commit follows, so the end of this block is what rolls back; the mileage returns to
        // the 40000 the vehicle was built and saved with.
        UnitOfWork unit(ctx());
        car->setMileage(99999);
    }
    EXPECT_EQ(car->mileage(), 40000);
    EXPECT_FALSE(ctx().hasChanges());
}

TEST_F(UnitOfWorkTest, FailedSaveThrowsAfterReturningToTheSavedState)
{
    Vehicle *car = Build::vehicle(ctx());
    ctx().save();
    // From here writes to MaintenanceEvent fail until allow(). The vehicle is saved already, so
    // only the work below meets the failure.
    WriteFailure refuse(*container, "MaintenanceEvent");

    EXPECT_THROW(UnitOfWork::run(ctx(), [&] { Build::maintenance(*car); }), StoreError);
    EXPECT_FALSE(ctx().hasChanges());
    EXPECT_TRUE(car->maintenanceEvents().empty());

    // A retry applies once.
    refuse.allow();
    // Had the failed unit left its event in the context, this save would store two.
    UnitOfWork::run(ctx(), [&] { Build::maintenance(*car); });
    EXPECT_EQ(car->maintenanceEvents().size(), 1u);
    EXPECT_EQ(rowCount("MaintenanceEvent"), 1);
}

TEST_F(UnitOfWorkTest, AFailedUnitIsReportedUnderTheActionPhrase)
{
    Vehicle *car = Build::vehicle(ctx());
    ctx().save();
    ErrorReporter errors;

    {
        // Refuses updates of Vehicle only, and only inside this block: the last attempt in the
        // test makes the same change and must succeed.
        WriteFailure refuse(*container, "Vehicle", "UPDATE");
        // attempt() turns the exception into a false result and a report, so nothing is thrown out
        // to the test.
        EXPECT_FALSE(errors.attempt(QStringLiteral("save vehicle"), [&] {
            UnitOfWork::run(ctx(), [&] { car->setMake(QStringLiteral("Honda")); });
        }));
    }
    ASSERT_TRUE(errors.hasReport());
    EXPECT_EQ(errors.current()->action, QStringLiteral("save vehicle"));
    EXPECT_EQ(errors.current()->title(), QStringLiteral("Couldn't save vehicle"));
    EXPECT_FALSE(errors.current()->message.isEmpty());
    EXPECT_EQ(car->make(), QStringLiteral("Mazda"));

    // The earlier report is cleared so that the next checks see the new one; after the second
    // dismiss, hasReport() also shows that a success adds none.
    errors.dismiss();
    EXPECT_FALSE(errors.attempt(QStringLiteral("delete vehicle"), [&] {
        UnitOfWork::run(ctx(), [] { throw std::runtime_error("gone wrong"); });
    }));
    EXPECT_EQ(errors.current()->action, QStringLiteral("delete vehicle"));
    EXPECT_EQ(errors.current()->message, QStringLiteral("gone wrong"));

    errors.dismiss();
    EXPECT_TRUE(errors.attempt(QStringLiteral("save vehicle"), [&] {
        UnitOfWork::run(ctx(), [&] { car->setMake(QStringLiteral("Honda")); });
    }));
    EXPECT_FALSE(errors.hasReport());
    reopen();
    EXPECT_EQ(ctx().fetch<Vehicle>().front()->make(), QStringLiteral("Honda"));
}

TEST_F(UnitOfWorkTest, RollbackAfterALinkMovedOnASavedRecord)
{
    Vehicle *a = Build::vehicle(ctx(), QStringLiteral("Ford"), QStringLiteral("Focus"));
    Vehicle *b = Build::vehicle(ctx(), QStringLiteral("BMW"), QStringLiteral("320d"));
    MaintenanceEvent *e = Build::maintenance(*a);
    ctx().save();

    // The move fails at the store: both ends of the link go back.
    {
        WriteFailure refuse(*container, "MaintenanceEvent", "UPDATE");
        // Setting the vehicle on the event changes three places: the event's own link and the
        // event lists of both vehicles. The checks after the block cover each of them.
        EXPECT_THROW(UnitOfWork::run(ctx(), [&] { e->setVehicle(b); }), StoreError);
    }
    EXPECT_EQ(e->vehicle(), a);
    EXPECT_EQ(a->maintenanceEvents(), std::vector<MaintenanceEvent *>{e});
    EXPECT_TRUE(b->maintenanceEvents().empty());

    // The same for a unit given up before it saved.
    {
        UnitOfWork unit(ctx());
        // The same move made from the vehicle's side; the event's link follows at once, before any
        // save.
        b->appendMaintenanceEvent(e);
        EXPECT_EQ(e->vehicle(), b);
    }
    EXPECT_EQ(e->vehicle(), a);
    EXPECT_EQ(a->maintenanceEvents(), std::vector<MaintenanceEvent *>{e});
    EXPECT_TRUE(b->maintenanceEvents().empty());

    // And the store agrees after a restart.
    reopen();
    // The pointers from before are not used after reopen(); the vehicles are told apart by make,
    // so Ford must have one event and BMW none.
    for (Vehicle *v : ctx().fetch<Vehicle>())
        EXPECT_EQ(v->maintenanceEvents().size(), v->make() == QStringLiteral("Ford") ? 1u : 0u);
}

TEST_F(UnitOfWorkTest, CancelDropsTheChanges)
{
    Vehicle *car = Build::vehicle(ctx());
    ctx().save();
    UnitOfWork unit(ctx());
    car->setColour(QStringLiteral("Red"));
    // cancel() rolls back at once: the checks below run while the unit is still in scope, so its
    // destructor has not acted yet.
    unit.cancel();
    EXPECT_TRUE(car->colour().isEmpty());
    EXPECT_FALSE(ctx().hasChanges());
}

} // namespace
} // namespace dulvo::test
