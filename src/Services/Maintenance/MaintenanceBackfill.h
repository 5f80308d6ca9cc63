#pragma once

// One-time repair of maintenance records that have parts from the inventory
// but no description: the jobs and the category are inferred from the parts
// used and written into the record. Runs at every start; once a run has
// saved, the marker "dulvo.maintenanceBackfillVersion" makes every later run
// return at once.

#include <QString>

namespace dulvo {

class DefaultsStore;
class ModelContext;

namespace MaintenanceBackfill {

inline constexpr int currentVersion = 2;
QString markerKey(); // "dulvo.maintenanceBackfillVersion"

// Repairs the qualifying records and saves the context. Reports nothing:
// when the save fails the context is back at its last saved state and the
// marker stays unwritten, so the next start tries again.
void run(ModelContext &context, DefaultsStore &defaults);

} // namespace MaintenanceBackfill

} // namespace dulvo
