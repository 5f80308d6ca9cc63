/*
 * Filters, searches, sorts and sums a vehicle's maintenance records for a list, and turns single
 * records into the texts of a row. Lists go through filteredEntries(): listOf() brings a
 * per-thread cache in step with the records by address and revision, orderOf() sorts it once per
 * sort order, and one pass in that order keeps what passes. filtered() and build() then turn the
 * kept entries back into records and totals. The per-record tests (passesCategory(), matchesTerm()
 * and the like) read the record itself and must agree with the cached values that fill() makes.
 */
#include "Services/Maintenance/MaintenanceLogModel.h"

#include "Models/EnumLabels.h"
#include "Models/MaintenanceJobCatalog.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Maintenance/MaintenanceRecordService.h"
#include "Services/Common/TextRules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>
#include <utility>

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
    // Reached only by a value none of the cases names; with no default case, a compiler can warn
    // when a new sort has no text.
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

// Term and searched texts are both lower-cased, so case does not matter; an empty result lets
// every record pass.
QString searchTerm(const QString &search)
{
    return trimmedHorizontally(search).toLower();
}

// A record belongs to its own category and to those of its jobs. The cheap test comes first, so
// the job lookup is made only when the own category differs. fill() keeps the same rule as bits.
bool passesCategory(const MaintenanceEvent &event, std::optional<MaintenanceCategory> category)
{
    if (!category || event.category() == *category)
        return true;
    const auto fromJobs = MaintenanceJobCatalog::categories(event.effectiveJobs());
    return std::find(fromJobs.begin(), fromJobs.end(), *category) != fromJobs.end();
}

bool passesPerformer(const MaintenanceEvent &event, PerformerFilter filter)
{
    switch (filter) {
    case PerformerFilter::all: return true;
    case PerformerFilter::diy: return event.performedBy() == PerformedBy::diy;
    case PerformerFilter::garage: return event.performedBy() == PerformedBy::garage;
    }
    return true;
}

// `term` must already have been through searchTerm(), as only the record's side is lower-cased
// here. Each text is searched by itself, so a term never matches across the end of one and the
// start of the next.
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

// Prepares the term again on each call; a loop over many records does better to call searchTerm()
// once and then matchesTerm().
bool matchesSearch(const MaintenanceEvent &event, const QString &search)
{
    return matchesTerm(event, searchTerm(search));
}

// A strict order: records with equal values precede each other neither way, so a stable sort
// leaves them as they were. Descending swaps the operands instead of negating the result, which
// would make equal records precede each other.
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

// What the log filters, searches, sorts and sums on, per record, made once
// and made again when the record's revision moves on.
struct LogEntry {
    // Not owned. listOf() matches entries to records by this address; null marks an entry not
    // filled yet.
    const MaintenanceEvent *event = nullptr;
    std::uint32_t revision = 0;
    std::uint32_t categories = 0; // own category and those of its jobs, one bit each
    bool garage = false;
    bool diy = false;
    bool completed = true;
    // Milliseconds since the epoch, so sorting by date compares plain integers.
    qint64 date = 0;
    qint64 mileage = 0;
    Decimal cost;
    QString currency;
    QString search; // description, workshop, notes and jobs, lower-cased, kSearchSeparator between
};

constexpr QChar kSearchSeparator = QChar(0x1F); // unit separator: no typed term holds it

// The enum's number is the bit's place, so value 3 gives 8. Numbers must stay below 32 to fit the
// mask.
std::uint32_t categoryBit(MaintenanceCategory c) { return std::uint32_t(1) << int(c); }

// Writes every field, so an entry that stood for an older revision keeps nothing of it. A field
// added to LogEntry must be set here too.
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
    // The separator keeps neighbouring texts apart: description "oil" and workshop "Filter" do not
    // together match "oilfilter".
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
    // An entry's position here is its number in `orders` and `starts`, so both are void once
    // entries move or change.
    std::vector<LogEntry> entries;
    // One slot per MaintenanceSort value, found by the enum's number; a seventh sort needs a
    // larger array.
    std::array<std::vector<std::uint32_t>, 6> orders;
    // Every entry's search text in one run, kSearchSeparator between them, so
    // a search scans memory once; starts[i] is where entry i's text begins.
    QString haystack;
    // Holds one element more than there are entries: the last is the haystack's length, so the end
    // of every entry's text can be read as the next start.
    std::vector<qsizetype> starts;
};

// Kept per owning vehicle (one list per vehicle is what the log asks for) and
// per thread (records are used on the thread of their context). Entries sit
// side by side, so a rebuild walks memory in order.
LogList &listOf(const std::vector<MaintenanceEvent *> &records)
{
    // The returned reference survives lists being added for other vehicles, since an unordered_map
    // does not move its elements; a later call for the same owner may rewrite the contents.
    thread_local std::unordered_map<const Vehicle *, LogList> lists;
    // The first record speaks for all: the caller passes records of one vehicle. An empty list
    // goes under the null key.
    const Vehicle *owner = records.empty() ? nullptr : records.front()->vehicle();
    LogList &list = lists[owner];
    std::vector<LogEntry> &entries = list.entries;
    // Same records in the same places; a mere change of order also counts as not aligned, because
    // positions are what the orders refer to.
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
        // Entries are moved over with their revision, so the loop below refills only those that
        // are new or out of date. Each record should be listed once, as its entry can be moved out
        // only once.
        std::vector<LogEntry> fresh(records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            if (auto it = at.find(records[i]); it != at.end())
                fresh[i] = std::move(entries[it->second]);
        entries = std::move(fresh);
    }
    // With nothing changed, a call costs only address and revision comparisons per record; no text
    // is built again.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (entries[i].event != records[i] || entries[i].revision != records[i]->revision()) {
            fill(entries[i], *records[i]);
            changed = true;
        }
    }
    if (changed) {
        // One changed record voids all the orders, and an emptied order is what tells orderOf() to
        // sort again.
        for (auto &order : list.orders)
            order.clear();
        // Made with the entries, so the first keystroke of a search costs no more than the next.
        list.haystack.clear();
        list.starts.clear();
        // Counts a separator after each text, so the haystack is filled without growing.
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
        // Closing element: search texts of 3 and 5 characters give starts 0, 4 and 10, where 10 is
        // the haystack's length.
        list.starts.push_back(list.haystack.size());
    }
    return list;
}

// All entries in one sort order, stable. Made once per list and order: a
// filter keeps this order, so a keystroke only filters.
const std::vector<std::uint32_t> &orderOf(LogList &list, MaintenanceSort sort)
{
    std::vector<std::uint32_t> &order = list.orders[std::size_t(sort)];
    // The length serves as the mark of validity: a finished order has one index per entry, a
    // cleared one has none.
    if (order.size() == list.entries.size())
        return order;
    const auto sortBy = [&](auto key, bool descending) {
        using Key = std::decay_t<decltype(key(list.entries.front()))>;
        // Each key is copied beside its index, so the sort compares neighbouring values without
        // going back to the large entries.
        std::vector<std::pair<Key, std::uint32_t>> keyed;
        keyed.reserve(list.entries.size());
        for (std::size_t i = 0; i < list.entries.size(); ++i)
            keyed.emplace_back(key(list.entries[i]), std::uint32_t(i));
        // Only the keys are compared, so ties stay in the records' order both ways: costs 50, 80,
        // 50 give 1, 0, 2 descending and 0, 2, 1 ascending.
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

// Which entries hold `term` (not empty, without kSearchSeparator).
std::vector<char> entriesHolding(const LogList &list, const QString &term)
{
    const std::size_t n = list.entries.size();
    std::vector<char> hit(n, 0);
    const QStringView hay(list.haystack);
    qsizetype pos = 0;
    while ((pos = hay.indexOf(term, pos)) >= 0) {
        // The first start beyond the match belongs to the following entry, so one less is the
        // entry that holds it. With starts 0, 4, 10 and a match at 6, upper_bound finds 10 at
        // index 2, hence entry 1. The closing element means `next` is never the end.
        const auto next = std::upper_bound(list.starts.begin(), list.starts.end(), pos);
        const std::size_t i = std::size_t(next - list.starts.begin()) - 1;
        hit[i] = 1;
        // Skips further matches in the same text, so each entry is marked at most once; after the
        // last entry this is the haystack's length and the search ends.
        pos = *next; // on to the next entry's text
    }
    return hit;
}

// The entries that pass the filters, in the filter's order.
std::vector<const LogEntry *> filteredEntries(const std::vector<MaintenanceEvent *> &records,
                                              const MaintenanceLogFilter &filter)
{
    // The pointers returned point into this cached list; use them before listOf() runs again for
    // the same vehicle, which may replace the entries.
    LogList &list = listOf(records);
    const std::vector<std::uint32_t> &order = orderOf(list, filter.sort);
    const QString term = searchTerm(filter.search);
    // A term that could reach across two texts is matched text by text.
    const bool exactSearch = term.contains(kSearchSeparator);
    // Without a category every bit is wanted, and each entry has at least its own category's bit,
    // so all pass.
    const std::uint32_t wanted = filter.category ? categoryBit(*filter.category) : ~std::uint32_t(0);
    // Left empty when there is no term or the texts are matched one by one; the test in the loop
    // never reads it in those cases.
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
        // `hits` goes by the entry's position, as `i` does, not by its place in the sort order.
        if (!term.isEmpty() && !(exactSearch ? matchesTerm(*entry.event, term) : hits[i]))
            continue;
        kept.push_back(&entry);
    }
    return kept;
}

// The cast only gives back what the caller passed in: the entries were made from non-const
// records.
std::vector<MaintenanceEvent *> eventsOf(const std::vector<const LogEntry *> &entries)
{
    std::vector<MaintenanceEvent *> out;
    out.reserve(entries.size());
    for (const LogEntry *e : entries)
        out.push_back(const_cast<MaintenanceEvent *>(e->event));
    return out;
}

} // namespace

std::vector<MaintenanceEvent *> filtered(const std::vector<MaintenanceEvent *> &records,
                                         const MaintenanceLogFilter &filter)
{
    return eventsOf(filteredEntries(records, filter));
}

// Only completed records count, read here from the records themselves; build() applies the same
// rule to its cached entries, so the two must change together.
CurrencySum totalCost(const std::vector<MaintenanceEvent *> &events)
{
    CurrencySum total;
    for (const MaintenanceEvent *e : events)
        if (e->status() == MaintenanceEventStatus::completed)
            total.add(e->cost(), e->currency());
    return total;
}

// The first record decides, so for a sorted list the answer follows the sort; it does not tell
// whether the others share that currency.
QString currency(const std::vector<MaintenanceEvent *> &events)
{
    return events.empty() ? QStringLiteral("GBP") : events.front()->currency();
}

MaintenanceLogSummary build(const std::vector<MaintenanceEvent *> &records,
                            const MaintenanceLogFilter &filter)
{
    MaintenanceLogSummary summary;
    const std::vector<const LogEntry *> entries = filteredEntries(records, filter);
    summary.events = eventsOf(entries);
    for (const LogEntry *e : entries)
        if (e->completed)
            summary.totalCost.add(e->cost, e->currency);
    summary.currency = currency(summary.events);
    if (!summary.events.empty())
        summary.lastEventDate = summary.events.front()->date();
    return summary;
}

MaintenanceLogSummary build(const Vehicle &vehicle, const MaintenanceLogFilter &filter)
{
    return build(vehicle.maintenanceEvents(), filter);
}

// The appointment test comes first, so a booking never reads "DIY", whoever is to do it. A
// workshop name on a record that is neither booked nor a garage's is not shown.
QString performerText(const MaintenanceEvent &event)
{
    const QString workshop = event.workshopName();
    if (event.status() == MaintenanceEventStatus::appointment)
        return workshop.isEmpty() ? QStringLiteral("Booked") : workshop;
    if (event.performedBy() == PerformedBy::garage)
        return workshop.isEmpty() ? QStringLiteral("Garage") : workshop;
    return QStringLiteral("DIY");
}

// Takes the first source that yields something: jobs and description, then the names of the parts
// used, then the category's label.
QString jobSummary(const MaintenanceEvent &event)
{
    // The stored jobs decide what becomes of the description: with some, it is added after the
    // jobs; with none, it is split up only if effectiveJobs() is empty too, and otherwise left
    // out.
    const QStringList storedJobs = event.jobs();
    QStringList items = event.effectiveJobs();
    const QString description = trimmedHorizontally(event.eventDescription(), LineBreaks::trim);
    if (!description.isEmpty()) {
        if (!storedJobs.isEmpty()) {
            items.append(description);
        } else if (items.isEmpty()) {
            // Line breaks and semicolons all become one separator: "Oil; filter\r\nbrakes" gives
            // Oil, filter and brakes. The empty piece between \r and \n is skipped.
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
    // A usage may have no item, and an item no name; neither leaves a gap between separators.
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

// The record's own category stands in only when its jobs give none. passesCategory() accepts it
// regardless, so a record can pass a filter for a category that is not among these.
std::vector<MaintenanceCategory> displayCategories(const MaintenanceEvent &event)
{
    std::vector<MaintenanceCategory> categories = MaintenanceJobCatalog::categories(event.effectiveJobs());
    if (categories.empty())
        categories.push_back(event.category());
    return categories;
}

// How many lie beyond the first two: 5 gives 3, while 2 or fewer give 0. Testing first keeps the
// unsigned subtraction from wrapping round.
int hiddenCategoryCount(std::size_t categoryCount)
{
    return categoryCount > 2 ? int(categoryCount - 2) : 0;
}

MaintenanceRowContent rowContent(const MaintenanceEvent &event, MileageUnit unit)
{
    MaintenanceRowContent row;
    row.booked = event.status() == MaintenanceEventStatus::appointment;
    row.dateText = abbreviatedDate(event.date(), row.booked);
    row.mileageText = formatInteger(event.mileage()) + u' ' + unitSymbol(unit);
    row.performerText = performerText(event);
    row.jobSummary = jobSummary(event);
    row.categories = displayCategories(event);
    row.hasReceipt = event.hasReceipt();
    // A booked record shows no amount even if it holds a cost, in line with the totals, which sum
    // completed records only.
    row.amountText = row.booked ? QStringLiteral("Planned") : asCurrency(event.cost(), event.currency(), 2, 2);
    return row;
}

QString deleteConfirmationText(const MaintenanceEvent &event)
{
    return QStringLiteral("Permanently delete ") + label(event.category()) + QStringLiteral(" record from ")
        + abbreviatedDate(event.date()) + QStringLiteral("?");
}

// A null or already deleted event is left alone, but isDeleted() is read through the pointer, so
// the object itself must still exist.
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
