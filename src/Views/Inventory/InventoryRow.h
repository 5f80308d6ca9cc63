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

#include "Views/Components/Lists/SectionedList.h"

namespace dulvo {

class InventoryItem;

class InventoryRowDelegate : public TypedRowDelegate<InventoryItem> {
    Q_OBJECT
public:
    enum class Action { use, edit, remove };

    static constexpr int rowHeight = 62;

    explicit InventoryRowDelegate(QObject *parent = nullptr) : TypedRowDelegate(rowHeight, parent) {}

protected:
    std::vector<RowAction> actions(const InventoryItem &record, const QPalette &palette) const override;
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const InventoryItem &record,
                  const std::vector<RowAction> &actions, qreal dpr) const override;
};

} // namespace dulvo
