/*
 * Opens a store on its own connection, takes the write lock and keeps one transaction open until
 * commit() ends it or the destructor rolls it back. The last row keys, read under the lock at the
 * start and again just before COMMIT, bound the rows added in between. takeInImported() hands such
 * a result to another context afterwards.
 */
#include "Services/Common/StoreWriteConnection.h"

#include "Models/RecordTypes.h"

#include <sqlite3.h>

namespace dulvo {

namespace {

[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    throw StoreError(QStringLiteral("The store could not be %1: %2")
                         .arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))));
}

// SQLite changes this number on a connection when another connection commits to the file, so two
// equal readings mean that nobody else wrote in between.
qint64 dataVersion(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &st, nullptr) != SQLITE_OK)
        fail(db, "read");
    const qint64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
}

} // namespace

StoreWriteConnection::StoreWriteConnection(const QString &storePath, FailedSave failedSave)
{
    // Opening reads the vehicles before the lock is held: should another
    // connection commit meanwhile, the store is opened again.
    for (int attempt = 0;; ++attempt) {
        m_container = ModelContainer::open(storePath);
        sqlite3 *db = m_container->nativeHandle();
        const qint64 opened = dataVersion(db);
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(db, "locked for writing");
        m_open = true;
        // No one else can commit once the lock is held, so an equal version proves that what
        // open() read is still current. The store is opened six times at most.
        if (dataVersion(db) == opened || attempt == 5)
            break;
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_open = false;
    }
    m_keysBefore = lastKeys();
    context().setSavesJoinTransaction(failedSave == FailedSave::spoilsAll);
}

StoreWriteConnection::~StoreWriteConnection()
{
    if (m_open)
        sqlite3_exec(m_container->nativeHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

std::array<qint64, kRecordTypeCount> StoreWriteConnection::lastKeys() const
{
    return storedLastKeys(m_container->nativeHandle());
}

std::array<qint64, kRecordTypeCount> storedLastKeys(sqlite3 *db)
{
    std::array<qint64, kRecordTypeCount> out{};
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, seq FROM sqlite_sequence", -1, &st, nullptr) != SQLITE_OK)
        fail(db, "read");
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // The view points into SQLite's memory and holds only until the next step. A record table
        // with no row here keeps the key 0.
        const QByteArrayView name(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
                                  sqlite3_column_bytes(st, 0));
        for (int t = 0; t < kRecordTypeCount; ++t)
            if (name == QByteArrayView(typeSpec(RecordType(t)).table))
                out[t] = sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        fail(db, "read");
    return out;
}

StoreChanges StoreWriteConnection::commit(std::vector<std::pair<RecordType, qint64>> rewritten)
{
    sqlite3 *db = m_container->nativeHandle();
    if (!m_open)
        throw StoreError("The store was committed already.");
    if (context().transactionSpoiled())
        throw StoreError("The store could not be saved: an earlier save failed.");
    StoreChanges changes;
    changes.after = m_keysBefore;
    // Must come before COMMIT releases the lock, or rows of another connection could fall into the
    // range. With 40 as the last key at the start and three rows added, it runs from after 40 up
    // to 43.
    changes.upTo = lastKeys();
    changes.rewritten = std::move(rewritten);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, "saved"); // the destructor rolls back
    m_open = false;
    return changes;
}

Vehicle *StoreWriteConnection::vehicle(const QUuid &id)
{
    for (Vehicle *v : context().fetch<Vehicle>())
        if (v->id() == id)
            return v;
    return nullptr;
}

QString takeInImported(ModelContext &ctx, const StoreChanges &changes, QString message)
{
    // The rows are stored by now, so a StoreError only adds to the message and is not passed on.
    try {
        ctx.takeIn(changes);
    } catch (const StoreError &e) {
        message += QStringLiteral("\nThe window could not show them (%1). Quit and open Dulvo again to see them.")
                       .arg(e.message());
    }
    return message;
}

} // namespace dulvo
