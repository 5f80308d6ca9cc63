/*
 * Saves and deletes shopping entries and turns a bought entry into inventory stock. A purchase
 * looks for its item by link, then by part number or by name and brand, and works out the
 * converted quantity and price before it writes anything. One unit of work then marks the entry,
 * changes or creates the item, links the two and checks the stock, so a refusal at any point
 * leaves the entry still to buy. The small helpers only read; the writing happens in the lambdas
 * given to UnitOfWork::run.
 */
#include "Services/Planning/ShoppingListItemService.h"

#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Models/UserError.h"
#include "Platform/Clock.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Inventory/StockMoves.h"
#include "Services/Inventory/StagedUsage.h"

namespace dulvo {

ShoppingListItem *ShoppingListItemService::save(ModelContext &ctx, Vehicle &vehicle, ShoppingListItem *editing,
                                                const ShoppingListItemDraft &draft)
{
    if (const auto problem = draft.problem())
        throw UserError(problem->message); // the rule it breaks, naming the field
    // Refused before the unit starts, so neither the entry nor the vehicle is stamped.
    if (editing && editing->isDeleted())
        throw UserError(QStringLiteral("This entry has been deleted."));
    return UnitOfWork::run(ctx, [&] {
        const QDateTime now = Clock::now();
        ShoppingListItem *entry = editing;
        if (!entry) {
            // A new entry is never linked.
            entry = ctx.create<ShoppingListItem>(draft.name, draft.brand, draft.partNumber, draft.category,
                                                 draft.quantity, draft.unit, draft.estimatedUnitPrice,
                                                 draft.currency, draft.supplier, draft.notes, draft.priority,
                                                 std::nullopt);
            vehicle.appendShoppingListItem(entry);
        } else {
            entry->setName(draft.name);
            entry->setBrand(draft.brand);
            entry->setPartNumber(draft.partNumber);
            entry->setCategory(draft.category);
            entry->setQuantity(draft.quantity);
            entry->setUnit(draft.unit);
            entry->setEstimatedUnitPrice(draft.estimatedUnitPrice);
            entry->setCurrency(draft.currency);
            entry->setSupplier(draft.supplier);
            entry->setNotes(draft.notes);
            entry->setPriority(draft.priority);
            // Written back as the draft holds it, so the draft for an edit has to come from
            // forEntry(); one from forNewEntry() has no link and would remove the entry's.
            entry->setLinkedInventoryItemID(draft.linkedInventoryItemID);
            entry->setUpdatedDate(now);
        }
        vehicle.setUpdatedDate(now);
        return entry;
    });
}

namespace {

// Units convert only within one kind. Pieces and packs are separate kinds, as nothing here says
// how many pieces a pack holds.
enum class UnitKind { count, pack, volume, mass, length };

// Each unit's kind and its size in the smallest unit of that kind.
std::pair<UnitKind, int> measure(InventoryUnit unit)
{
    switch (unit) {
    case InventoryUnit::piece: return {UnitKind::count, 1};
    case InventoryUnit::pack: return {UnitKind::pack, 1};
    case InventoryUnit::milliliter: return {UnitKind::volume, 1};
    case InventoryUnit::liter: return {UnitKind::volume, 1000};
    case InventoryUnit::gram: return {UnitKind::mass, 1};
    case InventoryUnit::kilogram: return {UnitKind::mass, 1000};
    case InventoryUnit::meter: return {UnitKind::length, 1};
    }
    // Reached only by a value outside the units listed above, which then counts as a piece.
    return {UnitKind::count, 1};
}

// Two blank texts are equal, so an entry without a brand matches an item of the same name that has
// no brand either.
bool sameText(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The vehicle's item an entry without a usable link joins: the first of the
// same part number or, when the entry has none, of the same name and brand.
InventoryItem *matchingItem(const Vehicle &vehicle, const ShoppingListItem &entry)
{
    // A part number decides alone: when no item carries it, name and brand are not tried and the
    // result is null. Units are not compared here, so a match whose unit cannot be converted makes
    // markPurchased() refuse rather than look further.
    const bool byPartNumber = !entry.partNumber().trimmed().isEmpty();
    for (InventoryItem *item : vehicle.inventoryItems()) {
        if (item->isDeleted())
            continue;
        if (byPartNumber ? sameText(item->partNumber(), entry.partNumber())
                         : sameText(item->name(), entry.name()) && sameText(item->brand(), entry.brand()))
            return item;
    }
    return nullptr;
}

// Null stands for no link, a link to a deleted item and a link to an item not among this
// vehicle's; in all three cases markPurchased() goes on to matchingItem().
InventoryItem *linkedItem(const Vehicle &vehicle, const ShoppingListItem &entry)
{
    const std::optional<QUuid> link = entry.linkedInventoryItemID();
    if (!link)
        return nullptr;
    for (InventoryItem *candidate : vehicle.inventoryItems())
        if (!candidate->isDeleted() && candidate->id() == *link)
            return candidate;
    return nullptr;
}

// A quantity as a purchase names it: "2" for pieces, else with its unit.
QString amountText(double quantity, InventoryUnit unit)
{
    return unit == InventoryUnit::piece ? wholeNumberText(quantity) : quantityText(quantity, unit);
}

} // namespace

std::optional<double> convertedQuantity(double amount, InventoryUnit from, InventoryUnit to)
{
    if (from == to)
        return amount;
    // For example, 1.5 kg in grams is 1.5 * 1000 / 1 = 1500, while litres to grams differ in kind
    // and give no value.
    const auto [fromKind, fromSize] = measure(from);
    const auto [toKind, toSize] = measure(to);
    if (fromKind != toKind)
        return std::nullopt;
    // Multiplied before it is divided, so 500 ml is exactly 0.5 L.
    return amount * fromSize / toSize;
}

// Works in two stages: everything that can be checked beforehand is settled while nothing has
// changed, then all writes happen in one unit of work. The stock limit is the exception, checked
// after the move but still inside the unit.
Purchase ShoppingListItemService::markPurchased(ModelContext &ctx, Vehicle &vehicle, ShoppingListItem &entry)
{
    // Keeps a repeated call from adding the same stock twice.
    if (entry.isPurchased() || entry.isDeleted())
        return {};
    InventoryItem *item = linkedItem(vehicle, entry);
    if (!item)
        item = matchingItem(vehicle, entry);

    // Joining an item: the units and the currency are checked before anything changes.
    double added = entry.quantity();
    // Stays empty when the item is to keep its own price. Otherwise it is per the item's unit:
    // 0.02 per ml joining an item counted in litres becomes 0.02 * 1000 / 1 = 20 per litre.
    std::optional<Decimal> price;
    if (item) {
        const std::optional<double> converted = convertedQuantity(entry.quantity(), entry.unit(), item->unit());
        if (!converted)
            throw UserError(QStringLiteral("%1 is counted in %2 and this entry in %3, which cannot be converted. "
                                           "Nothing was added; the entry stays on the list.")
                                .arg(item->name(), label(item->unit()).toLower(), label(entry.unit()).toLower()));
        // In the item's unit from here on: 250 ml joining an item counted in litres adds 250 * 1 /
        // 1000 = 0.25.
        added = *converted;
        // A price of zero or less counts as not given, so the currencies are not compared and
        // differing ones do not stop the purchase.
        if (entry.estimatedUnitPrice() > Decimal(0)) {
            if (entry.currency() != item->currency())
                throw UserError(QStringLiteral("%1 is priced in %2 and this entry in %3. Nothing was added; the "
                                               "entry stays on the list.")
                                    .arg(item->name(), item->currency(), entry.currency()));
            // Per the item's unit: a price per ml is a thousand times that per L.
            price = entry.estimatedUnitPrice() * Decimal(measure(item->unit()).second)
                    / Decimal(measure(entry.unit()).second);
        }
    }

    return UnitOfWork::run(ctx, [&] {
        const QDateTime now = Clock::now();
        entry.setIsPurchased(true);
        entry.setPurchasedDate(now);
        entry.setUpdatedDate(now);

        Purchase done;
        StockMoves stock(now);
        if (item) {
            stock.move(*item, added);
            if (price)
                item->setUnitPrice(*price);
            // An entry without a supplier must not wipe the one the item already has.
            if (!entry.supplier().isEmpty())
                item->setSupplier(entry.supplier());
            item->setPurchaseDate(now);
            // Also replaces a link that led nowhere when the item was found by matching.
            entry.setLinkedInventoryItemID(item->id());
            // Both values go into one arg() call, so a "%1" or "%2" inside an item's name is not
            // itself replaced. The user reads the entry's own unit first, and the item's in
            // brackets when they differ.
            done.text = QStringLiteral("Added %1 to %2").arg(amountText(entry.quantity(), entry.unit()), item->name());
            if (entry.unit() != item->unit())
                done.text += QStringLiteral(" (%1)").arg(quantityText(added, item->unit()));
        } else {
            // A new item takes over the entry's unit, currency and price as they are, so nothing
            // is converted. Assigning the captured `item` lets the shared lines at the end return
            // it.
            item = ctx.create<InventoryItem>(entry.name(), entry.brand(), entry.partNumber(), entry.category(),
                                             entry.quantity(), entry.unit(), entry.estimatedUnitPrice(),
                                             entry.currency(), now, entry.supplier(), entry.notes(), 0.0, 0.0);
            vehicle.appendInventoryItem(item);
            // The item was created already holding its quantity, so it is noted rather than moved;
            // a move would add the quantity a second time.
            stock.note(*item);
            entry.setLinkedInventoryItemID(item->id());
            done.text = QStringLiteral("Added %1 to the inventory as a new item, %2")
                            .arg(amountText(entry.quantity(), entry.unit()), item->name());
        }
        // Inside the unit: a stock beyond its bounds undoes the whole purchase.
        stock.check(QStringLiteral("Nothing was added; the entry stays on the list."));
        vehicle.setUpdatedDate(now);
        done.item = item;
        return done;
    });
}

void ShoppingListItemService::deleteEntry(ModelContext &ctx, ShoppingListItem &entry)
{
    UnitOfWork::run(ctx, [&] { ctx.deleteRecord(&entry); });
}

} // namespace dulvo
