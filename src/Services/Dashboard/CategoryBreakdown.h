#pragma once

// Where a vehicle's maintenance money went: the cost of each completed
// maintenance record shared equally among its derived categories, summed per
// category and per currency, largest first. Categories are ranked by their
// amounts in the breakdown's main currency (the one with the largest total
// over all categories), then in the next, and so on. Bars compare amounts of
// one currency only, the one most of the shown categories are paid in alone
// (on a tie the main one): such a category has a bar; one paid in another
// currency, or in several, has none, and the card says why.

#include <optional>

#include "Models/Enums.h"
#include "Services/Common/CurrencySum.h"

#include <QString>

#include <vector>

namespace dulvo {

class Vehicle;

struct CategoryTotal {
    MaintenanceCategory category = MaintenanceCategory::other;
    CurrencySum total;
    friend bool operator==(const CategoryTotal &, const CategoryTotal &) = default;
};

// One line of the card, ready to draw.
struct CategoryBreakdownRow {
    MaintenanceCategory category = MaintenanceCategory::other;
    QString icon;
    QString label;
    QString amount; // the total per currency, in each currency's own digits
    // The total ÷ the largest of the rows with a bar, 0 to 1; none unless the
    // total is in the bars' currency alone.
    std::optional<double> ratio;
};

namespace CategoryBreakdown {

inline constexpr std::size_t kShownRows = 6;

// Categories with a total above 0 in some currency, largest first (see
// above); equal totals in the order of the category cases.
std::vector<CategoryTotal> totals(const Vehicle &vehicle);

// The first six of `totals` as lines; `fallback` is the currency of a zero.
std::vector<CategoryBreakdownRow> rows(const std::vector<CategoryTotal> &totals, const QString &fallback);

// The bar's width in an area `areaWidth` wide: the ratio's share, at least
// 2 % of the area and never under 4.
double barWidth(double areaWidth, double ratio);

// Shown when no category has a total above 0.
QString emptyText();

// Shown under rows of which some have no bar (empty when all have one).
QString barsNote(const std::vector<CategoryBreakdownRow> &rows);

} // namespace CategoryBreakdown

} // namespace dulvo
