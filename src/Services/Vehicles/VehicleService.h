#pragma once

// Saving and deleting vehicles: each is one unit of work.
//
// A delete removes the vehicles with everything they own (cascade) in one
// save, then takes their records' reminders off the notification centre and
// records their identifiers in VehicleDeletionStore, so that a companion
// snapshot cannot bring them back. When that record cannot be written the
// delete says so: the vehicles are gone, and the caller tells the user that
// the list of deleted vehicles is behind.

#include "Services/Vehicles/VehicleDraft.h"

#include <QList>
#include <QString>

namespace dulvo {

class DefaultsStore;
class ModelContext;
class NotificationCenter;
class Vehicle;

namespace VehicleService {

// Writes the draft into a new vehicle (`editing` null) or into `editing`
// and saves. Throws StoreError after the context went back to its last
// saved state, so a retry applies once.
Vehicle *save(ModelContext &context, Vehicle *editing, const VehicleDraft &draft);

// Deletes the vehicles (vehicles already deleted are passed over), then
// cancels their reminders on `reminders` and records their identifiers. A
// failed save throws StoreError and leaves every vehicle and reminder in
// place. Returns whether the identifiers were recorded; when they were not,
// the caller reports deletionRecordFailedMessage() as "record deleted
// vehicles".
bool deleteVehicles(ModelContext &context, DefaultsStore &defaults, const QList<Vehicle *> &vehicles);
bool deleteVehicles(ModelContext &context, DefaultsStore &defaults, NotificationCenter &reminders,
                    const QList<Vehicle *> &vehicles);

// What the user reads when the deleted identifiers could not be kept.
QString deletionRecordFailedMessage();

} // namespace VehicleService

} // namespace dulvo
