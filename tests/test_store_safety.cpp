// The store refuses what could break it: files that are not ours, a newer
// format, a lock held by someone else, and writes that find their row gone.
// Nothing refused is ever written to.

#include "support/StoreFixture.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

using namespace dulvo;
using dulvo::test::Build;
using dulvo::test::StoreTest;

namespace {

// A file that cannot be opened gives an empty array, which can never equal a real digest, since
// SHA-256 is 32 bytes long.
QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A connection of "another program".
class OtherProgram {
public:
    explicit OtherProgram(const QString &path)
    {
        // A failed open is only noted and the test goes on: gtest's ASSERT macros return from the
        // function, which a constructor does not allow.
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    }
    // Closing rolls back a transaction still open and drops the locks of this connection.
    ~OtherProgram() { sqlite3_close(db); }
    // Returns SQLite's result code and drops the error text, so callers that depend on the
    // statement compare the code with SQLITE_OK.
    int exec(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    sqlite3 *db = nullptr;
};

// Tries to open the store and closes it again at once, as the returned container is not kept. An
// empty result means that it opened. Exceptions other than StoreError pass through and fail the
// test.
QString openError(const QString &path, ModelContainer::OpenOptions options = {})
{
    try {
        ModelContainer::open(path, options);
    } catch (const StoreError &e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(StoreOpening, RefusesFilesItCannotUseWithoutTouchingThem)
{
    QTemporaryDir dir;
    // Each case makes its own file with `make`; `reason` is a part of the message expected when
    // that file is opened.
    const struct {
        const char *name;
        std::function<void(const QString &)> make;
        const char *reason;
    } cases[] = {
        {"not a database",
         [](const QString &p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(8192, 'x'));
         },
         "not a Dulvo store or is damaged"},
        {"another program's database",
         [](const QString &p) {
             // A sound SQLite database, so the refusal has to come from what it holds and not from
             // damage.
             OtherProgram o(p);
             o.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)");
             o.exec("INSERT INTO notes (body) VALUES ('keep me')");
         },
         "database of another program"},
        {"a newer format",
         [](const QString &p) {
             {
                 // The inner block closes the container before the other connection changes the
                 // version.
                 auto c = ModelContainer::open(p);
                 Build::vehicle(c->mainContext());
                 c->mainContext().save();
             }
             OtherProgram o(p);
             o.exec("PRAGMA user_version=7");
         },
         "newer version of Dulvo (store format 7"},
        {"truncated",
         [](const QString &p) {
             {
                 // Two hundred vehicles with a maintenance event each make the file many pages
                 // long, so halving it cuts off pages in use while its start still looks like a
                 // database.
                 auto c = ModelContainer::open(p);
                 for (int i = 0; i < 200; ++i)
                     Build::maintenance(*Build::vehicle(c->mainContext()));
                 c->mainContext().save();
             }
             QFile f(p);
             f.resize(f.size() / 2);
         },
         "damaged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".sqlite");
        c.make(path);
        // Taken after `make` and before the open, so a difference can only come from the refused
        // open.
        const QByteArray before = digest(path);
        const QString error = openError(path);
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
        EXPECT_TRUE(error.contains(path)) << "the message names the file";
        EXPECT_EQ(digest(path), before) << "the file is never changed";
        // With write-ahead logging, a change could sit in the -wal file and leave the digest as it
        // was. A missing or empty one is accepted.
        EXPECT_FALSE(QFile::exists(path + "-wal") && QFile(path + "-wal").size() > 0);
    }
}

TEST(StoreOpening, WaitsForALockHeldByAnotherProgramAndSaysSo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("dulvo.sqlite");
    {
        auto c = ModelContainer::open(path);
        Build::vehicle(c->mainContext());
        c->mainContext().save();
    }
    auto other = std::make_unique<OtherProgram>(path);
    // In this mode SQLite keeps its locks after a commit, until the connection closes or leaves
    // the mode. That is why the release below needs more than COMMIT.
    ASSERT_EQ(other->exec("PRAGMA locking_mode=EXCLUSIVE"), SQLITE_OK);
    ASSERT_EQ(other->exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    // Left uncommitted for now; the value is read at the end to show that the patient open saw the
    // committed row.
    ASSERT_EQ(other->exec("UPDATE Vehicle SET model = 'held'"), SQLITE_OK);

    std::atomic<int> told{0};
    ModelContainer::OpenOptions quick;
    quick.waiting = [&] { ++told; };
    quick.maxLockWaitMs = 800;
    const QString error = openError(path, quick);
    EXPECT_TRUE(error.contains("another program is using the store")) << error.toStdString();
    EXPECT_EQ(told.load(), 1) << "the wait is shown once";

    // Released while we wait: the open goes through.
    told = 0;
    // The release comes after 900 ms, well inside the 20000 ms the second open may wait, but late
    // enough for that open to meet the lock first.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        other->exec("COMMIT");
        other.reset(); // the other program quits
    });
    ModelContainer::OpenOptions patient;
    patient.waiting = [&] { ++told; };
    patient.maxLockWaitMs = 20000;
    std::unique_ptr<ModelContainer> c;
    // EXPECT and not ASSERT: an early return here would destroy a thread not yet joined, which
    // ends the whole program.
    EXPECT_NO_THROW(c = ModelContainer::open(path, patient));
    release.join();
    EXPECT_EQ(told.load(), 1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->mainContext().fetch<Vehicle>().front()->model(), "held");
}

TEST(StoreOpening, AnUpToDateStoreOpensWithoutTheWriteLock)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("dulvo.sqlite");
    // Creates the store and closes it straight away, so the next open finds nothing to bring up to
    // date.
    ModelContainer::open(path);
    OtherProgram writer(path);
    ASSERT_EQ(writer.exec("BEGIN IMMEDIATE"), SQLITE_OK); // holds the write lock
    bool told = false;
    ModelContainer::OpenOptions options;
    options.waiting = [&] { told = true; };
    options.maxLockWaitMs = 300;
    EXPECT_NO_THROW(ModelContainer::open(path, options));
    EXPECT_FALSE(told);
    writer.exec("ROLLBACK");
}

TEST_F(StoreTest, AFirstFormatStoreGainsCheckedLinksAndKeepsEveryRow)
{
    Vehicle *v = Build::vehicle(ctx());
    Build::fuel(*v);
    Build::maintenance(*v);
    ctx().save();
    container.reset();
    {
        OtherProgram old(path);
        // Only the version number is set back; the tables stay as the current code made them.
        old.exec("PRAGMA user_version=0");
        // Without this, a connection that enforces foreign keys would refuse the next row, whose
        // vehicle 999 does not exist.
        old.exec("PRAGMA foreign_keys=OFF");
        old.exec("INSERT INTO FuelEntry (id, vehicle) VALUES ('0C1E0E5E-0000-4000-8000-000000000001', 999)");
    }
    reopen();
    // The entry built above and the one without an owner both stay, but only the first shows up in
    // the vehicle's list below.
    EXPECT_EQ(rowCount("FuelEntry"), 2);
    EXPECT_EQ(rowCount("MaintenanceEvent"), 1);
    ASSERT_EQ(ctx().fetch<Vehicle>().size(), 1u);
    EXPECT_EQ(ctx().fetch<Vehicle>().front()->fuelEntries().size(), 1u);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(container->nativeHandle(), "PRAGMA user_version", -1, &st, nullptr);
    sqlite3_step(st);
    EXPECT_EQ(sqlite3_column_int(st, 0), ModelContainer::kStoreFormat);
    sqlite3_finalize(st);
    // The owner is now checked: a vehicle row cannot go while its records stay.
    EXPECT_NE(sqlite3_exec(container->nativeHandle(), "DELETE FROM Vehicle", nullptr, nullptr, nullptr),
              SQLITE_OK);
}

// A store of an earlier format may hold one identifier on two records of a
// list. It is mended as it opens, in the transaction that brings its
// schema up to date: the second takes an identifier of its own, in its
// before-image too, so that a long write cut short there and undone at the
// start puts the record back as it was, under its new identifier.
TEST_F(StoreTest, AnOlderStoreHoldingAnIdentifierTwiceIsMendedAsItOpens)
{
    Vehicle *v = Build::vehicle(ctx());
    FuelEntry *first = Build::fuel(*v);
    first->setStation("first");
    FuelEntry *second = Build::fuel(*v);
    second->setStation("second");
    second->setId(first->id());
    ctx().save();
    const QString id = first->id().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray key = QByteArray::number(second->storeKey());
    // Stores the second entry's before-image for writer 7, with station "second" and the
    // identifier it shares with the first.
    exec(("INSERT INTO FuelEntry_before SELECT 7, * FROM FuelEntry WHERE pk = " + key).constData());
    exec(("UPDATE FuelEntry SET station = 'by a write cut short' WHERE pk = " + key).constData());
    // Marks writer 7 as unfinished, so opening with discardProvisional undoes its station change.
    exec("INSERT INTO OpenLongWrites (writer) VALUES (7)");
    // Version 1 makes the next open bring the store up to date, which is when identifiers are
    // mended.
    exec("PRAGMA user_version=1");
    container.reset();
    ModelContainer::OpenOptions atStart;
    atStart.discardProvisional = true;
    container = ModelContainer::open(path, atStart);

    EXPECT_EQ(columnTexts("FuelEntry", "station"), QStringList({"first", "second"}));
    const QStringList ids = columnTexts("FuelEntry", "id");
    ASSERT_EQ(ids.size(), 2);
    // The first record keeps the shared identifier. Had the before-image kept it too, undoing
    // writer 7 would have brought the duplicate back.
    EXPECT_EQ(ids[0], id);
    EXPECT_NE(ids[1], id);
    EXPECT_EQ(columnTexts("Vehicle", "id").size(), 1);
    reopen(); // mended once
    EXPECT_EQ(columnTexts("FuelEntry", "id"), ids);
}

TEST_F(StoreTest, WritesThatFindTheirRowGoneFailTheSave)
{
    Vehicle *kept = Build::vehicle(ctx(), "Ford", "Fiesta");
    Vehicle *gone = Build::vehicle(ctx(), "Fiat", "Panda");
    ctx().save();
    const qint64 goneKey = gone->storeKey();

    OtherProgram other(path);
    ASSERT_EQ(other.exec(QByteArray("DELETE FROM Vehicle WHERE pk = " + QByteArray::number(goneKey))
                             .constData()),
              SQLITE_OK);

    gone->setModel("500");
    kept->setModel("Focus");
    // SQLite counts an UPDATE that matches no row as a success, so the save has to notice the
    // missing row itself.
    EXPECT_THROW(ctx().save(), StoreError) << "an update that changes no row";
    // The rollback reaches the records in memory too: "Focus" was valid, yet it goes back with the
    // failed change.
    EXPECT_EQ(kept->model(), "Fiesta") << "the whole save rolled back";

    ctx().deleteRecord(gone);
    EXPECT_THROW(ctx().save(), StoreError) << "a delete that removes no row";
    // The failed delete is taken back in memory as well, so the record no longer counts as
    // deleted.
    EXPECT_FALSE(gone->isDeleted());
}

TEST_F(StoreTest, RowIdentifiersAreNeverReused)
{
    Build::vehicle(ctx(), "A");
    Vehicle *newest = Build::vehicle(ctx(), "B");
    ctx().save();
    const qint64 used = newest->storeKey();
    // Deletes the row with the highest key. A plain SQLite integer key is the highest present plus
    // one, so the next row would get this key again.
    ctx().deleteRecord(newest);
    ctx().save();
    Vehicle *next = Build::vehicle(ctx(), "C");
    ctx().save();
    EXPECT_GT(next->storeKey(), used);
    reopen();
    Vehicle *afterRestart = Build::vehicle(ctx(), "D");
    ctx().save();
    // If B had key 2, C has at least 3 and D must be above 3, so the count also has to survive the
    // reopen.
    EXPECT_GT(afterRestart->storeKey(), used + 1);
}
