#pragma once

// The sheet that picks one inventory item to stage as a part of a maintenance
// record: a searchable list of the items offered, each with its stock and
// unit price. Picking a row (a click, or Return on the current row: Down
// leaves the search for the list) hands the item back and closes the sheet;
// the sheet itself changes no record.
//
// The rows are drawn by an item delegate (only those on screen cost
// anything):
//
//   [symbol]  Air filter                                        £0.25
//             Bosch · 3.00 pz in stock
//
// Each row's display (and accessible) text is its three lines: the name,
// the details ("·" between brand and stock) and the unit price.

#include "Views/Components/Sheets/Sheet.h"

#include <functional>
#include <vector>

class QLineEdit;
class QListView;
class QStackedWidget;

namespace dulvo {

class InventoryItem;
class InventoryPickerModel;
class RecordListView;
class UnavailableView;

class InventoryPickerView : public Sheet {
    Q_OBJECT
public:
    // `items` in the order shown. `onPick` is called once with the chosen
    // item, before the sheet closes.
    InventoryPickerView(std::vector<InventoryItem *> items,
                        std::function<void(InventoryItem *)> onPick, QWidget *parent = nullptr);

    const std::vector<InventoryItem *> &items() const { return m_items; }
    QString search() const;
    void setSearch(const QString &text);
    // `items` when the search is empty (not trimmed); otherwise those whose
    // name or brand contains it, ignoring case, in the same order.
    std::vector<InventoryItem *> filtered() const;
    // Picks a row's item and closes.
    void pick(InventoryItem *item);

    QLineEdit *searchField() const { return m_search; }
    // The rows shown, in the order of filtered().
    QListView *list() const;
    UnavailableView *emptyState() const { return m_empty; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildList();

    std::vector<InventoryItem *> m_items;
    std::function<void(InventoryItem *)> m_onPick;
    QLineEdit *m_search;
    QStackedWidget *m_stack;
    RecordListView *m_list;
    InventoryPickerModel *m_model;
    UnavailableView *m_empty;
};

} // namespace dulvo
