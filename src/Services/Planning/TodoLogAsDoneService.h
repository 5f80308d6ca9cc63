#pragma once

// Logging a planned job as done: writes the completed maintenance record from
// the sheet's values, marks the plan done and links it to the record, raises
// the vehicle's mileage when the entry is higher and stamps the vehicle, all
// in one unit of work. A plan already done is refused, so a stale sheet or a
// second press never makes a second record; a failed save leaves nothing
// behind, so a retry applies once.

#include "Services/Planning/TodoLogAsDoneDraft.h"

namespace dulvo {

class MaintenanceEvent;
class ModelContext;
class PlannedMaintenance;
class Vehicle;

namespace TodoLogAsDoneService {

// Writes the record (the plan's category, jobs and notes; the plan's title
// when the description is empty), marks the plan done and links it, and
// saves. Throws UserError when the plan is done or deleted or the mileage
// is negative, StoreError when the save fails (nothing is kept then).
MaintenanceEvent *logAsDone(ModelContext &ctx, Vehicle &vehicle, PlannedMaintenance &plan,
                            const TodoLogAsDoneDraft &draft);

} // namespace TodoLogAsDoneService

} // namespace dulvo
