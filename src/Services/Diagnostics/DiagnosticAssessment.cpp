/*
 * Turns battery readings and OBD snapshots into findings by comparing values with fixed limits.
 * Each entry point feeds a Collector, which keeps the findings in the order added and tracks the
 * highest level; finish then produces the assessment, or the shared unknown one when no rule had
 * anything to say. The small rule functions each map one voltage to one finding, and the resting
 * rule serves both entry points.
 */
#include "Services/Diagnostics/DiagnosticAssessment.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Diagnostics/ObdDisplayValues.h"

#include <cmath>

namespace dulvo {

using Level = DiagnosticAssessmentLevel;

// The range test has to come before the cast, since casting alone would accept a number that names
// no level. Its upper limit is tied to the last enumerator and must move if a level is added.
std::optional<DiagnosticAssessmentLevel> assessmentLevelFromRaw(int raw)
{
    if (raw < 0 || raw > 4)
        return std::nullopt;
    return Level(raw);
}

QString summary(DiagnosticAssessmentLevel level)
{
    switch (level) {
    case Level::unknown: return QStringLiteral("No assessment available");
    case Level::ok: return QStringLiteral("Readings look normal");
    case Level::watch: return QStringLiteral("Worth watching");
    case Level::warning: return QStringLiteral("Needs attention");
    case Level::critical: return QStringLiteral("Act soon");
    }
    return {};
}

QString label(DiagnosticAssessmentLevel level)
{
    switch (level) {
    case Level::unknown: return QStringLiteral("Unknown");
    case Level::ok: return QStringLiteral("OK");
    case Level::watch: return QStringLiteral("Watch");
    case Level::warning: return QStringLiteral("Warning");
    case Level::critical: return QStringLiteral("Critical");
    }
    return {};
}

// Built from level and text alone, so two findings that agree in both share an id.
QString DiagnosticFinding::id() const
{
    return QString::number(int(level)) + QLatin1Char('-') + text;
}

const DiagnosticAssessment &DiagnosticAssessment::unknown()
{
    // Built once on the first call and then shared, so callers may hold the reference instead of
    // copying.
    static const DiagnosticAssessment a{
        Level::unknown, QStringLiteral("No assessment available"),
        {DiagnosticFinding{Level::unknown, QStringLiteral("Not enough data to assess this reading.")}}};
    return a;
}

namespace {

// Relies on the numeric order of the levels: starting from unknown (0), adding ok, critical and
// watch leaves the level at critical, whatever their order.
struct Collector {
    Level level = Level::unknown;
    std::vector<DiagnosticFinding> findings;

    void add(Level l, const QString &text)
    {
        findings.push_back({l, text});
        if (l > level)
            level = l;
    }
    void add(const DiagnosticFinding &f) { add(f.level, f.text); }

    // Moves the findings out, so call it once, after the last add.
    DiagnosticAssessment finish()
    {
        if (findings.empty())
            return DiagnosticAssessment::unknown();
        return {level, summary(level), std::move(findings)};
    }
};

// Uses the application clock's locale, so the decimal separator follows it. Only the text is
// rounded; the rules compare the raw value, so 11.996 V reads as 12.00 V and is still critical.
QString format(double value, int digits)
{
    return Clock::locale().toString(value, 'f', digits);
}

// Closes the bracket and the sentence that the caller's text opened with "(".
QString volts(double v) { return format(v, 2) + QStringLiteral(" V)."); }

// The tests run from low to high and the first match wins, so each limit belongs to the level
// above it: 12.29 V is a warning, 12.3 V is watch and 12.6 V is ok.
DiagnosticFinding assessRestingBatteryVoltage(double v)
{
    if (v < 12.0)
        return {Level::critical, QStringLiteral("Resting battery voltage is very low (") + volts(v)};
    if (v < 12.3)
        return {Level::warning, QStringLiteral("Resting battery voltage is low (") + volts(v)};
    if (v < 12.6)
        return {Level::watch,
                QStringLiteral("Resting battery voltage is acceptable but not full (") + volts(v)};
    return {Level::ok, QStringLiteral("Resting battery voltage is healthy (") + volts(v)};
}

// The lowest step here is a warning, never critical: 9.5 V warns, 9.6 V is watch and 10.0 V is ok.
DiagnosticFinding crankingRule(double v)
{
    if (v < 9.6)
        return {Level::warning, QStringLiteral("Cranking voltage drops low (") + volts(v)};
    if (v < 10.0)
        return {Level::watch, QStringLiteral("Cranking voltage is borderline (") + volts(v)};
    return {Level::ok, QStringLiteral("Cranking voltage is acceptable (") + volts(v)};
}

// Judges in both directions. The lower limits are exclusive and the upper ones inclusive: 13.2 V
// is watch, 13.8 V and 14.7 V are ok, 15.0 V is watch again and anything above is critical. The
// condition's label leads the text, so readings taken running and under load can be told apart.
DiagnosticFinding chargingRule(const QString &condition, double v)
{
    const QString c = condition + QStringLiteral(": ");
    if (v < 13.2)
        return {Level::warning, c + QStringLiteral("charging voltage is low (") + volts(v)};
    if (v < 13.8)
        return {Level::watch, c + QStringLiteral("charging voltage is slightly low (") + volts(v)};
    if (v <= 14.7)
        return {Level::ok, c + QStringLiteral("charging voltage is normal (") + volts(v)};
    if (v <= 15.0)
        return {Level::watch, c + QStringLiteral("charging voltage is high-normal (") + volts(v)};
    return {Level::critical, c + QStringLiteral("possible overcharging (") + volts(v)};
}

// Uses the same limits as chargingRule, with wording for a snapshot. Keep the two in step, or one
// voltage would be judged differently as a battery reading and as a module voltage.
DiagnosticFinding runningModuleVoltage(double v)
{
    if (v < 13.2)
        return {Level::warning, QStringLiteral("Charging voltage is low while running (") + volts(v)};
    if (v < 13.8)
        return {Level::watch,
                QStringLiteral("Charging voltage is slightly low while running (") + volts(v)};
    if (v <= 14.7)
        return {Level::ok, QStringLiteral("Charging voltage is normal (") + volts(v)};
    if (v <= 15.0)
        return {Level::watch, QStringLiteral("Charging voltage is high-normal (") + volts(v)};
    return {Level::critical, QStringLiteral("Charging voltage is too high (") + volts(v)};
}

// Returns the codes also present in at least one other session, in the order given. With P0300 and
// P0420 here and only P0420 elsewhere, the result is P0420.
QStringList repeatedDTCCodes(const QStringList &codes, const std::vector<OBDSession *> &sessions,
                             const OBDSession &excluding)
{
    std::vector<QStringList> others;
    for (const OBDSession *s : sessions)
        if (s && s->id() != excluding.id())
            others.push_back(obdDisplayDTCCodes(*s));
    QStringList repeated;
    for (const QString &code : codes) {
        for (const QStringList &o : others) {
            if (o.contains(code)) {
                repeated.append(code);
                // One match is enough; going on would append the code again for each further
                // session that has it.
                break;
            }
        }
    }
    return repeated;
}

} // namespace

DiagnosticAssessment DiagnosticAssessmentEngine::assessBattery(
    const std::vector<DiagnosticReading *> &readings)
{
    Collector c;
    for (const DiagnosticReading *r : readings) {
        const auto value = r->value();
        // A NaN fails every comparison and would fall through to a rule's last return, reading as
        // healthy at rest or as overcharging while running.
        if (!value || !std::isfinite(*value))
            continue;
        // A reading without a condition is judged by the resting rule, like one marked
        // unspecified.
        const auto condition = r->condition().value_or(DiagnosticCondition::unspecified);
        switch (condition) {
        case DiagnosticCondition::unspecified:
        case DiagnosticCondition::engineOff:
            c.add(assessRestingBatteryVoltage(*value));
            break;
        case DiagnosticCondition::acOff:
        // The air-conditioning conditions say nothing about the battery, so such a reading adds no
        // finding; if there are no others, the result is unknown.
        case DiagnosticCondition::acOn:
            break;
        case DiagnosticCondition::cranking:
            c.add(crankingRule(*value));
            break;
        case DiagnosticCondition::engineRunning:
        case DiagnosticCondition::loadOn:
            c.add(chargingRule(label(condition), *value));
            break;
        }
    }
    return c.finish();
}

// Checks the VIN, trouble codes, module voltage, coolant, RPM and load in turn, which is also the
// order of the findings. A value missing from the snapshot adds nothing, apart from its effect on
// the voltage and idle tests.
DiagnosticAssessment DiagnosticAssessmentEngine::assessOBD(
    const OBDSession &session, const std::vector<OBDSession *> &relatedSessions)
{
    Collector c;
    const QString vinStatus = session.vinMatchStatus();
    if (vinStatus == QLatin1String("mismatch"))
        c.add(Level::critical,
              QStringLiteral("VIN mismatch: this OBD snapshot may belong to another vehicle."));
    else if (vinStatus == QLatin1String("matched"))
        c.add(Level::ok, QStringLiteral("VIN matched with the selected vehicle."));

    const ObdDisplayValues v = obdDisplayValues(session);
    if (v.dtcCodes.isEmpty()) {
        // An empty code list counts as good news only when there is a raw log behind it; without
        // one, nothing is said about codes.
        if (!session.rawLog().isEmpty())
            c.add(Level::ok, QStringLiteral("No stored DTCs reported in this snapshot."));
    } else {
        const QStringList repeated = repeatedDTCCodes(v.dtcCodes, relatedSessions, session);
        if (!repeated.isEmpty())
            c.add(Level::warning, QStringLiteral("DTC repeated across snapshots: ")
                                      + repeated.join(QStringLiteral(", ")) + QLatin1Char('.'));
        else
            c.add(Level::watch, QStringLiteral("Stored DTC observed once: ")
                                    + v.dtcCodes.join(QStringLiteral(", "))
                                    + QStringLiteral(". Clear codes and recheck before treating it as active."));
    }

    if (v.controlModuleVoltage) {
        // The same voltage means different things with the engine on or off: 13.0 V at 800 rpm is
        // a low charging voltage, but at 400 rpm or less, or with no RPM value, it is a healthy
        // resting one.
        const bool running = v.rpm && *v.rpm > 400;
        c.add(running ? runningModuleVoltage(*v.controlModuleVoltage)
                      : assessRestingBatteryVoltage(*v.controlModuleVoltage));
    }

    if (const auto t = v.coolantTemperatureC) {
        const QString T = format(*t, 0);
        // Tested from hot to cold, so the order matters. Only 110 and above raises the level; the
        // lower steps are all ok and differ in wording.
        if (*t >= 115)
            c.add(Level::critical, QStringLiteral("Coolant temperature is critical (") + T + QStringLiteral(" C)."));
        else if (*t >= 110)
            c.add(Level::warning, QStringLiteral("Coolant temperature is high (") + T + QStringLiteral(" C)."));
        else if (*t >= 75)
            c.add(Level::ok, QStringLiteral("Coolant temperature is in normal operating range (") + T
                                 + QStringLiteral(" C)."));
        else if (*t >= 50)
            c.add(Level::ok, QStringLiteral("Coolant is still warming up (") + T
                                 + QStringLiteral(" C); this is normal after a cold start."));
        else
            c.add(Level::ok, QStringLiteral("Coolant is cold (") + T
                                 + QStringLiteral(" C); assess temperature again once the engine has warmed up."));
    }

    if (const auto r = v.rpm) {
        // A missing speed counts as standing still, so a snapshot with RPM alone still gets the
        // idle check.
        const bool stationary = !v.vehicleSpeedKPH || *v.vehicleSpeedKPH < 2;
        const QString R = format(*r, 0);
        if (stationary && *r > 1200)
            c.add(Level::watch, QStringLiteral("RPM is high for a stationary idle check (") + R + QStringLiteral(" rpm)."));
        else if (stationary && *r >= 650 && *r <= 1000)
            c.add(Level::ok, QStringLiteral("Idle RPM is in a typical range (") + R + QStringLiteral(" rpm)."));
        else if (*r > 0)
            c.add(Level::ok, QStringLiteral("RPM reading is present and plausible (") + R + QStringLiteral(" rpm)."));
    }

    if (const auto l = v.engineLoadPercent) {
        const QString L = format(*l, 0);
        // Exactly 80 is still ok.
        if (*l > 80)
            c.add(Level::watch, QStringLiteral("Engine load is high for this snapshot (") + L + QStringLiteral("%)."));
        else
            c.add(Level::ok, QStringLiteral("Engine load reading is plausible (") + L + QStringLiteral("%)."));
    }
    return c.finish();
}

} // namespace dulvo
