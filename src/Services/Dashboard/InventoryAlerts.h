#pragma once

// The dashboard's inventory-alerts card: up to four of the vehicle's items
// that are low on stock or have run out (out of stock first, then by name),
// or, when none is, how many items the inventory holds and what they are worth.

#include "Services/Common/CurrencySum.h"
#include "Services/Dashboard/DashboardRows.h"

#include <QString>

#include <vector>

namespace dulvo {

class InventoryItem;
class Vehicle;

// Low on stock (threshold above 0 and quantity at most the threshold) or out
// of stock (quantity 0 or below, whatever the threshold). An item whose
// quantity is not a finite number is never listed.
std::vector<InventoryItem *> lowStockItems(const Vehicle &vehicle);

// One row per item of lowStockItems: the category's symbol, the name, "Low
// stock" or "Out of stock", and the quantity as "1.50 L".
std::vector<DashboardRow> inventoryAlertRows(const Vehicle &vehicle);

// The figures shown when nothing is in alert: "Items" (all the vehicle's
// items) and "Value" (`value` per currency, two decimals; a value of
// nothing in `fallback`).
std::vector<DashboardStat> inventorySummary(const Vehicle &vehicle, const CurrencySum &value, const QString &fallback);

} // namespace dulvo
