#pragma once

// One line of the to-do list, drawn by an item delegate:
//
//   [icon]  ⌃ Oil change  OVERDUE                      ~£80.00   [✓] [edit] [delete]
//           Fluids · by 1 Mar 2024 · @ 12,000 mi · Kwik Fit   2 jobs
//
// A mark before the title for high (orange chevron) and urgent (red double
// exclamation) jobs, a red "Overdue" or green "Done" badge, the category,
// due text and workshop, the estimated cost and the number of jobs. Open
// jobs offer "Log as done and add to Maintenance"; every job offers edit and
// delete. Done rows are drawn at 55 %. Section headers are drawn by the same
// delegate.

#include "Models/Enums.h"

#include <QStyledItemDelegate>

namespace dulvo {

class PlannedMaintenance;

class TodoRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Action { logDone, edit, remove };

    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int rowHeight = 56;

    // The vehicle's odometer and unit, for the overdue test and the due text.
    void setVehicleMileage(qint64 mileage, MileageUnit unit)
    {
        m_mileage = mileage;
        m_unit = unit;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

signals:
    void actionTriggered(dulvo::PlannedMaintenance *plan, dulvo::TodoRowDelegate::Action action);

private:
    qint64 m_mileage = 0;
    MileageUnit m_unit = MileageUnit::miles;
};

} // namespace dulvo
