/*
 * Computes the dashboard's figures for a vehicle and tells when they have gone out of date.
 * compute() stores with the figures a fingerprint of the records, the time of reading and the
 * earliest moment at which the passing of time alone changes a figure. isCurrentFor() later checks
 * the fingerprint and the clock against these. concerns() answers the cheaper question whether a
 * given record could matter to the vehicle, without walking the vehicle's records.
 */
#include "Services/Dashboard/DashboardContent.h"

#include "Models/RecordTypes.h"
#include "Models/StoreReadConnection.h"
#include "Platform/Clock.h"
#include "Services/Common/NextClockChange.h"
#include "Services/Dashboard/GarageAppointments.h"
#include "Services/Dashboard/InventoryAlerts.h"

#include <algorithm>
#include <functional>

namespace dulvo {

namespace {

// Mixes the records' addresses and revisions into one hash in walking order, so a new revision, an
// added record or a removed one alters it, save for a chance collision. Because addresses take
// part, values compare meaningfully only for the same loaded objects within one run.
std::size_t recordsFingerprint(const Vehicle &v)
{
    std::size_t h = 0;
    auto mix = [&h](const Record *r) {
        const std::size_t x = std::hash<const void *>()(r) ^ (std::size_t(r->revision()) << 1);
        h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    };
    mix(&v);
    for (const MaintenanceEvent *e : v.maintenanceEvents()) {
        mix(e);
        for (const InventoryUsage *u : e->usages()) {
            mix(u);
            // A used part may be held by no vehicle, and the walk over the vehicle's own inventory
            // below would miss it. A part met in both places is mixed in twice, which does no
            // harm.
            if (const InventoryItem *item = u->item())
                mix(item);
        }
    }
    for (const FuelEntry *r : v.fuelEntries())
        mix(r);
    for (const ComplianceRecord *r : v.complianceRecords())
        mix(r);
    for (const InventoryItem *r : v.inventoryItems())
        mix(r);
    for (const DiagnosticReading *r : v.diagnosticReadings())
        mix(r);
    for (const OBDSession *r : v.obdSessions())
        mix(r);
    // Zero is never returned, so it cannot be mistaken for a real fingerprint.
    return h ? h : 1;
}

} // namespace

std::size_t DashboardInputs::recordsOf(const Vehicle &vehicle) { return recordsFingerprint(vehicle); }

QDateTime DashboardInputs::nextClockChange(const Vehicle &vehicle, const QDateTime &now)
{
    return std::min({nextLocalMidnight(now), nextSpendingChange(vehicle.purchaseDate(), now),
                     HealthCalculator::evaluate(vehicle, now).nextChange});
}

bool DashboardInputs::concerns(const Record &record, const Vehicle &vehicle)
{
    // The record type decides the cast, so each case must name the class it casts to.
    switch (record.recordType()) {
    case RecordType::Vehicle:
        return &record == &vehicle;
    case RecordType::MaintenanceEvent:
        return static_cast<const MaintenanceEvent &>(record).vehicle() == &vehicle;
    case RecordType::InventoryUsage: {
        const auto &usage = static_cast<const InventoryUsage &>(record);
        const MaintenanceEvent *event = usage.maintenanceEvent();
        const InventoryItem *item = usage.item();
        // Either link is enough, and either may be null: a part of this vehicle used in another's
        // maintenance still counts.
        return (event && event->vehicle() == &vehicle) || (item && item->vehicle() == &vehicle);
    }
    case RecordType::InventoryItem: {
        // The vehicle's own, or one no vehicle holds (a part its records may have used).
        const Vehicle *owner = static_cast<const InventoryItem &>(record).vehicle();
        // This may say yes for a loose part the vehicle never used; the fingerprint settles that
        // more exactly.
        return owner == &vehicle || !owner;
    }
    case RecordType::FuelEntry:
        return static_cast<const FuelEntry &>(record).vehicle() == &vehicle;
    case RecordType::ComplianceRecord:
        return static_cast<const ComplianceRecord &>(record).vehicle() == &vehicle;
    case RecordType::DiagnosticReading:
        return static_cast<const DiagnosticReading &>(record).vehicle() == &vehicle;
    case RecordType::OBDSession:
        return static_cast<const OBDSession &>(record).vehicle() == &vehicle;
    default:
        return false;
    }
}

bool DashboardContent::isCurrentAt(const QDateTime &now) const
{
    // The end is excluded: figures due to change at midnight are out of date at 00:00 exactly. A
    // clock set back to before `computedAt` makes them out of date too.
    return inputs.computedAt <= now && now < inputs.changesAt;
}

bool DashboardContent::isCurrentFor(const Vehicle &vehicle) const
{
    return inputs.records == DashboardInputs::recordsOf(vehicle) && isCurrentAt(Clock::now());
}

DashboardContent DashboardContent::compute(const Vehicle &vehicle)
{
    const auto step = StoreReadConnection::stopIfGivenUp;
    DashboardContent c;
    // Read first: a change made while the figures are made shows as a
    // change, never as figures newer than their inputs.
    const QDateTime now = Clock::now();
    c.inputs.records = DashboardInputs::recordsOf(vehicle);
    c.inputs.computedAt = now;
    step();
    c.spending = SpendingFigures::compute(vehicle);
    step();
    c.health = HealthCalculator::evaluate(vehicle);
    step();
    c.appointments = GarageAppointments::rows(vehicle);
    step();
    // The spending figures have to be ready by now, since their currency is used here and, with
    // their inventory value, in the summary below.
    c.categories = CategoryBreakdown::rows(CategoryBreakdown::totals(vehicle), c.spending.currency);
    step();
    c.healthCard = healthCardContent(c.health, vehicle.mileageUnit());
    c.diagnostics = diagnosticsCardContent(vehicle);
    c.renewals = renewalRows(vehicle);
    c.inventoryAlerts = inventoryAlertRows(vehicle);
    // With alerts present the summary is not computed and keeps its initial value.
    if (c.inventoryAlerts.empty())
        c.inventorySummary = dulvo::inventorySummary(vehicle, c.spending.inventoryValue, c.spending.currency);
    step();
    c.recent = recentActivity(vehicle);
    // Each figure says when it next changes; the renewals' days turn with
    // the local date.
    c.inputs.changesAt = std::min({nextLocalMidnight(now), c.spending.nextChange, c.health.nextChange});
    return c;
}

} // namespace dulvo
