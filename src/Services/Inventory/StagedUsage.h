#pragma once

// One part staged in the maintenance editor before the record is saved: an
// inventory item and the amount used, plus, for a part the record already
// had, the stored usage it edits and whether that usage's amount had been
// taken from stock when the editor opened. Nothing here writes the store.
//
// Also the texts the editor and its inventory picker show for parts and
// prices, with their locale-free number formats.

#include "Models/Decimal.h"
#include "Models/Enums.h"
#include "Services/Common/CurrencySum.h"

#include <QString>
#include <QUuid>

namespace dulvo {

class InventoryItem;
class InventoryUsage;

struct StagedUsage {
    QUuid id = QUuid::createUuid();   // the row's own identity, not the usage's
    InventoryItem *item = nullptr;
    double quantity = 0;              // in the item's unit; may be anything typed
    InventoryUsage *existing = nullptr;
    bool existingWasDeducted = false;

    // The most this row may use: the item's stock, plus what the stored usage
    // already took from it when that was deducted.
    double maxAllowed() const;
    // The row passes the stock check of a completed record: above zero and
    // within maxAllowed(). NaN fails.
    bool quantityIsWithinStock() const;

    // unitPrice × quantity, exact; a quantity that is not a number counts 0.
    Decimal subtotal() const;
    // The subtotal as the row shows it, in the digits of the item's currency
    // (shownAmount). A parts total adds these, so it is the sum of its rows
    // as they read.
    Decimal shownSubtotal() const;
    // Why a used part's quantity above maxAllowed() is refused:
    // "More than the 3 pz in stock".
    QString overStockText() const;

    // "Stock: 3 pz · £2.50 each", showing maxAllowed().
    QString stockText() const;

    // The "+1 pack" shortcut: shown for a pack size above 0; adds whole
    // packs only, never beyond maxAllowed().
    bool showsPackShortcut() const;
    QString packShortcutLabel() const;
    bool canAddPack() const;
    void addPack();

    // Field by field.
    friend bool operator==(const StagedUsage &, const StagedUsage &) = default;
};

// Locale-free number texts.
QString fixed2Text(double value);        // "%.2f"
QString shortGeneralText(double value);  // "%g": six significant digits, no trailing zeros
// Truncated toward zero; a value without a whole-number form (not finite, or
// beyond the 64-bit range) is written as "%g" writes it.
QString wholeNumberText(double value);

// An amount in its unit: whole number for pieces and packs, "%.2f" otherwise,
// then a space and the unit's short label ("3 pz", "0.40 L").
QString quantityText(double amount, InventoryUnit unit);

// The inventory picker's stock line: "3.00 pz in stock".
QString inStockText(double quantity, InventoryUnit unit);

// Unit prices, which keep the digits typed: at least the currency's own
// fraction digits and 2, and up to 6 when the magnitude is above 0 and
// below 1, so a price of a few thousandths shows them. Money worked out from
// a price (a part's value, a total) shows in the currency's own digits
// (asCurrency, shownAmount).
int priceMaxFractionDigits(const Decimal &amount);
QString asPriceCurrency(const Decimal &amount, const QString &code);

// A double as an exact decimal (its shortest text); nothing for NaN or infinities.
Decimal decimalOrZero(double value);

} // namespace dulvo
