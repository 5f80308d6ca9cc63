#pragma once

// Merges one envelope received from the companion into the store.
//
// Vehicles deleted on either side are deleted here and their snapshots
// skipped. A known vehicle keeps its identity and only takes a higher
// mileage, a VIN where it has none and the snapshot's photo, and is stamped
// changed only when one of those changed it; an unknown one is created.
// Child records are matched by identifier within their vehicle: an unknown
// one is created, a known one overwritten only by a strictly newer snapshot.
// Nothing the envelope lacks is deleted. When the merge fails, the store and
// the context are as they were.
//
// An identifier stands for one record of its array (the vehicles, a
// vehicle's list of one kind, a maintenance record's parts), in either
// letter case, and the store holds it once there (Models/RepeatedIds.h):
// a snapshot is matched to the stored record of its identifier alone,
// whatever the order of the array. An array that lists one identifier twice
// refuses the whole envelope, naming the record and its identifier: which
// copy is which cannot be told, and one would be written over another.
//
// The merge runs off the GUI thread, in three steps:
// prepareMerge() on the GUI thread saves what the window holds unsaved and
// names the vehicles deleted on either side; mergeIntoStore() on a worker
// deletes those and merges the rest as a long write of its own (LongWrite:
// short pieces, so a save in the window never waits for the whole merge,
// kept whole or not at all); the main context then takes in the changes
// (ModelContext::takeIn), deletions included.

#include "Models/ModelContext.h"
#include "Platform/WorkerThread.h"
#include "Services/Sync/CompanionMessages.h"

#include <QSet>
#include <QStringList>
#include <QUuid>

#include <vector>

namespace dulvo {

class DefaultsStore;
class ModelContext;

namespace CompanionImportStore {

// GUI thread: saves what `context` holds unsaved and returns the vehicles
// deleted on either side (`deletions`: this computer's list), for
// mergeIntoStore(). Throws when the unsaved changes cannot be saved.
QSet<QUuid> prepareMerge(const DulvoSyncEnvelope &envelope, ModelContext &context, const DefaultsStore &deletions);
// Any thread: deletes the stored vehicles of `deleted` with all they own,
// and merges the rest into the store at `storePath`, as one long write of
// its own, kept whole. `removedNames` hears the names of the vehicles it
// deleted. Throws StoreError, BoundError for an identifier listed twice in
// one array or a mileage the vehicle's unit cannot hold, or JobCancelled once `control` (may be null) is cancelled, at its
// next piece (nothing stored then).
StoreChanges mergeIntoStore(const DulvoSyncEnvelope &envelope, const QString &storePath,
                            const QSet<QUuid> &deleted, QStringList *removedNames = nullptr,
                            const WorkerThread::Control *control = nullptr);

} // namespace CompanionImportStore
} // namespace dulvo
