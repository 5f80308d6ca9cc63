#pragma once

// One line of the shopping list, drawn by an item delegate:
//
//   [icon]  ⌃ Brake pads  PURCHASED                     2 pz   [✓] [edit] [delete]
//           Brembo · P-123 · Halfords                 ~£24.00
//
// A mark before the name for high (orange chevron) and urgent (red double
// exclamation) entries, a green "Purchased" badge, the brand, part number and
// supplier (or the category), the quantity and the estimated total. Pending
// entries offer "Mark purchased and add to Inventory"; every entry offers
// edit and delete. Purchased rows are drawn at 55 %. Section headers are
// drawn by the same delegate.

#include "Views/Components/Lists/SectionedList.h"

namespace dulvo {

class ShoppingListItem;

class ShoppingListRowDelegate : public TypedRowDelegate<ShoppingListItem> {
    Q_OBJECT
public:
    enum class Action { purchase, edit, remove };

    static constexpr int rowHeight = 56;

    explicit ShoppingListRowDelegate(QObject *parent = nullptr) : TypedRowDelegate(rowHeight, parent) {}

protected:
    std::vector<RowAction> actions(const ShoppingListItem &record, const QPalette &palette) const override;
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const ShoppingListItem &record,
                  const std::vector<RowAction> &actions, qreal dpr) const override;
};

} // namespace dulvo
