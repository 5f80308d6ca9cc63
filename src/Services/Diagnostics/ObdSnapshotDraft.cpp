#include "Services/Diagnostics/ObdSnapshotDraft.h"

#include "Services/Common/ValueBounds.h"
#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"

#include <charconv>
#include <cmath>

namespace dulvo {

ObdSnapshotDraft ObdSnapshotDraft::forNewSnapshot(const Vehicle &vehicle)
{
    ObdSnapshotDraft d;
    d.date = Clock::now();
    d.mileage = vehicle.mileage();
    return d;
}

std::optional<double> ObdSnapshotDraft::parseNumber(const QString &text)
{
    const QByteArray t = text.trimmed().toLatin1();
    if (t.isEmpty() || text.trimmed().size() != t.size())
        return std::nullopt;
    const char *first = t.constData();
    const char *last = first + t.size();
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    if (first == last || *first == '+' || *first == '-')
        return std::nullopt;
    std::chars_format format = std::chars_format::general;
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        first += 2;
        format = std::chars_format::hex;
    }
    // Only digits, a point and an exponent reach the parser: no "inf" or "nan".
    for (const char *p = first; p != last; ++p) {
        const char c = *p;
        const bool ok = (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'
                        || (format == std::chars_format::hex
                                ? ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'p' || c == 'P')
                                : (c == 'e' || c == 'E'));
        if (!ok)
            return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, format);
    if (ec != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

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
    const auto condition = engineSpeed && *engineSpeed > 0 ? DiagnosticCondition::engineRunning
                                                           : DiagnosticCondition::unspecified;
    return BatteryReading{*volts, condition,
                          QStringLiteral("Imported from ") + label(adapter) + QStringLiteral(" OBD snapshot")};
}

bool ObdSnapshotDraft::canSave() const
{
    bounds::Check check;
    check.mileage("Mileage", mileage).text("Endpoint", endpoint).text("VIN", vin);
    for (const QString *t : {&voltage, &rpm, &coolant, &intake, &speed, &engineLoad, &throttlePosition,
                             &barometricPressure, &triggerLabel, &vinMatchStatus})
        check.text("Reading", *t);
    return check.text("Trouble codes", dtcCodes, bounds::kLongText)
        .text("Raw log", rawLog, bounds::kLogText)
        .text("Notes", notes, bounds::kLongText)
        .ok();
}

} // namespace dulvo
