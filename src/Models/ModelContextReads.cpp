// ModelContext: reading. Rows into records (one object per row), a
// vehicle's records and a record's parts when first asked for, attachments,
// large texts and details on first access, and the fetches and counts.

#include "Models/ModelContext.h"
#include "Models/StoreSql.h"
#include "Models/Utf8Text.h"

#include "Platform/Clock.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_set>
#include <utility>

namespace dulvo {

using namespace storesql;

namespace {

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

int enumIndex(const FieldSpec &f, QByteArrayView raw)
{
    for (int i = 0; i < f.enumCount; ++i)
        if (raw == QByteArrayView(f.enumRaw[i]))
            return i;
    return -1;
}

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

} // namespace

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

ModelContext::KeyRanges ModelContext::keptKeyRanges(const TypeSpec &s)
{
    constexpr qint64 kLeast = std::numeric_limits<qint64>::min(), kMost = std::numeric_limits<qint64>::max();
    if (m_readsProvisionalRows)
        return {{kLeast, kMost}};
    // The pieces of one table never overlap (each is what one transaction
    // added), but ranges are merged as if they could. Adjacent pieces of one
    // import merge into one range.
    KeyRanges kept;
    qint64 from = kLeast;
    sqlite3_stmt *st = statement("SELECT afterKey, upToKey FROM " + quoted(kProvisionalTable)
                                 + " WHERE tableName = ? AND writer <> ? ORDER BY afterKey"); // from its index alone
    Statement guard{st};
    sqlite3_bind_text(st, 1, s.table, -1, SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, m_ownWriter); // a long writer reads its own
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const qint64 after = sqlite3_column_int64(st, 0), upTo = sqlite3_column_int64(st, 1);
        if (after > from)
            kept.emplace_back(from, after);
        from = std::max(from, upTo);
    }
    if (rc != SQLITE_DONE)
        fail(m_db, "read");
    if (from < kMost)
        kept.emplace_back(from, kMost);
    return kept;
}

bool ModelContext::rewritesOpen()
{
    // A long writer reads its own changes, and the rows as they are.
    return !m_readsProvisionalRows && !m_ownWriter && longWriteOpen();
}

bool ModelContext::longWriteOpen()
{
    sqlite3_stmt *st = statement("SELECT EXISTS (SELECT 1 FROM " + quoted(kLongWriteTable) + ")");
    Statement guard{st};
    if (sqlite3_step(st) != SQLITE_ROW)
        fail(m_db, "read");
    return sqlite3_column_int(st, 0) != 0;
}

sqlite3_stmt *ModelContext::selectStatement(RecordType type, RowSelection rows, bool overlay)
{
    const TypeSpec &s = typeSpec(type);
    // Rows of a range of keys (after, upTo], bound last: the kept ranges.
    if (std::holds_alternative<AllRows>(rows) && detailFields(type)) {
        // What the list shows, from its index alone; attachments read as
        // not known yet.
        QByteArray columns = "pk";
        for (const FieldSpec &f : s.fields)
            columns += isListed(f) ? ", " + quoted(f.column) : QByteArray(", NULL");
        return statement(rowsSql(s, columns, "pk > ?1 AND pk <= ?2", overlay, listIndexName(s)) + " ORDER BY pk");
    }
    QByteArray where;
    if (std::holds_alternative<RowOfKey>(rows))
        where = "pk = ?1";
    else if (const auto *field = std::get_if<RowsWhere>(&rows))
        where = quoted(s.fields[field->field].column) + " = ?1 AND pk > ?2 AND pk <= ?3";
    else
        where = "pk > ?1 AND pk <= ?2";
    return statement(rowsSql(s, selectColumns(type), where, overlay) + " ORDER BY pk");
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
    readRows(type, [&](bool overlay) {
        sqlite3_stmt *st = selectStatement(type, RowOfKey{}, overlay);
        sqlite3_bind_int64(st, 1, key);
        return st;
    }, "read");
    return find(type, key);
}

Record *ModelContext::recordOfKey(RecordType type, qint64 key)
{
    Record *r = key > 0 ? resolve(type, key) : nullptr;
    return r && !r->isDeleted() ? r : nullptr;
}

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
    if (r.schema().fields[std::size_t(fi)].kind == FieldKind::Link && sqlite3_value_type(value) != SQLITE_NULL)
        batch.links.push_back({&r, fi, sqlite3_value_int64(value)});
    fillValue(r, fi, value, batch.interner, loadTime);
}

// What a record holds of its row is filled in place: a record read in full,
// or a field of one kept for later and read on first access (which a const
// record does too).
void ModelContext::fillValue(const Record &r, int fi, sqlite3_value *value, Interner &interner, qint64 loadTime)
{
    const FieldSpec &f = r.schema().fields[std::size_t(fi)];
    std::byte *slot = r.slot<std::byte>(fi);
    const bool isNull = sqlite3_value_type(value) == SQLITE_NULL;
    if (f.kind == FieldKind::Link) {
        r.m_null |= Record::bit(fi); // set once the batch's links are resolved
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
            *reinterpret_cast<TextSlot *>(slot) = interner.text(fi, valueBytes(value));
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
            *reinterpret_cast<TextListSlot *>(slot) = interner.list(fi, valueBytes(value));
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
    case DefaultKind::Fixed: RecordSlots::fill(r, fi, Value(f.defaultValue)); break;
    case DefaultKind::NewUuid:
        // An unreadable or nil identifier reads as the row's own (stableIdOfRow).
        RecordSlots::fill(r, fi, r.m_key != 0 ? stableIdOfRow(r.schema().table, r.m_key) : QUuid::createUuid());
        break;
    case DefaultKind::Now: RecordSlots::fill(r, fi, loadTime); break;
    case DefaultKind::Absent: r.m_null |= Record::bit(fi); break;
    }
}

void ModelContext::readRows(RecordType type, const MakeStatement &make, const char *what, bool listed, bool keptOnly)
{
    struct Loading {
        int &loading;
        ~Loading() { --loading; }
    } loadingGuard{++m_loading};

    const TypeSpec &s = typeSpec(type);
    const qint64 loadTime = Clock::nowMSecs();
    TypeStore &store = m_types[int(type)];
    RowBatch batch;
    batch.interner.enabled = type != RecordType::Vehicle;
    batch.listed = listed;
    {
        // What other writers hold back (the pieces of a long write, the rows
        // one changes) and the rows in one snapshot: a piece committed
        // meanwhile is seen whole, as a piece, or not at all.
        ReadSnapshot snapshot(m_readsProvisionalRows ? nullptr : m_db);
        sqlite3_stmt *st = make(rewritesOpen());
        struct Reset {
            sqlite3_stmt *st;
            ~Reset()
            {
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
            }
        } reset{st};
        const auto readAll = [&] {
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
            sqlite3_reset(st);
        };
        if (keptOnly) {
            const int bound = sqlite3_bind_parameter_count(st) - 1;
            for (const auto &[after, upTo] : keptKeyRanges(s)) {
                sqlite3_bind_int64(st, bound, after);
                sqlite3_bind_int64(st, bound + 1, upTo);
                readAll();
            }
        } else {
            readAll();
        }
        snapshot.end();
    }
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
    readLinkedRows(s, batch);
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

void ModelContext::readLinkedRows(const TypeSpec &s, const RowBatch &batch)
{
    // The records that rows of `s` link to and that are not read yet, read a
    // few dozen to a query: resolve() reads one alone, and rows that name
    // many (the parts used from a vehicle's items, each naming its
    // maintenance record) would cost a query each.
    constexpr std::size_t kPerQuery = 32;
    std::array<std::vector<qint64>, kRecordTypeCount> unread;
    for (const RowBatch::Link &l : batch.links) {
        const RecordType target = s.fields[l.field].linkTarget;
        if (!m_types[int(target)].allLoaded && !find(target, l.key))
            unread[int(target)].push_back(l.key);
    }
    for (int t = 0; t < kRecordTypeCount; ++t) {
        std::vector<qint64> &keys = unread[std::size_t(t)];
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        if (keys.size() < 2)
            continue; // one is read as it is resolved
        const RecordType type = RecordType(t);
        static const QByteArray where = [] {
            QByteArray in = "pk IN (?1";
            for (std::size_t k = 1; k < kPerQuery; ++k)
                in += ", ?" + QByteArray::number(qulonglong(k + 1));
            return in + ')';
        }();
        for (std::size_t from = 0; from < keys.size(); from += kPerQuery) {
            readRows(type, [&](bool overlay) {
                sqlite3_stmt *st = statement(rowsSql(typeSpec(type), selectColumns(type), where, overlay) + " ORDER BY pk");
                // Unused places repeat the last key.
                for (std::size_t k = 0; k < kPerQuery; ++k)
                    sqlite3_bind_int64(st, int(k) + 1, keys[std::min(from + k, keys.size() - 1)]);
                return st;
            }, "read");
        }
    }
}

void ModelContext::readCounts()
{
    // The counts and the version of the store they are of, in one snapshot;
    // the version first, so that a count taken afresh below finds it read.
    ReadSnapshot snapshot(m_db);
    m_countsVersion = dataVersion();
    // A count in the file is of every row there. While another's long write
    // is unfinished, that is not what is kept (its pieces, the rows it
    // changed), and held on, it would stay wrong once the write is undone:
    // the tables it adds to, or all while it keeps rows as they were, are
    // counted afresh when next asked for once it has ended.
    std::array<bool, kRecordTypeCount> unsettled{};
    if (rewritesOpen()) {
        unsettled.fill(true);
    } else if (!m_readsProvisionalRows) {
        sqlite3_stmt *pieces = statement("SELECT DISTINCT tableName FROM " + quoted(kProvisionalTable)
                                         + " WHERE writer <> ?");
        Statement guard{pieces};
        sqlite3_bind_int64(pieces, 1, m_ownWriter);
        int rc;
        while ((rc = sqlite3_step(pieces)) == SQLITE_ROW)
            for (int t = 0; t < kRecordTypeCount; ++t)
                unsettled[t] = unsettled[t] || columnBytes(pieces, 0) == QByteArrayView(typeSpec(RecordType(t)).table);
        if (rc != SQLITE_DONE)
            fail(m_db, "count");
    }
    sqlite3_stmt *st = statement("SELECT c.tableName, c.rowCount, c.lastKey = coalesce(s.seq, 0) FROM "
                                 + quoted(kCountTable) + " c LEFT JOIN sqlite_sequence s ON s.name = c.tableName");
    std::vector<int> added; // tables another program added rows to
    {
        Statement guard{st};
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QByteArrayView table = columnBytes(st, 0);
            for (int t = 0; t < kRecordTypeCount; ++t) {
                if (table != QByteArrayView(typeSpec(RecordType(t)).table) || unsettled[t])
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
    snapshot.end();
}

qint64 ModelContext::dataVersion()
{
    sqlite3_stmt *st = statement("PRAGMA data_version");
    Statement guard{st};
    if (sqlite3_step(st) != SQLITE_ROW)
        fail(m_db, "read");
    return sqlite3_column_int64(st, 0);
}

void ModelContext::readCountsIfChangedElsewhere()
{
    if (dataVersion() == m_countsVersion)
        return;
    for (TypeStore &store : m_types)
        store.storedCount = -1;
    readCounts();
}

void ModelContext::loadAll(RecordType type)
{
    TypeStore &store = m_types[int(type)];
    if (store.allLoaded)
        return;
    readRows(type, [&](bool overlay) { return selectStatement(type, AllRows{}, overlay); }, "load",
             detailFields(type) != 0, true);
    store.allLoaded = true;
    store.storedCount = qint64(store.byKey.size());
}

void ModelContext::loadCollection(const Record *owner, int collection)
{
    const CollectionMask bit = Record::collectionBit(collection);
    owner->m_loadedCollections |= bit;
    try {
        readCollection(owner, collection);
    } catch (...) {
        owner->m_loadedCollections &= CollectionMask(~bit); // read again when next asked for
        throw;
    }
}

void ModelContext::readCollection(const Record *owner, int collection)
{
    if (owner->m_key <= 0)
        return;
    const CollectionSpec &c = owner->schema().collections[collection];
    if (m_types[int(c.childType)].allLoaded)
        return;
    // An owner read with its siblings (a vehicle's maintenance records) is
    // seldom asked alone (the parts of each record in turn): one read serves
    // the siblings' collections too, while they are few enough for that to
    // cost little (one record of a vehicle with a million is read alone).
    constexpr std::size_t kSiblingsReadTogether = 20000;
    const TypeSpec &s = owner->schema();
    for (std::size_t i = 0; owner->m_state == Record::State::Persistent && !owner->m_saved && i < s.fields.size(); ++i) {
        const FieldSpec &link = s.fields[i];
        if (link.kind != FieldKind::Link)
            continue;
        Record *parent = owner->linkTarget(int(i));
        if (!parent || parent->m_key <= 0 || !(parent->m_loadedCollections & Record::collectionBit(link.inverseCollection))
            || !parent->m_collections || parent->m_collections[link.inverseCollection].size() > kSiblingsReadTogether)
            continue;
        const QByteArray where = quoted(typeSpec(c.childType).fields[c.childLinkField].column)
                               + " IN (SELECT pk FROM " + quoted(s.table) + " WHERE " + quoted(link.column)
                               + " = ?1) AND pk > ?2 AND pk <= ?3"; // by the link's index; sorted below
        // Only siblings whose stored link is the parent's are covered: those
        // unchanged since they were read.
        const std::vector<Record *> siblings = parent->m_collections ? parent->m_collections[link.inverseCollection]
                                                                     : std::vector<Record *>();
        readRows(c.childType, [&](bool overlay) {
            sqlite3_stmt *st = statement(rowsSql(typeSpec(c.childType), selectColumns(c.childType), where, overlay));
            sqlite3_bind_int64(st, 1, parent->m_key);
            return st;
        }, "load", false, true);
        for (Record *r : siblings)
            if (r->m_state == Record::State::Persistent && !r->m_saved && r->linkTarget(int(i)) == parent)
                r->m_loadedCollections |= Record::collectionBit(collection);
        return;
    }
    readRows(c.childType, [&](bool overlay) {
        sqlite3_stmt *st = selectStatement(c.childType, RowsWhere{c.childLinkField}, overlay);
        sqlite3_bind_int64(st, 1, owner->m_key);
        return st;
    }, "load", false, true);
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
void ModelContext::fillPending(const Record *r, int field, sqlite3_value *value, Interner &interner, qint64 loadTime)
{
    const FieldSpec &f = r->schema().fields[field];
    r->m_pending &= ~Record::bit(field);
    if (f.detail) {
        fillValue(*r, field, value, interner, loadTime);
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
    QString text = found ? textFromUtf8(valueBytes(value)) : std::get<QString>(f.defaultValue);
    *r->slot<TextSlot>(field) = TextSlot(text);
    r->m_null &= ~Record::bit(field);
    r->touchRevision();
}

void ModelContext::loadPendingField(const Record *r, int field)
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
    ReadSnapshot snapshot(m_readsProvisionalRows ? nullptr : m_db);
    sqlite3_stmt *st = statement(rowsSql(s, quoted(f.column), "pk = ?1", rewritesOpen()));
    Statement guard{st};
    sqlite3_bind_int64(st, 1, r->m_key);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    Interner interner;
    fillPending(r, field, found ? sqlite3_column_value(st, 0) : nullptr, interner, Clock::nowMSecs());
}

FieldMask ModelContext::detailFieldsOf(RecordType type) { return detailFields(type); }

void ModelContext::readPending(const std::vector<Record *> &records, FieldMask fields)
{
    // Records a query reads; unused places repeat the last key.
    constexpr int kPerQuery = 32;
    std::array<std::vector<Record *>, kRecordTypeCount> byType;
    for (Record *r : records)
        if (r && r->m_context == this && r->m_key > 0 && (r->m_pending & fields))
            byType[int(r->recordType())].push_back(r);
    const qint64 loadTime = Clock::nowMSecs();
    ReadSnapshot snapshot(m_readsProvisionalRows ? nullptr : m_db);
    const bool overlay = rewritesOpen();
    for (int t = 0; t < kRecordTypeCount; ++t) {
        std::vector<Record *> &list = byType[t];
        if (list.empty())
            continue;
        const TypeSpec &s = typeSpec(RecordType(t));
        FieldMask wanted = 0;
        for (const Record *r : list)
            wanted |= r->m_pending & fields;
        // A record's details are read together, as when one is looked at.
        if (wanted & detailFields(s.type))
            wanted |= detailFields(s.type);
        std::vector<int> columns;
        QByteArray read = "pk";
        for (std::size_t i = 0; i < s.fields.size(); ++i)
            if (wanted & Record::bit(int(i))) {
                columns.push_back(int(i));
                read += ", " + quoted(s.fields[i].column);
            }
        QByteArray keys = "pk IN (?1";
        for (int k = 1; k < kPerQuery; ++k)
            keys += ", ?" + QByteArray::number(k + 1);
        keys += ')';
        sqlite3_stmt *st = statement(rowsSql(s, read, keys, overlay));
        std::sort(list.begin(), list.end(), [](const Record *a, const Record *b) { return a->m_key < b->m_key; });
        Interner interner;
        interner.enabled = false;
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
                FieldMask want = r->m_pending & wanted;
                if (want & detailFields(s.type))
                    want |= r->m_pending & detailFields(s.type);
                for (std::size_t c = 0; c < columns.size(); ++c)
                    if (want & Record::bit(columns[c]))
                        fillPending(r, columns[c], sqlite3_column_value(st, int(c) + 1), interner, loadTime);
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

void ModelContext::readPresence(const Record *r, int field)
{
    const TypeSpec &s = r->schema();
    ReadSnapshot snapshot(m_readsProvisionalRows ? nullptr : m_db);
    sqlite3_stmt *st = statement(
        rowsSql(s, "typeof(" + quoted(s.fields[field].column) + ") != 'null'", "pk = ?1", rewritesOpen()));
    Statement guard{st};
    sqlite3_bind_int64(st, 1, r->m_key);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(m_db, "read");
    const FieldMask bit = Record::bit(field);
    if (rc == SQLITE_ROW && sqlite3_column_int(st, 0)) {
        r->m_null &= ~bit; // stored, not read yet
    } else {
        r->m_pending &= ~bit;
        r->m_null |= bit;
    }
}

void ModelContext::loadDetails(const Record *r, FieldMask fields)
{
    const TypeSpec &s = r->schema();
    QByteArray read = "pk";
    for (const FieldSpec &f : s.fields)
        if (f.detail)
            read += ", " + quoted(f.column);
    ReadSnapshot snapshot(m_readsProvisionalRows ? nullptr : m_db);
    sqlite3_stmt *st = statement(rowsSql(s, read, "pk = ?1", rewritesOpen()));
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
    Interner interner;
    interner.enabled = false;
    const qint64 loadTime = Clock::nowMSecs();
    int column = 1;
    for (std::size_t i = 0; i < s.fields.size(); ++i) {
        if (!s.fields[i].detail)
            continue;
        const int f = int(i);
        if (fields & Record::bit(f)) {
            fillValue(*r, f, sqlite3_column_value(st, column), interner, loadTime);
            r->m_pending &= ~Record::bit(f);
        }
        ++column;
    }
}

bool ModelContext::holdsRecords(const Record *r)
{
    if (!r->m_collections)
        return false;
    for (std::size_t c = 0; c < r->schema().collections.size(); ++c)
        if (!r->m_collections[c].empty())
            return true;
    return false;
}

std::vector<std::unique_ptr<Record>> ModelContext::releaseSaved(RecordType type)
{
    if (hasChanges())
        throw StoreError("Records with changes not saved cannot be let go.");
    TypeStore &store = m_types[int(type)];
    // Let go: the saved records of the type that own nothing (every record
    // of the type the lists and the map below hold is in store.records).
    const auto gone = [](const Record *r) { return r->m_state == Record::State::Persistent && !holdsRecords(r); };
    bool any = false;
    std::vector<std::pair<Record *, int>> owners; // collections that held them
    const auto &fields = typeSpec(type).fields;
    for (const auto &record : store.records) {
        Record *r = record.get();
        if (!gone(r))
            continue;
        any = true;
        for (const int f : linkFields(type))
            if (Record *owner = r->linkTarget(f))
                if (owners.empty() || owners.back() != std::pair(owner, fields[std::size_t(f)].inverseCollection))
                    owners.emplace_back(owner, fields[std::size_t(f)].inverseCollection);
    }
    std::vector<std::unique_ptr<Record>> out;
    if (!any)
        return out;
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    for (auto [owner, c] : owners) {
        std::erase_if(owner->collectionRef(c), gone);
        owner->m_loadedCollections &= CollectionMask(~Record::collectionBit(c));
    }
    std::erase_if(store.byKey, [&gone](const std::pair<qint64, Record *> &e) { return gone(e.second); });
    auto kept = store.records.begin();
    for (std::unique_ptr<Record> &r : store.records)
        (gone(r.get()) ? out.emplace_back() : *kept++) = std::move(r);
    store.records.erase(kept, store.records.end());
    store.allLoaded = false;
    return out;
}

std::vector<Record *> ModelContext::fetchAll(RecordType type)
{
    loadAll(type);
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

qint64 ModelContext::keptRowCount(RecordType type)
{
    const TypeSpec &s = typeSpec(type);
    ReadSnapshot snapshot(m_readsProvisionalRows ? nullptr : m_db);
    const KeyRanges ranges = keptKeyRanges(s);
    const bool overlay = rewritesOpen();
    constexpr std::pair<qint64, qint64> kEveryKey{std::numeric_limits<qint64>::min(),
                                                  std::numeric_limits<qint64>::max()};
    qint64 count = 0;
    if (!overlay && ranges.size() == 1 && ranges.front() == kEveryKey) {
        // No long write is unfinished: every row in the file is kept.
        TypeStore &store = m_types[int(type)];
        if (store.storedCount < 0) {
            sqlite3_stmt *st = statement("SELECT count(*) FROM " + quoted(s.table));
            Statement guard{st};
            if (sqlite3_step(st) != SQLITE_ROW)
                fail(m_db, "count");
            store.storedCount = sqlite3_column_int64(st, 0);
        }
        count = store.storedCount;
    } else {
        // The rows between the pieces of unfinished long writes, those they
        // changed or deleted read from their before-images, in one snapshot.
        sqlite3_stmt *st = statement("SELECT count(*) FROM (" + rowsSql(s, "pk", "pk > ?1 AND pk <= ?2", overlay) + ")");
        Statement guard{st};
        for (const auto &[after, upTo] : ranges) {
            sqlite3_bind_int64(st, 1, after);
            sqlite3_bind_int64(st, 2, upTo);
            if (sqlite3_step(st) != SQLITE_ROW)
                fail(m_db, "count");
            count += sqlite3_column_int64(st, 0);
            sqlite3_reset(st);
        }
    }
    snapshot.end();
    return count;
}

int ModelContext::fetchCount(RecordType type)
{
    if (m_types[int(type)].allLoaded)
        return int(fetchAll(type).size());
    // What is kept in the store, with this unit's inserts and deletes.
    qint64 count = keptRowCount(type);
    for (const Record *r : m_new)
        count += r->recordType() == type;
    for (const Record *r : m_deleted)
        count -= r->recordType() == type;
    return int(count);
}

} // namespace dulvo
