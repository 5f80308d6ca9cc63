#include "Services/Dashboard/RecentActivity.h"

#include "Models/EnumLabels.h"
#include "Models/Records.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/TextRules.h"

#include <algorithm>
#include <functional>

namespace dulvo {

namespace {

const QString kSeparator = QStringLiteral(" · ");

// The newest `count` records of one kind, newest first; records with equal
// dates keep their collection order.
template <class T>
std::vector<T *> newest(std::vector<T *> records, std::size_t count, const std::function<QDateTime(const T *)> &date)
{
    std::stable_sort(records.begin(), records.end(), [&date](const T *a, const T *b) { return date(a) > date(b); });
    if (records.size() > count)
        records.resize(count);
    return records;
}

RecentItem item(const QDateTime &date, const QString &icon, const QString &title, const QString &subtitle,
                const QString &amount)
{
    return {QUuid::createUuid(), date, icon, title, subtitle, amount};
}

RecentItem fromMaintenance(const MaintenanceEvent &e)
{
    const QStringList jobs = e.effectiveJobs();
    const QString categoryLabel = label(e.category());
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
    const QString subtitle = jobs.size() < 2
        ? categoryLabel
        : QStringLiteral("+ ") + formatInteger(qint64(jobs.size()) - 1) + QStringLiteral(" more");
    return item(e.date(), QStringLiteral("wrench.and.screwdriver.fill"), title, subtitle,
                asCurrency(e.cost(), e.currency(), 2, 2));
}

RecentItem fromFuel(const FuelEntry &f, MileageUnit unit)
{
    const auto liters = finiteOrNone(f.liters());
    const QString litres = liters ? formatFixed(*liters, 1) : QStringLiteral("—");
    return item(f.date(), QStringLiteral("fuelpump.fill"), QStringLiteral("Fill-up"),
                litres + QStringLiteral(" L · ") + formatInteger(f.mileage()) + QLatin1Char(' ') + unitSymbol(unit),
                asCurrency(f.cost(), f.currency(), 2, 2));
}

RecentItem fromCompliance(const ComplianceRecord &c)
{
    return item(c.startDate(), icon(c.type()), label(c.type()) + QStringLiteral(" renewal"),
                c.provider().isEmpty() ? QStringLiteral("—") : c.provider(), asCurrency(c.cost(), c.currency(), 2, 2));
}

} // namespace

std::vector<RecentItem> recentActivity(const Vehicle &vehicle)
{
    std::vector<RecentItem> items;
    for (const MaintenanceEvent *e : newest<MaintenanceEvent>(vehicle.maintenanceEvents(), 20,
                                                              [](const MaintenanceEvent *r) { return r->date(); }))
        items.push_back(fromMaintenance(*e));
    for (const FuelEntry *f :
         newest<FuelEntry>(vehicle.fuelEntries(), 20, [](const FuelEntry *r) { return r->date(); }))
        items.push_back(fromFuel(*f, vehicle.mileageUnit()));
    for (const ComplianceRecord *c : newest<ComplianceRecord>(vehicle.complianceRecords(), 10,
                                                              [](const ComplianceRecord *r) { return r->startDate(); }))
        items.push_back(fromCompliance(*c));

    std::stable_sort(items.begin(), items.end(),
                     [](const RecentItem &a, const RecentItem &b) { return a.date > b.date; });
    if (items.size() > 6)
        items.resize(6);
    return items;
}

} // namespace dulvo
