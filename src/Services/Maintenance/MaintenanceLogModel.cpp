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

std::vector<MaintenanceEvent *> filtered(const std::vector<MaintenanceEvent *> &records,
                                         const MaintenanceLogFilter &filter)
{
    const QString term = searchTerm(filter.search);
    std::vector<MaintenanceEvent *> out;
    out.reserve(records.size());
    for (MaintenanceEvent *e : records) {
        if (passesCategory(*e, filter.category) && passesPerformer(*e, filter.performer)
            && matchesTerm(*e, term))
            out.push_back(e);
    }
    // Read each sort key once: the records' getters go through the store's
    // typed values, and a sort compares far more often than it reads.
    switch (filter.sort) {
    case MaintenanceSort::dateDesc:
    case MaintenanceSort::dateAsc:
    case MaintenanceSort::mileageDesc:
    case MaintenanceSort::mileageAsc: {
        const bool byDate = filter.sort == MaintenanceSort::dateDesc || filter.sort == MaintenanceSort::dateAsc;
        const bool descending = filter.sort == MaintenanceSort::dateDesc || filter.sort == MaintenanceSort::mileageDesc;
        std::vector<std::pair<qint64, MaintenanceEvent *>> keyed;
        keyed.reserve(out.size());
        for (MaintenanceEvent *e : out)
            keyed.emplace_back(byDate ? e->date().toMSecsSinceEpoch() : e->mileage(), e);
        std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto &a, const auto &b) {
            return descending ? b.first < a.first : a.first < b.first;
        });
        for (std::size_t i = 0; i < keyed.size(); ++i)
            out[i] = keyed[i].second;
        break;
    }
    case MaintenanceSort::costDesc:
    case MaintenanceSort::costAsc: {
        const bool descending = filter.sort == MaintenanceSort::costDesc;
        std::vector<std::pair<Decimal, MaintenanceEvent *>> keyed;
        keyed.reserve(out.size());
        for (MaintenanceEvent *e : out)
            keyed.emplace_back(e->cost(), e);
        std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto &a, const auto &b) {
            return descending ? b.first < a.first : a.first < b.first;
        });
        for (std::size_t i = 0; i < keyed.size(); ++i)
            out[i] = keyed[i].second;
        break;
    }
    }
    return out;
}

Decimal totalCost(const std::vector<MaintenanceEvent *> &events)
{
    Decimal total;
    for (const MaintenanceEvent *e : events)
        if (e->status() == MaintenanceEventStatus::completed)
            total += e->cost();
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
    row.mileageText = formatInteger(event.mileage()) + u' ' + unitSymbol(unit);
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
