// A process killed while one of the store's long writers runs (the companion
// merge, the backup restore, the maintenance backfill at start) leaves the
// store as it was: opened as the app opens it at start, every table holds
// exactly what it held before, and the window counts the same records. Only
// a writer that had finished before the kill leaves its whole result.

#include "Models/ModelContext.h"
#include "Platform/DefaultsStore.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Maintenance/MaintenanceBackfill.h"
#include "Services/Vehicles/VehicleService.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Sync/CompanionImportStore.h"

#include "support/LongWriters.h"
#include "support/StoreFixture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dulvo;
using namespace dulvo::test;

namespace {

// What a store holds once opened as the app opens it at start (rows that a
// writer left provisional taken out): every table's rows, as a count and a
// digest of the sorted rows, and the count of each record type as the window
// reads it. sqlite_sequence and RecordCount are not compared row by row:
// keys a killed writer took are never given out again, so they may move on.
struct StoredState {
    std::map<QByteArray, std::pair<qint64, QByteArray>> tables;
    std::vector<int> counts;
    bool operator==(const StoredState &) const = default;
};

std::string describe(const StoredState &s)
{
    std::string out;
    for (const auto &[table, rows] : s.tables)
        out += table.toStdString() + ":" + std::to_string(rows.first) + " ";
    out += "counts";
    for (int n : s.counts)
        out += " " + std::to_string(n);
    return out;
}

QByteArray cellText(sqlite3_stmt *st, int column)
{
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_NULL:
        return "N";
    case SQLITE_INTEGER:
        return "I" + QByteArray::number(sqlite3_column_int64(st, column));
    case SQLITE_FLOAT:
        return "F" + QByteArray::number(sqlite3_column_double(st, column), 'g', 17);
    default: // text and blobs, byte for byte
        return "B" + QByteArray(static_cast<const char *>(sqlite3_column_blob(st, column)),
                                sqlite3_column_bytes(st, column)).toHex();
    }
}

StoredState storedState(const QString &file)
{
    ModelContainer::OpenOptions atStart;
    atStart.discardProvisional = true;
    auto container = ModelContainer::open(file, atStart);
    sqlite3 *db = container->nativeHandle();
    StoredState s;
    std::vector<QByteArray> names;
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    for (const QByteArray &name : names) {
        if (name == "sqlite_sequence" || name == "RecordCount")
            continue;
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = "SELECT * FROM \"" + name + "\"";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), SQLITE_OK) << sql.constData();
        std::vector<QByteArray> rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            QByteArray row;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row += cellText(st, c) + '|';
            rows.push_back(row);
        }
        sqlite3_finalize(st);
        std::sort(rows.begin(), rows.end());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QByteArray &row : rows)
            hash.addData(row + '\n');
        s.tables[name] = {qint64(rows.size()), hash.result()};
    }
    for (int t = 0; t < kRecordTypeCount; ++t)
        s.counts.push_back(container->mainContext().fetchCount(RecordType(t)));
    return s;
}

// Each kill runs the writer again: under the address sanitizer the writers
// shrink further than elsewhere, so six runs of each stay short.
constexpr int kKillScale = kWriterScale == 1 ? 1 : 2 * kWriterScale;

class LongWriterKillTest : public StoreTest {
protected:
    using Writer = std::function<void(const QString &storeFile)>;

    struct ChildRun {
        bool finished = false; // the writer returned before the kill
        qint64 writingMs = -1; // from its start until the store's log first grew
        qint64 ms = 0;         // from its start to its end, or to the kill
    };

    // A copy of the store as closed before the writers run.
    QString copyOfStore(const QString &name)
    {
        const QString copy = dir.filePath(name);
        EXPECT_TRUE(QFile::copy(path, copy));
        return copy;
    }

    // Runs `writer` on `file` in a child process, which says through a pipe
    // when the writer starts ('s') and when it has returned ('d'). Once the
    // writer has begun writing (the store's write-ahead log has grown), the
    // child is killed with SIGKILL after `killAfterMs`, or left to finish
    // when that is negative.
    static ChildRun runInChild(const Writer &writer, const QString &file, qint64 killAfterMs)
    {
        ChildRun run;
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "no pipe";
            return run;
        }
        const pid_t child = fork();
        if (child == 0) {
            ::close(fds[0]);
            (void)!::write(fds[1], "s", 1);
            try {
                writer(file);
            } catch (...) {
                (void)!::write(fds[1], "f", 1);
                _exit(1);
            }
            (void)!::write(fds[1], "d", 1);
            _exit(0);
        }
        ::close(fds[1]);
        EXPECT_GT(child, 0);
        char mark = 0;
        EXPECT_EQ(::read(fds[0], &mark, 1), 1);
        EXPECT_EQ(mark, 's');
        QElapsedTimer since;
        since.start();
        // Watched a millisecond at a time until the log grows or the child ends.
        const QString log = file + QStringLiteral("-wal");
        pollfd ended{fds[0], POLLIN, 0};
        while (QFileInfo(log).size() == 0 && ::poll(&ended, 1, 1) == 0) {
        }
        if (QFileInfo(log).size() > 0)
            run.writingMs = since.elapsed();
        if (killAfterMs >= 0) {
            if (::poll(&ended, 1, int(killAfterMs)) == 0) // where the kill lands
                kill(child, SIGKILL);
        }
        mark = 0;
        run.finished = ::read(fds[0], &mark, 1) == 1 && mark == 'd';
        run.ms = since.elapsed();
        EXPECT_NE(mark, 'f') << "the writer failed";
        int status = 0;
        waitpid(child, &status, 0);
        ::close(fds[0]);
        return run;
    }

    // The store closed as it is now is "before". One run of `writer` to its
    // end on a copy gives "after" and how long it writes; then kills spread
    // over that stretch, each on a fresh copy, must leave "before", or
    // "after" when the writer had finished. At least one lands inside.
    void expectKillsLeaveTheStoreAsBefore(const Writer &writer)
    {
        container.reset();
        const StoredState before = storedState(copyOfStore(QStringLiteral("before.sqlite")));

        const QString finishedCopy = copyOfStore(QStringLiteral("finished.sqlite"));
        const ChildRun whole = runInChild(writer, finishedCopy, -1);
        ASSERT_TRUE(whole.finished);
        const StoredState after = storedState(finishedCopy);
        ASSERT_NE(after, before) << "the writer changed nothing";
        ASSERT_GE(whole.writingMs, 0) << "the writer wrote nothing before it ended";
        const qint64 writing = whole.ms - whole.writingMs;

        int killedInside = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            SCOPED_TRACE(attempt);
            const QString copy = copyOfStore(QStringLiteral("attempt-%1.sqlite").arg(attempt));
            const ChildRun killed = runInChild(writer, copy, writing * (1 + 2 * attempt) / 10);
            const StoredState state = storedState(copy);
            if (killed.finished) {
                EXPECT_TRUE(state == after) << describe(state) << "\nafter " << describe(after);
                continue;
            }
            EXPECT_TRUE(state == before || state == after)
                << "killed after " << killed.ms << " of " << whole.ms << " ms: " << describe(state) << "\nbefore "
                << describe(before) << "\nafter  " << describe(after);
            if (state == before)
                ++killedInside;
        }
        EXPECT_GE(killedInside, 1) << "no kill landed while the writer ran (" << whole.ms << " ms)";
    }
};

// A companion's envelope that changes a vehicle and its 3000 fill-ups and
// adds a vehicle with 30000 (a quarter under the address sanitizer).
TEST_F(LongWriterKillTest, CompanionMerge)
{
    Vehicle *known = Build::vehicle(ctx());
    for (int i = 0; i < 3000 / kKillScale; ++i)
        Build::fuel(*known, kTestNow.addDays(-i), 40000 - i);
    ctx().save();
    const DulvoSyncEnvelope envelope = envelopeChangingAndAdding(*known, 30000 / kKillScale);
    expectKillsLeaveTheStoreAsBefore(
        [&](const QString &file) { CompanionImportStore::mergeIntoStore(envelope, file, {}); });
}

// A backup that changes a stored vehicle and adds one with 30000 fill-ups.
TEST_F(LongWriterKillTest, BackupRestore)
{
    Vehicle *known = Build::vehicle(ctx());
    Build::fuel(*known);
    Build::maintenance(*known);
    ctx().save();
    const DulvoBackupEnvelope archive = archiveChangingAndAdding(*known, 30000 / kKillScale);
    expectKillsLeaveTheStoreAsBefore([&](const QString &file) {
        StoreChanges changes;
        BackupManager::mergeIntoStore(archive, file, changes);
    });
}

// The repair at start of 20000 maintenance records, each changed in place.
TEST_F(LongWriterKillTest, MaintenanceBackfill)
{
    recordsToRepair(*Build::vehicle(ctx()), 20000 / kKillScale);
    ctx().save();
    expectKillsLeaveTheStoreAsBefore([](const QString &file) {
        auto store = ModelContainer::open(file);
        DefaultsStore defaults(file + QStringLiteral(".defaults.json"));
        MaintenanceBackfill::run(store->mainContext(), defaults);
    });
}

// Deleting a vehicle that owns 30000 fill-ups and maintenance records with
// their parts, a piece at a time.
TEST_F(LongWriterKillTest, VehicleDeletion)
{
    Vehicle *doomed = Build::vehicle(ctx());
    for (int i = 0; i < 30000 / kKillScale; ++i)
        Build::fuel(*doomed, kTestNow.addDays(-i), 40000 - i);
    recordsToRepair(*doomed, 2000 / kKillScale);
    Build::fuel(*Build::vehicle(ctx(), "Honda", "Jazz"));
    ctx().save();
    const VehicleService::PendingDeletion deletion{{doomed->id()}, {}};
    expectKillsLeaveTheStoreAsBefore([&](const QString &file) {
        JobControl control;
        VehicleService::deleteFromStore(file, deletion, control);
    });
}

} // namespace
