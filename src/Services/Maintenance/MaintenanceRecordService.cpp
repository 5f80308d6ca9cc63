/*
 * Writes a draft into the store and deletes records, keeping item stock in step with what
 * completed records have used. apply() overwrites or creates the record, then deals with removed
 * usages, then with staged rows, collecting the stock changes in one StockMoves that is checked at
 * the end. save() and deleteRecord() wrap their work in a unit of work, so a failed check undoes
 * the changes made before it.
 */
#include "Services/Maintenance/MaintenanceRecordService.h"

#include "Models/MaintenanceJobCatalog.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Inventory/StockMoves.h"

namespace dulvo {

// Does not call draft.problem(), so checking the draft is up to the caller. A caller that uses
// this directly instead of save() also has to undo the partial changes if it throws.
MaintenanceEvent *MaintenanceRecordService::apply(ModelContext &ctx, Vehicle &vehicle,
                                                MaintenanceEvent *editing,
                                                const MaintenanceRecordDraft &draft)
{
    const QDateTime now = Clock::now();
    StockMoves stock(now);
    // Must be read before the setters below overwrite the status, since the stock given back for
    // removed parts depends on what the record was, not on what it becomes.
    const bool wasCompleted = editing && editing->status() == MaintenanceEventStatus::completed;
    const bool isCompleted = draft.status == MaintenanceEventStatus::completed;

    const std::vector<MaintenanceCategory> derived =
        MaintenanceJobCatalog::categories(draft.selectedJobs);
    const PerformedBy performer = isCompleted ? draft.performedBy : PerformedBy::garage;
    const bool keepsWorkshop = performer == PerformedBy::garage || !isCompleted;
    // For completed DIY work the workshop and garage link are dropped here, although the draft may
    // still hold them from an earlier choice.
    const QString workshopName = keepsWorkshop ? draft.workshopName : QString();
    const std::optional<QUuid> garageID = keepsWorkshop ? draft.garageID : std::nullopt;
    const QString statusRaw = rawValue(draft.status);

    MaintenanceEvent *event = editing;
    if (!event) {
        event = ctx.create<MaintenanceEvent>(
            draft.date, draft.mileage,
            derived.empty() ? MaintenanceCategory::other : derived.front(), draft.description,
            draft.cost, draft.currency, performer);
        event->setJobs(draft.selectedJobs);
        event->setStatusRawValue(statusRaw);
        event->setLaborHours(draft.laborHours);
        event->setWorkshopName(workshopName);
        event->setGarageID(garageID);
        event->setNotes(draft.notes);
        event->setReceiptData(draft.receiptData);
        vehicle.appendMaintenanceEvent(event);
    } else {
        event->setDate(draft.date);
        event->setMileage(draft.mileage);
        // An edit whose jobs yield no category keeps the category it had, whereas a new record
        // falls back to `other`.
        if (!derived.empty())
            event->setCategory(derived.front());
        event->setJobs(draft.selectedJobs);
        event->setStatusRawValue(statusRaw);
        event->setEventDescription(draft.description);
        event->setLaborHours(draft.laborHours);
        event->setCost(draft.cost);
        event->setCurrency(draft.currency);
        event->setPerformedBy(performer);
        event->setWorkshopName(workshopName);
        event->setGarageID(garageID);
        event->setNotes(draft.notes);
        event->setReceiptData(draft.receiptData);
        event->setUpdatedDate(now);
    }

    // Parts taken off the record: a completed record gives back what they took.
    for (InventoryUsage *usage : draft.removedExisting) {
        if (!usage || usage->isDeleted())
            continue;
        InventoryItem *item = usage->item();
        // Uses the quantity stored in the usage, which is what was really taken, and reads it
        // before the usage is deleted.
        if (wasCompleted && item && !item->isDeleted())
            stock.move(*item, usage->quantityUsed());
        ctx.deleteRecord(usage);
    }

    for (const StagedUsage &row : draft.stagedUsages) {
        InventoryItem *item = row.item;
        // An item deleted while the editor was open has taken its usages with it.
        if (!item || item->isDeleted())
            continue;
        const double q = row.quantity;
        if (!row.existing) {
            auto *usage = ctx.create<InventoryUsage>(draft.date, q, draft.mileage, QString());
            usage->setItem(item);
            usage->setMaintenanceEvent(event);
            if (isCompleted)
                stock.move(*item, -q);
            continue;
        }
        InventoryUsage *usage = row.existing;
        if (usage->isDeleted())
            continue;
        // Read before setQuantityUsed() replaces it; the stock moves below need the old amount.
        const double old = usage->quantityUsed();
        usage->setQuantityUsed(q);
        usage->setDate(draft.date);
        usage->setMileage(draft.mileage);
        // Completed turned into an appointment: the old amount goes back, not the edited one. A
        // usage stored as 2 and edited to 3 returns 2.
        if (row.existingWasDeducted && !isCompleted) {
            stock.move(*item, old);
        } else if (row.existingWasDeducted) {
            // Still completed: only the difference moves. Going from 2 to 5 takes 3 more, going
            // from 5 to 2 gives 3 back.
            const double delta = q - old;
            if (delta != 0)
                stock.move(*item, -delta);
        } else if (isCompleted) {
            // An appointment now completed takes the whole quantity, as nothing was taken before.
            // If it stays an appointment, no branch applies and stock is left alone.
            stock.move(*item, -q);
        }
    }
    // Comes after both loops, so parts given back by a removed row can cover the same item staged
    // again in a new row.
    stock.check(QStringLiteral("The record was not saved."));

    // Raises the mileage but does not lower it: a record entered late at 48000 leaves a vehicle at
    // 50000 as it is.
    if (vehicle.mileage() < draft.mileage)
        vehicle.setMileage(draft.mileage);
    vehicle.setUpdatedDate(now);
    return event;
}

MaintenanceEvent *MaintenanceRecordService::save(ModelContext &ctx, Vehicle &vehicle,
                                               MaintenanceEvent *editing,
                                               const MaintenanceRecordDraft &draft)
{
    return UnitOfWork::run(ctx, [&] { return apply(ctx, vehicle, editing, draft); });
}

void MaintenanceRecordService::deleteRecord(ModelContext &ctx, MaintenanceEvent &event)
{
    UnitOfWork::run(ctx, [&] {
        if (event.status() == MaintenanceEventStatus::completed) {
            StockMoves stock(Clock::now());
            // Parts go back before the cascade below deletes the usages that hold their
            // quantities. Appointments skip this because they took nothing.
            for (InventoryUsage *usage : event.usages())
                if (InventoryItem *item = usage->item(); item && !item->isDeleted())
                    stock.move(*item, usage->quantityUsed());
            stock.check(QStringLiteral("The record was not deleted."));
        }
        ctx.deleteCascading(&event);
    });
}

} // namespace dulvo
