#include "Views/Components/Fields/AutoAdvanceDateField.h"

#include <QKeyEvent>

namespace dulvo {

AutoAdvanceDateField::AutoAdvanceDateField(QWidget *parent) : SegmentedDateEdit(parent) {}

AutoAdvanceDateField::AutoAdvanceDateField(const QDateTime &date, QWidget *parent) : SegmentedDateEdit(parent)
{
    setDate(date);
}

void AutoAdvanceDateField::keyPressEvent(QKeyEvent *event)
{
    const qint64 stamp = qint64(event->timestamp());
    if (stamp - m_lastKeyTime > pauseMSecs)
        restartSegment();
    m_lastKeyTime = stamp;
    SegmentedDateEdit::keyPressEvent(event);
}

} // namespace dulvo
