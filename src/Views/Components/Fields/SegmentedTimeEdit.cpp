#include "Views/Components/Fields/SegmentedTimeEdit.h"

#include <QRegularExpression>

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
    m_value = QTime(time.hour(), time.minute());
    m_hour = m_value.hour();
    m_minute = m_value.minute();
    setProblem(QString());
    selectSection(currentSection()); // drops a half-typed part and shows the time
}

void SegmentedTimeEdit::enterDigit(int digit)
{
    (currentSection() == HourSection ? m_hour : m_minute) = takeDigit(digit).toInt();
    showText();
    commit();
}

bool SegmentedTimeEdit::takeWhole(const QString &typed)
{
    static const QRegularExpression whole(QStringLiteral("^(\\d{1,2})[:. ](\\d{2})$|^(\\d{2})(\\d{2})$"));
    const QRegularExpressionMatch m = whole.match(typed);
    if (!m.hasMatch())
        return false;
    // Parts out of range are taken as typed, and refused.
    const bool separated = m.hasCaptured(1);
    m_hour = m.captured(separated ? 1 : 3).toInt();
    m_minute = m.captured(separated ? 2 : 4).toInt();
    commit();
    return true;
}

bool SegmentedTimeEdit::startsWhole(const QString &typed) const
{
    static const QRegularExpression start(QStringLiteral("^\\d{1,2}[:. ]\\d?$"));
    return start.match(typed).hasMatch();
}

void SegmentedTimeEdit::stepSegment(int delta)
{
    // A part out of range steps in from the end it goes towards.
    const auto wrap = [delta](int value, int span) {
        if (value >= span)
            return delta > 0 ? 0 : span - 1;
        const int next = value + delta;
        return ((next % span) + span) % span;
    };
    if (currentSection() == HourSection)
        m_hour = wrap(m_hour, 24);
    else
        m_minute = wrap(m_minute, 60);
    commit();
}

void SegmentedTimeEdit::commit()
{
    const QString problem = m_hour > 23   ? tr("Hours run from 0 to 23")
                            : m_minute > 59 ? tr("Minutes run from 0 to 59")
                                            : QString();
    setProblem(problem);
    if (!problem.isEmpty())
        return;
    const QTime next(m_hour, m_minute);
    if (next == m_value)
        return;
    m_value = next;
    emit timeChanged(m_value);
}

} // namespace dulvo
