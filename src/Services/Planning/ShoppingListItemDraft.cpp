/*
 * Fills the shopping list form from the settings or from an existing entry, and decides whether
 * its values may be saved. problem() stops at the first broken rule in a fixed order: the name,
 * then the quantity, then the bounds of all texts and numbers. Both isValid() and the service's
 * save rest on it.
 */
#include "Services/Planning/ShoppingListItemDraft.h"

#include "Services/Common/ValueBounds.h"
#include "Models/RecordTypes.h"
#include "Services/Common/TextRules.h"
#include "Services/Settings/AppSettings.h"

#include <cmath>

namespace dulvo {

ShoppingListItemDraft ShoppingListItemDraft::forNewEntry(const DefaultsStore &defaults)
{
    ShoppingListItemDraft d;
    d.currency = AppSettings::storedDefaultCurrency(defaults);
    return d;
}

ShoppingListItemDraft ShoppingListItemDraft::forEntry(const ShoppingListItem &entry)
{
    ShoppingListItemDraft d;
    d.name = entry.name();
    d.brand = entry.brand();
    d.partNumber = entry.partNumber();
    d.category = entry.category();
    d.quantity = entry.quantity();
    d.unit = entry.unit();
    d.estimatedUnitPrice = entry.estimatedUnitPrice();
    d.currency = entry.currency();
    d.supplier = entry.supplier();
    d.notes = entry.notes();
    d.priority = entry.priority();
    // The form does not show the link, but saving an edit writes the draft's value back; without
    // this copy an edit would clear it.
    d.linkedInventoryItemID = entry.linkedInventoryItemID();
    return d;
}

std::optional<DraftProblem> ShoppingListItemDraft::problem() const
{
    if (isBlank(name))
        return DraftProblem{QStringLiteral("Name: Enter a name"), {}};
    // Comes before the comparison with zero because NaN <= 0 is false, so NaN would pass that
    // test.
    if (!std::isfinite(quantity))
        return DraftProblem{QStringLiteral("Quantity: Enter a value"), {}};
    if (quantity <= 0)
        return DraftProblem{QStringLiteral("Quantity: Enter a quantity above zero"), {}};
    bounds::Check check;
    check.text("Name", name).text("Brand", brand).text("Part number", partNumber).text("Supplier", supplier)
        .text("Currency", currency).text("Notes", notes, bounds::kLongText)
        .number("Quantity", quantity, bounds::kQuantity)
        .number("Estimated unit price", estimatedUnitPrice, bounds::kAmount);
    if (!check.ok())
        return DraftProblem{check.problem(), {}};
    return std::nullopt;
}

} // namespace dulvo
