// ModelContext: writing. Inserts and deletes (cascading to what a record
// owns) and written fields kept as pending changes, then saved in one
// transaction or rolled back to the last saved state.

#include "Models/ModelContext.h"
#include "Models/LongWrite.h"
#include "Models/StoreSql.h"
#include "Models/StoreWriteGate.h"

#include <QMetaObject>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <optional>
#include <set>
#include <unordered_set>

namespace dulvo {

using namespace storesql;

namespace {

void step(sqlite3 *db, sqlite3_stmt *st)
{
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(db, "write");
}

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

// What a field holds, in bytes, as pendingBytes() counts it: a text at two
// bytes a character, an attachment its bytes, anything else a word. Nothing
// for a field not read from the store yet.
std::size_t heldBytes(const Record &r, int f, SlotKind kind)
{
    constexpr std::size_t kWord = 8;
    if (RecordSlots::isPending(r, f))
        return 0;
    switch (kind) {
    case SlotKind::String: {
        const TextSlot *text = RecordSlots::peek<TextSlot>(r, f);
        return text ? std::size_t(text->size()) * sizeof(char16_t) : 0;
    }
    case SlotKind::Bytes: {
        QByteArray *const *bytes = RecordSlots::peek<QByteArray *>(r, f);
        return bytes && *bytes ? std::size_t((*bytes)->size()) : 0;
    }
    case SlotKind::List: {
        const TextListSlot *list = RecordSlots::peek<TextListSlot>(r, f);
        std::size_t n = kWord;
        if (list && list->list())
            for (const QString &text : *list->list())
                n += std::size_t(text.size()) * sizeof(char16_t);
        return n;
    }
    default:
        return kWord;
    }
}

std::size_t heldBytes(const Record &r, int f) { return heldBytes(r, f, recordLayout(r.recordType()).slot[std::size_t(f)]); }

// The fields of each type that hold a word whatever their value, and the
// others (texts, attachments, lists), whose sizes are read.
struct HeldFields {
    FieldMask words = 0;
    std::vector<std::pair<int, SlotKind>> sized;
};

const HeldFields &heldFields(RecordType type)
{
    static const std::array<HeldFields, kRecordTypeCount> fields = [] {
        std::array<HeldFields, kRecordTypeCount> out;
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const std::vector<SlotKind> &kinds = recordLayout(RecordType(t)).slot;
            for (std::size_t f = 0; f < kinds.size(); ++f) {
                if (kinds[f] == SlotKind::String || kinds[f] == SlotKind::Bytes || kinds[f] == SlotKind::List)
                    out[std::size_t(t)].sized.emplace_back(int(f), kinds[f]);
                else
                    out[std::size_t(t)].words |= FieldMask(1) << f;
            }
        }
        return out;
    }();
    return fields[std::size_t(type)];
}

// heldBytes() of every field of `r`, whose fields not read yet are `pending`:
// counted for every record a long write inserts.
std::size_t heldBytesOfAll(const Record &r, FieldMask pending)
{
    constexpr std::size_t kWord = 8;
    const HeldFields &fields = heldFields(r.recordType());
    std::size_t n = kWord * std::size_t(std::popcount(fields.words & ~pending));
    for (const auto &[f, kind] : fields.sized)
        n += heldBytes(r, f, kind);
    return n;
}

// The statement that measures, in the store, what the fields a row keeps
// there until first access hold (its attachments and large texts): the
// length of an attachment is read from the row's header, not its bytes.
// Empty for a type without such fields.
const QByteArray &keptLengthsSql(RecordType type)
{
    static const std::array<QByteArray, kRecordTypeCount> sql = [] {
        std::array<QByteArray, kRecordTypeCount> out;
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const TypeSpec &s = typeSpec(RecordType(t));
            QByteArray sum;
            for (const FieldSpec &f : s.fields)
                if (f.kind == FieldKind::Blob || f.deferred)
                    sum += (sum.isEmpty() ? "" : " + ") + ("coalesce(length(" + quoted(f.column) + "), 0)");
            if (!sum.isEmpty())
                out[std::size_t(t)] = "SELECT " + sum + " FROM " + quoted(s.table) + " WHERE pk = ?1";
        }
        return out;
    }();
    return sql[std::size_t(type)];
}

// The fields of each type a saved record leaves in the file, to be read
// again when needed: attachments and large texts (settleSaved).
const std::vector<int> &fieldsKeptInFile(RecordType type)
{
    static const std::array<std::vector<int>, kRecordTypeCount> fields = [] {
        std::array<std::vector<int>, kRecordTypeCount> out;
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const TypeSpec &s = typeSpec(RecordType(t));
            for (std::size_t i = 0; i < s.fields.size(); ++i)
                if (s.fields[i].kind == FieldKind::Blob || s.fields[i].deferred)
                    out[std::size_t(t)].push_back(int(i));
        }
        return out;
    }();
    return fields[std::size_t(type)];
}

} // namespace

// ---- ModelContext: changes -----------------------------------------------------------

std::size_t ModelContext::storedRowBytes(const Record *r)
{
    std::size_t n = heldBytesOfAll(*r, r->m_pending);
    const QByteArray &sql = keptLengthsSql(r->recordType());
    bool unread = false;
    for (std::size_t f = 0; f < r->schema().fields.size() && !sql.isEmpty(); ++f) {
        const FieldSpec &field = r->schema().fields[f];
        unread = unread || ((field.kind == FieldKind::Blob || field.deferred) && RecordSlots::isPending(*r, int(f)));
    }
    if (!unread || r->m_key <= 0)
        return n;
    sqlite3_stmt *st = statement(sql);
    Statement guard{st};
    sqlite3_bind_int64(st, 1, r->m_key);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        n += std::size_t(std::max<qint64>(sqlite3_column_int64(st, 0), 0));
    else if (rc != SQLITE_DONE)
        fail(m_db, "read");
    return n;
}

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
    if (m_ownWriter)
        m_pendingBytes += heldBytesOfAll(*r, r->m_pending);
    // Owners linked before insertion already list the record; make sure the
    // ends agree for links set while detached.
    const auto &fields = r->schema().fields;
    for (const int i : linkFields(r->recordType())) {
        if (Record *owner = r->linkTarget(i)) {
            auto &c = owner->collectionRef(fields[std::size_t(i)].inverseCollection);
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
    if (m_ownWriter) // the row written anew, its old one cleared, and kept as it was when before-images are kept
        m_pendingBytes += (m_longWriter ? 3 : 2) * storedRowBytes(r);
}

void ModelContext::didWrite(Record *r, int field)
{
    if (m_loading)
        return;
    if (m_ownWriter)
        m_pendingBytes += heldBytes(*r, field);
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

// The lists the records of one deletion leave. Each is cut once, when the
// deletion is over, and its change told once: taking children out one by one
// would cost a pass over the owner's list for each of them. The records that
// leave a list are kept while they are few, so that the list is cut where
// they stand, without looking at each record it holds (a record of a log of
// a million deleted).
struct ModelContext::Leaving {
    static constexpr std::size_t kNamed = 16;
    std::vector<std::pair<Record *, int>> lists; // owner and collection, as first left
    std::map<std::pair<Record *, int>, std::vector<Record *>> leaving; // the records that leave each, up to kNamed
    std::map<std::pair<Record *, int>, std::size_t> counts;          // how many records leave each
    bool newRecords = false; // records inserted in this unit were deleted

    void note(Record *owner, int collection, Record *record)
    {
        if (counts[{owner, collection}]++ == 0)
            lists.emplace_back(owner, collection);
        std::vector<Record *> &named = leaving[{owner, collection}];
        if (named.size() <= kNamed)
            named.push_back(record);
    }
};

void ModelContext::deleteRecord(Record *r)
{
    Leaving leaving;
    deleteOne(r, leaving);
    leave(leaving);
}

void ModelContext::deleteOne(Record *r, Leaving &leaving)
{
    if (!r || r->m_context != this)
        return;
    if (r->m_state != Record::State::Inserted && r->m_state != Record::State::Persistent)
        return; // already deleted: nothing to do
    // What it owns goes with it, read or not.
    for (std::size_t c = 0; c < r->schema().collections.size(); ++c)
        if (!(r->m_loadedCollections & Record::collectionBit(int(c))))
            loadCollection(r, int(c));
    // Its details stay readable once its row is gone (on screen, say); a long
    // write's records are on no screen.
    if (const FieldMask details = r->m_pending & detailFields(r->recordType()); details && !m_ownWriter)
        loadDetails(r, details);
    willChange(r);
    if (r->m_state == Record::State::Inserted) {
        r->m_state = Record::State::Removed; // out of m_new when the deletion is over
        leaving.newRecords = true;
    } else {
        r->m_state = Record::State::Deleted;
        m_deleted.push_back(r);
    }
    // Cascade to everything this record owns.
    for (std::size_t c = 0; c < r->schema().collections.size(); ++c) {
        const std::vector<Record *> children = r->m_collections ? r->m_collections[c] : std::vector<Record *>();
        for (Record *child : children)
            deleteOne(child, leaving);
    }
    // Leave the owners' collections; the link itself stays readable.
    const auto &fields = r->schema().fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].kind != FieldKind::Link)
            continue;
        if (Record *owner = r->linkTarget(int(i)))
            leaving.note(owner, fields[i].inverseCollection, r);
    }
}

void ModelContext::leave(Leaving &leaving)
{
    const auto deleted = [](const Record *r) { return r->isDeleted(); };
    if (leaving.newRecords)
        m_new.erase(std::remove_if(m_new.begin(), m_new.end(),
                                   [](const Record *r) { return r->m_state == Record::State::Removed; }),
                    m_new.end());
    for (const auto &[owner, collection] : leaving.lists) {
        auto &c = owner->collectionRef(collection);
        std::size_t left = leaving.counts[{owner, collection}];
        while (left > 0 && !c.empty() && deleted(c.back())) {
            c.pop_back();
            --left;
        }
        if (left == 0)
            continue;
        const std::vector<Record *> &named = leaving.leaving[{owner, collection}];
        if (named.size() > Leaving::kNamed) {
            c.erase(std::remove_if(c.begin(), c.end(), deleted), c.end());
            continue;
        }
        // Found by address: the records of the list are not looked into.
        for (Record *r : named)
            if (const auto at = std::find(c.begin(), c.end(), r); at != c.end())
                c.erase(at);
    }
    for (const auto &[owner, collection] : leaving.lists)
        didChangeCollection(owner, collection);
    scheduleChanged();
}

void ModelContext::deleteCascading(Record *record)
{
    Leaving leaving;
    deleteChildrenFirst(record, leaving);
    leave(leaving);
}

void ModelContext::deleteCascading(const std::vector<Record *> &records)
{
    Leaving leaving;
    for (Record *r : records)
        deleteChildrenFirst(r, leaving);
    leave(leaving);
}

bool ModelContext::ownsMoreThan(const Record *owner, qint64 count)
{
    if (owner->m_key <= 0)
        return false;
    qint64 owned = 0;
    for (std::size_t c = 0; c < owner->schema().collections.size(); ++c) {
        const CollectionSpec &list = owner->schema().collections[c];
        if (owner->m_loadedCollections & Record::collectionBit(int(c))) {
            owned += owner->m_collections ? qint64(owner->m_collections[c].size()) : 0;
        } else {
            const TypeSpec &child = typeSpec(list.childType);
            sqlite3_stmt *st = statement("SELECT count(*) FROM (SELECT 1 FROM " + quoted(child.table) + " WHERE "
                                         + quoted(child.fields[list.childLinkField].column) + " = ? LIMIT ?)");
            Statement guard{st};
            sqlite3_bind_int64(st, 1, owner->m_key);
            sqlite3_bind_int64(st, 2, count + 1 - owned);
            if (sqlite3_step(st) != SQLITE_ROW)
                fail(m_db, "count");
            owned += sqlite3_column_int64(st, 0);
        }
        if (owned > count)
            return true;
    }
    return false;
}

void ModelContext::deleteChildrenFirst(Record *record, Leaving &leaving)
{
    if (!record || record->m_context != this || record->isDeleted())
        return;
    for (std::size_t c = 0; c < record->schema().collections.size(); ++c)
        for (Record *child : record->collection(int(c)))
            deleteChildrenFirst(child, leaving);
    // Its children are deleted already (still listed until the deletion is over).
    deleteOne(record, leaving);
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
            // The statements are prepared once and serve every save after:
            // full ones, then the rest in as few as powers of two make it.
            const int power = rows == fullRows ? 0 : std::bit_width(unsigned(rows)) - 1;
            const int rowsNow = rows == fullRows ? rows : 1 << power;
            sqlite3_stmt *&st =
                rows == fullRows ? m_insertStatements[int(s.type)] : m_restInsertStatements[int(s.type)][power];
            if (!st)
                st = statement(insertSql(s, rowsNow));
            FullyBoundStatement guard{st};
            texts.clear();
            int idx = 1;
            for (int k = 0; k < rowsNow; ++k) {
                Record *r = records[begin + std::size_t(k)];
                r->m_key = ++last;
                // The store gives the row that key itself: the next after the
                // largest it gave (which it finds at the table's end, with no
                // look for a key given).
                if (sqlite3_bind_null(st, idx++) != SQLITE_OK)
                    fail(m_db, "bind");
                for (std::size_t i = 0; i < s.fields.size(); ++i)
                    RowBatch::bindField(m_db, st, idx++, s.fields[i], *r, int(i), texts);
            }
            texts.bind(m_db, st);
            step(m_db, st);
            if (sqlite3_last_insert_rowid(m_db) != last)
                throw StoreError("The store gave a new record another key than expected.");
            begin += std::size_t(rowsNow);
        }
    }
}

void ModelContext::writeUpdate(Record *r, TextBinds &texts, bool mirror)
{
    const TypeSpec &s = r->schema();
    if (!r->m_dirty)
        return;
    // Only the written fields; a blob not read yet was not written either.
    const auto updateOf = [&](const QByteArray &table) {
        QByteArray sql = "UPDATE " + table + " SET ";
        bool first = true;
        for (std::size_t i = 0; i < s.fields.size(); ++i) {
            if (!(r->m_dirty & Record::bit(int(i))))
                continue;
            sql += (first ? "" : ", ") + quoted(s.fields[i].column) + " = ?";
            first = false;
        }
        return statement(sql + " WHERE pk = ?");
    };
    const auto run = [&](sqlite3_stmt *st) {
        Statement guard{st};
        texts.clear();
        int idx = 1;
        for (std::size_t i = 0; i < s.fields.size(); ++i)
            if (r->m_dirty & Record::bit(int(i)))
                RowBatch::bindField(m_db, st, idx++, s.fields[i], *r, int(i), texts);
        texts.bind(m_db, st);
        sqlite3_bind_int64(st, idx, r->m_key);
        step(m_db, st);
        return sqlite3_changes(m_db);
    };
    sqlite3_stmt *&st = m_updateStatements[{int(s.type), r->m_dirty}];
    if (!st)
        st = updateOf(quoted(s.table));
    if (run(st) == 0)
        throw StoreError("A record was removed from the store by another program, so the change "
                         "could not be saved.");
    if (mirror) {
        sqlite3_stmt *&before = m_mirrorStatements[{int(s.type), r->m_dirty}];
        if (!before)
            before = updateOf(beforeTable(s));
        run(before);
    }
}

bool ModelContext::changesStoredRows() const
{
    if (!m_deleted.empty())
        return true;
    for (Record *r : m_touched)
        if (r->m_state == Record::State::Persistent && r->m_dirty)
            return true;
    return false;
}

bool ModelContext::isStored(const Record *r)
{
    if (r->m_key <= 0)
        return false;
    sqlite3_stmt *st = statement("SELECT 1 FROM " + quoted(r->schema().table) + " WHERE pk = ?");
    Statement guard{st};
    sqlite3_bind_int64(st, 1, r->m_key);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(m_db, "read");
    return rc == SQLITE_ROW;
}

void ModelContext::keepBeforeImages()
{
    bool kept = false;
    const auto keep = [&](Record *r) {
        const TypeSpec &s = r->schema();
        // The first change of a row keeps it; later ones find it kept. A
        // stale one a writer that kept its changes left is replaced.
        QByteArray replace = "writer = excluded.writer";
        for (const FieldSpec &f : s.fields)
            replace += ", " + quoted(f.column) + " = excluded." + quoted(f.column);
        sqlite3_stmt *st = statement("INSERT INTO " + beforeTable(s) + " (writer, " + rowColumns(s) + ") SELECT ?1, "
                                     + rowColumns(s) + " FROM " + quoted(s.table) + " WHERE pk = ?2 ON CONFLICT (pk) "
                                     "DO UPDATE SET " + replace + " WHERE writer <> excluded.writer");
        Statement guard{st};
        sqlite3_bind_int64(st, 1, m_longWriter);
        sqlite3_bind_int64(st, 2, r->m_key);
        step(m_db, st);
        kept = true;
    };
    for (Record *r : m_deleted)
        keep(r);
    for (Record *r : m_touched)
        if (r->m_state == Record::State::Persistent && r->m_dirty)
            keep(r);
    if (!kept)
        return;
    sqlite3_stmt *st = statement("INSERT OR IGNORE INTO " + quoted(kLongWriteTable) + " (writer) VALUES (?)");
    Statement guard{st};
    sqlite3_bind_int64(st, 1, m_longWriter);
    step(m_db, st);
}

bool ModelContext::isImportedInto(Record *owner)
{
    // An import given up may still be being undone: its rows go first. Not
    // inside a transaction (a long write's last piece): the undo needs the
    // gate held around it.
    if (sqlite3_get_autocommit(m_db))
        LongWrite::finishUndoing();
    return kindImportedInto({owner}) != nullptr;
}

const char *ModelContext::kindImportedInto(const std::vector<Record *> &records)
{
    {
        sqlite3_stmt *st = statement("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        Statement guard{st};
        sqlite3_bind_text(st, 1, kProvisionalTable, -1, SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_ROW)
            return nullptr;
    }
    std::array<std::unordered_set<qint64>, kRecordTypeCount> deleted;
    for (Record *r : records)
        deleted[int(r->recordType())].insert(r->m_key);
    // Owners first: a vehicle is named before the records of it the import uses.
    for (int t = 0; t < kRecordTypeCount; ++t) {
        if (deleted[t].empty())
            continue;
        for (const CollectionSpec &c : typeSpec(RecordType(t)).collections) {
            const TypeSpec &child = typeSpec(c.childType);
            const QByteArray table = quoted(child.table);
            sqlite3_stmt *st = statement("SELECT DISTINCT " + table + "." + quoted(child.fields[c.childLinkField].column)
                                         + " FROM " + table + " JOIN " + quoted(kProvisionalTable) + " p ON p.tableName = '"
                                         + QByteArray(child.table) + "' AND " + table + ".pk > p.afterKey AND "
                                         + table + ".pk <= p.upToKey");
            Statement guard{st};
            while (sqlite3_step(st) == SQLITE_ROW)
                if (deleted[t].count(sqlite3_column_int64(st, 0)))
                    return typeSpec(RecordType(t)).kind;
        }
    }
    return nullptr;
}

void ModelContext::writeDelete(Record *r, bool mirror)
{
    const QByteArray sql = "DELETE FROM " + quoted(r->schema().table) + " WHERE pk = ?";
    sqlite3_stmt *st = statement(sql);
    {
        Statement guard{st};
        sqlite3_bind_int64(st, 1, r->m_key);
        step(m_db, st);
        if (sqlite3_changes(m_db) == 0)
            throw StoreError("A record was removed from the store by another program, so it could "
                             "not be deleted.");
    }
    if (mirror) {
        // Deleted here, it stays deleted should the long write be undone.
        sqlite3_stmt *before = statement("DELETE FROM " + beforeTable(r->schema()) + " WHERE pk = ?");
        Statement guard{before};
        sqlite3_bind_int64(before, 1, r->m_key);
        step(m_db, before);
    }
}

// A text's or a list's slot is the one pointer to its block.
static_assert(sizeof(TextSlot) == sizeof(void *) && sizeof(TextListSlot) == sizeof(void *));

void ModelContext::checkBounds(const std::vector<Record *> &inserted) const
{
    const auto refuse = [](const QString &problem) {
        if (!problem.isEmpty())
            throw StoreError(problem);
    };
    // The records come from another thread (an import's reader), their
    // blocks in no cache here: each is asked for a few records ahead, the
    // record, then its slots, then the texts and lists they point to.
    const auto ahead = [&](std::size_t i, int step) {
        if (i >= inserted.size())
            return;
        const Record *r = inserted[i];
        if (step == 0) {
            __builtin_prefetch(r);
            return;
        }
        const RecordLayout &l = recordLayout(r->m_type);
        if (step == 1) {
            for (std::size_t at = 0; at < l.size; at += 64)
                __builtin_prefetch(r->m_data + at);
            return;
        }
        for (std::size_t f = 0; f < l.slot.size(); ++f)
            if (l.slot[f] == SlotKind::String || l.slot[f] == SlotKind::List)
                if (const void *block = *reinterpret_cast<const void *const *>(r->m_data + l.offset[f]))
                    __builtin_prefetch(block);
    };
    const bounds::RecordCheck check;
    for (std::size_t i = 0; i < inserted.size(); ++i) {
        ahead(i + 6, 0);
        ahead(i + 4, 1);
        ahead(i + 2, 2);
        refuse(check.problem(*inserted[i]));
    }
    for (Record *r : m_touched)
        if (r->m_state == Record::State::Persistent && r->m_dirty)
            refuse(check.problem(*r, r->m_dirty));
}

// Records inserted in this unit get their keys in the transaction; a failure
// hands them back without one. Owners go before what they own: `m_new`
// itself when it is in that order already, else `sorted`, made from it.
const std::vector<Record *> &ModelContext::insertionOrder(std::vector<Record *> &sorted) const
{
    const auto byType = [](Record *a, Record *b) { return int(a->recordType()) < int(b->recordType()); };
    if (std::is_sorted(m_new.begin(), m_new.end(), byType))
        return m_new;
    sorted = m_new;
    std::stable_sort(sorted.begin(), sorted.end(), byType);
    return sorted;
}

void ModelContext::writeChanges(const std::vector<Record *> &inserted, TextBinds &texts)
{
    // Another connection may have committed since the counts were read (an
    // import writes a piece at a time): counted afresh.
    readCountsIfChangedElsewhere();
    // A long write keeps what it changes as it was; any other save of a row
    // an open long write changed changes its before-image too.
    bool mirror = false;
    if (m_longWriter)
        keepBeforeImages();
    else if (changesStoredRows())
        mirror = longWriteOpen();
    for (Record *r : m_deleted)
        writeDelete(r, mirror);
    writeInserts(inserted, texts);
    for (Record *r : m_touched)
        if (r->m_state == Record::State::Persistent && r->m_dirty)
            writeUpdate(r, texts, mirror);
}

// The counts of the tables this save added rows to or removed rows from.
void ModelContext::writeCounts(const std::vector<Record *> &inserted)
{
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
}

void ModelContext::writeInTransaction(const std::vector<Record *> &inserted, TextBinds &texts)
{
    // Inside a transaction of the connection's owner (a long write's piece)
    // the save is a savepoint of it, undone alone on failure, unless it joins
    // that transaction outright.
    const bool owned = !sqlite3_get_autocommit(m_db);
    const bool savepoint = owned && !m_savesJoinTransaction;
    if (!owned)
        m_transactionSpoiled = false; // that transaction is over
    else if (m_transactionSpoiled)
        throw StoreError("The changes could not be saved: an earlier save failed and was not undone.");
    // A transaction of its own waits its turn among this process's writers
    // (StoreWriteGate) rather than on the store's lock; held until it ends.
    std::optional<StoreWriteGate::Hold> turn;
    const char *importedInto = nullptr; // the kind of a deleted record an import still writes into
    try {
        // Whatever path the changes came by, the store keeps only what its
        // own readers take back (Models/FieldBounds.h).
        checkBounds(inserted);
        if (!owned) {
            turn.emplace();
            exec(m_db, "BEGIN IMMEDIATE");
        } else if (savepoint) {
            exec(m_db, "SAVEPOINT context_save");
        }
        try {
            writeChanges(inserted, texts);
            writeCounts(inserted);
            if (!owned)
                exec(m_db, "COMMIT");
            else if (savepoint)
                exec(m_db, "RELEASE context_save");
        } catch (...) {
            if (sqlite3_extended_errcode(m_db) == SQLITE_CONSTRAINT_FOREIGNKEY && !m_deleted.empty()) {
                try {
                    importedInto = kindImportedInto(m_deleted);
                } catch (const StoreError &) {
                    // Reported as the failure it is.
                }
            }
            if (!owned)
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            else if (savepoint)
                sqlite3_exec(m_db, "ROLLBACK TO context_save; RELEASE context_save", nullptr, nullptr, nullptr);
            else
                m_transactionSpoiled = true;
            throw;
        }
        turn.reset(); // what follows may start another save
    } catch (const StoreError &e) {
        turn.reset();
        for (Record *r : inserted)
            r->m_key = 0;
        rollback();
        if (importedInto)
            throw StoreError(QStringLiteral("This %1 is being imported into; wait for the import to finish or "
                                            "cancel it, then delete it.")
                                 .arg(QLatin1String(importedInto)));
        throw StoreError(std::string("The changes could not be saved: ") + e.what());
    }
}

// The identity map takes the new keys (each above every key read so far)
// and lets go of the removed ones; the kept counts follow.
void ModelContext::mapSavedKeys(const std::vector<Record *> &inserted)
{
    std::array<std::size_t, kRecordTypeCount> before{}; // each map's size before this save's keys
    for (int t = 0; t < kRecordTypeCount; ++t)
        before[t] = m_types[t].byKey.size();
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
    // Each map is in key order already: only the keys added, and where they
    // join it, are looked at (a long write saves many pieces into one map).
    for (int t = 0; t < kRecordTypeCount; ++t) {
        auto &byKey = m_types[t].byKey;
        const std::size_t from = before[t] > 0 ? before[t] - 1 : 0;
        if (!std::is_sorted(byKey.begin() + std::ptrdiff_t(from), byKey.end()))
            std::sort(byKey.begin(), byKey.end());
    }
    // Each type's map is cut once: the records still marked deleted are the
    // ones this save removed. A few are found by their keys, so that the
    // records of the map are not looked into.
    constexpr std::size_t kFound = 64;
    std::array<std::size_t, kRecordTypeCount> lost{};
    for (Record *r : m_deleted) {
        TypeStore &store = m_types[int(r->recordType())];
        ++lost[int(r->recordType())];
        if (store.storedCount > 0)
            --store.storedCount;
    }
    for (int t = 0; t < kRecordTypeCount; ++t) {
        if (!lost[t] || lost[t] > kFound)
            continue;
        auto &byKey = m_types[t].byKey;
        for (Record *r : m_deleted) {
            if (int(r->recordType()) != t)
                continue;
            const auto at = std::lower_bound(byKey.begin(), byKey.end(), r->m_key,
                                             [](const auto &entry, qint64 key) { return entry.first < key; });
            if (at != byKey.end() && at->second == r)
                byKey.erase(at);
        }
    }
    for (int t = 0; t < kRecordTypeCount; ++t) {
        if (lost[t] <= kFound)
            continue;
        auto &byKey = m_types[t].byKey;
        byKey.erase(std::remove_if(byKey.begin(), byKey.end(),
                                   [](const auto &entry) { return entry.second->m_state == Record::State::Deleted; }),
                    byKey.end());
    }
}

// The saved records are saved: their states, and the bookkeeping of what
// this save wrote cleared (a save costs what changed, not the size of the
// store).
void ModelContext::settleSaved()
{
    for (Record *r : m_new)
        r->m_state = Record::State::Persistent;
    for (Record *r : m_deleted)
        r->m_state = Record::State::Removed;
    for (const auto *list : {&m_new, &m_touched}) {
        for (Record *r : *list) {
            r->m_dirty = 0;
            r->m_saved.reset();
            if (r->m_state != Record::State::Persistent)
                continue;
            // Saved attachments and large texts go back to the file; they are
            // read again when needed.
            const auto &fields = r->schema().fields;
            for (const int f : fieldsKeptInFile(r->recordType())) {
                const std::size_t i = std::size_t(f);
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
    m_pendingBytes = 0;
}

void ModelContext::save()
{
    if (!hasChanges())
        return;
    std::vector<Record *> sorted;
    const std::vector<Record *> &inserted = insertionOrder(sorted);
    TextBinds texts;
    writeInTransaction(inserted, texts);
    mapSavedKeys(inserted);
    settleSaved();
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
    m_pendingBytes = 0;
    rebuildCollections();
    scheduleChanged();
}

} // namespace dulvo
