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
#include "Views/Components/Lists/SectionedList.h"

namespace dulvo {

class PlannedMaintenance;

class TodoRowDelegate : public TypedRowDelegate<PlannedMaintenance> {
    Q_OBJECT
public:
    enum class Action { logDone, edit, remove };

    static constexpr int rowHeight = 56;

    explicit TodoRowDelegate(QObject *parent = nullptr) : TypedRowDelegate(rowHeight, parent) {}

    // The vehicle's odometer and unit, for the overdue test and the due text.
    void setVehicleMileage(qint64 mileage, MileageUnit unit)
    {
        m_mileage = mileage;
        m_unit = unit;
    }

protected:
    std::vector<RowAction> actions(const PlannedMaintenance &record, const QPalette &palette) const override;
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const PlannedMaintenance &record,
                  const std::vector<RowAction> &actions, qreal dpr) const override;

private:
    qint64 m_mileage = 0;
    MileageUnit m_unit = MileageUnit::miles;
};

} // namespace dulvo
