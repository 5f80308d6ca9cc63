/*
 * Turns a vehicle's maintenance records into ranked category totals, and those into the card's
 * rows. totals() splits the costs, drops categories without a positive amount and sorts; rows()
 * relies on that order, keeps the head of the list and picks a single currency for the bars. Both
 * rank the currencies with the same helper, applied to the whole list of totals.
 */
#include "Services/Dashboard/CategoryBreakdown.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Services/Common/AmountFormatter.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace dulvo::CategoryBreakdown {

namespace {

// The currencies of all the totals, the largest overall first.
QStringList currencyOrder(const std::vector<CategoryTotal> &totals)
{
    CurrencySum all;
    for (const CategoryTotal &t : totals)
        all += t.total;
    QStringList order;
    for (const CurrencySum::Part &part : all.parts())
        order << part.currency;
    return order;
}

} // namespace

std::vector<CategoryTotal> totals(const Vehicle &vehicle)
{
    // Indexed by the category's enum value, so the values must run from zero without gaps.
    std::array<CurrencySum, enumCount<MaintenanceCategory>()> sums{};
    for (const MaintenanceEvent *e : vehicle.maintenanceEvents()) {
        if (e->status() == MaintenanceEventStatus::appointment)
            continue;
        const std::vector<MaintenanceCategory> categories = e->derivedCategories();
        if (categories.empty())
            continue;
        // A cost of 90 over three categories adds 30 to each. When the division gives no result,
        // the record is left out of the totals altogether.
        const auto share = Decimal::divide(e->cost(), Decimal(static_cast<long long>(categories.size())));
        if (!share)
            continue;
        for (MaintenanceCategory c : categories)
            sums[std::size_t(c)].add(*share, e->currency());
    }
    std::vector<CategoryTotal> out;
    for (MaintenanceCategory c : allCases<MaintenanceCategory>())
        if (sums[std::size_t(c)].anyAboveZero())
            out.push_back({c, sums[std::size_t(c)]});
    const QStringList order = currencyOrder(out);
    // Compares currency by currency until one differs: with GBP ranked before EUR, 100 GBP plus 20
    // EUR comes ahead of 100 GBP alone. Full ties keep the case order, as the sort is stable.
    std::stable_sort(out.begin(), out.end(), [&order](const CategoryTotal &a, const CategoryTotal &b) {
        for (const QString &code : order)
            if (const auto cmp = a.total.amountIn(code) <=> b.total.amountIn(code); cmp != 0)
                return cmp > 0;
        return false;
    });
    return out;
}

std::vector<CategoryBreakdownRow> rows(const std::vector<CategoryTotal> &totals, const QString &fallback)
{
    std::vector<CategoryBreakdownRow> out;
    if (totals.empty())
        return out;
    const QStringList order = currencyOrder(totals);
    const std::size_t shown = std::min(totals.size(), kShownRows);
    // The bars' currency: the one most of the shown rows are paid in alone
    // (on a tie, the larger overall); only such rows are measured.
    auto soleCurrency = [](const CategoryTotal &t) {
        // An empty string stands for a total that is not in exactly one currency.
        const std::vector<CurrencySum::Part> parts = t.total.parts();
        return parts.size() == 1 ? parts.front().currency : QString();
    };
    QString main;
    qsizetype most = 0;
    for (const QString &code : order) {
        qsizetype n = 0;
        for (std::size_t i = 0; i < shown; ++i)
            n += soleCurrency(totals[i]) == code ? 1 : 0;
        // Strictly greater, so on equal counts the currency earlier in the order stays: three GBP
        // rows and three EUR rows give GBP when GBP is ranked first.
        if (n > most) {
            most = n;
            main = code;
        }
    }
    // The empty check matters when no shown row is in one currency alone: `main` and a mixed row's
    // result would both be empty and would match.
    auto inMainAlone = [&](const CategoryTotal &t) { return !main.isEmpty() && soleCurrency(t) == main; };
    double reference = 0;
    for (std::size_t i = 0; i < shown; ++i)
        if (inMainAlone(totals[i]))
            reference = std::max(reference, totals[i].total.amountIn(main).toDouble());
    for (std::size_t i = 0; i < shown; ++i) {
        const CategoryTotal &t = totals[i];
        CategoryBreakdownRow row;
        row.category = t.category;
        row.icon = icon(t.category);
        row.label = label(t.category);
        row.amount = asCurrency(t.total, fallback);
        // Rows outside the bars' currency keep an unset ratio, which barsNote() tells apart from a
        // ratio of 0. With a largest amount of 200, a row of 50 gets 0.25.
        if (inMainAlone(t)) {
            const double ratio = reference > 0 ? t.total.amountIn(main).toDouble() / reference : 0;
            row.ratio = std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0;
        }
        out.push_back(row);
    }
    return out;
}

double barWidth(double areaWidth, double ratio)
{
    // In an area 300 wide, a ratio of 0.01 is raised to 0.02 and gives 6; in one 100 wide that
    // would be 2, so 4 is used.
    return std::max(areaWidth * std::max(ratio, 0.02), 4.0);
}

QString emptyText() { return QStringLiteral("No maintenance recorded yet."); }

QString barsNote(const std::vector<CategoryBreakdownRow> &rows)
{
    const bool someWithout = std::any_of(rows.begin(), rows.end(), [](const auto &r) { return !r.ratio; });
    return someWithout ? QStringLiteral("Bars compare totals in one currency only; the others have no bar.")
                       : QString();
}

} // namespace dulvo::CategoryBreakdown
