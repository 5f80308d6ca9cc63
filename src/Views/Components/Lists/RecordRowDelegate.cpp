#include "Views/Components/Lists/RecordRowDelegate.h"

#include "Views/Components/Lists/SectionedList.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace dulvo {

QStyleOptionViewItem RecordRowDelegate::beginRow(QPainter *painter, const QStyleOptionViewItem &option,
                                                 const QModelIndex &index) const
{
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    row.text.clear();
    rowpaint::paintBackground(painter, row);
    return row;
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
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport());
    return true;
}

} // namespace dulvo
