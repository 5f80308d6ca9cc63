#include "Platform/Clock.h"

#include <algorithm>
#include <limits>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <time.h>

namespace dulvo {

namespace {

constexpr qint64 kMsPerDay = 86'400'000;
constexpr qint64 kJulianDayOfEpoch = 2440588; // 1970-01-01

// A time zone with its offsets from UTC over the years a date may hold (and
// a year either side), as the time-zone library gives them once.
struct KeptZone {
    QTimeZone zone;
    QByteArray id;
    qint64 coverFrom = 0; // the moments the table answers for
    qint64 coverTo = 0;
    int offsetBefore = 0;        // seconds, before the first change
    std::vector<qint64> changes; // moments at which the offset changes
    std::vector<int> offsets;    // the offset from each change on

    explicit KeptZone(const QTimeZone &z) : zone(z.isValid() ? z : QTimeZone::utc()), id(zone.id())
    {
        const QDateTime from(QDate(1898, 1, 1), QTime(0, 0), QTimeZone::utc());
        const QDateTime to(QDate(2103, 1, 1), QTime(0, 0), QTimeZone::utc());
        coverFrom = from.toMSecsSinceEpoch();
        coverTo = to.toMSecsSinceEpoch();
        offsetBefore = zone.offsetFromUtc(from);
        const auto add = [&](const QTimeZone::OffsetData &t) {
            const qint64 at = t.atUtc.toMSecsSinceEpoch();
            if (at > coverFrom && at < coverTo && (changes.empty() || at > changes.back())) {
                changes.push_back(at);
                offsets.push_back(t.offsetFromUtc);
            }
        };
        for (const QTimeZone::OffsetData &t : zone.transitions(from, to))
            add(t);
        // The changes a zone's rule makes after its last listed one (summer
        // time each year) are not in that list: asked one by one.
        QDateTime after = changes.empty() ? from : QDateTime::fromMSecsSinceEpoch(changes.back(), QTimeZone::utc());
        while (zone.hasTransitions()) {
            // (Asked from just after a change: from the change itself the
            // library answers nothing past its list.)
            const QTimeZone::OffsetData next = zone.nextTransition(after.addSecs(1));
            if (!next.atUtc.isValid() || next.atUtc <= after || next.atUtc >= to)
                break;
            add(next);
            after = next.atUtc;
        }
    }

    bool covers(qint64 ms) const { return ms >= coverFrom && ms < coverTo; }

    int offsetAt(qint64 ms) const
    {
        const auto it = std::upper_bound(changes.begin(), changes.end(), ms);
        return it == changes.begin() ? offsetBefore : offsets[std::size_t(it - changes.begin() - 1)];
    }

    QDate dateOf(qint64 ms) const
    {
        if (!covers(ms))
            return QDateTime::fromMSecsSinceEpoch(ms, zone).date();
        const qint64 local = ms + qint64(offsetAt(ms)) * 1000;
        const qint64 days = local >= 0 ? local / kMsPerDay : -((-local + kMsPerDay - 1) / kMsPerDay);
        return QDate::fromJulianDay(days + kJulianDayOfEpoch);
    }
};

std::optional<qint64> g_fixedNow;
std::optional<QLocale> g_locale;

// The kept zone; a thread takes its own reference when the generation moved.
std::mutex g_guard;
std::optional<QTimeZone> g_zone;           // a test's zone, under g_guard
std::shared_ptr<const KeptZone> g_kept;    // under g_guard
std::atomic<quint64> g_generation{1};
std::atomic<bool> g_fixedZone{false};
std::atomic<qint64> g_checkedAt{std::numeric_limits<qint64>::min() / 2};

qint64 monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void keepLocked(const QTimeZone &zone)
{
    g_kept = std::make_shared<const KeptZone>(zone);
    g_generation.fetch_add(1, std::memory_order_release);
}

// Under g_guard: asks the system (unless a test fixed the zone); true when
// the kept zone changed.
bool checkLocked()
{
    g_checkedAt.store(monotonicMs(), std::memory_order_relaxed);
    if (g_zone) {
        if (g_kept && g_kept->zone == *g_zone)
            return false;
        keepLocked(*g_zone);
        return true;
    }
    const QTimeZone system = QTimeZone::systemTimeZone();
    if (g_kept && g_kept->id == system.id())
        return false;
    keepLocked(system);
    return true;
}

const KeptZone &kept()
{
    thread_local quint64 seen = 0;
    thread_local std::shared_ptr<const KeptZone> mine;
    if (!g_fixedZone.load(std::memory_order_relaxed)
        && monotonicMs() - g_checkedAt.load(std::memory_order_relaxed) > Clock::kRecheckMs) {
        const std::lock_guard<std::mutex> lock(g_guard);
        if (monotonicMs() - g_checkedAt.load(std::memory_order_relaxed) > Clock::kRecheckMs)
            checkLocked();
    }
    const quint64 generation = g_generation.load(std::memory_order_acquire);
    if (generation != seen || !mine) {
        const std::lock_guard<std::mutex> lock(g_guard);
        if (!g_kept)
            checkLocked();
        mine = g_kept;
        seen = g_generation.load(std::memory_order_acquire);
    }
    return *mine;
}

} // namespace

qint64 Clock::nowMSecs()
{
    return g_fixedNow ? *g_fixedNow : QDateTime::currentMSecsSinceEpoch();
}

QDateTime Clock::now() { return fromMSecs(nowMSecs()); }

QTimeZone Clock::timeZone() { return kept().zone; }

bool Clock::checkTimeZone()
{
    const std::lock_guard<std::mutex> lock(g_guard);
    const bool had = g_kept != nullptr;
    return checkLocked() && had;
}

QLocale Clock::locale() { return g_locale ? *g_locale : QLocale(); }

QDateTime Clock::fromMSecs(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, kept().zone); }

QDate Clock::localDate(qint64 ms) { return kept().dateOf(ms); }

QDate Clock::localDate(const QDateTime &t) { return t.isValid() ? kept().dateOf(t.toMSecsSinceEpoch()) : QDate(); }

QDate Clock::today() { return localDate(nowMSecs()); }

QDateTime Clock::startOfDay(const QDate &d) { return d.startOfDay(kept().zone); }

Clock::Span Clock::localYears(int first, int last)
{
    thread_local quint64 seen = 0;
    thread_local int seenFirst = 0, seenLast = 0;
    thread_local Span span;
    const KeptZone &zone = kept();
    const quint64 generation = g_generation.load(std::memory_order_acquire);
    if (generation != seen || first != seenFirst || last != seenLast) {
        span.from = QDate(first, 1, 1).startOfDay(zone.zone).toMSecsSinceEpoch();
        span.to = QDate(last + 1, 1, 1).startOfDay(zone.zone).toMSecsSinceEpoch();
        seen = generation;
        seenFirst = first;
        seenLast = last;
    }
    return span;
}

void Clock::setNow(std::optional<QDateTime> fixed)
{
    g_fixedNow = fixed ? std::optional<qint64>(fixed->toMSecsSinceEpoch()) : std::nullopt;
}

void Clock::advance(qint64 ms)
{
    if (g_fixedNow)
        *g_fixedNow += ms;
}

void Clock::setTimeZone(std::optional<QTimeZone> zone)
{
    const std::lock_guard<std::mutex> lock(g_guard);
    g_zone = std::move(zone);
    g_fixedZone.store(g_zone.has_value(), std::memory_order_relaxed);
    keepLocked(g_zone ? *g_zone : QTimeZone::systemTimeZone());
    g_checkedAt.store(monotonicMs(), std::memory_order_relaxed);
}

void Clock::setLocale(std::optional<QLocale> locale) { g_locale = std::move(locale); }

void Clock::reset()
{
    g_fixedNow.reset();
    setTimeZone(std::nullopt);
    g_locale.reset();
}

} // namespace dulvo
