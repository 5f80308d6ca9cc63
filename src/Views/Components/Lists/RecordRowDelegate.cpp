/*
 * Holds the shared steps of painting a record row. beginRowPainting() first has beginRow() fill
 * the option and draw the background, then wraps painter and option in a RowPainting, which saves
 * the painter's state on construction and restores it on destruction. The row must therefore be
 * drawn while that object is alive.
 */
#include "Views/Components/Lists/RecordRowDelegate.h"

#include "Views/Components/Lists/SectionedList.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace dulvo {

QStyleOptionViewItem RecordRowDelegate::beginRow(QPainter *painter, const QStyleOptionViewItem &option,
                                                 const QModelIndex &index) const
{
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    // Cleared so that a style drawing from this option does not paint the display text under the
    // row's own drawing.
    row.text.clear();
    rowpaint::paintBackground(painter, row);
    return row;
}

// The parameter has been moved from by the time `selected` and `colours` are set, so both read the
// member through `this->option`, which is declared before them.
RecordRowDelegate::RowPainting::RowPainting(QPainter *painter, QStyleOptionViewItem option)
    : painter(painter), option(std::move(option)), selected(this->option.state & QStyle::State_Selected),
      colours(viewstyle::rowColors(this->option.palette, selected)),
      dpr(painter->device() ? painter->device()->devicePixelRatioF() : 1.0)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
}

RecordRowDelegate::RowPainting::~RowPainting() { painter->restore(); }

QColor RecordRowDelegate::RowPainting::readable(const QColor &signal, double ratio) const
{
    return selected ? colours.primary : viewstyle::withContrast(signal, colours.fill, ratio);
}

RecordRowDelegate::RowPainting RecordRowDelegate::beginRowPainting(QPainter *painter,
                                                                   const QStyleOptionViewItem &option,
                                                                   const QModelIndex &index) const
{
    // Returned without a copy or move, which the deleted copy constructor rules out, so save and
    // restore stay paired.
    return RowPainting(painter, beginRow(painter, option, index));
}

QSize RecordRowDelegate::rowSize(const QStyleOptionViewItem &option, int height)
{
    return QSize(option.rect.width() > 0 ? option.rect.width() : 400, height);
}

bool RecordRowDelegate::showToolTip(QHelpEvent *event, QAbstractItemView *view, const QString &tip)
{
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        // True even with no tip: the event counts as dealt with here, though it is marked ignored.
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport());
    return true;
}

} // namespace dulvo
