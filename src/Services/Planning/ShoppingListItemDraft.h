#pragma once

// What the shopping list form holds while it is open: every value of the entry
// being added or changed, with the form's defaults and validity. The form
// offers no control for the link to an inventory item or the purchased flag;
// an edited entry keeps both. ShoppingListItemService saves the draft.

#include "Models/Decimal.h"
#include "Models/Enums.h"
#include "Services/Common/DraftProblem.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace dulvo {

class DefaultsStore;
class ShoppingListItem;

struct ShoppingListItemDraft {
    QString name;
    QString brand;
    QString partNumber;
    InventoryCategory category = InventoryCategory::consumables;
    double quantity = 1;
    InventoryUnit unit = InventoryUnit::piece; // always piece for a new entry
    Decimal estimatedUnitPrice;
    QString currency = QStringLiteral("GBP");
    QString supplier;
    QString notes;
    ShoppingPriority priority = ShoppingPriority::normal;
    std::optional<QUuid> linkedInventoryItemID;

    // A new entry: the stored default currency; everything else at its default.
    static ShoppingListItemDraft forNewEntry(const DefaultsStore &defaults);
    static ShoppingListItemDraft forEntry(const ShoppingListItem &entry);

    // A name that is not blank, a finite quantity above 0, and every value
    // within its bounds (Models/FieldBounds.h).
    bool isValid() const { return !problem(); }
    // The first rule the values break, naming its field; none when valid.
    std::optional<DraftProblem> problem() const;

    // Field by field (an editor sheet tells its changes by it).
    friend bool operator==(const ShoppingListItemDraft &, const ShoppingListItemDraft &) = default;
};

} // namespace dulvo
