#pragma once

// The one source of "now", the time zone and the locale. Everything that reads
// the time or formats for the user goes through here so tests can fix them.
//
// The clock keeps the time zone: it asks the system at most every few
// seconds (and when WallClockWatcher checks), and keeps the zone's offsets
// from UTC for the years the app's dates may hold as a table. The local
// calendar day of a moment (localDate) and the span of local years
// (localYears) are then arithmetic on that table, with no time-zone library
// and no file, so code may ask once per record from any thread. The same
// table turns a local day and time into a moment (fromLocal).
//
// Threads: each thread keeps its own reference to the kept table and reads
// it without a lock. The clock's one lock (g_guard in Clock.cpp) is taken
// only when the zone is rechecked (by a thread that finds the last answer
// older than kRecheckMs, unless a test fixed the zone; and in
// checkTimeZone()), when it is changed (setTimeZone()), and by each thread
// once after the kept zone changed, and at its first ask, to take the new
// table. A kept table is never altered: a new zone is a new table, and the
// old one lives while a thread still holds it.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <limits>
#include <optional>

namespace dulvo {

namespace Clock {

QDateTime now();      // in the clock's time zone
qint64 nowMSecs();    // milliseconds since the epoch
QTimeZone timeZone(); // the kept zone
QLocale locale();
QDate today();        // the local calendar day of now()

// Asks the system for its time zone now; true when the kept zone changed
// (WallClockWatcher calls it every few seconds; between two calls the
// clock asks by itself when its answer is older than kRecheckMs).
bool checkTimeZone();
inline constexpr qint64 kRecheckMs = 2000;

// Local calendar helpers: days and months follow the clock's time zone.
// A moment that is no date (QDateTime's invalid one, kNoMoment) has no day.
QDate localDate(const QDateTime &t);
QDate localDate(qint64 msecsSinceEpoch);
QDateTime fromMSecs(qint64 ms);

// A local calendar day and time of day as a moment: the one conversion
// every editor, import and reminder uses (fromLocal). It never yields an
// invalid moment, and says how it took the day and time:
//   - a time of day in a gap the clocks skip moves forward by the gap
//     (02:30 is 03:30 where the clocks go from 02:00 to 03:00), and says so;
//   - a time of day the clocks pass twice is its first passing;
//   - a day with no midnight starts at its first moment;
//   - a day the zone skipped whole (31 December 1994 in Pacific/Kiritimati,
//     30 December 2011 in Pacific/Apia) is refused (daySkipped): editors
//     refuse it with that reason, imports name it and leave it out.
// Worked out on the kept zone's table, like localDate(): cheap enough to
// ask once per record of an import, from any thread.
struct LocalMoment {
    enum class Kind {
        exact,        // the day and time as given
        movedForward, // in a gap the clocks skip: moved on by the gap
        daySkipped,   // the zone skipped the whole day
        noDay,        // not a date
    };
    Kind kind = Kind::noDay;
    qint64 ms = 0;      // the moment, when valid(); daySkipped: the first moment after the day
    qint64 movedMs = 0; // movedForward: how far the time of day moved on
    QTime skippedFrom;  // movedForward: the local time at which the clocks skip
    bool valid() const { return kind == Kind::exact || kind == Kind::movedForward; }
    // In the kept zone; invalid unless valid().
    QDateTime dateTime() const;
};
LocalMoment fromLocal(const QDate &day, const QTime &time);

// The first moment of local calendar day `d` (fromLocal at midnight). For a
// day the zone skipped, the first moment after it, where the next day
// starts: never invalid for a valid day.
QDateTime startOfDay(const QDate &d);
inline QDateTime startOfDay(const QDateTime &t) { return startOfDay(localDate(t)); }

// The moments whose local calendar day lies in the years `first` to `last`
// of the kept zone: from the start of 1 January of `first` up to, not
// including, the start of 1 January of `last + 1`.
struct Span {
    qint64 from = 0;
    qint64 to = 0;
    bool contains(qint64 ms) const { return ms >= from && ms < to; }
};
Span localYears(int first, int last);

// What a date-time field holds for an invalid QDateTime until the save that
// refuses it (RecordBase.h); no day and no moment of any zone.
inline constexpr qint64 kNoMoment = std::numeric_limits<qint64>::min();

// Test hooks.
void setNow(std::optional<QDateTime> fixed);
void advance(qint64 ms);   // moves a fixed now forward
void setTimeZone(std::optional<QTimeZone> zone);
void setLocale(std::optional<QLocale> locale);
void reset();

} // namespace Clock

} // namespace dulvo
