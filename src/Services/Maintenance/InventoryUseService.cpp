/*
 * Records one use of an item along one of two paths and returns its usage row. With
 * logAsMaintenance set, the draft is copied into a completed maintenance record and the usage is
 * read back from that record; otherwise the usage is created directly and the mileage raised here.
 * Both paths then meet to set the stock and the update dates. The item and draft are checked
 * before the unit of work begins, so a refused use changes nothing.
 */
#include "Services/Maintenance/InventoryUseService.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Models/UserError.h"
#include "Platform/Clock.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Maintenance/MaintenanceRecordDraft.h"
#include "Services/Maintenance/MaintenanceRecordService.h"
#include "Services/Inventory/StagedUsage.h"

namespace dulvo {

InventoryUsage *InventoryUseService::performUse(ModelContext &ctx, Vehicle &vehicle, InventoryItem &item,
                                                const InventoryUseDraft &draft)
{
    if (item.isDeleted())
        throw UserError(QStringLiteral("This item has been deleted."));
    if (!draft.isValid(item))
        throw UserError(QStringLiteral("The amount used must be above 0 and within the stock."));

    return UnitOfWork::run(ctx, [&]() -> InventoryUsage * {
        const QDateTime now = Clock::now();
        // Must be worked out before either path runs, because the maintenance path lowers the
        // stock itself. With 5 in stock and 2 used this is 3, and assigning 3 at the end is right
        // for both paths; computed afterwards, it would take the 2 off twice.
        const double remaining = draft.remaining(item);
        InventoryUsage *usage = nullptr;
        if (draft.logAsMaintenance) {
            // A completed DIY record with the item as its one part: the
            // maintenance service makes the usage, takes it from stock and
            // raises the vehicle's mileage.
            MaintenanceRecordDraft record;
            record.date = draft.date;
            record.mileage = draft.mileage;
            record.description = draft.recordDescription(item);
            record.cost = draft.recordCost(item);
            record.currency = item.currency();
            record.performedBy = PerformedBy::diy;
            record.status = MaintenanceEventStatus::completed;
            record.selectedJobs = draft.inferredJobs;
            record.notes = draft.note;
            StagedUsage part;
            part.item = &item;
            part.quantity = draft.quantityUsed;
            record.stagedUsages.push_back(part);
            MaintenanceEvent *event = MaintenanceRecordService::apply(ctx, vehicle, nullptr, record);
            // The category is the user's choice, whatever the jobs say.
            event->setCategory(draft.maintenanceCategory);
            const std::vector<InventoryUsage *> usages = event->usages();
            // The record carries a single staged part, so the last usage is the one wanted. An
            // empty list becomes null and is refused just below, inside the unit of work, so the
            // new record is not kept without its usage.
            usage = usages.empty() ? nullptr : usages.back();
            if (!usage)
                throw UserError(QStringLiteral("The use could not be recorded."));
            // The note is stored on the usage as well as on the record.
            usage->setNote(draft.note);
        } else {
            usage = ctx.create<InventoryUsage>(draft.date, draft.quantityUsed, draft.mileage, draft.note);
            usage->setItem(&item);
            // Mileage only goes up: a use entered late at 48,000 leaves a vehicle at 50,000 as it
            // is.
            if (vehicle.mileage() < draft.mileage)
                vehicle.setMileage(draft.mileage);
        }
        // Stock never goes below zero.
        item.setQuantity(remaining);
        item.setUpdatedDate(now);
        vehicle.setUpdatedDate(now);
        return usage;
    });
}

} // namespace dulvo
