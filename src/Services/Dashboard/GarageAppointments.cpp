/*
 * Picks the vehicle's booked appointments and turns them into finished card lines: booked()
 * filters, sorts and cuts, row() words one record, and rows() joins the two. No date is compared
 * with the clock, so an overdue appointment sorts ahead of coming ones.
 */
#include "Services/Dashboard/GarageAppointments.h"

#include "Models/RecordTypes.h"
#include "Services/Common/DisplayFormat.h"

#include <algorithm>

namespace dulvo::GarageAppointments {

std::vector<MaintenanceEvent *> booked(const Vehicle &vehicle)
{
    std::vector<MaintenanceEvent *> out;
    for (MaintenanceEvent *e : vehicle.maintenanceEvents())
        if (e->status() == MaintenanceEventStatus::appointment)
            out.push_back(e);
    std::stable_sort(out.begin(), out.end(),
                     [](const MaintenanceEvent *a, const MaintenanceEvent *b) { return a->date() < b->date(); });
    // Cut after sorting, so that the four kept are the earliest and not the first four in the
    // collection.
    if (out.size() > kShown)
        out.resize(kShown);
    return out;
}

DashboardRow row(const MaintenanceEvent &appointment)
{
    DashboardRow r;
    r.icon = QStringLiteral("calendar");
    r.title = appointment.workshopName();
    if (r.title.isEmpty())
        r.title = QStringLiteral("Garage appointment");
    const QStringList jobs = appointment.effectiveJobs();
    // The description stands in just when there are no jobs; a first job with empty text goes
    // straight to "Booked work".
    r.detail = jobs.isEmpty() ? appointment.eventDescription() : jobs.front();
    if (r.detail.isEmpty())
        r.detail = QStringLiteral("Booked work");
    r.trailing = abbreviatedDate(appointment.date(), true);
    return r;
}

std::vector<DashboardRow> rows(const Vehicle &vehicle)
{
    std::vector<DashboardRow> out;
    for (const MaintenanceEvent *e : booked(vehicle))
        out.push_back(row(*e));
    return out;
}

QString emptyText() { return QStringLiteral("No appointments booked."); }

} // namespace dulvo::GarageAppointments
