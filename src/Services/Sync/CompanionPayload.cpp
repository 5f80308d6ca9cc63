#include "Services/Sync/CompanionPayload.h"

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Models/StoreReadConnection.h"
#include "Models/UserError.h"
#include "Services/Interchange/ReadableBack.h"
#include "Services/Sync/CompanionMessages.h"
#include "Services/Vehicles/VehicleDeletionStore.h"

namespace dulvo::CompanionPayload {

namespace {

// Every type a vehicle owns, the ones that belong to another of them first
// (a record is let go of only once it holds no children).
constexpr RecordType kChildTypesFirst[] = {
    RecordType::InventoryUsage,   RecordType::DiagnosticReading, RecordType::MaintenanceEvent,
    RecordType::InventoryItem,    RecordType::FuelEntry,         RecordType::ComplianceRecord,
    RecordType::OBDSession,       RecordType::ShoppingListItem,  RecordType::PlannedMaintenance,
};

// The fewest bytes the records kept in `ctx` of the kinds the app only ever
// makes under a vehicle (maintenance, fuel, compliance, readings, OBD
// sessions) take in an envelope, their counts read without reading a record:
// each takes at least its members' names, its identifier and its dates,
// whatever its texts and numbers. Inventory items (and their usages),
// shopping and planned jobs are left out, as a store may hold some that no
// vehicle does, and those are never sent.
qint64 leastRecordBytes(ModelContext &ctx)
{
    struct Least {
        RecordType type;
        qint64 bytes;
    };
    static const std::vector<Least> least = [] {
        const QDateTime day(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        const QUuid id(QStringLiteral("{00000000-0000-4000-8000-000000000001}"));
        DulvoSyncEnvelope e;
        e.exportedAt = day;
        e.vehicles.emplace_back();
        e.vehicles[0].id = id;
        e.vehicles[0].purchaseDate = day;
        const auto size = [&] {
            const auto bytes = encodeEnvelope(e);
            return bytes ? qint64(bytes->size()) : -1;
        };
        const qint64 bare = size();
        // One record of the kind, its texts empty and its numbers 0, less
        // what its enumerations may write shorter than their defaults.
        const auto one = [&](RecordType type, auto &list, auto record, qint64 shorterEnums) {
            list.push_back(record);
            const qint64 with = size();
            list.clear();
            return Least{type, bare < 0 || with < 0 ? 0 : std::max<qint64>(0, with - bare - shorterEnums)};
        };
        DulvoVehicleSnapshot &v = e.vehicles[0];
        DulvoMaintenanceSnapshot maintenance;
        maintenance.id = id;
        maintenance.date = maintenance.updatedDate = day;
        DulvoFuelEntrySnapshot fuel;
        fuel.id = id;
        fuel.date = fuel.updatedDate = day;
        DulvoComplianceSnapshot compliance;
        compliance.id = id;
        compliance.startDate = compliance.expiryDate = compliance.updatedDate = day;
        DulvoDiagnosticReadingSnapshot reading;
        reading.id = id;
        reading.date = reading.updatedDate = day;
        DulvoOBDSessionSnapshot session;
        session.id = id;
        session.date = session.updatedDate = day;
        return std::vector<Least>{one(RecordType::MaintenanceEvent, v.maintenance, maintenance, 0),
                                  one(RecordType::FuelEntry, v.fuelEntries, fuel, 0),
                                  one(RecordType::ComplianceRecord, v.compliance, compliance, 8),
                                  one(RecordType::DiagnosticReading, v.readings, reading, 32),
                                  one(RecordType::OBDSession, v.obdSessions, session, 16)};
    }();
    qint64 total = 0;
    for (const Least &l : least)
        total += l.bytes * ctx.fetchCount(l.type);
    return total;
}

} // namespace

Request request(const QString &storePath, const DefaultsStore &deletions)
{
    Request r;
    r.storePath = storePath;
    r.exportedAt = Clock::now().toUTC();
    for (const QUuid &id : VehicleDeletionStore::ids(deletions))
        r.deletedVehicleIDs.push_back(id);
    return r;
}

qint64 tailBytes(const Request &request)
{
    // "],"deletedVehicleIDs":[" and "]}", then each identifier quoted, with a comma.
    constexpr qint64 kFrame = 32, kPerID = 36 + 3;
    return kFrame + kPerID * qint64(request.deletedVehicleIDs.size());
}

std::optional<QByteArray> encode(const Request &request, QString *error, qint64 maxBytes, bool *tooLarge,
                                 const WorkerThread::Control *control)
{
    if (tooLarge)
        *tooLarge = false;
    const auto passed = [&] {
        if (tooLarge)
            *tooLarge = true;
        if (error)
            *error = QStringLiteral("The envelope is larger than one message may carry.");
        return std::nullopt;
    };
    try {
        const qint64 tail = tailBytes(request);
        StoreReadConnection store(request.storePath, control ? &control->cancelledFlag() : nullptr);
        ModelContext &ctx = store.context();
        // A store whose records cannot fit is known by their counts alone:
        // it is refused at once, without reading one of them.
        if (leastRecordBytes(ctx) + tail > maxBytes)
            return passed();
        EnvelopeStreamWriter writer(request.exportedAt);
        QStringList problems; // what a companion's echo would refuse
        for (const Vehicle *v : ctx.fetch<Vehicle>(
                 [](const Vehicle *a, const Vehicle *b) { return a->purchaseDate() > b->purchaseDate(); })) {
            if (control && control->isCancelled())
                return std::nullopt;
            DulvoVehicleSnapshot snapshot = DulvoVehicleSnapshot::from(*v);
            readback::checkAll(*v, problems);
            if (problems.isEmpty()) // else the rest is only looked at, to name every value
                writer.add(snapshot);
            // Written: its records (attachments and all) are let go of, so
            // the text of the envelope is all that grows.
            for (RecordType type : kChildTypesFirst)
                ctx.releaseSaved(type);
            if (problems.isEmpty() && writer.size() + tail > maxBytes)
                return passed();
        }
        if (!problems.isEmpty())
            throw UserError(readback::message(
                problems, QStringLiteral("The companions were sent nothing, as they would refuse it"),
                QStringLiteral("would be refused by a companion, so nothing was sent"), QStringLiteral("sync again")));
        QByteArray bytes = writer.finish(request.deletedVehicleIDs);
        if (bytes.size() > maxBytes)
            return passed();
        return bytes;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

} // namespace dulvo::CompanionPayload
