#pragma once

// The shopping list of one vehicle as plain functions over its entries: the
// entries still to buy (searched, by priority then age), those bought (newest
// purchase first), the three figures above the list and the texts of a row.
// ShoppingListItemService saves, deletes and marks the entries purchased.

#include "Services/Common/Priority.h"
#include "Services/Common/CurrencySum.h"
#include "Models/Enums.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace dulvo {

class ShoppingListItem;
class Vehicle;

struct ShoppingListSummary {
    std::vector<ShoppingListItem *> pending;   // to buy, matching the search, in display order
    std::vector<ShoppingListItem *> purchased; // bought, newest purchase first; never searched
    CurrencySum estimatedTotal;                // over `pending` as their rows read (shownAmount), per currency
    QString currency = QStringLiteral("GBP");  // the first entry's of the whole list: the currency of a zero

    // In each currency's own digits (asCurrency).
    QString estimatedTotalText() const;
};

namespace ShoppingList {

// Name, brand or supplier contains the text, ignoring case; empty matches all.
bool matchesSearch(const ShoppingListItem &entry, const QString &search);

std::vector<ShoppingListItem *> pendingItems(const std::vector<ShoppingListItem *> &entries, const QString &search);
std::vector<ShoppingListItem *> purchasedItems(const std::vector<ShoppingListItem *> &entries);
ShoppingListSummary summarize(const std::vector<ShoppingListItem *> &entries, const QString &search);

// "Remove Wiper blades from the shopping list?"
QString deleteConfirmationText(const ShoppingListItem &entry);

} // namespace ShoppingList

// One line of the list, ready to draw.
struct ShoppingListRowContent {
    using Mark = PriorityMark;

    QString icon;         // the category's symbol
    QString name;
    Mark mark = Mark::none; // "chevron.up" orange, "exclamationmark.2" red
    bool purchased = false;
    QStringList details;  // brand and part number each followed by "·", supplier; or the category
    QString quantityText; // "2 pz", "1.50 L"
    std::optional<QString> estimatedTotalText; // "~£12.00", in the currency's digits; none for a price of 0 or less

    static ShoppingListRowContent of(const ShoppingListItem &entry);
};

} // namespace dulvo
