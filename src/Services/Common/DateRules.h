#pragma once

// The calendar days the app takes, typed into a date field or read from a
// file (import, backup archive, companion message): a real date whose year
// lies from 1900 to 2100. A year outside (a year typed as "26", a spreadsheet
// date read as year 21) is refused like an impossible date.

#include <QDate>
#include <QString>

namespace dulvo {

inline constexpr int kFirstAcceptedYear = 1900;
inline constexpr int kLastAcceptedYear = 2100;

inline bool isAcceptedYear(int year) { return year >= kFirstAcceptedYear && year <= kLastAcceptedYear; }
inline bool isAcceptedDay(QDate day) { return day.isValid() && isAcceptedYear(day.year()); }

// "1900 to 2100", for the reasons that name the range.
inline QString acceptedYearsText()
{
    return QStringLiteral("%1 to %2").arg(kFirstAcceptedYear).arg(kLastAcceptedYear);
}

} // namespace dulvo
