#pragma once

// One compliance record in the tab's list: its type, provider, reference and
// expiry, the next instalment of a payment schedule, a paperclip when a
// document is attached, its status and its cost. Rows are drawn by a delegate
// over ComplianceListModel; the whole row takes clicks.

#include "Models/Enums.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <array>
#include <optional>
#include <vector>

namespace dulvo {

class ComplianceRecord;

// What a row shows, from the record and today's date.
struct ComplianceRow {
    QString symbol;                    // the type's symbol
    QString title;                     // the type's label
    QString detail;                    // provider · reference · Expires <date>
    std::optional<QString> instalment; // "Next: £100.00 on 1 Apr 2024"
    bool hasDocument = false;
    ComplianceStatus status = ComplianceStatus::valid;
    QString statusWord;
    QString statusSymbol;
    std::optional<QString> cost;

    static ComplianceRow of(const ComplianceRecord &record);
};

class ComplianceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRecords(std::vector<ComplianceRecord *> records);
    const std::vector<ComplianceRecord *> &records() const { return m_records; }
    ComplianceRecord *recordAt(int row) const;
    int rowOf(const ComplianceRecord *record) const;
    // The list's type-ahead: the row at `from` or after it, then from the
    // top, whose type's label begins with `text` (ignoring case); -1 for
    // none. It looks at the rows of each type, kept with the rows, never at
    // a row's record or text.
    int rowStartingWith(const QString &text, int from) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::vector<ComplianceRecord *> m_records;
    std::array<std::vector<int>, enumCount<ComplianceType>()> m_rowsOfType; // each in row order
};

class ComplianceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};

} // namespace dulvo
