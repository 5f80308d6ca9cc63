#pragma once

// The plain rules behind the diagnostics tab: its five modes, the order and
// selection of the readings and snapshots it shows, the colour of a reading
// by its status or age, and the reading sets of the A/C and battery panels.

#include "Models/Enums.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <span>
#include <vector>

namespace dulvo {

class DiagnosticReading;
class OBDSession;
class Vehicle;

enum class DiagnosticsMode { tires, ac, lamps, battery, obd };

std::span<const DiagnosticsMode> allDiagnosticsModes();
QString rawValue(DiagnosticsMode mode);           // "tires", "ac", "lamps", "battery", "obd"
std::optional<DiagnosticsMode> diagnosticsModeFromRaw(const QString &raw);
QString label(DiagnosticsMode mode);              // "Tires", "A/C", "Lamps", "Battery", "OBD"
QString icon(DiagnosticsMode mode);               // symbol name
// The kind of readings the mode lists; none in OBD mode.
std::optional<DiagnosticReadingKind> readingKind(DiagnosticsMode mode);
// The point New Record opens a reading form for; none in OBD mode (the snapshot form).
std::optional<DiagnosticComponent> newRecordComponent(DiagnosticsMode mode);

// Newest first by date; equal dates keep the given order.
std::vector<DiagnosticReading *> readingsNewestFirst(std::vector<DiagnosticReading *> readings);
std::vector<OBDSession *> sessionsNewestFirst(std::vector<OBDSession *> sessions);
// The mode's readings, newest first; empty in OBD mode.
std::vector<DiagnosticReading *> filteredReadings(const std::vector<DiagnosticReading *> &newestFirst,
                                                  DiagnosticsMode mode);
// The newest reading of every point, over all kinds.
std::map<DiagnosticComponent, DiagnosticReading *>
latestByComponent(const std::vector<DiagnosticReading *> &newestFirst);

// How a point is coloured by its latest reading.
enum class ReadingTint { secondary, accent, orange, red, green, blue };
// A lamp check by its status; any other reading by its age at `now`: under
// 7 days accent (also a date in the future), under 30 days orange, else red.
ReadingTint readingTint(const DiagnosticReading *reading, const QDateTime &now);

// "Off", "On", "Off", "Run", "Crank", "Load"; empty for unspecified or none.
QString shortConditionText(std::optional<DiagnosticCondition> condition);

// The A/C readings the circuit shows: those of the newest reading's session,
// or the newest reading of each port and condition.
std::vector<DiagnosticReading *> acShownReadings(const std::vector<DiagnosticReading *> &readings);
// The battery readings the panel shows and judges: those of the newest
// reading's session ordered by condition, or the newest reading of each
// battery condition in that order (A/C conditions dropped).
std::vector<DiagnosticReading *> batteryShownReadings(const std::vector<DiagnosticReading *> &readings);

// Widths of the two columns of a measuring mode for a content width.
struct DiagnosticsColumns {
    double panel;
    double list;
};
DiagnosticsColumns measuringColumns(double width);
double obdContentWidth(double width);

} // namespace dulvo
