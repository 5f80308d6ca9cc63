#pragma once

// Recording one direct use of an inventory item as one unit of work: a usage
// row, the stock lowered (never below zero), the vehicle's mileage raised when
// the reading is higher, and, when linked, a completed DIY record written
// through the maintenance service with the item as its one part.

#include "Services/Inventory/InventoryUseDraft.h"

namespace dulvo {

class InventoryItem;
class InventoryUsage;
class ModelContext;
class Vehicle;

namespace InventoryUseService {

// Records the use in one save. Throws UserError for a draft that is not
// valid against the item's current stock, StoreError when the save fails
// (the context is then back at its last saved state). Returns the usage.
InventoryUsage *performUse(ModelContext &ctx, Vehicle &vehicle, InventoryItem &item,
                           const InventoryUseDraft &draft);

} // namespace InventoryUseService

} // namespace dulvo
