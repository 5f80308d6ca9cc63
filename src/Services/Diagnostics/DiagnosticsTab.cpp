/*
 * Holds the rules that choose, order and colour what the diagnostics tab shows, as free functions
 * without stored state. A mode maps to its texts, its reading kind and the point a new record
 * starts with. Lists are sorted newest first, and filteredReadings and latestByComponent rely on
 * getting them in that order, whereas the A/C and battery selections sort their own copy. The
 * record pointers are passed through unowned and must not be null inside the lists.
 */
#include "Services/Diagnostics/DiagnosticsTab.h"

#include "Models/RecordTypes.h"

#include <algorithm>
#include <array>

namespace dulvo {

namespace {
// The order here is the order allDiagnosticsModes gives out, and diagnosticsModeFromRaw searches
// the same table. A mode missing here could not be read back from its raw text, even with a case
// in the switches below. The array has static storage, so the returned span stays valid.
constexpr std::array<DiagnosticsMode, 5> kModes{DiagnosticsMode::tires, DiagnosticsMode::ac,
                                                DiagnosticsMode::lamps, DiagnosticsMode::battery,
                                                DiagnosticsMode::obd};
} // namespace

std::span<const DiagnosticsMode> allDiagnosticsModes() { return kModes; }

// These strings are also what diagnosticsModeFromRaw compares against, so changing one makes text
// written earlier unreadable. The return after the switch covers a value outside the enum.
QString rawValue(DiagnosticsMode mode)
{
    switch (mode) {
    case DiagnosticsMode::tires: return QStringLiteral("tires");
    case DiagnosticsMode::ac: return QStringLiteral("ac");
    case DiagnosticsMode::lamps: return QStringLiteral("lamps");
    case DiagnosticsMode::battery: return QStringLiteral("battery");
    case DiagnosticsMode::obd: return QStringLiteral("obd");
    }
    return {};
}

// The match is exact and case-sensitive: "ac" gives the A/C mode, "AC" or "A/C" gives nothing.
std::optional<DiagnosticsMode> diagnosticsModeFromRaw(const QString &raw)
{
    for (DiagnosticsMode m : kModes)
        if (rawValue(m) == raw)
            return m;
    return std::nullopt;
}

QString label(DiagnosticsMode mode)
{
    switch (mode) {
    case DiagnosticsMode::tires: return QStringLiteral("Tires");
    case DiagnosticsMode::ac: return QStringLiteral("A/C");
    case DiagnosticsMode::lamps: return QStringLiteral("Lamps");
    case DiagnosticsMode::battery: return QStringLiteral("Battery");
    case DiagnosticsMode::obd: return QStringLiteral("OBD");
    }
    return {};
}

QString icon(DiagnosticsMode mode)
{
    switch (mode) {
    case DiagnosticsMode::tires: return QStringLiteral("circle.dotted");
    case DiagnosticsMode::ac: return QStringLiteral("snowflake");
    case DiagnosticsMode::lamps: return QStringLiteral("lightbulb.fill");
    case DiagnosticsMode::battery: return QStringLiteral("battery.100percent");
    case DiagnosticsMode::obd: return QStringLiteral("cable.connector");
    }
    return {};
}

// filteredReadings uses this mapping to pick its rows, so a mode without a kind lists no readings.
std::optional<DiagnosticReadingKind> readingKind(DiagnosticsMode mode)
{
    switch (mode) {
    case DiagnosticsMode::tires: return DiagnosticReadingKind::tirePressure;
    case DiagnosticsMode::ac: return DiagnosticReadingKind::acPressure;
    case DiagnosticsMode::lamps: return DiagnosticReadingKind::lampCheck;
    case DiagnosticsMode::battery: return DiagnosticReadingKind::batteryVoltage;
    case DiagnosticsMode::obd: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<DiagnosticComponent> newRecordComponent(DiagnosticsMode mode)
{
    switch (mode) {
    case DiagnosticsMode::tires: return DiagnosticComponent::tireFrontLeft;
    case DiagnosticsMode::ac: return DiagnosticComponent::acLowSide;
    case DiagnosticsMode::lamps: return DiagnosticComponent::lampDippedBeamLeft;
    case DiagnosticsMode::battery: return DiagnosticComponent::battery;
    case DiagnosticsMode::obd: return std::nullopt;
    }
    return std::nullopt;
}

// Takes the vector by value, so the caller's own order is untouched. The strict comparison is
// needed for a valid sort, and the stable sort is what keeps readings with equal dates in place.
std::vector<DiagnosticReading *> readingsNewestFirst(std::vector<DiagnosticReading *> readings)
{
    std::stable_sort(readings.begin(), readings.end(),
                     [](const DiagnosticReading *a, const DiagnosticReading *b) { return a->date() > b->date(); });
    return readings;
}

std::vector<OBDSession *> sessionsNewestFirst(std::vector<OBDSession *> sessions)
{
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const OBDSession *a, const OBDSession *b) { return a->date() > b->date(); });
    return sessions;
}

// Does not sort; the result is newest first only because the input is.
std::vector<DiagnosticReading *> filteredReadings(const std::vector<DiagnosticReading *> &newestFirst,
                                                  DiagnosticsMode mode)
{
    std::vector<DiagnosticReading *> out;
    const auto kind = readingKind(mode);
    if (!kind)
        return out;
    for (DiagnosticReading *r : newestFirst)
        if (r->kind() == *kind)
            out.push_back(r);
    return out;
}

// Relies on the order of the input, because emplace leaves an existing entry alone. With a list
// sorted oldest first the map would hold the oldest reading of each point instead.
std::map<DiagnosticComponent, DiagnosticReading *>
latestByComponent(const std::vector<DiagnosticReading *> &newestFirst)
{
    std::map<DiagnosticComponent, DiagnosticReading *> out;
    for (DiagnosticReading *r : newestFirst)
        out.emplace(r->component(), r); // keeps the first (newest) of each point
    return out;
}

// Null means the point has no reading yet and gives the neutral tint. The limits are exclusive: an
// age of exactly 7 days is already orange and exactly 30 days is red. Ages are differences of
// epoch milliseconds, so the time zones of the two dates do not matter.
ReadingTint readingTint(const DiagnosticReading *reading, const QDateTime &now)
{
    if (!reading)
        return ReadingTint::secondary;
    if (reading->kind() == DiagnosticReadingKind::lampCheck) {
        switch (reading->status()) {
        case DiagnosticStatus::notChecked: return ReadingTint::secondary;
        case DiagnosticStatus::ok: return ReadingTint::green;
        case DiagnosticStatus::faulty: return ReadingTint::red;
        case DiagnosticStatus::replaced: return ReadingTint::blue;
        }
        return ReadingTint::secondary;
    }
    const qint64 ageMs = now.toMSecsSinceEpoch() - reading->date().toMSecsSinceEpoch();
    // The LL suffix matters: 30 days are 2,592,000,000 ms, more than a 32-bit int can hold.
    constexpr qint64 kWeek = 7LL * 86400 * 1000, kMonth = 30LL * 86400 * 1000;
    if (ageMs < kWeek)
        return ReadingTint::accent;
    if (ageMs < kMonth)
        return ReadingTint::orange;
    return ReadingTint::red;
}

// The A/C and the engine both shorten to "Off", so the text cannot be turned back into a
// condition.
QString shortConditionText(std::optional<DiagnosticCondition> condition)
{
    if (!condition)
        return {};
    switch (*condition) {
    case DiagnosticCondition::unspecified: return {};
    case DiagnosticCondition::acOff: return QStringLiteral("Off");
    case DiagnosticCondition::acOn: return QStringLiteral("On");
    case DiagnosticCondition::engineOff: return QStringLiteral("Off");
    case DiagnosticCondition::engineRunning: return QStringLiteral("Run");
    case DiagnosticCondition::cranking: return QStringLiteral("Crank");
    case DiagnosticCondition::loadOn: return QStringLiteral("Load");
    }
    return {};
}

namespace {

// Folds a missing condition into unspecified, so that both count as the same one when readings are
// compared or ranked.
DiagnosticCondition conditionOf(const DiagnosticReading *r)
{
    return r->condition().value_or(DiagnosticCondition::unspecified);
}

// Gives the display order of the battery panel. Ranks 0 to 4 double as array slots in
// batteryShownReadings, and 5 marks conditions that have no slot there, so a new rank means
// resizing that array too.
int batteryRank(DiagnosticCondition c)
{
    switch (c) {
    case DiagnosticCondition::engineOff: return 0;
    case DiagnosticCondition::engineRunning: return 1;
    case DiagnosticCondition::cranking: return 2;
    case DiagnosticCondition::loadOn: return 3;
    case DiagnosticCondition::unspecified: return 4;
    case DiagnosticCondition::acOff:
    case DiagnosticCondition::acOn: return 5;
    }
    return 5;
}

// The list must not be empty, and its first entry must be the newest. Callers check first that
// this entry has a session; without one, the comparison would gather every reading that has none.
std::vector<DiagnosticReading *> ofNewestSession(const std::vector<DiagnosticReading *> &sorted)
{
    std::vector<DiagnosticReading *> out;
    const auto session = sorted.front()->sessionID();
    for (DiagnosticReading *r : sorted)
        if (r->sessionID() == session)
            out.push_back(r);
    return out;
}

} // namespace

// The newest reading alone decides between the two views. If it has no session, readings from
// older sessions can still fill the ports and conditions it leaves open. With the low side at A/C
// on measured at 10:00 and 9:00, and at A/C off at 9:30, the 10:00 and 9:30 readings are shown.
std::vector<DiagnosticReading *> acShownReadings(const std::vector<DiagnosticReading *> &readings)
{
    const auto sorted = readingsNewestFirst(readings);
    if (sorted.empty())
        return {};
    if (sorted.front()->sessionID())
        return ofNewestSession(sorted);
    std::vector<DiagnosticReading *> out;
    for (DiagnosticReading *r : sorted) {
        const bool seen = std::any_of(out.begin(), out.end(), [&](const DiagnosticReading *k) {
            return k->component() == r->component() && conditionOf(k) == conditionOf(r);
        });
        if (!seen)
            out.push_back(r);
    }
    return out;
}

std::vector<DiagnosticReading *> batteryShownReadings(const std::vector<DiagnosticReading *> &readings)
{
    const auto sorted = readingsNewestFirst(readings);
    if (sorted.empty())
        return {};
    if (sorted.front()->sessionID()) {
        auto out = ofNewestSession(sorted);
        // The stable sort keeps readings of the same condition newest first. This path drops
        // nothing: repeated conditions stay, and A/C conditions go to the end with rank 5.
        std::stable_sort(out.begin(), out.end(), [](const DiagnosticReading *a, const DiagnosticReading *b) {
            return batteryRank(conditionOf(a)) < batteryRank(conditionOf(b));
        });
        return out;
    }
    // One slot for each battery rank, all starting as null. The list is sorted newest first, so
    // the first reading to reach a slot is the newest of its condition.
    std::array<DiagnosticReading *, 5> byRank{};
    for (DiagnosticReading *r : sorted) {
        const int rank = batteryRank(conditionOf(r));
        // The rank test has to come first, as rank 5 would index past the array.
        if (rank < 5 && !byRank[rank])
            byRank[rank] = r;
    }
    std::vector<DiagnosticReading *> out;
    for (DiagnosticReading *r : byRank)
        if (r)
            out.push_back(r);
    return out;
}

// Each column takes a share of the width, held between a lower and an upper bound. A width of 1000
// gives a 560 panel and a list raised from 340 to 380; 1400 gives 700 and 476. The lower bounds
// win on narrow windows: at 800 the columns are 520 and 380, together wider than the content, so
// the caller has to cope with that.
DiagnosticsColumns measuringColumns(double width)
{
    return {std::max(std::min(width * 0.56, 700.0), 520.0), std::max(std::min(width * 0.34, 520.0), 380.0)};
}

// Never less than 900: a width of 1000 gives 968, while 920 gives 900 rather than 888.
double obdContentWidth(double width) { return std::max(width - 32, 900.0); }

} // namespace dulvo
