// Changes made on a worker through a connection of its own: nothing is stored
// before the commit, and the main context then takes them in with the records
// it holds kept as the same objects, the collections it read grown, and its
// change signals sent.

#include "Services/Common/StoreWriteConnection.h"
#include "support/StoreFixture.h"

#include <QCoreApplication>

#include <sqlite3.h>
#include <QSignalSpy>

#include <thread>

using namespace dulvo;
using namespace dulvo::test;

namespace {

class StoreWriteConnectionTest : public StoreTest {
protected:
    // Runs `work` on a thread of its own against a write connection, saves
    // and commits; the stored records `work` returns were rewritten.
    StoreChanges onWorker(const std::function<std::vector<Record *>(ModelContext &)> &work)
    {
        StoreChanges changes;
        std::thread worker([&] {
            StoreWriteConnection store(path);
            const std::vector<Record *> rewrote = work(store.context());
            store.context().save();
            std::vector<std::pair<RecordType, qint64>> rewritten;
            for (const Record *r : rewrote)
                rewritten.emplace_back(r->recordType(), r->storeKey());
            changes = store.commit(rewritten);
        });
        worker.join();
        return changes;
    }

    static Vehicle *byMake(ModelContext &c, const QString &make)
    {
        for (Vehicle *v : c.fetch<Vehicle>())
            if (v->make() == make)
                return v;
        return nullptr;
    }
};

} // namespace

TEST_F(StoreWriteConnectionTest, MainContextTakesInWhatAWorkerCommitted)
{
    Vehicle *read = Build::vehicle(ctx(), "Mazda");     // its fuel entries read before
    Vehicle *unread = Build::vehicle(ctx(), "Mazda", "2"); // never asked for
    Build::fuel(*read);
    Build::maintenance(*read);
    ctx().save();
    reopen();
    read = ctx().fetch<Vehicle>()[0];
    unread = ctx().fetch<Vehicle>()[1];
    ASSERT_EQ(read->fuelEntries().size(), 1u);
    ASSERT_EQ(ctx().fetch<MaintenanceEvent>().size(), 1u); // a type read whole
    const QUuid readId = read->id();
    const QUuid unreadId = unread->id();
    QSignalSpy changed(&ctx(), &ModelContext::changed);
    std::vector<std::pair<Record *, int>> fields, collections;
    QObject::connect(&ctx(), &ModelContext::fieldWritten, [&](Record *r, int f) { fields.emplace_back(r, f); });
    QObject::connect(&ctx(), &ModelContext::collectionChanged,
                     [&](Record *r, int c) { collections.emplace_back(r, c); });

    const StoreChanges changes = onWorker([&](ModelContext &w) {
        std::vector<Record *> rewrote;
        for (Vehicle *v : w.fetch<Vehicle>()) {
            Build::fuel(*v, kTestNow.addDays(1), 41000);
            Build::maintenance(*v, kTestNow.addDays(1), 41000, "Brakes");
            if (v->id() == readId) {
                v->setMake("Mazda Motor");
                rewrote.push_back(v);
            }
        }
        Build::fuel(*Build::vehicle(w, "Honda", "Jazz"));
        return rewrote;
    });
    EXPECT_EQ(rowCount("FuelEntry"), 4);
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 1) << "nothing taken in yet";

    ctx().takeIn(changes);
    EXPECT_EQ(ctx().fetch<Vehicle>()[0], read) << "the records held stay the same objects";
    EXPECT_EQ(read->make(), "Mazda Motor");
    EXPECT_EQ(read->fuelEntries().size(), 2u);
    EXPECT_EQ(read->maintenanceEvents().size(), 2u);
    EXPECT_EQ(unread->fuelEntries().size(), 1u);
    EXPECT_EQ(unread->id(), unreadId);
    EXPECT_EQ(ctx().fetch<Vehicle>().size(), 3u);
    EXPECT_EQ(ctx().fetch<MaintenanceEvent>().size(), 3u);
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 4);
    ASSERT_TRUE(byMake(ctx(), "Honda"));
    EXPECT_EQ(byMake(ctx(), "Honda")->fuelEntries().size(), 1u);
    EXPECT_FALSE(ctx().hasChanges());

    const auto has = [](const auto &list, Record *r, int i) {
        return std::find(list.begin(), list.end(), std::pair(r, i)) != list.end();
    };
    EXPECT_TRUE(has(fields, read, Vehicle::F_make));
    EXPECT_TRUE(has(collections, read, Vehicle::C_fuelEntries));
    QCoreApplication::processEvents();
    EXPECT_GE(changed.size(), 1);

    // The context goes on as before: its next save keeps the counts true.
    Build::fuel(*read, kTestNow.addDays(2), 42000);
    read->setModel("MX-5 RF");
    ctx().save();
    reopen();
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 5);
    EXPECT_EQ(rowCount("FuelEntry"), 5);
    ASSERT_TRUE(byMake(ctx(), "Mazda Motor"));
    EXPECT_EQ(byMake(ctx(), "Mazda Motor")->model(), "MX-5 RF");
}

TEST_F(StoreWriteConnectionTest, NothingIsStoredWithoutCommitAndAFailedSaveCanBeRetried)
{
    Build::vehicle(ctx());
    ctx().save();
    {
        StoreWriteConnection store(path);
        Build::fuel(*store.context().fetch<Vehicle>()[0]);
        store.context().save();
    }
    EXPECT_EQ(rowCount("FuelEntry"), 0);

    // A save refused inside the connection's transaction is undone alone; the
    // retry is stored once.
    WriteFailure refuse(WriteFailure::EveryConnection{}, *container, "FuelEntry", "INSERT", "NEW.mileage = 1");
    StoreChanges changes;
    {
        StoreWriteConnection store(path);
        ModelContext &w = store.context();
        Build::fuel(*w.fetch<Vehicle>()[0], kTestNow, 1);
        EXPECT_THROW(w.save(), StoreError);
        Build::fuel(*w.fetch<Vehicle>()[0], kTestNow, 2);
        w.save();
        changes = store.commit();
    }
    EXPECT_EQ(rowCount("FuelEntry"), 1);
    ctx().takeIn(changes);
    EXPECT_EQ(ctx().fetch<Vehicle>()[0]->fuelEntries().size(), 1u);

    // Pending changes here would be mixed with the others': refused.
    Build::vehicle(ctx(), "Honda");
    EXPECT_THROW(ctx().takeIn(changes), StoreError);
}

TEST_F(StoreWriteConnectionTest, SavesThatJoinTheTransactionSpoilItWhenOneFails)
{
    Build::vehicle(ctx());
    ctx().save();
    WriteFailure refuse(WriteFailure::EveryConnection{}, *container, "FuelEntry", "INSERT", "NEW.mileage = 2");
    {
        StoreWriteConnection store(path, StoreWriteConnection::FailedSave::spoilsAll);
        ModelContext &w = store.context();
        Build::fuel(*w.fetch<Vehicle>()[0], kTestNow, 1);
        w.save(); // written into the transaction, not yet stored
        Build::fuel(*w.fetch<Vehicle>()[0], kTestNow, 2);
        EXPECT_THROW(w.save(), StoreError);
        EXPECT_TRUE(w.transactionSpoiled());
        // Nothing more goes into a half-written transaction, and it is not stored.
        Build::fuel(*w.fetch<Vehicle>()[0], kTestNow, 3);
        EXPECT_THROW(w.save(), StoreError);
        EXPECT_THROW(store.commit(), StoreError);
    }
    EXPECT_EQ(rowCount("FuelEntry"), 0);

    // The main context's own saves are unaffected.
    Build::fuel(*ctx().fetch<Vehicle>()[0], kTestNow, 4);
    ctx().save();
    EXPECT_EQ(rowCount("FuelEntry"), 1);
}

// A long write that commits a piece at a time names each piece's rows as
// provisional: once confirmed they stay; never confirmed (the app stopped
// first), the app's next start takes them out, and no other opening does.
// A context that saves between two pieces counts the rows they added.
TEST_F(StoreWriteConnectionTest, ListsReadElsewhereLeaveOutProvisionalRowsUntilTheyAreKept)
{
    Vehicle *mine = Build::vehicle(ctx());
    Build::fuel(*mine);
    ctx().save();

    std::unique_ptr<ModelContainer> writer = ModelContainer::open(path);
    writer->mainContext().setReadsProvisionalRows(true);
    Vehicle *theirs = writer->mainContext().fetch<Vehicle>().front();
    sqlite3 *db = writer->nativeHandle();
    const auto inTransaction = [&](const std::function<void()> &work) {
        ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        work();
        ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    inTransaction([&] {
        const qint64 before = storedLastKeys(db)[int(RecordType::FuelEntry)];
        Build::fuel(*theirs);
        Build::fuel(*theirs);
        writer->mainContext().save();
        writer->markProvisional(7, RecordType::FuelEntry, before, storedLastKeys(db)[int(RecordType::FuelEntry)]);
    });

    // Read while the rows are provisional: the whole table, and one vehicle's list.
    const auto seen = [&] {
        std::unique_ptr<ModelContainer> reader = ModelContainer::open(path);
        const size_t all = reader->mainContext().fetch<FuelEntry>().size();
        std::unique_ptr<ModelContainer> other = ModelContainer::open(path);
        const size_t ofVehicle = other->mainContext().fetch<Vehicle>().front()->fuelEntries().size();
        return std::pair{all, ofVehicle};
    };
    EXPECT_EQ(seen(), (std::pair<size_t, size_t>{1, 1}));
    // The writer reads its own.
    EXPECT_EQ(writer->mainContext().fetch<FuelEntry>().size(), 3u);

    inTransaction([&] { writer->confirmProvisional(7); });
    EXPECT_EQ(seen(), (std::pair<size_t, size_t>{3, 3}));
}

TEST_F(StoreWriteConnectionTest, ProvisionalRowsStayOnceConfirmedAndAreCountedBetweenPieces)
{
    Vehicle *mine = Build::vehicle(ctx());
    Build::fuel(*mine);
    ctx().save();
    ASSERT_EQ(ctx().fetchCount<FuelEntry>(), 1);

    std::unique_ptr<ModelContainer> writer = ModelContainer::open(path);
    Vehicle *theirs = writer->mainContext().fetch<Vehicle>().front();
    sqlite3 *db = writer->nativeHandle();
    const auto piece = [&](qint64 id) {
        ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        const qint64 before = storedLastKeys(db)[int(RecordType::FuelEntry)];
        Build::fuel(*theirs);
        Build::fuel(*theirs);
        writer->mainContext().save();
        writer->markProvisional(id, RecordType::FuelEntry, before, storedLastKeys(db)[int(RecordType::FuelEntry)]);
        ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    piece(1);
    Build::fuel(*mine);
    ctx().save();
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 4);
    piece(2);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    writer->confirmProvisional(1);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    writer.reset();

    reopen();
    EXPECT_EQ(rowCount("FuelEntry"), 6);
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 6);

    container.reset();
    ModelContainer::OpenOptions atStart;
    atStart.discardProvisional = true;
    container = ModelContainer::open(path, atStart);
    EXPECT_EQ(rowCount("FuelEntry"), 4);
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 4);
    reopen();
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 4);
}
