#include "Models/ModelContext.h"

#include "Platform/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QHash>
#include <QMetaObject>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <set>
#include <unordered_set>

namespace dulvo {

namespace {

std::uint64_t bit(int f) { return std::uint64_t(1) << f; }

QByteArray quoted(const char *name) { return QByteArray("\"") + name + "\""; }

[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    throw StoreError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

void exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw StoreError(msg);
    }
}

const char *sqlType(FieldKind k)
{
    switch (k) {
    case FieldKind::Int: case FieldKind::Bool: case FieldKind::DateTime: case FieldKind::OptInt:
    case FieldKind::OptDateTime: case FieldKind::Link:
        return "INTEGER";
    case FieldKind::Double: case FieldKind::OptDouble:
        return "REAL";
    case FieldKind::Blob:
        return "BLOB";
    default:
        return "TEXT";
    }
}

// Upper-case hyphenated form, written straight into a buffer.
std::array<char, 36> uuidText(const QUuid &u)
{
    static const char hex[] = "0123456789ABCDEF";
    // The RFC 4122 byte order, taken from the fields without an allocation.
    std::array<unsigned char, 16> raw{};
    for (int i = 0; i < 4; ++i)
        raw[i] = static_cast<unsigned char>(u.data1 >> (24 - 8 * i));
    raw[4] = static_cast<unsigned char>(u.data2 >> 8);
    raw[5] = static_cast<unsigned char>(u.data2);
    raw[6] = static_cast<unsigned char>(u.data3 >> 8);
    raw[7] = static_cast<unsigned char>(u.data3);
    for (int i = 0; i < 8; ++i)
        raw[8 + i] = u.data4[i];
    std::array<char, 36> out{};
    int o = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[o++] = '-';
        const auto b = static_cast<unsigned char>(raw[i]);
        out[o++] = hex[b >> 4];
        out[o++] = hex[b & 15];
    }
    return out;
}

// The identifier that text in the form uuidText() writes stands for (either
// letter case); any other form goes through QUuid's own reader, which also
// takes braces. A null QUuid when it is none.
QUuid uuidFromText(QByteArrayView text)
{
    // Each byte's value as a hex digit, or 16 for none.
    static constexpr auto digits = [] {
        std::array<unsigned char, 256> d{};
        for (int c = 0; c < 256; ++c)
            d[std::size_t(c)] = c >= '0' && c <= '9' ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 16;
        return d;
    }();
    static constexpr int starts[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    if (text.size() == 36 && text[8] == '-' && text[13] == '-' && text[18] == '-' && text[23] == '-') {
        const auto *p = reinterpret_cast<const unsigned char *>(text.data());
        char raw[16];
        unsigned bad = 0;
        for (int i = 0; i < 16; ++i) {
            const unsigned hi = digits[p[starts[i]]], lo = digits[p[starts[i] + 1]];
            bad |= (hi | lo) & 16;
            raw[i] = static_cast<char>(hi << 4 | lo);
        }
        if (!bad)
            return QUuid::fromRfc4122(QByteArrayView(raw, 16));
    }
    return QUuid::fromString(QLatin1StringView(text.data(), text.size()));
}

// The SQL default of a column, so a row stored before the column existed reads
// the field's default. Defaults taken at load time (now, a new id) have none.
QByteArray sqlDefault(const FieldSpec &f)
{
    if (f.defaultKind != DefaultKind::Fixed)
        return {};
    const Value &v = f.defaultValue;
    auto text = [](const QString &s) {
        QByteArray b = s.toUtf8();
        b.replace('\'', "''");
        return " DEFAULT '" + b + "'";
    };
    switch (f.kind) {
    case FieldKind::Text: case FieldKind::OptText: return text(std::get<QString>(v));
    case FieldKind::Int: return " DEFAULT " + QByteArray::number(std::get<qint64>(v));
    case FieldKind::Double: return " DEFAULT " + QByteArray::number(std::get<double>(v), 'g', 17);
    case FieldKind::Bool: return std::get<bool>(v) ? " DEFAULT 1" : " DEFAULT 0";
    case FieldKind::Decimal: return text(std::get<Decimal>(v).toString());
    case FieldKind::StringList: return " DEFAULT '[]'";
    case FieldKind::Enum: return text(QString::fromLatin1(f.enumRaw[std::get<qint64>(v)]));
    default: return {};
    }
}

QStringList parseList(QByteArrayView json)
{
    QStringList out;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()));
    for (const QJsonValue &v : doc.array())
        if (v.isString())
            out << v.toString();
    return out;
}

QByteArrayView columnBytes(sqlite3_stmt *st, int col)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
    return QByteArrayView(p, sqlite3_column_bytes(st, col));
}

// The same for a value of the current row, read without going through the
// statement again (rows are read column by column, many per record).
QByteArrayView valueBytes(sqlite3_value *v)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return QByteArrayView(p, sqlite3_value_bytes(v));
}

bool isOptional(FieldKind k)
{
    switch (k) {
    case FieldKind::OptUuid: case FieldKind::OptText: case FieldKind::OptInt:
    case FieldKind::OptDouble: case FieldKind::OptDateTime: case FieldKind::OptEnum:
        return true;
    default:
        return false;
    }
}

// Short texts repeat from row to row (currencies, workshops, job lists): rows
// read together share one copy of each.
// A vehicle's texts are its own (make, plate, identification number) and
// vehicles are read first of all, so their rows skip the sharing.
struct Interner {
    static constexpr qsizetype kMaxBytes = 64;
    static constexpr qsizetype kMaxEntries = 256;
    bool enabled = true;
    QHash<QByteArray, QString> texts[32];
    QHash<QByteArray, QStringList> lists[32];

    QString text(int field, QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return QString();
        if (!enabled || bytes.size() > kMaxBytes)
            return QString::fromUtf8(bytes);
        auto &cache = texts[field];
        const QByteArray key = QByteArray::fromRawData(bytes.data(), bytes.size());
        auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
        QString value = QString::fromUtf8(bytes);
        if (cache.size() < kMaxEntries)
            cache.insert(bytes.toByteArray(), value);
        return value;
    }

    QStringList list(int field, QByteArrayView bytes)
    {
        if (bytes.size() <= 2)
            return bytes == "[]" ? QStringList() : parseList(bytes);
        if (bytes.size() > kMaxBytes * 4)
            return parseList(bytes);
        auto &cache = lists[field];
        const QByteArray key = QByteArray::fromRawData(bytes.data(), bytes.size());
        auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
        QStringList value = parseList(bytes);
        if (cache.size() < kMaxEntries)
            cache.insert(bytes.toByteArray(), value);
        return value;
    }
};

int enumIndex(const FieldSpec &f, QByteArrayView raw)
{
    for (int i = 0; i < f.enumCount; ++i)
        if (raw == QByteArrayView(f.enumRaw[i]))
            return i;
    return -1;
}

// Binds one field of a record; text is bound without a copy, the record
// outliving the statement's step.
struct Statement {
    sqlite3_stmt *st;
    ~Statement() { sqlite3_reset(st); sqlite3_clear_bindings(st); }
};

void step(sqlite3 *db, sqlite3_stmt *st)
{
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(db, "write");
}

} // namespace

// ---- ModelContainer ------------------------------------------------------------

QString ModelContainer::defaultStorePath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("dulvo.sqlite"));
}

namespace {

// One text value of a statement without parameters; empty when none.
QByteArray queryText(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        fail(db, "read");
    QByteArray out;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
        out = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(db, "read");
    return out;
}

std::set<QByteArray> columnsOf(sqlite3 *db, const char *table)
{
    std::set<QByteArray> out;
    sqlite3_stmt *st = nullptr;
    const QByteArray info = "PRAGMA table_info(" + quoted(table) + ")";
    if (sqlite3_prepare_v2(db, info.constData(), -1, &st, nullptr) != SQLITE_OK)
        fail(db, "schema");
    while (sqlite3_step(st) == SQLITE_ROW)
        out.insert(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))));
    sqlite3_finalize(st);
    return out;
}

// The column's type, default and, for a link, the owner it must point at.
// Links are checked when a transaction commits, so the order of the writes
// inside one save does not matter, but no row can outlive its owner.
QByteArray columnDefinition(const FieldSpec &f)
{
    QByteArray def = quoted(f.column) + " " + sqlType(f.kind) + sqlDefault(f);
    if (f.kind == FieldKind::Link)
        def += " REFERENCES " + quoted(typeSpec(f.linkTarget).table)
               + "(pk) DEFERRABLE INITIALLY DEFERRED";
    return def;
}

QByteArray tableDefinition(const TypeSpec &s, const QByteArray &name)
{
    // AUTOINCREMENT: a row identifier is never handed out twice, not even
    // after the newest row was deleted.
    QByteArray sql = "CREATE TABLE " + name + " (pk INTEGER PRIMARY KEY AUTOINCREMENT";
    for (const FieldSpec &f : s.fields)
        sql += ", " + columnDefinition(f);
    return sql + ")";
}

// Rows per record table, kept in the file so opening reads the counts instead
// of scanning the tables. The engine writes a table's count with each save
// that adds or removes its rows, with the table's last row identifier then;
// a trigger counts deletes made by anyone else, and rows added by anyone else
// show as a newer last identifier, which has the table counted afresh.
constexpr const char *kCountTable = "RecordCount";

QByteArray countTriggerName(const TypeSpec &s, const char *verb)
{
    return QByteArray(s.table) + "_counted_" + verb;
}

// The index a link column is read by.
QByteArray linkIndexName(const TypeSpec &s, const FieldSpec &f)
{
    return QByteArray(s.table) + "_" + f.column;
}

// The fields of a type read only when one record is looked at.
std::uint32_t detailFields(RecordType type)
{
    static const auto masks = [] {
        std::array<std::uint32_t, kRecordTypeCount> m{};
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const auto &fields = typeSpec(RecordType(t)).fields;
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i].detail)
                    m[t] |= std::uint32_t(1) << i;
        }
        return m;
    }();
    return masks[int(type)];
}

// A type with detail fields is listed from an index of the fields its list
// shows, so that listing reads none of its rows (a vehicle's row holds its
// photo, which gives each row a page of its own).
QByteArray listIndexName(const TypeSpec &s) { return QByteArray(s.table) + "_list"; }

bool isListed(const FieldSpec &f) { return !f.detail && !f.deferred && f.kind != FieldKind::Blob; }

QByteArray listIndexDefinition(const TypeSpec &s)
{
    QByteArray columns = "pk";
    for (const FieldSpec &f : s.fields)
        if (isListed(f))
            columns += ", " + quoted(f.column);
    return "CREATE INDEX IF NOT EXISTS " + quoted(listIndexName(s).constData()) + " ON " + quoted(s.table) + " ("
         + columns + ")";
}

struct BusyWait {
    std::function<void()> waiting;
    int maxWaitMs = 0;
    bool told = false;
};

// Called by SQLite while another connection holds the lock we need.
int onBusy(void *data, int attempt)
{
    auto *wait = static_cast<BusyWait *>(data);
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
        const QString msg = QString::fromUtf8(c->m_db ? sqlite3_errmsg(c->m_db) : "cannot open");
        throw StoreError(QStringLiteral("The store %1 could not be opened: %2").arg(where, msg));
    }
    c->m_busy = std::make_unique<BusyWaitHolder>();
    auto *wait = new BusyWait{options.waiting, options.maxLockWaitMs};
    c->m_busy->data = std::shared_ptr<void>(wait, [](void *w) { delete static_cast<BusyWait *>(w); });
    sqlite3_busy_handler(c->m_db, onBusy, wait);
    try {
        if (sqlite3_db_readonly(c->m_db, "main") == 1)
            throw StoreError("the file cannot be written (it is read-only)");
        c->createSchema();
        exec(c->m_db, "PRAGMA foreign_keys=ON");
        exec(c->m_db, "PRAGMA synchronous=FULL");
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

ModelContainer::~ModelContainer()
{
    m_context.reset();
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool ModelContainer::schemaIsCurrent() const
{
    std::set<QByteArray> indexes;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT name FROM sqlite_master WHERE type = 'index'", -1, &st, nullptr) != SQLITE_OK)
        fail(m_db, "schema");
    while (sqlite3_step(st) == SQLITE_ROW)
        indexes.insert(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    std::set<QByteArray> triggers;
    if (sqlite3_prepare_v2(m_db, "SELECT name FROM sqlite_master WHERE type = 'trigger'", -1, &st, nullptr) != SQLITE_OK)
        fail(m_db, "schema");
    while (sqlite3_step(st) == SQLITE_ROW)
        triggers.insert(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    if (!columnsOf(m_db, kCountTable).count("lastKey"))
        return false;
    for (int t = 0; t < kRecordTypeCount; ++t) {
        const TypeSpec &s = typeSpec(RecordType(t));
        if (!triggers.count(countTriggerName(s, "delete")))
            return false;
        if (detailFields(s.type) && !indexes.count(listIndexName(s)))
            return false;
        const std::set<QByteArray> existing = columnsOf(m_db, s.table);
        for (const FieldSpec &f : s.fields) {
            if (!existing.count(QByteArray(f.column)))
                return false;
            if (f.kind == FieldKind::Link && !indexes.count(linkIndexName(s, f)))
                return false;
        }
    }
    return true;
}

void ModelContainer::createSchema()
{
    // Reading first: a store of a newer format, or a file that is not ours,
    // is refused before anything is written to it.
    const int format = queryText(m_db, "PRAGMA user_version").toInt();
    if (format > kStoreFormat)
        throw StoreError(QStringLiteral(
            "it was written by a newer version of Dulvo (store format %1; this version reads "
            "format %2 and older). It was left unchanged.").arg(format).arg(kStoreFormat));
    const int ours = queryText(m_db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                     "name IN ('Vehicle', 'MaintenanceEvent', 'FuelEntry')").toInt();
    const int tables = queryText(m_db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                                       "AND name NOT LIKE 'sqlite_%'").toInt();
    if (tables > 0 && ours == 0)
        throw StoreError("the file is a database of another program, not a Dulvo store");

    const bool walAlready = queryText(m_db, "PRAGMA journal_mode").toLower() == "wal";
    if (format == kStoreFormat && walAlready && schemaIsCurrent())
        return; // nothing to change: no write lock taken

    if (!walAlready)
        exec(m_db, "PRAGMA journal_mode=WAL");
    exec(m_db, "PRAGMA foreign_keys=OFF");
    exec(m_db, "BEGIN IMMEDIATE");
    try {
        const int formatNow = queryText(m_db, "PRAGMA user_version").toInt(); // under the lock
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const TypeSpec &s = typeSpec(RecordType(t));
            std::set<QByteArray> existing = columnsOf(m_db, s.table);
            if (existing.empty()) {
                exec(m_db, tableDefinition(s, quoted(s.table)).constData());
                continue;
            }
            // Add the columns a store written by an older version lacks.
            for (const FieldSpec &f : s.fields) {
                if (existing.count(QByteArray(f.column)))
                    continue;
                const QByteArray alter = "ALTER TABLE " + quoted(s.table) + " ADD COLUMN "
                                         + columnDefinition(f);
                exec(m_db, alter.constData());
            }
        }
        if (formatNow < 1) {
            // Stores of the first format lack checked links and never-reused row
            // identifiers: each table is rebuilt with them, keeping every row.
            // A link to an owner that no longer exists points at nothing.
            for (int t = 0; t < kRecordTypeCount; ++t) {
                const TypeSpec &s = typeSpec(RecordType(t));
                for (const FieldSpec &f : s.fields) {
                    if (f.kind != FieldKind::Link)
                        continue;
                    const QByteArray owner = quoted(typeSpec(f.linkTarget).table);
                    const QByteArray sql = "UPDATE " + quoted(s.table) + " SET " + quoted(f.column)
                        + " = NULL WHERE " + quoted(f.column) + " IS NOT NULL AND "
                        + quoted(f.column) + " NOT IN (SELECT pk FROM " + owner + ")";
                    exec(m_db, sql.constData());
                }
                QByteArray columns = "pk";
                for (const FieldSpec &f : s.fields)
                    columns += ", " + quoted(f.column);
                const QByteArray rebuilt = quoted((QByteArray(s.table) + "_rebuilt").constData());
                exec(m_db, tableDefinition(s, rebuilt).constData());
                exec(m_db, ("INSERT INTO " + rebuilt + " (" + columns + ") SELECT " + columns
                            + " FROM " + quoted(s.table)).constData());
                exec(m_db, ("DROP TABLE " + quoted(s.table)).constData());
                exec(m_db, ("ALTER TABLE " + rebuilt + " RENAME TO " + quoted(s.table)).constData());
            }
        }
        // A vehicle's records (and a record's parts) are read by their link.
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const TypeSpec &s = typeSpec(RecordType(t));
            for (const FieldSpec &f : s.fields) {
                if (f.kind != FieldKind::Link)
                    continue;
                const QByteArray index = "CREATE INDEX IF NOT EXISTS " + quoted(linkIndexName(s, f).constData())
                                         + " ON " + quoted(s.table) + " (" + quoted(f.column) + ")";
                exec(m_db, index.constData());
            }
            if (detailFields(s.type))
                exec(m_db, listIndexDefinition(s).constData());
        }
        // The row counts, taken once from the tables and kept from then on.
        const QByteArray counts = quoted(kCountTable);
        exec(m_db, ("DROP TABLE IF EXISTS " + counts).constData());
        exec(m_db, ("CREATE TABLE " + counts + " (tableName TEXT PRIMARY KEY, rowCount INTEGER NOT NULL, "
                    "lastKey INTEGER NOT NULL) WITHOUT ROWID").constData());
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const TypeSpec &s = typeSpec(RecordType(t));
            const QByteArray table = quoted(s.table);
            const QByteArray name = "'" + QByteArray(s.table) + "'";
            for (const char *verb : {"insert", "delete"})
                exec(m_db, ("DROP TRIGGER IF EXISTS " + quoted(countTriggerName(s, verb).constData())).constData());
            exec(m_db, ("INSERT INTO " + counts + " (tableName, rowCount, lastKey) SELECT " + name
                        + ", count(*), coalesce((SELECT seq FROM sqlite_sequence WHERE name = " + name
                        + "), 0) FROM " + table).constData());
            exec(m_db, ("CREATE TRIGGER " + quoted(countTriggerName(s, "delete").constData()) + " AFTER DELETE ON "
                        + table + " BEGIN UPDATE " + counts + " SET rowCount = rowCount - 1 WHERE tableName = "
                        + name + "; END").constData());
        }
        exec(m_db, ("PRAGMA user_version=" + QByteArray::number(kStoreFormat)).constData());
        exec(m_db, "COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// ---- ModelContext: reading ---------------------------------------------------------

ModelContext::ModelContext(ModelContainer *container)
    : m_container(container), m_db(container->nativeHandle())
{
}

ModelContext::~ModelContext()
{
    for (auto &[sql, st] : m_statements)
        sqlite3_finalize(st);
}

sqlite3_stmt *ModelContext::statement(const QByteArray &sql)
{
    const std::string key = sql.toStdString();
    auto it = m_statements.find(key);
    if (it != m_statements.end())
        return it->second;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.constData(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        fail(m_db, "prepare");
    m_statements.emplace(key, st);
    return st;
}

namespace {

QByteArray selectSql(RecordType type)
{
    const TypeSpec &s = typeSpec(type);
    // Blobs and large texts stay in the file until first read; only whether
    // one exists is read. typeof() reads that from the row's header, where
    // IS NOT NULL would read the whole value (a photo, a receipt) first.
    QByteArray sql = "SELECT pk";
    for (const FieldSpec &f : s.fields) {
        if (f.kind == FieldKind::Blob || f.deferred)
            sql += ", typeof(" + quoted(f.column) + ") != 'null'";
        else if (f.detail)
            sql += ", NULL"; // read when the record is looked at
        else
            sql += ", " + quoted(f.column);
    }
    return sql + " FROM " + quoted(s.table);
}

} // namespace

sqlite3_stmt *ModelContext::selectStatement(RecordType type, int whereField)
{
    const TypeSpec &s = typeSpec(type);
    if (whereField == -1 && detailFields(type)) {
        // What the list shows, from its index alone; attachments read as
        // not known yet.
        QByteArray sql = "SELECT pk";
        for (const FieldSpec &f : s.fields)
            sql += isListed(f) ? ", " + quoted(f.column) : QByteArray(", NULL");
        sql += " FROM " + quoted(s.table) + " INDEXED BY " + quoted(listIndexName(s).constData()) + " ORDER BY pk";
        return statement(sql);
    }
    QByteArray sql = selectSql(type);
    if (whereField == -2)
        sql += " WHERE pk = ?";
    else if (whereField >= 0)
        sql += " WHERE " + quoted(s.fields[whereField].column) + " = ?";
    sql += " ORDER BY pk";
    return statement(sql);
}

Record *ModelContext::find(RecordType type, qint64 key) const
{
    const auto &byKey = m_types[int(type)].byKey;
    auto it = std::lower_bound(byKey.begin(), byKey.end(), key,
                               [](const std::pair<qint64, Record *> &e, qint64 k) { return e.first < k; });
    return it != byKey.end() && it->first == key ? it->second : nullptr;
}

Record *ModelContext::resolve(RecordType type, qint64 key)
{
    if (Record *r = find(type, key))
        return r;
    if (m_types[int(type)].allLoaded)
        return nullptr; // no such row
    sqlite3_stmt *st = selectStatement(type, -2);
    sqlite3_bind_int64(st, 1, key);
    readRows(type, st, "read");
    return find(type, key);
}

namespace {

std::unique_ptr<Record> makeStored(RecordType t)
{
    const Record::FromStore tag;
    switch (t) {
    case RecordType::Vehicle: return std::make_unique<Vehicle>(tag);
    case RecordType::MaintenanceEvent: return std::make_unique<MaintenanceEvent>(tag);
    case RecordType::FuelEntry: return std::make_unique<FuelEntry>(tag);
    case RecordType::InventoryItem: return std::make_unique<InventoryItem>(tag);
    case RecordType::InventoryUsage: return std::make_unique<InventoryUsage>(tag);
    case RecordType::ComplianceRecord: return std::make_unique<ComplianceRecord>(tag);
    case RecordType::DiagnosticReading: return std::make_unique<DiagnosticReading>(tag);
    case RecordType::OBDSession: return std::make_unique<OBDSession>(tag);
    case RecordType::ShoppingListItem: return std::make_unique<ShoppingListItem>(tag);
    case RecordType::PlannedMaintenance: return std::make_unique<PlannedMaintenance>(tag);
    }
    return nullptr;
}

bool keyOrder(const Record *a, const Record *b)
{
    // Stored rows in key order, then records not saved yet in the order they came.
    const qint64 ka = a->storeKey(), kb = b->storeKey();
    if ((ka > 0) != (kb > 0))
        return ka > 0;
    return ka > 0 && ka < kb;
}

} // namespace

// The texts of one statement's parameters in UTF-8, the store's own
// encoding, kept until the statement has run: SQLite takes them as they
// are, with no copy or conversion of its own. Kept from row to row, so
// binding a row makes no allocation.
struct ModelContext::TextBinds {
    QByteArray bytes;
    struct Param {
        int index;
        qsizetype from, size;
    };
    std::vector<Param> params;
    QStringEncoder encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};

    void clear()
    {
        bytes.truncate(0); // keeps the room
        params.clear();
    }
    void append(QStringView text)
    {
        // UTF-8 never takes more than three bytes a unit; a large text is
        // measured rather than given three times its room.
        qsizetype room = 3 * text.size();
        if (text.size() > 4096) {
            room = 0;
            for (QChar c : text)
                room += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
        }
        const qsizetype from = bytes.size();
        bytes.resize(from + room);
        char *end = encoder.appendToBuffer(bytes.data() + from, text);
        bytes.truncate(end - bytes.constData());
    }
    void append(QByteArrayView text) { bytes.append(text); }
    // The parameter `index` takes what was appended since `from`.
    void add(int index, qsizetype from) { params.push_back({index, from, bytes.size() - from}); }
    // A JSON array of strings, written by hand: this runs for every saved record.
    void appendJson(const QStringList &list)
    {
        bytes.append('[');
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i)
                bytes.append(',');
            bytes.append('"');
            const QStringView text = list[i];
            qsizetype run = 0;
            for (qsizetype k = 0; k < text.size(); ++k) {
                const char16_t c = text[k].unicode();
                if (c >= 0x20 && c != u'"' && c != u'\\')
                    continue;
                append(text.sliced(run, k - run));
                run = k + 1;
                switch (c) {
                case u'"': bytes.append("\\\""); break;
                case u'\\': bytes.append("\\\\"); break;
                case u'\n': bytes.append("\\n"); break;
                case u'\r': bytes.append("\\r"); break;
                case u'\t': bytes.append("\\t"); break;
                default: {
                    static const char hex[] = "0123456789abcdef";
                    const char escaped[] = {'\\', 'u', '0', '0', hex[(c >> 4) & 15], hex[c & 15]};
                    bytes.append(escaped, 6);
                }
                }
            }
            append(text.sliced(run));
            bytes.append('"');
        }
        bytes.append(']');
    }
    // Binds every text parameter; `bytes` stays as it is until the statement has run.
    void bind(sqlite3 *db, sqlite3_stmt *st) const
    {
        for (const Param &p : params) {
            const char *data = p.size ? bytes.constData() + p.from : "";
            if (sqlite3_bind_text(st, p.index, data, int(p.size), SQLITE_STATIC) != SQLITE_OK)
                fail(db, "bind");
        }
    }
};

// Rows of one read, filled in place; their links are resolved once the
// statement is done, since resolving may read other rows.
struct ModelContext::RowBatch {
    struct Link {
        Record *record;
        int field;
        qint64 key;
    };
    std::vector<std::unique_ptr<Record>> rows;
    std::vector<Link> links;
    Interner interner;
    bool listed = false; // read through the list index: attachments not known yet

    // Binds one field of a record, read straight from its slot; its text,
    // if it has one, goes to `texts` (bound by TextBinds::bind()).
    static void bindField(sqlite3 *db, sqlite3_stmt *st, int idx, const FieldSpec &f, const Record &r, int field,
                          TextBinds &texts)
    {
        int rc = SQLITE_OK;
        if (r.isNull(field)) {
            rc = sqlite3_bind_null(st, idx);
        } else {
            switch (f.kind) {
            case FieldKind::Text: case FieldKind::OptText: {
                const TextSlot &t = *r.slot<TextSlot>(field);
                const qsizetype from = texts.bytes.size();
                texts.append(QStringView(t.data(), t.size()));
                texts.add(idx, from);
                break;
            }
            case FieldKind::Int: case FieldKind::OptInt: case FieldKind::DateTime:
            case FieldKind::OptDateTime:
                rc = sqlite3_bind_int64(st, idx, *r.slot<qint64>(field));
                break;
            case FieldKind::Double: case FieldKind::OptDouble:
                rc = sqlite3_bind_double(st, idx, *r.slot<double>(field));
                break;
            case FieldKind::Bool:
                rc = sqlite3_bind_int64(st, idx, *r.slot<bool>(field) ? 1 : 0);
                break;
            case FieldKind::Decimal: {
                const std::string s = r.slot<DecimalSlot>(field)->get().toStdString();
                const qsizetype from = texts.bytes.size();
                texts.append(QByteArrayView(s.data(), qsizetype(s.size())));
                texts.add(idx, from);
                break;
            }
            case FieldKind::Uuid: case FieldKind::OptUuid: {
                const auto text = uuidText(*r.slot<QUuid>(field));
                const qsizetype from = texts.bytes.size();
                texts.append(QByteArrayView(text.data(), qsizetype(text.size())));
                texts.add(idx, from);
                break;
            }
            case FieldKind::StringList: {
                const QStringList list = r.slot<TextListSlot>(field)->get();
                if (list.isEmpty()) {
                    rc = sqlite3_bind_text(st, idx, "[]", 2, SQLITE_STATIC);
                } else {
                    const qsizetype from = texts.bytes.size();
                    texts.appendJson(list);
                    texts.add(idx, from);
                }
                break;
            }
            case FieldKind::Enum: case FieldKind::OptEnum: {
                const std::int32_t i = *r.slot<std::int32_t>(field);
                const char *raw = (i >= 0 && i < f.enumCount) ? f.enumRaw[i] : f.enumRaw[0];
                rc = sqlite3_bind_text(st, idx, raw, -1, SQLITE_STATIC);
                break;
            }
            case FieldKind::Blob: {
                const QByteArray *b = *r.slot<QByteArray *>(field);
                rc = b ? sqlite3_bind_blob64(st, idx, b->constData(), sqlite3_uint64(b->size()), SQLITE_STATIC)
                       : sqlite3_bind_null(st, idx);
                break;
            }
            case FieldKind::Link: {
                Record *owner = *r.slot<Record *>(field);
                if (owner && owner->storeKey() > 0 && !owner->isDeleted())
                    rc = sqlite3_bind_int64(st, idx, owner->storeKey());
                else
                    rc = sqlite3_bind_null(st, idx);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            fail(db, "bind");
    }
};

// The fields of one row of `st` into `r`; its links are left to `batch`.
void ModelContext::fillRow(Record &r, sqlite3_stmt *st, RowBatch &batch, qint64 loadTime)
{
    const TypeSpec &s = r.schema();
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
        const FieldSpec &f = s.fields[i];
        const int fi = int(i);
        if (f.detail) {
            r.m_pending |= Record::bit(fi);
            continue;
        }
        if (batch.listed && (f.kind == FieldKind::Blob || f.deferred)) {
            // Whether it holds a value is asked of the store when needed.
            r.m_pending |= Record::bit(fi);
            r.m_null |= Record::bit(fi);
            continue;
        }
        sqlite3_value *value = sqlite3_column_value(st, fi + 1);
        if (f.kind == FieldKind::Blob || f.deferred) {
            if (sqlite3_value_int(value))
                r.m_pending |= Record::bit(fi);
            else if (f.kind == FieldKind::Blob)
                r.m_null |= Record::bit(fi);
            continue;
        }
        fillField(r, fi, value, batch, loadTime);
    }
}

void ModelContext::fillField(Record &r, int fi, sqlite3_value *value, RowBatch &batch, qint64 loadTime)
{
    const FieldSpec &f = r.schema().fields[std::size_t(fi)];
    std::byte *slot = r.slot<std::byte>(fi);
    Interner &interner = batch.interner;
    const bool isNull = sqlite3_value_type(value) == SQLITE_NULL;
    if (f.kind == FieldKind::Link) {
        r.m_null |= Record::bit(fi);
        if (!isNull)
            batch.links.push_back({&r, fi, sqlite3_value_int64(value)});
        return;
    }
    // NULL in an optional field is no value; NULL elsewhere, or an
    // unreadable value, reads as the field's default.
    if (isNull && isOptional(f.kind)) {
        r.m_null |= Record::bit(fi);
        return;
    }
    r.m_null &= ~Record::bit(fi);
    bool ok = !isNull;
    if (ok) {
        switch (f.kind) {
        case FieldKind::Text: case FieldKind::OptText:
            *reinterpret_cast<TextSlot *>(slot) = TextSlot(interner.text(fi, valueBytes(value)));
            break;
        case FieldKind::Int: case FieldKind::OptInt: case FieldKind::DateTime:
        case FieldKind::OptDateTime:
            *reinterpret_cast<qint64 *>(slot) = sqlite3_value_int64(value);
            break;
        case FieldKind::Double: case FieldKind::OptDouble:
            *reinterpret_cast<double *>(slot) = sqlite3_value_double(value);
            break;
        case FieldKind::Bool:
            *reinterpret_cast<bool *>(slot) = sqlite3_value_int64(value) != 0;
            break;
        case FieldKind::Decimal: {
            const QByteArrayView b = valueBytes(value);
            auto d = Decimal::parse(std::string_view(b.data(), std::size_t(b.size())));
            ok = d.has_value();
            if (ok)
                *reinterpret_cast<DecimalSlot *>(slot) = DecimalSlot(*d);
            break;
        }
        case FieldKind::Uuid: case FieldKind::OptUuid: {
            const QByteArrayView b = valueBytes(value);
            const QUuid u = uuidFromText(b);
            ok = !u.isNull();
            if (ok)
                *reinterpret_cast<QUuid *>(slot) = u;
            break;
        }
        case FieldKind::StringList:
            *reinterpret_cast<TextListSlot *>(slot) = TextListSlot(interner.list(fi, valueBytes(value)));
            break;
        case FieldKind::Enum: case FieldKind::OptEnum: {
            const int index = enumIndex(f, valueBytes(value));
            ok = index >= 0;
            if (ok)
                *reinterpret_cast<std::int32_t *>(slot) = index;
            break;
        }
        case FieldKind::Blob: case FieldKind::Link:
            break;
        }
    }
    if (ok)
        return;
    switch (f.defaultKind) {
    case DefaultKind::Fixed: RecordSlots::write(r, fi, Value(f.defaultValue)); break;
    case DefaultKind::NewUuid: RecordSlots::write(r, fi, QUuid::createUuid()); break;
    case DefaultKind::Now: RecordSlots::write(r, fi, loadTime); break;
    case DefaultKind::Absent: r.m_null |= Record::bit(fi); break;
    }
}

void ModelContext::readRows(RecordType type, sqlite3_stmt *st, const char *what, bool listed)
{
    struct Guard {
        sqlite3_stmt *st;
        int &loading;
        ~Guard()
        {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            --loading;
        }
    } guard{st, m_loading};
    ++m_loading;

    const TypeSpec &s = typeSpec(type);
    const qint64 loadTime = Clock::nowMSecs();
    TypeStore &store = m_types[int(type)];
    RowBatch batch;
    batch.interner.enabled = type != RecordType::Vehicle;
    batch.listed = listed;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const qint64 key = sqlite3_column_int64(st, 0);
        if (find(type, key))
            continue; // already read: the identity map keeps the one object
        std::unique_ptr<Record> rec = makeStored(type);
        Record &r = *rec;
        r.m_key = key;
        fillRow(r, st, batch, loadTime);
        r.m_context = this;
        r.m_state = Record::State::Persistent;
        batch.rows.push_back(std::move(rec));
    }
    if (rc != SQLITE_DONE)
        fail(m_db, what);
    sqlite3_reset(st); // resolving links below may use statements of other types
    if (batch.rows.empty())
        return;

    // Into the identity map first, so rows that link to each other find each other.
    const auto byStoreKey = [](const std::unique_ptr<Record> &a, const std::unique_ptr<Record> &b) {
        return a->m_key < b->m_key;
    };
    if (!std::is_sorted(batch.rows.begin(), batch.rows.end(), byStoreKey))
        std::sort(batch.rows.begin(), batch.rows.end(), byStoreKey);
    auto &byKey = store.byKey;
    const std::size_t before = byKey.size();
    for (auto &r : batch.rows)
        byKey.emplace_back(r->m_key, r.get());
    if (before && byKey[before - 1].first > byKey[before].first)
        std::inplace_merge(byKey.begin(), byKey.begin() + qsizetype(before), byKey.end(),
                           [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &r : batch.rows)
        store.records.push_back(std::move(r));
    std::vector<std::pair<Record *, int>> owners; // collections that gained records
    for (const RowBatch::Link &l : batch.links) {
        const FieldSpec &f = s.fields[l.field];
        Record *owner = resolve(f.linkTarget, l.key);
        if (!owner)
            continue; // the owner's row is gone: no link
        *l.record->slot<Record *>(l.field) = owner;
        l.record->m_null &= ~Record::bit(l.field);
        if (owner->isDeleted())
            continue;
        owner->collectionRef(f.inverseCollection).push_back(l.record);
        if (owners.empty() || owners.back() != std::pair(owner, f.inverseCollection))
            owners.emplace_back(owner, f.inverseCollection);
    }
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    for (auto [owner, c] : owners) {
        auto &list = owner->collectionRef(c);
        if (!std::is_sorted(list.begin(), list.end(), keyOrder))
            std::stable_sort(list.begin(), list.end(), keyOrder);
    }
}

void ModelContext::readCounts()
{
    sqlite3_stmt *st = statement("SELECT c.tableName, c.rowCount, c.lastKey = coalesce(s.seq, 0) FROM "
                                 + quoted(kCountTable) + " c LEFT JOIN sqlite_sequence s ON s.name = c.tableName");
    std::vector<int> added; // tables another program added rows to
    {
        Statement guard{st};
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QByteArrayView table = columnBytes(st, 0);
            for (int t = 0; t < kRecordTypeCount; ++t) {
                if (table != QByteArrayView(typeSpec(RecordType(t)).table))
                    continue;
                if (sqlite3_column_int(st, 2))
                    m_types[t].storedCount = sqlite3_column_int64(st, 1);
                else
                    added.push_back(t);
            }
        }
        if (rc != SQLITE_DONE)
            fail(m_db, "count");
    }
    for (int t : added)
        fetchCount(RecordType(t)); // counted afresh; written with the next save of the table
}

void ModelContext::loadAll(RecordType type)
{
    TypeStore &store = m_types[int(type)];
    if (store.allLoaded)
        return;
    readRows(type, selectStatement(type, -1), "load", detailFields(type) != 0);
    store.allLoaded = true;
    store.storedCount = qint64(store.byKey.size());
}

void ModelContext::loadCollection(Record *owner, int collection)
{
    const auto bit = std::uint8_t(1u << collection);
    owner->m_loadedCollections |= bit;
    try {
        readCollection(owner, collection);
    } catch (...) {
        owner->m_loadedCollections &= std::uint8_t(~bit); // read again when next asked for
        throw;
    }
}

void ModelContext::readCollection(Record *owner, int collection)
{
    if (owner->m_key <= 0)
        return;
    const CollectionSpec &c = owner->schema().collections[collection];
    if (m_types[int(c.childType)].allLoaded)
        return;
    // An owner read with its siblings (a vehicle's maintenance records) is
    // seldom asked alone (the parts of each record in turn): one read serves
    // the siblings' collections too.
    const TypeSpec &s = owner->schema();
    for (std::size_t i = 0; owner->m_state == Record::State::Persistent && !owner->m_saved && i < s.fields.size(); ++i) {
        const FieldSpec &link = s.fields[i];
        if (link.kind != FieldKind::Link)
            continue;
        Record *parent = owner->linkTarget(int(i));
        if (!parent || parent->m_key <= 0 || !(parent->m_loadedCollections & (1u << link.inverseCollection)))
            continue;
        const TypeSpec &child = typeSpec(c.childType);
        QByteArray sql = selectSql(c.childType);
        sql += " WHERE " + quoted(child.fields[c.childLinkField].column) + " IN (SELECT pk FROM "
               + quoted(s.table) + " WHERE " + quoted(link.column) + " = ?)"; // by the link's index; sorted below
        sqlite3_stmt *st = statement(sql);
        sqlite3_bind_int64(st, 1, parent->m_key);
        // Only siblings whose stored link is the parent's are covered: those
        // unchanged since they were read.
        const std::vector<Record *> siblings = parent->m_collections ? parent->m_collections[link.inverseCollection]
                                                                     : std::vector<Record *>();
        readRows(c.childType, st, "load");
        for (Record *r : siblings)
            if (r->m_state == Record::State::Persistent && !r->m_saved && r->linkTarget(int(i)) == parent)
                r->m_loadedCollections |= std::uint8_t(1u << collection);
        return;
    }
    sqlite3_stmt *st = selectStatement(c.childType, c.childLinkField);
    sqlite3_bind_int64(st, 1, owner->m_key);
    readRows(c.childType, st, "load");
}

void ModelContext::rebuildCollections()
{
    for (auto &store : m_types)
        for (auto &r : store.records)
            if (r->m_collections)
                for (std::size_t c = 0; c < r->schema().collections.size(); ++c)
                    r->m_collections[c].clear();
    for (auto &store : m_types) {
        for (auto &r : store.records) {
            if (r->m_state != Record::State::Persistent && r->m_state != Record::State::Inserted)
                continue;
            const auto &fields = r->schema().fields;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].kind != FieldKind::Link)
                    continue;
                Record *owner = r->linkTarget(int(i));
                if (owner && !owner->isDeleted() && owner->m_state != Record::State::Detached)
                    owner->collectionRef(fields[i].inverseCollection).push_back(r.get());
            }
        }
    }
    for (auto &store : m_types)
        for (auto &r : store.records)
            if (r->m_collections)
                for (std::size_t c = 0; c < r->schema().collections.size(); ++c)
                    std::stable_sort(r->m_collections[c].begin(), r->m_collections[c].end(), keyOrder);
}

// One field read on first access, from the value the store holds: an
// attachment, a large text or a detail. Clears its pending bit.
void ModelContext::fillPending(Record *r, int field, sqlite3_value *value, RowBatch &batch, qint64 loadTime)
{
    const FieldSpec &f = r->schema().fields[field];
    r->m_pending &= ~Record::bit(field);
    if (f.detail) {
        fillField(*r, field, value, batch, loadTime);
        return;
    }
    const bool found = value && sqlite3_value_type(value) != SQLITE_NULL;
    if (f.kind == FieldKind::Blob) {
        QByteArray *&slot = *r->slot<QByteArray *>(field);
        delete slot;
        slot = nullptr;
        if (found) {
            const auto *p = static_cast<const char *>(sqlite3_value_blob(value));
            slot = new QByteArray(p ? QByteArray(p, sqlite3_value_bytes(value)) : QByteArray(""));
            r->m_null &= ~Record::bit(field);
        } else {
            r->m_null |= Record::bit(field);
        }
        return;
    }
    // A deferred text.
    QString text = found ? QString::fromUtf8(valueBytes(value)) : std::get<QString>(f.defaultValue);
    *r->slot<TextSlot>(field) = TextSlot(text);
    r->m_null &= ~Record::bit(field);
    r->touchRevision();
}

void ModelContext::loadPendingField(Record *r, int field)
{
    const TypeSpec &s = r->schema();
    const FieldSpec &f = s.fields[field];
    if (r->m_key <= 0)
        return;
    if (f.detail) {
        // The record is looked at: all its detail fields not read yet.
        loadDetails(r, (r->m_pending & detailFields(r->recordType())) | Record::bit(field));
        return;
    }
    const QByteArray sql = "SELECT " + quoted(f.column) + " FROM " + quoted(s.table) + " WHERE pk = ?";
    sqlite3_stmt *st = statement(sql);
    Statement guard{st};
    sqlite3_bind_int64(st, 1, r->m_key);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    RowBatch batch;
    fillPending(r, field, found ? sqlite3_column_value(st, 0) : nullptr, batch, Clock::nowMSecs());
}

std::uint32_t ModelContext::detailFieldsOf(RecordType type) { return detailFields(type); }

void ModelContext::readPending(const std::vector<Record *> &records, std::uint32_t fields)
{
    // Records a query reads; unused places repeat the last key.
    constexpr int kPerQuery = 32;
    std::array<std::vector<Record *>, kRecordTypeCount> byType;
    for (Record *r : records)
        if (r && r->m_context == this && r->m_key > 0 && (r->m_pending & fields))
            byType[int(r->recordType())].push_back(r);
    const qint64 loadTime = Clock::nowMSecs();
    for (int t = 0; t < kRecordTypeCount; ++t) {
        std::vector<Record *> &list = byType[t];
        if (list.empty())
            continue;
        const TypeSpec &s = typeSpec(RecordType(t));
        std::uint32_t wanted = 0;
        for (const Record *r : list)
            wanted |= r->m_pending & fields;
        // A record's details are read together, as when one is looked at.
        if (wanted & detailFields(s.type))
            wanted |= detailFields(s.type);
        std::vector<int> columns;
        QByteArray sql = "SELECT pk";
        for (std::size_t i = 0; i < s.fields.size(); ++i)
            if (wanted & Record::bit(int(i))) {
                columns.push_back(int(i));
                sql += ", " + quoted(s.fields[i].column);
            }
        sql += " FROM " + quoted(s.table) + " WHERE pk IN (?";
        for (int k = 1; k < kPerQuery; ++k)
            sql += ", ?";
        sql += ')';
        sqlite3_stmt *st = statement(sql);
        std::sort(list.begin(), list.end(), [](const Record *a, const Record *b) { return a->m_key < b->m_key; });
        RowBatch batch;
        batch.interner.enabled = false;
        for (std::size_t from = 0; from < list.size(); from += kPerQuery) {
            const std::size_t to = std::min(list.size(), from + kPerQuery);
            Statement guard{st};
            for (int k = 0; k < kPerQuery; ++k)
                sqlite3_bind_int64(st, k + 1, list[std::min(from + std::size_t(k), to - 1)]->m_key);
            int rc;
            const auto first = list.begin() + qsizetype(from), last = list.begin() + qsizetype(to);
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                const qint64 key = sqlite3_column_int64(st, 0);
                const auto it = std::lower_bound(first, last, key,
                                                 [](const Record *r, qint64 k) { return r->m_key < k; });
                if (it == last || (*it)->m_key != key)
                    continue;
                Record *r = *it;
                std::uint32_t want = r->m_pending & wanted;
                if (want & detailFields(s.type))
                    want |= r->m_pending & detailFields(s.type);
                for (std::size_t c = 0; c < columns.size(); ++c)
                    if (want & Record::bit(columns[c]))
                        fillPending(r, columns[c], sqlite3_column_value(st, int(c) + 1), batch, loadTime);
            }
            if (rc != SQLITE_DONE)
                fail(m_db, "read");
            // Rows gone from the file (another program removed them): their
            // fields keep what they hold, as when read one by one.
            for (std::size_t i = from; i < to; ++i)
                list[i]->m_pending &= ~(wanted & detailFields(s.type));
        }
    }
}

void ModelContext::readPresence(Record *r, int field)
{
    const TypeSpec &s = r->schema();
    const QByteArray sql = "SELECT typeof(" + quoted(s.fields[field].column) + ") != 'null' FROM " + quoted(s.table)
                         + " WHERE pk = ?";
    sqlite3_stmt *st = statement(sql);
    Statement guard{st};
    sqlite3_bind_int64(st, 1, r->m_key);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(m_db, "read");
    const std::uint32_t bit = Record::bit(field);
    if (rc == SQLITE_ROW && sqlite3_column_int(st, 0)) {
        r->m_null &= ~bit; // stored, not read yet
    } else {
        r->m_pending &= ~bit;
        r->m_null |= bit;
    }
}

void ModelContext::loadDetails(Record *r, std::uint32_t fields)
{
    const TypeSpec &s = r->schema();
    QByteArray sql = "SELECT pk";
    for (const FieldSpec &f : s.fields)
        if (f.detail)
            sql += ", " + quoted(f.column);
    sql += " FROM " + quoted(s.table) + " WHERE pk = ?";
    sqlite3_stmt *st = statement(sql);
    Statement guard{st};
    sqlite3_bind_int64(st, 1, r->m_key);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) {
            r->m_pending |= fields; // read again when next asked for
            fail(m_db, "read");
        }
        // Gone from the file (another program removed it): the fields keep
        // what they hold, and are not asked for again.
        r->m_pending &= ~fields;
        return;
    }
    RowBatch batch;
    batch.interner.enabled = false;
    const qint64 loadTime = Clock::nowMSecs();
    int column = 1;
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
        if (!s.fields[i].detail)
            continue;
        const int f = int(i);
        if (fields & Record::bit(f)) {
            fillField(*r, f, sqlite3_column_value(st, column), batch, loadTime);
            r->m_pending &= ~Record::bit(f);
        }
        ++column;
    }
}

// ---- ModelContext: changes -----------------------------------------------------------

void ModelContext::insertRecord(std::unique_ptr<Record> record)
{
    Record *r = record.get();
    if (!r || r->m_context)
        return; // already in a context
    r->m_context = this;
    r->m_state = Record::State::Inserted;
    r->m_dirty = 0;
    r->m_loadedCollections = 0xFF; // nothing stored to read
    m_new.push_back(r);
    m_types[int(r->recordType())].records.push_back(std::move(record));
    // Owners linked before insertion already list the record; make sure the
    // ends agree for links set while detached.
    const auto &fields = r->schema().fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].kind != FieldKind::Link)
            continue;
        if (Record *owner = r->linkTarget(int(i))) {
            auto &c = owner->collectionRef(fields[i].inverseCollection);
            if (std::find(c.begin(), c.end(), r) == c.end())
                c.push_back(r);
        }
    }
    scheduleChanged();
}

void ModelContext::willChange(Record *r)
{
    if (m_loading || r->m_state != Record::State::Persistent || r->m_saved)
        return;
    const RecordLayout &l = recordLayout(r->m_type);
    auto saved = std::make_unique<Record::Saved>();
    saved->type = r->m_type;
    saved->data = RecordSlots::allocate(l);
    RecordSlots::copy(l, saved->data, r->m_data);
    saved->null = r->m_null;
    saved->pending = r->m_pending;
    r->m_saved = std::move(saved);
    m_touched.push_back(r);
}

void ModelContext::didWrite(Record *r, int field)
{
    if (m_loading)
        return;
    emit fieldWritten(r, field);
    scheduleChanged();
}

void ModelContext::didChangeCollection(Record *owner, int collection)
{
    if (m_loading)
        return;
    emit collectionChanged(owner, collection);
    scheduleChanged();
}

void ModelContext::scheduleChanged()
{
    if (m_changePending || m_loading)
        return;
    m_changePending = true;
    // Queued to whatever thread the context lives in when the change happens.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_changePending = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

void ModelContext::deleteRecord(Record *r)
{
    if (!r || r->m_context != this)
        return;
    if (r->m_state != Record::State::Inserted && r->m_state != Record::State::Persistent)
        return; // already deleted: nothing to do
    // What it owns goes with it, read or not.
    for (std::size_t c = 0; c < r->schema().collections.size(); ++c)
        if (!(r->m_loadedCollections & (1u << c)))
            loadCollection(r, int(c));
    // Its details stay readable once its row is gone.
    if (const std::uint32_t details = r->m_pending & detailFields(r->recordType()))
        loadDetails(r, details);
    willChange(r);
    if (r->m_state == Record::State::Inserted) {
        r->m_state = Record::State::Removed;
        m_new.erase(std::remove(m_new.begin(), m_new.end(), r), m_new.end());
    } else {
        r->m_state = Record::State::Deleted;
        m_deleted.push_back(r);
    }
    // Cascade to everything this record owns.
    for (std::size_t c = 0; c < r->schema().collections.size(); ++c) {
        const std::vector<Record *> children = r->m_collections ? r->m_collections[c] : std::vector<Record *>();
        for (Record *child : children)
            deleteRecord(child);
    }
    // Leave the owners' collections; the link itself stays readable.
    const auto &fields = r->schema().fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].kind != FieldKind::Link)
            continue;
        if (Record *owner = r->linkTarget(int(i))) {
            auto &c = owner->collectionRef(fields[i].inverseCollection);
            c.erase(std::remove(c.begin(), c.end(), r), c.end());
            didChangeCollection(owner, fields[i].inverseCollection);
        }
    }
    scheduleChanged();
}

void ModelContext::deleteCascading(Vehicle *vehicle)
{
    if (!vehicle)
        return;
    for (MaintenanceEvent *e : vehicle->maintenanceEvents())
        deleteCascading(e);
    for (InventoryItem *i : vehicle->inventoryItems())
        deleteCascading(i);
    for (Record *r : vehicle->collection(Vehicle::C_fuelEntries)) deleteRecord(r);
    for (Record *r : vehicle->collection(Vehicle::C_complianceRecords)) deleteRecord(r);
    for (Record *r : vehicle->collection(Vehicle::C_diagnosticReadings)) deleteRecord(r);
    for (Record *r : vehicle->collection(Vehicle::C_obdSessions)) deleteRecord(r);
    for (Record *r : vehicle->collection(Vehicle::C_shoppingListItems)) deleteRecord(r);
    for (Record *r : vehicle->collection(Vehicle::C_plannedMaintenance)) deleteRecord(r);
    deleteRecord(vehicle);
}

void ModelContext::deleteCascading(MaintenanceEvent *event)
{
    if (!event)
        return;
    for (InventoryUsage *u : event->usages())
        deleteRecord(u);
    deleteRecord(event);
}

void ModelContext::deleteCascading(InventoryItem *item)
{
    if (!item)
        return;
    for (InventoryUsage *u : item->usages())
        deleteRecord(u);
    deleteRecord(item);
}

bool ModelContext::hasChanges() const
{
    if (!m_new.empty() || !m_deleted.empty())
        return true;
    for (Record *r : m_touched)
        if (r->m_dirty)
            return true;
    return false;
}

// ---- ModelContext: saving ---------------------------------------------------------------

namespace {

// Rows of one type a single INSERT writes: within the 999 parameters every
// build of SQLite takes.
int rowsPerInsert(const TypeSpec &s) { return std::clamp(999 / int(s.fields.size() + 1), 1, 32); }

QByteArray insertSql(const TypeSpec &s, int rows)
{
    QByteArray sql = "INSERT INTO " + quoted(s.table) + " (pk";
    QByteArray row = "(?";
    for (const FieldSpec &f : s.fields) {
        sql += ", " + quoted(f.column);
        row += ", ?";
    }
    row += ')';
    sql += ") VALUES " + row;
    for (int k = 1; k < rows; ++k)
        sql += ", " + row;
    return sql;
}

} // namespace

void ModelContext::writeInserts(const std::vector<Record *> &records, TextBinds &texts)
{
    // Rows go in a few dozen to a statement, with the keys the store would
    // give them itself: one above the largest it ever gave in the table.
    for (std::size_t begin = 0; begin < records.size();) {
        const TypeSpec &s = records[begin]->schema();
        std::size_t end = begin;
        while (end < records.size() && records[end]->recordType() == s.type)
            ++end;

        qint64 last = 0;
        {
            sqlite3_stmt *st = statement("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0), "
                                         "coalesce((SELECT max(pk) FROM " + quoted(s.table) + "), 0))");
            Statement guard{st};
            sqlite3_bind_text(st, 1, s.table, -1, SQLITE_STATIC);
            if (sqlite3_step(st) != SQLITE_ROW)
                fail(m_db, "write");
            last = sqlite3_column_int64(st, 0);
        }
        if (last > std::numeric_limits<qint64>::max() - qint64(end - begin))
            throw StoreError("database or disk is full");

        const int fullRows = rowsPerInsert(s);
        while (begin < end) {
            const int rows = int(std::min<std::size_t>(end - begin, std::size_t(fullRows)));
            // Both statements are prepared once and serve every save after.
            sqlite3_stmt *&st = rows == fullRows ? m_insertStatements[int(s.type)]
                                                 : m_singleInsertStatements[int(s.type)]; // the rest one by one
            if (!st)
                st = statement(insertSql(s, rows == fullRows ? rows : 1));
            const int rowsNow = rows == fullRows ? rows : 1;
            Statement guard{st};
            texts.clear();
            int idx = 1;
            for (int k = 0; k < rowsNow; ++k) {
                Record *r = records[begin + std::size_t(k)];
                r->m_key = ++last;
                if (sqlite3_bind_int64(st, idx++, r->m_key) != SQLITE_OK)
                    fail(m_db, "bind");
                for (std::size_t i = 0; i < s.fields.size(); ++i)
                    RowBatch::bindField(m_db, st, idx++, s.fields[i], *r, int(i), texts);
            }
            texts.bind(m_db, st);
            step(m_db, st);
            begin += std::size_t(rowsNow);
        }
    }
}

void ModelContext::writeUpdate(Record *r, TextBinds &texts)
{
    const TypeSpec &s = r->schema();
    if (!r->m_dirty)
        return;
    // Only the written fields; a blob not read yet was not written either.
    sqlite3_stmt *&st = m_updateStatements[{int(s.type), r->m_dirty}];
    if (!st) {
        QByteArray sql = "UPDATE " + quoted(s.table) + " SET ";
        bool first = true;
        for (std::size_t i = 0; i < s.fields.size(); ++i) {
            if (!(r->m_dirty & bit(int(i))))
                continue;
            sql += (first ? "" : ", ") + quoted(s.fields[i].column) + " = ?";
            first = false;
        }
        sql += " WHERE pk = ?";
        st = statement(sql);
    }
    Statement guard{st};
    texts.clear();
    int idx = 1;
    for (std::size_t i = 0; i < s.fields.size(); ++i)
        if (r->m_dirty & bit(int(i)))
            RowBatch::bindField(m_db, st, idx++, s.fields[i], *r, int(i), texts);
    texts.bind(m_db, st);
    sqlite3_bind_int64(st, idx, r->m_key);
    step(m_db, st);
    if (sqlite3_changes(m_db) == 0)
        throw StoreError("A record was removed from the store by another program, so the change "
                         "could not be saved.");
}

void ModelContext::writeDelete(Record *r)
{
    const QByteArray sql = "DELETE FROM " + quoted(r->schema().table) + " WHERE pk = ?";
    sqlite3_stmt *st = statement(sql);
    Statement guard{st};
    sqlite3_bind_int64(st, 1, r->m_key);
    step(m_db, st);
    if (sqlite3_changes(m_db) == 0)
        throw StoreError("A record was removed from the store by another program, so it could "
                         "not be deleted.");
}

void ModelContext::save()
{
    if (!hasChanges())
        return;
    // Records inserted in this unit get their keys in the transaction; a
    // failure hands them back without one. Owners go before what they own.
    const auto byType = [](Record *a, Record *b) { return int(a->recordType()) < int(b->recordType()); };
    std::vector<Record *> sorted;
    if (!std::is_sorted(m_new.begin(), m_new.end(), byType)) {
        sorted = m_new;
        std::stable_sort(sorted.begin(), sorted.end(), byType);
    }
    const std::vector<Record *> &inserted = sorted.empty() ? m_new : sorted;
    TextBinds texts;
    // Inside a transaction of the connection's owner (StoreWriteConnection)
    // the save is a savepoint of it, undone alone on failure, unless it joins
    // that transaction outright.
    const bool owned = !sqlite3_get_autocommit(m_db);
    const bool savepoint = owned && !m_savesJoinTransaction;
    if (!owned)
        m_transactionSpoiled = false; // that transaction is over
    else if (m_transactionSpoiled)
        throw StoreError("The changes could not be saved: an earlier save failed and was not undone.");
    try {
        if (!owned)
            exec(m_db, "BEGIN IMMEDIATE");
        else if (savepoint)
            exec(m_db, "SAVEPOINT context_save");
        try {
            for (Record *r : m_deleted)
                writeDelete(r);
            writeInserts(inserted, texts);
            for (Record *r : m_touched)
                if (r->m_state == Record::State::Persistent && r->m_dirty)
                    writeUpdate(r, texts);
            // The counts of the tables this save added rows to or removed rows from.
            std::array<qint64, kRecordTypeCount> delta{};
            std::array<bool, kRecordTypeCount> counted{};
            for (Record *r : inserted) {
                ++delta[int(r->recordType())];
                counted[int(r->recordType())] = true;
            }
            for (Record *r : m_deleted) {
                --delta[int(r->recordType())];
                counted[int(r->recordType())] = true;
            }
            for (int t = 0; t < kRecordTypeCount; ++t) {
                if (!counted[t] || m_types[t].storedCount < 0)
                    continue;
                sqlite3_stmt *st = statement("UPDATE " + quoted(kCountTable) + " SET rowCount = ?, lastKey = "
                                             "coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?2), 0) "
                                             "WHERE tableName = ?2");
                Statement guard{st};
                sqlite3_bind_int64(st, 1, m_types[t].storedCount + delta[t]);
                sqlite3_bind_text(st, 2, typeSpec(RecordType(t)).table, -1, SQLITE_STATIC);
                step(m_db, st);
            }
            if (!owned)
                exec(m_db, "COMMIT");
            else if (savepoint)
                exec(m_db, "RELEASE context_save");
        } catch (...) {
            if (!owned)
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            else if (savepoint)
                sqlite3_exec(m_db, "ROLLBACK TO context_save; RELEASE context_save", nullptr, nullptr, nullptr);
            else
                m_transactionSpoiled = true;
            throw;
        }
    } catch (const StoreError &e) {
        for (Record *r : inserted)
            r->m_key = 0;
        rollback();
        throw StoreError(std::string("The changes could not be saved: ") + e.what());
    }

    // The identity map takes the new keys (each above every key read so far)
    // and lets go of the removed ones.
    {
        std::array<std::size_t, kRecordTypeCount> added{};
        for (Record *r : inserted)
            ++added[int(r->recordType())];
        for (int t = 0; t < kRecordTypeCount; ++t) {
            auto &byKey = m_types[t].byKey;
            if (byKey.size() + added[t] > byKey.capacity()) // room for a large import, and no more
                byKey.reserve(std::max(byKey.size() + added[t], 2 * byKey.capacity()));
        }
    }
    for (Record *r : inserted) {
        TypeStore &store = m_types[int(r->recordType())];
        store.byKey.emplace_back(r->m_key, r);
        if (store.storedCount >= 0)
            ++store.storedCount;
    }
    for (auto &store : m_types)
        if (!std::is_sorted(store.byKey.begin(), store.byKey.end()))
            std::sort(store.byKey.begin(), store.byKey.end());
    for (Record *r : m_deleted) {
        TypeStore &store = m_types[int(r->recordType())];
        auto &byKey = store.byKey;
        auto it = std::lower_bound(byKey.begin(), byKey.end(), std::pair<qint64, Record *>(r->m_key, nullptr));
        if (it != byKey.end() && it->first == r->m_key)
            byKey.erase(it);
        if (store.storedCount > 0)
            --store.storedCount;
    }
    for (Record *r : m_new)
        r->m_state = Record::State::Persistent;
    for (Record *r : m_deleted)
        r->m_state = Record::State::Removed;
    // Only what this save wrote needs its bookkeeping cleared: a save costs
    // what changed, not the size of the store.
    for (const auto *list : {&m_new, &m_touched}) {
        for (Record *r : *list) {
            r->m_dirty = 0;
            r->m_saved.reset();
            if (r->m_state != Record::State::Persistent)
                continue;
            // Saved attachments and large texts go back to the file; they are
            // read again when needed.
            const auto &fields = r->schema().fields;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const int f = int(i);
                if (fields[i].kind == FieldKind::Blob && !r->isNull(f)) {
                    RecordSlots::write(*r, f, Value());
                    r->m_pending |= Record::bit(f);
                } else if (fields[i].deferred && !(r->m_pending & Record::bit(f))) {
                    RecordSlots::write(*r, f, Value(QString()));
                    r->m_pending |= Record::bit(f);
                }
            }
        }
    }
    m_new.clear();
    m_deleted.clear();
    m_touched.clear();
    scheduleChanged();
    emit saved();
}

void ModelContext::rollback()
{
    for (Record *r : m_new) {
        r->m_state = Record::State::Removed;
        r->m_key = 0;
    }
    for (Record *r : m_touched) {
        if (r->m_saved) {
            RecordSlots::copy(recordLayout(r->m_type), r->m_data, r->m_saved->data);
            r->m_null = r->m_saved->null;
            r->m_pending = r->m_saved->pending;
            r->m_saved.reset();
            r->touchRevision();
        }
        if (r->m_state == Record::State::Deleted)
            r->m_state = Record::State::Persistent;
    }
    for (Record *r : m_deleted)
        r->m_state = Record::State::Persistent;
    for (const auto *list : {&m_new, &m_touched, &m_deleted})
        for (Record *r : *list)
            r->m_dirty = 0;
    m_new.clear();
    m_touched.clear();
    m_deleted.clear();
    rebuildCollections();
    scheduleChanged();
}

void ModelContext::rereadRow(Record *r)
{
    const TypeSpec &s = r->schema();
    RowBatch batch;
    {
        sqlite3_stmt *st = selectStatement(r->recordType(), -2);
        Statement guard{st};
        sqlite3_bind_int64(st, 1, r->m_key);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            return; // gone: removals are not taken in
        if (rc != SQLITE_ROW)
            fail(m_db, "read");
        // Attachments and large texts held go back to the file, as after a save.
        for (std::size_t i = 0; i < s.fields.size(); ++i) {
            if (s.fields[i].kind == FieldKind::Blob)
                RecordSlots::write(*r, int(i), Value());
            else if (s.fields[i].deferred)
                RecordSlots::write(*r, int(i), Value(QString()));
        }
        r->m_null = 0;
        r->m_pending = 0;
        fillRow(*r, st, batch, Clock::nowMSecs());
    }
    // Links read as none; the stored owners are set again.
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
        const FieldSpec &f = s.fields[i];
        if (f.kind != FieldKind::Link)
            continue;
        Record *owner = nullptr;
        for (const RowBatch::Link &l : batch.links)
            if (l.field == int(i))
                owner = resolve(f.linkTarget, l.key);
        Record *&slot = *r->slot<Record *>(int(i));
        if (owner)
            r->m_null &= ~Record::bit(int(i));
        if (slot == owner)
            continue;
        if (slot) {
            auto &c = slot->collectionRef(f.inverseCollection);
            c.erase(std::remove(c.begin(), c.end(), r), c.end());
        }
        if (owner && !owner->isDeleted()) {
            auto &c = owner->collectionRef(f.inverseCollection);
            c.push_back(r);
            std::stable_sort(c.begin(), c.end(), keyOrder);
        }
        slot = owner;
    }
    r->touchRevision();
}

void ModelContext::takeIn(const StoreChanges &changes)
{
    if (hasChanges())
        throw StoreError("The store was changed by another connection while changes here were not saved.");
    for (const auto &[type, key] : changes.rewritten)
        if (Record *r = find(type, key); r && r->m_state == Record::State::Persistent)
            rereadRow(r);
    std::array<bool, kRecordTypeCount> grew{};
    for (int t = 0; t < kRecordTypeCount; ++t) {
        grew[t] = changes.upTo[t] > changes.after[t];
        if (!grew[t] || !m_types[t].allLoaded)
            continue;
        sqlite3_stmt *st = statement(selectSql(RecordType(t)) + " WHERE pk > ? AND pk <= ? ORDER BY pk");
        sqlite3_bind_int64(st, 1, changes.after[t]);
        sqlite3_bind_int64(st, 2, changes.upTo[t]);
        readRows(RecordType(t), st, "read");
    }
    for (TypeStore &store : m_types)
        store.storedCount = -1;
    readCounts();
    // Collections read in full may lack the added rows: those of a type read
    // whole have them now; the others are read again when next asked for.
    std::vector<std::pair<Record *, int>> grown;
    for (TypeStore &store : m_types) {
        for (const auto &record : store.records) {
            Record *r = record.get();
            if (r->m_state != Record::State::Persistent)
                continue;
            const auto &collections = r->schema().collections;
            for (std::size_t c = 0; c < collections.size(); ++c) {
                const int child = int(collections[c].childType);
                if (!grew[child] || !(r->m_loadedCollections & (1u << c)))
                    continue;
                if (!m_types[child].allLoaded)
                    r->m_loadedCollections &= std::uint8_t(~(1u << c));
                grown.emplace_back(r, int(c));
            }
        }
    }
    for (const auto &[type, key] : changes.rewritten)
        if (Record *r = find(type, key))
            for (std::size_t f = 0; f < r->schema().fields.size(); ++f)
                emit fieldWritten(r, int(f));
    for (const auto &[owner, c] : grown)
        emit collectionChanged(owner, c);
    scheduleChanged();
}

std::vector<std::unique_ptr<Record>> ModelContext::releaseSaved(RecordType type)
{
    if (hasChanges())
        throw StoreError("Records with changes not saved cannot be let go.");
    TypeStore &store = m_types[int(type)];
    const auto ownsChildren = [](const Record *r) {
        if (!r->m_collections)
            return false;
        for (std::size_t c = 0; c < r->schema().collections.size(); ++c)
            if (!r->m_collections[c].empty())
                return true;
        return false;
    };
    std::unordered_set<const Record *> released;
    std::vector<std::pair<Record *, int>> owners; // collections that held them
    const auto &fields = typeSpec(type).fields;
    for (const auto &record : store.records) {
        Record *r = record.get();
        if (r->m_state != Record::State::Persistent || ownsChildren(r))
            continue;
        released.insert(r);
        for (std::size_t f = 0; f < fields.size(); ++f)
            if (fields[f].kind == FieldKind::Link)
                if (Record *owner = r->linkTarget(int(f)))
                    if (owners.empty() || owners.back() != std::pair(owner, fields[f].inverseCollection))
                        owners.emplace_back(owner, fields[f].inverseCollection);
    }
    std::vector<std::unique_ptr<Record>> out;
    if (released.empty())
        return out;
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    const auto gone = [&released](const Record *r) { return released.count(r) != 0; };
    for (auto [owner, c] : owners) {
        std::erase_if(owner->collectionRef(c), gone);
        owner->m_loadedCollections &= std::uint8_t(~(1u << c));
    }
    std::erase_if(store.byKey, [&gone](const std::pair<qint64, Record *> &e) { return gone(e.second); });
    out.reserve(released.size());
    auto kept = store.records.begin();
    for (std::unique_ptr<Record> &r : store.records)
        (gone(r.get()) ? out.emplace_back() : *kept++) = std::move(r);
    store.records.erase(kept, store.records.end());
    store.allLoaded = false;
    return out;
}

std::vector<Record *> ModelContext::fetchAll(RecordType type) const
{
    auto *self = const_cast<ModelContext *>(this);
    self->loadAll(type);
    const TypeStore &store = m_types[int(type)];
    std::vector<Record *> out;
    out.reserve(store.records.size());
    const auto live = [](const Record *r) {
        return r->m_state == Record::State::Persistent || r->m_state == Record::State::Inserted;
    };
    // Stored rows in key order, then what was inserted since.
    for (const auto &[key, r] : store.byKey)
        if (live(r))
            out.push_back(r);
    for (const auto &r : store.records)
        if (r->m_key <= 0 && live(r.get()))
            out.push_back(r.get());
    return out;
}

int ModelContext::fetchCount(RecordType type) const
{
    const TypeStore &store = m_types[int(type)];
    if (store.allLoaded)
        return int(fetchAll(type).size());
    if (store.storedCount < 0) {
        const QByteArray sql = "SELECT count(*) FROM " + quoted(typeSpec(type).table);
        auto *self = const_cast<ModelContext *>(this);
        sqlite3_stmt *st = self->statement(sql);
        Statement guard{st};
        if (sqlite3_step(st) != SQLITE_ROW)
            fail(m_db, "count");
        self->m_types[int(type)].storedCount = sqlite3_column_int64(st, 0);
    }
    // What is stored, with this unit's inserts and deletes.
    qint64 count = store.storedCount;
    for (const Record *r : m_new)
        count += r->recordType() == type;
    for (const Record *r : m_deleted)
        count -= r->recordType() == type;
    return int(count);
}

} // namespace dulvo
