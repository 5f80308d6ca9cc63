#include "Services/Maintenance/MaintenanceLogModel.h"

#include "Models/EnumLabels.h"
#include "Models/MaintenanceJobCatalog.h"
#include "Models/ModelContext.h"
#include "Models/Records.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Maintenance/MaintenanceRecordSaver.h"
#include "Services/Common/TextRules.h"

#include <algorithm>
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

QString plainInteger(qint64 value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

QString searchTerm(const QString &search)
{
    return trimmedHorizontally(search).toLower();
}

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

// What the log filters, searches, sorts and sums on, per record, made once
// and made again when the record's revision moves on.
struct LogEntry {
    std::uint32_t revision = 0;
    std::uint32_t categories = 0; // own category and those of its jobs, one bit each
    bool garage = false;
    bool diy = false;
    bool completed = true;
    qint64 date = 0;
    qint64 mileage = 0;
    Decimal cost;
    QString search; // description, workshop, notes and jobs, lower-cased, kSearchSeparator between
};

constexpr QChar kSearchSeparator = QChar(0x1F); // unit separator: no typed term holds it

std::uint32_t categoryBit(MaintenanceCategory c) { return std::uint32_t(1) << int(c); }

void fill(LogEntry &entry, const MaintenanceEvent &e)
{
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

// One cache per thread; records are used on the thread of their context.
const LogEntry &entryOf(const MaintenanceEvent &e)
{
    thread_local std::unordered_map<const MaintenanceEvent *, LogEntry> cache;
    LogEntry &entry = cache[&e];
    if (entry.revision != e.revision())
        fill(entry, e);
    return entry;
}

} // namespace

std::vector<MaintenanceEvent *> filtered(const std::vector<MaintenanceEvent *> &records,
                                         const MaintenanceLogFilter &filter)
{
    const QString term = searchTerm(filter.search);
    // A term that could reach across two texts is matched text by text.
    const bool exactSearch = term.contains(kSearchSeparator);
    const std::uint32_t wanted = filter.category ? categoryBit(*filter.category) : ~std::uint32_t(0);
    struct Keyed {
        const LogEntry *entry;
        MaintenanceEvent *event;
    };
    std::vector<Keyed> kept;
    kept.reserve(records.size());
    for (MaintenanceEvent *e : records) {
        const LogEntry &entry = entryOf(*e);
        if (!(entry.categories & wanted))
            continue;
        if ((filter.performer == PerformerFilter::diy && !entry.diy)
            || (filter.performer == PerformerFilter::garage && !entry.garage))
            continue;
        if (!term.isEmpty() && !(exactSearch ? matchesTerm(*e, term) : entry.search.contains(term)))
            continue;
        kept.push_back({&entry, e});
    }
    const auto sortBy = [&kept](auto key, bool descending) {
        std::stable_sort(kept.begin(), kept.end(), [&](const Keyed &a, const Keyed &b) {
            return descending ? key(*b.entry) < key(*a.entry) : key(*a.entry) < key(*b.entry);
        });
    };
    switch (filter.sort) {
    case MaintenanceSort::dateDesc: sortBy([](const LogEntry &x) { return x.date; }, true); break;
    case MaintenanceSort::dateAsc: sortBy([](const LogEntry &x) { return x.date; }, false); break;
    case MaintenanceSort::mileageDesc: sortBy([](const LogEntry &x) { return x.mileage; }, true); break;
    case MaintenanceSort::mileageAsc: sortBy([](const LogEntry &x) { return x.mileage; }, false); break;
    case MaintenanceSort::costDesc: sortBy([](const LogEntry &x) -> const Decimal & { return x.cost; }, true); break;
    case MaintenanceSort::costAsc: sortBy([](const LogEntry &x) -> const Decimal & { return x.cost; }, false); break;
    }
    std::vector<MaintenanceEvent *> out;
    out.reserve(kept.size());
    for (const Keyed &k : kept)
        out.push_back(k.event);
    return out;
}

Decimal totalCost(const std::vector<MaintenanceEvent *> &events)
{
    Decimal total;
    for (const MaintenanceEvent *e : events) {
        const LogEntry &entry = entryOf(*e);
        if (entry.completed)
            total += entry.cost;
    }
    return total;
}

QString currency(const std::vector<MaintenanceEvent *> &events)
{
    return events.empty() ? QStringLiteral("GBP") : events.front()->currency();
}

MaintenanceLogSummary build(const std::vector<MaintenanceEvent *> &records,
                            const MaintenanceLogFilter &filter)
{
    MaintenanceLogSummary summary;
    summary.events = filtered(records, filter);
    summary.totalCost = totalCost(summary.events);
    summary.currency = currency(summary.events);
    if (!summary.events.empty())
        summary.lastEventDate = summary.events.front()->date();
    return summary;
}

MaintenanceLogSummary build(const Vehicle &vehicle, const MaintenanceLogFilter &filter)
{
    return build(vehicle.maintenanceEvents(), filter);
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
    const QString description = event.eventDescription().trimmed();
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
    row.mileageText = plainInteger(event.mileage()) + u' ' + unitSymbol(unit);
    row.performerText = performerText(event);
    row.jobSummary = jobSummary(event);
    row.categories = displayCategories(event);
    row.hasReceipt = event.hasReceipt();
    row.amountText = row.booked ? QStringLiteral("Planned") : asCurrency(event.cost(), event.currency(), 2, 2);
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
    // The editor's saver owns the stock rule; the log's delete is its delete.
    MaintenanceRecordSaver::deleteRecord(context, *event);
}

} // namespace MaintenanceLog

} // namespace dulvo
