/*
 * Turns a vehicle's maintenance records into filtered, sorted and totalled views, and into the
 * texts a row shows. Each record is flattened into an entry with lower-cased search text, remade
 * only when the record or its revision changes; one search run, a currency table and the sort
 * orders are built over all entries and shared by later views. A view walks one ready sort order,
 * drops what the filter refuses and totals the rest per currency. The calls depend on their order:
 * update() first, then orderOf() or makeEveryOrder(), then MaintenanceLogViews::make(), which
 * reads the order as it finds it. Lists kept by build() belong to one thread each.
 */
#include "Services/Maintenance/MaintenanceLog.h"

#include "Models/EnumLabels.h"
#include "Models/MaintenanceJobCatalog.h"
#include "Models/RecordTypes.h"
#include "Models/StoreReadConnection.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Maintenance/MaintenanceLogEntry.h"
#include "Services/Maintenance/MaintenanceRecordService.h"
#include "Services/Common/TextRules.h"

#include <algorithm>
#include <array>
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
    // Reached by a value that no case names, which gets an empty label.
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

// Lower-cases the term just as fill() lower-cases the entry texts, so a plain contains() compares
// without regard to case.
QString searchTerm(const QString &search)
{
    return trimmedHorizontally(search).toLower();
}

// Expects a term that searchTerm() has already trimmed and lower-cased, since only the record's
// side is lower-cased here. An empty term matches every record.
bool matchesTerm(const MaintenanceEvent &event, const QString &term)
{
    if (term.isEmpty())
        return true;
    if (event.eventDescription().toLower().contains(term)
        || event.workshopName().toLower().contains(term) || event.notes().toLower().contains(term))
        return true;
    // The job list is built only when the description, workshop and notes have all missed.
    const QStringList jobs = event.effectiveJobs();
    return std::any_of(jobs.begin(), jobs.end(),
                       [&](const QString &job) { return job.toLower().contains(term); });
}

bool matchesSearch(const MaintenanceEvent &event, const QString &search)
{
    return matchesTerm(event, searchTerm(search));
}

// Compares the sorted field alone and strictly: two records with equal fields give false both ways
// round, so a stable sort leaves them in the order they had. LogEntries::before() is the variant
// that also breaks ties.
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

namespace LogEntries {

namespace {

// Costs summed as integers stay well inside 128 bits: each is below 10^30.
constexpr int kMaxUnitShift = 11; // a 64-bit coefficient times 10^11 < 10^30

// Copies everything that filtering, sorting and totalling need out of the record, so that these
// steps read the entry and not the record. A new field that views depend on has to be copied here
// as well.
void fill(Entry &entry, const MaintenanceEvent &e)
{
    entry.event = &e;
    entry.key = e.storeKey();
    entry.revision = e.revision();
    const QStringList jobs = e.effectiveJobs();
    // A set of bits: the record's own category plus the category of each job, so a category filter
    // finds the record through either.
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
    // The currency index and the units depend on the other entries of a list, so
    // countCostsInUnits() sets them later. Until then the cost counts as a Decimal.
    entry.currencyIndex = kNone;
    entry.costAsUnits = false;
    entry.costUnits = 0;
    QStringList texts{e.eventDescription(), e.workshopName(), e.notes()};
    texts += jobs;
    // The separator between the texts keeps a term from matching across two of them: a description
    // ending in "oil" followed by a workshop starting with "king" does not match "lk".
    entry.search = texts.join(kSearchSeparator).toLower();
    entry.texts.reset();
    // The texts are kept apart only when one of them itself holds the separator. For such a record
    // the joined text no longer shows where one text ends, which holdsTerm() must know for a term
    // with the separator in it.
    if (std::any_of(texts.begin(), texts.end(), [](const QString &t) { return t.contains(kSearchSeparator); })) {
        for (QString &t : texts)
            t = t.toLower();
        entry.texts = std::make_shared<const QStringList>(std::move(texts));
    }
}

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
    // The first pass numbers the currencies in order of appearance and finds the smallest exponent
    // of each; the second scales every cost to that exponent. With GBP costs of 125 × 10^-1 and
    // 325 × 10^-2 the exponent is -2, the shifts are 1 and 0, and the units become 1250 and 325.
    list.currencies.clear();
    list.currencyExponents.clear();
    std::unordered_map<QString, std::uint32_t> index;
    std::vector<long long> coefficients(list.entries.size());
    std::vector<int> exponents(list.entries.size());
    std::vector<char> fits(list.entries.size());
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        Entry &e = list.entries[i];
        // The size is read before the push_back below, so a new currency gets the index of the
        // slot it is about to fill.
        const auto [at, added] = index.try_emplace(e.currency, std::uint32_t(list.currencies.size()));
        if (added) {
            list.currencies.push_back(e.currency);
            // Starts at the largest int so that the first cost that fits sets the minimum. A
            // currency none of whose costs fit keeps this value, and totals() does not use it
            // because no entry of that currency is counted in units.
            list.currencyExponents.push_back(std::numeric_limits<int>::max());
        }
        e.currencyIndex = at->second;
        fits[i] = e.cost.toParts(coefficients[i], exponents[i]);
        if (fits[i])
            list.currencyExponents[e.currencyIndex] = std::min(list.currencyExponents[e.currencyIndex], exponents[i]);
    }
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        Entry &e = list.entries[i];
        // The shift is never negative, as the currency's exponent is the smallest among its costs
        // that fit. A cost without parts gets 12, one more than the limit, and so fails the test
        // on the next line.
        const int shift = fits[i] ? exponents[i] - list.currencyExponents[e.currencyIndex] : kMaxUnitShift + 1;
        // A cost too far above the smallest exponent stays a Decimal: exponents of -2 and 10 in
        // one currency give a shift of 12, over the limit of 11.
        e.costAsUnits = shift <= kMaxUnitShift;
        e.costUnits = e.costAsUnits ? Int128(coefficients[i]) * powerOfTen(shift) : 0;
    }
}

// `units` × 10^exponent as a Decimal, in pieces a 64-bit coefficient holds.
Decimal fromUnits(Int128 units, int exponent)
{
    // Cuts the number into base 10^18 digits: 5 × 10^18 + 7 gives low 7, middle 5 and high 0.
    // Division truncates toward zero and the remainder takes the sign of the dividend, so the
    // pieces of a negative sum are all negative or zero and still add up to it.
    const Int128 e18 = powerOfTen(18);
    const Int128 low = units % e18, middle = (units / e18) % e18, high = units / e18 / e18;
    return Decimal::fromParts((long long)high, exponent + 36) + Decimal::fromParts((long long)middle, exponent + 18)
        + Decimal::fromParts((long long)low, exponent);
}

// The search run and the currencies, made again from the entries.
void madeAgain(LogList &list)
{
    // The orders hold positions in the entries, so they are void once the entries change. Emptying
    // them is also the signal by which orderOf() knows to sort again.
    for (auto &order : list.orders)
        order.clear();
    // Made with the entries, so the first keystroke of a search costs no more than the next.
    list.haystack.clear();
    // Entry i covers the run from starts[i] up to starts[i + 1], its closing separator included;
    // one extra start marks the end of the run. Search texts of 3 and 5 characters give starts of
    // 0, 4 and 10.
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
    // Being per thread, the lists need no lock. Adding another vehicle's list does not move those
    // already in the map, so a reference returned by listOf() stays valid.
    thread_local std::unordered_map<const Vehicle *, LogList> lists;
    return lists;
}

// The vehicle's list brought up to `records`.
LogList &listOf(const std::vector<MaintenanceEvent *> &records)
{
    // The first record's vehicle stands for all of them, so a call should pass the records of one
    // vehicle. An empty collection uses the list kept under null.
    const Vehicle *owner = records.empty() ? nullptr : records.front()->vehicle();
    LogList &list = cachedLists()[owner];
    update(list, records);
    return list;
}

// All entries in one sort order, stable. Made once per list and order: a
// filter keeps this order, so a keystroke only filters.
const std::vector<std::uint32_t> &orderOf(LogList &list, MaintenanceSort sort)
{
    std::vector<std::uint32_t> &order = list.orders[std::size_t(sort)];
    // Comparing sizes is enough, because madeAgain() empties every order whenever the entries
    // change.
    if (order.size() == list.entries.size())
        return order;
    // Sorts pairs of key and position, so that comparing does not have to reach into the entries.
    // Dates 30, 10, 30 in descending order give positions 0, 2, 1.
    const auto sortBy = [&](auto key, bool descending) {
        using Key = std::decay_t<decltype(key(list.entries.front()))>;
        std::vector<std::pair<Key, std::uint32_t>> keyed;
        keyed.reserve(list.entries.size());
        for (std::size_t i = 0; i < list.entries.size(); ++i)
            keyed.emplace_back(key(list.entries[i]), std::uint32_t(i));
        // Descending order swaps the operands and does not reverse the result; reversing would
        // also turn round the records with equal keys, which must keep their collection order both
        // ways.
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
    // The bytes between the first and last characters, which the vector test has already compared.
    // For a needle of two characters this is 0, and memcmp over 0 bytes reports equal.
    const std::size_t middle = std::size_t(length - 2) * sizeof(char16_t);
    qsizetype i = from;
    // The second load reads eight characters from i + length - 1, so the bound keeps that read
    // inside the text. With size 20 and length 4 the loop runs for i = 0 and 8, and the tail loop
    // tries place 16.
    for (; i + 8 + length - 1 <= size; i += 8) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + length - 1));
        // The mask holds one bit per byte, so each of the eight places shows up as a pair of bits.
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(starts, first),
                                                                 _mm_cmpeq_epi16(ends, last))));
        while (mask) {
            // The lowest set bit gives the earliest candidate, which keeps the result the first
            // occurrence. A mask of 0x30 gives bit 4, so place 2.
            const int bit = __builtin_ctz(mask);
            const qsizetype at = i + bit / 2;
            if (std::memcmp(h + at + 1, n + 1, middle) == 0)
                return at;
            // Clears both bits of the place just tried; clearing one would make the same place
            // come up again.
            mask &= ~(3u << bit);
        }
    }
    // The remaining places, too few for a full vector step, are tried one at a time. A text
    // shorter than the needle falls straight through to -1.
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
    // Searches the joined text of all entries in one pass and maps each find back to its entry.
    // The result has one flag per entry, by its position in the list and not by sort order.
    const std::size_t n = list.entries.size();
    std::vector<char> hit(n, 0);
    const QStringView hay(list.haystack);
    const QStringView needle(term);
    qsizetype pos = 0;
    // One character: Qt's own search for a character is as quick.
    while ((pos = needle.size() == 1 ? hay.indexOf(needle.front(), pos) : find(hay, needle, pos)) >= 0) {
        // The first start beyond the find belongs to the next entry, so the one before it is the
        // owner. With starts 0, 4, 10 and a find at 5, next points at 10 and the entry is 1. The
        // extra start at the end means there is always a next.
        const auto next = std::upper_bound(list.starts.begin(), list.starts.end(), pos);
        const std::size_t i = std::size_t(next - list.starts.begin()) - 1;
        hit[i] = 1;
        // One find settles an entry, so the rest of its text is skipped however often the term
        // occurs there.
        pos = *next; // on to the next entry's text
    }
    return hit;
}

// The entries made between two looks at whether the read was given up: a
// few milliseconds' work.
constexpr std::size_t kEntriesBetweenLooks = 4096;

} // namespace

// Makes an entry that stands outside any list. It has no currency index and no units, so totals()
// adds its cost as a Decimal, and its text is in no haystack, so holdsTerm() has to search it.
std::shared_ptr<const Entry> entryOf(const MaintenanceEvent &e)
{
    auto entry = std::make_shared<Entry>();
    fill(*entry, e);
    return entry;
}

// Brings `list` up to `records`: entries of records that came or changed made again.
void update(LogList &list, const std::vector<MaintenanceEvent *> &records)
{
    std::vector<Entry> &entries = list.entries;
    // In the common case the same records stand in the same places, and only their revisions
    // remain to be checked.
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
        // Old entries are moved to their record's new place, which saves remaking their texts. An
        // old entry can be moved out only once, so each record is expected once in `records`.
        // Places with no old entry are filled by the loop below.
        std::vector<Entry> fresh(records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            if (auto it = at.find(records[i]); it != at.end())
                fresh[i] = std::move(entries[it->second]);
        entries = std::move(fresh);
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i % kEntriesBetweenLooks == 0)
            StoreReadConnection::stopIfGivenUp(); // a read on a worker whose page has gone
        if (entries[i].event != records[i] || entries[i].revision != records[i]->revision()) {
            fill(entries[i], *records[i]);
            changed = true;
        }
    }
    // Records that merely left or changed places also count as a change, since the starts and the
    // orders go by position.
    if (changed)
        madeAgain(list);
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
    // Ties go by ascending key in the descending orders too, which matches how orderOf() leaves
    // equal fields.
    return a.key < b.key;
}

// Sorts every order ahead of time, so that a later make() can use any sort without changing the
// list. The look between sorts lets an abandoned read stop early.
void makeEveryOrder(LogList &list)
{
    for (std::size_t sort = 0; sort < list.orders.size(); ++sort) {
        StoreReadConnection::stopIfGivenUp();
        orderOf(list, MaintenanceSort(sort));
    }
}

Term termOf(const MaintenanceLogFilter &filter)
{
    Term term{MaintenanceLog::searchTerm(filter.search), false};
    // A term with the separator in it could match across the joint between two joined texts, so it
    // is marked for the text by text search.
    term.exact = term.text.contains(kSearchSeparator);
    return term;
}

// Answers for a single entry what entriesHolding() answers for a whole list, and also covers the
// empty term and the exact one, which that scan does not take.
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
    // One shared category is enough to pass. A record that is neither DIY nor garage passes only
    // when the performer filter is set to neither of them.
    if (filter.category && !(entry.categories & categoryBit(*filter.category)))
        return false;
    return !((filter.performer == PerformerFilter::diy && !entry.diy)
             || (filter.performer == PerformerFilter::garage && !entry.garage));
}

} // namespace LogEntries

// The list and its views are made of what the entries hold.
using namespace LogEntries;

// Expects the list's order for filter.sort to have been made: an order still empty contributes no
// entries. `superseded` names positions in the list to leave out, and `since` brings entries from
// outside the list, merged in at their sorted places. When `records` is given it must line up with
// the list's entries, position by position.
MaintenanceLogView MaintenanceLogViews::make(const LogList &list, const std::vector<MaintenanceEvent *> *records,
                                             const std::vector<std::uint32_t> &superseded,
                                             const std::vector<std::shared_ptr<const Entry>> &since,
                                             const MaintenanceLogFilter &filter, std::vector<std::uint32_t> *positionOf)
{
    MaintenanceLogView view;
    view.filter = filter;
    const std::vector<std::uint32_t> &order = list.orders[std::size_t(filter.sort)];
    const Term term = termOf(filter);
    // A plain term is looked up once for the whole list. An empty or exact term goes through
    // holdsTerm() entry by entry instead.
    const bool scan = !term.text.isEmpty() && !term.exact;
    const std::vector<char> hits = scan ? entriesHolding(list, term.text) : std::vector<char>();
    std::vector<char> skip;
    if (!superseded.empty()) {
        // One flag per entry makes the check in the loop a plain lookup; with nothing superseded
        // the vector stays empty and the check is skipped.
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
        // std::merge needs both sides sorted by this same rule. The kept entries meet it as long
        // as keys rise along the list, because their ties stand in list order while before()
        // breaks ties by key.
        const auto byOrder = [sort = filter.sort](const Entry *a, const Entry *b) { return before(sort, *a, *b); };
        std::sort(more.begin(), more.end(), byOrder);
        std::vector<const Entry *> merged;
        merged.reserve(kept.size() + more.size());
        std::merge(kept.begin(), kept.end(), more.begin(), more.end(), std::back_inserter(merged), byOrder);
        kept = std::move(merged);
    }
    view.events.reserve(kept.size() + kSlack);
    const Entry *first = list.entries.data(), *end = first + list.entries.size();
    // Entries from `since` lie outside the list's array, and the built-in < gives no dependable
    // answer for pointers into different arrays; std::less does. An entry inside the array takes
    // the record at its own position, any other the record it points to.
    const std::less<const Entry *> below;
    for (const Entry *e : kept)
        view.events.push_back(records && !below(e, first) && below(e, end)
                                  ? (*records)[std::size_t(e - first)]
                                  : const_cast<MaintenanceEvent *>(e->event));
    view.totals = totals(list, kept);
    if (positionOf) { // of a view of the list alone
        // The reverse of the view: for each list entry its row, or kNone if filtered out. If
        // entries 2 and 0 of three are kept in that order, the result is 1, kNone, 0. The
        // subtraction holds only for entries of the list, so this is not to be combined with
        // `since`.
        positionOf->assign(list.entries.size(), kNone);
        for (std::size_t i = 0; i < kept.size(); ++i)
            (*positionOf)[std::size_t(kept[i] - list.entries.data())] = std::uint32_t(i);
    }
    return view;
}

// Adds costs as integers per currency and turns each sum into a Decimal once at the end: 1250 and
// 325 units at exponent -2 make 1575, or 15.75. Only completed records count.
MaintenanceLogTotals MaintenanceLogViews::totals(const LogList &list, const std::vector<const Entry *> &entries)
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
        // Entries from entryOf() and costs that did not fit the units are added one by one as
        // Decimals.
        if (c >= currencies || !e->costAsUnits) {
            totals.add(*e);
            continue;
        }
        ++counted[c];
        // After an overflow the integer sum is worthless, but the count goes on and the flag makes
        // the loop below add this currency again from the costs.
        if (__builtin_add_overflow(units[c], e->costUnits, &units[c]))
            overflowed[c] = 1;
    }
    for (std::size_t c = 0; c < currencies; ++c) {
        // Without this check the lookup below would create an empty part for a currency that has
        // no completed record in the view.
        if (!counted[c])
            continue;
        // The part may already hold costs added as Decimals in the loop above, so both the count
        // and the sum are added to it, not assigned.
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

namespace {

MaintenanceLogSummary summaryOf(MaintenanceLogView view)
{
    MaintenanceLogSummary summary;
    summary.totalCost = view.totals.sum();
    summary.events = std::move(view.events);
    // The currency and lastEventDate both come from the first event in the filter's sort order.
    summary.currency = MaintenanceLog::currency(summary.events);
    if (!summary.events.empty())
        summary.lastEventDate = summary.events.front()->date();
    return summary;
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

// Undoes an earlier add(), so the entry must still hold the cost, currency and completed state it
// was added with.
void MaintenanceLogTotals::remove(const MaintenanceLogEntry &entry)
{
    if (!entry.completed)
        return;
    const auto it = m_parts.find(entry.currency);
    if (it == m_parts.end())
        return;
    it->second.sum -= entry.cost;
    // Dropping the part with its last record keeps a currency that is no longer present out of
    // sum().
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

namespace MaintenanceLog {

std::vector<MaintenanceEvent *> filtered(const std::vector<MaintenanceEvent *> &records,
                                         const MaintenanceLogFilter &filter)
{
    return build(records, filter).events;
}

// Reads the records themselves and needs no list, by the same rule as the view's totals:
// appointments and other records not completed do not count.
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
    // With no events to take a currency from, GBP is the fallback.
    return events.empty() ? QStringLiteral("GBP") : events.front()->currency();
}

MaintenanceLogSummary build(const std::vector<MaintenanceEvent *> &records,
                            const MaintenanceLogFilter &filter)
{
    // Brings this thread's list up to date and makes sure the wanted order exists before make()
    // reads it. No `records` are passed on, as the entries' own pointers were matched against them
    // just before.
    LogList &list = listOf(records);
    orderOf(list, filter.sort);
    return summaryOf(MaintenanceLogViews::make(list, nullptr, {}, {}, filter));
}

MaintenanceLogSummary build(const Vehicle &vehicle, const MaintenanceLogFilter &filter)
{
    return build(vehicle.maintenanceEvents(), filter);
}

// An appointment shows its workshop whoever the performer is. For other records the workshop name
// appears only for garage work; a name on any other record is ignored.
QString performerText(const MaintenanceEvent &event)
{
    const QString workshop = event.workshopName();
    if (event.status() == MaintenanceEventStatus::appointment)
        return workshop.isEmpty() ? QStringLiteral("Booked") : workshop;
    if (event.performedBy() == PerformedBy::garage)
        return workshop.isEmpty() ? QStringLiteral("Garage") : workshop;
    return QStringLiteral("DIY");
}

// Falls back step by step: jobs with the description, then the pieces of the description alone,
// then the names of the parts used, and last the category's label.
QString jobSummary(const MaintenanceEvent &event)
{
    const QStringList storedJobs = event.jobs();
    QStringList items = event.effectiveJobs();
    const QString description = trimmedHorizontally(event.eventDescription(), LineBreaks::trim);
    if (!description.isEmpty()) {
        // With stored jobs the description is added whole as one more item. If the record has jobs
        // but none stored, the description is not added.
        if (!storedJobs.isEmpty()) {
            items.append(description);
        } else if (items.isEmpty()) {
            // Semicolons and both kinds of line break separate items, and blank pieces are
            // dropped: "Oil; brakes\r\nwash" becomes three items, Oil, brakes and wash.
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
        // A usage may have no item; it then has no name to offer and is passed over.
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

// The result is never empty, since the record's own category steps in when the jobs give none. The
// filter bits in fill() always include that category, so a row can pass a category filter without
// showing that category.
std::vector<MaintenanceCategory> displayCategories(const MaintenanceEvent &event)
{
    std::vector<MaintenanceCategory> categories = MaintenanceJobCatalog::categories(event.effectiveJobs());
    if (categories.empty())
        categories.push_back(event.category());
    return categories;
}

int hiddenCategoryCount(std::size_t categoryCount)
{
    // Two categories are not counted as hidden: 5 give 3, while 2 or fewer give 0. The test also
    // keeps the unsigned subtraction from wrapping.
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
    // An appointment shows "Planned" in place of its cost.
    row.amountText = row.booked ? QStringLiteral("Planned") : asCurrency(event.cost(), event.currency());
    return row;
}

QString deleteConfirmationText(const MaintenanceEvent &event)
{
    // Names the record's own category, not those of its jobs that a row may show.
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
