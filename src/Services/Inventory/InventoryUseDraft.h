#pragma once

// One direct use of an inventory item, as the use-item sheet holds it before
// the user confirms: when, how much (in the item's unit), at what mileage, an
// optional note, and whether to log the use as a DIY maintenance record, with
// the category and jobs the job catalog infers from the item.
// InventoryUseService records it.

#include "Models/Decimal.h"
#include "Models/Enums.h"
#include "Services/Common/DraftProblem.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace dulvo {

class InventoryItem;
class Vehicle;

struct InventoryUseDraft {
    QDateTime date;
    double quantityUsed = 0; // in the item's unit
    qint64 mileage = 0;
    QString note;
    bool logAsMaintenance = false;
    MaintenanceCategory maintenanceCategory = MaintenanceCategory::other;
    QString maintenanceDescription;
    QStringList inferredJobs; // shown, not editable

    // Now, the smaller of the stock and 1, the vehicle's mileage, the
    // catalog's inference for the item; the link is on for parts, wear
    // parts, fluids and additives, and for other items with inferred jobs.
    static InventoryUseDraft forItem(const Vehicle &vehicle, const InventoryItem &item);

    // A finite amount above 0 and within the item's current stock, and
    // every value within its bounds (Models/FieldBounds.h).
    bool isValid(const InventoryItem &item) const { return !problem(item); }
    // The first rule the values break, naming its field; none when valid.
    std::optional<DraftProblem> problem(const InventoryItem &item) const;
    // The stock left after the use, never below 0.
    double remaining(const InventoryItem &item) const;

    // The linked record's cost: unit price × amount used, exact, unrounded.
    Decimal recordCost(const InventoryItem &item) const;
    // The description as typed, or, when it is blank, the item's name, " — ",
    // the amount and the unit's short label ("Brake pads — 2 pz").
    QString recordDescription(const InventoryItem &item) const;

    // Field by field (an editor sheet tells its changes by it).
    friend bool operator==(const InventoryUseDraft &, const InventoryUseDraft &) = default;
};

} // namespace dulvo
