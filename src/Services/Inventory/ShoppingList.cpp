/*
 * Filters, orders and totals shopping entries for display, and carries out the changes to them:
 * saving, purchase and deletion. summarize() is built from pendingItems() and purchasedItems(),
 * which return the caller's own pointers rather than copies, so the entries must stay alive as
 * long as the lists are used. The service calls make their changes inside UnitOfWork::run, and
 * save() and markPurchased() test their preconditions before entering it. A purchase moves an
 * entry's amount into stock, either onto the item it is linked to or onto a new one that it is
 * then linked to.
 */
#include "Services/Inventory/ShoppingList.h"

#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Models/Records.h"
#include "Platform/Clock.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Maintenance/StagedUsage.h"

#include <algorithm>

namespace dulvo {

QString ShoppingListSummary::estimatedTotalText() const { return asPriceCurrency(estimatedTotal, currency); }

namespace ShoppingList {

// An empty search matches every entry. Otherwise the text must occur in the name, brand or
// supplier, ignoring case; it is compared untrimmed, so a stray space has to match too. Part
// number and notes are not searched.
bool matchesSearch(const ShoppingListItem &entry, const QString &search)
{
    return search.isEmpty() || entry.name().contains(search, Qt::CaseInsensitive)
        || entry.brand().contains(search, Qt::CaseInsensitive)
        || entry.supplier().contains(search, Qt::CaseInsensitive);
}

std::vector<ShoppingListItem *> pendingItems(const std::vector<ShoppingListItem *> &entries, const QString &search)
{
    std::vector<ShoppingListItem *> out;
    for (ShoppingListItem *e : entries)
        if (!e->isPurchased() && matchesSearch(*e, search))
            out.push_back(e);
    // The stable sort keeps the incoming order for entries that share both priority rank and
    // creation date, so the list does not shuffle between calls.
    std::stable_sort(out.begin(), out.end(), [](const ShoppingListItem *a, const ShoppingListItem *b) {
        const int ra = priorityRank(a->priority());
        const int rb = priorityRank(b->priority());
        // Rank decides first and age only breaks ties: an entry of rank 0 created in May comes
        // before one of rank 1 created in March, and within one rank the older entry leads.
        if (ra != rb)
            return ra < rb;
        return a->createdDate() < b->createdDate();
    });
    return out;
}

std::vector<ShoppingListItem *> purchasedItems(const std::vector<ShoppingListItem *> &entries)
{
    std::vector<ShoppingListItem *> out;
    for (ShoppingListItem *e : entries)
        if (e->isPurchased())
            out.push_back(e);
    std::stable_sort(out.begin(), out.end(), [](const ShoppingListItem *a, const ShoppingListItem *b) {
        return latestFirst(a->purchasedDate(), b->purchasedDate());
    });
    return out;
}

ShoppingListSummary summarize(const std::vector<ShoppingListItem *> &entries, const QString &search)
{
    ShoppingListSummary s;
    // The search narrows the pending list and, through it, the total below. The purchased list is
    // complete whatever is searched for.
    s.pending = pendingItems(entries, search);
    s.purchased = purchasedItems(entries);
    // Taken from the whole list rather than from the pending entries, so the currency stays the
    // same when a search hides everything. With no entries at all the summary keeps its default.
    if (!entries.empty())
        s.currency = entries.front()->currency();
    // Each entry adds price times quantity under its own currency: 2 at 3.50 adds 7.00. A quantity
    // that is not finite counts as 0 through decimalOrZero().
    for (const ShoppingListItem *e : s.pending)
        s.estimatedTotal.add(e->estimatedUnitPrice() * decimalOrZero(e->quantity()), e->currency());
    return s;
}

QString deleteConfirmationText(const ShoppingListItem &entry)
{
    return QStringLiteral("Remove ") + entry.name() + QStringLiteral(" from the shopping list?");
}

} // namespace ShoppingList

ShoppingRowContent ShoppingRowContent::of(const ShoppingListItem &entry)
{
    ShoppingRowContent r;
    r.icon = dulvo::icon(entry.category());
    r.name = entry.name();
    r.mark = priorityMark(entry.priority());
    r.purchased = entry.isPurchased();
    const QString dot = QStringLiteral("\u00B7");
    if (!entry.brand().isEmpty())
        r.details << entry.brand() << dot;
    if (!entry.partNumber().isEmpty())
        r.details << entry.partNumber() << dot;
    if (!entry.supplier().isEmpty())
        r.details << entry.supplier();
    // With brand, part number and supplier all missing, the category label fills the line, so
    // details always has some text.
    if (entry.brand().isEmpty() && entry.partNumber().isEmpty() && entry.supplier().isEmpty())
        r.details << label(entry.category());
    r.quantityText = dulvo::quantityText(entry.quantity(), entry.unit());
    // Without a positive unit price the total text stays empty, so an unknown price does not read
    // as an estimate of zero.
    if (entry.estimatedUnitPrice() > Decimal(0))
        r.estimatedTotalText = QLatin1Char('~') + asPriceCurrency(entry.estimatedTotal(), entry.currency());
    return r;
}

// Creates an entry when editing is null and otherwise overwrites the given one, returning the
// entry in both cases. Both refusals are thrown before the unit of work starts, so nothing has
// been changed by then. The purchased flag and purchase date are left alone here; markPurchased()
// sets them.
ShoppingListItem *ShoppingListService::save(ModelContext &ctx, Vehicle &vehicle, ShoppingListItem *editing,
                                            const ShoppingListItemDraft &draft)
{
    if (!draft.isValid())
        throw UserError(QStringLiteral("The entry needs a name and a quantity above 0."));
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
            // Creating the entry does not by itself name a vehicle in this call; appending it is
            // what puts it on this vehicle's list.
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
            // The draft's link replaces the stored one, so a draft for an existing entry has to
            // carry the current link along or the next purchase will not find its item.
            entry->setLinkedInventoryItemID(draft.linkedInventoryItemID);
            entry->setUpdatedDate(now);
        }
        vehicle.setUpdatedDate(now);
        return entry;
    });
}

InventoryItem *ShoppingListService::markPurchased(ModelContext &ctx, Vehicle &vehicle, ShoppingListItem &entry)
{
    // An entry that is already purchased is left untouched and null is returned, so calling this
    // twice adds the amount to stock once.
    if (entry.isPurchased() || entry.isDeleted())
        return nullptr;
    return UnitOfWork::run(ctx, [&] {
        entry.setIsPurchased(true);
        entry.setPurchasedDate(Clock::now());
        entry.setUpdatedDate(Clock::now());

        InventoryItem *item = nullptr;
        // A link is only an id and may no longer lead anywhere. The search covers this vehicle's
        // items and passes over deleted ones; when nothing is found, item stays null and the
        // purchase creates a fresh item below.
        if (const std::optional<QUuid> link = entry.linkedInventoryItemID()) {
            for (InventoryItem *candidate : vehicle.inventoryItems()) {
                if (!candidate->isDeleted() && candidate->id() == *link) {
                    item = candidate;
                    break;
                }
            }
        }
        if (item) {
            // Added as it stands: the units are not compared.
            item->setQuantity(item->quantity() + entry.quantity());
            // An entry without a price or supplier leaves the item's existing values standing
            // instead of blanking them.
            if (entry.estimatedUnitPrice() > Decimal(0))
                item->setUnitPrice(entry.estimatedUnitPrice());
            if (!entry.supplier().isEmpty())
                item->setSupplier(entry.supplier());
            item->setPurchaseDate(Clock::now());
            item->setUpdatedDate(Clock::now());
        } else {
            item = ctx.create<InventoryItem>(entry.name(), entry.brand(), entry.partNumber(), entry.category(),
                                             entry.quantity(), entry.unit(), entry.estimatedUnitPrice(),
                                             entry.currency(), Clock::now(), entry.supplier(), entry.notes(), 0.0,
                                             0.0);
            vehicle.appendInventoryItem(item);
            // Points the entry at the item just made, replacing a link that led to no live item.
            entry.setLinkedInventoryItemID(item->id());
        }
        vehicle.setUpdatedDate(Clock::now());
        return item;
    });
}

void ShoppingListService::deleteEntry(ModelContext &ctx, ShoppingListItem &entry)
{
    UnitOfWork::run(ctx, [&] { ctx.deleteRecord(&entry); });
}

} // namespace dulvo
