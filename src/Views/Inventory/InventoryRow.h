#pragma once

// One line of the inventory list, drawn by an item delegate so only the rows
// on screen cost anything:
//
//   [icon]  Brake pads                          4 pz   [use] [edit] [delete]
//           Brembo · P-123 · 14 Mar 2024      6-pack
//                                              £12.50
//
// The stock amount is red when out of stock, orange when low; an item out of
// stock is drawn at 55 % and its use button is disabled. Section headers
// (category symbol and label) are drawn by the same delegate. The buttons run
// the list's actions through the delegate's signals.

#include <QStyledItemDelegate>

namespace dulvo {

class InventoryItem;

class InventoryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Action { use, edit, remove };

    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int rowHeight = 62;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

signals:
    void actionTriggered(dulvo::InventoryItem *item, dulvo::InventoryRowDelegate::Action action);
};

} // namespace dulvo
