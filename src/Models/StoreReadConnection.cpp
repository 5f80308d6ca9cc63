#include "Models/StoreReadConnection.h"

#include <sqlite3.h>

namespace dulvo {

StoreReadConnection::StoreReadConnection(const QString &storePath) : m_container(ModelContainer::open(storePath))
{
    sqlite3 *db = m_container->nativeHandle();
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw StoreError(QStringLiteral("The store could not be read: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
}

StoreReadConnection::~StoreReadConnection()
{
    sqlite3_exec(m_container->nativeHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

Vehicle *storedVehicle(ModelContext &ctx, const QUuid &id)
{
    for (Vehicle *v : ctx.fetch<Vehicle>())
        if (v->id() == id)
            return v;
    return nullptr;
}

} // namespace dulvo
