#pragma once

// The one source of "now", the time zone and the locale. Everything that reads
// the time or formats for the user goes through here so tests can fix them.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <optional>

namespace dulvo {

namespace Clock {

QDateTime now();      // in the clock's time zone
qint64 nowMSecs();    // milliseconds since the epoch
QTimeZone timeZone();
QLocale locale();
QDate today();        // the local calendar day of now()

// Local calendar helpers: days and months follow the clock's time zone.
QDate localDate(const QDateTime &t);
QDateTime startOfDay(const QDate &d);
inline QDateTime startOfDay(const QDateTime &t) { return startOfDay(localDate(t)); }
QDateTime fromMSecs(qint64 ms);

// Test hooks.
void setNow(std::optional<QDateTime> fixed);
void advance(qint64 ms);   // moves a fixed now forward
void setTimeZone(std::optional<QTimeZone> zone);
void setLocale(std::optional<QLocale> locale);
void reset();

} // namespace Clock

} // namespace dulvo
