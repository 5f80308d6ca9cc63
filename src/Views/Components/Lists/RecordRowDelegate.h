#pragma once

// What the delegates of record lists share, each row drawn from its content
// (RecordListModel's ContentRole): the start of a row's painting (the option
// taken from the index with its text cleared, and the row's background), its
// size for a row height, and a hover text shown only where the row has one.

#include "Views/Style/Style.h"

#include <QStyledItemDelegate>

class QHelpEvent;

namespace dulvo {

class RecordRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // A row being painted: its option (background drawn), whether it is
    // selected, its colours (every text readable on its fill) and the
    // device's pixel ratio. The painter is saved with antialiasing on, and
    // restored when this goes.
    struct RowPainting {
        RowPainting(QPainter *painter, QStyleOptionViewItem option);
        ~RowPainting();
        RowPainting(const RowPainting &) = delete;
        RowPainting &operator=(const RowPainting &) = delete;

        // `signal` readable on the row's fill at `ratio`; the main text
        // colour on a selected row.
        QColor readable(const QColor &signal, double ratio) const;

        QPainter *painter;
        const QStyleOptionViewItem option;
        const bool selected;
        const viewstyle::RowColors colours;
        const qreal dpr;
    };
    RowPainting beginRowPainting(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    // The option to paint `index` with, its background already drawn.
    QStyleOptionViewItem beginRow(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const;
    // The row as wide as the view gives it (400 before it knows) and `height` high.
    static QSize rowSize(const QStyleOptionViewItem &option, int height);
    // Shows `tip` for a tool-tip event; an empty `tip` hides any shown and
    // lets the event go.
    static bool showToolTip(QHelpEvent *event, QAbstractItemView *view, const QString &tip);
};

} // namespace dulvo
