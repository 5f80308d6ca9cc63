/*
 * Merges three kinds of record into one feed in two stages: choose the records by date, then build
 * texts for those that are kept. Maintenance and fuel records are dated by their own date,
 * compliance records by their start date. Dates are not compared with the clock, so a future
 * appointment stands above past work. A maker function per kind fills the same RecentItem shape,
 * which lets the feed be drawn without knowing the kind.
 */
#include "Services/Dashboard/RecentActivity.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/TextRules.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace dulvo {

namespace {

const QString kSeparator = QStringLiteral(" · ");

// The newest `count` records of one kind, newest first; records with equal
// dates keep their collection order.
template <class T>
std::vector<T *> newest(const std::vector<T *> &records, std::size_t count,
                        const std::function<QDateTime(const T *)> &date)
{
    // Each date is read once, not once per comparison.
    std::vector<std::pair<qint64, T *>> keyed;
    keyed.reserve(records.size());
    for (T *r : records)
        keyed.emplace_back(date(r).toMSecsSinceEpoch(), r);
    // Stable with a strict comparison, which is what keeps the collection order among equal dates.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    // A new vector of pointers, so the caller may pass a temporary collection and still loop over
    // the result.
    std::vector<T *> out;
    for (std::size_t i = 0; i < keyed.size() && i < count; ++i)
        out.push_back(keyed[i].second);
    return out;
}

RecentItem item(const QDateTime &date, const QString &icon, const QString &title, const QString &subtitle,
                const QString &amount)
{
    // The id is random, so it cannot be used to recognise the same record across two builds of the
    // feed.
    return {QUuid::createUuid(), date, icon, title, subtitle, amount};
}

RecentItem fromMaintenance(const MaintenanceEvent &e)
{
    const QStringList jobs = e.effectiveJobs();
    const QString categoryLabel = label(e.category());
    // Appointments return early with their own wording: workshop and first job, or "Booked" when
    // both are missing, and "Planned" where other records show their cost.
    if (e.status() == MaintenanceEventStatus::appointment) {
        QStringList parts;
        if (!e.workshopName().isEmpty())
            parts << e.workshopName();
        if (!jobs.isEmpty() && !jobs.first().isEmpty())
            parts << jobs.first();
        return item(e.date(), QStringLiteral("calendar.badge.clock"), QStringLiteral("Garage appointment"),
                    parts.isEmpty() ? QStringLiteral("Booked") : parts.join(kSeparator), QStringLiteral("Planned"));
    }
    const QString title = jobs.isEmpty() ? categoryLabel : jobs.first();
    // The title already shows the first job, so the count leaves it out: three jobs give "+ 2
    // more". With no job the title is the category too, and both texts are then the same.
    const QString subtitle = jobs.size() < 2
        ? categoryLabel
        : QStringLiteral("+ ") + formatInteger(qint64(jobs.size()) - 1) + QStringLiteral(" more");
    return item(e.date(), QStringLiteral("wrench.and.screwdriver.fill"), title, subtitle,
                asCurrency(e.cost(), e.currency()));
}

RecentItem fromFuel(const FuelEntry &f, MileageUnit unit)
{
    // A volume that is not finite shows as a dash, while the mileage and cost on the line are
    // still given.
    const auto liters = finiteOrNone(f.liters());
    const QString litres = liters ? formatFixed(*liters, 1) : QStringLiteral("—");
    return item(f.date(), QStringLiteral("fuelpump.fill"), QStringLiteral("Fill-up"),
                litres + QStringLiteral(" L · ") + formatInteger(f.mileage()) + QLatin1Char(' ') + unitSymbol(unit),
                asCurrency(f.cost(), f.currency()));
}

RecentItem fromCompliance(const ComplianceRecord &c)
{
    return item(c.startDate(), icon(c.type()), label(c.type()) + QStringLiteral(" renewal"),
                c.provider().isEmpty() ? QStringLiteral("—") : c.provider(), asCurrency(c.cost(), c.currency()));
}

} // namespace

std::vector<RecentItem> recentActivity(const Vehicle &vehicle)
{
    // Order first, then make only the lines that are kept: the texts (and
    // the currency formatting) are for six records, not fifty.
    struct Entry {
        QDateTime date;
        const MaintenanceEvent *maintenance = nullptr;
        const FuelEntry *fuel = nullptr;
        const ComplianceRecord *compliance = nullptr;
    };
    // The limits of 20, 20 and 10 cannot change the result while the feed holds six lines, since
    // at most six of one kind can reach it. Keep them at six or more; a lower limit could drop a
    // record that belongs in the feed.
    std::vector<Entry> entries;
    for (const MaintenanceEvent *e : newest<MaintenanceEvent>(vehicle.maintenanceEvents(), 20,
                                                              [](const MaintenanceEvent *r) { return r->date(); }))
        entries.push_back({e->date(), e, nullptr, nullptr});
    for (const FuelEntry *f :
         newest<FuelEntry>(vehicle.fuelEntries(), 20, [](const FuelEntry *r) { return r->date(); }))
        entries.push_back({f->date(), nullptr, f, nullptr});
    for (const ComplianceRecord *c : newest<ComplianceRecord>(vehicle.complianceRecords(), 10,
                                                              [](const ComplianceRecord *r) { return r->startDate(); }))
        entries.push_back({c->startDate(), nullptr, nullptr, c});

    // Among equal dates the order of the loops above decides: maintenance, then fill-ups, then
    // compliance.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.date > b.date; });
    if (entries.size() > 6)
        entries.resize(6);

    std::vector<RecentItem> items;
    for (const Entry &e : entries) {
        // Entries are built with exactly one pointer set, so the last branch can dereference the
        // compliance record unchecked. A new kind of record needs its own pointer and its own
        // branch ahead of that one.
        if (e.maintenance)
            items.push_back(fromMaintenance(*e.maintenance));
        else if (e.fuel)
            items.push_back(fromFuel(*e.fuel, vehicle.mileageUnit()));
        else
            items.push_back(fromCompliance(*e.compliance));
    }
    return items;
}

} // namespace dulvo
