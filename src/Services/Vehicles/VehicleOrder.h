#pragma once

// The order the sidebar lists vehicles in: newest purchase first, the store's
// order between equal dates. Each vehicle's date is read once, not once per
// comparison, so listing a large garage stays cheap.

#include <vector>

namespace dulvo {

class ModelContext;
class Vehicle;

std::vector<Vehicle *> vehiclesNewestFirst(const ModelContext &context);

} // namespace dulvo
