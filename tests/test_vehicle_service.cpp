// Saving and deleting vehicles through VehicleService: one unit of work each,
// the deleted identifiers recorded, and every failure reported.

#include "Platform/DefaultsStore.h"
#include "Platform/NotificationCenter.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Vehicles/VehicleDeletionStore.h"
#include "Services/Vehicles/VehicleOrder.h"
#include "Services/Vehicles/VehicleService.h"
#include "support/StoreFixture.h"

#include <QFile>

#include <sqlite3.h>

namespace dulvo::test {
namespace {

// Adds a preferences file to the store fixture, so a test can check both what the database holds
// and which deleted identifiers were recorded.
class VehicleServiceTest : public StoreTest {
protected:
    void SetUp() override
    {
        // Overriding SetUp replaces the base version, so the base has to be called by hand.
        StoreTest::SetUp();
        defaults = std::make_unique<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
    }

    std::unique_ptr<DefaultsStore> defaults;
};

TEST_F(VehicleServiceTest, SaveTrimsAndWritesANewVehicleOnceAcrossARetry)
{
    AppSettings settings(*defaults);
    VehicleDraft draft = VehicleDraft::forNewVehicle(settings);
    // The outer white space differs on purpose: a space and a line break, a trailing space, and a
    // no-break space before the VIN. All of it must go on saving, and the VIN is also put in upper
    // case.
    draft.make = QStringLiteral(" Dacia\n");
    draft.model = QStringLiteral("Sandero ");
    draft.vin = QString(QChar(0x00A0)) + QStringLiteral("uu1abc");
    ASSERT_TRUE(draft.isValid());
    EXPECT_EQ(draft.displayName(), QStringLiteral("Dacia Sandero"));

    {
        // The refusal lasts as long as this object, so the inner block must end before the retry
        // below can succeed.
        WriteFailure refuse(*container, "Vehicle");
        EXPECT_THROW(VehicleService::save(ctx(), nullptr, draft), StoreError);
    }
    // The failed save must leave nothing waiting in the context. A vehicle left behind would be
    // written along with the one from the retry, giving two rows instead of one.
    EXPECT_FALSE(ctx().hasChanges());
    EXPECT_EQ(ctx().fetchCount<Vehicle>(), 0);

    // A null vehicle asks for a new one. The same draft serves again, so the failure has not used
    // it up.
    Vehicle *v = VehicleService::save(ctx(), nullptr, draft);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->make(), QStringLiteral("Dacia"));
    EXPECT_EQ(v->model(), QStringLiteral("Sandero"));
    EXPECT_EQ(v->vin(), QStringLiteral("UU1ABC"));
    EXPECT_EQ(rowCount("Vehicle"), 1);
}

TEST_F(VehicleServiceTest, FailedEditLeavesTheStoredVehicleAndThrows)
{
    Vehicle *car = Build::vehicle(ctx(), QStringLiteral("Ford"), QStringLiteral("Focus"));
    ctx().save();
    VehicleDraft draft = VehicleDraft::of(*car);
    draft.model = QStringLiteral("Fiesta");

    {
        WriteFailure refuse(*container, "Vehicle", "UPDATE");
        EXPECT_THROW(VehicleService::save(ctx(), car, draft), StoreError);
    }
    // The object in memory is back at the stored value too, not only the row, so the window does
    // not show an edit that was never saved.
    EXPECT_EQ(car->model(), QStringLiteral("Focus"));

    // An edit returns the vehicle it was given, changed in place.
    EXPECT_EQ(VehicleService::save(ctx(), car, draft), car);
    EXPECT_EQ(car->model(), QStringLiteral("Fiesta"));
}

TEST_F(VehicleServiceTest, DeleteCascadesAndRecordsTheIdentifiers)
{
    Vehicle *car = Build::vehicle(ctx());
    Vehicle *keep = Build::vehicle(ctx(), QStringLiteral("BMW"), QStringLiteral("320d"));
    Build::maintenance(*car);
    Build::fuel(*car);
    ctx().save();
    // Copied out beforehand, so that the check below does not have to read a deleted object.
    const QUuid id = car->id();

    EXPECT_TRUE(VehicleService::deleteVehicles(ctx(), *defaults, {car}));
    // Only the car was passed in; its maintenance event and fuel entry go with it, while the other
    // vehicle stays.
    EXPECT_EQ(rowCount("Vehicle"), 1);
    EXPECT_EQ(rowCount("MaintenanceEvent"), 0);
    EXPECT_EQ(rowCount("FuelEntry"), 0);
    EXPECT_FALSE(keep->isDeleted());
    EXPECT_EQ(VehicleDeletionStore::ids(*defaults), QSet<QUuid>{id});
}

TEST_F(VehicleServiceTest, FailedDeleteKeepsEverythingAndRecordsNothing)
{
    Vehicle *car = Build::vehicle(ctx());
    Build::maintenance(*car);
    ctx().save();
    // Refuses only the removal of the vehicle's own row. The maintenance event must survive as
    // well, and the identifier must not be recorded for a vehicle that still exists.
    WriteFailure refuse(*container, "Vehicle", "DELETE");

    EXPECT_THROW(VehicleService::deleteVehicles(ctx(), *defaults, {car}), StoreError);
    EXPECT_FALSE(car->isDeleted());
    EXPECT_EQ(car->maintenanceEvents().size(), 1u);
    EXPECT_TRUE(VehicleDeletionStore::ids(*defaults).isEmpty());
}

TEST_F(VehicleServiceTest, DeletingAVehicleAnImportWritesIntoIsRefusedInWords)
{
    Vehicle *car = Build::vehicle(ctx());
    Build::fuel(*car);
    ctx().save();

    // A piece of an import into the vehicle, committed by the importer's own
    // connection and still provisional.
    auto importer = ModelContainer::open(path);
    sqlite3 *db = importer->nativeHandle();
    const auto run = [db](const QByteArray &sql) {
        // ASSERT inside a lambda leaves only the lambda, so the test goes on after a failed
        // statement.
        ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    };
    // Takes the write lock at once, and the row and its provisional mark are committed together:
    // no other connection sees the row without its mark.
    run("BEGIN IMMEDIATE");
    const qint64 after = 1; // the one saved fuel entry
    run("INSERT INTO FuelEntry (id, mileage, vehicle) VALUES ('6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B', 5, "
        + QByteArray::number(car->storeKey()) + ")");
    // The last row id belongs to a connection, so it is asked of the importer's own handle,
    // straight after the insert. The saved entry, row 1, lies before the marked piece.
    importer->markProvisional(7, RecordType::FuelEntry, after, sqlite3_last_insert_rowid(db));
    run("COMMIT");

    // Caught by hand because the wording matters here, not only the type. ADD_FAILURE covers the
    // case where nothing is thrown.
    try {
        VehicleService::deleteVehicles(ctx(), *defaults, {car});
        ADD_FAILURE() << "the deletion was saved";
    } catch (const StoreError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("This vehicle is being imported into; wait for the import to finish "
                                              "or cancel it, then delete it."));
    }
    EXPECT_FALSE(car->isDeleted());
    EXPECT_EQ(car->fuelEntries().size(), 1u);
    EXPECT_TRUE(VehicleDeletionStore::ids(*defaults).isEmpty());

    // Deleted on a worker, as a vehicle of many records is, it is refused the same way.
    {
        // The preparation uses the context; the deletion itself gets only the path and the
        // prepared data, which is what lets it run away from the window's context. Here both run
        // on the test's own thread.
        const VehicleService::PendingDeletion pending = VehicleService::prepareDeletion(ctx(), {car});
        JobControl control;
        try {
            VehicleService::deleteFromStore(path, pending, control);
            ADD_FAILURE() << "the deletion was kept";
        } catch (const StoreError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("This vehicle is being imported into; wait for the import to "
                                                  "finish or cancel it, then delete it."));
        }
        EXPECT_EQ(rowCount("Vehicle"), 1);
    }

    // Once the import is cancelled, the vehicle goes.
    run("BEGIN IMMEDIATE");
    // The number is the one given to markProvisional. With the piece discarded, the same call that
    // was refused above succeeds.
    EXPECT_TRUE(importer->discardProvisionalPiece(7));
    run("COMMIT");
    EXPECT_TRUE(VehicleService::deleteVehicles(ctx(), *defaults, {car}));
    EXPECT_EQ(rowCount("Vehicle"), 0);
    EXPECT_EQ(rowCount("FuelEntry"), 0);
}

// A vehicle that owns many records is deleted on a worker, a piece at a time:
// given up part-way nothing is deleted; finished, the window's context lets
// go of it and of what it had read of it.
TEST_F(VehicleServiceTest, ALargeDeletionIsKeptWholeOrNotAtAll)
{
    Vehicle *car = Build::vehicle(ctx());
    // Goes 500 past the limit, so the deletion counts as large. Dates and mileages fall together,
    // from 40000 today to 39999 the day before and so on, which keeps the history plausible.
    for (int i = 0; i < int(VehicleService::kDeletedAtOnce) + 500; ++i)
        Build::fuel(*car, kTestNow.addDays(-i), 40000 - i);
    Build::maintenance(*car);
    Vehicle *keep = Build::vehicle(ctx(), "Honda", "Jazz");
    Build::fuel(*keep);
    ctx().save();
    const QUuid carId = car->id(), keepId = keep->id();
    reopen();
    // Reopening replaces the context, so the old pointers no longer serve. Both are found again by
    // identifier, and the asserts below stop the test if the match went wrong.
    for (Vehicle *v : ctx().fetch<Vehicle>())
        (v->id() == carId ? car : keep) = v;
    ASSERT_EQ(car->id(), carId);
    ASSERT_EQ(keep->id(), keepId);
    EXPECT_TRUE(VehicleService::isLarge(ctx(), {car})) << "counted without reading";
    EXPECT_FALSE(VehicleService::isLarge(ctx(), {keep}));
    // Brings an entry of the car into the context, so that finishDeletion has a loaded record to
    // let go of.
    FuelEntry *readBefore = car->fuelEntries().front();
    const int rows = rowCount("FuelEntry");

    const VehicleService::PendingDeletion pending = VehicleService::prepareDeletion(ctx(), {car});
    {
        JobControl control;
        // Cancelling from the progress report stops the job when rows have already been deleted,
        // so the unchanged counts below show that this work is undone.
        control.setProgressReceiver([&](double) { control.cancel(); }); // after its first piece
        EXPECT_THROW(VehicleService::deleteFromStore(path, pending, control), JobCancelled);
    }
    EXPECT_EQ(rowCount("FuelEntry"), rows);
    EXPECT_EQ(rowCount("Vehicle"), 2);
    EXPECT_EQ(rowCount("FuelEntry_before"), 0);

    // A new control, as the first one was cancelled. The prepared deletion is used again, so
    // giving up has not spoilt it.
    JobControl control;
    const StoreChanges changes = VehicleService::deleteFromStore(path, pending, control);
    // Comes after the store has been changed: it takes the returned changes into the window's
    // context and records the identifiers.
    EXPECT_TRUE(VehicleService::finishDeletion(ctx(), *defaults, NotificationCenter::shared(), pending, changes));
    EXPECT_EQ(rowCount("FuelEntry"), 1);
    EXPECT_EQ(rowCount("MaintenanceEvent"), 0);
    EXPECT_TRUE(car->isDeleted());
    EXPECT_TRUE(readBefore->isDeleted());
    EXPECT_EQ(ctx().fetch<Vehicle>(), std::vector<Vehicle *>{keep});
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 1);
    EXPECT_TRUE(VehicleDeletionStore::ids(*defaults).contains(pending.ids.front()));
    // The window goes on saving as before.
    Build::fuel(*keep);
    ctx().save();
    reopen();
    // The entry saved before the deletion and the one added after it, both belonging to the
    // vehicle that was kept.
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 2);
}

TEST_F(VehicleServiceTest, UnwrittenDeletionRecordIsSaid)
{
    // Preferences whose folder is a plain file: every write fails.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DefaultsStore unwritable(dir.filePath(QStringLiteral("blocker/defaults.json")));

    Vehicle *car = Build::vehicle(ctx());
    ctx().save();
    // False reports only the unwritten record. The vehicle is already gone from the store by then,
    // so this is not an exception and the deletion is not taken back.
    EXPECT_FALSE(VehicleService::deleteVehicles(ctx(), unwritable, {car}));
    EXPECT_TRUE(car->isDeleted());
}

} // namespace
TEST_F(VehicleServiceTest, ListOrderIsNewestPurchaseFirstWithTiesInStoreOrder)
{
    const auto bought = [&](int year) {
        auto *v = ctx().create<Vehicle>();
        // Same day and hour in each year, so vehicles of one year tie exactly and only the tie
        // rule can order them.
        v->setPurchaseDate(QDateTime(QDate(year, 6, 1), QTime(12, 0), QTimeZone::utc()));
        return v;
    };
    Vehicle *a = bought(2018);
    Vehicle *b = bought(2021);
    Vehicle *c = bought(2018);
    ctx().save();
    Vehicle *d = bought(2021); // not saved yet: after the stored ones of its date
    // 2021 comes first, with the stored b before the unsaved d, then 2018 with a before c, as they
    // were created.
    EXPECT_EQ(vehiclesNewestFirst(ctx()), (std::vector<Vehicle *>{b, d, a, c}));
    // Identifiers rather than pointers, since reopening replaces the objects. d is left out
    // because it was never saved.
    const std::vector<QUuid> stored{b->id(), a->id(), c->id()};
    reopen();
    std::vector<QUuid> reread;
    for (const Vehicle *v : vehiclesNewestFirst(ctx()))
        reread.push_back(v->id());
    EXPECT_EQ(reread, stored);
}

} // namespace dulvo::test
