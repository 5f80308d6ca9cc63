#pragma once

// Saving, deleting and marking shopping list entries purchased, each as one
// unit of work. Marking an entry purchased moves it
// into the inventory: its quantity is added to the item it is linked to or,
// without a link (or with one to an item since deleted), to the vehicle's item
// of the same part number (without one, of the same name and brand, ignoring
// case and the spaces at either end), which it is then linked to; only when
// there is none is a new item made from it and linked. Joining an item
// converts between units of one kind (ml and L, g and kg) and takes the
// entry's price, per the item's unit, only in the item's own currency: other
// units, or a price in another currency, refuse the purchase and leave the
// entry to buy; so does a quantity that would take the item's stock beyond
// 0 to bounds::kMaxQuantity (StockMoves), with the item named.

#include "Models/Enums.h"
#include "Services/Planning/ShoppingListItemDraft.h"

#include <QString>

#include <optional>

namespace dulvo {

class InventoryItem;
class ModelContext;
class ShoppingListItem;
class Vehicle;

// What a purchase did.
struct Purchase {
    InventoryItem *item = nullptr; // the item that took it in; nullptr when nothing was done
    QString text;                  // "Added 2 to Oil filter", for the user
};

// `amount` in `from` units expressed in `to` units, when both measure the same
// kind (volume, mass) or are the same unit.
std::optional<double> convertedQuantity(double amount, InventoryUnit from, InventoryUnit to);

namespace ShoppingListItemService {

// Creates the entry (when `editing` is null) and appends it to the
// vehicle, or writes the working fields back to `editing` and stamps it;
// stamps the vehicle; saves. Throws UserError for a draft that is not
// valid, StoreError when the save fails.
ShoppingListItem *save(ModelContext &ctx, Vehicle &vehicle, ShoppingListItem *editing,
                       const ShoppingListItemDraft &draft);

// Marks a pending entry purchased and moves it into the inventory (see
// above); says what it did. An entry already purchased is left alone
// (no item). Throws UserError, naming both units or both currencies, for
// a purchase that cannot join its item, or naming the item whose stock it
// would take beyond its bounds (nothing changes, the context is back at its
// last saved state), StoreError after the context went back to its last
// saved state.
Purchase markPurchased(ModelContext &ctx, Vehicle &vehicle, ShoppingListItem &entry);

// Deletes the entry; a linked inventory item stays. Throws StoreError.
void deleteEntry(ModelContext &ctx, ShoppingListItem &entry);

} // namespace ShoppingListItemService

} // namespace dulvo
