#include "Services/Sync/CompanionPayload.h"

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Sync/CompanionMessages.h"
#include "Services/Vehicles/VehicleDeletionStore.h"

#include <sqlite3.h>

namespace dulvo::CompanionPayload {

namespace {

// Holds a read transaction on the connection while it lives.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3 *db) : m_db(db)
    {
        if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw StoreError(QStringLiteral("The store could not be read: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
    }
    ~ReadTransaction() { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); }
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    sqlite3 *m_db;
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

std::optional<QByteArray> encode(const Request &request, QString *error)
{
    try {
        auto store = ModelContainer::open(request.storePath);
        ReadTransaction reading(store->nativeHandle());
        ModelContext &ctx = store->mainContext();
        EnvelopeStreamWriter writer(request.exportedAt);
        for (const Vehicle *v : ctx.fetch<Vehicle>(
                 [](const Vehicle *a, const Vehicle *b) { return a->purchaseDate() > b->purchaseDate(); }))
            writer.add(DulvoVehicleSnapshot::from(*v));
        return writer.finish(request.deletedVehicleIDs);
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

} // namespace dulvo::CompanionPayload
