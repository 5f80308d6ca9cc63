/*
 * Checks an editor's draft, then writes it to a new or existing item inside one unit of work,
 * stamping the vehicle along with it; deletion runs through the same kind of unit.
 */
#include "Services/Inventory/InventoryItemService.h"

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Common/UnitOfWork.h"

namespace dulvo {

InventoryItem *InventoryItemService::save(ModelContext &ctx, Vehicle &vehicle, InventoryItem *editing,
                                          const InventoryItemDraft &draft)
{
    // Both checks come before the unit of work starts, so a refused draft has changed neither the
    // item nor the vehicle. A bad draft is reported ahead of a deleted item.
    if (const auto problem = draft.problem())
        throw UserError(problem->message); // the rule it breaks, naming the field
    if (editing && editing->isDeleted())
        throw UserError(QStringLiteral("This item has been deleted."));
    return UnitOfWork::run(ctx, [&] {
        // Read once, so an edited item and its vehicle carry the same time.
        const QDateTime now = Clock::now();
        // Both branches store this converted size, not the draft's own entry.
        const double packSize = draft.storedPackSize();
        InventoryItem *item = editing;
        if (!item) {
            item = ctx.create<InventoryItem>(draft.name, draft.brand, draft.partNumber, draft.category,
                                             draft.quantity, draft.unit, draft.unitPrice, draft.currency,
                                             draft.purchaseDate, draft.supplier, draft.notes,
                                             draft.lowStockThreshold, packSize);
            // Only a new item is linked here; an edit leaves the item's vehicle as it is, so pass
            // the one that holds it.
            vehicle.appendInventoryItem(item);
        } else {
            item->setName(draft.name);
            item->setBrand(draft.brand);
            item->setPartNumber(draft.partNumber);
            item->setCategory(draft.category);
            item->setQuantity(draft.quantity);
            item->setUnit(draft.unit);
            item->setUnitPrice(draft.unitPrice);
            item->setCurrency(draft.currency);
            item->setPurchaseDate(draft.purchaseDate);
            item->setSupplier(draft.supplier);
            item->setNotes(draft.notes);
            item->setLowStockThreshold(draft.lowStockThreshold);
            item->setPackSize(packSize);
            item->setUpdatedDate(now);
        }
        vehicle.setUpdatedDate(now);
        return item;
    });
}

void InventoryItemService::deleteItem(ModelContext &ctx, InventoryItem &item)
{
    // Unlike save, this stamps no vehicle.
    UnitOfWork::run(ctx, [&] { ctx.deleteCascading(&item); });
}

} // namespace dulvo
