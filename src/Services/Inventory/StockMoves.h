#pragma once

// The changes one user action makes to stock: a purchase taken in, parts a
// maintenance record takes or gives back, a direct use. Each change is made
// as it comes; once the action has made them all, check() refuses the action
// when an item's stock would end outside 0 to bounds::kMaxQuantity, naming
// the item, so nothing is clamped and nothing the store, a backup or a sync
// would refuse is written. It runs inside the action's unit of work, so the
// refusal rolls the whole action back.
//
// Only the end counts: a record that gives a part back and takes it again
// may pass the bound on the way.

#include <QDateTime>
#include <QString>

#include <vector>

namespace dulvo {

class InventoryItem;

class StockMoves {
public:
    explicit StockMoves(const QDateTime &now) : m_now(now) {}

    // Adds `change` to the item's quantity (below 0: takes) and stamps the
    // item's updatedDate. What is left of amounts that cancel out, less than
    // a billionth of them below zero (0.3 − 0.1 − 0.2 in binary fractions),
    // is none.
    void move(InventoryItem &item, double change);
    // Counts `item` among those check() looks at without moving its stock
    // (an item the action made).
    void note(InventoryItem &item);

    // Throws UserError for the first item whose stock lies outside 0 to
    // bounds::kMaxQuantity: "Oil filter would then hold 1,000,001 pz, outside
    // 0 to 1,000,000.", then `outcome` ("Nothing was added; …") when given.
    void check(const QString &outcome = QString()) const;

    // Why `quantity` cannot be the stock of `item` (the text above, without
    // an outcome); empty when it can.
    static QString problem(const InventoryItem &item, double quantity);

private:
    QDateTime m_now;
    std::vector<InventoryItem *> m_items;
};

} // namespace dulvo
