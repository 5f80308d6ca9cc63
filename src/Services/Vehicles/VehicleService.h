#pragma once

// Saving and deleting vehicles: each is one unit of work.
//
// A delete removes the vehicles with everything they own (cascade) in one
// save, then takes their records' reminders off the notification centre and
// records their identifiers in VehicleDeletionStore, so that a companion
// snapshot cannot bring them back. When that record cannot be
// written the failure is reported too: the vehicles are gone, but the user
// learns that the list of deleted vehicles is behind.

#include "Services/Vehicles/VehicleDraft.h"

#include <QList>
#include <QString>

namespace dulvo {

class DefaultsStore;
class ErrorReporter;
class ModelContext;
class NotificationCenter;
class Vehicle;

namespace VehicleService {

// Writes the draft into a new vehicle (`editing` null) or into `editing`
// and saves. Throws StoreError after the context went back to its last
// saved state, so a retry applies once.
Vehicle *save(ModelContext &context, Vehicle *editing, const VehicleDraft &draft);
// The same; a failure is reported as "save vehicle" and gives null.
Vehicle *save(ModelContext &context, ErrorReporter &errors, Vehicle *editing,
              const VehicleDraft &draft);

// Deletes the vehicles (vehicles already deleted are passed over), then
// cancels their reminders on `reminders` and records their identifiers. A
// failed save is reported under `action` ("delete vehicle", "delete
// vehicles") and leaves every vehicle and reminder in place; a failed
// record is reported as "record deleted vehicles". Returns whether the
// vehicles were deleted.
bool deleteVehicles(ModelContext &context, DefaultsStore &defaults, ErrorReporter &errors,
                    const QList<Vehicle *> &vehicles, const QString &action);
bool deleteVehicles(ModelContext &context, DefaultsStore &defaults, ErrorReporter &errors,
                    NotificationCenter &reminders, const QList<Vehicle *> &vehicles,
                    const QString &action);

// What the user reads when the deleted identifiers could not be kept.
QString deletionRecordFailedMessage();

} // namespace VehicleService

} // namespace dulvo
