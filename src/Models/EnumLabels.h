#pragma once

// Display texts of the stored enumerations: `label` is the name shown to the user,
// `icon` a symbol name that the icon provider maps to a glyph, `shortLabel` the
// abbreviation written after an amount. The diagnostic enumerations have theirs in
// DiagnosticVocabulary.h, included here so one include gives every overload.

#include "Models/DiagnosticVocabulary.h"
#include "Models/Enums.h"

#include <QString>

namespace dulvo {

QString label(MaintenanceCategory category);
QString icon(MaintenanceCategory category);

QString label(InventoryCategory category);
QString icon(InventoryCategory category);

QString label(InventoryUnit unit);
QString shortLabel(InventoryUnit unit); // "pz", "L", "ml", ...

QString label(ComplianceType type);
QString icon(ComplianceType type);

QString label(PaymentSchedule schedule);

QString label(ComplianceStatus status);

QString label(OBDAdapterType adapter);
QString label(OBDConnectionType connection);

QString label(ShoppingPriority priority);

QString label(Transmission transmission); // "Manual", "Dual-Clutch", ...
QString label(FuelType fuel);             // "Petrol", "LPG", ...
QString label(MileageUnit unit);          // "Miles", "Kilometers"

} // namespace dulvo
