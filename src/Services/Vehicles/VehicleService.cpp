#include "Services/Vehicles/VehicleService.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/DefaultsStore.h"
#include "Platform/NotificationCenter.h"
#include "Services/Compliance/ComplianceNotifier.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Vehicles/VehicleDeletionStore.h"

namespace dulvo {

Vehicle *VehicleService::save(ModelContext &context, Vehicle *editing, const VehicleDraft &draft)
{
    return UnitOfWork::run(context, [&] { return draft.apply(context, editing); });
}

Vehicle *VehicleService::save(ModelContext &context, ErrorReporter &errors, Vehicle *editing,
                              const VehicleDraft &draft)
{
    Vehicle *saved = nullptr;
    const bool ok = UnitOfWork::run(context, errors, QStringLiteral("save vehicle"),
                                    [&] { saved = draft.apply(context, editing); });
    return ok ? saved : nullptr;
}

bool VehicleService::deleteVehicles(ModelContext &context, DefaultsStore &defaults,
                                    ErrorReporter &errors, const QList<Vehicle *> &vehicles,
                                    const QString &action)
{
    return deleteVehicles(context, defaults, errors, NotificationCenter::shared(), vehicles, action);
}

bool VehicleService::deleteVehicles(ModelContext &context, DefaultsStore &defaults,
                                    ErrorReporter &errors, NotificationCenter &reminders,
                                    const QList<Vehicle *> &vehicles, const QString &action)
{
    // Their reminders go once the deletion is saved.
    const QList<QUuid> reminderIDs = ComplianceNotifier::recordIDs({vehicles.begin(), vehicles.end()});
    QList<QUuid> ids;
    const bool deleted = UnitOfWork::run(context, errors, action, [&] {
        for (Vehicle *v : vehicles) {
            if (!v || v->isDeleted())
                continue;
            ids << v->id();
            context.deleteCascading(v);
        }
    });
    // After a failed save the vehicles stay, and nothing is recorded as deleted.
    if (!deleted)
        return false;
    ComplianceNotifier::cancel(reminders, reminderIDs);
    if (!ids.isEmpty() && !VehicleDeletionStore::record(ids, defaults))
        errors.report(QStringLiteral("record deleted vehicles"), deletionRecordFailedMessage());
    return true;
}

QString VehicleService::deletionRecordFailedMessage()
{
    return QStringLiteral("The list of deleted vehicles could not be written to the preferences file.");
}

} // namespace dulvo
