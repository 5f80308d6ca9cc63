/*
 * Turns a sheet's values into a completed maintenance record and closes the plan they came from.
 * Refusals come first, before anything is written; then the sheet and the plan are merged into one
 * record draft, and the record and the plan's new state are written inside a single unit of work.
 */
#include "Services/Planning/TodoLogAsDoneService.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Models/UserError.h"
#include "Platform/Clock.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Maintenance/MaintenanceRecordDraft.h"
#include "Services/Maintenance/MaintenanceRecordService.h"

namespace dulvo {

MaintenanceEvent *TodoLogAsDoneService::logAsDone(ModelContext &ctx, Vehicle &vehicle, PlannedMaintenance &plan,
                                                  const TodoLogAsDoneDraft &draft)
{
    if (plan.isDeleted())
        throw UserError(QStringLiteral("This planned job has been deleted."));
    if (plan.isDone())
        throw UserError(QStringLiteral("This planned job has already been logged as done."));
    if (const std::optional<DraftProblem> problem = draft.problem())
        throw UserError(problem->message);

    MaintenanceRecordDraft record;
    record.date = draft.date;
    record.mileage = draft.mileage;
    record.description = draft.description.isEmpty() ? plan.title() : draft.description;
    record.cost = draft.cost;
    record.currency = draft.currency;
    record.performedBy = draft.performedBy;
    // A workshop name left in the sheet after a switch to DIY is dropped here.
    record.workshopName = draft.savedWorkshopName();
    record.notes = plan.notes();
    record.selectedJobs = plan.jobs();
    record.status = MaintenanceEventStatus::completed;

    return UnitOfWork::run(ctx, [&] {
        // Raises the vehicle's mileage when the entry is higher and stamps it.
        MaintenanceEvent *event = MaintenanceRecordService::apply(ctx, vehicle, nullptr, record);
        // The plan's category, not one derived from its jobs.
        event->setCategory(plan.category());
        // One reading of the clock serves both dates. The plan's done date is the moment of
        // logging, while the date picked in the sheet goes to the record.
        const QDateTime now = Clock::now();
        plan.setIsDone(true);
        plan.setDoneDate(now);
        // Needs the record's id, so the record is applied before the plan is touched.
        plan.setLinkedMaintenanceEventID(event->id());
        plan.setUpdatedDate(now);
        return event;
    });
}

} // namespace dulvo
