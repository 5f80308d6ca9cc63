/*
 * Fills the inventory item editor's draft, checks it, and converts between stock per unit and
 * stock per pack. A draft starts from stored defaults or from an existing item, and a new one may
 * then borrow values from the newest item. The stock and price of packs are never fields of their
 * own: the getters work them out from quantity, unit price and pack size, and the setters write
 * back to quantity or unit price. The suggestions come from a single fetch of the items, ordered
 * newest first, which also supplies the item to borrow from.
 */
#include "Services/Inventory/InventoryItemDraft.h"

#include "Services/Common/ValueBounds.h"
#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/TextRules.h"
#include "Services/Inventory/StagedUsage.h"
#include "Services/Settings/AppSettings.h"

#include <QCollator>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace dulvo {

// Category, quantity and pack mode keep the initial values of the struct's fields, so a new item
// starts as consumables with a stock of 1 and packs off.
InventoryItemDraft InventoryItemDraft::forNewItem(const DefaultsStore &defaults)
{
    InventoryItemDraft d;
    const std::optional<QString> storedUnit = defaults.string(SettingsKey::defaultInventoryUnit);
    d.unit = storedUnit ? enumFromRawOr(*storedUnit, InventoryUnit::piece) : InventoryUnit::piece;
    d.currency = AppSettings::storedDefaultCurrency(defaults);
    d.purchaseDate = Clock::now();
    return d;
}

InventoryItemDraft InventoryItemDraft::forItem(const InventoryItem &item)
{
    InventoryItemDraft d;
    d.name = item.name();
    d.brand = item.brand();
    d.partNumber = item.partNumber();
    d.category = item.category();
    d.quantity = item.quantity();
    d.unit = item.unit();
    d.unitPrice = item.unitPrice();
    d.currency = item.currency();
    d.purchaseDate = item.purchaseDate();
    d.supplier = item.supplier();
    d.notes = item.notes();
    d.lowStockThreshold = item.lowStockThreshold();
    // Pack mode is not read from the item as a flag but follows from its size, which works because
    // storedPackSize gives 0 when the mode is off.
    d.isPack = item.packSize() > 0;
    d.packSize = item.packSize();
    return d;
}

InventoryBorrowed InventoryBorrowed::of(const InventoryItem &item)
{
    return {item.purchaseDate(), item.supplier(), item.currency()};
}

void InventoryItemDraft::borrowFrom(const InventoryItem &newest, const DefaultsStore &defaults)
{
    borrowFrom(InventoryBorrowed::of(newest), defaults);
}

// The purchase date is replaced without a test, so a call made after the user has chosen a date
// would discard that choice.
void InventoryItemDraft::borrowFrom(const InventoryBorrowed &newest, const DefaultsStore &defaults)
{
    purchaseDate = newest.purchaseDate;
    if (supplier.isEmpty())
        supplier = newest.supplier;
    // A currency equal to the stored default counts as not yet chosen. With a default of GBP and a
    // newest item in EUR, a GBP draft becomes EUR while a USD draft stays USD.
    if (currency == AppSettings::storedDefaultCurrency(defaults))
        currency = newest.currency;
}

// The tests run in order and the first failure is returned, so a draft with several faults reports
// them one at a time, as each is put right.
std::optional<DraftProblem> InventoryItemDraft::problem() const
{
    if (isBlank(name))
        return DraftProblem{QStringLiteral("Name: Enter a name"), QStringLiteral("no name")};
    // This has to come before the sign test: NaN < 0 is false, so the next test alone would let
    // NaN pass.
    if (!std::isfinite(quantity))
        return DraftProblem{QStringLiteral("Quantity: Enter a value"), QStringLiteral("quantity is not a number")};
    if (quantity < 0)
        return DraftProblem{QStringLiteral("Quantity: Cannot be negative"),
                            QStringLiteral("quantity %1 is below zero").arg(formatShortest(quantity))};
    if (unitPrice < Decimal(0))
        return DraftProblem{QStringLiteral("Unit price: Cannot be negative"),
                            QStringLiteral("unit price %1 is below zero").arg(unitPrice.toString())};
    if (!std::isfinite(lowStockThreshold))
        return DraftProblem{QStringLiteral("Low-stock alert at: Enter a value"),
                            QStringLiteral("low-stock level is not a number")};
    // Written as a negated "finite and above zero" so that NaN, infinity, zero and negative sizes
    // all fail here. Outside pack mode the size may be 0.
    if (isPack && !(std::isfinite(packSize) && packSize > 0)) {
        const QString what = isContainerUnit() ? QStringLiteral("container size") : QStringLiteral("pack size");
        return DraftProblem{packagingSizeLabel() + QStringLiteral(": Enter a value above zero"),
                            QStringLiteral("%1 is not above zero").arg(what)};
    }
    // Stock typed as packs is named by the packs' own label.
    if (isPack && !bounds::rangeProblem(quantity, bounds::kQuantity).isEmpty())
        return DraftProblem{packagingCountLabel() + QStringLiteral(": the quantity would be ")
                                + bounds::rangeProblem(quantity, bounds::kQuantity),
                            QStringLiteral("Quantity: ") + bounds::rangeProblem(quantity, bounds::kQuantity)};
    // The shared limits come last, so the more specific messages above win. The pack size is
    // handed over even when pack mode is off, and notes get the limit for long texts.
    bounds::Check check;
    check.text("Name", name).text("Brand", brand).text("Part number", partNumber).text("Supplier", supplier)
        .text("Currency", currency).text("Notes", notes, bounds::kLongText)
        .number("Quantity", quantity, bounds::kQuantity).number("Unit price", unitPrice, bounds::kAmount)
        .number("Low-stock alert at", lowStockThreshold, bounds::kStockLevel)
        .number(packagingSizeLabel(), packSize, bounds::kQuantity);
    if (!check.ok())
        return DraftProblem{check.problem(), check.problem()};
    return std::nullopt;
}

// The quantity becomes a Decimal before the multiplication, which keeps the product out of
// floating point: 3 at 2.50 gives 7.50.
Decimal InventoryItemDraft::totalValue() const { return unitPrice * decimalOrZero(quantity); }

QString InventoryItemDraft::totalValueText() const { return asCurrency(totalValue(), currency); }

// This header and the labels below all branch on isContainerUnit, so they change together when the
// unit does. The unit "pack" also gets the container wording, since only piece does not.
QString InventoryItemDraft::packagingHeader() const
{
    return isContainerUnit() ? QStringLiteral("Container") : QStringLiteral("Package");
}

QString InventoryItemDraft::packagingToggleLabel() const
{
    return isContainerUnit() ? QStringLiteral("Sold in pre-filled containers")
                             : QStringLiteral("Sold in multi-piece packs");
}

QString InventoryItemDraft::packagingSizeLabel() const
{
    return isContainerUnit() ? QStringLiteral("Container size (") + shortLabel(unit) + QLatin1Char(')')
                             : QStringLiteral("Pieces per pack");
}

QString InventoryItemDraft::packagingCountLabel() const
{
    return isContainerUnit() ? QStringLiteral("Containers in stock") : QStringLiteral("Packs in stock");
}

QString InventoryItemDraft::packagingPriceLabel() const
{
    return isContainerUnit() ? QStringLiteral("Price per container") : QStringLiteral("Price per pack");
}

QString InventoryItemDraft::packagingFooter() const
{
    if (!isContainerUnit()) {
        if (!isPack)
            return QStringLiteral("Turn on if you buy this item in multi-piece packs (e.g. NGK spark plug 4-pack) "
                                  "\u2014 lets you enter the pack price once and use whole packs in a job.");
        return QStringLiteral("Quantity above is stock in single pieces. When adding to a job you can enter "
                              "individual pieces or use the \"+1 pack\" shortcut.");
    }
    if (!isPack)
        return QStringLiteral("Turn on if you buy this item in pre-filled containers (e.g. Castrol 5 L bottle) "
                              "\u2014 lets you enter the container price once and use whole containers in a job.");
    const QString s = shortLabel(unit);
    return QStringLiteral("Quantity above is stock in ") + s
        + QStringLiteral(". Enter the price you paid for one container \u2014 the per-") + s
        + QStringLiteral(" price is calculated automatically. In a job you can enter any amount or use the "
                         "\"+1 container\" shortcut.");
}

// Does not follow isContainerUnit: the unit "pack" is worded as a container but still takes whole
// numbers only.
int InventoryItemDraft::packagingSizeDecimals() const
{
    return unit == InventoryUnit::piece || unit == InventoryUnit::pack ? 0 : 2;
}

// The count may be fractional: 12 in stock with a size of 5 reads as 2.4. The size test also
// prevents a division by zero.
double InventoryItemDraft::containersInStock() const { return packSize > 0 ? quantity / packSize : 0; }

// Overwrites the stock itself: 3 containers of 5 set the quantity to 15. The size stays as it is.
void InventoryItemDraft::setContainersInStock(double count)
{
    if (packSize > 0)
        quantity = count * packSize;
}

Decimal InventoryItemDraft::pricePerPack() const { return unitPrice * decimalOrZero(packSize); }

void InventoryItemDraft::setPricePerPack(const Decimal &price)
{
    if (!(packSize > 0))
        return;
    const Decimal size = decimalOrZero(packSize);
    // When the division yields no result, the unit price keeps its former value. A price of 20 for
    // a size of 5 sets it to 4.
    if (const std::optional<Decimal> perUnit = Decimal::divide(price, size))
        unitPrice = *perUnit;
}

std::optional<QString> InventoryItemDraft::perUnitCaption() const
{
    if (!(packSize > 0))
        return std::nullopt;
    return QStringLiteral("= ") + asPriceCurrency(unitPrice, currency) + QStringLiteral(" per ") + shortLabel(unit);
}

// Switching pack mode off leaves packSize in the draft, so switching it on again brings the size
// back, but what gets stored is 0.
double InventoryItemDraft::storedPackSize() const { return isPack ? std::max(packSize, 0.0) : 0.0; }

std::vector<InventoryItem *> allItemsNewestFirst(ModelContext &ctx)
{
    return ctx.fetch<InventoryItem>(
        [](const InventoryItem *a, const InventoryItem *b) { return a->updatedDate() > b->updatedDate(); });
}

// Duplicates are matched exactly, so "NGK" and "ngk" both stay in the list.
QStringList inventorySuggestions(const std::vector<InventoryItem *> &items, InventoryTextField field)
{
    QStringList out;
    QSet<QString> seen;
    for (const InventoryItem *item : items) {
        QString v;
        switch (field) {
        case InventoryTextField::name:
            v = item->name();
            break;
        case InventoryTextField::brand:
            v = item->brand();
            break;
        case InventoryTextField::partNumber:
            v = item->partNumber();
            break;
        case InventoryTextField::supplier:
            v = item->supplier();
            break;
        }
        if (v.isEmpty() || seen.contains(v))
            continue;
        seen.insert(v);
        out.append(v);
    }
    QCollator collator(Clock::locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A stable sort keeps texts that the collator finds equal, such as those differing only in
    // case, in the order of the items. With items newest first, the most recently used spelling
    // leads.
    std::stable_sort(out.begin(), out.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return out;
}

InventoryEditorSuggestions inventoryEditorSuggestionsOf(ModelContext &ctx)
{
    const std::vector<InventoryItem *> all = allItemsNewestFirst(ctx);
    // The values are matched to the struct's fields by position. The four lists share one type, so
    // swapping two of them would still compile and would fill the wrong editor fields.
    InventoryEditorSuggestions out{inventorySuggestions(all, InventoryTextField::name),
                                   inventorySuggestions(all, InventoryTextField::brand),
                                   inventorySuggestions(all, InventoryTextField::partNumber),
                                   inventorySuggestions(all, InventoryTextField::supplier),
                                   std::nullopt};
    // The front item is the newest only because of the fetch order above. Its values are taken
    // into an InventoryBorrowed, so the result holds no pointer to an item.
    if (!all.empty())
        out.newest = InventoryBorrowed::of(*all.front());
    return out;
}

} // namespace dulvo
