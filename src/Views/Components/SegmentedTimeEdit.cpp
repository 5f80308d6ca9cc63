/*
 * Applies typed digits to the hours or minutes and moves on from complete hours by itself. Each
 * digit is stored and any change announced before the selection moves. m_justAdvanced records such
 * a move and lasts until the next key press or focus-in.
 */
#include "Views/Components/SegmentedTimeEdit.h"

#include <QKeyEvent>

namespace dulvo {

SegmentedTimeEdit::SegmentedTimeEdit(QWidget *parent) : SegmentedEdit({{2, 23}, {2, 59}}, u':', parent)
{
    showText();
}

void SegmentedTimeEdit::setTime(const QTime &time)
{
    if (!time.isValid())
        return;
    m_hour = time.hour();
    m_minute = time.minute();
    selectSection(currentSection()); // drops a half-typed part and shows the time
}

void SegmentedTimeEdit::keyPressEvent(QKeyEvent *event)
{
    // Read before it is cleared, so the mark counts for one key press only.
    const bool justAdvanced = m_justAdvanced;
    m_justAdvanced = false;
    const QString text = event->text();
    if (text.size() == 1 && (text[0] == u':' || text[0] == u'.' || text[0] == u' ')) {
        if (currentSection() == HourSection && !justAdvanced)
            selectSection(MinuteSection);
        return;
    }
    SegmentedEdit::keyPressEvent(event);
}

void SegmentedTimeEdit::focusInEvent(QFocusEvent *event)
{
    m_justAdvanced = false;
    SegmentedEdit::focusInEvent(event);
}

void SegmentedTimeEdit::enterDigit(int digit)
{
    const int s = currentSection();
    // This copy survives a timeChanged receiver calling setTime(), which drops the typed digits.
    // As the first hour digit, 2 waits because 20 is possible, while 3 moves on because 30 exceeds
    // 23.
    const QString typed = takeDigit(digit);
    const int value = typed.toInt();
    const int before = segmentValue(s);
    (s == HourSection ? m_hour : m_minute) = value;
    if (value != before)
        emit timeChanged(time());
    // The hours are complete once no further digit could follow.
    if (s == HourSection && (typed.size() == 2 || value * 10 > 23)) {
        selectSection(MinuteSection);
        m_justAdvanced = true;
        return;
    }
    showText();
}

} // namespace dulvo
