/*
 * Fills the reading form's draft from defaults or from a stored reading, and derives from the
 * measuring point what the form offers, checks and saves. The kind is worked out from the
 * component at each call, so options and rules follow a changed component at once. The ToSave
 * methods replace fields that do not apply to the kind, so leftovers from an earlier choice are
 * not written. problem checks the draft against the unit that a save would use.
 */
#include "Services/Diagnostics/DiagnosticReadingDraft.h"

#include "Services/Common/ValueBounds.h"
#include "Models/DiagnosticVocabulary.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"

#include <algorithm>
#include <cmath>

namespace dulvo {

namespace {

// The pressures are in psi and the voltage in volts, matching defaultUnit; change the two
// together.
double defaultValue(DiagnosticComponent c)
{
    switch (kind(c)) {
    case DiagnosticReadingKind::tirePressure: return 32.0;
    case DiagnosticReadingKind::acPressure: return c == DiagnosticComponent::acHighSide ? 180.0 : 35.0;
    case DiagnosticReadingKind::lampCheck: return 0.0;
    case DiagnosticReadingKind::batteryVoltage: return 12.6;
    }
    return 0.0;
}

DiagnosticUnit defaultUnit(DiagnosticReadingKind k)
{
    switch (k) {
    case DiagnosticReadingKind::tirePressure:
    case DiagnosticReadingKind::acPressure: return DiagnosticUnit::psi;
    case DiagnosticReadingKind::lampCheck: return DiagnosticUnit::none;
    case DiagnosticReadingKind::batteryVoltage: return DiagnosticUnit::volts;
    }
    return DiagnosticUnit::none;
}

// The engine-off default makes a new battery reading count as a resting one when it is assessed.
DiagnosticCondition defaultCondition(DiagnosticReadingKind k)
{
    switch (k) {
    case DiagnosticReadingKind::acPressure: return DiagnosticCondition::acOn;
    case DiagnosticReadingKind::batteryVoltage: return DiagnosticCondition::engineOff;
    default: return DiagnosticCondition::unspecified;
    }
}

// Folds NaN and infinity into "no value", so callers have a single case to handle.
std::optional<double> finite(std::optional<double> v)
{
    return v && std::isfinite(*v) ? v : std::nullopt;
}

} // namespace

DiagnosticReadingDraft DiagnosticReadingDraft::forNewReading(const Vehicle &vehicle, DiagnosticComponent component)
{
    DiagnosticReadingDraft d;
    d.component = component;
    d.date = Clock::now();
    d.mileage = vehicle.mileage();
    d.value = defaultValue(component);
    // The namespace is needed because the member kind() hides the free function of that name.
    d.unit = defaultUnit(dulvo::kind(component));
    // Gives unitToSave something to fall back on should the unit be cleared later.
    d.storedUnit = *d.unit;
    d.condition = defaultCondition(dulvo::kind(component));
    d.status = DiagnosticStatus::ok;
    const QStringList &bulbs = bulbTypeSuggestions(component);
    // Not every point has bulb suggestions, and front() must not be called on an empty list.
    d.bulbType = bulbs.isEmpty() ? QString() : bulbs.front();
    d.ambientTemperatureC = 20.0;
    return d;
}

DiagnosticReadingDraft DiagnosticReadingDraft::forReading(const DiagnosticReading &r)
{
    DiagnosticReadingDraft d;
    d.editing = true;
    d.component = r.component();
    d.date = r.date();
    d.mileage = r.mileage();
    d.value = finite(r.value()).value_or(defaultValue(r.component()));
    d.storedUnit = r.unit();
    // The component must be set before this call, since the options depend on it.
    const auto units = d.unitOptions();
    // A stored unit that the point does not offer leaves the unit empty but survives in
    // storedUnit. An A/C reading in kPa opens with no unit selected and, if left so, is saved as
    // kPa again.
    if (d.isLampCheck() || std::find(units.begin(), units.end(), r.unit()) != units.end())
        d.unit = r.unit();
    d.condition = r.condition().value_or(DiagnosticCondition::unspecified);
    d.status = r.status();
    d.bulbType = r.bulbType();
    d.ambientTemperatureC = finite(r.ambientTemperatureC()).value_or(20.0);
    d.notes = r.notes();
    return d;
}

DiagnosticReadingKind DiagnosticReadingDraft::kind() const { return dulvo::kind(component); }

QString DiagnosticReadingDraft::kindTitle() const
{
    switch (kind()) {
    case DiagnosticReadingKind::tirePressure: return QStringLiteral("Tire Pressure");
    case DiagnosticReadingKind::acPressure: return QStringLiteral("A/C Pressure");
    case DiagnosticReadingKind::lampCheck: return QStringLiteral("Lamp Check");
    case DiagnosticReadingKind::batteryVoltage: return QStringLiteral("Battery Voltage");
    }
    return {};
}

QString DiagnosticReadingDraft::valueRowTitle() const
{
    switch (kind()) {
    case DiagnosticReadingKind::tirePressure:
    case DiagnosticReadingKind::acPressure: return QStringLiteral("Pressure");
    case DiagnosticReadingKind::batteryVoltage: return QStringLiteral("Voltage");
    case DiagnosticReadingKind::lampCheck: return {};
    }
    return {};
}

std::vector<DiagnosticUnit> DiagnosticReadingDraft::unitOptions() const
{
    switch (kind()) {
    case DiagnosticReadingKind::tirePressure: return {DiagnosticUnit::psi, DiagnosticUnit::bar, DiagnosticUnit::kPa};
    case DiagnosticReadingKind::acPressure: return {DiagnosticUnit::psi, DiagnosticUnit::bar};
    case DiagnosticReadingKind::lampCheck: return {DiagnosticUnit::none};
    case DiagnosticReadingKind::batteryVoltage: return {DiagnosticUnit::volts};
    }
    return {};
}

// A list with a single entry also hides the condition picker, as for tire pressure and lamp
// checks.
std::vector<DiagnosticCondition> DiagnosticReadingDraft::conditionOptions() const
{
    using C = DiagnosticCondition;
    switch (kind()) {
    case DiagnosticReadingKind::acPressure: return {C::acOff, C::acOn, C::unspecified};
    case DiagnosticReadingKind::batteryVoltage:
        return {C::engineOff, C::engineRunning, C::cranking, C::loadOn, C::unspecified};
    default: return {C::unspecified};
    }
}

std::vector<DiagnosticStatus> DiagnosticReadingDraft::statusOptions()
{
    return {DiagnosticStatus::ok, DiagnosticStatus::faulty, DiagnosticStatus::replaced};
}

bool DiagnosticReadingDraft::showsAmbient() const
{
    return kind() == DiagnosticReadingKind::acPressure || kind() == DiagnosticReadingKind::batteryVoltage;
}

bool DiagnosticReadingDraft::showsBulbType() const { return supportsBulbType(component); }

// The order of the checks decides which message is shown when several fields are wrong.
std::optional<DraftProblem> DiagnosticReadingDraft::problem() const
{
    if (mileage < 0)
        return DraftProblem{QStringLiteral("Mileage: Enter a value"), {}};
    bounds::Check check;
    check.mileage("Mileage", mileage).text("Bulb type", bulbType).text("Notes", notes, bounds::kLongText);
    if (!check.ok())
        return DraftProblem{check.problem(), {}};
    // Has to come before the range check, which dereferences the value.
    if (!isLampCheck() && !(value && std::isfinite(*value) && *value > 0))
        return DraftProblem{valueRowTitle() + QStringLiteral(": Enter a value above 0"), {}};
    if (!isLampCheck()) {
        // The range depends on the unit as well as the kind, so the same number can pass in one
        // unit and fail in another.
        const QString outside = bounds::rangeProblem(*value, valueRange());
        if (!outside.isEmpty())
            return DraftProblem{valueRowTitle() + QStringLiteral(": ") + outside, {}};
    }
    // An empty ambient temperature is allowed; a hidden one is not checked, as it will not be
    // saved either.
    if (showsAmbient() && ambientTemperatureC) {
        // The checker has found nothing up to here, so a problem it reports now concerns the
        // ambient temperature.
        check.number("Ambient", *ambientTemperatureC, bounds::kAmbientC);
        if (!check.ok())
            return DraftProblem{check.problem(), {}};
    }
    return std::nullopt;
}

bounds::Range DiagnosticReadingDraft::valueRange() const { return bounds::readingRange(kind(), unitToSave()); }

std::optional<double> DiagnosticReadingDraft::valueToSave() const
{
    return isLampCheck() ? std::nullopt : finite(value);
}

// Falls back on the stored unit when none is selected, so editing other fields does not change it.
DiagnosticUnit DiagnosticReadingDraft::unitToSave() const
{
    return isLampCheck() ? DiagnosticUnit::none : unit.value_or(storedUnit);
}

DiagnosticCondition DiagnosticReadingDraft::conditionToSave() const
{
    return isLampCheck() ? DiagnosticCondition::unspecified : condition;
}

// Only lamp checks carry a status; other kinds save notChecked even though the draft starts at ok.
DiagnosticStatus DiagnosticReadingDraft::statusToSave() const
{
    return isLampCheck() ? status : DiagnosticStatus::notChecked;
}

// Trimmed here and not while typing, so a bulb type of spaces alone is saved as empty.
QString DiagnosticReadingDraft::bulbTypeToSave() const
{
    return showsBulbType() ? bulbType.trimmed() : QString();
}

std::optional<double> DiagnosticReadingDraft::ambientToSave() const
{
    return showsAmbient() ? finite(ambientTemperatureC) : std::nullopt;
}

} // namespace dulvo
