/*
 * Builds the display texts for readings and snapshots. Numbers and mileages are formatted with
 * Clock::locale(), and measured OBD values are taken from obdDisplayValues rather than straight
 * from the session. Two styles run through the code: cards and detail tables keep a fixed set of
 * rows and show "-" for a gap, while the facts lines leave a missing part out. Nothing is stored
 * between calls.
 */
#include "Services/Diagnostics/DiagnosticsText.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Diagnostics/ObdDisplayValues.h"

#include <cmath>

namespace dulvo {

QString fixedNumber(double value, int digits) { return Clock::locale().toString(value, 'f', digits); }

// NaN and infinity are treated like a missing value, so they show as "-" and without the suffix.
QString fixedOrDash(const std::optional<double> &value, int digits, const QString &suffix)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("-");
    return fixedNumber(*value, digits) + suffix;
}

// Rounds first and then prints the shortest form, which drops a trailing zero. For 18.46 that is
// 184.6, rounded to 185, giving 18.5. Without the rounding the shortest form would print 18.46 in
// full. Halves go away from zero, so -2.25 becomes -2.3.
QString upToOneDecimal(double value)
{
    return Clock::locale().toString(std::round(value * 10.0) / 10.0, 'f', QLocale::FloatingPointShortest);
}

namespace {

// Only the unit's symbol depends on the vehicle; the number is printed as stored and not
// converted.
QString mileageIn(qint64 mileage, const Vehicle *vehicle)
{
    const QString unit = vehicle ? unitSymbol(vehicle->mileageUnit()) : QStringLiteral("mi");
    return Clock::locale().toString(mileage) + QLatin1Char(' ') + unit;
}

QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; }

} // namespace

QString mileageText(qint64 mileage, const DiagnosticReading &reading) { return mileageIn(mileage, reading.vehicle()); }
QString mileageText(qint64 mileage, const OBDSession &session) { return mileageIn(mileage, session.vehicle()); }

// Without a session the cards still appear: the adapter and connection fall back to ELM327 and
// Bluetooth LE, and the rest comes from default values. The order of the entries is the order of
// the cards.
std::vector<ObdMetric> obdMetrics(const OBDSession *s)
{
    const ObdDisplayValues v = s ? obdDisplayValues(*s) : ObdDisplayValues{};
    return {
        {QStringLiteral("Adapter"), label(s ? s->adapter() : OBDAdapterType::elm327)},
        {QStringLiteral("Connection"), label(s ? s->connection() : OBDConnectionType::bluetoothLE)},
        {QStringLiteral("Voltage"), fixedOrDash(v.controlModuleVoltage, 2, QStringLiteral(" V"))},
        {QStringLiteral("RPM"), fixedOrDash(v.rpm, 0, QString())},
        {QStringLiteral("Coolant"), fixedOrDash(v.coolantTemperatureC, 0, QStringLiteral(" C"))},
        {QStringLiteral("Speed"), fixedOrDash(v.vehicleSpeedKPH, 0, QStringLiteral(" km/h"))},
        {QStringLiteral("Load"), fixedOrDash(v.engineLoadPercent, 0, QStringLiteral("%"))},
        {QStringLiteral("Throttle"), fixedOrDash(v.throttlePositionPercent, 0, QStringLiteral("%"))},
        {QStringLiteral("Barometric"), fixedOrDash(v.barometricPressureKPA, 0, QStringLiteral(" kPa"))},
        {QStringLiteral("VIN"), orDash(v.vin)},
        {QStringLiteral("Trigger"), orDash(s ? s->triggerLabel() : QString())},
        {QStringLiteral("DTC"), orDash(v.dtcCodes.join(QStringLiteral(", ")))},
    };
}

// The first two entries are present for every session, and up to four more follow. The optionals
// are tested, not their numbers, so an engine speed of 0 still shows as "0 rpm".
QStringList obdSessionFacts(const OBDSession &s)
{
    const ObdDisplayValues v = obdDisplayValues(s);
    QStringList out{abbreviatedDate(s.date()), mileageText(s.mileage(), s)};
    if (!s.triggerLabel().isEmpty())
        out << s.triggerLabel();
    if (v.controlModuleVoltage)
        out << fixedNumber(*v.controlModuleVoltage, 2) + QStringLiteral(" V");
    if (v.rpm)
        out << fixedNumber(*v.rpm, 0) + QStringLiteral(" rpm");
    if (v.engineLoadPercent)
        out << fixedNumber(*v.engineLoadPercent, 0) + QStringLiteral("% load");
    return out;
}

QString vinStatusText(const QString &status)
{
    // The copy is needed because replace changes the string it is called on.
    return QStringLiteral("VIN ") + QString(status).replace(QLatin1Char('_'), QLatin1Char(' '));
}

DetailRows obdCoreRows(const OBDSession &s)
{
    return {
        {QStringLiteral("Date"), abbreviatedDate(s.date(), true)},
        {QStringLiteral("Mileage"), mileageText(s.mileage(), s)},
        {QStringLiteral("Adapter"), label(s.adapter())},
        {QStringLiteral("Connection"), label(s.connection())},
        {QStringLiteral("Endpoint"), orDash(s.endpoint())},
        {QStringLiteral("Trigger"), orDash(s.triggerLabel())},
    };
}

// The status has no "VIN " prefix here, unlike in vinStatusText, since the row's caption already
// names it.
DetailRows obdVehicleRows(const OBDSession &s)
{
    return {
        {QStringLiteral("OBD VIN"), orDash(obdDisplayVIN(s))},
        {QStringLiteral("VIN Status"), orDash(QString(s.vinMatchStatus()).replace(QLatin1Char('_'), QLatin1Char(' ')))},
    };
}

// Shows the same display values as obdMetrics with the same digits, so a change of precision
// belongs in both. The intake temperature appears only here, and the engine speed carries its
// unit.
DetailRows obdDataRows(const OBDSession &s)
{
    const ObdDisplayValues v = obdDisplayValues(s);
    return {
        {QStringLiteral("Control Module Voltage"), fixedOrDash(v.controlModuleVoltage, 2, QStringLiteral(" V"))},
        {QStringLiteral("Engine RPM"), fixedOrDash(v.rpm, 0, QStringLiteral(" rpm"))},
        {QStringLiteral("Coolant Temperature"), fixedOrDash(v.coolantTemperatureC, 0, QStringLiteral(" C"))},
        {QStringLiteral("Intake Air Temperature"), fixedOrDash(v.intakeTemperatureC, 0, QStringLiteral(" C"))},
        {QStringLiteral("Vehicle Speed"), fixedOrDash(v.vehicleSpeedKPH, 0, QStringLiteral(" km/h"))},
        {QStringLiteral("Engine Load"), fixedOrDash(v.engineLoadPercent, 0, QStringLiteral("%"))},
        {QStringLiteral("Throttle Position"), fixedOrDash(v.throttlePositionPercent, 0, QStringLiteral("%"))},
        {QStringLiteral("Barometric Pressure"), fixedOrDash(v.barometricPressureKPA, 0, QStringLiteral(" kPa"))},
    };
}

QStringList readingFacts(const DiagnosticReading &r)
{
    QStringList out{abbreviatedDate(r.date()), mileageText(r.mileage(), r)};
    // A bulb type stored on any other kind of reading is not shown.
    if (r.kind() == DiagnosticReadingKind::lampCheck && !r.bulbType().isEmpty())
        out << r.bulbType();
    // Tests for presence and not for zero, so 0 degrees is still listed. A value of 18.46 reads
    // "18.5 C ambient".
    if (const auto a = r.ambientTemperatureC(); a && std::isfinite(*a))
        out << upToOneDecimal(*a) + QStringLiteral(" C ambient");
    return out;
}

} // namespace dulvo
