#pragma once

// Merges one envelope received from the companion into the store.
//
// Vehicles deleted on either side are deleted here and their snapshots
// skipped. A known vehicle keeps its identity and only takes a higher
// mileage, a VIN where it has none and the snapshot's photo; an unknown one
// is created. Child records are matched by identifier within their vehicle:
// an unknown one is created, a known one overwritten only by a strictly
// newer snapshot. Nothing the envelope lacks is deleted. The whole import is
// one save: when it fails, the store and the context are as they were.

#include "Services/Sync/CompanionMessages.h"

#include <vector>

namespace dulvo {

class DefaultsStore;
class ModelContext;
class Vehicle;

namespace CompanionImportStore {

// `existingVehicles` is every vehicle of the store (the first of a repeated
// identifier is the one matched). `deletions` holds this computer's deleted
// vehicle identifiers. False when the save failed (nothing was changed).
bool importEnvelope(const DulvoSyncEnvelope &envelope, ModelContext &context,
                    const std::vector<Vehicle *> &existingVehicles, const DefaultsStore &deletions);
bool importEnvelope(const DulvoSyncEnvelope &envelope, ModelContext &context,
                    const std::vector<Vehicle *> &existingVehicles); // DefaultsStore::standard()

} // namespace CompanionImportStore
} // namespace dulvo
