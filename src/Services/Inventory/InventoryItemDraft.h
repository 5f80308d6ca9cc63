#pragma once

// What the inventory item editor holds while it is open: every value of the
// item being added or changed, the editor's rules (defaults, validity, total
// value) and the pack and container arithmetic. The item keeps its stock in
// its unit and its price per unit; in pack or container mode the editor also
// shows the stock as a count of packs (or containers) and the price of one,
// both views on the stored quantity and unit price, converted exactly.
// Nothing in the store changes until InventoryItemService saves the draft.

#include "Models/Decimal.h"
#include "Models/Enums.h"
#include "Services/Common/DraftProblem.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace dulvo {

class DefaultsStore;
class InventoryItem;
class ModelContext;

// What a new item borrows from the most recently updated item of the store.
struct InventoryBorrowed {
    QDateTime purchaseDate;
    QString supplier;
    QString currency;
    static InventoryBorrowed of(const InventoryItem &item);
    friend bool operator==(const InventoryBorrowed &, const InventoryBorrowed &) = default;
};

struct InventoryItemDraft {
    QString name;
    QString brand;
    QString partNumber;
    InventoryCategory category = InventoryCategory::consumables;
    double quantity = 1;          // stock in `unit`
    InventoryUnit unit = InventoryUnit::piece;
    Decimal unitPrice;            // price of one `unit`
    QString currency = QStringLiteral("GBP");
    QDateTime purchaseDate;
    QString supplier;
    QString notes;
    double lowStockThreshold = 0; // 0: no alert
    bool isPack = false;          // pack or container mode
    double packSize = 0;          // pieces per pack, or one container's size in `unit`

    // A new item: the stored default inventory unit (piece when none or
    // unknown), the stored default currency, now.
    static InventoryItemDraft forNewItem(const DefaultsStore &defaults);
    // The item's own values; pack mode on exactly when its pack size is above 0.
    static InventoryItemDraft forItem(const InventoryItem &item);

    // A new item borrows from the most recently updated item of the store,
    // whatever its vehicle: always its purchase date; its supplier when the
    // draft's is empty; its currency when the draft's is the stored default.
    void borrowFrom(const InventoryItem &newest, const DefaultsStore &defaults);
    void borrowFrom(const InventoryBorrowed &newest, const DefaultsStore &defaults);

    // A name that is not blank, a finite quantity of 0 or more, a unit
    // price of 0 or more, a finite low-stock level and, in pack
    // mode, a finite pack size above 0: the first of these the draft breaks.
    std::optional<DraftProblem> problem() const;
    // No problem.
    bool isValid() const { return !problem(); }

    // unitPrice × quantity, exact.
    Decimal totalValue() const;
    // In the currency's own digits (asCurrency).
    QString totalValueText() const;

    // ---- Packs and containers ----
    // Every unit but piece is a container unit.
    bool isContainerUnit() const { return unit != InventoryUnit::piece; }
    QString packagingHeader() const;      // "Package" / "Container"
    QString packagingToggleLabel() const; // "Sold in multi-piece packs" / "... pre-filled containers"
    QString packagingSizeLabel() const;   // "Pieces per pack" / "Container size (L)"
    QString packagingCountLabel() const;  // "Packs in stock" / "Containers in stock"
    QString packagingPriceLabel() const;  // "Price per pack" / "Price per container"
    QString packagingFooter() const;
    // Fraction digits of the size field: none for piece and pack, else 2.
    int packagingSizeDecimals() const;
    // The count and price rows work only with a size above 0.
    bool packRowsEnabled() const { return packSize > 0; }

    // The stock as a count of packs or containers: quantity ÷ size (0 without a size).
    double containersInStock() const;
    // Sets the stock to count × size; dropped without a size.
    void setContainersInStock(double count);
    // The price of one pack or container: unit price × size.
    Decimal pricePerPack() const;
    // Sets the unit price to price ÷ size, exactly; dropped without a size.
    void setPricePerPack(const Decimal &price);
    // "= £1.50 per pz"; none without a size.
    std::optional<QString> perUnitCaption() const;

    // What Save stores as the item's pack size: the size in pack mode (never
    // below 0), else 0.
    double storedPackSize() const;

    // Field by field (an editor sheet tells its changes by it).
    friend bool operator==(const InventoryItemDraft &, const InventoryItemDraft &) = default;
};

// Every item of every vehicle, most recently updated first.
std::vector<InventoryItem *> allItemsNewestFirst(ModelContext &ctx);

enum class InventoryTextField { name, brand, partNumber, supplier };

// Suggestions for one text field of the editor: that field of every item,
// without empty texts and exact duplicates, sorted case-insensitively in the
// user's locale.
QStringList inventorySuggestions(const std::vector<InventoryItem *> &items, InventoryTextField field);

// What the editor offers from every item of the store: the suggestions of
// its four text fields and what the newest item lends a new one (none in a
// store without items). They read every item: the editor has them made on a
// worker, from a read snapshot of its own (BackgroundStoreRead).
struct InventoryEditorSuggestions {
    QStringList names;
    QStringList brands;
    QStringList partNumbers;
    QStringList suppliers;
    std::optional<InventoryBorrowed> newest;
};
InventoryEditorSuggestions inventoryEditorSuggestionsOf(ModelContext &ctx);

} // namespace dulvo
