#pragma once

// What the OBD snapshot form holds while it is open: the choices and the
// typed texts, converted only when the snapshot is saved; a live value that
// is not a number keeps the snapshot from being saved. A typed module
// voltage also makes a battery reading. DiagnosticsService commits it.

#include "Models/Enums.h"
#include "Models/FieldBounds.h"
#include "Services/Common/DraftProblem.h"
#include "Services/Common/TextRules.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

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

    // The mileage is not below zero, every live value is left empty or
    // reads as a number, and the texts are within their bounds
    // (Models/FieldBounds.h).
    bool isValid() const { return !problem(); }
    // The first rule the values break, naming its field; none when valid.
    std::optional<DraftProblem> problem() const;

    // A live value's text read as every typed number is (readTypedNumber
    // through the user's locale: "12.6", "1,234"; never "12,6" in en_GB,
    // "1e3" or a non-finite value), with the reason when it is refused.
    static TypedNumber readNumber(const QString &text);
    // The number of an accepted text; no value for an empty one (and for a
    // refused one, which isValid keeps from being saved).
    static std::optional<double> parseNumber(const QString &text);
    // voltage, rpm, coolant, intake, speed, engineLoad, throttlePosition,
    // barometricPressure, in this order.
    QStringList liveValueTexts() const;
    // Their names as the form shows them, and what each may be
    // (Models/FieldBounds.h), in the same order.
    static QStringList liveValueNames();
    static std::vector<bounds::Range> liveValueRanges();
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
