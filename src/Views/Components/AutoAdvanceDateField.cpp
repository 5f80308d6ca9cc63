#include "Views/Components/AutoAdvanceDateField.h"

#include <QKeyEvent>

#include <algorithm>

namespace dulvo {

AutoAdvanceDateField::AutoAdvanceDateField(QWidget *parent)
    : SegmentedDateEdit(parent)
{
}

AutoAdvanceDateField::AutoAdvanceDateField(const QDateTime &date, QWidget *parent)
    : SegmentedDateEdit(parent)
{
    setDate(date);
}

bool AutoAdvanceDateField::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent *>(event));
    return SegmentedDateEdit::event(event);
}

void AutoAdvanceDateField::focusInEvent(QFocusEvent *event)
{
    SegmentedDateEdit::focusInEvent(event);
    m_segmentIndex = 0;
    m_digitsInSegment = 0;
    m_justAdvanced = false;
}

bool AutoAdvanceDateField::handleKey(QKeyEvent *event)
{
    // A pause starts the counting again at the day, wherever the selection is.
    const qint64 stamp = qint64(event->timestamp());
    if (stamp - m_lastEventTime > pauseMSecs) {
        m_digitsInSegment = 0;
        m_segmentIndex = 0;
        m_justAdvanced = false;
    }
    m_lastEventTime = stamp;

    const bool justAdvanced = m_justAdvanced;
    m_justAdvanced = false;
    const int lastSegment = int(digitsPerSegment.size()) - 1;

    if (event->key() == Qt::Key_Left) {
        SegmentedDateEdit::keyPressEvent(event);
        m_segmentIndex = std::max(m_segmentIndex - 1, 0);
        m_digitsInSegment = 0;
        return true;
    }
    if (event->key() == Qt::Key_Right) {
        SegmentedDateEdit::keyPressEvent(event);
        m_segmentIndex = std::min(m_segmentIndex + 1, lastSegment);
        m_digitsInSegment = 0;
        return true;
    }

    const QString text = event->text();
    if (text.size() == 1 && text[0].isNumber()) {
        SegmentedDateEdit::keyPressEvent(event);
        ++m_digitsInSegment;
        const int quota = m_segmentIndex >= 0 && m_segmentIndex <= lastSegment
                              ? digitsPerSegment[std::size_t(m_segmentIndex)]
                              : 2;
        if (m_digitsInSegment < quota || m_segmentIndex >= lastSegment)
            return true; // the year never moves on: further digits keep counting
        advance();
        m_justAdvanced = true;
        return true;
    }

    if (!text.isEmpty()
        && (text[0] == u'/' || text[0] == u'-' || text[0] == u'.' || text[0] == u' ')) {
        // Never typed into the field. In the year there is nowhere to go; right
        // after a completed part has moved on it would skip the next part.
        if (m_segmentIndex >= lastSegment || justAdvanced)
            return true;
        advance();
        return true;
    }

    m_digitsInSegment = 0;
    return SegmentedDateEdit::event(event);
}

void AutoAdvanceDateField::advance()
{
    // Moved on through the field's own handling of a right-arrow press, which
    // is not counted again here.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::KeypadModifier);
    SegmentedDateEdit::keyPressEvent(&right);
    ++m_segmentIndex;
    m_digitsInSegment = 0;
}

} // namespace dulvo
