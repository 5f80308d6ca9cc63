/*
 * Scores a vehicle's condition from its records: nine components of 0 to 100 and a weighted
 * overall figure. One moment serves as "now" for the whole report, so its parts agree with each
 * other. Compliance is judged by expiry dates, the service intervals by the latest matching
 * maintenance event, and the diagnostics by their readings. The intervals and diagnostics count
 * days and months through one shared Elapsed, which also collects when such a count next turns, so
 * that moment may be read only after they have run. An interval or diagnostic without data gets a
 * fixed middling score instead of dropping out.
 */
#include "Services/Health/HealthCalculator.h"

#include "Models/MaintenanceJobCatalog.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/NextClockChange.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/TextRules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace dulvo {

namespace {

using Kind = HealthComponent::Kind;

// Indexed by the numeric value of the kind, so the order must follow that enum. The weights add up
// to 1, which is why nine scores of 100 give an overall of 100; changing one means adjusting
// another.
constexpr std::array<double, kHealthComponentCount> kWeights = {0.28, 0.16, 0.10, 0.06, 0.06,
                                                                0.10, 0.10, 0.08, 0.06};

// Nearest whole number, halves away from zero; a value that is not finite or
// does not fit a 64-bit integer gives 0.
qint64 roundedWhole(double v)
{
    if (!std::isfinite(v))
        return 0;
    // The limit lies just inside the 64-bit range of about 9.22e18, because converting a double
    // beyond that range is undefined behaviour.
    const double r = std::round(v);
    if (r <= -9.2e18 || r >= 9.2e18)
        return 0;
    return static_cast<qint64>(r);
}

// Clamps before narrowing, so a large 64-bit score cannot wrap when it becomes an int.
int clampScore(qint64 score) { return static_cast<int>(std::clamp<qint64>(score, 0, 100)); }

HealthComponent makeComponent(Kind kind)
{
    HealthComponent c;
    // The identifier is random, so two evaluations of the same vehicle give components with
    // different ids.
    c.id = QUuid::createUuid();
    c.kind = kind;
    return c;
}

// Whole calendar days or months from `from` to `to` in the clock's time zone,
// counted the way a calendar counts elapsed units: a unit is whole once the
// same time of day (or day of month) has been reached. Negative when `from`
// lies after `to`; 0 when either moment is invalid.
qint64 wholeDays(const QDateTime &from, const QDateTime &to)
{
    if (!from.isValid() || !to.isValid())
        return 0;
    // Swapping the moments leaves the loop below with a forward span only; the recursion goes one
    // level deep.
    if (from > to)
        return -wholeDays(to, from);
    const QTimeZone zone = Clock::timeZone();
    const QDateTime a = from.toTimeZone(zone);
    const QDateTime b = to.toTimeZone(zone);
    // Counting dates alone can be one too many. Monday 18:00 to Wednesday 09:00 starts at 2, but
    // Monday 18:00 plus 2 days is later than the end, so the loop brings it down to 1.
    qint64 d = a.date().daysTo(b.date());
    while (d > 0 && a.addDays(d) > b)
        --d;
    return d;
}

qint64 wholeMonths(const QDateTime &from, const QDateTime &to)
{
    if (!from.isValid() || !to.isValid())
        return 0;
    if (from > to)
        return -wholeMonths(to, from);
    const QTimeZone zone = Clock::timeZone();
    const QDateTime a = from.toTimeZone(zone);
    const QDateTime b = to.toTimeZone(zone);
    // The same approach with months: 15 January to 14 March starts at 2, and as 15 March is past
    // the end the result is 1. Each try adds to the original start, not to a shortened one, since
    // addMonths() moves 31 January to the last day of February and the 31st would then be lost.
    qint64 m = (qint64(b.date().year()) - a.date().year()) * 12 + (b.date().month() - a.date().month());
    // addMonths() takes an int, so a span that does not fit one counts as 0.
    if (m > std::numeric_limits<int>::max())
        return 0;
    while (m > 0 && a.addMonths(static_cast<int>(m)) > b)
        --m;
    return m;
}

// "Now" for one evaluation, and the first moment after it at which one of
// the day or month counts read from it turns.
class Elapsed {
public:
    explicit Elapsed(const QDateTime &now) : m_next(now) {}
    const QDateTime &now() const { return m_next.now(); }
    qint64 days(const QDateTime &from)
    {
        // The counting function handed over here must be the one used for the result, or the noted
        // moment would belong to a different count.
        m_next.noteCount(from, wholeDays);
        return wholeDays(from, now());
    }
    qint64 months(const QDateTime &from)
    {
        m_next.noteCount(from, wholeMonths);
        return wholeMonths(from, now());
    }
    QDateTime nextChange() const { return m_next.at(); }

private:
    NextClockChange m_next;
};

// ---- compliance ----------------------------------------------------------

QString requiredLabel(ComplianceType type)
{
    switch (type) {
    case ComplianceType::mot: return QStringLiteral("MOT");
    case ComplianceType::roadTax: return QStringLiteral("Road Tax");
    // The default stands for insurance; evaluateCompliance() asks only for the three required
    // types.
    default: return QStringLiteral("Insurance");
    }
}

// Local calendar days from `now` to a record's expiry, as
// ComplianceRecord::daysUntilExpiry counts them from the clock's today.
qint64 daysUntilExpiry(const ComplianceRecord &record, const QDateTime &now)
{
    const QDate today = Clock::localDate(now);
    const QDate expiry = Clock::localDate(record.expiryDate());
    return today.isValid() && expiry.isValid() ? today.daysTo(expiry) : 0;
}

// Starts at 100 and subtracts: 25 for a required type without a record, 30 for one that has
// expired, 12 for one inside its reminder period, and 5 for each expired record of another type.
// With the MOT expired and no road tax record the score is 100 - 30 - 25 = 45.
HealthComponent evaluateCompliance(const Vehicle &vehicle, const QDateTime &now)
{
    const auto records = vehicle.complianceRecords();
    qint64 score = 100;
    QStringList missingLabels;
    int expired = 0;
    int missing = 0;
    std::optional<QDateTime> nextExpiry;

    for (ComplianceType type : {ComplianceType::mot, ComplianceType::roadTax, ComplianceType::insurance}) {
        const ComplianceRecord *latest = nullptr;
        for (const ComplianceRecord *r : records) {
            // Only the record with the latest expiry stands for its type, so an expired MOT costs
            // nothing once a later one is there. On equal expiry dates the first one met stays.
            if (r->type() == type && (!latest || r->expiryDate() > latest->expiryDate()))
                latest = r;
        }
        if (!latest) {
            score -= 25;
            ++missing;
            missingLabels << QStringLiteral("No ") + requiredLabel(type);
            continue;
        }
        const qint64 d = daysUntilExpiry(*latest, now);
        // A record that expires today has d = 0 and is not yet expired; it can only cost the
        // reminder deduction.
        if (d < 0) {
            score -= 30;
            ++expired;
        } else if (d <= latest->reminderDays()) {
            score -= 12;
            // Set only by records inside their reminder period, which is why the text below can
            // say that all are valid when it is empty.
            if (!nextExpiry || latest->expiryDate() < *nextExpiry)
                nextExpiry = latest->expiryDate();
        }
    }
    for (const ComplianceRecord *r : records) {
        const ComplianceType t = r->type();
        if (t == ComplianceType::mot || t == ComplianceType::roadTax || t == ComplianceType::insurance)
            continue;
        // The other types are not reduced to their latest record; each record is judged on its
        // own.
        if (daysUntilExpiry(*r, now) < 0) {
            score -= 5;
            ++expired;
        }
    }

    HealthComponent c = makeComponent(Kind::compliance);
    c.score = clampScore(score);
    const QString nextText = nextExpiry ? QStringLiteral("Next expiry: ") + abbreviatedDate(*nextExpiry)
                                        : QStringLiteral("All valid");
    // The status follows from the worst finding, not from the score bands: a single expired record
    // of another type leaves a score of 95 and still gives overdue.
    if (expired > 0) {
        c.status = HealthStatus::overdue;
        c.extraNote = formatInteger(expired) + QStringLiteral(" expired record")
            + (expired == 1 ? QString() : QStringLiteral("s"));
    } else if (missing > 0) {
        c.status = HealthStatus::poor;
        c.extraNote = missingLabels.join(QStringLiteral(", "));
    } else if (c.score < 70) {
        // Reached with nothing expired or missing, so only reminders have been deducted: three of
        // them give 64 and land here, while two give 76 and count as fair.
        c.status = HealthStatus::poor;
        c.extraNote = nextText;
    } else if (nextExpiry) {
        c.status = HealthStatus::fair;
        c.extraNote = nextText;
    } else {
        c.status = HealthStatus::good;
        c.extraNote = nextText;
    }
    return c;
}

// ---- service intervals ---------------------------------------------------

qint64 intervalScore(double r)
{
    // Here r is the share of the interval already used. The score falls in straight pieces that
    // meet at 80 for r = 0.8 and at 60 for r = 1.0; the negative divisors make the slopes point
    // down. So r = 0.65 gives 90 and r = 1.15 gives 45. The last piece heads for 30, but from 1.3
    // on the score drops to a flat 20.
    if (r < 0.5)
        return 100;
    if (r < 0.8)
        return roundedWhole(100 + (r - 0.5) / (-0.3) * 20);
    if (r < 1.0)
        return roundedWhole(80 + (r - 0.8) / (-0.2) * 20);
    if (r < 1.3)
        return roundedWhole(60 + (r - 1.0) / (-0.3) * 30);
    return 20;
}

// A maintenance record with what the intervals ask of it, worked out once for
// all of them.
struct TaggedEvent {
    const MaintenanceEvent *event;
    HealthJobTags tags;
    qint64 date;
};

std::vector<TaggedEvent> taggedEvents(const Vehicle &vehicle)
{
    std::vector<TaggedEvent> out;
    for (const MaintenanceEvent *e : vehicle.maintenanceEvents())
        if (e->status() != MaintenanceEventStatus::appointment)
            out.push_back({e, e->healthTags(), e->date().toMSecsSinceEpoch()});
    return out;
}

// Finds the latest event with the tag and takes the larger of its distance share and its time
// share. With 10,000 miles and 12 months, an event 6,000 miles and 9 months ago gives 0.6 and
// 0.75, so r is 0.75 and the score 83.
HealthComponent evaluateInterval(Kind kind, HealthJobTag tag, const std::vector<TaggedEvent> &events,
                                 qint64 currentMileage, Elapsed &elapsed, std::optional<qint64> intervalMiles,
                                 std::optional<qint64> intervalMonths)
{
    const TaggedEvent *latest = nullptr;
    for (const TaggedEvent &e : events) {
        if (!e.tags.contains(tag))
            continue;
        if (!latest || e.date > latest->date)
            latest = &e;
    }
    const MaintenanceEvent *last = latest ? latest->event : nullptr;

    HealthComponent c = makeComponent(kind);
    c.intervalMiles = intervalMiles;
    c.intervalMonths = intervalMonths;
    if (!last) {
        // The interval fields are already filled in, so a component without a record still carries
        // what it would be measured against.
        c.score = 55;
        c.status = HealthStatus::missing;
        return c;
    }

    std::optional<double> r;
    // An interval of zero or less is skipped like an absent one, which also keeps it out of the
    // division.
    if (intervalMiles && *intervalMiles > 0) {
        // In floating point so that no pair of stored mileages can overflow;
        // a record above the current odometer counts as no distance.
        const double run = std::max(0.0, double(currentMileage) - double(last->mileage()));
        r = run / double(*intervalMiles);
    }
    if (intervalMonths && *intervalMonths > 0) {
        // An event dated after now gives a negative month count, which cannot raise r. Asking
        // Elapsed also registers when this count next turns.
        const double ratio = double(elapsed.months(last->date())) / double(*intervalMonths);
        r = r ? std::max(*r, ratio) : ratio;
    }

    const qint64 score = r ? intervalScore(*r) : 100;
    // Between the two limits the score decides, so overdue can come before 1.3: r = 1.21 scores
    // 39, which is already in that band.
    if (!r || *r < 0.5)
        c.status = HealthStatus::good;
    else if (*r >= 1.3)
        c.status = HealthStatus::overdue;
    else
        c.status = healthStatusForScore(score);
    c.score = clampScore(score);
    c.lastDate = last->date();
    c.lastMileage = last->mileage();
    return c;
}

// ---- diagnostics ---------------------------------------------------------

std::vector<const DiagnosticReading *> readingsOfKind(const Vehicle &vehicle, DiagnosticReadingKind kind)
{
    std::vector<const DiagnosticReading *> out;
    for (const DiagnosticReading *r : vehicle.diagnosticReadings()) {
        if (r->kind() == kind)
            out.push_back(r);
    }
    return out;
}

// The latest reading of each measuring point; among equal dates the first met stays.
std::map<DiagnosticComponent, const DiagnosticReading *>
latestByComponent(const std::vector<const DiagnosticReading *> &readings)
{
    std::map<DiagnosticComponent, const DiagnosticReading *> latest;
    for (const DiagnosticReading *r : readings) {
        // try_emplace() leaves an existing entry untouched and returns its position, so one lookup
        // serves both the first reading of a point and the comparison with a later one.
        auto [it, inserted] = latest.try_emplace(r->component(), r);
        if (!inserted && r->date() > it->second->date())
            it->second = r;
    }
    return latest;
}

template <class Map> const DiagnosticReading *newestOf(const Map &map)
{
    const DiagnosticReading *newest = nullptr;
    for (const auto &entry : map) {
        // On equal dates the entry that comes first in the map's key order stays; the overload for
        // a list keeps the first one listed.
        if (!newest || entry.second->date() > newest->date())
            newest = entry.second;
    }
    return newest;
}

const DiagnosticReading *newestOf(const std::vector<const DiagnosticReading *> &readings)
{
    const DiagnosticReading *newest = nullptr;
    for (const DiagnosticReading *r : readings) {
        if (!newest || r->date() > newest->date())
            newest = r;
    }
    return newest;
}

HealthComponent fallback(Kind kind, const char *note)
{
    HealthComponent c = makeComponent(kind);
    // The score of 65 would be fair by the bands, so the status is set by hand to show that
    // nothing was measured.
    c.score = 65;
    c.status = HealthStatus::missing;
    c.extraNote = QString::fromUtf8(note);
    return c;
}

// The reference reading supplies the date and mileage, but detail() prefers the note, so the note
// is the line it returns.
HealthComponent graded(Kind kind, qint64 score, const DiagnosticReading &reference, QString note)
{
    HealthComponent c = makeComponent(kind);
    c.status = healthStatusForScore(score);
    c.score = clampScore(score);
    c.lastDate = reference.date();
    c.lastMileage = reference.mileage();
    c.extraNote = std::move(note);
    return c;
}

bool isTyrePoint(DiagnosticComponent p)
{
    return p == DiagnosticComponent::tireFrontLeft || p == DiagnosticComponent::tireFrontRight
        || p == DiagnosticComponent::tireRearLeft || p == DiagnosticComponent::tireRearRight;
}

HealthComponent evaluateTirePressure(const Vehicle &vehicle, Elapsed &elapsed)
{
    // Only the four tyre points count: a pressure reading filed against any
    // other point cannot add a fifth corner.
    auto readings = readingsOfKind(vehicle, DiagnosticReadingKind::tirePressure);
    std::erase_if(readings, [](const DiagnosticReading *r) { return !isTyrePoint(r->component()); });
    const auto latest = latestByComponent(readings);
    const DiagnosticReading *ref = newestOf(latest);
    if (!ref)
        return fallback(Kind::tirePressure, "No pressure readings");

    const qint64 age = elapsed.days(ref->date());
    // A reading dated after now has a negative age and falls into the youngest band.
    const double base = age < 7 ? 100 : age < 30 ? 85 : age < 90 ? 70 : age < 180 ? 50 : 35;
    const qint64 n = static_cast<qint64>(latest.size());
    // Coverage makes up 40 % of the factor: one corner gives 0.7 and four give 1.0. Two corners
    // with the newest reading 10 days old score 85 × 0.8 = 68. The age comes from the newest
    // corner alone.
    const qint64 score = roundedWhole(base * (double(n) * 0.25 * 0.4 + 0.6));
    return graded(Kind::tirePressure, score, *ref,
                  formatInteger(n) + QStringLiteral("/4 corners · ") + formatInteger(age)
                      + QStringLiteral("d ago"));
}

HealthComponent evaluateLamps(const Vehicle &vehicle, Elapsed &elapsed)
{
    const auto latest = latestByComponent(readingsOfKind(vehicle, DiagnosticReadingKind::lampCheck));
    const DiagnosticReading *ref = newestOf(latest);
    if (!ref)
        return fallback(Kind::lamps, "No lamp checks");

    const qint64 total = static_cast<qint64>(latest.size());
    qint64 faulty = 0;
    qint64 working = 0;
    // A lamp whose status is in neither group counts in the total only, which lowers the score
    // when another lamp is faulty.
    for (const auto &entry : latest) {
        const DiagnosticStatus s = entry.second->status();
        if (s == DiagnosticStatus::faulty)
            ++faulty;
        else if (s == DiagnosticStatus::ok || s == DiagnosticStatus::replaced)
            ++working;
    }
    if (faulty > 0) {
        // A fault makes age irrelevant and caps the score at 60. With 7 of 8 lamps working, 52.5
        // rounds to 53; the floor is 20. The total is at least 1 here, since a reference reading
        // was found.
        const qint64 score = std::max<qint64>(20, roundedWhole(double(working) / double(total) * 60));
        return graded(Kind::lamps, score, *ref,
                      formatInteger(faulty) + QStringLiteral(" faulty · ") + formatInteger(working)
                          + QStringLiteral("/") + formatInteger(total) + QStringLiteral(" OK"));
    }
    const qint64 age = elapsed.days(ref->date());
    const qint64 score = age < 30 ? 100 : age < 90 ? 90 : age < 180 ? 75 : 60;
    return graded(Kind::lamps, score, *ref,
                  formatInteger(working) + QStringLiteral("/") + formatInteger(total)
                      + QStringLiteral(" lamps OK"));
}

HealthComponent evaluateBattery(const Vehicle &vehicle, Elapsed &elapsed)
{
    const DiagnosticReading *ref = newestOf(readingsOfKind(vehicle, DiagnosticReadingKind::batteryVoltage));
    // A value that is not finite counts as no value.
    const std::optional<double> value = ref ? ref->value() : std::nullopt;
    // Only the newest reading is considered; when it has no usable value, no older one is tried.
    if (!ref || !value || !std::isfinite(*value))
        return fallback(Kind::battery, "No voltage readings");

    const double v = *value;
    const double base = v >= 12.6 ? 100 : v >= 12.4 ? 80 : v >= 12.2 ? 60 : v >= 12.0 ? 40 : 20;
    const qint64 age = elapsed.days(ref->date());
    // Age scales the voltage score down: 12.45 V measured 100 days ago gives 80 × 0.75 = 60.
    const double factor = age < 30 ? 1.0 : age < 90 ? 0.9 : age < 180 ? 0.75 : 0.6;
    return graded(Kind::battery, roundedWhole(base * factor), *ref,
                  formatFixed(v, 2) + QStringLiteral(" V · ") + formatInteger(age) + QStringLiteral("d ago"));
}

HealthComponent evaluateACPressure(const Vehicle &vehicle, Elapsed &elapsed)
{
    const auto readings = readingsOfKind(vehicle, DiagnosticReadingKind::acPressure);
    const DiagnosticReading *ref = newestOf(readings);
    if (!ref)
        return fallback(Kind::acPressure, "No A/C readings");

    const qint64 months = elapsed.months(ref->date());
    const qint64 base = months < 6 ? 100 : months < 12 ? 85 : months < 24 ? 65 : 45;
    // Both ports are looked for among all readings of this kind, however old, while the age comes
    // from the newest one alone.
    const bool low = std::any_of(readings.begin(), readings.end(), [](const DiagnosticReading *r) {
        return r->component() == DiagnosticComponent::acLowSide;
    });
    const bool high = std::any_of(readings.begin(), readings.end(), [](const DiagnosticReading *r) {
        return r->component() == DiagnosticComponent::acHighSide;
    });
    if (low && high)
        return graded(Kind::acPressure, base, *ref,
                      QStringLiteral("Last test: ") + formatInteger(months) + QStringLiteral("mo ago"));
    // Without both ports a fifth is taken off: a test 8 months old scores 85 × 0.8 = 68.
    return graded(Kind::acPressure, roundedWhole(double(base) * 0.8), *ref,
                  QStringLiteral("Only one port tested"));
}

} // namespace

// at() throws std::out_of_range for a kind outside the table instead of reading past its end.
double healthWeight(HealthComponent::Kind kind) { return kWeights.at(static_cast<std::size_t>(kind)); }

// Takes the score before clamping; a value above 100 or below 0 simply falls into the top or
// bottom band.
HealthStatus healthStatusForScore(qint64 score)
{
    if (score >= 80)
        return HealthStatus::good;
    if (score >= 60)
        return HealthStatus::fair;
    if (score >= 40)
        return HealthStatus::poor;
    return HealthStatus::overdue;
}

QString HealthComponent::detail(const QString &mileageUnit) const
{
    // Compliance and the diagnostics set a note, so the date line further down is for the
    // intervals, and "No record" for an interval without an event.
    if (extraNote)
        return *extraNote;
    if (!lastDate)
        return QStringLiteral("No record");
    QString line = QStringLiteral("Last: ") + abbreviatedDate(*lastDate);
    if (lastMileage)
        line += QStringLiteral(" · ") + Clock::locale().toString(*lastMileage) + QLatin1Char(' ') + mileageUnit;
    return line;
}

HealthReport HealthCalculator::evaluate(const Vehicle &vehicle) { return evaluate(vehicle, Clock::now()); }

HealthReport HealthCalculator::evaluate(const Vehicle &vehicle, const QDateTime &now)
{
    const qint64 mileage = vehicle.mileage();
    Elapsed elapsed(now);

    HealthReport report;
    report.components.reserve(kHealthComponentCount);
    report.components.push_back(evaluateCompliance(vehicle, now));
    // Tags are worked out once and shared by the four intervals.
    const std::vector<TaggedEvent> events = taggedEvents(vehicle);
    report.components.push_back(evaluateInterval(Kind::oil, HealthJobTag::oil, events, mileage, elapsed, 10000, 12));
    report.components.push_back(
        evaluateInterval(Kind::brakes, HealthJobTag::brakes, events, mileage, elapsed, 30000, 36));
    report.components.push_back(
        evaluateInterval(Kind::tires, HealthJobTag::tires, events, mileage, elapsed, 40000, 60));
    // This interval has no distance limit, so time alone decides it.
    report.components.push_back(
        evaluateInterval(Kind::service, HealthJobTag::service, events, mileage, elapsed, std::nullopt, 12));
    report.components.push_back(evaluateTirePressure(vehicle, elapsed));
    report.components.push_back(evaluateLamps(vehicle, elapsed));
    report.components.push_back(evaluateBattery(vehicle, elapsed));
    report.components.push_back(evaluateACPressure(vehicle, elapsed));

    double sum = 0.0;
    // The weight is looked up by kind, so the order in which components were added does not affect
    // the sum.
    for (const HealthComponent &c : report.components)
        sum += healthWeight(c.kind) * double(c.score);
    report.overall = clampScore(roundedWhole(sum));
    // Must stay after the evaluators: a count made later would not be reflected in this moment.
    report.nextChange = elapsed.nextChange();
    return report;
}

} // namespace dulvo
