/*
 * Merges an envelope of vehicle snapshots into a store, matching records by identifier.
 * prepareMerge() saves pending changes and gathers the identifiers of deleted vehicles;
 * mergeIntoStore() takes such a set and writes through a LongWrite, piece by piece. It clears out
 * the deleted vehicles' records, merges the remaining vehicles one after another with their
 * children, and removes the deleted vehicles at the commit. One Rewritten list is passed down all
 * the way and handed to that commit. A repeated identifier or an unusable mileage ends the merge
 * with a BoundError, a cancellation with JobCancelled.
 */
#include "Services/Sync/CompanionImportStore.h"

#include "Models/FieldBounds.h"
#include "Models/LongWrite.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Models/VehicleIdentity.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Vehicles/VehicleOrder.h"
#include "Services/Vehicles/VehicleDeletionStore.h"
#include "Services/Vehicles/VehicleService.h"

#include <QHash>
#include <QSet>

#include <type_traits>

namespace dulvo {

namespace {

// The records by identifier (the first, should one be held twice).
template <class R> QHash<QUuid, R *> indexByID(const std::vector<R *> &records)
{
    QHash<QUuid, R *> index;
    index.reserve(qsizetype(records.size()));
    // QHash::insert() would replace an earlier entry, so the test is what keeps the first.
    for (R *r : records)
        if (!index.contains(r->id()))
            index.insert(r->id(), r);
    return index;
}

// The stored rows a merge wrote over, for other contexts to read again.
using Rewritten = std::vector<std::pair<RecordType, qint64>>;

// The names a refusal gives what holds the refused record, outermost first
// ("vehicle “Mazda MX-5”").
using Holders = QStringList;

// A snapshot named as the app names its record ("fuel entry of 1 Mar 2024").
template <class S> QString nameOf(const S &s, RecordType type)
{
    // A vehicle is named from its make and model. The other snapshots go through their JSON form,
    // so one function can name them whatever their fields are.
    if constexpr (std::is_same_v<S, DulvoVehicleSnapshot>)
        return bounds::recordName(type, s.make + u' ' + s.model, std::nullopt);
    else
        return snapshot::readName(s.toJson(), type, typeSpec(type).kind);
}

// The stored record each snapshot of one array stands for, found by its
// identifier alone (the store holds each once in its array), or nullptr
// for one to create. An identifier the array lists twice refuses the
// envelope whole, naming the record: which of the two is which cannot be
// told, and merging both would write one over the other. `ownerKind` names
// what holds the array ("vehicle"). Snapshots whose identifier is in
// `skipped` stand for nothing and count for nothing.
template <class R, class S>
std::vector<R *> matchRecords(const std::vector<S> &snapshots, const std::vector<R *> &stored, const Holders &holders,
                              const QString &ownerKind, const QSet<QUuid> &skipped = {})
{
    // The result runs parallel to `snapshots`: entry i belongs to snapshot i. With A and C stored,
    // the snapshots A, B, C give A, nullptr, C.
    const QHash<QUuid, R *> byID = indexByID(stored);
    QSet<QUuid> listed;
    listed.reserve(qsizetype(snapshots.size()));
    std::vector<R *> out;
    out.reserve(snapshots.size());
    for (const S &s : snapshots) {
        // Tested before the duplicate check, so a skipped identifier may be listed twice without
        // refusing the envelope. The nullptr keeps the positions aligned, but it looks the same as
        // a record to create; a caller that passes `skipped` must test the identifier again, as
        // merge() does.
        if (skipped.contains(s.id)) {
            out.push_back(nullptr);
            continue;
        }
        if (listed.contains(s.id)) {
            // The owner is left out of the sentence for vehicles, which sit at the top of the
            // envelope.
            const QString kind = QString::fromLatin1(typeSpec(R::kType).kind);
            const QString problem = ownerKind.isEmpty()
                                        ? QStringLiteral("also given to another %1").arg(kind)
                                        : QStringLiteral("also given to another %1 of the %2").arg(kind, ownerKind);
            throw BoundError(QString(), QStringLiteral("id"), problem)
                .within(holders + QStringList{nameOf(s, R::kType)}, QStringLiteral("Identifier"));
        }
        listed.insert(s.id);
        out.push_back(byID.value(s.id));
    }
    return out;
}

// Creates unknown records and overwrites known ones with a strictly newer
// snapshot; `matched` holds each snapshot's record (matchRecords()).
// Between two snapshots merged, `between` runs (a piece may be written there).
using Between = std::function<void()>;

// Takes the matches ready-made, so a repeated identifier has been refused before the first record
// of the array is written. On equal dates the stored record stays: apply() copies the snapshot's
// date, so importing the same envelope again finds 10:00 against 10:00 and writes nothing here.
template <class R, class S, class Create, class Apply>
void mergeChildren(const std::vector<S> &snapshots, const std::vector<R *> &matched, Create create, Apply apply,
                   Rewritten &rewritten, const Between &between)
{
    for (size_t i = 0; i < snapshots.size(); ++i) {
        const S &s = snapshots[i];
        R *known = matched[i];
        if (!known) {
            create(s);
        } else if (s.updatedDate > known->updatedDate()) {
            // The key is looked at after the write, and records made by `create` are not listed.
            apply(s, known);
            if (known->storeKey() > 0)
                rewritten.emplace_back(R::kType, known->storeKey());
        }
        // Runs after unchanged snapshots too, so a cancellation is noticed in a long array with
        // nothing new. The test is needed because calling an empty std::function throws.
        if (between)
            between();
    }
}

// Like the overloads below, this copies the snapshot as a whole: an empty value in it replaces a
// filled one in the record. There is no merging field by field; the newer side wins entirely.
void apply(const DulvoDiagnosticReadingSnapshot &s, DiagnosticReading *r)
{
    r->setSessionID(s.sessionID);
    r->setDate(s.date);
    r->setMileage(s.mileage);
    r->setKind(s.kind);
    r->setComponent(s.component);
    r->setValue(s.value);
    r->setUnit(s.unit);
    // The flag decides, whatever `condition` holds while it is set.
    r->setCondition(s.conditionEmpty ? std::nullopt : std::optional(s.condition));
    r->setStatus(s.status);
    r->setBulbType(s.bulbType);
    r->setAmbientTemperatureC(s.ambientTemperatureC);
    r->setNotes(s.notes);
    // The snapshot's own date, not the time of the import, since mergeChildren() compares against
    // it next time.
    r->setUpdatedDate(s.updatedDate);
}

// Serves new sessions as well as known ones. Creation passes just the date, mileage, adapter,
// connection and endpoint; the other values reach a new session through here, so a field added to
// the snapshot needs a line here.
void apply(const DulvoOBDSessionSnapshot &s, OBDSession *r)
{
    r->setDate(s.date);
    r->setMileage(s.mileage);
    r->setAdapter(s.adapter);
    r->setConnection(s.connection);
    r->setEndpoint(s.endpoint);
    r->setVin(s.vin);
    r->setControlModuleVoltage(s.controlModuleVoltage);
    r->setRpm(s.rpm);
    r->setCoolantTemperatureC(s.coolantTemperatureC);
    r->setIntakeTemperatureC(s.intakeTemperatureC);
    r->setVehicleSpeedKPH(s.vehicleSpeedKPH);
    r->setEngineLoadPercent(s.engineLoadPercent);
    r->setThrottlePositionPercent(s.throttlePositionPercent);
    r->setBarometricPressureKPA(s.barometricPressureKPA);
    r->setGpsSpeedKPH(s.gpsSpeedKPH);
    r->setTriggerLabel(s.triggerLabel);
    r->setVinMatchStatus(s.vinMatchStatus);
    r->setDtcCodes(s.dtcCodes);
    r->setRawLog(s.rawLog);
    r->setNotes(s.notes);
    r->setUpdatedDate(s.updatedDate);
}

// mileageEstimated is the desktop's own: never written here.
void apply(const DulvoFuelEntrySnapshot &s, FuelEntry *r)
{
    // Grade, station and receipt are not given at creation and reach a new entry through these
    // setters.
    r->setDate(s.date);
    r->setMileage(s.mileage);
    r->setLiters(s.liters);
    r->setCost(s.cost);
    r->setCurrency(s.currency);
    r->setFuelGrade(s.fuelGrade);
    r->setStation(s.station);
    r->setIsFullTank(s.isFullTank);
    r->setReceiptData(s.receiptData);
    r->setUpdatedDate(s.updatedDate);
}

// The quantity is taken over as the snapshot states it, not worked out from usages.
void apply(const DulvoInventorySnapshot &s, InventoryItem *r)
{
    r->setName(s.name);
    r->setBrand(s.brand);
    r->setPartNumber(s.partNumber);
    r->setCategory(s.category);
    r->setQuantity(s.quantity);
    r->setUnit(s.unit);
    r->setUnitPrice(s.unitPrice);
    r->setCurrency(s.currency);
    r->setPurchaseDate(s.purchaseDate);
    r->setSupplier(s.supplier);
    r->setNotes(s.notes);
    r->setLowStockThreshold(s.lowStockThreshold);
    r->setPackSize(s.packSize);
    r->setUpdatedDate(s.updatedDate);
}

// The document and the three payment fields are not passed at creation, so a new record gets them
// here.
void apply(const DulvoComplianceSnapshot &s, ComplianceRecord *r)
{
    r->setType(s.type);
    r->setProvider(s.provider);
    r->setPolicyNumber(s.policyNumber);
    r->setCost(s.cost);
    r->setCurrency(s.currency);
    r->setStartDate(s.startDate);
    r->setExpiryDate(s.expiryDate);
    r->setReminderDays(s.reminderDays);
    r->setNotes(s.notes);
    r->setDocumentData(s.documentData);
    r->setPaymentSchedule(s.paymentSchedule);
    r->setInstallmentDayOfMonth(s.installmentDayOfMonth);
    r->setPaymentReminderDays(s.paymentReminderDays);
    r->setUpdatedDate(s.updatedDate);
}

// The linked inventory item is kept as a bare identifier and not looked up, so this needs no item
// to exist or to be merged first. The purchase state and the created date of a new item also come
// from here.
void apply(const DulvoShoppingListItemSnapshot &s, ShoppingListItem *r)
{
    r->setName(s.name);
    r->setBrand(s.brand);
    r->setPartNumber(s.partNumber);
    r->setCategory(s.category);
    r->setQuantity(s.quantity);
    r->setUnit(s.unit);
    r->setEstimatedUnitPrice(s.estimatedUnitPrice);
    r->setCurrency(s.currency);
    r->setSupplier(s.supplier);
    r->setNotes(s.notes);
    r->setPriority(s.priority);
    r->setLinkedInventoryItemID(s.linkedInventoryItemID);
    r->setIsPurchased(s.isPurchased);
    r->setPurchasedDate(s.purchasedDate);
    r->setCreatedDate(s.createdDate);
    r->setUpdatedDate(s.updatedDate);
}

// As with shopping items, the link to a maintenance record is a plain identifier and sets no order
// between the two merges. The done state and created date are not given at creation.
void apply(const DulvoPlannedMaintenanceSnapshot &s, PlannedMaintenance *r)
{
    r->setTitle(s.title);
    r->setCategory(s.category);
    r->setPriority(s.priority);
    r->setDueDate(s.dueDate);
    r->setDueMileage(s.dueMileage);
    r->setEstimatedCost(s.estimatedCost);
    r->setCurrency(s.currency);
    r->setPerformedBy(s.performedBy);
    r->setWorkshopName(s.workshopName);
    r->setNotes(s.notes);
    r->setJobs(s.jobs);
    r->setIsDone(s.isDone);
    r->setDoneDate(s.doneDate);
    r->setLinkedMaintenanceEventID(s.linkedMaintenanceEventID);
    r->setCreatedDate(s.createdDate);
    r->setUpdatedDate(s.updatedDate);
}

// Writes a maintenance record and adds the usages it does not hold yet.
// Existing usages, and every item's stock, stay as they are.
void apply(const DulvoMaintenanceSnapshot &s, MaintenanceEvent *r,
           const QHash<QUuid, InventoryItem *> &itemsByID, ModelContext &ctx)
{
    // Runs for a new record or a strictly newer snapshot, so a usage listed in a snapshot that is
    // not newer is not added.
    r->setDate(s.date);
    r->setMileage(s.mileage);
    r->setCategory(s.category);
    r->setEventDescription(s.eventDescription);
    r->setLaborHours(s.laborHours);
    r->setCost(s.cost);
    r->setCurrency(s.currency);
    r->setPerformedBy(s.performedBy);
    r->setWorkshopName(s.workshopName);
    r->setNotes(s.notes);
    r->setJobs(s.jobs);
    r->setStatusRawValue(rawValue(s.status));
    r->setReceiptData(s.receiptData);
    r->setUpdatedDate(s.updatedDate);

    // Usages are matched by identifier alone. If the record holds U1 and the snapshot lists U1 and
    // U2, just U2 is created, and U1 keeps its values even where the snapshot's differ.
    QSet<QUuid> held;
    for (const InventoryUsage *u : r->usages())
        held.insert(u->id());
    for (const DulvoInventoryUsageSnapshot &us : s.usages) {
        if (held.contains(us.id))
            continue;
        auto *usage = ctx.create<InventoryUsage>(us.date, us.quantityUsed, us.mileage, us.note);
        // Takes the envelope's identifier; without it the next import would not recognise the
        // usage and would add it again.
        usage->setId(us.id);
        // A usage whose item is not among the vehicle's items is still added, without a link to
        // one.
        if (us.itemID)
            if (InventoryItem *item = itemsByID.value(*us.itemID, nullptr))
                usage->setItem(item);
        usage->setMaintenanceEvent(r);
    }
}

// Children that belong to the vehicle alone: a new one is made by `make`
// with the snapshot's identifier; new and existing take the snapshot's fields.
template <class S, class R, class Make>
void mergeOwned(const std::vector<S> &snapshots, const std::vector<R *> &existing, Vehicle *v,
                const Holders &holders, Make make, Rewritten &rewritten, const Between &between)
{
    if (snapshots.empty()) // the vehicle's records of the kind are not read then
        return;
    // Matching happens while the arguments are built, so a repeated identifier throws before any
    // record of this kind is made.
    mergeChildren(
        snapshots, matchRecords(snapshots, existing, holders, QStringLiteral("vehicle")),
        [&](const S &snapshot) {
            // `make` supplies what the constructor wants and apply() then sets the snapshot's
            // fields, the updated date among them. The identifier has to be set here: it is how a
            // later import finds the record instead of creating a second one.
            R *r = make(snapshot);
            r->setId(snapshot.id);
            apply(snapshot, r);
            r->setVehicle(v);
        },
        [](const S &snapshot, R *r) { apply(snapshot, r); }, rewritten, between);
}

// Merges the vehicle's records one kind after another. The order matters in one place: inventory
// has to come before maintenance, whose usages point at items. The other kinds do not look each
// other up.
void mergeVehicle(const DulvoVehicleSnapshot &s, Vehicle *v, ModelContext &ctx, Rewritten &rewritten,
                  const Between &between)
{
    const Holders holders{bounds::recordName(*v)};
    // Readings do not go through mergeOwned() because a new one joins the vehicle by
    // attachDiagnosticReading() rather than setVehicle().
    if (!s.readings.empty())
        mergeChildren(
            s.readings, matchRecords(s.readings, v->diagnosticReadings(), holders, QStringLiteral("vehicle")),
            [&](const DulvoDiagnosticReadingSnapshot &rs) {
                auto *r = ctx.create<DiagnosticReading>(
                    rs.date, rs.mileage, rs.kind, rs.component, rs.value, rs.unit,
                    rs.conditionEmpty ? std::nullopt : std::optional(rs.condition), rs.status, rs.bulbType,
                    rs.ambientTemperatureC, rs.notes, rs.sessionID);
                r->setId(rs.id);
                // Repeats most of the constructor's values but adds the updated date, which
                // creation does not receive.
                apply(rs, r);
                v->attachDiagnosticReading(r);
            },
            [](const DulvoDiagnosticReadingSnapshot &rs, DiagnosticReading *r) { apply(rs, r); }, rewritten, between);

    mergeOwned(s.obdSessions, v->obdSessions(), v, holders, [&](const DulvoOBDSessionSnapshot &os) {
        return ctx.create<OBDSession>(os.date, os.mileage, os.adapter, os.connection, os.endpoint);
    }, rewritten, between);

    mergeOwned(s.fuelEntries, v->fuelEntries(), v, holders, [&](const DulvoFuelEntrySnapshot &fs) {
        return ctx.create<FuelEntry>(fs.date, fs.mileage, fs.liters, fs.cost, fs.currency, fs.isFullTank);
    }, rewritten, between);

    mergeOwned(s.inventory, v->inventoryItems(), v, holders, [&](const DulvoInventorySnapshot &is) {
        return ctx.create<InventoryItem>(is.name, is.brand, is.partNumber, is.category, is.quantity, is.unit,
                                         is.unitPrice, is.currency, is.purchaseDate, is.supplier, is.notes,
                                         is.lowStockThreshold, is.packSize);
    }, rewritten, between);

    if (!s.maintenance.empty()) {
        // The matches are kept for the merge below, while the loop after it drops its results:
        // matchRecords() is called there for its refusal of repeated usage identifiers. As the
        // loop covers the whole array first, such a refusal comes before any maintenance record is
        // written. A record still to be created has no stored usages, hence the empty list.
        const std::vector<MaintenanceEvent *> matched =
            matchRecords(s.maintenance, v->maintenanceEvents(), holders, QStringLiteral("vehicle"));
        // A record's parts follow the same rule, whether or not it is written.
        for (size_t i = 0; i < matched.size(); ++i)
            matchRecords(s.maintenance[i].usages,
                         matched[i] ? matched[i]->usages() : std::vector<InventoryUsage *>(),
                         holders + Holders{nameOf(s.maintenance[i], RecordType::MaintenanceEvent)},
                         QStringLiteral("maintenance record"));
        // Built after the inventory merge, so usages find the items this
        // envelope just created.
        const QHash<QUuid, InventoryItem *> itemsByID = indexByID(v->inventoryItems());
        mergeChildren(
            s.maintenance, matched,
            [&](const DulvoMaintenanceSnapshot &ms) {
                auto *r = ctx.create<MaintenanceEvent>(ms.date, ms.mileage, ms.category, ms.eventDescription, ms.cost,
                                                       ms.currency, ms.performedBy);
                // Identifier and vehicle are set before apply(), which hangs usages on the record.
                r->setId(ms.id);
                r->setVehicle(v);
                apply(ms, r, itemsByID, ctx);
            },
            [&](const DulvoMaintenanceSnapshot &ms, MaintenanceEvent *r) { apply(ms, r, itemsByID, ctx); },
            rewritten, between);
    }

    mergeOwned(s.compliance, v->complianceRecords(), v, holders, [&](const DulvoComplianceSnapshot &cs) {
        return ctx.create<ComplianceRecord>(cs.type, cs.provider, cs.policyNumber, cs.cost, cs.currency, cs.startDate,
                                            cs.expiryDate, cs.reminderDays, cs.notes);
    }, rewritten, between);

    mergeOwned(s.shoppingList, v->shoppingListItems(), v, holders, [&](const DulvoShoppingListItemSnapshot &ss) {
        return ctx.create<ShoppingListItem>(ss.name, ss.brand, ss.partNumber, ss.category, ss.quantity, ss.unit,
                                            ss.estimatedUnitPrice, ss.currency, ss.supplier, ss.notes, ss.priority,
                                            ss.linkedInventoryItemID);
    }, rewritten, between);

    mergeOwned(s.plannedMaintenance, v->plannedMaintenance(), v, holders,
               [&](const DulvoPlannedMaintenanceSnapshot &ps) {
        return ctx.create<PlannedMaintenance>(ps.title, ps.category, ps.priority, ps.dueDate, ps.dueMileage,
                                              ps.estimatedCost, ps.currency, ps.performedBy, ps.workshopName, ps.notes,
                                              ps.jobs);
    }, rewritten, between);
}

// A known vehicle takes a higher mileage, a VIN where it has none and the
// snapshot's photo; only a change stamps it. Whether anything changed.
bool mergeKnownVehicle(const DulvoVehicleSnapshot &s, Vehicle &v)
{
    // Works without comparing dates, unlike the child records. The make, the model and other
    // details of a known vehicle stay as stored, even if the snapshot is newer.
    bool changed = false;
    // Checked before the first setter, so a refusal leaves this vehicle as it was.
    if (s.mileageUnit != v.mileageUnit())
        if (const QString problem = convertedMileageProblem(s.mileage, s.mileageUnit, v.mileageUnit());
            !problem.isEmpty())
            throw BoundError(QString(), QStringLiteral("mileage"), problem)
                .within({bounds::recordName(v)}, QStringLiteral("Mileage"));
    // Compared in the stored vehicle's unit. If the converted value is 80,000 and the vehicle has
    // 82,000, nothing changes; 85,000 would replace it.
    const qint64 incoming = convertMileage(s.mileage, s.mileageUnit, v.mileageUnit());
    if (v.mileage() < incoming) {
        v.setMileage(incoming);
        changed = true;
    }
    // A VIN already stored is kept, even where the snapshot has another.
    if (v.vin().isEmpty() && !s.vin.isEmpty()) {
        v.setVin(s.vin);
        changed = true;
    }
    // A different photo replaces the stored one; the same bytes count as no change, so a repeated
    // import does not stamp the vehicle.
    if (s.photoData && !s.photoData->isEmpty() && v.photoData() != s.photoData) { // "" is no photo
        v.setPhotoData(s.photoData);
        changed = true;
    }
    // Stamped with the present time, not the snapshot's, because the result can mix values of both
    // sides.
    if (changed)
        v.setUpdatedDate(Clock::now());
    return changed;
}

// The vehicles deleted on either side: this computer's deletion list and the envelope's.
QSet<QUuid> deletedVehicles(const DulvoSyncEnvelope &envelope, const QSet<QUuid> &tombstones)
{
    // A set union, so an identifier on both lists counts once, and passing in a set that already
    // holds the envelope's list changes nothing.
    QSet<QUuid> deleted = tombstones;
    for (const QUuid &id : envelope.deletedVehicleIDs)
        deleted.insert(id);
    return deleted;
}

// `existingVehicles`: the stored vehicles that stay, in the order the app's
// own envelope lists them.
void merge(const DulvoSyncEnvelope &envelope, ModelContext &ctx, const std::vector<Vehicle *> &existingVehicles,
           const QSet<QUuid> &tombstones, Rewritten &rewritten, const Between &between = {})
{
    const QSet<QUuid> deleted = deletedVehicles(envelope, tombstones);
    std::vector<Vehicle *> staying;
    // Vehicles to delete are taken out before matching. mergeIntoStore() has already left out
    // those in its own set, so this can meet just ones that the envelope alone names.
    for (Vehicle *v : existingVehicles) {
        if (deleted.contains(v->id()))
            ctx.deleteCascading(v);
        else
            staying.push_back(v);
    }
    // Covers the whole list before the first vehicle is touched, so a vehicle given twice is
    // refused before any snapshot is merged. The holders are empty because nothing encloses a
    // vehicle.
    const std::vector<Vehicle *> matched = matchRecords(envelope.vehicles, staying, Holders(), QString(), deleted);

    for (size_t i = 0; i < envelope.vehicles.size(); ++i) {
        const DulvoVehicleSnapshot &s = envelope.vehicles[i];
        // Deletion wins over any snapshot, however new, as no dates are compared. The test also
        // tells skipped entries from new vehicles, both of which are nullptr in `matched`.
        if (deleted.contains(s.id))
            continue;
        // For a known vehicle, mergeKnownVehicle() must stay on the left of the && below: it does
        // the merging, and a false store key test in front would skip it.
        Vehicle *v = matched[i];
        if (!v) {
            // The vehicle is in the context and carries the envelope's identifier before its
            // children are merged into it.
            v = ctx.insert(s.newVehicle());
            v->setId(s.id);
            if (s.photoData && !s.photoData->isEmpty()) // "" is no photo
                v->setPhotoData(s.photoData);
        } else if (mergeKnownVehicle(s, *v) && v->storeKey() > 0) {
            rewritten.emplace_back(RecordType::Vehicle, v->storeKey());
        }
        // Runs even if the vehicle itself did not change, since its records are judged by their
        // own dates.
        mergeVehicle(s, v, ctx, rewritten, between);
    }
}

} // namespace

namespace CompanionImportStore {

QSet<QUuid> prepareMerge(const DulvoSyncEnvelope &envelope, ModelContext &context, const DefaultsStore &deletions)
{
    // mergeIntoStore() works in a context that LongWrite opens from the store's path, so edits
    // still unsaved in this one have to be committed first to be seen there.
    if (context.hasChanges())
        UnitOfWork(context).commit();
    // Joins the locally kept deletion list with the envelope's, ready to be passed to
    // mergeIntoStore().
    return deletedVehicles(envelope, VehicleDeletionStore::ids(deletions));
}

// Writes in pieces, with the order of steps carrying the rules: split the vehicles, refuse if need
// be, delete, merge, commit. `control` and `removedNames` may both be null; without a control the
// job cannot be cancelled.
StoreChanges mergeIntoStore(const DulvoSyncEnvelope &envelope, const QString &storePath,
                            const QSet<QUuid> &deleted, QStringList *removedNames, const WorkerThread::Control *control)
{
    const auto stopIfCancelled = [control] {
        if (control && control->isCancelled())
            throw JobCancelled();
    };
    LongWrite write(storePath);
    ModelContext &ctx = write.context();
    // Both lists keep the newest-first order of the query, which merge() expects of the vehicles
    // it is given.
    std::vector<Vehicle *> doomed, kept;
    for (Vehicle *v : vehiclesNewestFirst(ctx))
        (deleted.contains(v->id()) ? doomed : kept).push_back(v);
    // The deleted vehicles' records first, a piece at a time; the vehicles
    // themselves leave in the last piece.
    VehicleService::refuseWhileImportedInto(ctx, doomed);
    // Comes after the refusal check, so a refused import has deleted nothing. The progress value
    // is ignored; the callback serves to notice a cancellation between pieces.
    VehicleService::deleteOwnedInPieces(write, doomed, [&](double) { stopIfCancelled(); });
    Rewritten rewritten;
    // Called after each child snapshot. Cancellation is tested first, so a cancelled job does not
    // write one more piece.
    merge(envelope, ctx, kept, deleted, rewritten, [&] {
        stopIfCancelled();
        write.writePieceIfDue();
    });
    // `rewritten` is moved away here and must not be used afterwards. The deleted vehicles go in
    // the closing step of this commit, after their records and the merge, and cancellation can
    // still be noticed during it.
    StoreChanges changes = write.commit(
        std::move(rewritten), [&] { VehicleService::deleteInLastPiece(ctx, doomed); }, stopIfCancelled);
    VehicleService::noteRemoved(changes, doomed);
    // Names are appended to what the caller's list holds. Trimming covers a missing part: make
    // "Mazda" with an empty model gives "Mazda", without the trailing space.
    if (removedNames)
        for (Vehicle *v : doomed)
            *removedNames << (v->make() + u' ' + v->model()).trimmed();
    return changes;
}

} // namespace CompanionImportStore
} // namespace dulvo
