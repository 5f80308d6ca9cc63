#include "Services/Planning/TodoLogAsDoneDraft.h"

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"

#include <algorithm>

namespace dulvo {

TodoLogAsDoneDraft TodoLogAsDoneDraft::forPlan(const Vehicle &vehicle, const PlannedMaintenance &plan)
{
    TodoLogAsDoneDraft d;
    d.date = Clock::now();
    d.mileage = std::max(vehicle.mileage(), plan.dueMileage());
    d.description = plan.title();
    d.cost = plan.estimatedCost();
    d.currency = plan.currency();
    d.performedBy = plan.performedBy();
    d.workshopName = plan.workshopName();
    return d;
}

} // namespace dulvo
