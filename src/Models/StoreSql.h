#pragma once

// The store engine's own helpers, shared by its parts (ModelContainer.cpp,
// Schema.cpp, ModelContextReads.cpp, ModelContextWrites.cpp,
// ModelContextTakeIn.cpp): SQL text and statements, the stored text of
// identifiers, the row counts table, which fields a list reads, and the row
// types that reads fill and writes bind. Private to src/Models.

#include "Models/ModelContext.h"
#include "Models/Utf8Text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QStringEncoder>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dulvo {

namespace storesql {

QByteArray quoted(const char *name);

// Why the last call on `db` failed: for a refusal of the disk the system's
// reason ("No space left on device", also for a full disk, where SQLite
// keeps none), as every other write of the app says it, not "disk I/O
// error" or "database or disk is full"; else `fallback`, or SQLite's message
// without one.
std::string failureReason(sqlite3 *db, const char *fallback = nullptr);
[[noreturn]] void fail(sqlite3 *db, const char *what);

void exec(sqlite3 *db, const char *sql);

// Upper-case hyphenated form, written straight into a buffer.
std::array<char, 36> uuidText(const QUuid &u);
// The identifier that text in the form uuidText() writes stands for (either
// letter case); any other form goes through QUuid's own reader, which also
// takes braces. A null QUuid when it is none.
QUuid uuidFromText(QByteArrayView text);
// What a row whose identifier is unreadable or the nil one (written before
// such identifiers were refused) reads as: the same identifier every time,
// made from its table and its row, so every read, backup and envelope names
// it alike.
QUuid stableIdOfRow(const char *table, qint64 key);

QStringList parseList(QByteArrayView json);

// An amount's stored text (Decimal::toStdString()) from its parts
// (DecimalSlot::parts()), written into `out` (at least 64 bytes); its
// length, or 0 when the parts are too far apart to write here.
int decimalText(long long coefficient, int exponent, char *out);

// Short texts repeat from row to row (currencies, workshops, job lists): rows
// read together share one copy of each.
// A vehicle's texts are its own (make, plate, identification number) and
// vehicles are read first of all, so their rows skip the sharing.
struct Interner {
    static constexpr qsizetype kMaxBytes = 64;
    static constexpr qsizetype kMaxEntries = 256;
    bool enabled = true;
    QHash<QByteArray, TextSlot> texts[kMaxFields];
    QHash<QByteArray, TextListSlot> lists[kMaxFields];

    TextSlot text(int field, QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return TextSlot();
        if (!enabled || bytes.size() > kMaxBytes)
            return TextSlot(textFromUtf8(bytes));
        auto &cache = texts[field];
        const QByteArray key = QByteArray::fromRawData(bytes.data(), bytes.size());
        auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
        TextSlot value(textFromUtf8(bytes));
        if (cache.size() < kMaxEntries)
            cache.insert(bytes.toByteArray(), value);
        return value;
    }

    TextListSlot list(int field, QByteArrayView bytes)
    {
        if (bytes.size() <= 2)
            return TextListSlot(bytes == "[]" ? QStringList() : parseList(bytes));
        if (bytes.size() > kMaxBytes * 4)
            return TextListSlot(parseList(bytes));
        auto &cache = lists[field];
        const QByteArray key = QByteArray::fromRawData(bytes.data(), bytes.size());
        auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
        TextListSlot value(parseList(bytes));
        if (cache.size() < kMaxEntries)
            cache.insert(bytes.toByteArray(), value);
        return value;
    }
};

// Binds one field of a record; text is bound without a copy, the record
// outliving the statement's step.
struct Statement {
    sqlite3_stmt *st;
    ~Statement() { sqlite3_reset(st); sqlite3_clear_bindings(st); }
};
// The same for a statement whose every parameter is bound at each use: its
// bindings are left to be bound over.
struct FullyBoundStatement {
    sqlite3_stmt *st;
    ~FullyBoundStatement() { sqlite3_reset(st); }
};

// One read transaction around several statements, so they read one state
// of the store; none is begun on a connection already in one (its
// statements share its snapshot already).
class ReadSnapshot {
public:
    explicit ReadSnapshot(sqlite3 *db) : m_db(db && sqlite3_get_autocommit(db) ? db : nullptr)
    {
        if (m_db)
            exec(m_db, "BEGIN");
    }
    ~ReadSnapshot()
    {
        if (m_db)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

    void end()
    {
        sqlite3 *db = std::exchange(m_db, nullptr);
        if (db && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            fail(db, "read");
        }
    }

private:
    sqlite3 *m_db;
};


// Rows per record table, kept in the file so opening reads the counts instead
// of scanning the tables. The engine writes a table's count with each save
// that adds or removes its rows, with the table's last row identifier then;
// a trigger counts deletes made by anyone else, and rows added by anyone else
// show as a newer last identifier, which has the table counted afresh.
constexpr const char *kCountTable = "RecordCount";

// The rows a long write (an import) committed a piece at a time and has not
// kept yet: one row per piece, the keys (afterKey, upToKey] of one table.
// Other connections' lists leave them out, reading the pieces of a table by
// the index in key order.
constexpr const char *kProvisionalTable = "ProvisionalRows";
constexpr const char *kProvisionalIndex = "ProvisionalRows_pieces"; // with each piece's writer
constexpr const char *kOldProvisionalIndex = "ProvisionalRows_ranges"; // without it: dropped

// A long write that changes stored rows (a companion merge, a repair of many
// records) keeps, in the piece that first changes a row, the row as it was
// in the before-image table of its record table (beforeTable), and names
// itself in kLongWriteTable while it is open. Other connections read a row it
// changed from its before-image meanwhile (rowsSql with `overlay`); its last
// piece takes its name out, which keeps every change at once (its
// before-images are then stale and taken out a piece at a time); a write
// found open at start is undone from them.
constexpr const char *kLongWriteTable = "OpenLongWrites";
QByteArray beforeTable(const TypeSpec &s); // quoted
// The columns of a before-image table: the writer's number, then the row's own.
QByteArray beforeTableDefinition(const TypeSpec &s);
// The row's own columns: pk, then every field's, in schema order.
QByteArray rowColumns(const TypeSpec &s);

// The fields of a type read only when one record is looked at.
FieldMask detailFields(RecordType type);
// The links of a type (its fields of FieldKind::Link), in the schema's order.
const std::vector<int> &linkFields(RecordType type);

// A type with detail fields is listed from an index of the fields its list
// shows, so that listing reads none of its rows (a vehicle's row holds its
// photo, which gives each row a page of its own).
QByteArray listIndexName(const TypeSpec &s);

bool isListed(const FieldSpec &f);

// What a SELECT of a type's rows reads (after "SELECT").
QByteArray selectColumns(RecordType type);

// "SELECT <columns> FROM <table> WHERE <where>": with `overlay`, the rows
// as other connections see them while a long write that changes stored rows
// is open, each such row from its before-image. `where` names its parameters
// by number (?1, ?2), as the two halves share them; `indexedBy`, an index of
// the table to read from when not overlaid. ORDER BY may follow.
QByteArray rowsSql(const TypeSpec &s, const QByteArray &columns, const QByteArray &where, bool overlay,
                   const QByteArray &indexedBy = {});

bool keyOrder(const Record *a, const Record *b);

} // namespace storesql

// The texts of one statement's parameters in UTF-8, the store's own
// encoding, kept until the statement has run: SQLite takes them as they
// are, with no copy or conversion of its own. Kept from row to row, so
// binding a row makes no allocation.
struct ModelContext::TextBinds {
    QByteArray bytes; // its room: the texts are its first `used` bytes
    qsizetype used = 0;
    struct Param {
        int index;
        qsizetype from, size;
    };
    std::vector<Param> params;
    QStringEncoder encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};

    qsizetype size() const { return used; }
    void clear()
    {
        used = 0; // keeps the room
        params.clear();
    }
    // Where `more` bytes after the texts go.
    char *room(qsizetype more)
    {
        if (bytes.size() < used + more)
            bytes.resize(std::max(used + more, 2 * bytes.size()));
        return bytes.data() + used;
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
        char *out = this->room(room);
        // Most texts are ASCII: copied as they are, the rest encoded.
        const char16_t *units = reinterpret_cast<const char16_t *>(text.data());
        const qsizetype ascii = asciiPrefix(units, text.size(), out);
        char *end = ascii == text.size() ? out + ascii : encoder.appendToBuffer(out + ascii, text.sliced(ascii));
        used = end - bytes.constData();
    }
    void append(QByteArrayView text)
    {
        std::memcpy(room(text.size()), text.data(), std::size_t(text.size()));
        used += text.size();
    }
    void append(char c) { append(QByteArrayView(&c, 1)); }
    // The parameter `index` takes what was appended since `from`.
    void add(int index, qsizetype from) { params.push_back({index, from, used - from}); }
    // A JSON array of strings, written by hand: this runs for every saved record.
    void appendJson(const QStringList &list)
    {
        append('[');
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i)
                append(',');
            append('"');
            const QStringView text = list[i];
            qsizetype run = 0;
            for (qsizetype k = 0; k < text.size(); ++k) {
                const char16_t c = text[k].unicode();
                if (c >= 0x20 && c != u'"' && c != u'\\')
                    continue;
                append(text.sliced(run, k - run));
                run = k + 1;
                switch (c) {
                case u'"': append(QByteArrayView("\\\"")); break;
                case u'\\': append(QByteArrayView("\\\\")); break;
                case u'\n': append(QByteArrayView("\\n")); break;
                case u'\r': append(QByteArrayView("\\r")); break;
                case u'\t': append(QByteArrayView("\\t")); break;
                default: {
                    static const char hex[] = "0123456789abcdef";
                    const char escaped[] = {'\\', 'u', '0', '0', hex[(c >> 4) & 15], hex[c & 15]};
                    append(QByteArrayView(escaped, 6));
                }
                }
            }
            append(text.sliced(run));
            append('"');
        }
        append(']');
    }
    // The units of ASCII at the start of the `size` at `units`, copied to
    // `out` as bytes; how many.
    static qsizetype asciiPrefix(const char16_t *units, qsizetype size, char *out)
    {
        qsizetype i = 0;
#if defined(__SSE2__)
        // Sixteen units at a time, narrowed to bytes.
        const __m128i high = _mm_set1_epi16(short(0xFF80));
        for (; i + 16 <= size; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i + 8));
            const __m128i wide = _mm_and_si128(_mm_or_si128(a, b), high);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) != 0xFFFF)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(a, b));
        }
#endif
        for (; i < size && units[i] < 0x80; ++i)
            out[i] = char(units[i]);
        return i;
    }
    // Binds every text parameter; `bytes` stays as it is until the statement has run.
    void bind(sqlite3 *db, sqlite3_stmt *st) const
    {
        for (const Param &p : params) {
            const char *data = p.size ? bytes.constData() + p.from : "";
            if (sqlite3_bind_text(st, p.index, data, int(p.size), SQLITE_STATIC) != SQLITE_OK)
                storesql::fail(db, "bind");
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
    storesql::Interner interner;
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
                const qsizetype from = texts.size();
                texts.append(QStringView(t.data(), t.size()));
                texts.add(idx, from);
                break;
            }
            case FieldKind::Decimal: {
                const DecimalSlot &d = *r.slot<DecimalSlot>(field);
                long long coefficient = 0;
                int exponent = 0;
                char text[64];
                int size = 0;
                if (d.parts(coefficient, exponent))
                    size = storesql::decimalText(coefficient, exponent, text);
                const qsizetype from = texts.size();
                if (size > 0) {
                    texts.append(QByteArrayView(text, size));
                } else {
                    const std::string s = d.get().toStdString();
                    texts.append(QByteArrayView(s.data(), qsizetype(s.size())));
                }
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
            case FieldKind::Uuid: case FieldKind::OptUuid: {
                const auto text = storesql::uuidText(*r.slot<QUuid>(field));
                const qsizetype from = texts.size();
                texts.append(QByteArrayView(text.data(), qsizetype(text.size())));
                texts.add(idx, from);
                break;
            }
            case FieldKind::StringList: {
                const QStringList *list = r.slot<TextListSlot>(field)->list();
                if (!list || list->isEmpty()) {
                    rc = sqlite3_bind_text(st, idx, "[]", 2, SQLITE_STATIC);
                } else {
                    const qsizetype from = texts.size();
                    texts.appendJson(*list);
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
            storesql::fail(db, "bind");
    }
};

} // namespace dulvo
