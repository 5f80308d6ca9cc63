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

#include <QStyledItemDelegate>

namespace dulvo {

class ShoppingListItem;

class ShoppingListRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Action { purchase, edit, remove };

    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int rowHeight = 56;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

signals:
    void actionTriggered(dulvo::ShoppingListItem *entry, dulvo::ShoppingListRowDelegate::Action action);
};

} // namespace dulvo
