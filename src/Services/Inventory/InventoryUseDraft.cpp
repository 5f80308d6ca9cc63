#include "Services/Inventory/InventoryUseDraft.h"

#include "Services/Common/ValueBounds.h"
#include "Models/EnumLabels.h"
#include "Models/MaintenanceJobCatalog.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/TextRules.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Maintenance/MaintenanceRecordService.h"
#include "Services/Maintenance/StagedUsage.h"

#include <algorithm>
#include <cmath>

namespace dulvo {

InventoryUseDraft InventoryUseDraft::forItem(const Vehicle &vehicle, const InventoryItem &item)
{
    InventoryUseDraft d;
    d.date = Clock::now();
    d.quantityUsed = std::min(item.quantity(), 1.0);
    if (!std::isfinite(d.quantityUsed))
        d.quantityUsed = 0;
    d.mileage = vehicle.mileage();
    d.maintenanceDescription = item.name();
    const MaintenanceInference inferred =
        MaintenanceJobCatalog::inferMaintenance(item.name(), item.partNumber(), item.category());
    d.maintenanceCategory = inferred.category;
    d.inferredJobs = inferred.jobs;
    switch (item.category()) {
    case InventoryCategory::parts:
    case InventoryCategory::wearParts:
    case InventoryCategory::fluids:
    case InventoryCategory::additives:
        d.logAsMaintenance = true;
        break;
    default:
        d.logAsMaintenance = !d.inferredJobs.isEmpty();
        break;
    }
    return d;
}

bool InventoryUseDraft::isValid(const InventoryItem &item) const
{
    return std::isfinite(quantityUsed) && quantityUsed > 0 && quantityUsed <= item.quantity()
        && bounds::Check()
               .mileage("Mileage", mileage).text("Note", note, bounds::kLongText)
               .text("Description", maintenanceDescription, bounds::kLongText)
               .ok();
}

double InventoryUseDraft::remaining(const InventoryItem &item) const
{
    const double left = item.quantity() - quantityUsed;
    return left > 0 ? left : 0.0; // NaN counts as nothing left
}

Decimal InventoryUseDraft::recordCost(const InventoryItem &item) const
{
    return item.unitPrice() * decimalOrZero(quantityUsed);
}

QString InventoryUseDraft::recordDescription(const InventoryItem &item) const
{
    if (!isBlank(maintenanceDescription))
        return maintenanceDescription;
    return item.name() + QStringLiteral(" \u2014 ") + quantityText(quantityUsed, item.unit());
}

InventoryUsage *InventoryUseService::performUse(ModelContext &ctx, Vehicle &vehicle, InventoryItem &item,
                                                const InventoryUseDraft &draft)
{
    if (item.isDeleted())
        throw UserError(QStringLiteral("This item has been deleted."));
    if (!draft.isValid(item))
        throw UserError(QStringLiteral("The amount used must be above 0 and within the stock."));

    return UnitOfWork::run(ctx, [&]() -> InventoryUsage * {
        const QDateTime now = Clock::now();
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
            usage = usages.empty() ? nullptr : usages.back();
            if (!usage)
                throw UserError(QStringLiteral("The use could not be recorded."));
            usage->setNote(draft.note);
        } else {
            usage = ctx.create<InventoryUsage>(draft.date, draft.quantityUsed, draft.mileage, draft.note);
            usage->setItem(&item);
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
