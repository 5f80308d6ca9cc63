/*
 * Gives the two typed segments their meaning as a time: commit() judges them after typing and
 * stepped() works out the arrow keys' values, while m_value holds the last time accepted.
 */
#include "Views/Components/Fields/SegmentedTimeEdit.h"

namespace dulvo {

SegmentedTimeEdit::SegmentedTimeEdit(QWidget *parent)
    : SegmentedEdit(SegmentFormat::time(), {0, 0}, u':', parent)
{
    showText();
}

void SegmentedTimeEdit::setTime(const QTime &time)
{
    if (!time.isValid())
        return;
    // Seconds are dropped, so that commit() finds an unchanged "HH:mm" equal to m_value.
    m_value = QTime(time.hour(), time.minute());
    setProblem(QString());
    setSegmentValues({m_value.hour(), m_value.minute()}); // drops a half-typed part and shows the time
}

std::vector<int> SegmentedTimeEdit::stepped(int section, int delta) const
{
    // A part out of range steps in from the end it goes towards.
    const auto wrap = [delta](int value, int span) {
        // From a typed hour of 25, Up gives 0 and Down gives 23.
        if (value >= span)
            return delta > 0 ? 0 : span - 1;
        const int next = value + delta;
        // % keeps the sign in C++: 0 stepped down is -1, and adding the span makes it 23.
        return ((next % span) + span) % span;
    };
    std::vector<int> values = segmentValues();
    if (section == HourSection)
        values[HourSection] = wrap(values[HourSection], 24);
    else
        values[MinuteSection] = wrap(values[MinuteSection], 60);
    return values;
}

void SegmentedTimeEdit::commit()
{
    const int hour = segmentValue(HourSection);
    const int minute = segmentValue(MinuteSection);
    const QString problem = hour > 23   ? tr("Hours run from 0 to 23")
                            : minute > 59 ? tr("Minutes run from 0 to 59")
                                          : QString();
    setProblem(problem);
    // m_value is left alone, so time() still returns the last accepted one.
    if (!problem.isEmpty())
        return;
    const QTime next(hour, minute);
    if (next == m_value)
        return;
    m_value = next;
    emit timeChanged(m_value);
}

} // namespace dulvo
