#pragma once

// Everything the dashboard of one vehicle shows, computed in one go from the
// vehicle's records: the figures and finished texts of every card. The
// dashboard page computes it again after each change to the vehicle's
// records and hands it to its cards; nothing here is stored.

#include "Services/Dashboard/CategoryBreakdown.h"
#include "Services/Dashboard/DashboardRows.h"
#include "Services/Dashboard/HealthWidgetData.h"
#include "Services/Dashboard/RecentActivity.h"
#include "Services/Dashboard/SpendingFigures.h"
#include "Services/Dashboard/UpcomingRenewals.h"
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
    // The health card (from `health`) and the diagnostics card.
    HealthCardContent healthCard;
    DiagnosticsCardContent diagnostics;
    // Upcoming renewals: the expired lines, then the upcoming ones.
    std::vector<RenewalRow> renewals;
    // Inventory alerts, or when there is none the item count and value.
    std::vector<DashboardRow> inventoryAlerts;
    std::vector<DashboardStat> inventorySummary;
    // Recent activity, newest first (at most six).
    std::vector<RecentItem> recent;

    static DashboardContent compute(const Vehicle &vehicle);
};

} // namespace dulvo
