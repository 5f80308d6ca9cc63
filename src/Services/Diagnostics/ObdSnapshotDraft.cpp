/*
 * Turns the typed texts of a snapshot form into checked numbers, trouble codes and a battery
 * reading, leaving the texts as typed. Live values are converted through readNumber, so validation
 * and the battery reading accept the same texts. The check in problem() walks parallel lists of
 * texts, names and ranges and returns at the first rule broken: mileage, number format, ranges,
 * then the remaining bounds.
 */
#include "Services/Diagnostics/ObdSnapshotDraft.h"

#include "Services/Common/ValueBounds.h"
#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"

#include <algorithm>

namespace dulvo {

ObdSnapshotDraft ObdSnapshotDraft::forNewSnapshot(const Vehicle &vehicle)
{
    ObdSnapshotDraft d;
    d.date = Clock::now();
    d.mileage = vehicle.mileage();
    return d;
}

TypedNumber ObdSnapshotDraft::readNumber(const QString &text)
{
    TypedNumber typed = readTypedNumber(text, Clock::locale(), TypedNumberRules{});
    // A text can be well formed and still have no finite double; it is refused here because the
    // callers go on to use the value as a double.
    if (typed.accepted() && !finiteOrNone(typed.value.toDouble()))
        typed.problem = TypedNumberProblem::outOfRange;
    return typed;
}

std::optional<double> ObdSnapshotDraft::parseNumber(const QString &text)
{
    // Blank and refused texts both end as no value, so a caller that must tell them apart asks
    // readNumber, as problem() does.
    if (isBlank(text))
        return std::nullopt;
    const TypedNumber typed = readNumber(text);
    return typed.accepted() ? std::optional<double>(typed.value.toDouble()) : std::nullopt;
}

// Entries match liveValueNames and liveValueRanges by index. A value added here needs its partner
// in both, or problem() reads past their ends.
QStringList ObdSnapshotDraft::liveValueTexts() const
{
    return {voltage, rpm, coolant, intake, speed, engineLoad, throttlePosition, barometricPressure};
}

QStringList ObdSnapshotDraft::liveValueNames()
{
    return {QStringLiteral("Voltage"), QStringLiteral("RPM"), QStringLiteral("Coolant"), QStringLiteral("Intake"),
            QStringLiteral("Speed"), QStringLiteral("Engine Load"), QStringLiteral("Throttle"),
            QStringLiteral("Barometric")};
}

std::vector<bounds::Range> ObdSnapshotDraft::liveValueRanges()
{
    return {bounds::kModuleVoltage, bounds::kEngineSpeed, bounds::kEngineTemperatureC, bounds::kEngineTemperatureC,
            bounds::kRoadSpeed,     bounds::kPercent,     bounds::kPercent,            bounds::kBarometricKPa};
}

std::optional<DraftProblem> ObdSnapshotDraft::problem() const
{
    if (mileage < 0)
        return DraftProblem{QStringLiteral("Mileage: Enter a value"), {}};
    const QStringList values = liveValueTexts();
    // Has to come before the range loop: parseNumber gives no value for a refused text, so the
    // loop would pass over it in silence.
    if (!std::all_of(values.begin(), values.end(),
                     [](const QString &text) { return isBlank(text) || readNumber(text).accepted(); }))
        return DraftProblem{QStringLiteral("Enter the live values as numbers"), {}};
    // Named as the form names its fields.
    bounds::Check check;
    const QStringList names = liveValueNames();
    const std::vector<bounds::Range> ranges = liveValueRanges();
    // Index 2, for example, tests the coolant text against the third range, kEngineTemperatureC,
    // and reports it as "Coolant: " and the reason. Blank texts are skipped.
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (const std::optional<double> v = parseNumber(values[i])) {
            const QString outside = bounds::rangeProblem(*v, ranges[std::size_t(i)]);
            if (!outside.isEmpty())
                return DraftProblem{names[i] + QStringLiteral(": ") + outside, {}};
        }
    }
    check.mileage("Mileage", mileage).text("Endpoint", endpoint).text("VIN", vin)
        .text("Voltage", voltage).text("RPM", rpm).text("Coolant", coolant).text("Intake", intake)
        .text("Speed", speed).text("Engine Load", engineLoad).text("Throttle", throttlePosition)
        .text("Barometric", barometricPressure).text("Trigger", triggerLabel).text("VIN Status", vinMatchStatus)
        .text("DTC", dtcCodes, bounds::kLongText)
        .text("Raw", rawLog, bounds::kLogText)
        .text("Notes", notes, bounds::kLongText);
    if (!check.ok())
        return DraftProblem{check.problem(), {}};
    return std::nullopt;
}

// In "p0133, P0420" the comma ends P0133, the space finds an empty piece and adds nothing, and
// P0420 is added after the loop because no separator follows it.
QStringList ObdSnapshotDraft::parseCodes(const QString &text)
{
    QStringList out;
    QString piece;
    for (QChar c : text) {
        if (c == u',' || c == u' ' || c == u'\t' || c == u'\n') {
            if (!piece.isEmpty())
                out.append(piece.toUpper());
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty())
        out.append(piece.toUpper());
    return out;
}

std::optional<ObdSnapshotDraft::BatteryReading> ObdSnapshotDraft::batteryReading() const
{
    const auto volts = parseNumber(voltage);
    if (!volts)
        return std::nullopt;
    const auto engineSpeed = parseNumber(rpm);
    // An rpm of "850" gives engineRunning; "0", a blank or a refused text gives unspecified.
    const auto condition = engineSpeed && *engineSpeed > 0 ? DiagnosticCondition::engineRunning
                                                           : DiagnosticCondition::unspecified;
    return BatteryReading{*volts, condition,
                          QStringLiteral("Imported from ") + label(adapter) + QStringLiteral(" OBD snapshot")};
}

} // namespace dulvo
