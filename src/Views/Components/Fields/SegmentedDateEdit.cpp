#include "Views/Components/Fields/SegmentedDateEdit.h"

#include "Platform/Clock.h"
#include "Services/Common/DateRules.h"
#include "Services/Common/TextRules.h"

#include <QRegularExpression>

#include <algorithm>

namespace dulvo {

SegmentedDateEdit::SegmentedDateEdit(QWidget *parent)
    : SegmentedEdit({{2, 31}, {2, 12}, {4, 9999}}, u'/', QStringLiteral("/-. "), parent)
{
    keep(Clock::now());
    syncFromValue();
    showText();
}

void SegmentedDateEdit::keep(const QDateTime &value)
{
    m_value = value;
    m_acceptedDay = Clock::localDate(value);
    m_timeOfDay = value.toTimeZone(Clock::timeZone()).time();
    m_conversion = {Clock::LocalMoment::Kind::exact, value.toMSecsSinceEpoch(), 0, {}};
}

void SegmentedDateEdit::setDate(const QDateTime &value)
{
    if (!value.isValid() || value == m_value)
        return;
    keep(value);
    syncFromValue();
    setProblem(problemOfParts());
    selectSection(currentSection()); // drops a half-typed segment and shows the date
}

void SegmentedDateEdit::setCurrentSection(int section) { selectSection(section); }

void SegmentedDateEdit::leftField()
{
    // A half-typed segment shows what the value really is; parts that make
    // no date stay as typed, refused.
    if (isAcceptable())
        syncFromValue();
}

int SegmentedDateEdit::segmentValue(int section) const
{
    return section == DaySection ? m_day : section == MonthSection ? m_month : m_year;
}

void SegmentedDateEdit::enterDigit(int digit)
{
    const int s = currentSection();
    (s == DaySection ? m_day : s == MonthSection ? m_month : m_year) = takeDigit(digit).toInt();
    commit();
    showText();
}

void SegmentedDateEdit::syncFromValue()
{
    if (!m_acceptedDay.isValid())
        return;
    m_day = m_acceptedDay.day();
    m_month = m_acceptedDay.month();
    m_year = m_acceptedDay.year();
}

bool SegmentedDateEdit::takeWhole(const QString &typed)
{
    static const QRegularExpression dayFirst(QStringLiteral("^(\\d{1,2})[/. -](\\d{1,2})[/. -](\\d{4})$"));
    static const QRegularExpression yearFirst(QStringLiteral("^(\\d{4})[/.-](\\d{1,2})[/.-](\\d{1,2})$"));
    int day, month, year;
    if (const auto m = dayFirst.match(typed); m.hasMatch()) {
        day = m.captured(1).toInt();
        month = m.captured(2).toInt();
        year = m.captured(3).toInt();
    } else if (const auto m = yearFirst.match(typed); m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else {
        return false;
    }
    // Parts out of range are taken as typed, and refused.
    m_day = day;
    m_month = month;
    m_year = year;
    commit();
    return true;
}

bool SegmentedDateEdit::startsWhole(const QString &typed) const
{
    static const QRegularExpression dayFirst(QStringLiteral("^\\d{1,2}[/. -](\\d{1,2}([/. -]\\d{0,3})?)?$"));
    static const QRegularExpression yearFirst(QStringLiteral("^\\d{4}[/.-](\\d{1,2}([/.-]\\d?)?)?$"));
    static const QRegularExpression digits(QStringLiteral("^\\d{1,4}$"));
    if (dayFirst.match(typed).hasMatch() || yearFirst.match(typed).hasMatch())
        return true;
    // The first digits of an accepted year, typed first.
    if (!digits.match(typed).hasMatch())
        return false;
    for (int year = kFirstAcceptedYear; year <= kLastAcceptedYear; ++year)
        if (QString::number(year).startsWith(typed))
            return true;
    return false;
}

void SegmentedDateEdit::stepSegment(int delta)
{
    // A part out of range (a 31st of April, a day 0) steps in from the end
    // it goes towards: Up to the first, Down to the last.
    const auto wrap = [delta](int value, int low, int high) {
        if (value < low || value > high)
            return delta > 0 ? low : high;
        const int span = high - low + 1;
        return low + ((value + delta - low) % span + span) % span;
    };
    switch (currentSection()) {
    case DaySection: {
        const QDate first(m_year, m_month, 1);
        m_day = wrap(m_day, 1, first.isValid() ? first.daysInMonth() : 31);
        break;
    }
    case MonthSection:
        m_month = wrap(m_month, 1, 12);
        break;
    default:
        m_year = std::clamp(m_year + delta, kFirstAcceptedYear, kLastAcceptedYear);
        break;
    }
    commit();
}

void SegmentedDateEdit::setTimeOfDay(const QTime &time)
{
    if (!time.isValid())
        return;
    m_timeOfDay = time;
    const Clock::LocalMoment next = Clock::fromLocal(m_acceptedDay, time);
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
    if (m_day < 1)
        return tr("There is no day 0");
    if (m_day > 31)
        return tr("There is no %1 day").arg(ordinal(m_day));
    if (m_month < 1 || m_month > 12)
        return tr("Months run from 1 to 12");
    if (m_year < 1000)
        return tr("Type the year in four digits");
    if (!isAcceptedYear(m_year))
        return tr("The year must be from %1").arg(acceptedYearsText());
    if (!QDate(m_year, m_month, m_day).isValid())
        return tr("No such date: %1 %2 has %3 days")
            .arg(Clock::locale().standaloneMonthName(m_month, QLocale::LongFormat), formatInteger(m_year),
                 formatInteger(QDate(m_year, m_month, 1).daysInMonth()));
    return QString();
}

void SegmentedDateEdit::commit()
{
    const QDate day(m_year, m_month, m_day);
    QString problem = problemOfParts();
    Clock::LocalMoment next;
    if (problem.isEmpty()) {
        next = Clock::fromLocal(day, m_timeOfDay);
        if (next.kind == Clock::LocalMoment::Kind::daySkipped)
            problem = tr("The clocks skipped %1 in %2")
                          .arg(Clock::locale().toString(day, QLocale::LongFormat),
                               QString::fromUtf8(Clock::timeZone().id()));
    }
    setProblem(problem);
    if (!problem.isEmpty())
        return;
    m_acceptedDay = day;
    m_conversion = next;
    const QDateTime value = next.dateTime();
    if (value == m_value)
        return;
    m_value = value;
    emit dateChanged(m_value);
}

} // namespace dulvo
