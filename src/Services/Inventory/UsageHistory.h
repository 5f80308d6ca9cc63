#pragma once

// The usage history of an inventory item, as the item editor shows it below
// the form: every use, newest first, each as one line of texts.

#include "Models/Enums.h"

#include <QString>

#include <vector>

namespace dulvo {

class InventoryItem;
class InventoryUsage;

// One use, ready to draw.
struct UsageHistoryRow {
    InventoryUsage *usage = nullptr;
    QString icon;         // "minus.circle" without a record, else the record category's symbol
    QString summary;      // the note, "Manual use", the record's first job, description or category
    QString quantityText; // "−2 pz", "−1.50 L" (U+2212)
    QString dateText;     // abbreviated date, no time
    QString mileageText;  // "· 12500 mi" in the vehicle's unit; empty for a mileage of 0
};

// The item's usages by date, newest first; equal dates keep the item's order.
std::vector<InventoryUsage *> sortedUsages(const InventoryItem &item);

// `unit` is the item's stored unit.
UsageHistoryRow usageHistoryRow(InventoryUsage &usage, InventoryUnit unit);

// The section's title and footnote.
QString usageHistoryTitle();
QString usageHistoryFooter();

} // namespace dulvo
