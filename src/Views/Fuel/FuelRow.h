#pragma once

// One fill-up of the fuel log, drawn by an item delegate so a log of
// thousands of fill-ups costs only the rows on screen:
//
//   ⛽  42.50 L · Shell                                   £61.20
//       14 Mar 2024 · ≈ 12000 mi · E10
//
// The pump symbol, the volume and station, the date, the odometer reading
// in the vehicle's unit (an orange "≈" before an estimated reading when the
// badge preference is on; hovering an estimated reading explains it), the
// fuel grade when there is one, and the cost in the entry's own currency.
// The row only displays; the log adds double click and the context menu.

#include "Services/Fuel/FuelLog.h"
#include "Views/Components/Lists/RecordListModel.h"

#include "Views/Components/Lists/RecordRowDelegate.h"

Q_DECLARE_METATYPE(const dulvo::FuelRowContent *)

namespace dulvo {

class FuelEntry;

// The fill-ups shown, in display order.
class FuelLogListModel : public RecordListModel<FuelEntry, FuelRowContent> {
public:
    using RecordListModel::RecordListModel;

    void setEntries(std::vector<FuelEntry *> entries, MileageUnit unit, bool showEstimatedMarker);
    const std::vector<FuelEntry *> &entries() const { return records(); }
    FuelEntry *entryAt(int row) const { return recordAt(row); }

protected:
    FuelRowContent makeContent(const FuelEntry &entry) const override;
    QString accessibleText(const FuelRowContent &content) const override;

private:
    MileageUnit m_unit = MileageUnit::miles;
    bool m_showMarker = true;
};

class FuelRowDelegate : public RecordRowDelegate {
    Q_OBJECT
public:
    using RecordRowDelegate::RecordRowDelegate;

    struct Geometry {
        QRect icon;
        QRect headline;
        QRect details;
        QRect mileageGroup; // "≈" and the reading: the hover area
        QRect amount;
    };
    static Geometry layout(const QStyleOptionViewItem &option, const FuelRowContent &content);
    static int rowHeight(const QFont &font);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The hover text at a point of a row: the estimate note over an estimated
    // reading, empty elsewhere.
    static QString toolTipAt(const QStyleOptionViewItem &option, const FuelRowContent &content, const QPoint &pos);
};

} // namespace dulvo
