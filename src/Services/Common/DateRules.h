#pragma once

// The calendar days the app takes, typed into a date field or read from a
// file (import, backup archive, companion message): a real date whose year
// lies from 1900 to 2100. A year outside (a year typed as "26", a spreadsheet
// date read as year 21) is refused like an impossible date.

//
// A stored moment (a date field's value) is judged by its local calendar day
// in the clock's time zone, the day the app shows: isAcceptedMoment(), the
// same in every zone as the save check's rule (Models/FieldBounds.h).

#include "Models/FieldBounds.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace dulvo {

inline constexpr int kFirstAcceptedYear = int(bounds::kFirstYear);
inline constexpr int kLastAcceptedYear = int(bounds::kLastYear);

inline bool isAcceptedYear(int year) { return year >= kFirstAcceptedYear && year <= kLastAcceptedYear; }
inline bool isAcceptedDay(QDate day) { return day.isValid() && isAcceptedYear(day.year()); }
inline bool isAcceptedMoment(const QDateTime &t) { return t.isValid() && bounds::isAcceptedMoment(t.toMSecsSinceEpoch()); }

// "1900 to 2100", for the reasons that name the range.
inline QString acceptedYearsText()
{
    return QStringLiteral("%1 to %2").arg(kFirstAcceptedYear).arg(kLastAcceptedYear);
}

} // namespace dulvo
