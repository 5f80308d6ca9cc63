#pragma once

// What the screens show of an OBD snapshot: each value as its adapter log says
// it, or the typed-in field when the log does not hold it. Trouble codes come
// from the log only when it holds a mode-03 answer. A non-finite stored number
// counts as no value. Nothing is written back to the snapshot.
//
// A log is decoded once per snapshot and kept until the snapshot's log text
// changes, so drawing a list of snapshots does not decode again and again.

#include "Services/Diagnostics/ELM327.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace dulvo {

class OBDSession;

// The decoded log of a snapshot, from the cache when its log is unchanged.
std::shared_ptr<const ObdLogValues> decodedLog(const OBDSession &session);
// Empties the cache (tests, and when a store closes).
void clearDecodedLogCache();

QString obdDisplayVIN(const OBDSession &session);
QStringList obdDisplayDTCCodes(const OBDSession &session);

// All ten values at once, decoding (or looking up) the log once.
struct ObdDisplayValues {
    std::optional<double> controlModuleVoltage;
    std::optional<double> rpm;
    std::optional<double> coolantTemperatureC;
    std::optional<double> intakeTemperatureC;
    std::optional<double> engineLoadPercent;
    std::optional<double> throttlePositionPercent;
    std::optional<double> vehicleSpeedKPH;
    std::optional<double> barometricPressureKPA;
    QString vin;
    QStringList dtcCodes;
};
ObdDisplayValues obdDisplayValues(const OBDSession &session);

} // namespace dulvo
