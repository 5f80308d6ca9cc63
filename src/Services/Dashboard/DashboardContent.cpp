#include "Services/Dashboard/DashboardContent.h"

#include "Services/Dashboard/GarageAppointments.h"

namespace dulvo {

DashboardContent DashboardContent::compute(const Vehicle &vehicle)
{
    DashboardContent c;
    c.spending = SpendingFigures::compute(vehicle);
    c.health = HealthCalculator::evaluate(vehicle);
    c.appointments = GarageAppointments::rows(vehicle);
    c.categories = CategoryBreakdown::rows(CategoryBreakdown::totals(vehicle), c.spending.currency);
    return c;
}

} // namespace dulvo
