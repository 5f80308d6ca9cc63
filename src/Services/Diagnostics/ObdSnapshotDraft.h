#pragma once

// What the OBD snapshot form holds while it is open: the choices and the
// typed texts, converted only when the snapshot is saved. A typed module
// voltage also makes a battery reading. DiagnosticsService commits it.

#include "Models/Enums.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace dulvo {

class Vehicle;

struct ObdSnapshotDraft {
    QDateTime date;
    qint64 mileage = 0;
    OBDAdapterType adapter = OBDAdapterType::elm327;
    OBDConnectionType connection = OBDConnectionType::bluetoothLE;
    QString endpoint, vin, voltage, rpm, coolant, intake, speed, engineLoad, throttlePosition,
        barometricPressure, triggerLabel, vinMatchStatus, dtcCodes, rawLog, notes;

    static ObdSnapshotDraft forNewSnapshot(const Vehicle &vehicle);

    // The mileage and the texts within their bounds (Services/Common/ValueBounds.h).
    bool canSave() const;

    // One number in the fixed, locale-free syntax (sign, digits, a point, an
    // exponent; hexadecimal literals), trimmed of white space and line
    // breaks. Anything else, and infinities and NaN, is no value.
    static std::optional<double> parseNumber(const QString &text);
    // Split at commas, spaces, tabs and line feeds; empty pieces dropped,
    // upper-cased, order and repeats kept.
    static QStringList parseCodes(const QString &text);

    // The battery reading a save adds: the voltage, engine running when the
    // engine speed is above 0 (else unspecified), and its note.
    struct BatteryReading {
        double volts;
        DiagnosticCondition condition;
        QString notes;
    };
    std::optional<BatteryReading> batteryReading() const;

    // Field by field (an editor sheet tells its changes by it).
    friend bool operator==(const ObdSnapshotDraft &, const ObdSnapshotDraft &) = default;
};

} // namespace dulvo
