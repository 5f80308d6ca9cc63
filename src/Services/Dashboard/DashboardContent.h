#pragma once

// Everything the dashboard of one vehicle shows, computed in one go from the
// vehicle's records: the figures and finished texts of every card. The
// dashboard page computes it again after each change to the vehicle's
// records and hands it to its cards; nothing here is stored.

#include "Services/Dashboard/CategoryBreakdown.h"
#include "Services/Dashboard/DashboardRows.h"
#include "Services/Dashboard/SpendingFigures.h"
#include "Services/Health/HealthCalculator.h"

#include <vector>

namespace dulvo {

class Vehicle;

struct DashboardContent {
    // Spending header, vehicle snapshot and fuel card.
    SpendingFigures spending;
    // The health report behind the health card.
    HealthReport health;
    // Booked garage appointments, earliest first (at most four).
    std::vector<DashboardRow> appointments;
    // Maintenance by category: the largest six.
    std::vector<CategoryBreakdownRow> categories;

    static DashboardContent compute(const Vehicle &vehicle);
};

} // namespace dulvo
