#pragma once

// Saving and deleting planned jobs, each as one unit of work.

#include "Services/Planning/PlannedMaintenanceDraft.h"

namespace dulvo {

class ModelContext;
class PlannedMaintenance;
class Vehicle;

namespace PlannedMaintenanceService {

// Creates the plan (when `editing` is null) and appends it to the vehicle,
// or writes the draft onto `editing` (its done state, link and creation
// date stay); stamps the vehicle, never changes its mileage; saves.
// Throws UserError for a draft that is not valid, StoreError when the save
// fails (the context is then back at its last saved state).
PlannedMaintenance *save(ModelContext &ctx, Vehicle &vehicle, PlannedMaintenance *editing,
                         const PlannedMaintenanceDraft &draft);

// Deletes the plan. Throws StoreError.
void deletePlan(ModelContext &ctx, PlannedMaintenance &plan);

} // namespace PlannedMaintenanceService

} // namespace dulvo
