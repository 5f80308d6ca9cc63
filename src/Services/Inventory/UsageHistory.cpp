/*
 * Prepares an item's usage list for display: sortedUsages() sets the order and usageHistoryRow()
 * turns one usage into its texts and icon. Icon and summary come from the linked maintenance
 * record while there is a live one, and otherwise from a fixed icon and the usage's own note. A
 * row keeps a pointer to its usage and must not outlive it.
 */
#include "Services/Inventory/UsageHistory.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/TextRules.h"
#include "Services/Inventory/StagedUsage.h"

#include <algorithm>

namespace dulvo {

std::vector<InventoryUsage *> sortedUsages(const InventoryItem &item)
{
    // The sort works on a copy, so the item's own list keeps its order.
    std::vector<InventoryUsage *> out = item.usages();
    std::stable_sort(out.begin(), out.end(),
                     [](const InventoryUsage *a, const InventoryUsage *b) { return a->date() > b->date(); });
    return out;
}

UsageHistoryRow usageHistoryRow(InventoryUsage &usage, InventoryUnit unit)
{
    UsageHistoryRow row;
    row.usage = &usage;
    const MaintenanceEvent *event = usage.maintenanceEvent();
    // A deleted record counts as no record, so its usage reads as a manual one.
    if (event && event->isDeleted())
        event = nullptr;
    if (!event) {
        row.icon = QStringLiteral("minus.circle");
        row.summary = trimmedHorizontally(usage.note());
        if (row.summary.isEmpty())
            row.summary = QStringLiteral("Manual use");
    } else {
        row.icon = icon(event->category());
        const QStringList jobs = event->effectiveJobs();
        if (!jobs.isEmpty())
            row.summary = jobs.front();
        else
            row.summary = trimmedHorizontally(event->eventDescription());
        if (row.summary.isEmpty())
            row.summary = label(event->category());
    }
    row.quantityText = QStringLiteral("\u2212") + quantityText(usage.quantityUsed(), unit);
    row.dateText = abbreviatedDate(usage.date());
    // A mileage of 0 or less leaves the text empty.
    if (usage.mileage() >= 1) {
        const InventoryItem *item = usage.item();
        const Vehicle *vehicle = item ? item->vehicle() : nullptr;
        // A usage without an item, or an item without a vehicle, has no unit to follow and falls
        // back to miles.
        row.mileageText = QStringLiteral("\u00B7 ") + formatInteger(usage.mileage()) + QLatin1Char(' ')
            + unitSymbol(vehicle ? vehicle->mileageUnit() : MileageUnit::miles);
    }
    return row;
}

QString usageHistoryTitle() { return QStringLiteral("Usage history"); }

QString usageHistoryFooter()
{
    return QStringLiteral("Every time this item is used in a maintenance record (or via \"Use\u2026\"), a row "
                          "appears here. Delete the linked record to restore the stock.");
}

} // namespace dulvo
