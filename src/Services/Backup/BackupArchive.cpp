/*
 * Describes how vehicles, garages and the whole envelope map to JSON, and writes a backup to a
 * device piece by piece. A Writer's constructor opens the document and leaves the "vehicles" array
 * open, each add() appends one vehicle, and finish() closes it all. Vehicles come either as
 * finished snapshots or straight from the store, where records are read in batches and released
 * list by list. Problems found on the way gather in m_problems and make finish() throw, so a
 * document counts as a backup only once finish() has returned.
 */
#include "Services/Backup/BackupArchive.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Services/Interchange/ReadableBack.h"
#include "Services/Interchange/SnapshotStream.h"

#include <QBuffer>

#include <algorithm>

namespace dulvo {

using snapshot::ObjectWriter;

DulvoBackupVehicleSnapshot::DulvoBackupVehicleSnapshot(const Vehicle &v)
{
    copyVehicle(*this, v); // reads the vehicle's details with the rest of what it keeps for later
    createdDate = v.createdDate();
    updatedDate = v.updatedDate();
}

// Counts the entries of the record lists, not the vehicle itself nor what an entry holds inside: 3
// readings and 2 fuel entries give 5. Writer::add() returns the same kind of count for a vehicle
// taken from the store.
qint64 DulvoBackupVehicleSnapshot::recordCount() const
{
    return qint64(readings.size() + obdSessions.size() + fuelEntries.size() + maintenance.size()
                  + compliance.size() + inventory.size() + shoppingList.size() + plannedMaintenance.size());
}

namespace snapshot {

// Every list is required; the vehicle's own dates are optional.
template <> struct Layout<DulvoBackupVehicleSnapshot> {
    using S = DulvoBackupVehicleSnapshot;
    static constexpr RecordType record = RecordType::Vehicle;
    static constexpr const char *kind = "vehicle";
    // A record list added to these fields also needs a branch in Writer::add(Vehicle &,
    // ModelContext &). Without one its key falls to the last else there and goes out with the
    // empty list of `own`.
    static constexpr auto fields =
        std::tuple_cat(vehicleFields<S>(KeyRule::required, KeyRule::required),
                       std::tuple{field("createdDate", &S::createdDate), field("updatedDate", &S::updatedDate)});
};

// As the garages book stores a garage: a missing or null text is empty.
// A Garage member, as a member of the snapshot; missing or null reads empty.
template <class T> constexpr Field<GarageSnapshot, T> garageField(const char *key, T Garage::*member)
{
    // &Garage::name is a pointer to a member of Garage, while the layout's fields belong to
    // GarageSnapshot. The cast bridges the two and holds only while Garage is a base of
    // GarageSnapshot.
    return field(key, static_cast<T GarageSnapshot::*>(member), KeyRule::defaulted);
}

template <> struct Layout<GarageSnapshot> {
    using S = GarageSnapshot;
    static constexpr const char *kind = "garage";
    static QString label(const QString &key) { return Garage::label(key); } // as the garages book names them
    // The id is cast by hand instead of going through garageField(), which would give it the
    // defaulted rule of the other keys.
    static constexpr auto fields = std::tuple{
        field("id", static_cast<QUuid S::*>(&Garage::id)), garageField("name", &Garage::name),
        garageField("street", &Garage::street),            garageField("borough", &Garage::borough),
        garageField("city", &Garage::city),                garageField("postCode", &Garage::postCode),
        garageField("phone", &Garage::phone),              garageField("email", &Garage::email),
        garageField("website", &Garage::website),          garageField("services", &Garage::services)};
};

// The document read as a whole; the garages are optional.
template <> struct Layout<DulvoBackupEnvelope> {
    using S = DulvoBackupEnvelope;
    static constexpr const char *kind = "backup";
    // The Writer constructor spells out these same keys by hand, so a key added here has to be
    // written there too.
    static constexpr auto fields =
        std::tuple{field("schemaVersion", &S::schemaVersion), field("exportedAt", &S::exportedAt),
                   field("appVersion", &S::appVersion), field("vehicles", &S::vehicles),
                   field("garages", &S::garages, KeyRule::defaulted)};
};

} // namespace snapshot

json::Value DulvoBackupVehicleSnapshot::toJson() const { return snapshot::encode(*this); }

DulvoBackupVehicleSnapshot DulvoBackupVehicleSnapshot::fromJson(const json::Value &v, const QString &path)
{
    return snapshot::decode<DulvoBackupVehicleSnapshot>(v, path);
}

std::unique_ptr<snapshot::Frame> DulvoBackupVehicleSnapshot::frame(QString path,
                                                                  snapshot::Done<DulvoBackupVehicleSnapshot> done)
{
    return std::make_unique<snapshot::ObjectFrame<DulvoBackupVehicleSnapshot>>(std::move(path), std::move(done));
}

json::Value GarageSnapshot::toJson() const { return snapshot::encode(*this); }

GarageSnapshot GarageSnapshot::fromJson(const json::Value &v, const QString &path)
{
    return snapshot::decode<GarageSnapshot>(v, path);
}

std::unique_ptr<snapshot::Frame> GarageSnapshot::frame(QString path, snapshot::Done<GarageSnapshot> done)
{
    return std::make_unique<snapshot::ObjectFrame<GarageSnapshot>>(std::move(path), std::move(done));
}

namespace BackupArchive {

Writer::Writer(QIODevice &device, const QDateTime &exportedAt, const QString &appVersion,
               const std::vector<GarageSnapshot> &garages)
    : m_writer(std::make_unique<json::Writer>(device))
{
    // Garage problems are only noted here. The garages are still written below, and finish()
    // refuses the backup.
    for (const GarageSnapshot &g : garages)
        m_problems.append(g.problems());
    // A throwaway object, used only to turn the date into its JSON value; that one value is picked
    // out of it below.
    ObjectWriter head(QStringLiteral("backup"));
    head.date("exportedAt", exportedAt);
    // The envelope's keys in order; "vehicles" comes last, so the vehicles
    // can follow one by one.
    m_writer->startObject();
    m_writer->key("appVersion");
    m_writer->value(json::Value::string(appVersion));
    m_writer->key("exportedAt");
    // The found value is used within this one statement, while what take() returned is still
    // alive.
    m_writer->value(*head.take().find("exportedAt"));
    m_writer->key("garages");
    m_writer->value(snapshot::writeArray(garages));
    m_writer->key("schemaVersion");
    m_writer->value(json::Value::number(kSchemaVersion));
    m_writer->key("vehicles");
    // Stays open across the add() calls; finish() closes it.
    m_writer->startArray();
}

// Does not call finish(): a Writer destroyed early, as when add() throws, leaves the document
// without its closing brackets.
Writer::~Writer() = default;

// Takes the snapshot as it stands and adds nothing to m_problems, unlike the add() that reads from
// the store.
void Writer::add(const DulvoBackupVehicleSnapshot &vehicle)
{
    m_writer->value(vehicle.toJson());
    // Asked after each vehicle, so a full disk ends the export here and not after all the others
    // have been encoded.
    if (!m_writer->ok())
        m_writer->finish(); // throws with the device's error
}

namespace {

// One record list of a vehicle, a record at a time.
template <class Snapshot, class Record>
qint64 writeList(json::Writer &writer, ModelContext &context, const std::vector<Record *> &records,
                 const Vehicle &vehicle, QStringList &problems)
{
    // Bounds how many records one readPending() call covers: 600 records go in batches of 256, 256
    // and 88.
    constexpr std::size_t kBatch = 256;
    writer.startArray();
    for (std::size_t from = 0; from < records.size(); from += kBatch) {
        const std::vector<Record *> batch(records.begin() + std::ptrdiff_t(from),
                                          records.begin() + std::ptrdiff_t(std::min(records.size(), from + kBatch)));
        context.readPending(batch);
        for (const Record *r : batch) {
            // checkCarried() reports by appending to the list, so an unchanged size means this
            // record has no problem. The loop goes on after a bad record, so that finish() can
            // name all of them in one message.
            const qsizetype before = problems.size();
            readback::checkCarried(*r, vehicle, problems);
            if (problems.size() == before) // else nothing will be written
                writer.value(Snapshot(*r).toJson());
        }
        // Asked once per batch, so a failed device is noticed after 256 records at the latest.
        if (!writer.ok())
            writer.finish(); // throws with the device's error
    }
    writer.endArray();
    // Includes records left out for a problem; the count is of no use then, as finish() throws.
    return qint64(records.size());
}

} // namespace

// Appends one vehicle from the store and returns how many list records it had. Its lists are
// released from the context as they are written, so they need not all be held at once.
qint64 Writer::add(Vehicle &vehicle, ModelContext &context)
{
    // The vehicle's own fields, as the snapshot writes them, with its lists
    // empty; the lists are written in their places from the store.
    DulvoBackupVehicleSnapshot own;
    context.readPending(std::vector<Vehicle *>{&vehicle});
    const qsizetype before = m_problems.size();
    readback::check(vehicle, vehicle, m_problems);
    // Set even when the vehicle has a problem, so `own` still encodes and the loop below still
    // reaches and checks every list.
    own.id = vehicle.id();
    if (m_problems.size() == before) { // else only its lists are looked at
        // Assigns only the VehicleIdentity part, which leaves the lists of `own` empty.
        static_cast<VehicleIdentity &>(own) = VehicleIdentity::of(vehicle);
        own.createdDate = vehicle.createdDate();
        own.updatedDate = vehicle.updatedDate();
    }
    // The empty lists still put their keys into `head`, and those keys are what lead the loop to
    // the branches below.
    const json::Value head = own.toJson();

    // Each list goes once written; a type whose records own others (usages)
    // keeps those that do.
    const auto release = [&context](RecordType type) { context.releaseSaved(type); };
    // In the order of their keys, as the writer writes a whole object.
    std::vector<const json::Value::Member *> members;
    // Pointers are sorted instead of the members, so no value is copied; `head` has to outlive the
    // loop.
    for (const json::Value::Member &member : head.members())
        members.push_back(&member);
    // Plain byte order: "compliance", "createdDate", "fuelEntries" and so on. It also decides the
    // order in which the lists are read and released, whatever the order of the branches.
    std::sort(members.begin(), members.end(), [](const auto *a, const auto *b) { return a->first < b->first; });
    qint64 written = 0;
    m_writer->startObject();
    for (const json::Value::Member *m : members) {
        const json::Value::Member &member = *m;
        m_writer->key(member.first);
        const std::string &key = member.first;
        if (key == "readings") {
            written += writeList<DulvoDiagnosticReadingSnapshot>(*m_writer, context, vehicle.diagnosticReadings(),
                                              vehicle, m_problems);
            release(RecordType::DiagnosticReading);
        } else if (key == "obdSessions") {
            written += writeList<DulvoOBDSessionSnapshot>(*m_writer, context, vehicle.obdSessions(), vehicle, m_problems);
            release(RecordType::OBDSession);
        } else if (key == "fuelEntries") {
            written += writeList<DulvoFuelEntrySnapshot>(*m_writer, context, vehicle.fuelEntries(), vehicle, m_problems);
            release(RecordType::FuelEntry);
        } else if (key == "maintenance") {
            written += writeList<DulvoMaintenanceSnapshot>(*m_writer, context, vehicle.maintenanceEvents(), vehicle, m_problems);
            // Usages go before the events, since an event that still owns usages in memory would
            // be kept by the second call.
            release(RecordType::InventoryUsage);
            release(RecordType::MaintenanceEvent);
        } else if (key == "compliance") {
            written += writeList<DulvoComplianceSnapshot>(*m_writer, context, vehicle.complianceRecords(), vehicle, m_problems);
            release(RecordType::ComplianceRecord);
        } else if (key == "inventory") {
            written += writeList<DulvoInventorySnapshot>(*m_writer, context, vehicle.inventoryItems(), vehicle, m_problems);
            // The same order for items, which own usages too. "inventory" sorts before
            // "maintenance", so this branch runs before the one for the events.
            release(RecordType::InventoryUsage);
            release(RecordType::InventoryItem);
        } else if (key == "shoppingList") {
            written += writeList<DulvoShoppingListItemSnapshot>(*m_writer, context, vehicle.shoppingListItems(),
                                              vehicle, m_problems);
            release(RecordType::ShoppingListItem);
        } else if (key == "plannedMaintenance") {
            written += writeList<DulvoPlannedMaintenanceSnapshot>(*m_writer, context, vehicle.plannedMaintenance(),
                                              vehicle, m_problems);
            release(RecordType::PlannedMaintenance);
        } else {
            // The vehicle's own values, already encoded in `head`.
            m_writer->value(member.second);
        }
    }
    m_writer->endObject();
    // Covers what was written after the last batch check, such as plain values and closing
    // brackets.
    if (!m_writer->ok())
        m_writer->finish(); // throws with the device's error
    return written;
}

void Writer::finish()
{
    // Comes before the closing brackets: with any problem noted, the device is left holding an
    // unfinished document, which the caller has to discard.
    if (!m_problems.isEmpty())
        throw SnapshotError(readback::message(
            m_problems, QStringLiteral("A backup holding it could not be restored, so none was written"),
            QStringLiteral("could not be restored from a backup, so none was written"),
            QStringLiteral("export again")));
    // Closes the "vehicles" array and then the envelope, the reverse of how the constructor opened
    // them.
    m_writer->endArray();
    m_writer->endObject();
    m_writer->finish();
}

void write(QIODevice &device, const DulvoBackupEnvelope &envelope)
{
    // The envelope's own schemaVersion is not used: the constructor writes kSchemaVersion.
    Writer w(device, envelope.exportedAt, envelope.appVersion, envelope.garages);
    for (const DulvoBackupVehicleSnapshot &v : envelope.vehicles)
        w.add(v);
    w.finish();
}

QByteArray toBytes(const DulvoBackupEnvelope &envelope)
{
    QByteArray out;
    // The buffer writes straight into `out` through a pointer, so `out` has to be declared first
    // and outlive it. If write() throws, the partial bytes go with it.
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    write(buffer, envelope);
    return out;
}

// Takes the bytes by value and moves them on, so a caller that moves its array in spares a second
// copy of a large backup.
DulvoBackupEnvelope read(QByteArray bytes) { return snapshot::readStream<DulvoBackupEnvelope>(std::move(bytes)); }

} // namespace BackupArchive
} // namespace dulvo
