/*
 * Applies stock changes to items straight away, remembers which items were touched, and afterwards
 * tests their final quantities against the allowed range. check() looks only at items recorded by
 * move() or note(), so it has to come after them. The items are held as plain pointers and must
 * still exist when it runs.
 */
#include "Services/Inventory/StockMoves.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Models/UserError.h"
#include "Platform/Clock.h"
#include "Services/Common/ValueBounds.h"

#include <algorithm>
#include <cmath>

namespace dulvo {

namespace {

constexpr double kCancelledOut = 1e-9;

QString quantityNumber(double value)
{
    return Clock::locale().toString(value, 'f', QLocale::FloatingPointShortest);
}

} // namespace

void StockMoves::move(InventoryItem &item, double change)
{
    const double before = item.quantity();
    double after = before + change;
    // The tolerance scales with the larger of the two amounts. A stock of 5 changed by -6 leaves
    // -1, far beyond the 6e-9 allowed, so -1 is stored for check() to refuse.
    if (after < 0 && -after <= kCancelledOut * std::max(std::abs(before), std::abs(change)))
        after = 0;
    item.setQuantity(after);
    item.setUpdatedDate(m_now);
    note(item);
}

void StockMoves::note(InventoryItem &item)
{
    if (std::find(m_items.begin(), m_items.end(), &item) == m_items.end())
        m_items.push_back(&item);
}

QString StockMoves::problem(const InventoryItem &item, double quantity)
{
    if (bounds::kQuantity.contains(quantity))
        return {};
    return QStringLiteral("%1 would then hold %2 %3, outside %4 to %5.")
        .arg(item.name(), quantityNumber(quantity), shortLabel(item.unit()), quantityNumber(0),
             quantityNumber(bounds::kMaxQuantity));
}

void StockMoves::check(const QString &outcome) const
{
    for (const InventoryItem *item : m_items) {
        // A deleted item no longer holds stock that matters, so its leftover quantity must not
        // refuse the action.
        if (item->isDeleted())
            continue;
        const QString why = problem(*item, item->quantity());
        if (!why.isEmpty())
            throw UserError(outcome.isEmpty() ? why : why + u' ' + outcome);
    }
}

} // namespace dulvo
