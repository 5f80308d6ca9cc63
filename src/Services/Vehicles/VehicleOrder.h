#pragma once

// The order the sidebar lists vehicles in: newest purchase first, the store's
// order between equal dates. Each vehicle's date is read once, not once per
// comparison, so listing a large garage stays cheap.

#include <QtGlobal>

#include <vector>

namespace dulvo {

class ModelContext;
class Vehicle;

std::vector<Vehicle *> vehiclesNewestFirst(ModelContext &context);

// Reads the records of the vehicle listed first, which the detail column
// starts on, with the parts of its maintenance records, and its photo.
// Opening calls it on its worker thread, so the first screen finds them
// read. A vehicle of more than kReadAhead records is left to its tabs, which
// read a long list on a worker, as for any other vehicle: what a tab makes
// here of records it finds read grows with them. Throws StoreError.
inline constexpr qint64 kReadAhead = 5000;
void readFirstVehicleRecords(ModelContext &context);

} // namespace dulvo
