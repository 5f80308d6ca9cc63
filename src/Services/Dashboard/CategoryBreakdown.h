#pragma once

// Where a vehicle's maintenance money went: the cost of each completed
// maintenance record shared equally among its derived categories, summed per
// category, largest first. Costs are added as they stand whatever their
// currency code and shown with the dashboard currency.

#include "Models/Decimal.h"
#include "Models/Enums.h"

#include <QString>

#include <vector>

namespace dulvo {

class Vehicle;

struct CategoryTotal {
    MaintenanceCategory category = MaintenanceCategory::other;
    Decimal total;
    friend bool operator==(const CategoryTotal &, const CategoryTotal &) = default;
};

// One line of the card, ready to draw.
struct CategoryBreakdownRow {
    MaintenanceCategory category = MaintenanceCategory::other;
    QString icon;
    QString label;
    QString amount;   // the total with the dashboard currency, two decimals
    double ratio = 0; // total ÷ the largest total, 0 to 1
};

namespace CategoryBreakdown {

inline constexpr std::size_t kShownRows = 6;

// Categories whose total is above 0, largest total first; equal totals in
// the order of the category cases.
std::vector<CategoryTotal> totals(const Vehicle &vehicle);

// The first six of `totals` as lines, amounts with `currency`.
std::vector<CategoryBreakdownRow> rows(const std::vector<CategoryTotal> &totals, const QString &currency);

// The bar's width in an area `areaWidth` wide: the ratio's share, at least
// 2 % of the area and never under 4.
double barWidth(double areaWidth, double ratio);

// Shown when no category has a total above 0.
QString emptyText();

} // namespace CategoryBreakdown

} // namespace dulvo
