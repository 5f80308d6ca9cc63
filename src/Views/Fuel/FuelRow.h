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

#include "Views/Components/Lists/RecordRowDelegate.h"

#include <QAbstractListModel>

#include <memory>
#include <unordered_map>
#include <vector>

Q_DECLARE_METATYPE(const dulvo::FuelRowContent *)

namespace dulvo {

class FuelEntry;
class ModelContext;

// The fill-ups shown, in display order: records the window holds (a short
// log), or the store keys of a long log's fill-ups in order, each read from
// the context when its row is first drawn or asked for, so setting a log of
// any length costs nothing per row. A row's texts are made when it is
// first drawn and kept until the rows are set again.
class FuelLogListModel : public QAbstractListModel {
public:
    enum Role { ContentRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    void setEntries(std::vector<FuelEntry *> entries, MileageUnit unit, bool showEstimatedMarker);
    // The first `shown` of `keys`, read from `ctx`.
    void setKeys(ModelContext &ctx, std::shared_ptr<const std::vector<qint64>> keys, std::size_t shown,
                 MileageUnit unit, bool showEstimatedMarker);
    // Every row's record (null for a fill-up gone since the keys were made).
    std::vector<FuelEntry *> entries() const;
    FuelEntry *entryAt(int row) const { return recordAt(row); }
    FuelEntry *recordAt(int row) const;
    int rowOf(const FuelEntry *entry) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const FuelRowContent &content(int row) const;

private:

    std::vector<FuelEntry *> m_entries;
    ModelContext *m_ctx = nullptr;
    std::shared_ptr<const std::vector<qint64>> m_keys;
    std::size_t m_shown = 0; // of m_keys
    MileageUnit m_unit = MileageUnit::miles;
    bool m_showMarker = true;
    // Only the rows drawn.
    mutable std::unordered_map<int, FuelRowContent> m_content;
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
