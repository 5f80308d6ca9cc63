#include "Services/Dashboard/DashboardContent.h"

#include "Models/Records.h"
#include "Services/Dashboard/GarageAppointments.h"
#include "Services/Dashboard/InventoryAlerts.h"

namespace dulvo {

DashboardContent DashboardContent::compute(const Vehicle &vehicle)
{
    DashboardContent c;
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
