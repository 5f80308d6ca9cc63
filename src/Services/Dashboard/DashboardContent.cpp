#include "Services/Dashboard/DashboardContent.h"

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Dashboard/GarageAppointments.h"
#include "Services/Dashboard/InventoryAlerts.h"

#include <functional>

namespace dulvo {

namespace {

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
    return h ? h : 1;
}

} // namespace

DashboardInputs DashboardInputs::of(const Vehicle &vehicle)
{
    const QDateTime now = Clock::now();
    return {recordsFingerprint(vehicle), Clock::localDate(now), dulvo::daysOwned(vehicle.purchaseDate(), now)};
}

QDateTime DashboardInputs::nextClockChange(const Vehicle &vehicle, const QDateTime &now)
{
    const QTimeZone zone = Clock::timeZone();
    const QDate today = Clock::localDate(now);
    const QDateTime midnight = Clock::startOfDay(today.addDays(1));
    const QDateTime purchase = vehicle.purchaseDate();
    if (!purchase.isValid())
        return midnight;
    // The count changes when the purchase's time of day comes round (or, for
    // a purchase ahead of now, just after it): today, or else after midnight.
    const QTime at = purchase.toTimeZone(zone).time();
    const qint64 days = dulvo::daysOwned(purchase, now);
    for (const qint64 extra : {0, 1}) {
        const QDateTime turn = QDateTime(today, at, zone).addMSecs(extra);
        if (turn > now && turn < midnight && dulvo::daysOwned(purchase, turn) != days)
            return turn;
    }
    return midnight;
}

DashboardContent DashboardContent::compute(const Vehicle &vehicle)
{
    DashboardContent c;
    // Read first: a day that turns while the figures are made shows as a
    // change, never as figures newer than their inputs.
    c.inputs = DashboardInputs::of(vehicle);
    c.spending = SpendingFigures::compute(vehicle);
    c.health = HealthCalculator::evaluate(vehicle);
    c.appointments = GarageAppointments::rows(vehicle);
    c.categories = CategoryBreakdown::rows(CategoryBreakdown::totals(vehicle), c.spending.currency);
    c.healthCard = healthCardContent(c.health, vehicle.mileageUnit());
    c.diagnostics = diagnosticsCardContent(vehicle);
    c.renewals = renewalRows(vehicle);
    c.inventoryAlerts = inventoryAlertRows(vehicle);
    if (c.inventoryAlerts.empty())
        c.inventorySummary = dulvo::inventorySummary(vehicle, c.spending.inventoryValue, c.spending.currency);
    c.recent = recentActivity(vehicle);
    return c;
}

} // namespace dulvo
