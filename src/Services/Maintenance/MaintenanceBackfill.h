#pragma once

// One-time repair of maintenance records that have parts from the inventory
// but no description: the jobs and the category are inferred from the parts
// used and written into the record. Runs at every start; once a run has
// saved, the marker "dulvo.maintenanceBackfillVersion" makes every later run
// return at once.
//
// The records are read and repaired as a long write of its own to the
// context's store (LongWrite: short pieces, kept whole or not at all), and
// then taken in by the context; start() does that reading and repairing on a
// thread of its own, so a store of millions of records never holds the GUI
// thread, nor a save made there meanwhile.

#include <QString>

#include <functional>

namespace dulvo {

class DefaultsStore;
class ModelContext;

namespace MaintenanceBackfill {

inline constexpr int currentVersion = 2;
QString markerKey(); // "dulvo.maintenanceBackfillVersion"

// Repairs the qualifying records and commits them, on the calling thread.
// Reports nothing: when the save fails nothing is stored and the marker
// stays unwritten, so the next start tries again.
void run(ModelContext &context, DefaultsStore &defaults);
// The same with the reading and repairing on a thread of its own; returns
// at once. `done` is called on the context's thread once the context has
// taken the repair in and the marker is written, or the repair failed.
// The context, the preferences and `done`'s receivers outlive the work. The
// context going (the app ends) stops the repair at its next record: nothing
// of it is kept, and the next start repeats it.
void start(ModelContext &context, DefaultsStore &defaults, std::function<void()> done);

} // namespace MaintenanceBackfill

} // namespace dulvo
