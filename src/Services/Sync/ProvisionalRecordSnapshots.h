/*
 * Declares eight snapshot structs of identical shape, an identifier and an update time, with no
 * conversions or comparison; being separate types, one kind of record cannot be passed where
 * another is expected.
 */
#pragma once
// Placeholder until the shared record snapshots land.
#include <QDateTime>
#include <QUuid>
namespace dulvo {
struct DulvoDiagnosticReadingSnapshot { QUuid id; QDateTime updatedDate; };
struct DulvoOBDSessionSnapshot { QUuid id; QDateTime updatedDate; };
struct DulvoFuelEntrySnapshot { QUuid id; QDateTime updatedDate; };
struct DulvoMaintenanceSnapshot { QUuid id; QDateTime updatedDate; };
struct DulvoComplianceSnapshot { QUuid id; QDateTime updatedDate; };
struct DulvoInventorySnapshot { QUuid id; QDateTime updatedDate; };
struct DulvoShoppingListItemSnapshot { QUuid id; QDateTime updatedDate; };
struct DulvoPlannedMaintenanceSnapshot { QUuid id; QDateTime updatedDate; };
} // namespace dulvo
