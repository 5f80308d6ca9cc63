#include "Services/Dashboard/CategoryBreakdown.h"

#include "Models/EnumLabels.h"
#include "Models/Records.h"
#include "Services/Common/AmountFormatter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace dulvo::CategoryBreakdown {

std::vector<CategoryTotal> totals(const Vehicle &vehicle)
{
    std::array<Decimal, enumCount<MaintenanceCategory>()> sums{};
    for (const MaintenanceEvent *e : vehicle.maintenanceEvents()) {
        if (e->status() == MaintenanceEventStatus::appointment)
            continue;
        const std::vector<MaintenanceCategory> categories = e->derivedCategories();
        if (categories.empty())
            continue;
        const auto share = Decimal::divide(e->cost(), Decimal(static_cast<long long>(categories.size())));
        if (!share)
            continue;
        for (MaintenanceCategory c : categories)
            sums[std::size_t(c)] += *share;
    }
    std::vector<CategoryTotal> out;
    for (MaintenanceCategory c : allCases<MaintenanceCategory>())
        if (sums[std::size_t(c)] > Decimal(0))
            out.push_back({c, sums[std::size_t(c)]});
    std::stable_sort(out.begin(), out.end(),
                     [](const CategoryTotal &a, const CategoryTotal &b) { return a.total > b.total; });
    return out;
}

std::vector<CategoryBreakdownRow> rows(const std::vector<CategoryTotal> &totals, const QString &currency)
{
    std::vector<CategoryBreakdownRow> out;
    if (totals.empty())
        return out;
    const double reference = totals.front().total.toDouble();
    for (std::size_t i = 0; i < totals.size() && i < kShownRows; ++i) {
        const CategoryTotal &t = totals[i];
        CategoryBreakdownRow row;
        row.category = t.category;
        row.icon = icon(t.category);
        row.label = label(t.category);
        row.amount = asCurrency(t.total, currency, 2, 2);
        const double ratio = reference > 0 ? t.total.toDouble() / reference : 0;
        row.ratio = std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0;
        out.push_back(row);
    }
    return out;
}

double barWidth(double areaWidth, double ratio)
{
    return std::max(areaWidth * std::max(ratio, 0.02), 4.0);
}

QString emptyText() { return QStringLiteral("No maintenance recorded yet."); }

} // namespace dulvo::CategoryBreakdown
