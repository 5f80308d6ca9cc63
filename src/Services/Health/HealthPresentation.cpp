/*
 * Turns the kinds, statuses and scores of a health report into fixed English words, symbol names
 * and tones. Kinds go through one constant table, statuses through switches and scores through
 * descending thresholds; nothing else is shared, so the calls need no order.
 */
#include "Services/Health/HealthPresentation.h"

namespace dulvo {

namespace {

using Kind = HealthComponent::Kind;

struct KindText {
    const char *title;
    const char *symbol;
};

// Indexed by the enumerator's value, so rows must keep Kind's order: battery is 7 and reads the
// eighth row. Raising the count without adding a row still compiles, leaving null pointers that
// read as empty text.
constexpr KindText kKindTexts[kHealthComponentCount] = {
    {"Compliance", "checkmark.seal.fill"},
    {"Oil change", "drop.fill"},
    {"Brakes", "car.side.rear.and.collision.and.car.side.front"},
    {"Tires", "circle.circle.fill"},
    {"General service", "wrench.and.screwdriver.fill"},
    {"Tire pressure", "gauge.medium"},
    {"Lamps", "lightbulb.fill"},
    {"Battery", "battery.100percent"},
    {"A/C", "snowflake"},
};

// No range check: the kind must be a declared enumerator.
const KindText &textOf(Kind kind) { return kKindTexts[static_cast<int>(kind)]; }

} // namespace

QString healthTitle(Kind kind) { return QString::fromUtf8(textOf(kind).title); }
QString healthSymbol(Kind kind) { return QString::fromUtf8(textOf(kind).symbol); }

QString healthStatusText(HealthStatus status)
{
    switch (status) {
    case HealthStatus::good: return QStringLiteral("Good");
    case HealthStatus::fair: return QStringLiteral("Fair");
    case HealthStatus::poor: return QStringLiteral("Due soon");
    case HealthStatus::overdue: return QStringLiteral("Overdue");
    // Leaves the switch for the shared return below; without a default label, compilers can warn
    // of an unhandled status.
    case HealthStatus::missing: break;
    }
    return QStringLiteral("No record");
}

StatusTone healthStatusTone(HealthStatus status)
{
    switch (status) {
    case HealthStatus::good: return StatusTone::green;
    case HealthStatus::fair: return StatusTone::yellow;
    case HealthStatus::poor: return StatusTone::orange;
    case HealthStatus::overdue: return StatusTone::red;
    case HealthStatus::missing: break;
    }
    return StatusTone::gray;
}

// Never gray: a score of 0 is red, even where the status would be missing.
StatusTone healthScoreTone(int score)
{
    if (score >= 80)
        return StatusTone::green;
    if (score >= 60)
        return StatusTone::yellow;
    if (score >= 40)
        return StatusTone::orange;
    return StatusTone::red;
}

QString healthVerdict(int overall)
{
    if (overall > 89)
        return QStringLiteral("Excellent");
    if (overall > 74)
        return QStringLiteral("Healthy");
    if (overall > 59)
        return QStringLiteral("Fair");
    // Only 40 to 59 passes this test: 39 is "Critical", 40 is not.
    if (overall < 40)
        return QStringLiteral("Critical");
    return QStringLiteral("Attention needed");
}

// Repeats healthStatusText()'s words, so a rewording there belongs here too.
QString healthScorePillText(int overall)
{
    if (overall >= 80)
        return QStringLiteral("Good");
    if (overall >= 60)
        return QStringLiteral("Fair");
    if (overall >= 40)
        return QStringLiteral("Due soon");
    return QStringLiteral("Overdue");
}

} // namespace dulvo
