#pragma once

// The one source of "now", the time zone and the locale. Everything that reads
// the time or formats for the user goes through here so tests can fix them.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <optional>

namespace dulvo {

class Clock {
public:
    static QDateTime now();      // in the clock's time zone
    static qint64 nowMSecs();    // milliseconds since the epoch
    static QTimeZone timeZone();
    static QLocale locale();
    static QDate today();        // the local calendar day of now()

    // Local calendar helpers: days and months follow the clock's time zone.
    static QDate localDate(const QDateTime &t);
    static QDateTime startOfDay(const QDate &d);
    static QDateTime startOfDay(const QDateTime &t) { return startOfDay(localDate(t)); }
    static QDateTime fromMSecs(qint64 ms);

    // Test hooks.
    static void setNow(std::optional<QDateTime> fixed);
    static void advance(qint64 ms);   // moves a fixed now forward
    static void setTimeZone(std::optional<QTimeZone> zone);
    static void setLocale(std::optional<QLocale> locale);
    static void reset();
};

} // namespace dulvo
