/*
 * Writes a checked draft to a planned job and deletes planned jobs, each inside UnitOfWork::run.
 * Saving first refuses a draft with a problem or a plan already deleted, then either creates a
 * plan and attaches it to the vehicle or overwrites the given one, and last stamps the vehicle.
 * Title, workshop, due date and due mileage go through the draft's saved...() methods in both
 * branches, so a new and an edited plan store them alike.
 */
#include "Services/Planning/PlannedMaintenanceService.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Models/UserError.h"
#include "Platform/Clock.h"
#include "Services/Common/UnitOfWork.h"

namespace dulvo {

PlannedMaintenance *PlannedMaintenanceService::save(ModelContext &ctx, Vehicle &vehicle, PlannedMaintenance *editing,
                                                    const PlannedMaintenanceDraft &draft)
{
    if (const auto problem = draft.problem())
        throw UserError(problem->message); // the rule it breaks, naming the field
    // Checked before the unit starts, so a plan deleted while its form was open is refused with
    // nothing touched.
    if (editing && editing->isDeleted())
        throw UserError(QStringLiteral("This planned job has been deleted."));
    return UnitOfWork::run(ctx, [&] {
        // Read once, so an edited plan and its vehicle carry the same time.
        const QDateTime now = Clock::now();
        PlannedMaintenance *plan = editing;
        if (!plan) {
            plan = ctx.create<PlannedMaintenance>(draft.savedTitle(), draft.category, draft.priority,
                                                  draft.savedDueDate(), draft.savedDueMileage(), draft.estimatedCost,
                                                  draft.currency, draft.performedBy, draft.savedWorkshopName(),
                                                  draft.notes, draft.jobs);
            vehicle.appendPlannedMaintenance(plan);
        } else {
            plan->setTitle(draft.savedTitle());
            plan->setCategory(draft.category);
            plan->setPriority(draft.priority);
            plan->setDueDate(draft.savedDueDate());
            plan->setDueMileage(draft.savedDueMileage());
            plan->setEstimatedCost(draft.estimatedCost);
            plan->setCurrency(draft.currency);
            plan->setPerformedBy(draft.performedBy);
            plan->setWorkshopName(draft.savedWorkshopName());
            plan->setJobs(draft.jobs);
            plan->setNotes(draft.notes);
            plan->setUpdatedDate(now);
        }
        vehicle.setUpdatedDate(now);
        return plan;
    });
}

void PlannedMaintenanceService::deletePlan(ModelContext &ctx, PlannedMaintenance &plan)
{
    // A second delete of the same plan ends here without starting a unit of work.
    if (plan.isDeleted())
        return;
    UnitOfWork::run(ctx, [&] { ctx.deleteRecord(&plan); });
}

} // namespace dulvo
