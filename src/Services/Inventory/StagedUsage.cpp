/*
 * Turns quantities and prices into text and works out the stock limit, cost and pack shortcut of
 * one staged part. maxAllowed() is the figure the rest leans on: the stock check, both stock texts
 * and the pack shortcut take their limit from it, so a change there shifts all of them together.
 * Quantities are doubles and prices are Decimal; decimalOrZero() is the crossing point between the
 * two.
 */
#include "Services/Inventory/StagedUsage.h"

#include "Services/Common/TextRules.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Services/Common/AmountFormatter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dulvo {

namespace {

// Decides which units quantityText() writes without decimals; a unit not named here gets two.
bool isWholeCountUnit(InventoryUnit unit)
{
    return unit == InventoryUnit::piece || unit == InventoryUnit::pack;
}

} // namespace

QString fixed2Text(double value)
{
    // printf writes "-0.00" for a tiny negative value, and so do we.
    return formatFixed(value, 2);
}

QString shortGeneralText(double value) { return formatGeneral(value, 6); }

QString wholeNumberText(double value)
{
    const std::optional<qint64> whole = checkedInteger(value);
    return whole ? formatInteger(*whole) : shortGeneralText(value);
}

QString quantityText(double amount, InventoryUnit unit)
{
    const QString number = isWholeCountUnit(unit) ? wholeNumberText(amount) : fixed2Text(amount);
    return number + QLatin1Char(' ') + shortLabel(unit);
}

QString inStockText(double quantity, InventoryUnit unit)
{
    // Two decimals whatever the unit, unlike quantityText(): 3 pieces read as 3.00 here and as 3
    // there.
    return fixed2Text(quantity) + QLatin1Char(' ') + shortLabel(unit) + QStringLiteral(" in stock");
}

int priceMaxFractionDigits(const Decimal &amount)
{
    const Decimal magnitude = amount.abs();
    // A price of 0.0045 may use 6 digits, while 0 and 1.25 get 2. Taking the magnitude first gives
    // -0.0045 the same digits as 0.0045.
    return (magnitude > Decimal(0) && magnitude < Decimal(1)) ? 6 : 2;
}

namespace {

int priceDigits(const Decimal &amount, const QString &code)
{
    // The larger of the two wins: for a currency with 3 fraction digits, a price of 1.25 may show
    // 3 and a price of 0.004 may show 6.
    return std::max(currencyFractionDigits(code), priceMaxFractionDigits(amount));
}

} // namespace

QString asPriceCurrency(const Decimal &amount, const QString &code)
{
    return asCurrency(amount, code, kCurrencyDigits, priceDigits(amount, code));
}

Decimal decimalOrZero(double value) { return Decimal::fromDouble(value).value_or(Decimal()); }

// ---- StagedUsage -------------------------------------------------------------------------

double StagedUsage::maxAllowed() const
{
    const double stock = item ? item->quantity() : 0.0;
    // If the stored usage was not deducted, its amount is still part of the stock, and adding it
    // would count it twice. If it was, a stock of 3 and a stored amount of 2 allow 5, since saving
    // again may reuse those 2.
    if (!existingWasDeducted)
        return stock;
    return stock + (existing ? existing->quantityUsed() : 0.0);
}

bool StagedUsage::quantityIsWithinStock() const
{
    // Written so that NaN fails both ways.
    return quantity > 0 && quantity <= maxAllowed();
}

Decimal StagedUsage::subtotal() const
{
    if (!item)
        return Decimal();
    return item->unitPrice() * decimalOrZero(quantity);
}

Decimal StagedUsage::shownSubtotal() const
{
    return item ? shownAmount(subtotal(), item->currency()) : Decimal();
}

QString StagedUsage::overStockText() const
{
    return QStringLiteral("More than the ") + (item ? quantityText(maxAllowed(), item->unit()) : QStringLiteral("0"))
        + QStringLiteral(" in stock");
}

QString StagedUsage::stockText() const
{
    if (!item)
        return {};
    return QStringLiteral("Stock: ") + quantityText(maxAllowed(), item->unit())
        + QStringLiteral(" \u00B7 ") + asPriceCurrency(item->unitPrice(), item->currency())
        + QStringLiteral(" each");
}

bool StagedUsage::showsPackShortcut() const { return item && item->packSize() > 0; }

QString StagedUsage::packShortcutLabel() const
{
    if (!item)
        return {};
    const double size = item->packSize();
    // Pieces and packs are counted, so their size is written as a whole number. Other units can
    // come in fractions, and shortGeneralText() keeps a size such as 0.75 readable.
    switch (item->unit()) {
    case InventoryUnit::piece:
        return QStringLiteral("+1 pack (") + wholeNumberText(size) + QStringLiteral(" pcs)");
    case InventoryUnit::pack:
        return QStringLiteral("+1 container (") + wholeNumberText(size) + QLatin1Char(' ')
            + shortLabel(InventoryUnit::pack) + QLatin1Char(')');
    default:
        return QStringLiteral("+1 container (") + shortGeneralText(size) + QLatin1Char(' ')
            + shortLabel(item->unit()) + QLatin1Char(')');
    }
}

bool StagedUsage::canAddPack() const
{
    if (!showsPackShortcut())
        return false;
    // A pack that fits exactly is allowed: with a limit of 5 and a pack size of 4, a quantity of 1
    // passes and a quantity of 2 does not.
    return !(quantity + item->packSize() > maxAllowed());
}

void StagedUsage::addPack()
{
    if (!item)
        return;
    // The limit is applied here without asking canAddPack(). With quantity 2, pack size 4 and
    // limit 5 the result is 5, a part of a pack, so a caller that wants whole packs must ask
    // first.
    quantity = std::min(quantity + item->packSize(), maxAllowed());
}

} // namespace dulvo
