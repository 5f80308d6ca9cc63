#include "Services/Vehicles/VehicleService.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/DefaultsStore.h"
#include "Platform/NotificationCenter.h"
#include "Services/Compliance/ComplianceNotifier.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Vehicles/VehicleDeletionStore.h"

namespace dulvo {

Vehicle *VehicleService::save(ModelContext &context, Vehicle *editing, const VehicleDraft &draft)
{
    return UnitOfWork::run(context, [&] { return draft.apply(context, editing); });
}

bool VehicleService::deleteVehicles(ModelContext &context, DefaultsStore &defaults,
                                    const QList<Vehicle *> &vehicles)
{
    return deleteVehicles(context, defaults, NotificationCenter::shared(), vehicles);
}

bool VehicleService::deleteVehicles(ModelContext &context, DefaultsStore &defaults,
                                    NotificationCenter &reminders, const QList<Vehicle *> &vehicles)
{
    // Their reminders go once the deletion is saved.
    const QList<QUuid> reminderIDs = ComplianceNotifier::recordIDs({vehicles.begin(), vehicles.end()});
    QList<QUuid> ids;
    UnitOfWork::run(context, [&] {
        for (Vehicle *v : vehicles) {
            if (!v || v->isDeleted())
                continue;
            ids << v->id();
            context.deleteCascading(v);
        }
    });
    // A failed save has thrown: the vehicles stay, and nothing is recorded as deleted.
    ComplianceNotifier::cancel(reminders, reminderIDs);
    return ids.isEmpty() || VehicleDeletionStore::record(ids, defaults);
}

QString VehicleService::deletionRecordFailedMessage()
{
    return QStringLiteral("The list of deleted vehicles could not be written to the preferences file.");
}

} // namespace dulvo
