#include "Services/Maintenance/MaintenanceLogIndex.h"

#include "Models/RecordTypes.h"
#include "Platform/MemoryAdvice.h"
#include "Services/Maintenance/MaintenanceLogEntry.h"

#include <QThreadPool>

#include <algorithm>
#include <iterator>
#include <utility>

namespace dulvo {

using LogEntries::before;
using LogEntries::Entry;
using LogEntries::entryOf;
using LogEntries::holdsTerm;
using LogEntries::kNone;
using LogEntries::kSlack;
using LogEntries::LogList;
using LogEntries::makeEveryOrder;
using LogEntries::passesPickers;
using LogEntries::termOf;
using LogEntries::update;

struct MaintenanceLogIndex::Base {
    LogList list; // its orders all made
    // Each entry's record, side by side (an entry's own is that of the read
    // it was made in): the records a view lists, and what a read's copies are
    // replaced by without touching the entries.
    std::vector<MaintenanceEvent *> records;
};
static_assert(0xFFFFFFFFu == kNone, "a Changed stands for no entry of the base by default");

std::shared_ptr<MaintenanceLogIndex> MaintenanceLogViews::indexOver(std::shared_ptr<const MaintenanceLogIndex::Base> base,
                                                                    std::vector<Record *> known)
{
    std::shared_ptr<MaintenanceLogIndex> index(new MaintenanceLogIndex);
    index->m_size = known.size();
    index->m_base = std::move(base);
    index->m_known = std::move(known);
    return index;
}

void MaintenanceLogViews::changedSince(const MaintenanceLogIndex &index, std::vector<std::uint32_t> &superseded,
                                       std::vector<std::shared_ptr<const Entry>> &since)
{
    superseded.reserve(index.m_delta.size());
    since.reserve(index.m_delta.size());
    for (const auto &[key, changed] : index.m_delta) {
        if (changed.baseIndex != kNone)
            superseded.push_back(changed.baseIndex);
        if (changed.now)
            since.push_back(changed.now);
    }
}

namespace {

// What sorts a record in a view, read from the record itself (only the
// field of the order).
Entry placeOf(const MaintenanceEvent &e, MaintenanceSort sort)
{
    Entry place;
    place.key = e.storeKey();
    switch (sort) {
    case MaintenanceSort::dateDesc:
    case MaintenanceSort::dateAsc: place.date = e.date().toMSecsSinceEpoch(); break;
    case MaintenanceSort::costDesc:
    case MaintenanceSort::costAsc: place.cost = e.cost(); break;
    case MaintenanceSort::mileageDesc:
    case MaintenanceSort::mileageAsc: place.mileage = e.mileage(); break;
    }
    return place;
}

// More records changed at once than this are not followed one by one: the
// index is made afresh.
constexpr std::size_t kMostFollowed = 4096;

// The base made over `records` (saved, in key order); null otherwise.
std::shared_ptr<MaintenanceLogIndex::Base> baseOver(const std::vector<MaintenanceEvent *> &records)
{
    qint64 last = 0;
    for (const MaintenanceEvent *e : records) {
        if (e->storeKey() <= last)
            return nullptr;
        last = e->storeKey();
    }
    auto base = std::make_shared<MaintenanceLogIndex::Base>();
    update(base->list, records);
    makeEveryOrder(base->list);
    base->records = records;
    return base;
}

} // namespace

MaintenanceLogIndex::~MaintenanceLogIndex() = default;

std::shared_ptr<MaintenanceLogIndex> MaintenanceLogIndex::make(const std::vector<Record *> &collection)
{
    std::vector<MaintenanceEvent *> records;
    records.reserve(collection.size());
    for (Record *r : collection)
        records.push_back(static_cast<MaintenanceEvent *>(r));
    std::shared_ptr<Base> base = baseOver(records);
    if (!base)
        return nullptr;
    std::vector<Record *> known;
    known.reserve(collection.size() + kSlack);
    known.assign(collection.begin(), collection.end());
    return MaintenanceLogViews::indexOver(std::move(base), std::move(known));
}

void MaintenanceLogIndex::letGo(std::shared_ptr<MaintenanceLogIndex> index)
{
    constexpr std::size_t kFreedHere = 20000;
    if (index && index->m_base && index->m_base->list.entries.size() > kFreedHere)
        QThreadPool::globalInstance()->start([index = std::move(index)]() mutable {
            index.reset();
            MemoryAdvice::returnFreedMemory();
        });
}

std::shared_ptr<const MaintenanceLogEntry> MaintenanceLogIndex::current(const MaintenanceEvent *record,
                                                                        std::uint32_t *baseIndex) const
{
    *baseIndex = kNone;
    const qint64 key = record->storeKey();
    if (const auto it = m_delta.find(key); it != m_delta.end()) {
        *baseIndex = it->second.baseIndex;
        return it->second.now && it->second.now->event == record ? it->second.now : nullptr;
    }
    const std::vector<Entry> &entries = m_base->list.entries;
    const auto at = std::lower_bound(entries.begin(), entries.end(), key,
                                     [](const Entry &e, qint64 k) { return e.key < k; });
    if (at == entries.end() || at->key != key)
        return nullptr;
    *baseIndex = std::uint32_t(at - entries.begin());
    if (m_base->records[*baseIndex] != record)
        return nullptr;
    if (at->event == record)
        return std::shared_ptr<const MaintenanceLogEntry>(m_base, &*at);
    // Made over a read's copy of the record: the same values, named by the record.
    auto named = std::make_shared<Entry>(*at);
    named->event = record;
    return named;
}

bool MaintenanceLogIndex::follow(const Record &owner, const std::vector<Record *> &collection,
                                 bool collectionMayDiffer, const std::vector<MaintenanceEvent *> &written,
                                 std::vector<MaintenanceLogChange> &changes)
{
    const auto spoiled = [this] {
        m_spoiled = true;
        return false;
    };
    if (m_spoiled || written.size() > kMostFollowed)
        return spoiled();
    const std::size_t before = changes.size();
    // Sets the record's entry to `now` (none: it went) and tells the change.
    const auto note = [&](MaintenanceEvent *record, std::shared_ptr<const MaintenanceLogEntry> was,
                          std::uint32_t baseIndex, std::shared_ptr<const MaintenanceLogEntry> now) {
        m_size = m_size + (now ? 1 : 0) - (was ? 1 : 0);
        const qint64 key = now ? now->key : record->storeKey();
        m_delta[key] = Changed{baseIndex, now};
        changes.push_back({record, std::move(was), std::move(now)});
    };

    std::vector<MaintenanceEvent *> looked(written);
    std::sort(looked.begin(), looked.end());
    looked.erase(std::unique(looked.begin(), looked.end()), looked.end());

    // Records that came or went. Most often they are among those written
    // (a record added, one that moved to another vehicle) or deleted by the
    // caller (it names them with those written): the list then differs from
    // the one known by them alone, found by their keys.
    std::vector<Record *> came, went;
    if (collectionMayDiffer) {
        for (MaintenanceEvent *record : looked) {
            std::uint32_t baseIndex = kNone;
            const bool known = current(record, &baseIndex) != nullptr;
            const bool listed = !record->isDeleted() && record->vehicle() == &owner;
            if (listed && !known && record->storeKey() > 0)
                came.push_back(record);
            else if (!listed && known)
                went.push_back(record);
        }
        const auto byKey = [](const Record *a, const Record *b) { return a->storeKey() < b->storeKey(); };
        std::sort(came.begin(), came.end(), byKey);
        bool alone = collection.size() + went.size() == m_known.size() + came.size();
        // Added records join the list at its end, in key order.
        for (std::size_t i = 0; alone && i < came.size(); ++i)
            alone = collection[collection.size() - came.size() + i] == came[i];
        std::vector<std::size_t> places;
        for (std::size_t i = 0; alone && i < went.size(); ++i) {
            const auto at = std::lower_bound(m_known.begin(), m_known.end(), went[i], byKey);
            alone = at != m_known.end() && *at == went[i];
            if (alone)
                places.push_back(std::size_t(at - m_known.begin()));
        }
        if (alone) {
            std::sort(places.rbegin(), places.rend());
            for (std::size_t place : places)
                m_known.erase(m_known.begin() + std::ptrdiff_t(place));
            m_known.insert(m_known.end(), came.begin(), came.end());
        } else {
            // Otherwise (a record deleted elsewhere, say) the one stretch in
            // which the list differs from the one known.
            came.clear();
            went.clear();
            const std::size_t oldSize = m_known.size(), newSize = collection.size();
            std::size_t head = 0;
            while (head < oldSize && head < newSize && m_known[head] == collection[head])
                ++head;
            std::size_t tail = 0;
            while (tail < oldSize - head && tail < newSize - head
                   && m_known[oldSize - 1 - tail] == collection[newSize - 1 - tail])
                ++tail;
            if ((oldSize - tail - head) + (newSize - tail - head) > kMostFollowed)
                return spoiled();
            went.assign(m_known.begin() + std::ptrdiff_t(head), m_known.end() - std::ptrdiff_t(tail));
            came.assign(collection.begin() + std::ptrdiff_t(head), collection.end() - std::ptrdiff_t(tail));
            m_known.erase(m_known.begin() + std::ptrdiff_t(head), m_known.end() - std::ptrdiff_t(tail));
            m_known.insert(m_known.begin() + std::ptrdiff_t(head), came.begin(), came.end());
            std::sort(went.begin(), went.end());
            std::sort(came.begin(), came.end());
            // A record in both moved within the list: changed at most.
            std::vector<Record *> both;
            std::set_intersection(went.begin(), went.end(), came.begin(), came.end(), std::back_inserter(both));
            if (!both.empty()) {
                const auto inBoth = [&both](Record *r) { return std::binary_search(both.begin(), both.end(), r); };
                std::erase_if(went, inBoth);
                std::erase_if(came, inBoth);
            }
        }
    }
    for (Record *r : went) {
        auto *record = static_cast<MaintenanceEvent *>(r);
        std::uint32_t baseIndex = kNone;
        std::shared_ptr<const MaintenanceLogEntry> was = current(record, &baseIndex);
        if (!was)
            return spoiled(); // a record it did not know
        note(record, std::move(was), baseIndex, nullptr);
    }
    for (Record *r : came) {
        auto *record = static_cast<MaintenanceEvent *>(r);
        if (record->storeKey() <= 0)
            return spoiled(); // not saved: its place is not known yet
        std::uint32_t baseIndex = kNone;
        std::shared_ptr<const MaintenanceLogEntry> was = current(record, &baseIndex);
        note(record, std::move(was), baseIndex, entryOf(*record));
    }

    // Records written in place.
    std::sort(came.begin(), came.end());
    for (MaintenanceEvent *record : looked) {
        if (record->isDeleted() || record->vehicle() != &owner
            || std::binary_search(came.begin(), came.end(), static_cast<Record *>(record)))
            continue;
        if (record->storeKey() <= 0)
            return spoiled();
        std::uint32_t baseIndex = kNone;
        std::shared_ptr<const MaintenanceLogEntry> was = current(record, &baseIndex);
        if (!was)
            return spoiled(); // listed, yet not known
        note(record, std::move(was), baseIndex, entryOf(*record));
    }
    if (changes.size() != before)
        ++m_generation;
    return true;
}

MaintenanceLogView MaintenanceLogIndex::view(const MaintenanceLogFilter &filter) const
{
    std::vector<std::uint32_t> superseded;
    std::vector<std::shared_ptr<const Entry>> since;
    MaintenanceLogViews::changedSince(*this, superseded, since);
    return MaintenanceLogViews::make(m_base->list, &m_base->records, superseded, since, filter);
}

std::function<MaintenanceLogView()> MaintenanceLogIndex::viewWork(const MaintenanceLogFilter &filter) const
{
    std::vector<std::uint32_t> superseded;
    std::vector<std::shared_ptr<const Entry>> since;
    MaintenanceLogViews::changedSince(*this, superseded, since);
    return [base = m_base, superseded = std::move(superseded), since = std::move(since), filter] {
        return MaintenanceLogViews::make(base->list, &base->records, superseded, since, filter);
    };
}

namespace MaintenanceLog {

bool passes(const MaintenanceLogEntry &entry, const MaintenanceLogFilter &filter)
{
    return passesPickers(entry, filter) && holdsTerm(entry, termOf(filter));
}

int rowOf(const std::vector<MaintenanceEvent *> &events, MaintenanceSort sort, const MaintenanceLogEntry &entry)
{
    // The record itself holds its new values: it stands where `entry` placed it.
    const auto at = std::lower_bound(events.begin(), events.end(), entry, [sort](const MaintenanceEvent *e, const Entry &x) {
        return e != x.event && before(sort, placeOf(*e, sort), x);
    });
    if (at != events.end() && *at == entry.event)
        return int(at - events.begin());
    // Not where its values place it (rows around it changed too): looked for.
    const auto found = std::find(events.begin(), events.end(), entry.event);
    return found == events.end() ? -1 : int(found - events.begin());
}

int rowFor(const std::vector<MaintenanceEvent *> &events, MaintenanceSort sort, const MaintenanceLogEntry &entry,
           int without)
{
    // A search over the rows but `without`: row i of that list is row i, or
    // i + 1 from `without` on.
    const std::size_t count = events.size() - (without >= 0 ? 1 : 0);
    const auto rowAt = [&](std::size_t i) {
        return events[without >= 0 && i >= std::size_t(without) ? i + 1 : i];
    };
    std::size_t low = 0, high = count;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (before(sort, placeOf(*rowAt(mid), sort), entry))
            low = mid + 1;
        else
            high = mid;
    }
    return int(low);
}

PreparedLog prepare(const std::vector<Record *> &records, const MaintenanceLogFilter &filter)
{
    PreparedLog prepared;
    std::vector<MaintenanceEvent *> events;
    events.reserve(records.size());
    for (Record *r : records)
        if (r->recordType() == RecordType::MaintenanceEvent)
            events.push_back(static_cast<MaintenanceEvent *>(r));
    prepared.base = baseOver(events);
    if (!prepared.base)
        return prepared; // not in key order: made where it is shown
    prepared.records.reserve(events.size() + kSlack);
    prepared.records.assign(events.begin(), events.end());
    prepared.view = MaintenanceLogViews::make(prepared.base->list, &prepared.base->records, {}, {}, filter,
                                              &prepared.positionOf);
    return prepared;
}

Adopted adoptPrepared(PreparedLog &prepared, const std::vector<std::pair<const Record *, Record *>> &replaced,
                      bool sameValues)
{
    Adopted adopted;
    if (!prepared.base)
        return adopted;
    std::vector<MaintenanceEvent *> &records = prepared.base->records;
    // Records the window held already are its own objects; their entries
    // stand as made when they hold the values the worker read. They are
    // found in two sweeps of the lists of records, the entries untouched; a
    // view the worker made names the copies, and only a few of them are
    // put right in it (otherwise it is made again).
    constexpr std::size_t kPutRightInView = 4096;
    if (replaced.size() > kPutRightInView)
        prepared.view.reset();
    std::size_t at = 0;
    for (const auto &[copy, held] : replaced) {
        while (at < prepared.records.size() && prepared.records[at] != copy)
            ++at;
        if (at == prepared.records.size())
            return adopted; // not as the read gave them: made where it is shown
        prepared.records[at] = held;
        records[at] = static_cast<MaintenanceEvent *>(held);
        if (prepared.view && prepared.positionOf[at] != kNone)
            prepared.view->events[prepared.positionOf[at]] = static_cast<MaintenanceEvent *>(held);
        if (!sameValues)
            adopted.stale.push_back(static_cast<MaintenanceEvent *>(held));
    }
    adopted.index = MaintenanceLogViews::indexOver(std::move(prepared.base), std::move(prepared.records));
    // What the worker read stands for the records here only when no change
    // of the window's was pending on them.
    if (sameValues)
        adopted.view = std::move(prepared.view);
    prepared.view.reset();
    prepared.positionOf = {};
    return adopted;
}

} // namespace MaintenanceLog

} // namespace dulvo
