#include "Models/BackgroundCollectionRead.h"

#include "Models/StoreReadConnection.h"
#include "Models/StoreSql.h"
#include "Platform/MemoryAdvice.h"
#include "Platform/WorkQueue.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>

namespace dulvo {

void onCollectionChanges(ModelContext &ctx, QObject *receiver, RecordType owner, int collection, RecordType type,
                         std::function<void()> changed)
{
    QObject::connect(&ctx, &ModelContext::fieldWritten, receiver, [type, changed](Record *record) {
        if (record->recordType() == type)
            changed();
    });
    QObject::connect(&ctx, &ModelContext::collectionChanged, receiver,
                     [owner, collection, changed](Record *from, int which) {
                         if (from->recordType() == owner && which == collection)
                             changed();
                     });
    QObject::connect(&ctx, &ModelContext::saved, receiver, changed);
    QObject::connect(&ctx, &ModelContext::takenIn, receiver, [type, changed](quint32 types) {
        if (types & (1u << int(type)))
            changed();
    });
}

using storesql::keyOrder;

// What one run read: the records, detached, and what Prepare made of them.
struct BackgroundCollectionRead::Batch {
    ModelContext::DetachedRecords rows;
    std::shared_ptr<PreparedCollection> prepared;
    bool failed = false;
};

// Between the run's worker and this object: the worker hands its batch over
// unless the object has given the run up.
struct BackgroundCollectionRead::Shared {
    std::mutex mutex;
    // Set under the mutex; the run's reads look at it as they go.
    std::atomic<bool> abandoned = false;
    std::shared_ptr<Batch> batch;
};

// ---- The engine's side ---------------------------------------------------------

namespace {

// A list of `size` entries with room to grow: for the records the window
// adds, and for an import of up to a quarter as many again. What is not used
// of it is never touched, so it costs no memory, only addresses.
std::size_t withRoomToGrow(std::size_t size)
{
    constexpr std::size_t kLeastRoom = 1024;
    return size + std::max(kLeastRoom, size / 4);
}

// `list` able to hold `size` entries; when it must move to a larger place,
// into `room` if that is large enough (its former place then left in
// `room`), else with room to grow there.
template <class T> void reserveWithRoom(std::vector<T> &list, std::size_t size, std::vector<T> &room)
{
    if (list.capacity() >= size)
        return;
    if (room.capacity() < size) {
        list.reserve(withRoomToGrow(size));
        return;
    }
    room.clear();
    room.insert(room.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    list.swap(room);
}

// An empty list able to hold `size` entries, its pages touched (written
// once), so that filling it costs no fault of a page.
template <class T> void makeRoom(std::vector<T> &list, std::size_t size)
{
    list.resize(size);
    list.clear();
}

} // namespace

bool ModelContext::collectionRead(const Record &owner, int collection)
{
    return !owner.m_context || owner.m_key <= 0 || (owner.m_loadedCollections & Record::collectionBit(collection));
}

std::vector<Record *> ModelContext::heldCollection(const Record &owner, int collection)
{
    return owner.m_collections ? owner.m_collections[collection] : std::vector<Record *>();
}

const std::vector<Record *> &ModelContext::heldCollectionList(const Record &owner, int collection)
{
    static const std::vector<Record *> none;
    return owner.m_collections ? owner.m_collections[collection] : none;
}

ModelContext::HeldSizes ModelContext::heldSizes(const Record &owner, int collection) const
{
    const CollectionSpec &c = owner.schema().collections[std::size_t(collection)];
    const TypeStore &store = m_types[int(c.childType)];
    const std::vector<Record *> &list = heldCollectionList(owner, collection);
    HeldSizes held{std::max(store.records.size(), store.byKey.size()),
                   std::min(store.records.capacity(), store.byKey.capacity()),
                   list.size(),
                   list.capacity(),
                   store.byKey.empty() ? 0 : store.byKey.back().first,
                   {},
                   {},
                   store.records.size()};
    // Copied here only while the copy costs this thread little (new memory
    // is faulted in page by page): a context that holds more joins the
    // records itself.
    constexpr std::size_t kMostCopied = 32'768;
    if (store.byKey.size() + list.size() <= kMostCopied) {
        held.byKey = store.byKey;
        held.list = list;
        held.copied = true;
    }
    return held;
}

void ModelContext::joinHeld(DetachedRecords &out, HeldSizes &held)
{
    // The keys of the collection's records held: each is in the map, which
    // is in key order, as the collection's saved records are. One that is
    // not, or out of that order, leaves the join to the context's thread.
    std::vector<qint64> listKeys;
    listKeys.reserve(held.list.size());
    auto found = held.byKey.cbegin();
    for (const Record *r : held.list) {
        while (found != held.byKey.cend() && found->second != r)
            ++found;
        if (found == held.byKey.cend())
            return;
        listKeys.push_back(found->first);
    }
    // Rows held already keep their objects; the others join.
    Joined j;
    std::vector<std::size_t> at;
    auto heldRow = held.byKey.cbegin();
    for (std::size_t i = 0; i < out.records.size(); ++i) {
        const qint64 key = out.keys[i];
        while (heldRow != held.byKey.cend() && heldRow->first < key)
            ++heldRow;
        if (heldRow != held.byKey.cend() && heldRow->first == key)
            j.replaced.emplace_back(out.records[i].get(), heldRow->second);
        else
            at.push_back(i);
    }
    j.records.reserve(withRoomToGrow(held.records + at.size()));
    j.records.resize(held.records);
    std::vector<std::pair<qint64, Record *>> joining;
    joining.reserve(at.size());
    for (std::size_t i : at) {
        joining.emplace_back(out.keys[i], out.records[i].get());
        j.records.push_back(std::move(out.records[i]));
    }
    const auto byKeyOrder = [](const auto &a, const auto &b) { return a.first < b.first; };
    j.byKey.reserve(withRoomToGrow(held.byKey.size() + joining.size()));
    std::merge(held.byKey.begin(), held.byKey.end(), joining.begin(), joining.end(), std::back_inserter(j.byKey),
               byKeyOrder);
    // The collection in key order, as adoptCollection() merges it.
    j.list.reserve(withRoomToGrow(held.list.size() + joining.size()));
    std::size_t next = 0;
    for (std::size_t i = 0; i < held.list.size(); ++i) {
        while (next < joining.size() && joining[next].first < listKeys[i])
            j.list.push_back(joining[next++].second);
        j.list.push_back(held.list[i]);
    }
    for (; next < joining.size(); ++next)
        j.list.push_back(joining[next].second);
    next = 0;
    for (const auto &[index, field, key] : out.links) {
        while (next < at.size() && at[next] < index)
            ++next;
        if (next < at.size() && at[next] == index)
            j.links.emplace_back(joining[next].second, field, key);
    }
    j.at = std::move(at);
    j.heldByKey = std::move(held.byKey);
    j.heldList = std::move(held.list);
    j.heldRecords = held.records;
    out.joined = std::move(j);
}

ModelContext::DetachedRecords ModelContext::detachCollection(Record *owner, int collection, ModelContext *into,
                                                             Record *intoOwner, HeldSizes held)
{
    const CollectionSpec &c = owner->schema().collections[std::size_t(collection)];
    TypeStore &store = m_types[int(c.childType)];
    DetachedRecords out;
    std::vector<std::unique_ptr<Record>> kept;
    for (std::unique_ptr<Record> &r : store.records)
        (r->linkTarget(c.childLinkField) == owner ? out.records : kept).push_back(std::move(r));
    store.records = std::move(kept);
    std::erase_if(store.byKey, [&](const std::pair<qint64, Record *> &e) { return e.second == nullptr
                      || e.second->linkTarget(c.childLinkField) == owner; });
    store.allLoaded = false;
    owner->collectionRef(collection).clear();
    owner->m_loadedCollections &= CollectionMask(~Record::collectionBit(collection));
    std::sort(out.records.begin(), out.records.end(), [](const auto &a, const auto &b) { return a->m_key < b->m_key; });
    const auto &fields = typeSpec(c.childType).fields;
    for (std::size_t i = 0; i < out.records.size(); ++i) {
        Record &r = *out.records[i];
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (fields[f].kind != FieldKind::Link)
                continue;
            Record *&slot = *r.slot<Record *>(int(f));
            if (slot && int(f) != c.childLinkField) {
                out.links.emplace_back(i, int(f), slot->m_key);
                std::erase(slot->collectionRef(fields[f].inverseCollection), &r);
            }
            slot = nullptr;
        }
        // Set here, so that taking them in touches none of them: pointers
        // only, nothing of `into` is read or written on this thread.
        *r.slot<Record *>(c.childLinkField) = intoOwner;
        r.m_null &= ~Record::bit(c.childLinkField);
        r.m_collections.reset(); // what it owns is read where it lands, when asked for
        r.m_loadedCollections = 0;
        r.m_context = into;
        out.keys.push_back(r.m_key);
    }
    if ((held.ofType > 0 || held.inList > 0) && held.copied) {
        joinHeld(out, held);
        if (out.joined)
            return out;
    }
    // Made here, so that the context's thread neither allocates nor faults in
    // the pages of lists of a million entries, with room for the records the
    // window adds next (a record saved there does not move a list of a
    // million to a larger place), and for an import of up to a quarter as
    // many again, which then joins without moving them either.
    const std::size_t room = withRoomToGrow(out.records.size());
    out.records.reserve(room);
    out.byKey.reserve(room);
    out.list.reserve(room);
    for (const std::unique_ptr<Record> &r : out.records) {
        out.byKey.emplace_back(r->m_key, r.get());
        out.list.push_back(r.get());
    }
    if (held.ofType > 0 || held.inList > 0) {
        const std::size_t stored = std::size_t(
            out.keys.end() - std::upper_bound(out.keys.begin(), out.keys.end(), held.lastKey));
        if (held.ofType + stored > held.typeRoom) {
            makeRoom(out.roomRecords, withRoomToGrow(held.ofType + stored));
            makeRoom(out.roomByKey, withRoomToGrow(held.ofType + stored));
        }
        if (held.inList + stored > held.listRoom)
            makeRoom(out.roomList, withRoomToGrow(held.inList + stored));
        makeRoom(out.roomReplaced, std::min(out.records.size() - stored, held.ofType));
        makeRoom(out.roomAddedAt, stored);
        makeRoom(out.roomAdded, stored);
        makeRoom(out.roomAddedKeys, stored);
    }
    return out;
}

void ModelContext::linkAdopted(Record *r, const FieldSpec &f, int field, qint64 key)
{
    Record *target = resolve(f.linkTarget, key);
    if (!target) {
        r->m_null |= Record::bit(field);
        return;
    }
    *r->slot<Record *>(field) = target;
    r->m_null &= ~Record::bit(field);
    if (!target->isDeleted()) {
        auto &list = target->collectionRef(f.inverseCollection);
        list.push_back(r);
        std::stable_sort(list.begin(), list.end(), keyOrder);
    }
}

void ModelContext::adoptCollection(Record *owner, int collection, DetachedRecords &rows,
                                   std::vector<std::pair<const Record *, Record *>> &replaced)
{
    const CollectionSpec &c = owner->schema().collections[std::size_t(collection)];
    TypeStore &store = m_types[int(c.childType)];
    const auto &fields = typeSpec(c.childType).fields;
    auto &list = owner->collectionRef(collection);

    // Nothing of the type held here: the lists made on the worker are taken as they are.
    if (!rows.joined && store.records.empty() && store.byKey.empty() && list.empty()) {
        store.records = std::move(rows.records);
        store.byKey = std::move(rows.byKey);
        list = std::move(rows.list);
        for (const auto &[index, field, key] : rows.links)
            linkAdopted(list[index], fields[std::size_t(field)], field, key);
        owner->m_loadedCollections |= Record::collectionBit(collection);
        if (!list.empty()) {
            emit collectionChanged(owner, collection);
            scheduleChanged();
        }
        return;
    }

    // Still holding what it held as the read began: the lists made on the
    // worker are taken, the records held moved into them when that costs
    // less than moving those that join.
    if (rows.joined && rows.joined->heldRecords == store.records.size() && rows.joined->heldByKey == store.byKey
        && rows.joined->heldList == list) {
        Joined &j = *rows.joined;
        if (replaced.empty())
            replaced.swap(j.replaced);
        else
            replaced.insert(replaced.end(), j.replaced.begin(), j.replaced.end());
        const auto joining = j.records.begin() + qsizetype(j.heldRecords);
        const bool joinsAny = joining != j.records.end();
        if (store.records.capacity() - store.records.size() >= std::size_t(j.records.end() - joining)) {
            store.records.insert(store.records.end(), std::make_move_iterator(joining),
                                 std::make_move_iterator(j.records.end()));
        } else {
            std::move(store.records.begin(), store.records.end(), j.records.begin());
            store.records.swap(j.records); // the former list, emptied, is let go of with the rest
        }
        store.byKey.swap(j.byKey);
        list.swap(j.list);
        for (const auto &[r, field, key] : j.links)
            linkAdopted(r, fields[std::size_t(field)], field, key);
        owner->m_loadedCollections |= Record::collectionBit(collection);
        if (joinsAny) {
            emit collectionChanged(owner, collection);
            scheduleChanged();
        }
        return;
    }
    if (rows.joined) {
        // Changed since: the records that join go back where the walk below looks for them.
        Joined &j = *rows.joined;
        for (std::size_t k = 0; k < j.at.size(); ++k)
            rows.records[j.at[k]] = std::move(j.records[j.heldRecords + k]);
    }

    // Rows held here already keep their objects (found by a walk in key
    // order). The others join as they are: no record is looked into, so
    // that a million of them join in a few sweeps of memory. The copies of
    // rows held here go where they were made; they keep this context as
    // theirs, so their end leaves its lists alone, and nothing of them is
    // written here.
    std::vector<std::size_t> addedAt = std::move(rows.roomAddedAt); // the rows that join
    if (replaced.empty())
        replaced.swap(rows.roomReplaced);
    const qint64 lastHeld = store.byKey.empty() ? 0 : store.byKey.back().first;
    const auto mayBeHeld = std::upper_bound(rows.keys.begin(), rows.keys.end(), lastHeld) - rows.keys.begin();
    replaced.reserve(replaced.size() + std::min(std::size_t(mayBeHeld), store.byKey.size()));
    auto held = store.byKey.cbegin();
    for (std::size_t i = 0; i < rows.records.size(); ++i) {
        const qint64 key = rows.keys[i];
        while (held != store.byKey.cend() && held->first < key)
            ++held;
        if (held != store.byKey.cend() && held->first == key)
            replaced.emplace_back(rows.records[i].get(), held->second);
        else
            addedAt.push_back(i);
    }
    std::vector<Record *> added = std::move(rows.roomAdded);
    std::vector<qint64> addedKeys = std::move(rows.roomAddedKeys);
    added.reserve(addedAt.size());
    addedKeys.reserve(addedAt.size());
    reserveWithRoom(store.records, store.records.size() + addedAt.size(), rows.roomRecords);
    for (std::size_t i : addedAt) {
        added.push_back(rows.records[i].get());
        addedKeys.push_back(rows.keys[i]);
        store.records.push_back(std::move(rows.records[i]));
    }
    auto &byKey = store.byKey;
    const std::size_t before = byKey.size();
    reserveWithRoom(byKey, before + added.size(), rows.roomByKey);
    for (std::size_t i = 0; i < added.size(); ++i)
        byKey.emplace_back(addedKeys[i], added[i]);
    if (before && before < byKey.size() && byKey[before - 1].first > byKey[before].first)
        std::inplace_merge(byKey.begin(), byKey.begin() + qsizetype(before), byKey.end(),
                           [](const auto &a, const auto &b) { return a.first < b.first; });

    // Links to records other than the owner, found (or read) here.
    std::size_t next = 0;
    for (const auto &[index, field, key] : rows.links) {
        while (next < addedAt.size() && addedAt[next] < index)
            ++next;
        if (next == addedAt.size() || addedAt[next] != index)
            continue; // a copy of a record held here
        linkAdopted(added[next], fields[std::size_t(field)], field, key);
    }

    // The collection: stored rows in key order, then records not saved yet.
    // Rows written after every one held (an import) go at its end, without
    // a look at the records it holds.
    if (!added.empty() && (list.empty() || (list.back()->m_key > 0 && list.back()->m_key < addedKeys.front()))) {
        reserveWithRoom(list, list.size() + added.size(), rows.roomList);
        list.insert(list.end(), added.begin(), added.end());
    } else if (!added.empty()) {
        std::vector<Record *> &merged = rows.roomList; // the former list is left in it
        merged.clear();
        merged.reserve(list.size() + added.size());
        std::size_t a = 0;
        for (Record *r : list) {
            const qint64 key = r->m_key;
            while (a < added.size() && (key <= 0 || addedKeys[a] < key))
                merged.push_back(added[a++]);
            merged.push_back(r);
        }
        merged.insert(merged.end(), added.begin() + qsizetype(a), added.end());
        list.swap(merged);
    }
    owner->m_loadedCollections |= Record::collectionBit(collection);
    const bool joinsAny = !added.empty();
    // The lists of the walk are let go of with the rest, on a worker.
    rows.roomAddedAt = std::move(addedAt);
    rows.roomAdded = std::move(added);
    rows.roomAddedKeys = std::move(addedKeys);
    if (joinsAny) {
        emit collectionChanged(owner, collection);
        scheduleChanged();
    }
}

namespace {

// A list that lost most of what it held moves to a place its size; its
// former place, with the room of a million entries, is left in `room`.
template <class T> void fitAfterLetGo(std::vector<T> &list, std::vector<T> &room)
{
    if (list.capacity() <= 4096 || list.size() >= list.capacity() / 4)
        return;
    std::vector<T> fitted(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    room = std::exchange(list, std::move(fitted));
}

} // namespace

ModelContext::LetGo::~LetGo()
{
    for (Record *r : records)
        delete r;
}

ModelContext::LetGo ModelContext::letGoCollection(Record *owner, int collection)
{
    LetGo out;
    if (hasChanges() || !owner->m_collections)
        return out;
    // With nothing pending, every record of the collection is saved and
    // unchanged. Those that hold records here stay: the owners of the records
    // of the types below them (few: a record's parts), found from those.
    const CollectionSpec &c = owner->schema().collections[std::size_t(collection)];
    const TypeSpec &type = typeSpec(c.childType);
    std::vector<const Record *> holders;
    for (const CollectionSpec &below : type.collections)
        for (const std::unique_ptr<Record> &r : m_types[int(below.childType)].records)
            if (Record *holder = r->linkTarget(below.childLinkField); holder && holder->recordType() == c.childType)
                holders.push_back(holder);
    std::sort(holders.begin(), holders.end());
    std::vector<Record *> &list = owner->m_collections[collection];
    std::vector<Record *> &gone = out.records;
    if (holders.empty()) {
        gone.swap(list);
    } else {
        std::vector<Record *> kept;
        for (Record *r : list)
            (std::binary_search(holders.begin(), holders.end(), r) ? kept : gone).push_back(r);
        out.listRoom = std::exchange(list, std::move(kept));
    }
    owner->m_loadedCollections &= CollectionMask(~Record::collectionBit(collection));
    if (gone.empty())
        return out;

    // By their addresses, sorted only when needed: a look-up for those out
    // of the order walked below, or in other owners' lists.
    std::vector<const Record *> byAddress;
    const auto isGone = [&](const Record *r) {
        if (byAddress.empty()) {
            byAddress.assign(gone.begin(), gone.end());
            std::sort(byAddress.begin(), byAddress.end());
        }
        return std::binary_search(byAddress.begin(), byAddress.end(), r);
    };
    // Their other owners (a part's item), if the type has any, lose them too.
    std::vector<std::pair<Record *, int>> others;
    for (std::size_t f = 0; f < type.fields.size(); ++f)
        if (type.fields[f].kind == FieldKind::Link && int(f) != c.childLinkField)
            for (Record *r : gone)
                if (Record *other = r->linkTarget(int(f)))
                    others.emplace_back(other, type.fields[f].inverseCollection);
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    for (const auto &[other, index] : others) {
        std::erase_if(other->collectionRef(index), isGone);
        other->m_loadedCollections &= CollectionMask(~Record::collectionBit(index));
    }

    // The type's map by key and its records lose them without a look at any
    // record: the map is in key order, as the collection's saved rows are,
    // and the records in the order they joined, the collection's for those a
    // read brought. What is out of that order is found by its address after.
    TypeStore &held = m_types[int(c.childType)];
    // Each entry of theirs is taken (`take`) and dropped from `entries`.
    const auto remove = [&](auto &entries, auto address, auto take) {
        auto next = gone.cbegin();
        const auto keep = [&](auto found) {
            auto stays = entries.begin();
            for (auto &e : entries) {
                if (found(address(e)))
                    take(e);
                else
                    *stays++ = std::move(e);
            }
            entries.erase(stays, entries.end());
        };
        keep([&](const Record *r) { return next != gone.cend() && r == *next ? (++next, true) : false; });
        if (next != gone.cend())
            keep(isGone);
    };
    remove(held.byKey, [](const std::pair<qint64, Record *> &e) { return e.second; }, [](auto &) {});
    // Their ownership passes to `out`.
    remove(held.records, [](const std::unique_ptr<Record> &r) { return r.get(); },
           [](std::unique_ptr<Record> &r) { (void)r.release(); });
    held.allLoaded = false;
    fitAfterLetGo(held.records, out.recordsRoom);
    fitAfterLetGo(held.byKey, out.byKeyRoom);
    return out;
}

// ---- What stays held ------------------------------------------------------------

HeldCollections &HeldCollections::of(ModelContext &ctx)
{
    if (auto *held = ctx.findChild<HeldCollections *>(QString(), Qt::FindDirectChildrenOnly))
        return *held;
    return *new HeldCollections(ctx);
}

HeldCollections::HeldCollections(ModelContext &ctx)
    : QObject(&ctx), m_ctx(ctx), m_frees(std::make_unique<WorkQueue>())
{
    // Held back by changes pending, or grown by a read: looked at again.
    connect(&ctx, &ModelContext::changed, this, [this] {
        if (!m_kept.empty())
            bound();
    });
}

HeldCollections::~HeldCollections() = default;

void HeldCollections::show(Record *owner)
{
    m_showing = true;
    if (owner == m_shown)
        return;
    m_shown = owner;
    ++m_moves;
    for (Kept &k : m_kept)
        k.leftAt = k.owner == owner ? 0 : k.leftAt ? k.leftAt : m_moves;
    boundSoon();
}

void HeldCollections::brought(Record *owner, int collection)
{
    const std::uint64_t leftAt = m_showing && owner != m_shown ? ++m_moves : 0;
    const auto known = std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept &k) {
        return k.owner == owner && k.collection == collection;
    });
    if (known == m_kept.end())
        m_kept.push_back({owner, collection, leftAt});
    else
        known->leftAt = leftAt;
    boundSoon();
}

void HeldCollections::boundSoon()
{
    if (m_boundQueued)
        return;
    m_boundQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_boundQueued = false;
        bound();
    }, Qt::QueuedConnection);
}

void HeldCollections::bound()
{
    if (m_ctx.hasChanges())
        return; // looked at again at the context's next change
    std::erase_if(m_kept, [](const Kept &k) {
        return k.owner->isDeleted() || BackgroundCollectionRead::heldList(*k.owner, k.collection).empty();
    });
    std::size_t left = 0;
    for (const Kept &k : m_kept)
        if (k.leftAt)
            left += BackgroundCollectionRead::heldList(*k.owner, k.collection).size();
    if (left <= m_keptRecords)
        return;
    // One collection an event: the window's events stay short.
    const auto oldest = std::min_element(m_kept.begin(), m_kept.end(), [](const Kept &a, const Kept &b) {
        return (a.leftAt ? a.leftAt : UINT64_MAX) < (b.leftAt ? b.leftAt : UINT64_MAX);
    });
    const Kept k = *oldest;
    m_kept.erase(oldest);
    left -= BackgroundCollectionRead::heldList(*k.owner, k.collection).size();
    emit lettingGo(k.owner, k.collection);
    auto letGo = std::make_shared<ModelContext::LetGo>(m_ctx.letGoCollection(k.owner, k.collection));
    try {
        m_frees->post([letGo](const WorkerThread::Control &) { ModelContext::LetGo freed = std::move(*letGo); });
    } catch (const WorkerThread::NoThread &) {
        // No thread to spare: destroyed here, as the last holder goes.
    }
    if (left > m_keptRecords)
        boundSoon();
}

// ---- The read --------------------------------------------------------------------

BackgroundCollectionRead::BackgroundCollectionRead(ModelContext &ctx, QObject *parent) : QObject(parent), m_ctx(ctx)
{
    // What the worker reads may be stale once the context has written or
    // taken in rows: it reads again.
    connect(&ctx, &ModelContext::saved, this, [this] { m_stale = true; });
    connect(&ctx, &ModelContext::takenIn, this, [this] { m_stale = true; });
}

BackgroundCollectionRead::~BackgroundCollectionRead() { abandon(); }

bool BackgroundCollectionRead::isRead(const Record &owner, int collection)
{
    return ModelContext::collectionRead(owner, collection);
}

std::vector<Record *> BackgroundCollectionRead::held(const Record &owner, int collection)
{
    return ModelContext::heldCollection(owner, collection);
}

const std::vector<Record *> &BackgroundCollectionRead::heldList(const Record &owner, int collection)
{
    return ModelContext::heldCollectionList(owner, collection);
}

bool BackgroundCollectionRead::startAny(Record *owner, int collection, const std::type_info &payload,
                                        AnyPrepare prepare, AnyDone done)
{
    if (!owner || isRead(*owner, collection) || owner->isDeleted())
        return false;
    if (m_owner == owner && m_collection == collection && *m_payload == payload) {
        m_done = std::move(done);
        return true;
    }
    if (m_failed == std::pair(owner, collection)) {
        m_failed = {};
        return false; // read the ordinary way, where a failure is reported as any other
    }
    abandon();
    m_owner = owner;
    m_collection = collection;
    m_prepare = std::move(prepare);
    m_done = std::move(done);
    m_payload = &payload;
    launch();
    return true;
}

void BackgroundCollectionRead::abandon()
{
    if (m_run) {
        std::shared_ptr<Batch> batch;
        {
            std::lock_guard lock(m_run->mutex);
            m_run->abandoned = true;
            batch = std::move(m_run->batch);
        }
        dispose(std::move(batch));
    }
    m_run.reset();
    m_owner = nullptr;
}

void BackgroundCollectionRead::dispose(std::shared_ptr<Batch> batch)
{
    if (batch)
        QThreadPool::globalInstance()->start([batch = std::move(batch)]() mutable {
            batch.reset();
            MemoryAdvice::returnFreedMemory();
        });
}

void BackgroundCollectionRead::launch()
{
    auto run = std::make_shared<Shared>();
    m_run = run;
    m_stale = false;
    QThreadPool::globalInstance()->start([this, run, path = m_ctx.container()->path(), type = m_owner->recordType(),
                                          key = m_owner->storeKey(), collection = m_collection,
                                          prepare = m_prepare, into = &m_ctx, intoOwner = m_owner,
                                          held = m_ctx.heldSizes(*m_owner, m_collection)] {
        if (run->abandoned)
            return; // given up before it began
        auto batch = std::make_shared<Batch>();
        try {
            // The read, and the work that follows it, stop once the run is given up.
            StoreReadConnection store(path, &run->abandoned);
            ModelContext &ctx = store.context();
            if (Record *owner = ctx.resolve(type, key)) {
                const std::vector<Record *> records = owner->collection(collection);
                if (prepare)
                    batch->prepared = prepare(records);
                StoreReadConnection::stopIfGivenUp();
                batch->rows = ctx.detachCollection(owner, collection, into, intoOwner, held);
            }
        } catch (const std::exception &) {
            batch->failed = true;
        }
        std::lock_guard lock(run->mutex);
        if (run->abandoned)
            return; // the batch goes here, on the worker
        run->batch = std::move(batch);
        // Posted to this object: dropped should the object go first.
        QMetaObject::invokeMethod(this, [this, run] {
            std::shared_ptr<Batch> batch;
            {
                std::lock_guard lock(run->mutex);
                batch = std::move(run->batch);
            }
            if (run == m_run && batch)
                arrived(std::move(batch));
            else
                dispose(std::move(batch));
        }, Qt::QueuedConnection);
    });
}

void BackgroundCollectionRead::arrived(std::shared_ptr<Batch> batch)
{
    m_run.reset();
    Done done{m_owner, m_collection, {}};
    std::shared_ptr<PreparedCollection> prepared;
    const bool read = isRead(*m_owner, m_collection) || m_owner->isDeleted();
    if (!batch->failed && m_stale && !read) {
        dispose(std::move(batch));
        launch();
        return;
    }
    m_owner = nullptr;
    if (batch->failed)
        m_failed = {done.owner, done.collection};
    else if (!read) {
        m_ctx.adoptCollection(done.owner, done.collection, batch->rows, done.replaced);
        HeldCollections::of(m_ctx).brought(done.owner, done.collection);
        prepared = std::move(batch->prepared);
    }
    const AnyDone onDone = m_done;
    if (onDone)
        onDone(done, prepared);
    // The worker's copies of records held here, and what was prepared, go on a worker.
    batch->prepared = std::move(prepared);
    batch->rows.roomReplaced = std::move(done.replaced);
    dispose(std::move(batch));
}

} // namespace dulvo
