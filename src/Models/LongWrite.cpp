#include "Models/LongWrite.h"

#include "Models/StoreSql.h"
#include "Models/StoreWriteGate.h"

#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <semaphore>
#include <thread>

namespace dulvo {

using namespace storesql;

namespace {

// One long write that changes stored rows at a time: a row's before-image is
// the row as it was before the one write that changes it.
std::binary_semaphore &rewritersTurn()
{
    static std::binary_semaphore turn(1);
    return turn;
}

} // namespace

// The statements that begin and commit every piece, prepared once.
struct LongWrite::PieceStatements {
    explicit PieceStatements(sqlite3 *db) : begin(prepare(db, "BEGIN IMMEDIATE")), commit(prepare(db, "COMMIT")) {}
    ~PieceStatements()
    {
        sqlite3_finalize(begin);
        sqlite3_finalize(commit);
    }
    PieceStatements(const PieceStatements &) = delete;
    PieceStatements &operator=(const PieceStatements &) = delete;

    static sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return nullptr; // run as text instead
        }
        return st;
    }
    // Runs `st`, or `sql` without it, as exec() does. Throws StoreError.
    static void run(sqlite3 *db, sqlite3_stmt *st, const char *sql)
    {
        if (!st)
            return exec(db, sql);
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::string msg = failureReason(db, sqlite3_errmsg(db));
            sqlite3_reset(st);
            throw StoreError(msg);
        }
        sqlite3_reset(st);
    }

    sqlite3_stmt *begin;
    sqlite3_stmt *commit;
};

namespace {

// A transaction rolled back unless committed.
class PieceTransaction {
public:
    explicit PieceTransaction(sqlite3 *db, const LongWrite::PieceStatements *statements = nullptr)
        : m_db(db), m_statements(statements)
    {
        LongWrite::PieceStatements::run(db, statements ? statements->begin : nullptr, "BEGIN IMMEDIATE");
    }
    ~PieceTransaction()
    {
        if (m_db)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        LongWrite::PieceStatements::run(m_db, m_statements ? m_statements->commit : nullptr, "COMMIT");
        m_db = nullptr;
    }

private:
    sqlite3 *m_db;
    const LongWrite::PieceStatements *m_statements;
};

// Undoes `writer`'s pieces on `container`, a piece at a time through the
// gate, until none is left or `stop` is set. Throws StoreError.
void undoPieces(ModelContainer &container, qint64 writer, const std::atomic<bool> *stop = nullptr)
{
    sqlite3 *db = container.nativeHandle();
    for (bool more = true; more && !(stop && *stop);) {
        StoreWriteGate::Hold turn;
        PieceTransaction transaction(db);
        more = container.discardProvisionalPiece(writer);
        transaction.commit();
    }
    container.checkpointBesideWriters();
}

// The writes given up with undoLater(), undone one after another on a thread
// of their own, each on a connection of its own. Made at the first of them,
// after the gate, so it ends before the gate does: at the process's end it
// stops after the piece in hand, and the next start undoes the rest.
class Undoer {
public:
    static Undoer &instance()
    {
        static Undoer undoer;
        return undoer;
    }
    void add(const QString &path, qint64 writer)
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace_back(path, writer);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { work(); });
        m_changed.notify_all();
    }
    void finish()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.empty() || m_stop; });
    }
    static bool used() { return s_used; }
    ~Undoer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    Undoer() { s_used = true; }
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            const auto [path, writer] = m_queue.front();
            lock.unlock();
            try {
                std::unique_ptr<ModelContainer> container = ModelContainer::open(path);
                exec(container->nativeHandle(), "PRAGMA synchronous=NORMAL");
                exec(container->nativeHandle(), "PRAGMA wal_autocheckpoint=0");
                undoPieces(*container, writer, &m_stop);
            } catch (...) {
                // Left as it is, provisional: the next start undoes it.
            }
            lock.lock();
            m_queue.pop_front();
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<QString, qint64>> m_queue; // the first is being undone
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
    static inline std::atomic<bool> s_used = false;
};

} // namespace

// Copies the store's log back into the file when woken, on a thread and a
// connection of its own (opened for that alone), beside the long write's
// next pieces. It holds no turn of the gate: a passive copy takes no lock a
// save waits for. A failure is left as it is: the next copy tries again.
class LongWrite::LogCopier {
public:
    explicit LogCopier(QString path) : m_path(std::move(path)) {}
    ~LogCopier()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        if (m_db)
            sqlite3_close_v2(m_db);
    }
    LogCopier(const LogCopier &) = delete;
    LogCopier &operator=(const LogCopier &) = delete;

    // Starts a copy of the log as it is now, unless one is under way.
    // Throws when no thread can be had.
    void wake()
    {
        std::lock_guard lock(m_mutex);
        if (m_wanted || m_busy)
            return;
        m_wanted = true;
        m_copied = 0;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { work(); });
        m_changed.notify_all();
    }
    // Whether the copy last woken for is over; the pages it copied when it
    // copied the whole log as it was when it began, else 0 (said once).
    bool done(int &copied)
    {
        std::lock_guard lock(m_mutex);
        if (m_wanted || m_busy)
            return false;
        copied = std::exchange(m_copied, 0);
        return true;
    }
    // The same, once the copy under way is over.
    int waitDone()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_wanted && !m_busy; });
        return std::exchange(m_copied, 0);
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stop || m_wanted; });
            if (m_stop)
                return;
            m_wanted = false;
            m_busy = true;
            lock.unlock();
            const int copied = copy();
            lock.lock();
            m_busy = false;
            m_copied = copied;
            m_changed.notify_all();
        }
    }
    int copy() noexcept
    {
        if (!m_db) {
            const QByteArray path = m_path.toUtf8();
            if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
                != SQLITE_OK) {
                sqlite3_close_v2(std::exchange(m_db, nullptr));
                return 0;
            }
            sqlite3_busy_timeout(m_db, 1000);
            // The file copies with the writer's care (its pieces' own).
            sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
            // A first read finds the log: a connection that has read nothing
            // has no log to copy.
            sqlite3_exec(m_db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
        }
        int logPages = -1, copied = -1;
        if (sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copied) != SQLITE_OK
            || copied != logPages)
            return 0;
        return std::max(copied, 0);
    }

    const QString m_path;
    sqlite3 *m_db = nullptr; // its thread's alone
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_wanted = false;
    bool m_busy = false;
    int m_copied = 0;
    bool m_stop = false;
    std::thread m_thread;
};

void LongWrite::finishUndoing()
{
    if (Undoer::used())
        Undoer::instance().finish();
}

LongWrite::LongWrite(const QString &storePath) : m_container(ModelContainer::open(storePath))
{
    // A piece commits without waiting for the disk: the last one does, and
    // with it every piece before.
    exec(m_container->nativeHandle(), "PRAGMA synchronous=NORMAL");
    // Its commits never copy the log back into the file while they hold the
    // gate: it does so between pieces (checkpointBesideWriters), beside the
    // saves of others, and the window's own commits find little left to copy.
    exec(m_container->nativeHandle(), "PRAGMA wal_autocheckpoint=0");
    // Told the log's size after each commit of this connection (in place of
    // the automatic copy, turned off above).
    sqlite3_wal_hook(
        m_container->nativeHandle(),
        [](void *self, sqlite3 *, const char *, int pages) {
            static_cast<LongWrite *>(self)->m_logPages = pages;
            return SQLITE_OK;
        },
        this);
    m_writer = qint64(QRandomGenerator::global()->generate64() >> 1) + 1;
    context().setSavesJoinTransaction(true); // a failed save spoils its piece, which is rolled back
    context().setLongWriter(m_writer);
}

LongWrite::~LongWrite()
{
    m_copier.reset();
    m_statements.reset(); // none runs from here on
    if (m_written && !m_committed) {
        bool handedOver = false;
        if (m_undoLater && !m_changesStoredRows) {
            try {
                Undoer::instance().add(m_container->path(), m_writer);
                handedOver = true;
            } catch (...) {
                // No thread to be had: undone here.
            }
        }
        if (!handedOver)
            undo();
    }
    if (m_changesStoredRows)
        rewritersTurn().release();
}

template <class Work> auto LongWrite::inPiece(const std::function<void()> &check, Work work) -> decltype(work())
{
    StoreWriteGate::Hold turn;
    sqlite3 *db = m_container->nativeHandle();
    if (!m_statements)
        m_statements = std::make_unique<PieceStatements>(db);
    struct Ended {
        ModelContext &context;
        ~Ended() { context.ownerTransactionEnded(); }
    } ended{context()}; // after the transaction below, however it ends
    PieceTransaction transaction(db, m_statements.get());
    if (!m_written)
        m_keysBefore = m_container->lastKeys();
    try {
        if (check)
            check();
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            transaction.commit();
        } else {
            auto out = work();
            transaction.commit();
            return out;
        }
    } catch (...) {
        if (context().hasChanges())
            context().rollback();
        throw;
    }
}

void LongWrite::writePiece(const std::function<void()> &check)
{
    if (!context().hasChanges() && !check)
        return;
    if (!m_changesStoredRows && context().changesStoredRows()) {
        // Waited for outside the gate: the write holding the turn needs the
        // gate to finish, and so do the writes given up. Those are undone
        // first: what this one changes or deletes may own rows they added.
        finishUndoing();
        rewritersTurn().acquire();
        m_changesStoredRows = true;
    }
    inPiece(check, [&] {
        const std::array<qint64, kRecordTypeCount> before = m_container->lastKeys();
        context().save();
        const std::array<qint64, kRecordTypeCount> after = m_container->lastKeys();
        for (int t = 0; t < kRecordTypeCount; ++t)
            m_container->markProvisional(m_writer, RecordType(t), before[t], after[t]);
        m_written = true;
    });
    copyLogIfDue();
}

void LongWrite::copyLogIfDue()
{
    if (m_logPages < kCheckpointPages)
        return;
    int copied = 0;
    if (m_copier && !m_copier->done(copied)) {
        if (m_logPages < 2 * kCheckpointPages)
            return; // under way
        // The log doubled while one copy ran (a slow disk): the pieces wait
        // for it, outside the gate, so the log stays bounded.
        copied = m_copier->waitDone();
    }
    if (copied > 0 && (m_logPages - copied <= kCheckpointPages / 4 || m_logPages >= 2 * kCheckpointPages)) {
        // The few pages the pieces added since the copy began, copied here,
        // between two pieces, so the next one starts the log from its
        // beginning. (More are copied beside the pieces first, unless the
        // log grew to twice its size meanwhile.)
        m_container->checkpointBesideWriters();
        return;
    }
    try {
        if (!m_copier)
            m_copier = std::make_unique<LogCopier>(m_container->path());
        m_copier->wake();
    } catch (...) {
        // No thread to be had: copied here.
        m_copier.reset();
        m_container->checkpointBesideWriters();
    }
}

void LongWrite::writePieceIfDue(const std::function<void()> &check)
{
    if (context().pendingCount() >= kPieceChanges)
        writePiece(check);
}

StoreChanges LongWrite::commit(std::vector<std::pair<RecordType, qint64>> rewritten,
                               const std::function<void()> &last, const std::function<void()> &lastMoment)
{
    if (m_committed)
        throw StoreError("The store was committed already.");
    sqlite3 *db = m_container->nativeHandle();
    exec(db, "PRAGMA synchronous=FULL"); // this commit waits for the disk, for every piece
    // The last piece is whole by itself: a save of its own, as any other
    // context's (a row another long write changed has its before-image
    // changed too).
    context().stopKeepingBeforeImages();
    StoreChanges changes = inPiece({}, [&] {
        if (last)
            last();
        context().save();
        m_container->confirmProvisional(m_writer);
        if (lastMoment)
            lastMoment();
        StoreChanges out;
        out.after = m_keysBefore; // read when the first piece began
        out.upTo = m_container->lastKeys();
        out.rewritten = std::move(rewritten);
        return out;
    });
    m_committed = true;
    m_copier.reset(); // the copy under way ends; the one below copies the rest
    // The before-images are stale now (only a write that changed stored rows
    // kept any); should taking them out fail, the next start does.
    try {
        for (bool more = m_changesStoredRows; more;) {
            StoreWriteGate::Hold turn;
            PieceTransaction transaction(db);
            more = m_container->dropBeforeImagesPiece(m_writer);
            transaction.commit();
        }
        m_container->checkpointBesideWriters();
    } catch (const StoreError &) {
    }
    return changes;
}

void LongWrite::undo() noexcept
{
    try {
        undoPieces(*m_container, m_writer);
    } catch (...) {
        // Left as it is: the next start undoes it.
    }
}

} // namespace dulvo
