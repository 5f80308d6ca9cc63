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

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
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

namespace {

__extension__ typedef __int128 Int128;

// What the log filters, searches, sorts and sums on, per record, made once
// and made again when the record's revision moves on.
struct LogEntry {
    const MaintenanceEvent *event = nullptr;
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
    // The cost as a whole number of its currency's smallest unit in the list
    // (LogList::currencyExponents), when it is one that a plain integer sum
    // keeps exact; otherwise summed as a Decimal.
    std::uint32_t currencyIndex = 0;
    bool costAsUnits = false;
    Int128 costUnits = 0;
};

// Costs summed as integers stay well inside 128 bits: each is below 10^30.
constexpr int kMaxUnitShift = 11; // a 64-bit coefficient times 10^11 < 10^30

constexpr QChar kSearchSeparator = QChar(0x1F); // unit separator: no typed term holds it

std::uint32_t categoryBit(MaintenanceCategory c) { return std::uint32_t(1) << int(c); }

void fill(LogEntry &entry, const MaintenanceEvent &e)
{
    entry.event = &e;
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
    entry.costAsUnits = false;
    QString search = e.eventDescription();
    search += kSearchSeparator;
    search += e.workshopName();
    search += kSearchSeparator;
    search += e.notes();
    for (const QString &job : jobs) {
        search += kSearchSeparator;
        search += job;
    }
    entry.search = search.toLower();
}

// The entries of a list of records, in its order, and the list's sort orders
// once made (indexes into the entries; none until asked for).
struct LogList {
    std::vector<LogEntry> entries;
    std::array<std::vector<std::uint32_t>, 6> orders;
    // Every entry's search text in one run, kSearchSeparator between them, so
    // a search scans memory once; starts[i] is where entry i's text begins.
    QString haystack;
    std::vector<qsizetype> starts;
    // The entries' currency texts, each once, and per currency the exponent
    // of the smallest unit its costs are counted in.
    std::vector<QString> currencies;
    std::vector<int> currencyExponents;
    // Taken up from a worker whose records held what the records here hold:
    // the entries stand for them until the records change.
    bool adopted = false;
    // The view the worker made for one filter, for the first build after the
    // adoption; positionOf[i]: where entry i's record is in it (kNotShown if
    // filtered out).
    struct View {
        MaintenanceLogFilter filter;
        MaintenanceLogSummary summary;
        std::vector<std::uint32_t> positionOf;
    };
    std::unique_ptr<View> view;
};

constexpr std::uint32_t kNotShown = std::numeric_limits<std::uint32_t>::max();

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
        LogEntry &e = list.entries[i];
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
        LogEntry &e = list.entries[i];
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

// Kept per owning vehicle (one list per vehicle is what the log asks for) and
// per thread (records are used on the thread of their context). Entries sit
// side by side, so a rebuild walks memory in order.
std::unordered_map<const Vehicle *, LogList> &cachedLists()
{
    thread_local std::unordered_map<const Vehicle *, LogList> lists;
    return lists;
}

// Brings `list` up to `records`: entries of records that came or changed made again.
void update(LogList &list, const std::vector<MaintenanceEvent *> &records)
{
    std::vector<LogEntry> &entries = list.entries;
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
        std::vector<LogEntry> fresh(records.size());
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
    if (changed) {
        for (auto &order : list.orders)
            order.clear();
        // Made with the entries, so the first keystroke of a search costs no more than the next.
        list.haystack.clear();
        list.starts.clear();
        qsizetype size = 0;
        for (const LogEntry &e : entries)
            size += e.search.size() + 1;
        list.haystack.reserve(size);
        list.starts.reserve(entries.size() + 1);
        for (const LogEntry &e : entries) {
            list.starts.push_back(list.haystack.size());
            list.haystack += e.search;
            list.haystack += kSearchSeparator;
        }
        list.starts.push_back(list.haystack.size());
        countCostsInUnits(list);
    }
}

// The vehicle's list brought up to `records`. With `trusted` (the caller
// knows the records unchanged since the list was adopted), an adopted list of
// the same records is taken as it stands; `current` says whether it was.
LogList &listOf(const std::vector<MaintenanceEvent *> &records, bool trusted = false, bool *current = nullptr)
{
    const Vehicle *owner = records.empty() ? nullptr : records.front()->vehicle();
    LogList &list = cachedLists()[owner];
    const bool stands = trusted && list.adopted && list.entries.size() == records.size()
        && (records.empty()
            || (list.entries.front().event == records.front() && list.entries.back().event == records.back()));
    if (current)
        *current = stands;
    if (!stands) {
        list.adopted = false;
        list.view.reset();
        update(list, records);
    }
    return list;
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
    case MaintenanceSort::dateDesc: sortBy([](const LogEntry &x) { return x.date; }, true); break;
    case MaintenanceSort::dateAsc: sortBy([](const LogEntry &x) { return x.date; }, false); break;
    case MaintenanceSort::mileageDesc: sortBy([](const LogEntry &x) { return x.mileage; }, true); break;
    case MaintenanceSort::mileageAsc: sortBy([](const LogEntry &x) { return x.mileage; }, false); break;
    case MaintenanceSort::costDesc: sortBy([](const LogEntry &x) { return x.cost; }, true); break;
    case MaintenanceSort::costAsc: sortBy([](const LogEntry &x) { return x.cost; }, false); break;
    }
    return order;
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

// The entries that pass the filters, in the filter's order.
std::vector<const LogEntry *> filteredEntries(LogList &list, const MaintenanceLogFilter &filter)
{
    const std::vector<std::uint32_t> &order = orderOf(list, filter.sort);
    const QString term = searchTerm(filter.search);
    // A term that could reach across two texts is matched text by text.
    const bool exactSearch = term.contains(kSearchSeparator);
    const std::uint32_t wanted = filter.category ? categoryBit(*filter.category) : ~std::uint32_t(0);
    const std::vector<char> hits = term.isEmpty() || exactSearch ? std::vector<char>() : entriesHolding(list, term);
    std::vector<const LogEntry *> kept;
    kept.reserve(order.size());
    for (std::uint32_t i : order) {
        const LogEntry &entry = list.entries[i];
        if (!(entry.categories & wanted))
            continue;
        if ((filter.performer == PerformerFilter::diy && !entry.diy)
            || (filter.performer == PerformerFilter::garage && !entry.garage))
            continue;
        if (!term.isEmpty() && !(exactSearch ? matchesTerm(*entry.event, term) : hits[i]))
            continue;
        kept.push_back(&entry);
    }
    return kept;
}

std::vector<MaintenanceEvent *> eventsOf(const std::vector<const LogEntry *> &entries)
{
    std::vector<MaintenanceEvent *> out;
    out.reserve(entries.size());
    for (const LogEntry *e : entries)
        out.push_back(const_cast<MaintenanceEvent *>(e->event));
    return out;
}

// The completed entries' costs, per currency: whole units added as integers,
// the rest as Decimals.
CurrencySum totalOf(const LogList &list, const std::vector<const LogEntry *> &entries)
{
    CurrencySum total;
    std::vector<Int128> units(list.currencies.size(), 0);
    std::vector<char> seen(list.currencies.size(), 0), overflowed(list.currencies.size(), 0);
    for (const LogEntry *e : entries) {
        if (!e->completed)
            continue;
        const std::uint32_t c = e->currencyIndex;
        seen[c] = 1;
        if (!e->costAsUnits)
            total.add(e->cost, e->currency);
        else if (__builtin_add_overflow(units[c], e->costUnits, &units[c]))
            overflowed[c] = 1;
    }
    for (std::size_t c = 0; c < units.size(); ++c) {
        if (!seen[c])
            continue;
        if (!overflowed[c]) {
            total.add(fromUnits(units[c], list.currencyExponents[c]), list.currencies[c]);
            continue;
        }
        // Beyond 128 bits: one Decimal at a time, as the integers could not.
        for (const LogEntry *e : entries)
            if (e->completed && e->costAsUnits && e->currencyIndex == c)
                total.add(e->cost, e->currency);
    }
    return total;
}

} // namespace

std::vector<MaintenanceEvent *> filtered(const std::vector<MaintenanceEvent *> &records,
                                         const MaintenanceLogFilter &filter)
{
    return eventsOf(filteredEntries(listOf(records), filter));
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
    return build(records, filter, false);
}

MaintenanceLogSummary build(const std::vector<MaintenanceEvent *> &records,
                            const MaintenanceLogFilter &filter, bool unchangedSinceAdopted)
{
    MaintenanceLogSummary summary;
    bool current = false;
    LogList &list = listOf(records, unchangedSinceAdopted, &current);
    if (current && list.view && list.view->filter == filter) {
        summary = std::move(list.view->summary);
        list.view.reset();
        return summary;
    }
    list.view.reset(); // made for another filter: the next build makes its own
    const std::vector<const LogEntry *> entries = filteredEntries(list, filter);
    summary.events = eventsOf(entries);
    summary.totalCost = totalOf(list, entries);
    summary.currency = currency(summary.events);
    if (!summary.events.empty())
        summary.lastEventDate = summary.events.front()->date();
    return summary;
}

MaintenanceLogSummary build(const Vehicle &vehicle, const MaintenanceLogFilter &filter)
{
    return build(vehicle.maintenanceEvents(), filter);
}

struct Prepared : PreparedCollection {
    LogList list;
};

std::shared_ptr<PreparedCollection> prepare(const std::vector<Record *> &records, const MaintenanceLogFilter &filter)
{
    auto prepared = std::make_shared<Prepared>();
    std::vector<MaintenanceEvent *> events;
    events.reserve(records.size());
    for (Record *r : records)
        if (r->recordType() == RecordType::MaintenanceEvent)
            events.push_back(static_cast<MaintenanceEvent *>(r));
    update(prepared->list, events);
    for (std::size_t sort = 0; sort < prepared->list.orders.size(); ++sort)
        orderOf(prepared->list, MaintenanceSort(sort));
    LogList &list = prepared->list;
    auto view = std::make_unique<LogList::View>();
    view->filter = filter;
    const std::vector<const LogEntry *> entries = filteredEntries(list, filter);
    view->summary.events = eventsOf(entries);
    view->summary.totalCost = totalOf(list, entries);
    view->summary.currency = currency(view->summary.events);
    if (!view->summary.events.empty())
        view->summary.lastEventDate = view->summary.events.front()->date();
    view->positionOf.assign(list.entries.size(), kNotShown);
    for (std::size_t i = 0; i < entries.size(); ++i)
        view->positionOf[std::size_t(entries[i] - list.entries.data())] = std::uint32_t(i);
    list.view = std::move(view);
    return prepared;
}

void adoptPrepared(const Vehicle &vehicle, const std::shared_ptr<PreparedCollection> &prepared,
                   const std::vector<std::pair<const Record *, Record *>> &replaced, bool sameValues)
{
    auto *own = dynamic_cast<Prepared *>(prepared.get());
    if (!own)
        return;
    LogList &list = own->list;
    // Records the window held already are its own objects; their entries
    // stand as made when they hold the values the worker read.
    std::size_t at = 0;
    bool allFound = true;
    for (const auto &[copy, held] : replaced) {
        while (at < list.entries.size() && list.entries[at].event != copy)
            ++at;
        if (at == list.entries.size()) {
            allFound = false;
            break;
        }
        list.entries[at].event = static_cast<const MaintenanceEvent *>(held);
        list.entries[at].revision = sameValues ? held->revision() : 0;
        if (list.view && list.view->positionOf[at] != kNotShown)
            list.view->summary.events[list.view->positionOf[at]] = static_cast<MaintenanceEvent *>(held);
    }
    // What the worker read stands for the records here only when no change
    // of the window's was pending on them.
    list.adopted = sameValues && allFound;
    if (!list.adopted)
        list.view.reset();
    if (list.view)
        list.view->positionOf = {}; // of no more use
    std::swap(cachedLists()[&vehicle], list); // what the list held before goes with `prepared`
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
