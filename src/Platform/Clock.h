#pragma once

// The one source of "now", the time zone and the locale. Everything that reads
// the time or formats for the user goes through here so tests can fix them.
//
// The clock keeps the time zone: it asks the system at most every few
// seconds (and when WallClockWatcher checks), and keeps the zone's offsets
// from UTC for the years the app's dates may hold as a table. The local
// calendar day of a moment (localDate) and the span of local years
// (localYears) are then arithmetic on that table: no time-zone library, no
// file and no lock, so code may ask once per record from any thread.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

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
QDate localDate(const QDateTime &t);
QDate localDate(qint64 msecsSinceEpoch);
QDateTime startOfDay(const QDate &d);
inline QDateTime startOfDay(const QDateTime &t) { return startOfDay(localDate(t)); }
QDateTime fromMSecs(qint64 ms);

// The moments whose local calendar day lies in the years `first` to `last`
// of the kept zone: from the start of 1 January of `first` up to, not
// including, the start of 1 January of `last + 1`.
struct Span {
    qint64 from = 0;
    qint64 to = 0;
    bool contains(qint64 ms) const { return ms >= from && ms < to; }
};
Span localYears(int first, int last);

// Test hooks.
void setNow(std::optional<QDateTime> fixed);
void advance(qint64 ms);   // moves a fixed now forward
void setTimeZone(std::optional<QTimeZone> zone);
void setLocale(std::optional<QLocale> locale);
void reset();

} // namespace Clock

} // namespace dulvo
