#pragma once

// The calendar days the app takes, typed into a date field or read from an
// imported file: a real date whose year lies from 1900 to 2100. A year
// outside (a year typed as "26", a spreadsheet date read as year 21) is
// refused like an impossible date. Such a day becomes a moment through
// Clock::fromLocal(), which refuses a day the zone skipped.
//
// What a user types or a file holds is a local calendar day, judged in the
// clock's time zone: the day the app shows. The store, the archive and the
// envelope judge a moment whatever the zone (bounds::isAcceptedMoment, of
// those years in some zone), so every moment made from an accepted local
// day is kept, and what one zone stored another restores and syncs.

#include "Models/FieldBounds.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace dulvo {

inline constexpr int kFirstAcceptedYear = int(bounds::kFirstYear);
inline constexpr int kLastAcceptedYear = int(bounds::kLastYear);

inline bool isAcceptedYear(int year) { return year >= kFirstAcceptedYear && year <= kLastAcceptedYear; }
inline bool isAcceptedDay(QDate day) { return day.isValid() && isAcceptedYear(day.year()); }

// "1900 to 2100", for the reasons that name the range.
inline QString acceptedYearsText()
{
    return QStringLiteral("%1 to %2").arg(kFirstAcceptedYear).arg(kLastAcceptedYear);
}

} // namespace dulvo
