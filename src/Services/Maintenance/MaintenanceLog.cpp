#include "Services/Maintenance/MaintenanceLog.h"

#include "Models/BackgroundCollectionRead.h"
#include "Models/EnumLabels.h"
#include "Models/MaintenanceJobCatalog.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Maintenance/MaintenanceRecordService.h"
#include "Services/Common/TextRules.h"

#include <QThreadPool>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dulvo {

QString label(MaintenanceSort sort)
{
    switch (sort) {
    case MaintenanceSort::dateDesc: return QStringLiteral("Newest first");
    case MaintenanceSort::dateAsc: return QStringLiteral("Oldest first");
    case MaintenanceSort::costDesc: return QStringLiteral("Cost \u2193");
    case MaintenanceSort::costAsc: return QStringLiteral("Cost \u2191");
    case MaintenanceSort::mileageDesc: return QStringLiteral("Mileage \u2193");
    case MaintenanceSort::mileageAsc: return QStringLiteral("Mileage \u2191");
    }
    return {};
}

QString label(PerformerFilter filter)
{
    switch (filter) {
    case PerformerFilter::all: return QStringLiteral("Any performer");
    case PerformerFilter::diy: return QStringLiteral("DIY");
    case PerformerFilter::garage: return QStringLiteral("Garage");
    }
    return {};
}

namespace {

__extension__ typedef __int128 Int128;

constexpr QChar kSearchSeparator = QChar(0x1F); // unit separator: no typed term holds it
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// Room for records to come in the lists kept of a log (and the list shown),
// so that a record added does not copy a list of a million to a larger place.
constexpr std::size_t kSlack = 1024;

std::uint32_t categoryBit(MaintenanceCategory c) { return std::uint32_t(1) << int(c); }

} // namespace

// What the log filters, searches, sorts and sums on, per record, made once
// and made again when the record changes.
struct MaintenanceLogEntry {
    const MaintenanceEvent *event = nullptr;
    qint64 key = 0; // the record's store key: its place in the collection
    std::uint32_t revision = 0;
    std::uint32_t categories = 0; // own category and those of its jobs, one bit each
    bool garage = false;
    bool diy = false;
    bool completed = true;
    qint64 date = 0;
    qint64 mileage = 0;
    Decimal cost;
    QString currency;
    QString search; // description, workshop, notes and jobs, lower-cased, kSearchSeparator between
    // The same texts one by one, only when one of them holds kSearchSeparator
    // (a term holding it is matched text by text).
    std::shared_ptr<const QStringList> texts;
    // The cost as a whole number of its currency's smallest unit in the list
    // (LogList::currencyExponents), when it is one that a plain integer sum
    // keeps exact; otherwise summed as a Decimal. Entries made after the
    // list are summed as Decimals (kNone).
    std::uint32_t currencyIndex = kNone;
    bool costAsUnits = false;
    Int128 costUnits = 0;
};

namespace MaintenanceLog {

namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");

} // namespace

QString searchTerm(const QString &search)
{
    return trimmedHorizontally(search).toLower();
}

bool matchesTerm(const MaintenanceEvent &event, const QString &term)
{
    if (term.isEmpty())
        return true;
    if (event.eventDescription().toLower().contains(term)
        || event.workshopName().toLower().contains(term) || event.notes().toLower().contains(term))
        return true;
    const QStringList jobs = event.effectiveJobs();
    return std::any_of(jobs.begin(), jobs.end(),
                       [&](const QString &job) { return job.toLower().contains(term); });
}

bool matchesSearch(const MaintenanceEvent &event, const QString &search)
{
    return matchesTerm(event, searchTerm(search));
}

bool precedes(MaintenanceSort sort, const MaintenanceEvent &a, const MaintenanceEvent &b)
{
    switch (sort) {
    case MaintenanceSort::dateDesc: return b.date() < a.date();
    case MaintenanceSort::dateAsc: return a.date() < b.date();
    case MaintenanceSort::costDesc: return b.cost() < a.cost();
    case MaintenanceSort::costAsc: return a.cost() < b.cost();
    case MaintenanceSort::mileageDesc: return b.mileage() < a.mileage();
    case MaintenanceSort::mileageAsc: return a.mileage() < b.mileage();
    }
    return false;
}

} // namespace MaintenanceLog

namespace {

using Entry = MaintenanceLogEntry;

// Costs summed as integers stay well inside 128 bits: each is below 10^30.
constexpr int kMaxUnitShift = 11; // a 64-bit coefficient times 10^11 < 10^30

void fill(Entry &entry, const MaintenanceEvent &e)
{
    entry.event = &e;
    entry.key = e.storeKey();
    entry.revision = e.revision();
    const QStringList jobs = e.effectiveJobs();
    entry.categories = categoryBit(e.category());
    for (MaintenanceCategory c : MaintenanceJobCatalog::categories(jobs))
        entry.categories |= categoryBit(c);
    const PerformedBy by = e.performedBy();
    entry.garage = by == PerformedBy::garage;
    entry.diy = by == PerformedBy::diy;
    entry.completed = e.status() == MaintenanceEventStatus::completed;
    entry.date = e.date().toMSecsSinceEpoch();
    entry.mileage = e.mileage();
    entry.cost = e.cost();
    entry.currency = e.currency();
    entry.currencyIndex = kNone;
    entry.costAsUnits = false;
    entry.costUnits = 0;
    QStringList texts{e.eventDescription(), e.workshopName(), e.notes()};
    texts += jobs;
    entry.search = texts.join(kSearchSeparator).toLower();
    entry.texts.reset();
    if (std::any_of(texts.begin(), texts.end(), [](const QString &t) { return t.contains(kSearchSeparator); })) {
        for (QString &t : texts)
            t = t.toLower();
        entry.texts = std::make_shared<const QStringList>(std::move(texts));
    }
}

std::shared_ptr<const Entry> entryOf(const MaintenanceEvent &e)
{
    auto entry = std::make_shared<Entry>();
    fill(*entry, e);
    return entry;
}

// The entries of a list of records, in its order, and the list's sort orders
// once made (indexes into the entries).
struct LogList {
    std::vector<Entry> entries;
    std::array<std::vector<std::uint32_t>, 6> orders;
    // Every entry's search text in one run, kSearchSeparator between them, so
    // a search scans memory once; starts[i] is where entry i's text begins.
    QString haystack;
    std::vector<qsizetype> starts;
    // The entries' currency texts, each once, and per currency the exponent
    // of the smallest unit its costs are counted in.
    std::vector<QString> currencies;
    std::vector<int> currencyExponents;
};

Int128 powerOfTen(int n)
{
    Int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Each entry's currency and its cost in whole units of it, where exact.
void countCostsInUnits(LogList &list)
{
    list.currencies.clear();
    list.currencyExponents.clear();
    std::unordered_map<QString, std::uint32_t> index;
    std::vector<long long> coefficients(list.entries.size());
    std::vector<int> exponents(list.entries.size());
    std::vector<char> fits(list.entries.size());
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        Entry &e = list.entries[i];
        const auto [at, added] = index.try_emplace(e.currency, std::uint32_t(list.currencies.size()));
        if (added) {
            list.currencies.push_back(e.currency);
            list.currencyExponents.push_back(std::numeric_limits<int>::max());
        }
        e.currencyIndex = at->second;
        fits[i] = e.cost.toParts(coefficients[i], exponents[i]);
        if (fits[i])
            list.currencyExponents[e.currencyIndex] = std::min(list.currencyExponents[e.currencyIndex], exponents[i]);
    }
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        Entry &e = list.entries[i];
        const int shift = fits[i] ? exponents[i] - list.currencyExponents[e.currencyIndex] : kMaxUnitShift + 1;
        e.costAsUnits = shift <= kMaxUnitShift;
        e.costUnits = e.costAsUnits ? Int128(coefficients[i]) * powerOfTen(shift) : 0;
    }
}

// `units` × 10^exponent as a Decimal, in pieces a 64-bit coefficient holds.
Decimal fromUnits(Int128 units, int exponent)
{
    const Int128 e18 = powerOfTen(18);
    const Int128 low = units % e18, middle = (units / e18) % e18, high = units / e18 / e18;
    return Decimal::fromParts((long long)high, exponent + 36) + Decimal::fromParts((long long)middle, exponent + 18)
        + Decimal::fromParts((long long)low, exponent);
}

// The search run and the currencies, made again from the entries.
void madeAgain(LogList &list)
{
    for (auto &order : list.orders)
        order.clear();
    // Made with the entries, so the first keystroke of a search costs no more than the next.
    list.haystack.clear();
    list.starts.clear();
    qsizetype size = 0;
    for (const Entry &e : list.entries)
        size += e.search.size() + 1;
    list.haystack.reserve(size);
    list.starts.reserve(list.entries.size() + 1);
    for (const Entry &e : list.entries) {
        list.starts.push_back(list.haystack.size());
        list.haystack += e.search;
        list.haystack += kSearchSeparator;
    }
    list.starts.push_back(list.haystack.size());
    countCostsInUnits(list);
}

// Brings `list` up to `records`: entries of records that came or changed made again.
void update(LogList &list, const std::vector<MaintenanceEvent *> &records)
{
    std::vector<Entry> &entries = list.entries;
    bool aligned = entries.size() == records.size();
    for (std::size_t i = 0; aligned && i < records.size(); ++i)
        aligned = entries[i].event == records[i];
    bool changed = !aligned;
    if (!aligned) {
        // Records came or went: keep what is still there, by record.
        std::unordered_map<const MaintenanceEvent *, std::size_t> at;
        at.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            at.emplace(entries[i].event, i);
        std::vector<Entry> fresh(records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            if (auto it = at.find(records[i]); it != at.end())
                fresh[i] = std::move(entries[it->second]);
        entries = std::move(fresh);
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (entries[i].event != records[i] || entries[i].revision != records[i]->revision()) {
            fill(entries[i], *records[i]);
            changed = true;
        }
    }
    if (changed)
        madeAgain(list);
}

// Kept per owning vehicle (one list per vehicle is what build() asks for)
// and per thread (records are used on the thread of their context). Entries
// sit side by side, so a rebuild walks memory in order. A list outlives its
// vehicle and records (a pooled worker thread lives on too): an entry holds
// only when both its record's address and its revision match, and every
// record made takes a revision never given before (Record::touchRevision),
// so a vehicle or record made again at a freed address never meets a stale
// entry; the old records are never read through the list.
std::unordered_map<const Vehicle *, LogList> &cachedLists()
{
    thread_local std::unordered_map<const Vehicle *, LogList> lists;
    return lists;
}

// The vehicle's list brought up to `records`.
LogList &listOf(const std::vector<MaintenanceEvent *> &records)
{
    const Vehicle *owner = records.empty() ? nullptr : records.front()->vehicle();
    LogList &list = cachedLists()[owner];
    update(list, records);
    return list;
}

// Where an entry stands in one sort order: by its field, then, between equal
// fields, by its place in the collection (its key), as a stable sort of the
// collection leaves them.
bool before(MaintenanceSort sort, const Entry &a, const Entry &b)
{
    switch (sort) {
    case MaintenanceSort::dateDesc:
        if (a.date != b.date)
            return b.date < a.date;
        break;
    case MaintenanceSort::dateAsc:
        if (a.date != b.date)
            return a.date < b.date;
        break;
    case MaintenanceSort::costDesc:
        if (a.cost != b.cost)
            return b.cost < a.cost;
        break;
    case MaintenanceSort::costAsc:
        if (a.cost != b.cost)
            return a.cost < b.cost;
        break;
    case MaintenanceSort::mileageDesc:
        if (a.mileage != b.mileage)
            return b.mileage < a.mileage;
        break;
    case MaintenanceSort::mileageAsc:
        if (a.mileage != b.mileage)
            return a.mileage < b.mileage;
        break;
    }
    return a.key < b.key;
}

// All entries in one sort order, stable. Made once per list and order: a
// filter keeps this order, so a keystroke only filters.
const std::vector<std::uint32_t> &orderOf(LogList &list, MaintenanceSort sort)
{
    std::vector<std::uint32_t> &order = list.orders[std::size_t(sort)];
    if (order.size() == list.entries.size())
        return order;
    const auto sortBy = [&](auto key, bool descending) {
        using Key = std::decay_t<decltype(key(list.entries.front()))>;
        std::vector<std::pair<Key, std::uint32_t>> keyed;
        keyed.reserve(list.entries.size());
        for (std::size_t i = 0; i < list.entries.size(); ++i)
            keyed.emplace_back(key(list.entries[i]), std::uint32_t(i));
        std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto &a, const auto &b) {
            return descending ? b.first < a.first : a.first < b.first;
        });
        order.clear();
        order.reserve(keyed.size());
        for (const auto &k : keyed)
            order.push_back(k.second);
    };
    if (list.entries.empty()) {
        order.clear();
        return order;
    }
    switch (sort) {
    case MaintenanceSort::dateDesc: sortBy([](const Entry &x) { return x.date; }, true); break;
    case MaintenanceSort::dateAsc: sortBy([](const Entry &x) { return x.date; }, false); break;
    case MaintenanceSort::mileageDesc: sortBy([](const Entry &x) { return x.mileage; }, true); break;
    case MaintenanceSort::mileageAsc: sortBy([](const Entry &x) { return x.mileage; }, false); break;
    case MaintenanceSort::costDesc: sortBy([](const Entry &x) { return x.cost; }, true); break;
    case MaintenanceSort::costAsc: sortBy([](const Entry &x) { return x.cost; }, false); break;
    }
    return order;
}

void makeEveryOrder(LogList &list)
{
    for (std::size_t sort = 0; sort < list.orders.size(); ++sort)
        orderOf(list, MaintenanceSort(sort));
}

// Where `needle` (two characters or more) first occurs in `hay` at or after
// `from`, or -1. Eight places are tried at once: those that start with the
// needle's first character and hold its last where it ends are compared whole.
qsizetype find(QStringView hay, QStringView needle, qsizetype from)
{
#if defined(__SSE2__)
    const char16_t *h = hay.utf16();
    const char16_t *n = needle.utf16();
    const qsizetype size = hay.size(), length = needle.size();
    const __m128i first = _mm_set1_epi16(short(n[0]));
    const __m128i last = _mm_set1_epi16(short(n[length - 1]));
    const std::size_t middle = std::size_t(length - 2) * sizeof(char16_t);
    qsizetype i = from;
    for (; i + 8 + length - 1 <= size; i += 8) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + length - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(starts, first),
                                                                 _mm_cmpeq_epi16(ends, last))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            const qsizetype at = i + bit / 2;
            if (std::memcmp(h + at + 1, n + 1, middle) == 0)
                return at;
            mask &= ~(3u << bit);
        }
    }
    for (; i + length <= size; ++i)
        if (h[i] == n[0] && std::memcmp(h + i + 1, n + 1, std::size_t(length - 1) * sizeof(char16_t)) == 0)
            return i;
    return -1;
#else
    return hay.indexOf(needle, from);
#endif
}

// Which entries hold `term` (not empty, without kSearchSeparator).
std::vector<char> entriesHolding(const LogList &list, const QString &term)
{
    const std::size_t n = list.entries.size();
    std::vector<char> hit(n, 0);
    const QStringView hay(list.haystack);
    const QStringView needle(term);
    qsizetype pos = 0;
    // One character: Qt's own search for a character is as quick.
    while ((pos = needle.size() == 1 ? hay.indexOf(needle.front(), pos) : find(hay, needle, pos)) >= 0) {
        const auto next = std::upper_bound(list.starts.begin(), list.starts.end(), pos);
        const std::size_t i = std::size_t(next - list.starts.begin()) - 1;
        hit[i] = 1;
        pos = *next; // on to the next entry's text
    }
    return hit;
}

// The search term of a filter, and whether it holds kSearchSeparator (a term
// that could reach across two texts is matched text by text).
struct Term {
    QString text;
    bool exact = false;
};

Term termOf(const MaintenanceLogFilter &filter)
{
    Term term{MaintenanceLog::searchTerm(filter.search), false};
    term.exact = term.text.contains(kSearchSeparator);
    return term;
}

bool holdsTerm(const Entry &entry, const Term &term)
{
    if (term.text.isEmpty())
        return true;
    if (!term.exact)
        return entry.search.contains(term.text);
    // Only a text that holds the separator can hold such a term.
    return entry.texts && std::any_of(entry.texts->begin(), entry.texts->end(),
                                      [&](const QString &t) { return t.contains(term.text); });
}

// The category and performer filters.
bool passesPickers(const Entry &entry, const MaintenanceLogFilter &filter)
{
    if (filter.category && !(entry.categories & categoryBit(*filter.category)))
        return false;
    return !((filter.performer == PerformerFilter::diy && !entry.diy)
             || (filter.performer == PerformerFilter::garage && !entry.garage));
}

// The completed entries' costs, per currency: whole units added as integers,
// the rest as Decimals.
MaintenanceLogTotals totalsOf(const LogList &list, const std::vector<const Entry *> &entries);

} // namespace

struct MaintenanceLogIndex::Base {
    LogList list; // its orders all made
    // Each entry's record, side by side (an entry's own is that of the read
    // it was made in): the records a view lists, and what a read's copies are
    // replaced by without touching the entries.
    std::vector<MaintenanceEvent *> records;
};
static_assert(0xFFFFFFFFu == kNone, "a Changed stands for no entry of the base by default");

// What the views of the log are made with: the friend of the index and the totals.
struct MaintenanceLogViews {
    // The view of `list` (its orders made) for `filter`, where the entries of
    // `superseded` (indexes into it) stand no more and those of `since` (made
    // after it; none for a record gone) stand as well.
    // The records are those of `records` (by entry) when given, else the entries' own.
    static MaintenanceLogView make(const LogList &list, const std::vector<MaintenanceEvent *> *records,
                                   const std::vector<std::uint32_t> &superseded,
                                   const std::vector<std::shared_ptr<const Entry>> &since,
                                   const MaintenanceLogFilter &filter, std::vector<std::uint32_t> *positionOf = nullptr)
    {
        MaintenanceLogView view;
        view.filter = filter;
        const std::vector<std::uint32_t> &order = list.orders[std::size_t(filter.sort)];
        const Term term = termOf(filter);
        const bool scan = !term.text.isEmpty() && !term.exact;
        const std::vector<char> hits = scan ? entriesHolding(list, term.text) : std::vector<char>();
        std::vector<char> skip;
        if (!superseded.empty()) {
            skip.assign(list.entries.size(), 0);
            for (std::uint32_t i : superseded)
                skip[i] = 1;
        }
        std::vector<const Entry *> kept;
        kept.reserve(order.size());
        for (std::uint32_t i : order) {
            if (!skip.empty() && skip[i])
                continue;
            const Entry &entry = list.entries[i];
            if (!passesPickers(entry, filter) || (scan ? !hits[i] : !holdsTerm(entry, term)))
                continue;
            kept.push_back(&entry);
        }
        std::vector<const Entry *> more;
        for (const auto &entry : since)
            if (entry && passesPickers(*entry, filter) && holdsTerm(*entry, term))
                more.push_back(entry.get());
        if (!more.empty()) {
            const auto byOrder = [sort = filter.sort](const Entry *a, const Entry *b) { return before(sort, *a, *b); };
            std::sort(more.begin(), more.end(), byOrder);
            std::vector<const Entry *> merged;
            merged.reserve(kept.size() + more.size());
            std::merge(kept.begin(), kept.end(), more.begin(), more.end(), std::back_inserter(merged), byOrder);
            kept = std::move(merged);
        }
        view.events.reserve(kept.size() + kSlack);
        const Entry *first = list.entries.data(), *end = first + list.entries.size();
        const std::less<const Entry *> below;
        for (const Entry *e : kept)
            view.events.push_back(records && !below(e, first) && below(e, end)
                                      ? (*records)[std::size_t(e - first)]
                                      : const_cast<MaintenanceEvent *>(e->event));
        view.totals = totalsOf(list, kept);
        if (positionOf) { // of a view of the list alone
            positionOf->assign(list.entries.size(), kNone);
            for (std::size_t i = 0; i < kept.size(); ++i)
                (*positionOf)[std::size_t(kept[i] - list.entries.data())] = std::uint32_t(i);
        }
        return view;
    }

    // An index over `base`, made over the records of `known` (the collection, in its order).
    static std::shared_ptr<MaintenanceLogIndex> indexOver(std::shared_ptr<const MaintenanceLogIndex::Base> base,
                                                          std::vector<Record *> known)
    {
        std::shared_ptr<MaintenanceLogIndex> index(new MaintenanceLogIndex);
        index->m_size = known.size();
        index->m_base = std::move(base);
        index->m_known = std::move(known);
        return index;
    }

    static MaintenanceLogTotals totals(const LogList &list, const std::vector<const Entry *> &entries)
    {
        const std::size_t currencies = list.currencies.size();
        std::vector<Int128> units(currencies, 0);
        std::vector<std::size_t> counted(currencies, 0);
        std::vector<char> overflowed(currencies, 0);
        MaintenanceLogTotals totals;
        for (const Entry *e : entries) {
            if (!e->completed)
                continue;
            const std::uint32_t c = e->currencyIndex;
            if (c >= currencies || !e->costAsUnits) {
                totals.add(*e);
                continue;
            }
            ++counted[c];
            if (__builtin_add_overflow(units[c], e->costUnits, &units[c]))
                overflowed[c] = 1;
        }
        for (std::size_t c = 0; c < currencies; ++c) {
            if (!counted[c])
                continue;
            MaintenanceLogTotals::Part &part = totals.m_parts[list.currencies[c]];
            part.count += counted[c];
            if (!overflowed[c]) {
                part.sum += fromUnits(units[c], list.currencyExponents[c]);
                continue;
            }
            // Beyond 128 bits: one Decimal at a time, as the integers could not.
            for (const Entry *e : entries)
                if (e->completed && e->costAsUnits && e->currencyIndex == c)
                    part.sum += e->cost;
        }
        return totals;
    }

    // The index's entries since it was made, as a view takes them.
    static void changedSince(const MaintenanceLogIndex &index, std::vector<std::uint32_t> &superseded,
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
};

namespace {

MaintenanceLogTotals totalsOf(const LogList &list, const std::vector<const Entry *> &entries)
{
    return MaintenanceLogViews::totals(list, entries);
}

MaintenanceLogSummary summaryOf(MaintenanceLogView view)
{
    MaintenanceLogSummary summary;
    summary.totalCost = view.totals.sum();
    summary.events = std::move(view.events);
    summary.currency = MaintenanceLog::currency(summary.events);
    if (!summary.events.empty())
        summary.lastEventDate = summary.events.front()->date();
    return summary;
}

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

} // namespace

// ---- Totals ----------------------------------------------------------------------

void MaintenanceLogTotals::add(const MaintenanceLogEntry &entry)
{
    if (!entry.completed)
        return;
    Part &part = m_parts[entry.currency];
    part.sum += entry.cost;
    ++part.count;
}

void MaintenanceLogTotals::remove(const MaintenanceLogEntry &entry)
{
    if (!entry.completed)
        return;
    const auto it = m_parts.find(entry.currency);
    if (it == m_parts.end())
        return;
    it->second.sum -= entry.cost;
    if (--it->second.count == 0)
        m_parts.erase(it);
}

CurrencySum MaintenanceLogTotals::sum() const
{
    CurrencySum total;
    for (const auto &[currency, part] : m_parts)
        total.add(part.sum, currency);
    return total;
}

// ---- The index ----------------------------------------------------------------------


namespace {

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
        QThreadPool::globalInstance()->start([index = std::move(index)]() mutable { index.reset(); });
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

std::vector<MaintenanceEvent *> filtered(const std::vector<MaintenanceEvent *> &records,
                                         const MaintenanceLogFilter &filter)
{
    return build(records, filter).events;
}

CurrencySum totalCost(const std::vector<MaintenanceEvent *> &events)
{
    CurrencySum total;
    for (const MaintenanceEvent *e : events)
        if (e->status() == MaintenanceEventStatus::completed)
            total.add(e->cost(), e->currency());
    return total;
}

QString currency(const std::vector<MaintenanceEvent *> &events)
{
    return events.empty() ? QStringLiteral("GBP") : events.front()->currency();
}

MaintenanceLogSummary build(const std::vector<MaintenanceEvent *> &records,
                            const MaintenanceLogFilter &filter)
{
    LogList &list = listOf(records);
    orderOf(list, filter.sort);
    return summaryOf(MaintenanceLogViews::make(list, nullptr, {}, {}, filter));
}

MaintenanceLogSummary build(const Vehicle &vehicle, const MaintenanceLogFilter &filter)
{
    return build(vehicle.maintenanceEvents(), filter);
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

QString performerText(const MaintenanceEvent &event)
{
    const QString workshop = event.workshopName();
    if (event.status() == MaintenanceEventStatus::appointment)
        return workshop.isEmpty() ? QStringLiteral("Booked") : workshop;
    if (event.performedBy() == PerformedBy::garage)
        return workshop.isEmpty() ? QStringLiteral("Garage") : workshop;
    return QStringLiteral("DIY");
}

QString jobSummary(const MaintenanceEvent &event)
{
    const QStringList storedJobs = event.jobs();
    QStringList items = event.effectiveJobs();
    const QString description = trimmedHorizontally(event.eventDescription(), LineBreaks::trim);
    if (!description.isEmpty()) {
        if (!storedJobs.isEmpty()) {
            items.append(description);
        } else if (items.isEmpty()) {
            QString split = description;
            split.replace(u'\r', u'\n').replace(u';', u'\n');
            for (const QString &piece : split.split(u'\n', Qt::SkipEmptyParts)) {
                const QString trimmed = trimmedHorizontally(piece);
                if (!trimmed.isEmpty())
                    items.append(trimmed);
            }
        }
    }
    if (!items.isEmpty())
        return items.join(kSeparator);

    QStringList names;
    for (const InventoryUsage *usage : event.usages()) {
        const InventoryItem *item = usage->item();
        if (!item)
            continue;
        const QString name = item->name();
        if (!name.isEmpty())
            names.append(name);
    }
    if (!names.isEmpty())
        return names.join(kSeparator);
    return label(event.category());
}

std::vector<MaintenanceCategory> displayCategories(const MaintenanceEvent &event)
{
    std::vector<MaintenanceCategory> categories = MaintenanceJobCatalog::categories(event.effectiveJobs());
    if (categories.empty())
        categories.push_back(event.category());
    return categories;
}

int hiddenCategoryCount(std::size_t categoryCount)
{
    return categoryCount > 2 ? int(categoryCount - 2) : 0;
}

MaintenanceRowContent rowContent(const MaintenanceEvent &event, MileageUnit unit)
{
    MaintenanceRowContent row;
    row.booked = event.status() == MaintenanceEventStatus::appointment;
    row.dateText = abbreviatedDate(event.date(), row.booked);
    row.mileageText = Clock::locale().toString(event.mileage()) + u' ' + unitSymbol(unit);
    row.performerText = performerText(event);
    row.jobSummary = jobSummary(event);
    row.categories = displayCategories(event);
    row.hasReceipt = event.hasReceipt();
    row.amountText = row.booked ? QStringLiteral("Planned") : asCurrency(event.cost(), event.currency());
    return row;
}

QString deleteConfirmationText(const MaintenanceEvent &event)
{
    return QStringLiteral("Permanently delete ") + label(event.category()) + QStringLiteral(" record from ")
        + abbreviatedDate(event.date()) + QStringLiteral("?");
}

void deleteEvent(ModelContext &context, MaintenanceEvent *event)
{
    // Gone already (deleted from elsewhere): its parts were settled then.
    if (!event || event->isDeleted())
        return;
    // The editor's service owns the stock rule; the log's delete is its delete.
    MaintenanceRecordService::deleteRecord(context, *event);
}

} // namespace MaintenanceLog

} // namespace dulvo
