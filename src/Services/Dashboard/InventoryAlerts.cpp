/*
 * Selects the inventory items that need attention and words them as card rows, with a two-figure
 * summary for when there are none. One shared test for "out of stock" decides the order as well as
 * the row text, so the two cannot disagree. The summary's value is passed in already summed; just
 * the item count is read from the vehicle.
 */
#include "Services/Dashboard/InventoryAlerts.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/TextRules.h"

#include <QCollator>

#include <algorithm>
#include <cmath>

namespace dulvo {

namespace {

bool isOut(const InventoryItem &item) { return item.quantity() <= 0; }

bool inAlert(const InventoryItem &item)
{
    const double quantity = item.quantity();
    // Rejects infinities as well as NaN, so negative infinity does not pass as out of stock.
    if (!std::isfinite(quantity))
        return false;
    const double threshold = item.lowStockThreshold();
    // With a threshold of 2, a quantity of 2 is in alert and 2.5 is not. With a threshold of 0,
    // only a quantity of 0 or less is.
    return quantity <= 0 || (std::isfinite(threshold) && threshold > 0 && quantity <= threshold);
}

} // namespace

std::vector<InventoryItem *> lowStockItems(const Vehicle &vehicle)
{
    auto items = vehicle.inventoryItems();
    std::erase_if(items, [](const InventoryItem *item) { return !inAlert(*item); });
    QCollator collator(Clock::locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that differ just in case compare equal and keep their collection order.
    std::stable_sort(items.begin(), items.end(), [&collator](const InventoryItem *a, const InventoryItem *b) {
        if (isOut(*a) != isOut(*b))
            return isOut(*a);
        return collator.compare(a->name(), b->name()) < 0;
    });
    if (items.size() > 4)
        items.resize(4);
    return items;
}

std::vector<DashboardRow> inventoryAlertRows(const Vehicle &vehicle)
{
    std::vector<DashboardRow> rows;
    for (const InventoryItem *item : lowStockItems(vehicle))
        rows.push_back({icon(item->category()), item->name(),
                        isOut(*item) ? QStringLiteral("Out of stock") : QStringLiteral("Low stock"),
                        formatFixed(item->quantity(), 2) + QLatin1Char(' ') + shortLabel(item->unit())});
    return rows;
}

std::vector<DashboardStat> inventorySummary(const Vehicle &vehicle, const CurrencySum &value, const QString &fallback)
{
    return {{QStringLiteral("Items"), formatInteger(qint64(vehicle.inventoryItems().size()))},
            {QStringLiteral("Value"), asCurrency(value, fallback)}};
}

} // namespace dulvo
