#pragma once

// What the dashboard's health and diagnostics cards show of one vehicle: the
// overall score with its pill and the three weakest components; the latest
// OBD session on one line and the four newest diagnostic readings. Computed
// afresh on every call from the vehicle's records.

#include "Models/Enums.h"
#include "Services/Common/StatusTone.h"
#include "Services/Dashboard/DashboardRows.h"
#include "Services/Health/HealthCalculator.h"

#include <QString>

#include <vector>

namespace dulvo {

class DiagnosticReading;
class OBDSession;
class Vehicle;

struct HealthCardContent {
    int overall = 0;
    QString pillText;                     // "Good", "Fair", "Due soon", "Overdue"
    StatusTone tone = StatusTone::red;    // the pill's and the progress bar's colour
    std::vector<DashboardRow> weakest; // the three lowest scores, report order among equals
};

HealthCardContent healthCardContent(const Vehicle &vehicle);
HealthCardContent healthCardContent(const HealthReport &report, MileageUnit unit);

// The newest OBD session (the first in the collection among equal dates), or null.
OBDSession *latestOBDSession(const Vehicle &vehicle);
// The four newest readings of every kind, newest first, collection order among equal dates.
std::vector<DiagnosticReading *> latestDiagnosticReadings(const Vehicle &vehicle);
// The session's stored voltage, rpm, coolant temperature and speed on one
// line ("12.60 V · 2,500 rpm · 88 C coolant · 0 km/h"), each left out when
// missing, not finite or beyond whole numbers; the session's title when none is left.
QString obdDetail(const OBDSession &session);

struct DiagnosticsCardContent {
    DashboardRow obdRow;               // "Latest OBD"
    std::vector<DashboardRow> readings; // empty: the card shows emptyReadingsText()
};

DiagnosticsCardContent diagnosticsCardContent(const Vehicle &vehicle);
inline QString emptyReadingsText() { return QStringLiteral("No diagnostic readings."); }

// The symbol of a reading kind on the diagnostics card.
QString diagnosticsCardSymbol(DiagnosticReadingKind kind);

} // namespace dulvo
