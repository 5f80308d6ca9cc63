/*
 * Moves whole vehicles with their records between the store and a backup archive file. Going out,
 * vehicles come either as snapshots already in memory or straight from the store over a separate
 * connection, and both ways share one routine that puts the file in place once the document is
 * complete. Coming back, the file is read into an envelope, merged into the store by a long write,
 * and then taken in by the open context. The merge adds what the store lacks and leaves records it
 * already holds alone. Pending changes must be saved before the merge, and the deleted list,
 * garages book and context follow after it.
 */
#include "Services/Backup/BackupManager.h"

#include "Models/LongWrite.h"
#include "Models/ModelContext.h"
#include "Models/RepeatedIds.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/MemoryAdvice.h"
#include "Models/StoreReadConnection.h"
#include "Services/Common/TextRules.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Vehicles/VehicleDeletionStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSet>

#include <cmath>
#include <limits>

namespace dulvo {

// The first two sentences are always there, even with zeros, as in "2 vehicle(s) added, 1 updated,
// 40 child record(s) inserted. 3 already present were skipped." The rest appear when they have
// something to tell. The child counts leave out the parts used on a record, because the merge does
// not count those.
QString ImportSummary::text() const
{
    QString out = formatInteger(vehiclesAdded) + QLatin1String(" vehicle(s) added, ") + formatInteger(vehiclesUpdated)
        + QLatin1String(" updated, ") + formatInteger(childrenInserted) + QLatin1String(" child record(s) inserted. ")
        + formatInteger(childrenSkipped) + QLatin1String(" already present were skipped.");
    if (renamed > 0)
        out += QLatin1Char(' ') + formatInteger(renamed)
            + QLatin1String(" record(s) listed under an identifier of another were given one of their own.");
    if (deletionListFailed)
        out += QLatin1String(" The list of vehicles deleted on this computer could not be updated, so a companion "
                             "sync may delete the restored vehicles again.");
    if (garagesFailed)
        out += QLatin1String(" The garages of the backup could not be added to the garages book.");
    return out;
}

namespace BackupManager {

// Gives a name such as Dulvo-Backup-2025-03-01-0930.dulvoarchive.json. The time stops at the
// minute, so two backups within the same minute are offered the same name. It holds no colon,
// which Windows refuses in file names.
QString defaultFilename()
{
    return QLatin1String("Dulvo-Backup-") + Clock::now().toString(QStringLiteral("yyyy-MM-dd-HHmm"))
        + QLatin1String(".dulvoarchive.json");
}

// The archive requires its version key, so an application that has set no version writes a
// question mark rather than an empty text.
QString appVersion()
{
    const QString v = QCoreApplication::applicationVersion();
    return v.isEmpty() ? QStringLiteral("?") : v;
}

// Holds the snapshots of all vehicles in memory at once, for writeArchiveFile, which then needs no
// context. exportStore avoids that cost by writing from the store a list at a time.
std::vector<DulvoBackupVehicleSnapshot> snapshotVehicles(ModelContext &ctx)
{
    std::vector<DulvoBackupVehicleSnapshot> out;
    for (const Vehicle *v : ctx.fetch<Vehicle>())
        out.emplace_back(*v);
    return out;
}

namespace {

// Streams the garages and what `each` writes to the archive at `path` and
// commits it.
void writeArchive(const QString &path, const QDateTime &exportedAt, const QString &version,
                  const QList<Garage> &garages, const std::function<void(BackupArchive::Writer &)> &each)
{
    // Nothing appears under the final name until commit() succeeds, so an exception from the
    // writer, from `each` or from a progress call inside it leaves an earlier backup as it was.
    AtomicFile file(path);
    if (!file.open())
        throw UserError(QStringLiteral("The file could not be created: %1").arg(file.errorString()));
    std::vector<GarageSnapshot> book;
    book.reserve(size_t(garages.size()));
    for (const Garage &g : garages)
        book.emplace_back(g);
    // Leaving by an exception discards the temporary file; the old one stays.
    BackupArchive::Writer writer(file, exportedAt, version, book);
    each(writer);
    // Must come before the commit: it closes the document and throws when the device refused a
    // write or when the archive holds a value its reader would refuse. The throw skips the commit,
    // so such a file never replaces a good one.
    writer.finish();
    if (!file.commit())
        throw UserError(QStringLiteral("The file could not be written: %1").arg(file.errorString()));
}

} // namespace

void writeArchiveFile(const QString &path, const std::vector<DulvoBackupVehicleSnapshot> &vehicles,
                      const QDateTime &exportedAt, const QString &version, const QList<Garage> &garages,
                      const Progress &progress)
{
    // Each vehicle counts as one on top of its records, so that a vehicle without records still
    // moves the progress. Two vehicles with 10 and 0 records give a total of 12, told as 11 and
    // then 12.
    qint64 total = 0;
    for (const auto &v : vehicles)
        total += v.recordCount() + 1;
    writeArchive(path, exportedAt, version, garages, [&](BackupArchive::Writer &writer) {
        qint64 done = 0;
        for (const auto &v : vehicles) {
            // Progress is told after a whole vehicle, not after each record, so one with a long
            // history advances it in a single step.
            writer.add(v);
            done += v.recordCount() + 1;
            if (progress)
                progress(done, total);
        }
    });
}

void exportStore(const QString &storePath, const QString &path, const QDateTime &exportedAt,
                 const QString &version, const QList<Garage> &garages, const Progress &progress,
                 const std::atomic<bool> *givenUp)
{
    // Reads the store through its own connection, so it sees what has been saved and not the
    // changes still pending in another context. `givenUp` is atomic because it may be set from
    // another thread while the export runs.
    StoreReadConnection store(storePath, givenUp);
    ModelContext &ctx = store.context();
    // The records a progress counts: every one but the usages, and the vehicles.
    qint64 total = 0;
    // Relies on the record types being numbered from 0 without gaps. Usages are left out because
    // the writer's count leaves them out too; counting them here would keep the progress short of
    // its total until the last call.
    for (int t = 0; t < kRecordTypeCount; ++t)
        if (RecordType(t) != RecordType::InventoryUsage)
            total += ctx.fetchCount(RecordType(t));
    writeArchive(path, exportedAt, version, garages, [&](BackupArchive::Writer &writer) {
        qint64 done = 0;
        // Each vehicle's records are written as they are read, a list at a
        // time, rather than made into one snapshot first.
        for (Vehicle *v : ctx.fetch<Vehicle>()) {
            // The writer gives back the records it wrote, and the added one is the vehicle itself,
            // which the total counts as a record type of its own.
            done += writer.add(*v, ctx) + 1;
            if (progress)
                progress(std::min(done, total), total);
        }
        // Also brings the progress to its end when the vehicles added up to less than the total,
        // and gives a store without vehicles its one call. The total can be 0 here, so a receiver
        // must not divide by it unchecked.
        if (progress)
            progress(total, total); // the last moment to stop: nothing is committed yet
    });
}

// Turns the failures of reading into messages for the user. Nothing has touched the store at this
// point, which is why the messages can say that nothing was changed.
DulvoBackupEnvelope readArchiveFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("The file could not be read: %1").arg(file.errorString()));
    // Read at once into a buffer the system may back with large pages: an
    // archive is tens of megabytes, and filling it page by page costs more
    // than reading it.
    const qint64 size = file.isSequential() ? 0 : file.size();
    // Refuses a size beyond half of what a byte array can index, before the cast to qsizetype
    // below could cut it short where that type is narrower than 64 bits.
    if (size >= qint64(std::numeric_limits<qsizetype>::max() / 2))
        throw UserError(QStringLiteral("The file could not be read: it is too large."));
    // The buffer starts with undefined contents, so it may be parsed only once all `size` bytes
    // have been read; the comparison of `done` with `size` below ensures that.
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    MemoryAdvice::fillsWhole(bytes.data(), size_t(size));
    qint64 done = 0;
    // One read may give fewer bytes than asked for, so the loop goes on from where the last one
    // ended. It stops at 0 (the end) or a negative result (an error), and the check after it tells
    // a short file from a whole one.
    while (done < size) {
        const qint64 n = file.read(bytes.data() + done, size - done);
        if (n <= 0)
            break;
        done += n;
    }
    // A pipe or similar has no size to ask for. Its size was taken as 0, so the loop above did
    // nothing and the contents are read here until they end.
    if (file.isSequential())
        bytes = file.readAll();
    // A file that became shorter while it was read ends the loop without an error of its own, so
    // the count is compared as well. A sequential file has no expected count and is judged by its
    // error state alone.
    if (file.error() != QFileDevice::NoError || (!file.isSequential() && done != size))
        throw UserError(QStringLiteral("The file could not be read: %1").arg(file.errorString()));
    file.close();
    try {
        return BackupArchive::read(std::move(bytes));
    } catch (const BoundError &e) {
        // The app's own kind of file, with a value it does not take or
        // cannot read: which record (named as the app names it), which
        // field, what is wrong.
        if (e.unreadable)
            throw UserError(QStringLiteral("The backup was not restored, as this app cannot read what it holds: "
                                           "%1 Nothing was changed.")
                                .arg(e.message()));
        // The names of the nested records are joined into one place in the text. A value at the
        // top of the archive has no record, so "document" stands in, and a field without a label
        // is shown by its key.
        const QString record = e.names.join(QStringLiteral(", "));
        throw UserError(QStringLiteral("The backup was not restored: its %1 holds a value this app does not take "
                                       "in \u201C%2\u201D: %3. Nothing was changed.")
                            .arg(record.isEmpty() ? QStringLiteral("document") : record,
                                 e.label.isEmpty() ? e.key : e.label, e.problem));
    } catch (const UserError &e) {
        // No JSON object, or one that holds nothing of a backup.
        throw UserError(QStringLiteral("The file is not a DULVO backup. %1").arg(e.message()));
    }
}

namespace {

// Creation and change dates of a record made by the restore: the archive's.
template <class R, class S> void stampFrom(R &record, const S &s)
{
    // Without a creation date in the archive the change date serves for both, so the record does
    // not look as if it had been created on the day of the restore.
    record.setCreatedDate(s.createdDate ? *s.createdDate : s.updatedDate);
    record.setUpdatedDate(s.updatedDate);
}

// Carries the state of one restore: the vehicles by identifier, the identifiers given out so far
// and the stored vehicles it changed. Call indexStored() once before the first vehicle(), or
// vehicles already stored would be inserted a second time. The context and the summary are held by
// reference and must outlive it.
class Merger {
public:
    // `between` runs between two records made (a piece may be written there).
    Merger(ModelContext &ctx, ImportSummary &summary, std::function<void()> between = {})
        : m_ctx(ctx), m_summary(summary), m_between(std::move(between))
    {
    }

    // Finds or makes the vehicle, then merges its eight lists the same way in both cases.
    // Inventory has to come before maintenance, because the parts used in a maintenance record are
    // linked to items through the index that inventory() returns.
    void vehicle(const DulvoBackupVehicleSnapshot &s)
    {
        // Taken for each vehicle in archive order, since a repeated identifier is replaced
        // according to what came before it in the array.
        const QUuid id = m_vehicleIds.take(s.id);
        Vehicle *v = m_index.value(id);
        if (v) {
            applyIdentity(s, *v);
            ++m_summary.vehiclesUpdated;
        } else {
            std::unique_ptr<Vehicle> made = s.newVehicle();
            made->setId(id);
            if (s.photoData && !s.photoData->isEmpty()) // "" is no photo
                made->setPhotoData(s.photoData);
            // Both dates are optional in the archive; where one is missing, the date the new
            // vehicle already has stays.
            if (s.createdDate)
                made->setCreatedDate(*s.createdDate);
            if (s.updatedDate)
                made->setUpdatedDate(*s.updatedDate);
            v = m_ctx.insert(std::move(made));
            // The index is kept up to date with vehicles made during this run, not only those that
            // were stored before it.
            m_index.insert(id, v);
            ++m_summary.vehiclesAdded;
            // Renames are counted only where something is made. A renamed vehicle that the store
            // already holds under its new identifier goes through the update branch and is not
            // reported again.
            noteMade(s.id, id);
        }
        readings(s.readings, *v);
        obdSessions(s.obdSessions, *v);
        fuelEntries(s.fuelEntries, *v);
        compliance(s.compliance, *v);
        const QHash<QUuid, InventoryItem *> items = inventory(s.inventory, *v);
        maintenance(s.maintenance, *v, items);
        shoppingList(s.shoppingList, *v);
        planned(s.plannedMaintenance, *v);
    }

    // The stored vehicles whose values the merge changed.
    const std::vector<Vehicle *> &rewritten() const { return m_rewritten; }

    void indexStored()
    {
        // Should two stored vehicles share an identifier, the first one fetched receives the merge
        // and the other is left alone.
        for (Vehicle *v : m_ctx.fetch<Vehicle>())
            if (!m_index.contains(v->id()))
                m_index.insert(v->id(), v);
    }

private:
    void applyIdentity(const DulvoBackupVehicleSnapshot &s, Vehicle &v)
    {
        // Needs a strictly later date. With equal dates, or none in the archive, the stored
        // identity fields stay, but a higher mileage or a missing photo is still taken from the
        // archive below.
        const bool newer = s.updatedDate && *s.updatedDate > v.updatedDate();
        // Unit and mileage are read before the identity is written, because that write can change
        // the unit and the old figure would then be counted in the wrong one.
        const MileageUnit storedUnit = v.mileageUnit();
        const qint64 storedMileage = v.mileage();
        bool changed = newer && s.writeChangedIdentityTo(v);
        // The higher mileage wins, both counted in the unit the vehicle now
        // has; one that unit cannot hold refuses the restore, saying so.
        const MileageUnit unit = v.mileageUnit();
        for (const auto &[held, from] : {std::pair(storedMileage, storedUnit), std::pair(s.mileage, s.mileageUnit)})
            if (const QString problem = from != unit ? convertedMileageProblem(held, from, unit) : QString();
                !problem.isEmpty())
                throw BoundError(QString(), QStringLiteral("mileage"), problem)
                    .within({bounds::recordName(v)}, QStringLiteral("Mileage"));
        // Comparing the bare numbers would be wrong across units. With 60000 km stored and 50000
        // miles in an older archive, the vehicle keeps kilometres and the archive's figure, about
        // 80467 km, wins.
        const qint64 mileage = std::max(convertMileage(storedMileage, storedUnit, unit),
                                        convertMileage(s.mileage, s.mileageUnit, unit));
        if (mileage != storedMileage) {
            v.setMileage(mileage);
            changed = true;
        }
        // An empty photo, in the archive or stored, is no photo.
        if (s.photoData && !s.photoData->isEmpty()
            && (!v.hasBlob(Vehicle::F_photoData) || v.photoData().value_or(QByteArray()).isEmpty())) {
            // Reached only when the stored vehicle has no photo or an empty one, so this step
            // fills a gap and does not replace a picture, however new the archive is.
            v.setPhotoData(s.photoData);
            changed = true;
        }
        if (changed) {
            // A newer archive passes on its own date. When only the mileage or photo came from an
            // older one, the vehicle is now a mix of both and gets the present time instead.
            v.setUpdatedDate(newer ? *s.updatedDate : Clock::now());
            m_rewritten.push_back(&v);
        }
    }

    // A record made under `id` for a snapshot listed under `listed`.
    void noteMade(const QUuid &listed, const QUuid &id)
    {
        // The count covers vehicles, their records and the parts used, as all three report here.
        if (id != listed)
            ++m_summary.renamed;
    }

    // Walks one array of the vehicle `v`, whose records of the kind are
    // `stored`: each snapshot takes its identifier in the array
    // (RepeatedIds.h); one the vehicle holds already is skipped, any other
    // is made by `make(snapshot, id)`.
    template <class S, class R, class Make>
    void merge(const std::vector<S> &snaps, const std::vector<R *> &stored, const Vehicle &v, Make make)
    {
        // The identifiers belong to this one array of this one vehicle, so the place names both
        // the kind and the vehicle.
        ListIdentifiers ids(listPlace(R::kType, {{RecordType::Vehicle, v.id()}}));
        // Taken once, before anything is appended, so it holds what the vehicle had before this
        // list. Repeats inside the array are told apart by `ids`: with A stored and A, B, B
        // listed, A is skipped, the first B is made as B, and the second is made under an
        // identifier of its own and counted as renamed.
        const QSet<QUuid> present = idsOf(stored);
        for (const S &s : snaps) {
            // Taken before the skip, so that snapshots already present also count as seen when a
            // later one repeats their identifier.
            const QUuid id = ids.take(s.id);
            if (present.contains(id)) {
                // A skipped record is not compared or updated, and parts the archive lists on it
                // are not looked at either.
                ++m_summary.childrenSkipped;
                continue;
            }
            make(s, id);
            ++m_summary.childrenInserted;
            noteMade(s.id, id);
            // Runs after `make` has linked the record to its vehicle and attached its parts, so a
            // piece written here holds no half-made record. The check is needed because calling an
            // empty std::function throws.
            if (m_between)
                m_between();
        }
    }

    template <class R> static QSet<QUuid> idsOf(const std::vector<R *> &records)
    {
        QSet<QUuid> out;
        out.reserve(qsizetype(records.size()));
        for (const R *r : records)
            out.insert(r->id());
        return out;
    }

    void readings(const std::vector<DulvoDiagnosticReadingSnapshot> &snaps, Vehicle &v)
    {
        // The reading keeps "no condition" apart from a condition value: an empty one in the
        // archive becomes an absent one in the record.
        merge(snaps, v.diagnosticReadings(), v, [&](const DulvoDiagnosticReadingSnapshot &s, const QUuid &id) {
            auto r = std::make_unique<DiagnosticReading>(
                s.date, s.mileage, s.kind, s.component, s.value, s.unit,
                s.conditionEmpty ? std::nullopt : std::optional<DiagnosticCondition>(s.condition), s.status,
                s.bulbType, s.ambientTemperatureC, s.notes, s.sessionID);
            r->setId(id);
            stampFrom(*r, s);
            v.appendDiagnosticReading(m_ctx.insert(std::move(r)));
        });
    }

    void obdSessions(const std::vector<DulvoOBDSessionSnapshot> &snaps, Vehicle &v)
    {
        merge(snaps, v.obdSessions(), v, [&](const DulvoOBDSessionSnapshot &s, const QUuid &id) {
            auto o = std::make_unique<OBDSession>(s.date, s.mileage, s.adapter, s.connection, s.endpoint);
            o->setId(id);
            o->setVin(s.vin);
            o->setControlModuleVoltage(s.controlModuleVoltage);
            o->setRpm(s.rpm);
            o->setCoolantTemperatureC(s.coolantTemperatureC);
            o->setIntakeTemperatureC(s.intakeTemperatureC);
            o->setVehicleSpeedKPH(s.vehicleSpeedKPH);
            o->setEngineLoadPercent(s.engineLoadPercent);
            o->setThrottlePositionPercent(s.throttlePositionPercent);
            o->setBarometricPressureKPA(s.barometricPressureKPA);
            o->setGpsSpeedKPH(s.gpsSpeedKPH);
            o->setTriggerLabel(s.triggerLabel);
            o->setVinMatchStatus(s.vinMatchStatus);
            o->setDtcCodes(s.dtcCodes);
            o->setRawLog(s.rawLog);
            o->setNotes(s.notes);
            stampFrom(*o, s);
            v.appendOBDSession(m_ctx.insert(std::move(o)));
        });
    }

    void fuelEntries(const std::vector<DulvoFuelEntrySnapshot> &snaps, Vehicle &v)
    {
        merge(snaps, v.fuelEntries(), v, [&](const DulvoFuelEntrySnapshot &s, const QUuid &id) {
            auto f = std::make_unique<FuelEntry>(s.date, s.mileage, s.liters, s.cost, s.currency, s.isFullTank);
            f->setId(id);
            f->setFuelGrade(s.fuelGrade);
            f->setStation(s.station);
            // Absent receipt data is not set at all, so the new entry stays without one.
            if (s.receiptData)
                f->setReceiptData(s.receiptData);
            f->setMileageEstimated(s.mileageEstimated);
            stampFrom(*f, s);
            v.appendFuelEntry(m_ctx.insert(std::move(f)));
        });
    }

    void compliance(const std::vector<DulvoComplianceSnapshot> &snaps, Vehicle &v)
    {
        merge(snaps, v.complianceRecords(), v, [&](const DulvoComplianceSnapshot &s, const QUuid &id) {
            auto c = std::make_unique<ComplianceRecord>(s.type, s.provider, s.policyNumber, s.cost, s.currency,
                                                        s.startDate, s.expiryDate, s.reminderDays, s.notes);
            c->setId(id);
            if (s.documentData)
                c->setDocumentData(s.documentData);
            c->setPaymentSchedule(s.paymentSchedule);
            c->setInstallmentDayOfMonth(s.installmentDayOfMonth);
            c->setPaymentReminderDays(s.paymentReminderDays);
            stampFrom(*c, s);
            v.appendComplianceRecord(m_ctx.insert(std::move(c)));
        });
    }

    // The parts listed on a record `owner` of the vehicle `v`, made as it is:
    // each is handed to `attach`.
    template <class Attach>
    void usages(const std::vector<DulvoInventoryUsageSnapshot> &snaps, const Vehicle &v, const Record &owner,
                Attach attach)
    {
        // The place includes the owning record, so each record's list of parts is numbered by
        // itself. No check for parts already present is needed, since the owner has just been made
        // and holds none.
        ListIdentifiers ids(
            listPlace(RecordType::InventoryUsage, {{RecordType::Vehicle, v.id()}, {owner.recordType(), owner.id()}}));
        for (const DulvoInventoryUsageSnapshot &s : snaps) {
            auto u = std::make_unique<InventoryUsage>(s.date, s.quantityUsed, s.mileage, s.note);
            const QUuid id = ids.take(s.id);
            u->setId(id);
            noteMade(s.id, id);
            // Inserted before it is attached, as the caller links the stored pointer to its owner,
            // and for maintenance to the inventory item as well.
            attach(s, m_ctx.insert(std::move(u)));
        }
    }

    // The vehicle's items by id, for the usages of the maintenance records
    // to find.
    QHash<QUuid, InventoryItem *> inventory(const std::vector<DulvoInventorySnapshot> &snaps, Vehicle &v)
    {
        merge(snaps, v.inventoryItems(), v, [&](const DulvoInventorySnapshot &s, const QUuid &id) {
            auto made = std::make_unique<InventoryItem>(s.name, s.brand, s.partNumber, s.category, s.quantity,
                                                        s.unit, s.unitPrice, s.currency, s.purchaseDate, s.supplier,
                                                        s.notes, s.lowStockThreshold, s.packSize);
            made->setId(id);
            stampFrom(*made, s);
            InventoryItem *item = m_ctx.insert(std::move(made));
            v.appendInventoryItem(item);
            usages(s.usages, v, *item, [item](const DulvoInventoryUsageSnapshot &, InventoryUsage *u) {
                item->appendUsage(u);
            });
        });
        // Built after the merge so that it holds the items the vehicle already had as well as
        // those just made; a restored maintenance record may use either.
        QHash<QUuid, InventoryItem *> index;
        for (InventoryItem *i : v.inventoryItems())
            if (!index.contains(i->id())) // the first, should one be held twice
                index.insert(i->id(), i);
        return index;
    }

    void maintenance(const std::vector<DulvoMaintenanceSnapshot> &snaps, Vehicle &v,
                     const QHash<QUuid, InventoryItem *> &items)
    {
        merge(snaps, v.maintenanceEvents(), v, [&](const DulvoMaintenanceSnapshot &s, const QUuid &id) {
            auto e = std::make_unique<MaintenanceEvent>(s.date, s.mileage, s.category, s.eventDescription, s.cost,
                                                        s.currency, s.performedBy);
            e->setId(id);
            e->setLaborHours(s.laborHours);
            e->setWorkshopName(s.workshopName);
            e->setNotes(s.notes);
            e->setJobs(s.jobs);
            e->setStatusRawValue(rawValue(s.status));
            if (s.receiptData)
                e->setReceiptData(s.receiptData);
            e->setGarageID(s.garageID);
            stampFrom(*e, s);
            MaintenanceEvent *event = m_ctx.insert(std::move(e));
            v.appendMaintenanceEvent(event);
            // A part used belongs to the event and, where its item is found, to that item too.
            // When the item identifier is missing or matches no item of this vehicle, the lookup
            // gives null and the part stays on the event alone.
            usages(s.usages, v, *event, [&](const DulvoInventoryUsageSnapshot &us, InventoryUsage *u) {
                event->appendUsage(u);
                if (us.itemID)
                    if (InventoryItem *item = items.value(*us.itemID))
                        item->appendUsage(u);
            });
        });
    }

    void shoppingList(const std::vector<DulvoShoppingListItemSnapshot> &snaps, Vehicle &v)
    {
        merge(snaps, v.shoppingListItems(), v, [&](const DulvoShoppingListItemSnapshot &s, const QUuid &id) {
            auto i = std::make_unique<ShoppingListItem>(s.name, s.brand, s.partNumber, s.category, s.quantity,
                                                        s.unit, s.estimatedUnitPrice, s.currency, s.supplier,
                                                        s.notes, s.priority, s.linkedInventoryItemID);
            i->setId(id);
            i->setIsPurchased(s.isPurchased);
            i->setPurchasedDate(s.purchasedDate);
            // Both dates are set directly here and for planned maintenance, without the fallback
            // of stampFrom.
            i->setCreatedDate(s.createdDate);
            i->setUpdatedDate(s.updatedDate);
            v.appendShoppingListItem(m_ctx.insert(std::move(i)));
        });
    }

    void planned(const std::vector<DulvoPlannedMaintenanceSnapshot> &snaps, Vehicle &v)
    {
        merge(snaps, v.plannedMaintenance(), v, [&](const DulvoPlannedMaintenanceSnapshot &s, const QUuid &id) {
            auto p = std::make_unique<PlannedMaintenance>(s.title, s.category, s.priority, s.dueDate, s.dueMileage,
                                                          s.estimatedCost, s.currency, s.performedBy,
                                                          s.workshopName, s.notes, s.jobs);
            p->setId(id);
            p->setIsDone(s.isDone);
            p->setDoneDate(s.doneDate);
            p->setLinkedMaintenanceEventID(s.linkedMaintenanceEventID);
            p->setCreatedDate(s.createdDate);
            p->setUpdatedDate(s.updatedDate);
            v.appendPlannedMaintenance(m_ctx.insert(std::move(p)));
        });
    }

    ModelContext &m_ctx;
    ImportSummary &m_summary;
    std::function<void()> m_between;
    // One for the whole run, since the vehicles form a single array in the archive; the lists
    // inside a vehicle each get their own in merge().
    ListIdentifiers m_vehicleIds{listPlace(RecordType::Vehicle)};
    QHash<QUuid, Vehicle *> m_index;
    // Pointers into the context, valid while the long write lives. They are kept instead of store
    // keys, which are collected at the commit.
    std::vector<Vehicle *> m_rewritten;
};

} // namespace

// Works on the store at `storePath` through a context of its own, so contexts already open learn
// of the result only through `changes`. An exception before the commit ends leaves `changes`
// unassigned.
ImportSummary mergeIntoStore(const DulvoBackupEnvelope &envelope, const QString &storePath, StoreChanges &changes,
                             const Progress &progress)
{
    qint64 total = 0;
    for (const DulvoBackupVehicleSnapshot &v : envelope.vehicles)
        total += v.recordCount() + 1;
    ImportSummary summary;
    LongWrite write(storePath);
    ModelContext &ctx = write.context();
    // `done` covers finished vehicles and `madeInVehicle` the records made in the current one.
    // Skipped records do not move the second: with 10 records of which 4 are stored, it reaches 6,
    // and the vehicle's end then adds the full 11.
    qint64 done = 0, madeInVehicle = 0;
    Merger merger(ctx, summary, [&] {
        // Told after each record made, before it may join a piece: a stop
        // gives up the piece being made, however large the vehicle.
        if (progress)
            progress(done + ++madeInVehicle, total);
        write.writePieceIfDue();
    });
    merger.indexStored();
    for (const DulvoBackupVehicleSnapshot &v : envelope.vehicles) {
        madeInVehicle = 0;
        merger.vehicle(v);
        done += v.recordCount() + 1;
        if (progress)
            progress(done, total);
    }
    std::vector<std::pair<RecordType, qint64>> rewritten;
    // The first callback collects the keys of changed vehicles while their pointers are still
    // good, and the second gives the caller a last chance to stop.
    changes = write.commit({}, [&] {
        // Vehicles added in the last piece have their keys only now.
        for (const Vehicle *v : merger.rewritten())
            rewritten.emplace_back(RecordType::Vehicle, v->storeKey());
    }, [&] {
        if (progress)
            progress(total, total); // the last moment to stop: nothing is kept yet
    });
    // Has to follow the commit, whose result replaces the whole of `changes` and would wipe a list
    // put there earlier.
    changes.rewritten = std::move(rewritten);
    return summary;
}

// The merge reads the store through another context, so edits pending in this one would be missed
// unless they are saved first. Without pending changes nothing is written.
void prepareRestore(ModelContext &ctx)
{
    if (ctx.hasChanges())
        UnitOfWork(ctx).commit();
}

// The book wins: a garage it already has keeps its own values even if the archive's differ. A book
// of A and B with an archive of B, C and C gives A, B, C. An empty result means there is nothing
// to add, so the caller can leave the settings alone.
std::optional<QList<Garage>> mergedGarages(const QList<Garage> &book, const std::vector<GarageSnapshot> &archive)
{
    QSet<QUuid> present;
    for (const Garage &g : book)
        present.insert(g.id);
    QList<Garage> out = book;
    for (const GarageSnapshot &g : archive) {
        if (present.contains(g.id))
            continue;
        // Noting the garage at once also drops a second one with the same identifier further on in
        // the archive.
        present.insert(g.id);
        out.append(g.garage());
    }
    // Garages are only ever appended to the copy, so an equal size proves that nothing was added.
    if (out.size() == book.size())
        return std::nullopt;
    return out;
}

// Keeps just what finishRestore needs, the vehicle identifiers and the garages, without the
// records and photos. The identifiers are those listed in the archive, not ones given to repeats.
Restored Restored::of(const DulvoBackupEnvelope &envelope)
{
    Restored restored;
    restored.vehicles.reserve(qsizetype(envelope.vehicles.size()));
    for (const DulvoBackupVehicleSnapshot &v : envelope.vehicles)
        restored.vehicles.append(v.id);
    restored.garages = envelope.garages;
    return restored;
}

// Call it only after mergeIntoStore has returned. Failures with the deleted list or the garages
// are noted in the summary and do not stop the rest; a failure to refresh the context throws, and
// comes last so that the other two steps are done by then.
void finishRestore(const Restored &restored, ModelContext &ctx, const StoreChanges &changes, AppSettings &settings,
                   ImportSummary &summary)
{
    // The archive is in the store by now: its vehicles leave the deleted list
    // whatever the context makes of it.
    summary.deletionListFailed = !VehicleDeletionStore::forget(restored.vehicles, settings.defaults());
    // The records' garage identifiers find their garages again.
    if (const std::optional<QList<Garage>> garages = mergedGarages(settings.garages(), restored.garages)) {
        settings.setGarages(*garages);
        // The settings are read back and compared, which shows whether the garages were really
        // kept.
        summary.garagesFailed = settings.garages() != *garages;
    }
    try {
        ctx.takeIn(changes);
    } catch (const StoreError &e) {
        throw UserError(QStringLiteral("The backup was restored, but the window could not show it (%1). Quit and "
                                       "open Dulvo again to see it.")
                            .arg(e.message()));
    }
}

// The whole restore in one call, in the order the steps need: save pending edits, merge, then
// finish. An exception from the merge skips the finish, so the deleted list and the garages stay
// untouched.
ImportSummary apply(const DulvoBackupEnvelope &envelope, ModelContext &ctx, AppSettings &settings,
                    const Progress &progress)
{
    // Checked first because the path of the store is taken from the container below.
    if (!ctx.container())
        throw StoreError("The store is not open.");
    prepareRestore(ctx);
    StoreChanges changes;
    ImportSummary summary = mergeIntoStore(envelope, ctx.container()->path(), changes, progress);
    finishRestore(envelope, ctx, changes, settings, summary);
    return summary;
}

} // namespace BackupManager
} // namespace dulvo
