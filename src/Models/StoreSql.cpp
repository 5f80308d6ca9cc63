// The store engine's shared helpers (declared in StoreSql.h).

#include "Models/StoreSql.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <cerrno>
#include <cstring>

namespace dulvo::storesql {

QByteArray quoted(const char *name) { return QByteArray("\"") + name + "\""; }

std::string failureReason(sqlite3 *db, const char *fallback)
{
    const int code = sqlite3_extended_errcode(db) & 0xff;
    const int systemError = sqlite3_system_errno(db);
    if ((code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN) && systemError != 0)
        return qt_error_string(systemError).toStdString();
    // SQLite keeps no system error for a write the disk had no room for.
    if (code == SQLITE_FULL)
        return qt_error_string(ENOSPC).toStdString();
    return fallback ? fallback : sqlite3_errmsg(db);
}

[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    if (!db)
        throw StoreError(std::string(what) + ": no database");
    // A refusal of the disk is said as the system says it ("No space left
    // on device"), as every other write of the app says it; the step that
    // met it adds nothing for the user.
    const int code = sqlite3_extended_errcode(db) & 0xff;
    if (code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN)
        throw StoreError(failureReason(db, nullptr));
    throw StoreError(std::string(what) + ": " + failureReason(db, nullptr));
}

void exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = failureReason(db, err ? err : "unknown error");
        sqlite3_free(err);
        throw StoreError(msg);
    }
}

QUuid stableIdOfRow(const char *table, qint64 key)
{
    static const QUuid kRows(QStringLiteral("{6c1d7a4e-3f0b-4f7e-9a51-2d8c0b7e5f13}"));
    return QUuid::createUuidV5(kRows, QByteArray(table) + ':' + QByteArray::number(key));
}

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

std::array<char, 36> uuidText(const QUuid &u)
{
    // Two digits a byte from a table, in the RFC 4122 byte order, taken
    // from the fields without an allocation.
    static constexpr auto pairs = [] {
        constexpr char hex[] = "0123456789ABCDEF";
        std::array<char, 512> t{};
        for (int b = 0; b < 256; ++b) {
            t[std::size_t(2 * b)] = hex[b >> 4];
            t[std::size_t(2 * b + 1)] = hex[b & 15];
        }
        return t;
    }();
    std::array<char, 36> out{};
    const auto put = [&](int at, unsigned byte) { std::memcpy(out.data() + at, pairs.data() + 2 * (byte & 0xFF), 2); };
    put(0, u.data1 >> 24);
    put(2, u.data1 >> 16);
    put(4, u.data1 >> 8);
    put(6, u.data1);
    out[8] = '-';
    put(9, u.data2 >> 8);
    put(11, u.data2);
    out[13] = '-';
    put(14, u.data3 >> 8);
    put(16, u.data3);
    out[18] = '-';
    put(19, u.data4[0]);
    put(21, u.data4[1]);
    out[23] = '-';
    for (int i = 2; i < 8; ++i)
        put(24 + 2 * (i - 2), u.data4[i]);
    return out;
}

int decimalText(long long coefficient, int exponent, char *out)
{
    // Plain, with no exponent and no trailing zeros after the point, as
    // Decimal::toStdString() writes any value: "1.5", "1000", "0.05", "0".
    if (exponent > 30 || exponent < -30)
        return 0;
    unsigned long long magnitude = coefficient < 0 ? 0ULL - static_cast<unsigned long long>(coefficient)
                                                   : static_cast<unsigned long long>(coefficient);
    if (magnitude == 0) {
        out[0] = '0';
        return 1;
    }
    while (exponent < 0 && magnitude % 10 == 0) {
        magnitude /= 10;
        ++exponent;
    }
    char digits[24];
    int count = 0;
    for (; magnitude > 0; magnitude /= 10)
        digits[count++] = char('0' + magnitude % 10);
    int n = 0;
    if (coefficient < 0)
        out[n++] = '-';
    const int fraction = exponent < 0 ? -exponent : 0;
    if (fraction >= count) {
        out[n++] = '0';
        out[n++] = '.';
        for (int k = count; k < fraction; ++k)
            out[n++] = '0';
        while (count > 0)
            out[n++] = digits[--count];
        return n;
    }
    for (int k = count - 1; k >= 0; --k) {
        if (k + 1 == fraction)
            out[n++] = '.';
        out[n++] = digits[k];
    }
    for (int k = 0; k < exponent; ++k)
        out[n++] = '0';
    return n;
}

QStringList parseList(QByteArrayView json)
{
    QStringList out;
    // The JSON reader drops a zero-width no-break space written as itself
    // at the start of a text (it takes it for a byte order mark). Such bytes
    // can only stand inside a text here, where an escape means the same.
    QByteArray escaped;
    if (json.contains("\xEF\xBB\xBF")) {
        escaped = json.toByteArray().replace("\xEF\xBB\xBF", "\\ufeff");
        json = escaped;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()));
    for (const QJsonValue &v : doc.array())
        if (v.isString())
            out << v.toString();
    return out;
}

FieldMask detailFields(RecordType type)
{
    static const auto masks = [] {
        std::array<FieldMask, kRecordTypeCount> m{};
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const auto &fields = typeSpec(RecordType(t)).fields;
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i].detail)
                    m[t] |= FieldMask(1) << i;
        }
        return m;
    }();
    return masks[int(type)];
}

const std::vector<int> &linkFields(RecordType type)
{
    static const auto links = [] {
        std::array<std::vector<int>, kRecordTypeCount> out;
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const auto &fields = typeSpec(RecordType(t)).fields;
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i].kind == FieldKind::Link)
                    out[std::size_t(t)].push_back(int(i));
        }
        return out;
    }();
    return links[std::size_t(type)];
}

QByteArray listIndexName(const TypeSpec &s) { return QByteArray(s.table) + "_list"; }

bool isListed(const FieldSpec &f) { return !f.detail && !f.deferred && f.kind != FieldKind::Blob; }

QByteArray selectColumns(RecordType type)
{
    const TypeSpec &s = typeSpec(type);
    // Blobs and large texts stay in the file until first read; only whether
    // one exists is read. typeof() reads that from the row's header, where
    // IS NOT NULL would read the whole value (a photo, a receipt) first.
    QByteArray sql = "pk";
    for (const FieldSpec &f : s.fields) {
        if (f.kind == FieldKind::Blob || f.deferred)
            sql += ", typeof(" + quoted(f.column) + ") != 'null'";
        else if (f.detail)
            sql += ", NULL"; // read when the record is looked at
        else
            sql += ", " + quoted(f.column);
    }
    return sql;
}

QByteArray beforeTable(const TypeSpec &s) { return quoted((QByteArray(s.table) + "_before").constData()); }

QByteArray rowColumns(const TypeSpec &s)
{
    QByteArray columns = "pk";
    for (const FieldSpec &f : s.fields)
        columns += ", " + quoted(f.column);
    return columns;
}

QByteArray beforeTableDefinition(const TypeSpec &s)
{
    // No links checked here: a before-image may outlive its owner's row
    // while it waits to be taken out.
    QByteArray sql = "CREATE TABLE IF NOT EXISTS " + beforeTable(s) + " (writer INTEGER NOT NULL, pk INTEGER PRIMARY KEY";
    for (const FieldSpec &f : s.fields)
        sql += ", " + quoted(f.column);
    return sql + ")";
}

QByteArray rowsSql(const TypeSpec &s, const QByteArray &columns, const QByteArray &where, bool overlay,
                   const QByteArray &indexedBy)
{
    QByteArray live = "SELECT " + columns + " FROM " + quoted(s.table);
    if (!overlay) {
        if (!indexedBy.isEmpty())
            live += " INDEXED BY " + quoted(indexedBy.constData());
        return live + " WHERE " + where;
    }
    const QByteArray open = "writer IN (SELECT writer FROM " + quoted(kLongWriteTable) + ")";
    return live + " WHERE (" + where + ") AND pk NOT IN (SELECT pk FROM " + beforeTable(s) + " WHERE " + open
         + ") UNION ALL SELECT " + columns + " FROM " + beforeTable(s) + " WHERE (" + where + ") AND " + open;
}

bool keyOrder(const Record *a, const Record *b)
{
    // Stored rows in key order, then records not saved yet in the order they came.
    const qint64 ka = a->storeKey(), kb = b->storeKey();
    if ((ka > 0) != (kb > 0))
        return ka > 0;
    return ka > 0 && ka < kb;
}

} // namespace dulvo::storesql
