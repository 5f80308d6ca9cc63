#include "Views/Components/Fields/SegmentedTimeEdit.h"

namespace dulvo {

SegmentedTimeEdit::SegmentedTimeEdit(QWidget *parent)
    : SegmentedEdit({{2, 23}, {2, 59}}, u':', QStringLiteral(":. "), parent)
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

void SegmentedTimeEdit::enterDigit(int digit)
{
    const int s = currentSection();
    const QString typed = takeDigit(digit);
    const int value = typed.toInt();
    const int before = segmentValue(s);
    (s == HourSection ? m_hour : m_minute) = value;
    showText();
    if (value != before)
        emit timeChanged(time());
}

void SegmentedTimeEdit::stepSegment(int delta)
{
    if (currentSection() == HourSection)
        m_hour = (m_hour + delta + 24) % 24;
    else
        m_minute = (m_minute + delta + 60) % 60;
    emit timeChanged(time());
}

} // namespace dulvo
