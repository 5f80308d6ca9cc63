#pragma once

// A long write to the store (an import, a restore, a companion merge, a
// repair of many records), made on a worker thread through a connection of
// its own, a short transaction at a time, each through StoreWriteGate: a save
// elsewhere waits at most for the piece being written, never for the whole.
//
// It stays whole. Rows a piece adds are provisional (other contexts' lists
// leave them out); a stored row a piece changes or deletes keeps its
// before-image, which other contexts read instead of the row. commit() keeps
// everything at once in a last short transaction. Destroyed before that (it
// failed, or was given up), it undoes every piece, a piece at a time through
// the gate, before it returns, or after it on a thread of its own when told
// so (undoLater: a cancelled import, whose rows no one reads); what it could
// not undo, and a write the app was killed in the middle of, is undone when
// the app next opens the store.
//
// A save elsewhere of a row it changed changes the before-image too, so that
// undoing the long write keeps what was saved meanwhile.
//
// A piece is cut by size as well as by records (kPieceBytes), and the
// store's write-ahead log is kept under the 1,000 pages at which a save
// elsewhere would copy it back into the file itself (BoundedLog): a save in
// the window waits for one small piece at most, whatever the records hold.
// Its undo, whenever it runs, writes the same way, and little: the rows it
// takes out are freed, their attachments not written over.
//
// Threads: a LongWrite, its connection and its context belong to the thread
// that made it (a worker). Its LogCopier copies the log on a WorkerThread of
// its own, with a connection of its own, and ends with the write. The writes
// given up with undoLater() are undone by one work of the store's own (the
// Undoer in LongWrite.cpp), each on a connection of its own, with a
// LogCopier of its own beside it.
//
//   LongWrite write(ctx.container()->path());   // on a worker
//   for (...) { ... change write.context() ...; write.writePieceIfDue(); }
//   StoreChanges changes = write.commit(rewritten);
//   ctx.takeIn(changes);                        // on ctx's thread

#include "Models/ModelContext.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dulvo {

class LongWrite {
public:
    // Opens the store file. Throws StoreError.
    explicit LongWrite(const QString &storePath);
    ~LongWrite();
    LongWrite(const LongWrite &) = delete;
    LongWrite &operator=(const LongWrite &) = delete;

    // Reads its own pieces; what others hold provisional too.
    ModelContext &context() { return m_container->mainContext(); }

    // Writes what context() holds unsaved as one piece. `check` runs first
    // inside the piece's transaction, under the store's write lock (that
    // what the piece writes into is still stored, say); a throw from it or
    // from the save rolls the piece back and the context to its last piece.
    // Before it, outside the gate, it waits for the log to be copied back
    // when the piece would carry it past its bound. Throws StoreError.
    void writePiece(const std::function<void()> &check = {});
    // writePiece() once the context holds a piece's worth of changes:
    // kPieceChanges records, or kPieceBytes (ModelContext::pendingBytes()),
    // whichever comes first. Called after each record, so a piece ends at the
    // record that brings it to either.
    void writePieceIfDue(const std::function<void()> &check = {});
    bool written() const { return m_written; }

    // The last piece: `last` changes the context, which is saved, and every
    // piece is kept, in one short transaction; `lastMoment` runs just before
    // it commits (the last moment to give up, which undoes everything). Says
    // what other contexts take in: the rows added, and the stored rows
    // `rewritten`. Throws StoreError. Once.
    StoreChanges commit(std::vector<std::pair<RecordType, qint64>> rewritten,
                        const std::function<void()> &last = {}, const std::function<void()> &lastMoment = {});

    // Lets go of the saved records of a type (ModelContext::releaseSaved).
    std::vector<std::unique_ptr<Record>> releaseSaved(RecordType type)
    {
        return context().releaseSaved(type);
    }

    // Destroyed before commit(), it returns at once: what it added (still
    // provisional, so read by no one) is undone afterwards, a piece at a
    // time through the gate, on a worker of the store's own, by the code
    // that undoes a write the app was killed in the middle of. For a write
    // that only adds rows (an import): one that changed stored rows is
    // undone before its destructor returns, as ever; so is one when no
    // thread can be had for the undo. Should the app end first, the next
    // start finishes the undo.
    void undoLater() { m_undoLater = true; }
    // Waits until every write given up with undoLater() is undone (never for
    // one whose undo could not start: that was undone in place). Outside
    // the gate: the undo needs it. A long write that changes stored rows
    // waits for them before its first piece; so does
    // ModelContext::isImportedInto.
    static void finishUndoing();

    // The changes of a piece: records added, changed or deleted.
    static constexpr std::size_t kPieceChanges = 500;
    // The size of a piece, as ModelContext::pendingBytes() counts it: a
    // quarter of the log's bound (256 pages), so that the pieces after one
    // being copied back fit beside it under the bound and are written while
    // it is copied, rather than each waiting for the copy of the one before
    // (a restore of attachments, piece after piece of them, took twice its
    // writing so). So are the pieces of an undo and those that
    // take out stale before-images (ModelContainer). A record larger than
    // that by itself (a photo of 20 MiB) is a piece of its own, and the log
    // that size until it is copied back, at once, before anyone else writes.
    static constexpr std::size_t kPieceBytes = std::size_t(1) << 20;
    // The log is copied back into the file once it holds this many pages,
    // and not after every piece, each copy ending in a wait for the disk.
    // The copy runs on a worker of its own beside the next pieces; what they
    // added meanwhile is copied at the start of the next piece, in its turn
    // of the gate, so that piece starts the log again from its beginning.
    static constexpr int kCheckpointPages = 400;
    // The log's bound: a piece that would carry the log past it waits,
    // outside the gate, for the copy under way and copies the rest, so that
    // it starts the log again. Under the 1,000 pages at which another
    // connection's commit (a save in the window) copies the log itself, by
    // room for that connection's own saves between two pieces.
    static constexpr int kLogPages = 900;

    struct PieceStatements;
    class BoundedLog; // keeps the log under its bound for a connection that writes in pieces

private:
    class LogCopier;
    template <class Work> auto inPiece(const std::function<void()> &check, Work work) -> decltype(work());
    void undo() noexcept;

    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<BoundedLog> m_log; // this write's own, and its undo's
    std::unique_ptr<PieceStatements> m_statements; // made with the first piece
    qint64 m_writer = 0;
    std::array<qint64, kRecordTypeCount> m_keysBefore{};
    bool m_written = false;
    bool m_committed = false;
    bool m_undoLater = false;
    bool m_changesStoredRows = false; // holds the turn of long writes that change stored rows
};

} // namespace dulvo
