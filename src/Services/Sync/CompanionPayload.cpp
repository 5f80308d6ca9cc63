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

std::optional<QByteArray> encode(const Request &request, QString *error, qint64 maxBytes, bool *tooLarge)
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
        StoreReadConnection store(request.storePath);
        ModelContext &ctx = store.context();
        EnvelopeStreamWriter writer(request.exportedAt);
        QStringList problems; // what a companion's echo would refuse
        for (const Vehicle *v : ctx.fetch<Vehicle>(
                 [](const Vehicle *a, const Vehicle *b) { return a->purchaseDate() > b->purchaseDate(); })) {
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
