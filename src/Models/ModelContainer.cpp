// ModelContainer: opens the store file (its schema made current in
// Schema.cpp) and hands out the one main context.

#include "Models/ModelContext.h"
#include "Models/LongWrite.h"
#include "Models/StoreSql.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace dulvo {

using namespace storesql;

QString ModelContainer::defaultStorePath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("dulvo.sqlite"));
}

struct StoreBusyWait {
    std::function<void()> waiting;
    int maxWaitMs = 0;
    bool told = false;
};

namespace {

// Called by SQLite while another connection holds the lock we need.
int onBusy(void *data, int attempt)
{
    auto *wait = static_cast<StoreBusyWait *>(data);
    constexpr int kStepMs = 50;
    if (attempt * kStepMs >= wait->maxWaitMs)
        return 0;
    if (!wait->told && attempt * kStepMs >= 500) {
        wait->told = true;
        if (wait->waiting)
            wait->waiting();
    }
    sqlite3_sleep(kStepMs);
    return 1;
}

} // namespace

std::unique_ptr<ModelContainer> ModelContainer::open(const QString &path, const OpenOptions &options)
{
    // SQLite keeps no memory statistics here (nothing reads them), which
    // spares a global lock on every allocation it makes. Set once, before
    // its first use.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(configured);
    std::unique_ptr<ModelContainer> c(new ModelContainer);
    c->m_path = path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray p = path.toUtf8();
    const QString where = QDir::toNativeSeparators(path);
    // One thread at a time uses a connection (the worker that opens it, then
    // the context's thread): SQLite need not lock it on every call.
    if (sqlite3_open_v2(p.constData(), &c->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        const QString msg = c->m_db ? QString::fromStdString(failureReason(c->m_db)) : QStringLiteral("cannot open");
        throw StoreError(QStringLiteral("The store %1 could not be opened: %2").arg(where, msg));
    }
    c->m_busy = std::make_unique<StoreBusyWait>(StoreBusyWait{options.waiting, options.maxLockWaitMs});
    sqlite3_busy_handler(c->m_db, onBusy, c->m_busy.get());
    try {
        if (sqlite3_db_readonly(c->m_db, "main") == 1)
            throw StoreError("the file cannot be written (it is read-only)");
        c->createSchema();
        exec(c->m_db, "PRAGMA foreign_keys=ON");
        exec(c->m_db, "PRAGMA synchronous=FULL");
        if (options.discardProvisional)
            c->discardAllProvisional();
        if (options.oneReadTransaction)
            exec(c->m_db, "BEGIN");
        c->m_context.reset(new ModelContext(c.get()));
        c->m_context->readCounts();
        c->m_context->loadAll(RecordType::Vehicle); // what the first screen lists
    } catch (const StoreError &e) {
        QString reason = e.message();
        const int code = sqlite3_extended_errcode(c->m_db) & 0xff;
        if (code == SQLITE_NOTADB)
            reason = QStringLiteral("the file is not a Dulvo store or is damaged");
        else if (code == SQLITE_CORRUPT)
            reason = QStringLiteral("the store is damaged");
        else if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            reason = QStringLiteral("another program is using the store");
        throw StoreError(QStringLiteral("The store %1 could not be opened: %2").arg(where, reason));
    }
    return c;
}

namespace {

// Runs the statement `st` with its integer and text parameters bound in
// order; the rows it gives go to `row`. `st` is left reset for its next run
// (a statement prepared once for the connection, from its context's
// statements, for what a long write runs with every piece).
template <class Row>
void runPrepared(sqlite3 *db, sqlite3_stmt *st, std::initializer_list<std::variant<qint64, const char *>> params,
                 Row row)
{
    Statement guard{st};
    int i = 1;
    for (const auto &p : params) {
        if (const qint64 *n = std::get_if<qint64>(&p))
            sqlite3_bind_int64(st, i++, *n);
        else
            sqlite3_bind_text(st, i++, std::get<const char *>(p), -1, SQLITE_STATIC);
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        row(st);
    if (rc != SQLITE_DONE)
        fail(db, "written");
}

// The same for `sql`, prepared for this run alone.
template <class Row>
void run(sqlite3 *db, const QByteArray &sql, std::initializer_list<std::variant<qint64, const char *>> params,
         Row row)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        fail(db, "written");
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owned(st, sqlite3_finalize);
    runPrepared(db, st, params, row);
}

void runOnly(sqlite3 *db, const QByteArray &sql, std::initializer_list<std::variant<qint64, const char *>> params)
{
    run(db, sql, params, [](sqlite3_stmt *) {});
}

} // namespace

void ModelContainer::markProvisional(qint64 writer, RecordType type, qint64 after, qint64 upTo)
{
    if (upTo <= after)
        return;
    static const QByteArray sql = "INSERT INTO " + quoted(kProvisionalTable) + " VALUES (?, ?, ?, ?)";
    runPrepared(m_db, m_context->statement(sql), {writer, typeSpec(type).table, after, upTo}, [](sqlite3_stmt *) {});
}

void ModelContainer::confirmProvisional(qint64 writer)
{
    runOnly(m_db, "DELETE FROM " + quoted(kProvisionalTable) + " WHERE writer = ?", {writer});
    // Its before-images are stale from here on: dropBeforeImages() takes them out.
    runOnly(m_db, "DELETE FROM " + quoted(kLongWriteTable) + " WHERE writer = ?", {writer});
}

namespace {

constexpr int kRowsPerPiece = 2000;

// The first and last key of a piece of `writer`'s before-images of `s`, in
// key order: kRowsPerPiece rows, or up to the row whose texts and
// attachments, counted `writes` times, bring the piece to
// LongWrite::kPieceBytes (a row put back is written anew, the one it
// replaces cleared, and its before-image cleared: 3; a before-image taken
// out is cleared: 1). Nothing when none is left.
std::optional<std::pair<qint64, qint64>> beforeImagesPiece(sqlite3 *db, const TypeSpec &s, qint64 writer,
                                                           int writes)
{
    QByteArray size = "0";
    for (const FieldSpec &f : s.fields)
        if (f.kind == FieldKind::Blob || f.kind == FieldKind::Text || f.kind == FieldKind::OptText
            || f.kind == FieldKind::StringList)
            size += " + coalesce(length(" + quoted(f.column) + "), 0)";
    std::optional<std::pair<qint64, qint64>> piece;
    qint64 bytes = 0;
    run(db, "SELECT pk, " + size + " FROM " + beforeTable(s) + " WHERE writer = ? ORDER BY pk LIMIT "
                + QByteArray::number(kRowsPerPiece),
        {writer}, [&](sqlite3_stmt *st) {
            if (bytes >= qint64(LongWrite::kPieceBytes))
                return;
            const qint64 pk = sqlite3_column_int64(st, 0);
            piece = {piece ? piece->first : pk, pk};
            bytes += writes * sqlite3_column_int64(st, 1);
        });
    return piece;
}

// Puts back up to a piece of the rows `writer` changed or deleted, from
// their before-images, owners' tables first; false once none is left.
bool restoreBeforeImagesPiece(sqlite3 *db, qint64 writer)
{
    for (int t = 0; t < kRecordTypeCount; ++t) {
        const TypeSpec &s = typeSpec(RecordType(t));
        const auto keys = beforeImagesPiece(db, s, writer, 3);
        if (!keys)
            continue;
        const QByteArray piece = "pk >= " + QByteArray::number(keys->first) + " AND pk <= "
                               + QByteArray::number(keys->second) + " AND writer = ?";
        const QByteArray table = quoted(s.table), columns = rowColumns(s);
        QByteArray fields;
        for (const FieldSpec &f : s.fields)
            fields += (fields.isEmpty() ? "" : ", ") + quoted(f.column);
        // Rows still there take their fields back; rows deleted come back whole.
        runOnly(db, "UPDATE " + table + " SET (" + fields + ") = (SELECT " + fields + " FROM " + beforeTable(s)
                        + " b WHERE b.pk = " + table + ".pk) WHERE pk IN (SELECT pk FROM " + beforeTable(s)
                        + " WHERE " + piece + ")",
                {writer});
        runOnly(db, "INSERT INTO " + table + " (" + columns + ") SELECT " + columns + " FROM " + beforeTable(s)
                        + " WHERE " + piece + " AND pk NOT IN (SELECT pk FROM " + table + ")",
                {writer});
        if (const int back = sqlite3_changes(db))
            runOnly(db, "UPDATE " + quoted(kCountTable) + " SET rowCount = rowCount + ? WHERE tableName = ?",
                    {qint64(back), s.table});
        runOnly(db, "DELETE FROM " + beforeTable(s) + " WHERE " + piece, {writer});
        return true;
    }
    return false;
}

} // namespace

bool ModelContainer::dropBeforeImagesPiece(qint64 writer)
{
    for (int t = 0; t < kRecordTypeCount; ++t) {
        const TypeSpec &s = typeSpec(RecordType(t));
        const auto keys = beforeImagesPiece(m_db, s, writer, 1);
        if (!keys)
            continue;
        runOnly(m_db, "DELETE FROM " + beforeTable(s) + " WHERE pk >= ? AND pk <= ? AND writer = ?",
                {keys->first, keys->second, writer});
        return true;
    }
    return false;
}

bool ModelContainer::discardProvisionalPiece(qint64 writer)
{
    // The rows it changed first (the rows it added may be among their
    // owners), then the rows it added, the last added first: a row points
    // only at owners stored before it or added with or before it (each piece
    // committed whole, and within one, owners' tables listed first), so each
    // piece taken out leaves no row without its owner. Then its name.
    if (restoreBeforeImagesPiece(m_db, writer))
        return true;
    struct Piece {
        qint64 rowid;
        QByteArray table;
        qint64 after, upTo;
    };
    std::optional<Piece> piece;
    run(m_db, "SELECT rowid, tableName, afterKey, upToKey FROM " + quoted(kProvisionalTable)
                  + " WHERE writer = ? ORDER BY rowid DESC LIMIT 1",
        {writer}, [&](sqlite3_stmt *st) {
            piece = Piece{sqlite3_column_int64(st, 0),
                          QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)),
                                     sqlite3_column_bytes(st, 1)),
                          sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 3)};
        });
    if (!piece) {
        runOnly(m_db, "DELETE FROM " + quoted(kLongWriteTable) + " WHERE writer = ?", {writer});
        return false;
    }
    for (int t = 0; t < kRecordTypeCount; ++t)
        if (piece->table == typeSpec(RecordType(t)).table) // only the record tables are named
            runOnly(m_db, "DELETE FROM " + quoted(typeSpec(RecordType(t)).table) + " WHERE pk > ? AND pk <= ?",
                    {piece->after, piece->upTo});
    runOnly(m_db, "DELETE FROM " + quoted(kProvisionalTable) + " WHERE rowid = ?", {piece->rowid});
    return true;
}

void ModelContainer::discardAllProvisional()
{
    // Writers still open are undone; before-images of writers that kept
    // their changes are stale.
    std::vector<qint64> open, stale;
    run(m_db, "SELECT writer FROM " + quoted(kProvisionalTable) + " UNION SELECT writer FROM "
                  + quoted(kLongWriteTable), {},
        [&](sqlite3_stmt *st) { open.push_back(sqlite3_column_int64(st, 0)); });
    for (int t = 0; t < kRecordTypeCount; ++t)
        run(m_db, "SELECT DISTINCT writer FROM " + beforeTable(typeSpec(RecordType(t))) + " WHERE writer NOT IN "
                      "(SELECT writer FROM " + quoted(kLongWriteTable) + ")", {},
            [&](sqlite3_stmt *st) { stale.push_back(sqlite3_column_int64(st, 0)); });
    if (open.empty() && stale.empty())
        return;
    exec(m_db, "BEGIN IMMEDIATE");
    try {
        for (qint64 writer : stale)
            while (dropBeforeImagesPiece(writer)) {
            }
        for (qint64 writer : open)
            while (discardProvisionalPiece(writer)) {
            }
        exec(m_db, "COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

bool ModelContainer::checkpointBesideWriters(int waitMs) noexcept
{
    // One connection copies the log at a time: while another does (a long
    // write's copier, or another long write's), its copy is waited for and
    // what it left copied here.
    constexpr int kStepMs = 2;
    for (int waited = 0;; waited += kStepMs) {
        int logPages = -1, copied = -1;
        const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copied);
        if (rc != SQLITE_BUSY || waited >= waitMs)
            return rc == SQLITE_OK && copied == logPages;
        sqlite3_sleep(kStepMs);
    }
}

std::array<qint64, kRecordTypeCount> ModelContainer::lastKeys() const
{
    std::array<qint64, kRecordTypeCount> out{};
    runPrepared(m_db, m_context->statement("SELECT name, seq FROM sqlite_sequence"), {}, [&](sqlite3_stmt *st) {
        const QByteArrayView name(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
                                  sqlite3_column_bytes(st, 0));
        for (int t = 0; t < kRecordTypeCount; ++t)
            if (name == QByteArrayView(typeSpec(RecordType(t)).table))
                out[t] = sqlite3_column_int64(st, 1);
    });
    return out;
}

ModelContainer::~ModelContainer()
{
    m_context.reset();
    if (m_db)
        sqlite3_close_v2(m_db);
}

} // namespace dulvo
