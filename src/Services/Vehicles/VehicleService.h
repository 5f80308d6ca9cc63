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
#include <QUuid>

#include <functional>
#include <vector>

namespace dulvo {

class DefaultsStore;
class JobControl;
class LongWrite;
class ModelContext;
class NotificationCenter;
class Vehicle;
struct StoreChanges;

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

// A deletion of vehicles one of which owns more records than one save in the
// window should write (isLarge) runs as a long write instead, in three steps, the
// middle one on a worker:
//  - prepareDeletion, on the context's thread: saves what the context holds
//    unsaved, and notes what the last step needs;
//  - deleteFromStore: deletes the vehicles from the store file with all they
//    own, a piece at a time through the store's gate (what a vehicle owns
//    first, the vehicle in the last piece), kept whole: cancelled through
//    `control` or failed, nothing is deleted. Throws StoreError;
//  - finishDeletion, on the context's thread: the context takes the
//    deletion in (the vehicles and what was read of them leave it), then
//    reminders and identifiers as deleteVehicles(). Returns whether the
//    identifiers were recorded.
constexpr qint64 kDeletedAtOnce = 2000;
bool isLarge(ModelContext &context, const QList<Vehicle *> &vehicles);
struct PendingDeletion {
    QList<QUuid> ids;
    QList<QUuid> reminderIDs;
};
PendingDeletion prepareDeletion(ModelContext &context, const QList<Vehicle *> &vehicles);
StoreChanges deleteFromStore(const QString &storePath, const PendingDeletion &deletion, JobControl &control);
bool finishDeletion(ModelContext &context, DefaultsStore &defaults, NotificationCenter &reminders,
                    const PendingDeletion &deletion, const StoreChanges &changes);

// The steps of deleteFromStore, for any long write that deletes vehicles
// (`vehicles` read in its context):
//  - refuseWhileImportedInto: throws StoreError, in words, when an import
//    under way writes into one of them (its last piece would fail);
//  - deleteOwnedInPieces: deletes what they own, a piece at a time, from the
//    end of each list; `progress` hears the share done;
//  - deleteInLastPiece: the vehicles themselves, inside LongWrite::commit's
//    last piece, checked again there under the store's lock;
//  - noteRemoved: once committed, tells the other contexts they are gone.
void refuseWhileImportedInto(ModelContext &context, const std::vector<Vehicle *> &vehicles);
void deleteOwnedInPieces(LongWrite &write, const std::vector<Vehicle *> &vehicles,
                         const std::function<void(double)> &progress = {});
void deleteInLastPiece(ModelContext &context, const std::vector<Vehicle *> &vehicles);
void noteRemoved(StoreChanges &changes, const std::vector<Vehicle *> &vehicles);

} // namespace VehicleService

} // namespace dulvo
