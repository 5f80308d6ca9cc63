#include "Models/LongWrite.h"

#include "Models/StoreSql.h"
#include "Models/StoreWriteGate.h"

#include <QRandomGenerator>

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

// A transaction rolled back unless committed.
class PieceTransaction {
public:
    explicit PieceTransaction(sqlite3 *db) : m_db(db) { exec(db, "BEGIN IMMEDIATE"); }
    ~PieceTransaction()
    {
        if (m_db)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        exec(m_db, "COMMIT");
        m_db = nullptr;
    }

private:
    sqlite3 *m_db;
};

} // namespace

LongWrite::LongWrite(const QString &storePath) : m_container(ModelContainer::open(storePath))
{
    // A piece commits without waiting for the disk: the last one does, and
    // with it every piece before.
    exec(m_container->nativeHandle(), "PRAGMA synchronous=NORMAL");
    // Its commits never copy the log back into the file while they hold the
    // gate: it does so between pieces (checkpointBesideWriters), beside the
    // saves of others, and the window's own commits find little left to copy.
    exec(m_container->nativeHandle(), "PRAGMA wal_autocheckpoint=0");
    m_writer = qint64(QRandomGenerator::global()->generate64() >> 1) + 1;
    context().setSavesJoinTransaction(true); // a failed save spoils its piece, which is rolled back
    context().setLongWriter(m_writer);
}

LongWrite::~LongWrite()
{
    if (m_written && !m_committed)
        undo();
    if (m_changesStoredRows)
        rewritersTurn().release();
}

template <class Work> auto LongWrite::inPiece(const std::function<void()> &check, Work work) -> decltype(work())
{
    StoreWriteGate::Hold turn;
    sqlite3 *db = m_container->nativeHandle();
    struct Ended {
        ModelContext &context;
        ~Ended() { context.ownerTransactionEnded(); }
    } ended{context()}; // after the transaction below, however it ends
    PieceTransaction transaction(db);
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
        // gate to finish.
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
    m_container->checkpointBesideWriters();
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
    // The before-images are stale now; should taking them out fail, the next
    // start does.
    try {
        for (bool more = true; more;) {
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
        sqlite3 *db = m_container->nativeHandle();
        for (bool more = true; more;) {
            StoreWriteGate::Hold turn;
            PieceTransaction transaction(db);
            more = m_container->discardProvisionalPiece(m_writer);
            transaction.commit();
        }
        m_container->checkpointBesideWriters();
    } catch (...) {
        // Left as it is: the next start undoes it.
    }
}

} // namespace dulvo
