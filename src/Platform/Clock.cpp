#include "Platform/Clock.h"

#include <mutex>

namespace dulvo {

namespace {
std::optional<qint64> g_fixedNow;
std::optional<QTimeZone> g_zone;
std::optional<QLocale> g_locale;
} // namespace

qint64 Clock::nowMSecs()
{
    return g_fixedNow ? *g_fixedNow : QDateTime::currentMSecsSinceEpoch();
}

QDateTime Clock::now() { return fromMSecs(nowMSecs()); }

QTimeZone Clock::timeZone()
{
    if (g_zone)
        return *g_zone;
    // Asking the system costs a file lookup; the answer is kept for a minute,
    // so a change of zone is still followed while the app runs. Imports and
    // exports ask from their worker threads too.
    static std::mutex guard;
    const std::lock_guard<std::mutex> lock(guard);
    static QTimeZone cached;
    static qint64 checkedAt = 0;
    static bool checked = false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!checked || now - checkedAt > 60'000 || now < checkedAt) {
        checked = true;
        cached = QTimeZone::systemTimeZone();
        checkedAt = now;
    }
    return cached;
}

QLocale Clock::locale() { return g_locale ? *g_locale : QLocale(); }

QDateTime Clock::fromMSecs(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, timeZone()); }

QDate Clock::localDate(const QDateTime &t) { return t.toTimeZone(timeZone()).date(); }

QDate Clock::today() { return localDate(now()); }

QDateTime Clock::startOfDay(const QDate &d) { return d.startOfDay(timeZone()); }

void Clock::setNow(std::optional<QDateTime> fixed)
{
    g_fixedNow = fixed ? std::optional<qint64>(fixed->toMSecsSinceEpoch()) : std::nullopt;
}

void Clock::advance(qint64 ms)
{
    if (g_fixedNow)
        *g_fixedNow += ms;
}

void Clock::setTimeZone(std::optional<QTimeZone> zone) { g_zone = std::move(zone); }

void Clock::setLocale(std::optional<QLocale> locale) { g_locale = std::move(locale); }

void Clock::reset()
{
    g_fixedNow.reset();
    g_zone.reset();
    g_locale.reset();
}

} // namespace dulvo
