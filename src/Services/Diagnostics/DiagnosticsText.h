#pragma once

// The texts the diagnostics screens show for readings and snapshots, in the
// clock's locale: numbers with their fixed fraction digits and suffixes,
// mileages in the vehicle's own unit, the OBD cards, the session row's facts
// and the detail tables.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace dulvo {

class DiagnosticReading;
class OBDSession;

// `value` with exactly `digits` fraction digits and the locale's grouping.
QString fixedNumber(double value, int digits);
// The same followed by `suffix`, or "-" without a value.
QString fixedOrDash(const std::optional<double> &value, int digits, const QString &suffix);
// 0 to 1 fraction digits: 20 → "20", 18.46 → "18.5".
QString upToOneDecimal(double value);
// "12,345 mi" / "12,345 km": the owning vehicle's unit ("mi" without one).
QString mileageText(qint64 mileage, const DiagnosticReading &reading);
QString mileageText(qint64 mileage, const OBDSession &session);

// One card of the OBD tab: its caption (as given, the card upper-cases it)
// and value. Twelve, row by row; `latest` may be null.
struct ObdMetric {
    QString label;
    QString value;
};
std::vector<ObdMetric> obdMetrics(const OBDSession *latest);

// The facts line of a session row: date, mileage, trigger, voltage, engine
// speed, load, each present part once ("-" separators are the caller's).
QStringList obdSessionFacts(const OBDSession &session);
// "VIN not matched" from "not_matched".
QString vinStatusText(const QString &status);

using DetailRows = std::vector<std::pair<QString, QString>>;
DetailRows obdCoreRows(const OBDSession &session);
DetailRows obdVehicleRows(const OBDSession &session);
DetailRows obdDataRows(const OBDSession &session);

// The facts line of a reading row: date, mileage, bulb type, ambient.
QStringList readingFacts(const DiagnosticReading &reading);

} // namespace dulvo
