/*
 * Copies a draft into a new or existing fill-up and then brings the vehicle into line with it.
 * Both paths meet at the vehicle update, which needs no knowledge of which one ran. save() wraps
 * the whole of apply() in one unit of work, so a throw on a deleted entry passes through it as
 * well.
 */
#include "Services/Fuel/FuelEntryService.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/UnitOfWork.h"

namespace dulvo {

FuelEntry *FuelEntryService::apply(ModelContext &ctx, Vehicle &vehicle, FuelEntry *editing,
                                 const FuelEntryDraft &draft)
{
    // Read once, so an edited entry and its vehicle get the same stamp.
    const QDateTime now = Clock::now();
    FuelEntry *entry = editing;
    if (!entry) {
        entry = ctx.create<FuelEntry>(draft.date, draft.mileage, draft.liters, draft.cost, draft.currency,
                                      draft.isFullTank);
        entry->setFuelGrade(draft.fuelGrade);
        entry->setStation(draft.station);
        entry->setReceiptData(draft.receiptData);
        vehicle.appendFuelEntry(entry);
    } else {
        if (entry->isDeleted())
            throw UserError(QStringLiteral("This fill-up has been deleted."));
        // A reading the user typed is no longer an estimate.
        if (entry->mileage() != draft.mileage)
            entry->setMileageEstimated(false);
        entry->setDate(draft.date);
        // The flag test above compares the draft with the stored reading, so it has to run before
        // this line overwrites that reading.
        entry->setMileage(draft.mileage);
        entry->setLiters(draft.liters);
        entry->setCost(draft.cost);
        entry->setCurrency(draft.currency);
        entry->setFuelGrade(draft.fuelGrade);
        entry->setStation(draft.station);
        entry->setIsFullTank(draft.isFullTank);
        entry->setReceiptData(draft.receiptData);
        entry->setUpdatedDate(now);
    }
    // The vehicle's mileage is raised and not lowered here: at 12000, a draft of 12300 lifts it to
    // 12300, while a late-entered 11500, or 0 for no reading, leaves it alone.
    if (vehicle.mileage() < draft.mileage)
        vehicle.setMileage(draft.mileage);
    vehicle.setUpdatedDate(now);
    return entry;
}

FuelEntry *FuelEntryService::save(ModelContext &ctx, Vehicle &vehicle, FuelEntry *editing, const FuelEntryDraft &draft)
{
    return UnitOfWork::run(ctx, [&] { return apply(ctx, vehicle, editing, draft); });
}

} // namespace dulvo
