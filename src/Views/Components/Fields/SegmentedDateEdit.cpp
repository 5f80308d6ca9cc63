#include "Views/Components/Fields/SegmentedDateEdit.h"

#include "Platform/Clock.h"
#include "Services/Common/DateRules.h"
#include "Services/Common/TextRules.h"

#include <algorithm>

namespace dulvo {

SegmentedDateEdit::SegmentedDateEdit(QWidget *parent)
    : SegmentedEdit(SegmentFormat::date(), {1, 1, 2000}, u'/', parent)
{
    keep(Clock::now());
    syncFromValue();
}

void SegmentedDateEdit::keep(const QDateTime &value)
{
    m_value = value;
    m_given = value;
    m_acceptedDay = Clock::localDate(value);
    m_timeOfDay = value.toTimeZone(Clock::timeZone()).time();
    m_conversion = {Clock::LocalMoment::Kind::exact, value.toMSecsSinceEpoch(), 0, {}};
}

Clock::LocalMoment SegmentedDateEdit::moment(const QDate &day, const QTime &time) const
{
    // The day and time of the value given are that value, in the passing of
    // a repeated hour it had (01:30 on the night the clocks go back comes
    // twice); any other day or time is converted.
    if (m_given.isValid() && day == Clock::localDate(m_given)
        && time == m_given.toTimeZone(Clock::timeZone()).time())
        return {Clock::LocalMoment::Kind::exact, m_given.toMSecsSinceEpoch(), 0, {}};
    return Clock::fromLocal(day, time);
}

void SegmentedDateEdit::setDate(const QDateTime &value)
{
    if (!value.isValid() || value == m_value)
        return;
    keep(value);
    syncFromValue(); // drops a half-typed segment and shows the date
    setProblem(problemOfParts());
}

void SegmentedDateEdit::setCurrentSection(int section) { selectSection(section); }

void SegmentedDateEdit::leftField()
{
    // A half-typed segment shows what the value really is; parts that make
    // no date stay as typed, refused.
    if (isAcceptable())
        syncFromValue();
}

void SegmentedDateEdit::syncFromValue()
{
    if (!m_acceptedDay.isValid())
        return;
    setSegmentValues({m_acceptedDay.day(), m_acceptedDay.month(), m_acceptedDay.year()});
}

std::vector<int> SegmentedDateEdit::stepped(int section, int delta) const
{
    // A part out of range (a 31st of April, a day 0) steps in from the end
    // it goes towards: Up to the first, Down to the last.
    const auto wrap = [delta](int value, int low, int high) {
        if (value < low || value > high)
            return delta > 0 ? low : high;
        const int span = high - low + 1;
        return low + ((value + delta - low) % span + span) % span;
    };
    std::vector<int> values = segmentValues();
    switch (section) {
    case DaySection: {
        const QDate first(year(), month(), 1);
        values[DaySection] = wrap(day(), 1, first.isValid() ? first.daysInMonth() : 31);
        break;
    }
    case MonthSection:
        values[MonthSection] = wrap(month(), 1, 12);
        break;
    default:
        values[YearSection] = std::clamp(year() + delta, kFirstAcceptedYear, kLastAcceptedYear);
        break;
    }
    return values;
}

void SegmentedDateEdit::setTimeOfDay(const QTime &time)
{
    if (!time.isValid())
        return;
    m_timeOfDay = time;
    const Clock::LocalMoment next = moment(m_acceptedDay, time);
    if (!next.valid())
        return; // a day skipped in a zone taken since: the next day typed mends it
    m_conversion = next;
    m_value = next.dateTime();
}

// "1st", "22nd", "32nd", "111th": how a day is counted in English.
static QString ordinal(int n)
{
    const int tens = n % 100;
    const int units = n % 10;
    const char *suffix = (tens >= 11 && tens <= 13) ? "th"
                         : units == 1              ? "st"
                         : units == 2              ? "nd"
                         : units == 3              ? "rd"
                                                   : "th";
    return QString::number(n) + QLatin1String(suffix);
}

QString SegmentedDateEdit::problemOfParts() const
{
    if (day() < 1)
        return tr("There is no day 0");
    if (day() > 31)
        return tr("There is no %1 day").arg(ordinal(day()));
    if (month() < 1 || month() > 12)
        return tr("Months run from 1 to 12");
    if (year() < 1000)
        return tr("Type the year in four digits");
    if (!isAcceptedYear(year()))
        return tr("The year must be from %1").arg(acceptedYearsText());
    if (!QDate(year(), month(), day()).isValid())
        return tr("No such date: %1 %2 has %3 days")
            .arg(Clock::locale().standaloneMonthName(month(), QLocale::LongFormat), formatInteger(year()),
                 formatInteger(QDate(year(), month(), 1).daysInMonth()));
    return QString();
}

void SegmentedDateEdit::commit()
{
    const QDate typed(year(), month(), day());
    QString problem = problemOfParts();
    Clock::LocalMoment next;
    if (problem.isEmpty()) {
        next = moment(typed, m_timeOfDay);
        if (next.kind == Clock::LocalMoment::Kind::daySkipped)
            problem = tr("The clocks skipped %1 in %2")
                          .arg(Clock::locale().toString(typed, QLocale::LongFormat),
                               QString::fromUtf8(Clock::timeZone().id()));
    }
    setProblem(problem);
    if (!problem.isEmpty())
        return;
    m_acceptedDay = typed;
    m_conversion = next;
    const QDateTime value = next.dateTime();
    if (value == m_value)
        return;
    m_value = value;
    emit dateChanged(m_value);
}

} // namespace dulvo
