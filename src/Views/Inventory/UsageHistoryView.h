#pragma once

// The usage history of an item in its editor: one read-only line per use,
// newest first, drawn by a delegate (symbol, summary, date and mileage, the
// amount taken in orange). The list sizes itself to its rows; it offers no
// actions.

#include "Services/Inventory/UsageHistory.h"
#include "Views/Components/Lists/RecordListView.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace dulvo {

class UsageHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(std::vector<UsageHistoryRow> rows);
    const std::vector<UsageHistoryRow> &rows() const { return m_rows; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<UsageHistoryRow> m_rows;
};

class UsageHistoryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// An item's uses, newest first: no type-ahead.
class UsageHistoryView : public RecordListView {
    Q_OBJECT
public:
    explicit UsageHistoryView(QWidget *parent = nullptr);
    UsageHistoryModel *historyModel() const { return m_model; }
    void setRows(std::vector<UsageHistoryRow> rows);

private:
    UsageHistoryModel *m_model;
};

} // namespace dulvo
