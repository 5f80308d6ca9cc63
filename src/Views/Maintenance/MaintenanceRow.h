#pragma once

// One line of the maintenance log, drawn by an item delegate so a log of
// thousands of records costs only the rows on screen:
//
//   [icons +N]  14 Mar 2024 · 98000 mi · Mill Lane Motors  BOOKED     📎  £120.00
//               Oil change · Oil filter replacement
//
// The category icons (at most two, then "+N"), the headline (date, mileage in
// the vehicle's own unit, who did the work, a badge for appointments), up to
// two lines of work summary, a paperclip when a receipt is attached, and the
// cost or "Planned". Tooltips name the categories and the receipt. The row has
// no actions of its own; the log adds them around it.

#include "Services/Maintenance/MaintenanceLog.h"
#include "Views/Components/Lists/RecordListModel.h"

#include "Views/Components/Lists/RecordRowDelegate.h"

Q_DECLARE_METATYPE(const dulvo::MaintenanceRowContent *)

namespace dulvo {

class MaintenanceEvent;

// The log's records in display order.
class MaintenanceLogListModel : public RecordListModel<MaintenanceEvent, MaintenanceRowContent> {
public:
    using RecordListModel::RecordListModel;

    void setEvents(std::vector<MaintenanceEvent *> events, MileageUnit unit);
    // The vehicle's unit, when it changed: every row's text made again.
    void setUnit(MileageUnit unit);
    const std::vector<MaintenanceEvent *> &events() const { return records(); }
    MaintenanceEvent *eventAt(int row) const { return recordAt(row); }

protected:
    MaintenanceRowContent makeContent(const MaintenanceEvent &event) const override;
    QString accessibleText(const MaintenanceRowContent &content) const override;

private:
    MileageUnit m_unit = MileageUnit::miles;
};

class MaintenanceRowDelegate : public RecordRowDelegate {
    Q_OBJECT
public:
    using RecordRowDelegate::RecordRowDelegate;

    // Where the parts of one row go; also what the tooltips look up.
    struct Geometry {
        std::vector<QRect> icons; // one per shown category
        QRect more;               // "+N"; empty when nothing is hidden
        QRect headline;
        QRect summary;
        QRect receipt;            // empty without a receipt
        QRect amount;
    };
    static Geometry layout(const QStyleOptionViewItem &option, const MaintenanceRowContent &content);
    // The height every row takes for a font.
    static int rowHeight(const QFont &font);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The tooltip at a point of a row; empty where there is none.
    static QString toolTipAt(const QStyleOptionViewItem &option, const MaintenanceRowContent &content,
                             const QPoint &pos);
};

} // namespace dulvo
