#include "Services/Planning/TodoLogAsDoneDraft.h"

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"

#include <algorithm>

namespace dulvo {

PlanLogDraft PlanLogDraft::forPlan(const Vehicle &vehicle, const PlannedMaintenance &plan)
{
    PlanLogDraft d;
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
