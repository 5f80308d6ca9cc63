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

    quint64 generation = 0;      // Clock's generation when this zone was kept

    KeptZone(const QTimeZone &z, quint64 gen)
        : zone(z.isValid() ? z : QTimeZone::utc()), id(zone.id()), generation(gen)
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

    // The offset at `ms`, beyond the table too (asked of the library there).
    int offsetAtAny(qint64 ms) const
    {
        if (covers(ms))
            return offsetAt(ms);
        return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, utc()));
    }

    QDate dateOf(qint64 ms) const
    {
        if (ms == Clock::kNoMoment)
            return {};
        if (!covers(ms))
            return QDateTime::fromMSecsSinceEpoch(ms, zone).date();
        const qint64 local = ms + qint64(offsetAt(ms)) * 1000;
        const qint64 days = local >= 0 ? local / kMsPerDay : -((-local + kMsPerDay - 1) / kMsPerDay);
        return QDate::fromJulianDay(days + kJulianDayOfEpoch);
    }

    // A change of offset: at a moment, from one offset to another (seconds).
    struct Change {
        qint64 at = 0;
        int before = 0;
        int after = 0;
    };

    // The changes after `from` up to `to`, in order, at most `cap` of them.
    int changesIn(qint64 from, qint64 to, Change *out, int cap) const
    {
        int n = 0;
        if (covers(from) && covers(to)) {
            for (auto it = std::upper_bound(changes.begin(), changes.end(), from);
                 it != changes.end() && *it <= to && n < cap; ++it) {
                const std::size_t i = std::size_t(it - changes.begin());
                out[n++] = {*it, i == 0 ? offsetBefore : offsets[i - 1], offsets[i]};
            }
            return n;
        }
        int before = offsetAtAny(from);
        for (const QTimeZone::OffsetData &t : zone.transitions(QDateTime::fromMSecsSinceEpoch(from + 1, utc()),
                                                               QDateTime::fromMSecsSinceEpoch(to, utc()))) {
            if (n == cap)
                break;
            out[n++] = {t.atUtc.toMSecsSinceEpoch(), before, t.offsetFromUtc};
            before = t.offsetFromUtc;
        }
        return n;
    }

    // A local wall-clock time (milliseconds as if it were UTC) as a moment:
    // the earliest moment showing it, or, where the clocks skip it, the
    // moment it names with the offset before the gap (later by the gap), and
    // the change that makes the gap.
    struct Resolved {
        qint64 at = 0;
        std::optional<Change> gap;
    };
    Resolved resolve(qint64 local) const
    {
        // Offsets stay within a day of UTC: the changes that can matter lie
        // within this reach either side.
        constexpr qint64 kReach = 30LL * 3600 * 1000;
        Change near[8];
        const int n = changesIn(local - kReach, local + kReach, near, 8);
        std::optional<qint64> best;
        const auto tryOffset = [&](int offset) {
            const qint64 at = local - qint64(offset) * 1000;
            if (offsetAtAny(at) == offset && (!best || at < *best))
                best = at;
        };
        const int first = n > 0 ? near[0].before : offsetAtAny(local - kReach);
        tryOffset(first);
        for (int i = 0; i < n; ++i)
            tryOffset(near[i].after);
        if (best)
            return {*best, std::nullopt};
        for (int i = 0; i < n; ++i) {
            const Change &c = near[i];
            if (c.after > c.before && local >= c.at + qint64(c.before) * 1000 && local < c.at + qint64(c.after) * 1000)
                return {local - qint64(c.before) * 1000, c};
        }
        return {local - qint64(first) * 1000, std::nullopt}; // no offset shows it and no gap holds it: none seen
    }

    static QTime timeOfDay(qint64 local)
    {
        const qint64 rest = ((local % kMsPerDay) + kMsPerDay) % kMsPerDay;
        return QTime::fromMSecsSinceStartOfDay(int(rest));
    }

    // The first moment of the local day starting at wall-clock `dayStart`;
    // for a day skipped whole, the first moment after it.
    Clock::LocalMoment startOf(qint64 dayStart) const
    {
        using Kind = Clock::LocalMoment::Kind;
        const Resolved r = resolve(dayStart);
        if (!r.gap)
            return {Kind::exact, r.at, 0, {}};
        // Midnight lies in a gap: the day starts where the clocks land.
        const Change &c = *r.gap;
        const qint64 lands = c.at + qint64(c.after) * 1000;
        const QTime from = timeOfDay(c.at + qint64(c.before) * 1000);
        if (lands >= dayStart + kMsPerDay)
            return {Kind::daySkipped, c.at, 0, from};
        return {Kind::movedForward, c.at, lands - dayStart, from};
    }

    Clock::LocalMoment fromLocal(const QDate &day, const QTime &time) const
    {
        using Kind = Clock::LocalMoment::Kind;
        // Well within the range of milliseconds in 64 bits.
        if (!day.isValid() || day.year() < -100000 || day.year() > 100000)
            return {};
        const qint64 dayStart = (day.toJulianDay() - kJulianDayOfEpoch) * kMsPerDay;
        const Clock::LocalMoment start = startOf(dayStart);
        const int sinceMidnight = time.isValid() ? time.msecsSinceStartOfDay() : 0;
        if (start.kind == Kind::daySkipped || sinceMidnight == 0)
            return start;
        const Resolved r = resolve(dayStart + sinceMidnight);
        if (!r.gap)
            return {Kind::exact, r.at, 0, {}};
        const Change &c = *r.gap;
        return {Kind::movedForward, r.at, qint64(c.after - c.before) * 1000, timeOfDay(c.at + qint64(c.before) * 1000)};
    }

private:
    // Made once: QTimeZone::utc() looks the zone up by its name each time.
    static const QTimeZone &utc()
    {
        static const QTimeZone kUtc = QTimeZone::utc();
        return kUtc;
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
    const quint64 next = g_generation.load(std::memory_order_relaxed) + 1;
    g_kept = std::make_shared<const KeptZone>(zone, next);
    g_generation.store(next, std::memory_order_release);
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

QDateTime Clock::fromMSecs(qint64 ms)
{
    return ms == kNoMoment ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms, kept().zone);
}

QDate Clock::localDate(qint64 ms) { return kept().dateOf(ms); }

QDate Clock::localDate(const QDateTime &t) { return t.isValid() ? kept().dateOf(t.toMSecsSinceEpoch()) : QDate(); }

QDate Clock::today() { return localDate(nowMSecs()); }

QDateTime Clock::LocalMoment::dateTime() const { return valid() ? fromMSecs(ms) : QDateTime(); }

Clock::LocalMoment Clock::fromLocal(const QDate &day, const QTime &time) { return kept().fromLocal(day, time); }

QDateTime Clock::startOfDay(const QDate &d)
{
    const KeptZone &zone = kept();
    const LocalMoment start = zone.fromLocal(d, QTime(0, 0));
    if (start.kind == LocalMoment::Kind::noDay)
        return {};
    return QDateTime::fromMSecsSinceEpoch(start.ms, zone.zone); // a skipped day's: the moment after it
}

Clock::Span Clock::localYears(int first, int last)
{
    thread_local quint64 seen = 0;
    thread_local int seenFirst = 0, seenLast = 0;
    thread_local Span span;
    // The span belongs to the very zone it was worked out in: a zone kept
    // meanwhile has a generation of its own.
    const KeptZone &zone = kept();
    if (zone.generation != seen || first != seenFirst || last != seenLast) {
        span.from = zone.fromLocal(QDate(first, 1, 1), QTime(0, 0)).ms;
        span.to = zone.fromLocal(QDate(last + 1, 1, 1), QTime(0, 0)).ms;
        seen = zone.generation;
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
