// ModelContext: taking in what another connection to the same file
// committed (a restore or an import saved on a worker): rewritten rows read
// again in place, added rows read where their type or collection is held.

#include "Models/ModelContext.h"
#include "Models/StoreSql.h"

#include "Platform/Clock.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>

namespace dulvo {

using namespace storesql;

void ModelContext::rereadRow(Record *r)
{
    const TypeSpec &s = r->schema();
    RowBatch batch;
    {
        ReadSnapshot snapshot(m_db);
        sqlite3_stmt *st = selectStatement(r->recordType(), RowOfKey{}, rewritesOpen());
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

quint32 ModelContext::takeOutRemoved(const std::vector<std::pair<RecordType, qint64>> &removed)
{
    // What was read of them leaves as a saved deletion leaves it: out of
    // the identity map and its owners' lists, the objects kept (screens may
    // hold them until they refresh). What was never read stays unread.
    std::vector<std::pair<Record *, int>> lists;
    std::array<bool, kRecordTypeCount> lost{};
    std::vector<Record *> walk;
    for (const auto &[type, key] : removed)
        if (Record *r = find(type, key); r && r->m_state == Record::State::Persistent)
            walk.push_back(r);
    while (!walk.empty()) {
        Record *r = walk.back();
        walk.pop_back();
        if (r->m_state != Record::State::Persistent)
            continue;
        r->m_state = Record::State::Removed;
        lost[int(r->recordType())] = true;
        r->touchRevision();
        for (std::size_t c = 0; r->m_collections && c < r->schema().collections.size(); ++c)
            for (Record *child : r->m_collections[c])
                walk.push_back(child);
        const auto &fields = r->schema().fields;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].kind == FieldKind::Link)
                if (Record *owner = r->linkTarget(int(i)))
                    lists.emplace_back(owner, fields[i].inverseCollection);
    }
    std::sort(lists.begin(), lists.end());
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    for (const auto &[owner, c] : lists) {
        auto &list = owner->collectionRef(c);
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const Record *r) { return r->m_state == Record::State::Removed; }),
                   list.end());
    }
    for (int t = 0; t < kRecordTypeCount; ++t) {
        if (!lost[t])
            continue;
        auto &byKey = m_types[t].byKey;
        byKey.erase(std::remove_if(byKey.begin(), byKey.end(),
                                   [](const auto &e) { return e.second->m_state == Record::State::Removed; }),
                    byKey.end());
    }
    for (const auto &[owner, c] : lists)
        emit collectionChanged(owner, c);
    quint32 types = 0;
    for (int t = 0; t < kRecordTypeCount; ++t)
        if (lost[t])
            types |= 1u << t;
    return types;
}

void ModelContext::takeIn(const StoreChanges &changes)
{
    if (hasChanges())
        throw StoreError("The store was changed by another connection while changes here were not saved.");
    quint32 touched = takeOutRemoved(changes.removed);
    for (const auto &[type, key] : changes.removed)
        touched |= 1u << int(type);
    for (const auto &[type, key] : changes.rewritten) {
        touched |= 1u << int(type);
        if (Record *r = find(type, key); r && r->m_state == Record::State::Persistent)
            rereadRow(r);
    }
    // The added rows are never read here: a type read whole is no longer so,
    // and its rows, like those of any other type, are read when next asked
    // for (a tab reads a large collection on a worker, BackgroundCollectionRead),
    // so that taking in costs the same whatever was read before.
    std::array<bool, kRecordTypeCount> grew{};
    for (int t = 0; t < kRecordTypeCount; ++t) {
        grew[t] = changes.upTo[t] > changes.after[t];
        if (grew[t]) {
            m_types[t].allLoaded = false;
            touched |= 1u << t;
        }
    }
    for (TypeStore &store : m_types)
        store.storedCount = -1;
    readCounts();
    // Collections read in full may lack the added rows: they are read again
    // when next asked for. Only the types that own such collections are looked at.
    std::vector<std::pair<Record *, int>> grown;
    for (int t = 0; t < kRecordTypeCount; ++t) {
        const auto &collections = typeSpec(RecordType(t)).collections;
        CollectionMask grownCollections = 0;
        for (std::size_t c = 0; c < collections.size(); ++c)
            if (grew[int(collections[c].childType)])
                grownCollections |= Record::collectionBit(int(c));
        if (!grownCollections)
            continue;
        for (const auto &record : m_types[t].records) {
            Record *r = record.get();
            const CollectionMask stale = r->m_loadedCollections & grownCollections;
            if (!stale || r->m_state != Record::State::Persistent)
                continue;
            r->m_loadedCollections &= CollectionMask(~stale);
            for (std::size_t c = 0; c < collections.size(); ++c)
                if (stale & Record::collectionBit(int(c)))
                    grown.emplace_back(r, int(c));
        }
    }
    emit takenIn(touched); // first: what is read elsewhere from before is stale now
    for (const auto &[type, key] : changes.rewritten)
        if (Record *r = find(type, key))
            for (std::size_t f = 0; f < r->schema().fields.size(); ++f)
                emit fieldWritten(r, int(f));
    for (const auto &[owner, c] : grown)
        emit collectionChanged(owner, c);
    scheduleChanged();
}

} // namespace dulvo
