#include "Models/ModelContext.h"

#include "Platform/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>

#include <sqlite3.h>

#include <array>
#include <functional>
#include <set>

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
    const QByteArray raw = u.toRfc4122();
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

QString columnText(sqlite3_stmt *st, int col)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
    return QString::fromUtf8(p, sqlite3_column_bytes(st, col));
}

qint64 enumIndex(const FieldSpec &f, const QString &raw)
{
    for (int i = 0; i < f.enumCount; ++i)
        if (raw == QLatin1String(f.enumRaw[i]))
            return i;
    return -1;
}

QStringList parseList(const QString &json)
{
    QStringList out;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    for (const QJsonValue &v : doc.array())
        if (v.isString())
            out << v.toString();
    return out;
}

// A JSON array of strings, written by hand: this runs for every saved record.
QByteArray listJson(const QStringList &list)
{
    if (list.isEmpty())
        return QByteArrayLiteral("[]");
    QByteArray out("[");
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            out += ',';
        out += '"';
        const QByteArray utf8 = list[i].toUtf8();
        for (char c : utf8) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[(c >> 4) & 15];
                    out += hex[c & 15];
                } else {
                    out += c;
                }
            }
        }
        out += '"';
    }
    out += ']';
    return out;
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

// Reads one column into a field value. NULL in an optional field is no value
// (a row stored before the column existed reads the column's SQL default);
// NULL elsewhere, or an unreadable value, gives the field's default.
Value readColumn(sqlite3_stmt *st, int col, const FieldSpec &f, qint64 loadTime)
{
    const bool isNull = sqlite3_column_type(st, col) == SQLITE_NULL;
    if (isNull && isOptional(f.kind))
        return std::monostate();
    auto fallback = [&]() -> Value {
        switch (f.defaultKind) {
        case DefaultKind::Fixed: return f.defaultValue;
        case DefaultKind::NewUuid: return QUuid::createUuid();
        case DefaultKind::Now: return loadTime;
        case DefaultKind::Absent: return std::monostate();
        }
        return std::monostate();
    };
    if (isNull)
        return fallback();
    switch (f.kind) {
    case FieldKind::Text: case FieldKind::OptText:
        return columnText(st, col);
    case FieldKind::Int: case FieldKind::OptInt: case FieldKind::DateTime:
    case FieldKind::OptDateTime:
        return qint64(sqlite3_column_int64(st, col));
    case FieldKind::Double: case FieldKind::OptDouble:
        return sqlite3_column_double(st, col);
    case FieldKind::Bool:
        return sqlite3_column_int64(st, col) != 0;
    case FieldKind::Decimal: {
        auto d = Decimal::parse(columnText(st, col));
        return d ? Value(*d) : fallback();
    }
    case FieldKind::Uuid: case FieldKind::OptUuid: {
        const QUuid u = QUuid::fromString(columnText(st, col));
        return u.isNull() && f.kind == FieldKind::Uuid ? fallback() : (u.isNull() ? Value() : Value(u));
    }
    case FieldKind::StringList:
        return parseList(columnText(st, col));
    case FieldKind::Enum: case FieldKind::OptEnum: {
        const qint64 i = enumIndex(f, columnText(st, col));
        return i < 0 ? fallback() : Value(i);
    }
    case FieldKind::Blob: case FieldKind::Link:
        break;
    }
    return fallback();
}

void bindValue(sqlite3 *db, sqlite3_stmt *st, int idx, const FieldSpec &f, const Value &v)
{
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(v)) {
        rc = sqlite3_bind_null(st, idx);
    } else {
        switch (f.kind) {
        case FieldKind::Text: case FieldKind::OptText: {
            // The value outlives the statement step: no copy needed.
            const QString &t = std::get<QString>(v);
            const void *data = t.isNull() ? static_cast<const void *>(u"") : static_cast<const void *>(t.utf16());
            rc = sqlite3_bind_text16(st, idx, data, int(t.size() * 2), SQLITE_STATIC);
            break;
        }
        case FieldKind::Int: case FieldKind::OptInt: case FieldKind::DateTime:
        case FieldKind::OptDateTime:
            rc = sqlite3_bind_int64(st, idx, std::get<qint64>(v));
            break;
        case FieldKind::Double: case FieldKind::OptDouble:
            rc = sqlite3_bind_double(st, idx, std::get<double>(v));
            break;
        case FieldKind::Bool:
            rc = sqlite3_bind_int64(st, idx, std::get<bool>(v) ? 1 : 0);
            break;
        case FieldKind::Decimal: {
            const std::string s = std::get<Decimal>(v).toStdString();
            rc = sqlite3_bind_text(st, idx, s.data(), int(s.size()), SQLITE_TRANSIENT);
            break;
        }
        case FieldKind::Uuid: case FieldKind::OptUuid: {
            const auto text = uuidText(std::get<QUuid>(v));
            rc = sqlite3_bind_text(st, idx, text.data(), int(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case FieldKind::StringList: {
            const QByteArray b = listJson(std::get<QStringList>(v));
            rc = sqlite3_bind_text(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case FieldKind::Enum: case FieldKind::OptEnum: {
            const qint64 i = std::get<qint64>(v);
            const char *raw = (i >= 0 && i < f.enumCount) ? f.enumRaw[i] : f.enumRaw[0];
            rc = sqlite3_bind_text(st, idx, raw, -1, SQLITE_STATIC);
            break;
        }
        case FieldKind::Blob: {
            const QByteArray &b = std::get<QByteArray>(v);
            rc = sqlite3_bind_blob64(st, idx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case FieldKind::Link: {
            Record *owner = std::get<Record *>(v);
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
    std::unique_ptr<ModelContainer> c(new ModelContainer);
    c->m_path = path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray p = path.toUtf8();
    const QString where = QDir::toNativeSeparators(path);
    if (sqlite3_open_v2(p.constData(), &c->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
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
        c->m_context->load();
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
    for (int t = 0; t < kRecordTypeCount; ++t) {
        const TypeSpec &s = typeSpec(RecordType(t));
        const std::set<QByteArray> existing = columnsOf(m_db, s.table);
        for (const FieldSpec &f : s.fields)
            if (!existing.count(QByteArray(f.column)))
                return false;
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
        exec(m_db, ("PRAGMA user_version=" + QByteArray::number(kStoreFormat)).constData());
        exec(m_db, "COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// ---- ModelContext: loading ---------------------------------------------------------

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

void ModelContext::load()
{
    m_loading = true;
    const qint64 loadTime = Clock::nowMSecs();
    std::unordered_map<qint64, Record *> byKey[kRecordTypeCount];
    struct PendingLink { Record *r; int field; qint64 key; };
    std::vector<PendingLink> links;

    for (int t = 0; t < kRecordTypeCount; ++t) {
        const TypeSpec &s = typeSpec(RecordType(t));
        // Blobs stay in the file until first read; only whether one exists is loaded.
        QByteArray sql = "SELECT pk";
        for (const FieldSpec &f : s.fields) {
            if (f.kind == FieldKind::Blob)
                sql += ", " + quoted(f.column) + " IS NOT NULL";
            else
                sql += ", " + quoted(f.column);
        }
        sql += " FROM " + quoted(s.table) + " ORDER BY pk";
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            fail(m_db, "load");
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::unique_ptr<Record> rec = [&]() -> std::unique_ptr<Record> {
                switch (RecordType(t)) {
                case RecordType::Vehicle: return std::make_unique<Vehicle>();
                case RecordType::MaintenanceEvent: return std::make_unique<MaintenanceEvent>();
                case RecordType::FuelEntry: return std::make_unique<FuelEntry>();
                case RecordType::InventoryItem: return std::make_unique<InventoryItem>();
                case RecordType::InventoryUsage: return std::make_unique<InventoryUsage>();
                case RecordType::ComplianceRecord: return std::make_unique<ComplianceRecord>();
                case RecordType::DiagnosticReading: return std::make_unique<DiagnosticReading>();
                case RecordType::OBDSession: return std::make_unique<OBDSession>();
                case RecordType::ShoppingListItem: return std::make_unique<ShoppingListItem>();
                case RecordType::PlannedMaintenance: return std::make_unique<PlannedMaintenance>();
                }
                return nullptr;
            }();
            rec->m_key = sqlite3_column_int64(st, 0);
            for (std::size_t i = 0; i < s.fields.size(); ++i) {
                const FieldSpec &f = s.fields[i];
                const int col = int(i) + 1;
                if (f.kind == FieldKind::Blob) {
                    rec->m_values[i] = std::monostate();
                    if (sqlite3_column_int(st, col))
                        rec->m_blobPending |= bit(int(i));
                } else if (f.kind == FieldKind::Link) {
                    rec->m_values[i] = std::monostate();
                    if (sqlite3_column_type(st, col) != SQLITE_NULL)
                        links.push_back({rec.get(), int(i), sqlite3_column_int64(st, col)});
                } else {
                    rec->m_values[i] = readColumn(st, col, f, loadTime);
                }
            }
            rec->m_context = this;
            rec->m_state = Record::State::Persistent;
            rec->m_dirty = 0;
            byKey[t][rec->m_key] = rec.get();
            m_records[t].push_back(std::move(rec));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            fail(m_db, "load");
    }
    for (const PendingLink &l : links) {
        const FieldSpec &f = l.r->schema().fields[l.field];
        auto &map = byKey[int(f.linkTarget)];
        auto it = map.find(l.key);
        if (it != map.end())
            l.r->m_values[l.field] = it->second;
    }
    rebuildCollections();
    m_loading = false;
}

void ModelContext::rebuildCollections()
{
    for (auto &records : m_records)
        for (auto &r : records)
            for (auto &c : r->m_collections)
                c.clear();
    for (auto &records : m_records) {
        for (auto &r : records) {
            if (r->m_state != Record::State::Persistent && r->m_state != Record::State::Inserted)
                continue;
            const auto &fields = r->schema().fields;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].kind != FieldKind::Link)
                    continue;
                Record *owner = r->linkTarget(int(i));
                if (owner && !owner->isDeleted() && owner->m_state != Record::State::Detached)
                    owner->m_collections[fields[i].inverseCollection].push_back(r.get());
            }
        }
    }
}

QByteArray ModelContext::loadBlob(const Record *r, int field)
{
    if (r->m_key <= 0)
        return {};
    const TypeSpec &s = r->schema();
    const QByteArray sql = "SELECT " + quoted(s.fields[field].column) + " FROM " + quoted(s.table) + " WHERE pk = ?";
    sqlite3_stmt *st = statement(sql);
    Statement guard{st};
    sqlite3_bind_int64(st, 1, r->m_key);
    if (sqlite3_step(st) != SQLITE_ROW || sqlite3_column_type(st, 0) == SQLITE_NULL)
        return {};
    const auto *p = static_cast<const char *>(sqlite3_column_blob(st, 0));
    QByteArray out(p, sqlite3_column_bytes(st, 0));
    if (out.isNull())
        out = QByteArray("");
    return out;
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
    m_new.push_back(r);
    m_records[int(r->recordType())].push_back(std::move(record));
    // Owners linked before insertion already list the record; make sure the
    // ends agree for links set while detached.
    const auto &fields = r->schema().fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].kind != FieldKind::Link)
            continue;
        if (Record *owner = r->linkTarget(int(i))) {
            auto &c = owner->m_collections[fields[i].inverseCollection];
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
    r->m_saved = std::make_unique<std::vector<Value>>(r->m_values);
    r->m_savedBlobPending = r->m_blobPending;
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
    QTimer::singleShot(0, this, [this] {
        m_changePending = false;
        emit changed();
    });
}

void ModelContext::deleteRecord(Record *r)
{
    if (!r || r->m_context != this)
        return;
    if (r->m_state != Record::State::Inserted && r->m_state != Record::State::Persistent)
        return; // already deleted: nothing to do
    willChange(r);
    if (r->m_state == Record::State::Inserted) {
        r->m_state = Record::State::Removed;
        m_new.erase(std::remove(m_new.begin(), m_new.end(), r), m_new.end());
    } else {
        r->m_state = Record::State::Deleted;
        m_deleted.push_back(r);
    }
    // Cascade to everything this record owns.
    for (std::size_t c = 0; c < r->m_collections.size(); ++c) {
        const std::vector<Record *> children = r->m_collections[c];
        for (Record *child : children)
            deleteRecord(child);
    }
    // Leave the owners' collections; the link itself stays readable.
    const auto &fields = r->schema().fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].kind != FieldKind::Link)
            continue;
        if (Record *owner = r->linkTarget(int(i))) {
            auto &c = owner->m_collections[fields[i].inverseCollection];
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

void ModelContext::writeInsert(Record *r)
{
    const TypeSpec &s = r->schema();
    sqlite3_stmt *&st = m_insertStatements[int(s.type)];
    if (!st) {
        QByteArray sql = "INSERT INTO " + quoted(s.table) + " (";
        QByteArray params;
        for (std::size_t i = 0; i < s.fields.size(); ++i) {
            sql += (i ? ", " : "") + quoted(s.fields[i].column);
            params += i ? ", ?" : "?";
        }
        sql += ") VALUES (" + params + ")";
        st = statement(sql);
    }
    Statement guard{st};
    for (std::size_t i = 0; i < s.fields.size(); ++i)
        bindValue(m_db, st, int(i) + 1, s.fields[i], r->m_values[i]);
    step(m_db, st);
    r->m_key = sqlite3_last_insert_rowid(m_db);
}

void ModelContext::writeUpdate(Record *r)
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
    int idx = 1;
    for (std::size_t i = 0; i < s.fields.size(); ++i)
        if (r->m_dirty & bit(int(i)))
            bindValue(m_db, st, idx++, s.fields[i], r->m_values[i]);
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
    // failure hands them back without one.
    std::vector<Record *> inserted = m_new;
    std::stable_sort(inserted.begin(), inserted.end(), [](Record *a, Record *b) {
        return int(a->recordType()) < int(b->recordType()); // owners before what they own
    });
    try {
        exec(m_db, "BEGIN IMMEDIATE");
        try {
            for (Record *r : m_deleted)
                writeDelete(r);
            for (Record *r : inserted)
                writeInsert(r);
            for (Record *r : m_touched)
                if (r->m_state == Record::State::Persistent && r->m_dirty)
                    writeUpdate(r);
            exec(m_db, "COMMIT");
        } catch (...) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (const StoreError &e) {
        for (Record *r : inserted)
            r->m_key = 0;
        rollback();
        throw StoreError(std::string("The changes could not be saved: ") + e.what());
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
            // Saved attachments go back to the file; they are read again when needed.
            const auto &fields = r->schema().fields;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].kind == FieldKind::Blob
                    && std::holds_alternative<QByteArray>(r->m_values[i])) {
                    r->m_values[i] = std::monostate();
                    r->m_blobPending |= bit(int(i));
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
            r->m_values = std::move(*r->m_saved);
            r->m_blobPending = r->m_savedBlobPending;
            r->m_saved.reset();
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

std::vector<Record *> ModelContext::fetchAll(RecordType type) const
{
    std::vector<Record *> out;
    const auto &records = m_records[int(type)];
    out.reserve(records.size());
    for (const auto &r : records)
        if (r->m_state == Record::State::Persistent || r->m_state == Record::State::Inserted)
            out.push_back(r.get());
    return out;
}

int ModelContext::fetchCount(RecordType type) const { return int(fetchAll(type).size()); }

} // namespace dulvo
