/*
 * Saves vehicles, and deletes them by two routes. A small deletion runs in the caller's context as
 * one unit of work; a large one goes through prepareDeletion, deleteFromStore and finishDeletion
 * in that order, with PendingDeletion and StoreChanges carrying results between them. On both
 * routes the reminder and vehicle identifiers are gathered while the records still exist and used
 * after the deletion is stored, so a throw on the way leaves the reminders and the list of deleted
 * vehicles alone.
 */
#include "Services/Vehicles/VehicleService.h"

#include "Models/LongWrite.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/DefaultsStore.h"
#include "Platform/NotificationCenter.h"
#include "Services/Common/BackgroundJob.h"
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
    // Filled inside the unit of work, where each vehicle's identifier is read just before it is
    // deleted; null and already deleted entries add nothing.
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
    // With nothing deleted there is nothing to record, which counts as success.
    return ids.isEmpty() || VehicleDeletionStore::record(ids, defaults);
}

// Each vehicle is measured on its own, not the sum: two vehicles of 1500 records each stay below
// the limit of 2000, while one of 2001 makes the deletion large.
bool VehicleService::isLarge(ModelContext &context, const QList<Vehicle *> &vehicles)
{
    for (Vehicle *v : vehicles)
        if (v && !v->isDeleted() && context.ownsMoreThan(v, kDeletedAtOnce))
            return true;
    return false;
}

VehicleService::PendingDeletion VehicleService::prepareDeletion(ModelContext &context,
                                                                const QList<Vehicle *> &vehicles)
{
    // The long write works on the store file through its own context, which would not see changes
    // still held only in this one.
    if (context.hasChanges())
        UnitOfWork(context).commit();
    PendingDeletion out;
    for (Vehicle *v : vehicles)
        if (v && !v->isDeleted())
            out.ids << v->id();
    out.reminderIDs = ComplianceNotifier::recordIDs({vehicles.begin(), vehicles.end()});
    return out;
}

void VehicleService::refuseWhileImportedInto(ModelContext &context, const std::vector<Vehicle *> &vehicles)
{
    for (Vehicle *v : vehicles)
        if (context.isImportedInto(v))
            throw StoreError(QStringLiteral("This vehicle is being imported into; wait for the import to "
                                            "finish or cancel it, then delete it."));
}

// Counts the records of the collections first, so that progress has a fixed total. With 1200
// records in one list and pieces of 500, say, the pieces take 500, 500 and 200, and progress hears
// about 0.42, 0.83 and 1.0.
void VehicleService::deleteOwnedInPieces(LongWrite &write, const std::vector<Vehicle *> &vehicles,
                                         const std::function<void(double)> &progress)
{
    ModelContext &ctx = write.context();
    qint64 total = 0, done = 0;
    for (Vehicle *v : vehicles)
        for (int c = 0; c < int(v->schema().collections.size()); ++c)
            total += qint64(v->collection(c).size());
    for (Vehicle *v : vehicles) {
        for (int c = 0; c < int(v->schema().collections.size()); ++c) {
            // From the end of each list, a piece at a time.
            for (;;) {
                // Fetched again on each turn: the loop ends because deleting shortens this list
                // until it is empty.
                const std::vector<Record *> &list = v->collection(c);
                if (list.empty())
                    break;
                const std::size_t n = std::min(list.size(), LongWrite::kPieceChanges / 2);
                // The pointers are copied into a vector of their own, since the deletion changes
                // the list they come from.
                ctx.deleteCascading(std::vector<Record *>(list.end() - qsizetype(n), list.end()));
                write.writePiece();
                done += qint64(n);
                if (progress)
                    progress(total > 0 ? double(done) / double(total) : 1.0);
            }
        }
    }
}

void VehicleService::deleteInLastPiece(ModelContext &context, const std::vector<Vehicle *> &vehicles)
{
    refuseWhileImportedInto(context, vehicles);
    for (Vehicle *v : vehicles)
        context.deleteCascading(v);
}

void VehicleService::noteRemoved(StoreChanges &changes, const std::vector<Vehicle *> &vehicles)
{
    for (Vehicle *v : vehicles)
        changes.removed.emplace_back(RecordType::Vehicle, v->storeKey());
}

StoreChanges VehicleService::deleteFromStore(const QString &storePath, const PendingDeletion &deletion,
                                             JobControl &control)
{
    LongWrite write(storePath);
    ModelContext &ctx = write.context();
    // Vehicles are matched by identifier, since pointers from the window's context do not belong
    // to this one. A vehicle no longer in the store is simply not found.
    std::vector<Vehicle *> doomed;
    for (Vehicle *v : ctx.fetch<Vehicle>())
        if (deletion.ids.contains(v->id()))
            doomed.push_back(v);
    // An import under way into one of them would have the last piece fail:
    // said first, and again inside that piece, under the store's lock.
    refuseWhileImportedInto(ctx, doomed);
    deleteOwnedInPieces(write, doomed, [&control](double done) { control.checkpoint(done); });
    StoreChanges changes = write.commit(
        {}, [&] { deleteInLastPiece(ctx, doomed); },
        [&] { control.checkpoint(); }); // the last moment to give up
    // Reads the store keys of the doomed vehicles, so it runs while write and its context still
    // live.
    noteRemoved(changes, doomed);
    return changes;
}

bool VehicleService::finishDeletion(ModelContext &context, DefaultsStore &defaults, NotificationCenter &reminders,
                                    const PendingDeletion &deletion, const StoreChanges &changes)
{
    context.takeIn(changes);
    ComplianceNotifier::cancel(reminders, deletion.reminderIDs);
    return deletion.ids.isEmpty() || VehicleDeletionStore::record(deletion.ids, defaults);
}

QString VehicleService::deletionRecordFailedMessage()
{
    return QStringLiteral("The list of deleted vehicles could not be written to the preferences file.");
}

} // namespace dulvo
