#pragma once

// The order the sidebar lists vehicles in: newest purchase first, the store's
// order between equal dates. Each vehicle's date is read once, not once per
// comparison, so listing a large garage stays cheap.

#include <vector>

namespace dulvo {

class ModelContext;
class Vehicle;

std::vector<Vehicle *> vehiclesNewestFirst(ModelContext &context);

// Reads the records of the vehicle listed first, which the detail column
// starts on, with the parts of its maintenance records, and its photo.
// Opening calls it on its worker thread, so the first screen finds them
// read. Throws StoreError.
void readFirstVehicleRecords(ModelContext &context);

} // namespace dulvo
