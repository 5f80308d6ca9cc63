#pragma once

// A connection of its own to a store file, for changing it on a worker thread
// while the GUI thread keeps the main context. It holds the store's write lock
// from the start (others read on; their saves wait), so what its context reads
// is not changed by anyone before it commits. Its context's saves go into that
// one transaction; nothing is stored until commit(), and an object destroyed
// without commit() leaves the store as it was.
//
//   StoreWriteConnection store(ctx.container()->path());   // on a worker
//   ... change store.context(), save() it ...
//   StoreChanges changes = store.commit();
//   ctx.takeIn(changes);                                   // on ctx's thread

#include "Models/ModelContext.h"

#include <QUuid>

#include <memory>

namespace dulvo {

class Vehicle;

class StoreWriteConnection {
public:
    // What a failed save of the context leaves: undone alone, so the work
    // can retry it; or the whole transaction unusable, for work that gives
    // up at the first failure anyway (an import), whose many saves then cost
    // far less. commit() refuses after such a failure.
    enum class FailedSave { undoneAlone, spoilsAll };

    // Throws StoreError when the store cannot be opened or locked.
    explicit StoreWriteConnection(const QString &storePath, FailedSave failedSave = FailedSave::undoneAlone);
    ~StoreWriteConnection();
    StoreWriteConnection(const StoreWriteConnection &) = delete;
    StoreWriteConnection &operator=(const StoreWriteConnection &) = delete;

    ModelContext &context() { return m_container->mainContext(); }

    // The vehicle with identifier `id` in context(), or nullptr when the
    // store has none (it was deleted meanwhile).
    Vehicle *vehicle(const QUuid &id);

    // Stores what the context saved, and says what other contexts of the file
    // take in: the rows added, and the stored rows `rewritten`. Throws
    // StoreError; the store is then as it was. Once.
    StoreChanges commit(std::vector<std::pair<RecordType, qint64>> rewritten = {});

private:
    std::array<qint64, kRecordTypeCount> lastKeys() const;

    std::unique_ptr<ModelContainer> m_container;
    std::array<qint64, kRecordTypeCount> m_keysBefore{};
    bool m_open = false;
};

// The last row key given out in each record table of the store `db`
// (sqlite_sequence). Throws StoreError.
std::array<qint64, kRecordTypeCount> storedLastKeys(sqlite3 *db);

// `message` (what an import stored) once `ctx` has taken in `changes`; when
// it cannot, the message adds that the window does not show them yet.
QString takeInImported(ModelContext &ctx, const StoreChanges &changes, QString message);

} // namespace dulvo
