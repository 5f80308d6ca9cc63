#pragma once

// Writing an inventory item from the editor's draft, and deleting one. Each is
// one unit of work: all of it is written in one save, and when the save fails
// the context is back at its last saved state and the error is thrown, so the
// editor can report it, stay open and apply a retry once. Changing the
// quantity here moves the stock without any usage row.

#include "Services/Inventory/InventoryItemDraft.h"

namespace dulvo {

class InventoryItem;
class ModelContext;
class Vehicle;

namespace InventoryItemService {

// Creates the item (when `editing` is null) and appends it to the vehicle,
// or writes every field back to `editing` and stamps it; stamps the
// vehicle; saves. Texts are stored as typed. Throws UserError for a
// draft that is not valid, StoreError when the save fails.
InventoryItem *save(ModelContext &ctx, Vehicle &vehicle, InventoryItem *editing,
                    const InventoryItemDraft &draft);

// Deletes the item with its usage history. Throws StoreError.
void deleteItem(ModelContext &ctx, InventoryItem &item);

} // namespace InventoryItemService

} // namespace dulvo
