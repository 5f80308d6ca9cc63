/*
 * Filters and sorts one vehicle's shopping entries and turns them into display values, without
 * changing the entries. summarize() builds on pendingItems() and purchasedItems(); the search
 * narrows only the first, so the total covers just the matching entries still to buy. The returned
 * lists hold the same pointers as the input and are usable only as long as those entries exist.
 * ShoppingListRowContent::of() prepares a single row on its own.
 */
#include "Services/Planning/ShoppingList.h"

#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Inventory/StagedUsage.h"

#include <algorithm>

namespace dulvo {

QString ShoppingListSummary::estimatedTotalText() const { return asCurrency(estimatedTotal, currency); }

namespace ShoppingList {

// A plain substring test on the text as typed, so a space before or after it counts too. The part
// number is not searched.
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
    // The lower rank comes first, and within a rank the older entry; entries equal in both keep
    // their incoming order.
    std::stable_sort(out.begin(), out.end(), [](const ShoppingListItem *a, const ShoppingListItem *b) {
        const int ra = priorityRank(a->priority());
        const int rb = priorityRank(b->priority());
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
    s.pending = pendingItems(entries, search);
    s.purchased = purchasedItems(entries);
    // Taken from the unfiltered entries, so the currency stays the same while a search hides rows,
    // even all of them. An empty list keeps the struct's default.
    if (!entries.empty())
        s.currency = entries.front()->currency();
    for (const ShoppingListItem *e : s.pending)
        s.estimatedTotal.add(shownAmount(e->estimatedTotal(), e->currency()), e->currency()); // as the rows read
    return s;
}

QString deleteConfirmationText(const ShoppingListItem &entry)
{
    return QStringLiteral("Remove ") + entry.name() + QStringLiteral(" from the shopping list?");
}

} // namespace ShoppingList

ShoppingListRowContent ShoppingListRowContent::of(const ShoppingListItem &entry)
{
    ShoppingListRowContent r;
    // Qualified because the row's own member `icon` would hide the function of that name here;
    // quantityText below is qualified for the same reason.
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
    // With none of the three set, the category takes their place, so the details are never an
    // empty list.
    if (entry.brand().isEmpty() && entry.partNumber().isEmpty() && entry.supplier().isEmpty())
        r.details << label(entry.category());
    r.quantityText = dulvo::quantityText(entry.quantity(), entry.unit());
    if (entry.estimatedUnitPrice() > Decimal(0))
        r.estimatedTotalText = QLatin1Char('~') + asCurrency(entry.estimatedTotal(), entry.currency());
    return r;
}

} // namespace dulvo
