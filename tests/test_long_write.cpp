// Long writes made on a worker through a connection of their own, a piece at a
// time: others read the store as before until the last piece keeps them, an
// unfinished one is undone, and the main context then takes in what was kept
// with the records it holds kept as the same objects, the collections it read
// grown, and its change signals sent.

#include "Models/LongWrite.h"
#include "Models/StoreReadConnection.h"
#include "support/NoThreads.h"
#include "support/StoreFixture.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <sqlite3.h>
#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <random>
#include <thread>

using namespace dulvo;
using namespace dulvo::test;

namespace {

class LongWriteTest : public StoreTest {
protected:
    // Runs `work` on a thread of its own against a write connection, saves
    // and commits; the stored records `work` returns were rewritten.
    StoreChanges onWorker(const std::function<std::vector<Record *>(ModelContext &)> &work)
    {
        StoreChanges changes;
        std::thread worker([&] {
            LongWrite write(path);
            const std::vector<Record *> rewrote = work(write.context());
            write.writePiece();
            std::vector<std::pair<RecordType, qint64>> rewritten;
            for (const Record *r : rewrote)
                rewritten.emplace_back(r->recordType(), r->storeKey());
            changes = write.commit(rewritten);
        });
        worker.join();
        return changes;
    }

    // Runs `work` on a worker while the window saves `record` of ctx() over
    // and over, in a unit of its own each time.
    void whileTheWindowSaves(MaintenanceEvent *record, const std::function<void()> &work)
    {
        std::atomic<bool> over = false;
        std::thread worker([&] {
            work();
            over = true;
        });
        for (int saves = 0; !over; ++saves) {
            record->setNotes(QString::number(saves));
            ctx().save();
        }
        worker.join();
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

TEST_F(LongWriteTest, MainContextTakesInWhatAWorkerCommitted)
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

TEST_F(LongWriteTest, NothingStaysWithoutCommitAndAFailedPieceCanBeWrittenAgain)
{
    Build::vehicle(ctx());
    ctx().save();
    {
        LongWrite write(path);
        Build::fuel(*write.context().fetch<Vehicle>()[0]);
        write.writePiece();
        EXPECT_EQ(rowCount("FuelEntry"), 1) << "a piece is stored, provisional";
    }
    EXPECT_EQ(rowCount("FuelEntry"), 0) << "undone with the write";

    // A piece refused is rolled back alone; written again, it is stored once.
    WriteFailure refuse(WriteFailure::EveryConnection{}, *container, "FuelEntry", "INSERT", "NEW.mileage = 1");
    StoreChanges changes;
    {
        LongWrite write(path);
        ModelContext &w = write.context();
        Build::fuel(*w.fetch<Vehicle>()[0], kTestNow, 1);
        EXPECT_THROW(write.writePiece(), StoreError);
        EXPECT_FALSE(w.hasChanges());
        Build::fuel(*w.fetch<Vehicle>()[0], kTestNow, 2);
        write.writePiece();
        changes = write.commit({});
    }
    EXPECT_EQ(rowCount("FuelEntry"), 1);
    ctx().takeIn(changes);
    EXPECT_EQ(ctx().fetch<Vehicle>()[0]->fuelEntries().size(), 1u);

    // Pending changes here would be mixed with the others': refused.
    Build::vehicle(ctx(), "Honda");
    EXPECT_THROW(ctx().takeIn(changes), StoreError);
}

// A write that added a vehicle in one piece and its fill-ups in later ones
// (a restore or a merge of a car not stored here), given up: undone whole,
// its last pieces first, so no fill-up is left without its vehicle at any
// piece's commit; undone here or after its end alike.
TEST_F(LongWriteTest, AWriteThatAddedAnOwnerAndItsRecordsInPiecesIsUndoneWhole)
{
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "undone after its end" : "undone before its end");
        const int vehicles = rowCount("Vehicle"), fillUps = rowCount("FuelEntry");
        std::thread worker([&] {
            {
                LongWrite write(path);
                Vehicle *added = Build::vehicle(write.context(), "Fiat", "Panda");
                write.writePiece();
                for (int piece = 0; piece < 3; ++piece) {
                    for (int k = 0; k < 10; ++k)
                        Build::fuel(*added, kTestNow, 1000 + 10 * piece + k);
                    write.writePiece();
                }
                if (later)
                    write.undoLater();
            }
            LongWrite::finishUndoing();
        });
        worker.join();
        EXPECT_EQ(rowCount("Vehicle"), vehicles);
        EXPECT_EQ(rowCount("FuelEntry"), fillUps);
        EXPECT_EQ(rowCount("ProvisionalRows"), 0) << "left for the next start";
    }
}

namespace {

struct Entry {
    qint64 mileage;
    QString station;
    bool operator==(const Entry &) const = default;
};

// The fuel entries of the store's first vehicle as a context opened now reads
// them: its list, each row by itself and the details of each.
std::vector<Entry> entriesSeen(const QString &path)
{
    std::unique_ptr<ModelContainer> reader = ModelContainer::open(path);
    std::vector<Entry> out;
    for (FuelEntry *f : reader->mainContext().fetch<Vehicle>().front()->fuelEntries())
        out.push_back({f->mileage(), f->station()});
    std::unique_ptr<ModelContainer> byType = ModelContainer::open(path);
    std::vector<FuelEntry *> all = byType->mainContext().fetch<FuelEntry>();
    byType->mainContext().readPending(all);
    EXPECT_EQ(all.size(), out.size());
    for (std::size_t i = 0; i < std::min(all.size(), out.size()); ++i)
        EXPECT_EQ((Entry{all[i]->mileage(), all[i]->station()}), out[i]);
    return out;
}

} // namespace

// Rows a long write changed or deleted read as they were everywhere else until
// it is kept, and an ordinary save of one meanwhile goes through at once.
// Undone, the rows are as before but for what that save changed; kept, they
// carry both.
TEST_F(LongWriteTest, RowsItChangesReadAsBeforeElsewhereAndASaveMeanwhileIsKeptEitherWay)
{
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "undone");
        reopen();
        for (Vehicle *v : ctx().fetch<Vehicle>())
            ctx().deleteRecord(v);
        Vehicle *v = Build::vehicle(ctx());
        for (int i = 0; i < 3; ++i)
            Build::fuel(*v, kTestNow.addDays(i), 1000 * (i + 1))->setStation(QStringLiteral("Station %1").arg(i));
        ctx().save();
        const std::vector<Entry> before = entriesSeen(path);
        ASSERT_EQ(before.size(), 3u);
        std::vector<FuelEntry *> mine = v->fuelEntries();

        std::optional<LongWrite> write(std::in_place, path);
        std::vector<FuelEntry *> theirs = write->context().fetch<Vehicle>().front()->fuelEntries();
        theirs[0]->setMileage(1500);
        theirs[1]->setMileage(2500);
        write->context().deleteRecord(theirs[2]);
        write->writePiece();
        EXPECT_EQ(entriesSeen(path), before);

        // The window changes one of those rows between two pieces.
        mine[1]->setStation(QStringLiteral("Typed"));
        ctx().save();
        std::vector<Entry> expected = before;
        expected[1].station = QStringLiteral("Typed");
        EXPECT_EQ(entriesSeen(path), expected);

        theirs[0]->setStation(QStringLiteral("Merged"));
        write->writePiece();
        EXPECT_EQ(entriesSeen(path), expected);

        if (keep) {
            write->commit({});
            expected = {{1500, QStringLiteral("Merged")}, {2500, QStringLiteral("Typed")}};
        }
        write.reset();
        EXPECT_EQ(entriesSeen(path), expected);
        EXPECT_EQ(rowCount("FuelEntry"), int(expected.size()));
        reopen();
        EXPECT_EQ(ctx().fetchCount<FuelEntry>(), int(expected.size()));
        EXPECT_EQ(rowCount("FuelEntry_before"), 0) << "no before-image outlives its write";
    }
}

// The app stopped in the middle of a long write: its next start puts back the
// rows it changed and takes out those it added, and no other opening does.
TEST_F(LongWriteTest, AWriteLeftOpenIsUndoneByTheNextStartOnly)
{
    Vehicle *v = Build::vehicle(ctx());
    Build::fuel(*v, kTestNow, 1000);
    Build::fuel(*v, kTestNow.addDays(1), 2000);
    ctx().save();
    const std::vector<Entry> before = entriesSeen(path);
    container.reset();
    {
        // A long write's pieces, written as LongWrite writes them, and never
        // undone: the process is gone.
        std::unique_ptr<ModelContainer> writer = ModelContainer::open(path);
        ModelContext &w = writer->mainContext();
        w.setLongWriter(11);
        w.setReadsProvisionalRows(true);
        w.setSavesJoinTransaction(true);
        sqlite3 *db = writer->nativeHandle();
        ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        const auto keysBefore = writer->lastKeys();
        std::vector<FuelEntry *> entries = w.fetch<Vehicle>().front()->fuelEntries();
        entries[0]->setMileage(1111);
        w.deleteRecord(entries[1]);
        Build::fuel(*w.fetch<Vehicle>().front(), kTestNow.addDays(2), 3000);
        w.save();
        const int t = int(RecordType::FuelEntry);
        writer->markProvisional(11, RecordType::FuelEntry, keysBefore[t], writer->lastKeys()[t]);
        ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    EXPECT_EQ(entriesSeen(path), before) << "read as before while open";
    container = ModelContainer::open(path);
    EXPECT_EQ(rowCount("FuelEntry"), 2) << "an ordinary opening leaves it";
    container.reset();
    ModelContainer::OpenOptions atStart;
    atStart.discardProvisional = true;
    container = ModelContainer::open(path, atStart);
    EXPECT_EQ(entriesSeen(path), before);
    EXPECT_EQ(rowCount("FuelEntry"), 2);
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 2);
    EXPECT_EQ(rowCount("FuelEntry_before"), 0);
    EXPECT_EQ(rowCount("OpenLongWrites"), 0);
}

// A long write that commits a piece at a time names each piece's rows as
// provisional: once confirmed they stay; never confirmed (the app stopped
// first), the app's next start takes them out, and no other opening does.
// A context that saves between two pieces counts the rows they added.
TEST_F(LongWriteTest, ListsReadElsewhereLeaveOutProvisionalRowsUntilTheyAreKept)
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
        const qint64 before = writer->lastKeys()[int(RecordType::FuelEntry)];
        Build::fuel(*theirs);
        Build::fuel(*theirs);
        writer->mainContext().save();
        writer->markProvisional(7, RecordType::FuelEntry, before, writer->lastKeys()[int(RecordType::FuelEntry)]);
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

TEST_F(LongWriteTest, ProvisionalRowsStayOnceConfirmedAndAreCountedBetweenPieces)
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
        const qint64 before = writer->lastKeys()[int(RecordType::FuelEntry)];
        Build::fuel(*theirs);
        Build::fuel(*theirs);
        writer->mainContext().save();
        writer->markProvisional(id, RecordType::FuelEntry, before, writer->lastKeys()[int(RecordType::FuelEntry)]);
        ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    piece(1);
    Build::fuel(*mine);
    ctx().save();
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 2) << "the pieces' rows are not kept yet";
    piece(2);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    writer->confirmProvisional(1);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    writer.reset();

    reopen();
    EXPECT_EQ(rowCount("FuelEntry"), 6);
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 4) << "the second piece is not kept";
    EXPECT_EQ(ctx().fetch<FuelEntry>().size(), 4u);

    container.reset();
    ModelContainer::OpenOptions atStart;
    atStart.discardProvisional = true;
    container = ModelContainer::open(path, atStart);
    EXPECT_EQ(rowCount("FuelEntry"), 4);
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 4);
    reopen();
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 4);
}

// While a long write is unfinished, other contexts count what they would
// list: not the rows it added, and the rows it changed or deleted as they
// were. Kept, it is counted whole.
TEST_F(LongWriteTest, CountsElsewhereAreOfTheKeptRowsWhileAWriteIsUnfinished)
{
    Vehicle *v = Build::vehicle(ctx());
    for (int i = 0; i < 3; ++i)
        Build::fuel(*v, kTestNow.addDays(i), 1000 * (i + 1));
    ctx().save();

    std::optional<LongWrite> write(std::in_place, path);
    Vehicle *theirs = write->context().fetch<Vehicle>().front();
    write->context().deleteRecord(theirs->fuelEntries().front());
    theirs->fuelEntries().back()->setMileage(3500);
    for (int i = 0; i < 4; ++i)
        Build::fuel(*theirs, kTestNow.addDays(10 + i), 5000 + i);
    write->writePiece();
    // The window saves one of its own between two pieces.
    Build::fuel(*v, kTestNow.addDays(5), 4000);
    ctx().save();
    Build::fuel(*theirs, kTestNow.addDays(20), 6000);
    write->writePiece();

    const auto countsElsewhere = [&](ModelContext &c) {
        EXPECT_EQ(c.fetchCount<FuelEntry>(), 4);
        EXPECT_EQ(c.fetchCount<Vehicle>(), 1);
        EXPECT_EQ(c.fetch<FuelEntry>().size(), 4u) << "the count is of what the list shows";
    };
    countsElsewhere(ctx());
    {
        std::unique_ptr<ModelContainer> reader = ModelContainer::open(path);
        countsElsewhere(reader->mainContext());
    }

    write->commit({});
    write.reset();
    reopen();
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 8);
    EXPECT_EQ(rowCount("FuelEntry"), 8);
}

// What a context counts is what the store keeps at the moment it reads,
// whatever came before: saves of the window between a long write's pieces,
// the write kept or given up, a reader opened meanwhile. A reader reads the
// store as it was when it was opened, its first count included. The steps
// are drawn at random; what each count should be is followed step by step
// from what was kept.
TEST_F(LongWriteTest, CountsAreOfWhatIsKeptWhateverCameBefore)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto draw = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
        container.reset();
        path = dir.filePath(QStringLiteral("seed%1.sqlite").arg(seed));
        container = ModelContainer::open(path);
        Vehicle *mine = Build::vehicle(ctx());
        Build::fuel(*mine);
        ctx().save();

        int kept = 1;       // fuel entries the store keeps
        int provisional = 0; // those of the write open
        std::optional<LongWrite> write;
        std::unique_ptr<StoreReadConnection> reader;
        int keptAtReaderOpen = 0;
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(step);
            bool opened = false; // the reader held is first read a step later
            switch (draw(0, 6)) {
            case 0: { // the window adds, or deletes one of its own
                const int n = draw(1, 3);
                for (int i = 0; i < n; ++i)
                    Build::fuel(*mine, kTestNow.addDays(step), 41000 + step);
                kept += n;
                if (draw(0, 1) && mine->fuelEntries().size() > 1) {
                    ctx().deleteRecord(mine->fuelEntries().front());
                    --kept;
                }
                ctx().save();
                break;
            }
            case 1:
            case 2: { // a piece of the long write, opened first if need be
                if (!write)
                    write.emplace(path);
                Vehicle *theirs = write->context().fetch<Vehicle>().front();
                const int n = draw(1, 4);
                for (int i = 0; i < n; ++i)
                    Build::fuel(*theirs, kTestNow.addDays(100 + step), 50000 + step);
                write->writePiece();
                provisional += n;
                break;
            }
            case 3: // the write kept, and taken in by the window
                if (write) {
                    const StoreChanges changes = write->commit({});
                    write.reset();
                    ctx().takeIn(changes);
                    kept += std::exchange(provisional, 0);
                }
                break;
            case 4: // the write given up
                write.reset();
                provisional = 0;
                break;
            case 5: // a reader opened, or closed
                if (reader) {
                    reader.reset();
                } else {
                    reader = std::make_unique<StoreReadConnection>(path);
                    keptAtReaderOpen = kept;
                    opened = true;
                }
                break;
            default:
                break;
            }
            EXPECT_EQ(ctx().fetchCount<FuelEntry>(), kept) << "the window";
            EXPECT_EQ(StoreReadConnection(path).context().fetchCount<FuelEntry>(), kept) << "a reader opened now";
            if (reader && !opened)
                EXPECT_EQ(reader->context().fetchCount<FuelEntry>(), keptAtReaderOpen) << "the reader held";
            if (HasFailure())
                return;
        }
        reader.reset();
        write.reset();
    }
}

namespace {

std::vector<qint64> keysOf(const std::vector<FuelEntry *> &entries)
{
    std::vector<qint64> keys;
    for (const FuelEntry *f : entries)
        keys.push_back(f->storeKey());
    return keys;
}

} // namespace

// A list read elsewhere leaves out exactly the rows of another writer's
// pieces: a piece hides the rows of its own table in its own range of keys,
// and none beside them; the whole table and one vehicle's list alike.
TEST_F(LongWriteTest, ListsLeaveOutExactlyTheRowsOfOtherWritersPieces)
{
    Vehicle *v = Build::vehicle(ctx());
    for (int i = 0; i < 6; ++i)
        Build::fuel(*v, kTestNow, 40000 + i);
    Build::maintenance(*v);
    ctx().save();
    const std::vector<qint64> keys = keysOf(ctx().fetch<FuelEntry>());
    ASSERT_EQ(keys.size(), 6u);
    const qint64 k0 = keys.front();
    const qint64 maintenanceKey = ctx().fetch<MaintenanceEvent>().front()->storeKey();
    container.reset();

    struct Piece {
        RecordType type;
        qint64 after, upTo; // keys past the first fuel entry's
    };
    struct Case {
        const char *name;
        std::vector<Piece> pieces;
        std::vector<int> hidden; // which of the six fuel entries
    };
    const auto F = RecordType::FuelEntry;
    const Case cases[] = {
        {"no pieces", {}, {}},
        {"one piece", {{F, 1, 3}}, {2, 3}},
        {"the first and the last row", {{F, -1, 0}, {F, 4, 5}}, {0, 5}},
        {"adjacent pieces", {{F, 0, 2}, {F, 2, 3}}, {1, 2, 3}},
        {"pieces apart", {{F, 0, 1}, {F, 3, 4}}, {1, 4}},
        {"a piece past the last row", {{F, 5, 50}}, {}},
        {"a piece before the first row", {{F, -10, -1}}, {}},
        {"another table's piece over the same keys", {{RecordType::MaintenanceEvent, -1, 5}}, {}},
    };
    std::unique_ptr<ModelContainer> writer = ModelContainer::open(path);
    qint64 writerId = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++writerId;
        for (const Piece &p : c.pieces)
            writer->markProvisional(writerId, p.type, k0 + p.after, k0 + p.upTo);
        std::vector<qint64> kept;
        for (int i = 0; i < 6; ++i)
            if (std::find(c.hidden.begin(), c.hidden.end(), i) == c.hidden.end())
                kept.push_back(k0 + i);

        std::unique_ptr<ModelContainer> reader = ModelContainer::open(path);
        EXPECT_EQ(keysOf(reader->mainContext().fetch<FuelEntry>()), kept);
        std::unique_ptr<ModelContainer> other = ModelContainer::open(path);
        EXPECT_EQ(keysOf(other->mainContext().fetch<Vehicle>().front()->fuelEntries()), kept);
        writer->confirmProvisional(writerId);
    }
    // A piece of the other table hides its rows there.
    writer->markProvisional(++writerId, RecordType::MaintenanceEvent, maintenanceKey - 1, maintenanceKey);
    EXPECT_TRUE(ModelContainer::open(path)->mainContext().fetch<MaintenanceEvent>().empty());
    EXPECT_EQ(ModelContainer::open(path)->mainContext().fetch<FuelEntry>().size(), 6u);
}

// The pieces and the list are read in one snapshot: a piece another
// connection commits while the window's connection reads a list is not read
// as kept rows (which, the import cancelled, would stay on screen as rows
// that no longer exist).
TEST_F(LongWriteTest, APieceCommittedWhileAListIsReadIsNotReadAsKept)
{
    Build::fuel(*Build::vehicle(ctx()));
    ctx().save();
    reopen();

    std::unique_ptr<ModelContainer> writer = ModelContainer::open(path);
    writer->mainContext().setReadsProvisionalRows(true);
    Vehicle *theirs = writer->mainContext().fetch<Vehicle>().front();
    sqlite3 *db = writer->nativeHandle();
    const auto commitPiece = [&] {
        ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        const qint64 before = writer->lastKeys()[int(RecordType::FuelEntry)];
        Build::fuel(*theirs);
        Build::fuel(*theirs);
        writer->mainContext().save();
        writer->markProvisional(3, RecordType::FuelEntry, before, writer->lastKeys()[int(RecordType::FuelEntry)]);
        ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    };

    // The piece is committed the moment the fuel entries' list starts to be
    // read, after whatever was read before it.
    struct Hook {
        std::function<void()> commit;
        bool done = false;
    } hook{commitPiece};
    const auto onStatement = [](unsigned, void *data, void *, void *sql) -> int {
        auto *h = static_cast<Hook *>(data);
        const QByteArray text(static_cast<const char *>(sql));
        if (!h->done && text.startsWith("SELECT pk") && text.contains("FROM \"FuelEntry\"")) {
            h->done = true;
            h->commit();
        }
        return 0;
    };
    sqlite3_trace_v2(container->nativeHandle(), SQLITE_TRACE_STMT, onStatement, &hook);
    const size_t listed = ctx().fetch<FuelEntry>().size();
    sqlite3_trace_v2(container->nativeHandle(), 0, nullptr, nullptr);
    ASSERT_TRUE(hook.done);
    EXPECT_EQ(listed, 1u);

    // Cancelled: the rows are gone and the list never held them.
    while (writer->discardProvisionalPiece(3)) {
    }
    EXPECT_EQ(rowCount("FuelEntry"), 1);
    EXPECT_EQ(ctx().fetch<FuelEntry>().size(), 1u);
}

namespace {

// A page of the log and the header of its frame.
constexpr qint64 kLogFrameBytes = 4096 + 24;

// The store's log at its largest so far, in pages: its file keeps its
// largest extent (the log starts again from its beginning, the file is not
// cut).
qint64 largestLogPages(const QString &path)
{
    return QFileInfo(path + QStringLiteral("-wal")).size() / kLogFrameBytes;
}

} // namespace

// The log is copied back into the file beside the pieces, and starts again
// from its beginning: while the window saves, it never holds the 1,000 pages
// at which such a save would copy it, however long the write, nor while an
// import given up is undone after it.
TEST_F(LongWriteTest, TheLogStaysBoundedThroughAWriteOfManyPiecesAndItsUndo)
{
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept" : "given up, undone later");
        reopen();
        Build::vehicle(ctx(), "Mazda");
        MaintenanceEvent *windows = Build::maintenance(*Build::vehicle(ctx(), "Window"));
        ctx().save();
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
        const int before = ctx().fetchCount(RecordType::MaintenanceEvent);
        StoreChanges changes;
        whileTheWindowSaves(windows, [&] {
            {
                LongWrite write(path);
                Vehicle *mine = byMake(write.context(), "Mazda");
                for (int piece = 0; piece < 80; ++piece) { // several thousand pages in all
                    for (int k = 0; k < int(LongWrite::kPieceChanges); ++k)
                        Build::maintenance(*mine, kTestNow, 1000 + k,
                                           QStringLiteral("Brake pads, discs and fluid %1").arg(k));
                    write.writePiece();
                }
                EXPECT_LT(largestLogPages(path), 1000);
                if (kept)
                    changes = write.commit({});
                else
                    write.undoLater();
            }
            LongWrite::finishUndoing();
        });
        EXPECT_GT(largestLogPages(path), 0);
        EXPECT_LT(largestLogPages(path), 1000);
        ctx().takeIn(changes);
        const int added = kept ? 80 * int(LongWrite::kPieceChanges) : 0;
        EXPECT_EQ(ctx().fetchCount(RecordType::MaintenanceEvent), before + added);
        EXPECT_EQ(rowCount("MaintenanceEvent"), before + added);
    }
}

// With no thread to be had, a long write still ends whole, and nothing waits
// for work that never began: the log is copied back in place (its bound
// holds), and a write given up with undoLater() is undone before its
// destructor returns.
TEST_F(LongWriteTest, WithoutAThreadTheLogIsCopiedAndAWriteGivenUpIsUndoneInPlace)
{
    Watchdog watchdog(std::chrono::seconds(600), "a long write waiting for work that never began");
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept" : "given up, undone later");
        reopen();
        Build::vehicle(ctx(), "Mazda");
        ctx().save();
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
        const int before = rowCount("MaintenanceEvent");
        StoreChanges changes;
        std::thread worker([&] {
            ThreadsRefused none(0);
            {
                LongWrite write(path);
                Vehicle *mine = byMake(write.context(), "Mazda");
                for (int piece = 0; piece < 30; ++piece) { // more than one copy's worth of pages
                    for (int k = 0; k < int(LongWrite::kPieceChanges); ++k)
                        Build::maintenance(*mine, kTestNow, 1000 + k,
                                           QStringLiteral("Brake pads, discs and fluid %1").arg(k));
                    write.writePiece();
                }
                if (kept)
                    changes = write.commit({});
                else
                    write.undoLater();
            }
            LongWrite::finishUndoing();
        });
        worker.join();
        EXPECT_GT(largestLogPages(path), 0);
        EXPECT_LT(largestLogPages(path), 1000);
        ctx().takeIn(changes);
        const int added = kept ? 30 * int(LongWrite::kPieceChanges) : 0;
        EXPECT_EQ(rowCount("MaintenanceEvent"), before + added);
        EXPECT_EQ(rowCount("ProvisionalRows"), 0);
    }
}

// Records with large attachments: a piece is cut by their size, not only by
// their number, when they are added, and when stored ones are changed (each
// kept as it was, written anew and its old row cleared) and then kept or
// undone. All the while the window saves a record of its own, and the log
// stays under the 1,000 pages at which such a save would copy it.
TEST_F(LongWriteTest, PiecesOfLargeRecordsAreCutBySizeAndTheLogStaysBounded)
{
    constexpr int kRecords = 40;
    const QByteArray receipt(400 * 1024, 'r'); // a scanned receipt
    struct Case {
        const char *name;
        bool adds; // else changes the stored records' mileage
        bool keep;
    };
    for (const Case &c : {Case{"added", true, true}, Case{"changed and kept", false, true},
                          Case{"changed and undone", false, false}}) {
        SCOPED_TRACE(c.name);
        reopen();
        for (Vehicle *v : ctx().fetch<Vehicle>())
            ctx().deleteRecord(v);
        Vehicle *v = Build::vehicle(ctx());
        Build::maintenance(*Build::vehicle(ctx(), "Window"));
        ctx().save();
        for (int i = 0; i < kRecords && !c.adds; ++i) {
            Build::maintenance(*v, kTestNow, 1000 + i)->setReceiptData(receipt);
            ctx().save();
        }
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
        reopen(); // the records' receipts are in the store, not read
        MaintenanceEvent *windows = byMake(ctx(), "Window")->maintenanceEvents().front();

        std::optional<LongWrite> write;
        whileTheWindowSaves(windows, [&] {
            write.emplace(path);
            Vehicle *theirs = byMake(write->context(), "Mazda");
            if (c.adds) {
                for (int i = 0; i < kRecords; ++i) {
                    Build::maintenance(*theirs, kTestNow, 1000 + i)->setReceiptData(receipt);
                    write->writePieceIfDue();
                }
            } else {
                for (MaintenanceEvent *e : theirs->maintenanceEvents()) {
                    e->setMileage(e->mileage() + 1);
                    write->writePieceIfDue();
                }
            }
            write->writePiece();
        });
        if (c.adds) {
            const QStringList after = columnTexts("ProvisionalRows", "afterKey");
            const QStringList upTo = columnTexts("ProvisionalRows", "upToKey");
            ASSERT_EQ(after.size(), upTo.size());
            EXPECT_GT(after.size(), 1);
            const qint64 most = qint64(LongWrite::kPieceBytes) / receipt.size() + 1;
            for (qsizetype i = 0; i < after.size(); ++i)
                EXPECT_LE(upTo[i].toLongLong() - after[i].toLongLong(), most) << "piece " << i;
        }
        StoreChanges changes;
        whileTheWindowSaves(windows, [&] {
            if (c.keep)
                changes = write->commit({});
            write.reset();
        });
        EXPECT_LT(largestLogPages(path), 1000);
        ctx().takeIn(changes);

        reopen();
        const std::vector<MaintenanceEvent *> stored = byMake(ctx(), "Mazda")->maintenanceEvents();
        ASSERT_EQ(int(stored.size()), kRecords);
        const qint64 moved = c.adds || !c.keep ? 0 : 1;
        for (int i = 0; i < kRecords; ++i) {
            EXPECT_EQ(stored[std::size_t(i)]->mileage(), 1000 + i + moved);
            EXPECT_EQ(stored[std::size_t(i)]->receiptData().value_or(QByteArray()).size(), receipt.size());
        }
        EXPECT_EQ(rowCount("MaintenanceEvent_before"), 0);
    }
}

namespace {

// The bytes this process has handed to write() so far.
qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace

// A write of large attachments given up: its undo lets them go without
// writing them again (SQLite's secure delete, on in Debian's build, would
// write every page of them as zeros, into the log and then the file: an undo
// as long as the write). Counted in bytes written, whatever the machine's
// speed; a copy of the log the write had begun may end during the undo.
TEST_F(LongWriteTest, AnUndoOfLargeAttachmentsWritesLittle)
{
    const QByteArray receipt(400 * 1024, 'r');
    Build::vehicle(ctx());
    ctx().save();
    std::optional<LongWrite> write(std::in_place, path);
    Vehicle *mine = write->context().fetch<Vehicle>().front();
    const qint64 start = bytesWritten();
    ASSERT_GE(start, 0) << "no count of bytes written";
    for (int i = 0; i < 40; ++i) {
        Build::maintenance(*mine, kTestNow, 1000 + i)->setReceiptData(receipt);
        write->writePieceIfDue();
    }
    write->writePiece();
    const qint64 written = bytesWritten() - start;
    write.reset(); // given up: undone before it returns
    const qint64 undone = bytesWritten() - start - written;
    EXPECT_EQ(rowCount("MaintenanceEvent"), 0);
    EXPECT_EQ(rowCount("ProvisionalRows"), 0);
    EXPECT_LT(undone * 3, written) << undone << " bytes written by the undo, " << written << " by the write";
}
