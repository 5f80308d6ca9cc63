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

struct MaintenanceBackfill {
    MaintenanceBackfill() = delete;

    static constexpr int currentVersion = 2;
    static QString markerKey(); // "dulvo.maintenanceBackfillVersion"

    // Repairs the qualifying records and saves the context. Reports nothing:
    // when the save fails the context is back at its last saved state and the
    // marker stays unwritten, so the next start tries again.
    static void run(ModelContext &context, DefaultsStore &defaults);
};

} // namespace dulvo
