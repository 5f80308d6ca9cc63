#include "Models/LongWrite.h"

#include "Models/StoreSql.h"
#include "Models/StoreWriteGate.h"
#include "Platform/WorkerThread.h"

#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <semaphore>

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

} // namespace

// Copies the store's log back into the file when woken, on a WorkerThread and
// a connection of its own (opened for that alone), beside the long write's
// next pieces. It holds no turn of the gate: a passive copy takes no lock a
// save waits for. A failure is left as it is: the next copy tries again.
//
// Threads: wake(), done(), waitDone() and the destructor run on the thread
// that writes the pieces (the BoundedLog's). Each copy is one work of the
// worker; the connection and the pages copied belong to that work while it
// runs and to the writing thread once it has ended (the worker's end is
// handed over under a lock): one copy at a time uses the connection, on
// whichever kept thread runs it, which SQLite allows a connection opened
// without its own mutex. The destructor waits for the copy in hand (a copy
// is not cut short) and closes the connection.
class LongWrite::LogCopier {
public:
    explicit LogCopier(QString path) : m_path(std::move(path)) {}
    ~LogCopier()
    {
        m_worker.wait(); // copy() throws nothing
        if (m_db)
            sqlite3_close_v2(m_db);
    }
    LogCopier(const LogCopier &) = delete;
    LogCopier &operator=(const LogCopier &) = delete;

    // Starts a copy of the log as it is now, unless one is under way.
    // Throws WorkerThread::NoThread when no thread can be had (the caller
    // copies the log in place then).
    void wake()
    {
        if (!m_worker.ended())
            return;
        m_worker.wait();
        m_copied = 0;
        m_worker.start([this](WorkerThread::Control &) { m_copied = copy(); });
    }
    // Whether the copy last woken for is over; the pages it copied when it
    // copied the whole log as it was when it began, else 0 (said once).
    bool done(int &copied)
    {
        if (!m_worker.ended())
            return false;
        copied = waitDone();
        return true;
    }
    // The same, once the copy under way is over.
    int waitDone()
    {
        m_worker.wait();
        return std::exchange(m_copied, 0);
    }

private:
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
    sqlite3 *m_db = nullptr; // the copy's while one runs, else the writing thread's
    int m_copied = 0;        // the same
    WorkerThread m_worker;   // last: it ends before the rest goes
};

// Keeps the store's log under kLogPages for one connection that writes in
// pieces through the gate (a long write, or an undo). Told the log's size
// after each commit of the connection (its WAL hook, in place of SQLite's own
// copy after a commit, turned off: that copy would run while the piece holds
// the gate), it has the LogCopier copy the log back beside the next pieces
// once it holds kCheckpointPages. The log starts again from its beginning
// only at a write that finds it copied whole: so the few pages the pieces
// (and the window's saves) added since that copy began are copied at the
// start of the next piece, inside its turn of the gate, where no other
// writer is half-way through a transaction, and that piece starts the log
// again. A piece that would carry the log past kLogPages first waits for
// the copy under way, and copies what is left, outside the gate.
// It belongs to the thread that writes the pieces, as the connection does;
// its LogCopier's copy under way ends with it.
//
//   log.makeRoom(bytes);   // outside the gate
//   { StoreWriteGate::Hold turn; log.pieceBegins(); BEGIN ... COMMIT; log.pieceCommitted(); }
class LongWrite::BoundedLog {
public:
    explicit BoundedLog(ModelContainer &container) : m_container(container)
    {
        sqlite3 *db = container.nativeHandle();
        exec(db, "PRAGMA wal_autocheckpoint=0");
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            m_pageBytes = std::max(sqlite3_column_int(st, 0), 512);
        sqlite3_finalize(st);
        sqlite3_wal_hook(
            db,
            [](void *self, sqlite3 *, const char *, int pages) {
                static_cast<BoundedLog *>(self)->m_logPages = pages;
                return SQLITE_OK;
            },
            this);
    }
    ~BoundedLog()
    {
        m_copier.reset();
        sqlite3_wal_hook(m_container.nativeHandle(), nullptr, nullptr);
    }
    BoundedLog(const BoundedLog &) = delete;
    BoundedLog &operator=(const BoundedLog &) = delete;

    // Outside the gate, before a piece of about `bytes` (or as large as the
    // last one, if that was larger; a piece the store's own code cuts, of
    // rows not read here: kPieceBytes). Waits for the copy under way when the
    // piece would carry the log past its bound.
    void makeRoom(std::size_t bytes) noexcept
    {
        const std::size_t pages = std::max(std::size_t(m_lastPiece), bytes / std::size_t(m_pageBytes));
        if (m_logPages == 0 || std::size_t(m_logPages) + pages < std::size_t(kLogPages))
            return;
        copyAll();
        m_copyAtStart = true;
    }
    // In the piece's turn of the gate, before its transaction.
    void pieceBegins() noexcept
    {
        if (std::exchange(m_copyAtStart, false) && m_container.checkpointBesideWriters())
            m_logPages = 0; // this piece starts the log again
        m_pagesBefore = m_logPages;
    }
    // In the piece's turn of the gate, once it committed.
    void pieceCommitted() noexcept
    {
        m_lastPiece = m_logPages >= m_pagesBefore ? m_logPages - m_pagesBefore : m_logPages;
        if (m_logPages >= kLogPages) {
            // A piece the size of the bound by itself (one large record):
            // copied back before anyone else writes, rather than by a save
            // in the window after its commit.
            if (m_container.checkpointBesideWriters())
                m_logPages = 0;
            return;
        }
        if (m_logPages < kCheckpointPages)
            return;
        int copied = 0;
        if (m_copier && !m_copier->done(copied))
            return; // under way; the next piece waits for it if it must
        if (copied > 0 && m_logPages - copied <= kCheckpointPages / 4) {
            // Copied beside the pieces but for the few pages they added
            // meanwhile: those at the start of the next piece.
            m_copyAtStart = true;
            return;
        }
        try {
            if (!m_copier)
                m_copier = std::make_unique<LogCopier>(m_container.path());
            m_copier->wake();
        } catch (...) {
            // No thread to be had: copied at the start of the next piece.
            m_copier.reset();
            m_copyAtStart = true;
        }
    }
    // Outside the gate: copies the log back, the copy under way first, then
    // what is left (a write's or an undo's last step).
    void copyAll() noexcept
    {
        if (m_copier)
            m_copier->waitDone();
        if (m_container.checkpointBesideWriters(kWaitForOtherCopyMs))
            m_logPages = 0;
    }

private:
    // How long a copy outside the gate waits for another connection's.
    static constexpr int kWaitForOtherCopyMs = 1000;

    ModelContainer &m_container;
    std::unique_ptr<LogCopier> m_copier; // made at the first copy
    // In the log after the connection's last commit, as far as it knows;
    // before its first, as much as the bound allows (the log is copied back
    // before the first piece).
    int m_logPages = kLogPages;
    int m_pagesBefore = 0; // before the piece under way
    int m_lastPiece = 0;   // the pages the last piece added
    bool m_copyAtStart = false; // the next piece copies back what is left first
    int m_pageBytes = 4096;
};

namespace {

// Undoes `writer`'s pieces on `container`, a piece at a time through the
// gate, until none is left or `control` is cancelled, its log kept bounded by
// `log` (the container's), as the write's own pieces were. Throws StoreError.
//
// The rows it takes out are let go of without their attachments being
// overwritten with zeros first (SQLite's secure delete, on in Debian's build,
// would write every page of them again: undoing a restore of receipts took
// longer than writing it). Their pages stay in the file, free, until reused.
void undoPieces(ModelContainer &container, qint64 writer, LongWrite::BoundedLog &log,
                const WorkerThread::Control *control = nullptr)
{
    sqlite3 *db = container.nativeHandle();
    exec(db, "PRAGMA secure_delete=FAST");
    for (bool more = true; more && !(control && control->isCancelled());) {
        log.makeRoom(LongWrite::kPieceBytes);
        StoreWriteGate::Hold turn;
        log.pieceBegins();
        PieceTransaction transaction(db);
        more = container.discardProvisionalPiece(writer);
        transaction.commit();
        log.pieceCommitted();
    }
    log.copyAll();
}

// The writes given up with undoLater(), undone one after another by one work
// on a WorkerThread of the store's own, each on a connection of its own whose
// log is kept bounded as a long write's (BoundedLog, with a LogCopier of its
// own while it undoes). Made at the first of them, after the gate, so it ends
// before the gate does: at the process's end it stops after the piece in
// hand, and the next start undoes the rest.
//
// Threads: add() runs on the thread of the LongWrite given up, finish() on
// any; the queue, the stop and the worker's start() and wait() are under the
// mutex, whichever thread takes it. A write's path and writer are handed
// over through the queue; the connection, the container and the log that
// undo it are the work's own, made and destroyed on its thread. The work
// runs while the queue holds writes and ends when it finds it empty (it says
// so under the mutex, then touches nothing of the undoer's), so that a later
// add() starts it again. The destructor stops it and waits for it, holding
// no lock.
class Undoer {
public:
    static Undoer &instance()
    {
        static Undoer undoer;
        return undoer;
    }
    // Throws WorkerThread::NoThread when no thread can be had; the write is
    // not queued then (its caller undoes it in place).
    void add(const QString &path, qint64 writer)
    {
        std::lock_guard lock(m_mutex);
        if (m_stop)
            return; // the app is ending: the next start undoes it
        m_queue.emplace_back(path, writer);
        if (m_running)
            return;
        try {
            m_worker.wait(); // the last work said it ended: at most its last steps are left
        } catch (...) {
        }
        try {
            m_worker.start([this](WorkerThread::Control &control) { work(control); });
        } catch (...) {
            m_queue.pop_back(); // undone by the caller
            throw;
        }
        m_running = true;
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
        m_worker.cancel(); // and m_worker, destroyed first, waits for the piece in hand
    }

private:
    Undoer() { s_used = true; }
    void work(const WorkerThread::Control &control)
    {
        std::unique_lock lock(m_mutex);
        while (!m_queue.empty() && !m_stop) {
            const auto [path, writer] = m_queue.front();
            lock.unlock();
            try {
                std::unique_ptr<ModelContainer> container = ModelContainer::open(path);
                exec(container->nativeHandle(), "PRAGMA synchronous=NORMAL");
                LongWrite::BoundedLog log(*container);
                undoPieces(*container, writer, log, &control);
            } catch (...) {
                // Left as it is, provisional: the next start undoes it.
            }
            lock.lock();
            m_queue.pop_front();
            m_changed.notify_all();
        }
        m_running = false;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<QString, qint64>> m_queue; // the first is being undone
    bool m_stop = false;
    bool m_running = false; // a work runs, or is about to
    static inline std::atomic<bool> s_used = false;
    WorkerThread m_worker; // last: it ends before the rest goes
};

} // namespace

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
    // gate: it does so beside the pieces, and the window's own commits find
    // little left to copy.
    m_log = std::make_unique<BoundedLog>(*m_container);
    m_writer = qint64(QRandomGenerator::global()->generate64() >> 1) + 1;
    context().setSavesJoinTransaction(true); // a failed save spoils its piece, which is rolled back
    context().setLongWriter(m_writer);
}

LongWrite::~LongWrite()
{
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
    m_log.reset(); // its copy under way ends first
    if (m_changesStoredRows)
        rewritersTurn().release();
}

template <class Work> auto LongWrite::inPiece(const std::function<void()> &check, Work work) -> decltype(work())
{
    StoreWriteGate::Hold turn;
    sqlite3 *db = m_container->nativeHandle();
    if (!m_statements)
        m_statements = std::make_unique<PieceStatements>(db);
    m_log->pieceBegins();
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
            m_log->pieceCommitted();
        } else {
            auto out = work();
            transaction.commit();
            m_log->pieceCommitted();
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
    m_log->makeRoom(context().pendingBytes());
    inPiece(check, [&] {
        const std::array<qint64, kRecordTypeCount> before = m_container->lastKeys();
        context().save();
        const std::array<qint64, kRecordTypeCount> after = m_container->lastKeys();
        for (int t = 0; t < kRecordTypeCount; ++t)
            m_container->markProvisional(m_writer, RecordType(t), before[t], after[t]);
        m_written = true;
    });
}

void LongWrite::writePieceIfDue(const std::function<void()> &check)
{
    if (context().pendingCount() >= kPieceChanges || context().pendingBytes() >= kPieceBytes)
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
    m_log->makeRoom(context().pendingBytes());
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
    // The before-images are stale now (only a write that changed stored rows
    // kept any); should taking them out fail, the next start does.
    try {
        for (bool more = m_changesStoredRows; more;) {
            m_log->makeRoom(kPieceBytes);
            StoreWriteGate::Hold turn;
            m_log->pieceBegins();
            PieceTransaction transaction(db);
            more = m_container->dropBeforeImagesPiece(m_writer);
            transaction.commit();
            m_log->pieceCommitted();
        }
    } catch (const StoreError &) {
    }
    m_log->copyAll();
    return changes;
}

void LongWrite::undo() noexcept
{
    try {
        undoPieces(*m_container, m_writer, *m_log);
    } catch (...) {
        // Left as it is: the next start undoes it.
    }
}

} // namespace dulvo
