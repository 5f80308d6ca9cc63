/*
 * Proposes the starting values for one use of an inventory item, then answers for those values
 * whether they can be recorded, how much stock stays behind, and what cost and description a
 * linked record gets. The draft keeps no reference to the item, so each of these calls is passed
 * the item and reads its stock, price or name at that moment. A draft that was valid when filled
 * in can therefore fail later if the stock has dropped.
 */
#include "Services/Inventory/InventoryUseDraft.h"

#include "Services/Common/ValueBounds.h"
#include "Models/EnumLabels.h"
#include "Models/MaintenanceJobCatalog.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/TextRules.h"
#include "Services/Inventory/StagedUsage.h"

#include <algorithm>
#include <cmath>

namespace dulvo {

InventoryUseDraft InventoryUseDraft::forItem(const Vehicle &vehicle, const InventoryItem &item)
{
    InventoryUseDraft d;
    d.date = Clock::now();
    // A stock of 5 proposes 1, while a stock of 0.4 proposes 0.4, so the proposal does not exceed
    // what is there.
    d.quantityUsed = std::min(item.quantity(), 1.0);
    // std::min hands back a NaN stock, because comparing 1.0 with NaN is false. Such a value
    // becomes 0, which problem() refuses until a real amount is entered.
    if (!std::isfinite(d.quantityUsed))
        d.quantityUsed = 0;
    d.mileage = vehicle.mileage();
    d.maintenanceDescription = item.name();
    const MaintenanceInference inferred =
        MaintenanceJobCatalog::inferMaintenance(item.name(), item.partNumber(), item.category());
    d.maintenanceCategory = inferred.category;
    d.inferredJobs = inferred.jobs;
    switch (item.category()) {
    case InventoryCategory::parts:
    case InventoryCategory::wearParts:
    case InventoryCategory::fluids:
    case InventoryCategory::additives:
        d.logAsMaintenance = true;
        break;
    default:
        d.logAsMaintenance = !d.inferredJobs.isEmpty();
        break;
    }
    return d;
}

std::optional<DraftProblem> InventoryUseDraft::problem(const InventoryItem &item) const
{
    if (!(std::isfinite(quantityUsed) && quantityUsed > 0))
        return DraftProblem{QStringLiteral("Quantity used: Enter a quantity above zero"), {}};
    // Negating the comparison also refuses the use when the stock itself is NaN; a plain "greater
    // than" would let it through.
    if (!(quantityUsed <= item.quantity()))
        return DraftProblem{QStringLiteral("Quantity used: More than the ") + quantityText(item.quantity(), item.unit())
                                + QStringLiteral(" in stock"),
                            {}};
    // The description makes the linked record; without the link it takes no part.
    bounds::Check check;
    check.mileage("Mileage", mileage).text("Note", note, bounds::kLongText)
        .text("Description", logAsMaintenance ? maintenanceDescription : QString(), bounds::kLongText);
    if (!check.ok())
        return DraftProblem{check.problem(), {}};
    return std::nullopt;
}

double InventoryUseDraft::remaining(const InventoryItem &item) const
{
    const double left = item.quantity() - quantityUsed;
    return left > 0 ? left : 0.0; // NaN counts as nothing left
}

Decimal InventoryUseDraft::recordCost(const InventoryItem &item) const
{
    return item.unitPrice() * decimalOrZero(quantityUsed);
}

QString InventoryUseDraft::recordDescription(const InventoryItem &item) const
{
    if (!isBlank(maintenanceDescription))
        return maintenanceDescription;
    return item.name() + QStringLiteral(" \u2014 ") + quantityText(quantityUsed, item.unit());
}

} // namespace dulvo
