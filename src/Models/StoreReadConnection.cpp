#include "Models/StoreReadConnection.h"

#include <sqlite3.h>

namespace dulvo {

namespace {

// The steps of SQLite's machine between two looks at the flag: a few
// microseconds of reading. The steps of a statement kept for reuse (as the
// context keeps its own) add up over its runs, so a short read run once per
// record is watched as well as one long read.
constexpr int kStepsBetweenLooks = 1000;

int givenUpAlready(void *flag) { return static_cast<const std::atomic<bool> *>(flag)->load(std::memory_order_relaxed); }

// The flag of the read this thread makes, while its connection lives.
thread_local const std::atomic<bool> *t_givenUp = nullptr;

// The counts and the vehicles read as the store opens are of the snapshot
// every later read is of: read before it, they could be of a long write's
// pieces since taken out, or miss a vehicle since kept.
ModelContainer::OpenOptions inOneReadTransaction()
{
    ModelContainer::OpenOptions options;
    options.oneReadTransaction = true;
    return options;
}

} // namespace

StoreReadConnection::StoreReadConnection(const QString &storePath, const std::atomic<bool> *givenUp)
    : m_container(ModelContainer::open(storePath, inOneReadTransaction())), m_outerGivenUp(t_givenUp)
{
    sqlite3 *db = m_container->nativeHandle();
    if (givenUp)
        sqlite3_progress_handler(db, kStepsBetweenLooks, givenUpAlready,
                                 const_cast<void *>(static_cast<const void *>(givenUp)));
    if (givenUp)
        t_givenUp = givenUp;
}

StoreReadConnection::~StoreReadConnection()
{
    t_givenUp = m_outerGivenUp;
    sqlite3 *db = m_container->nativeHandle();
    sqlite3_progress_handler(db, 0, nullptr, nullptr); // the end itself is never given up
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void StoreReadConnection::stopIfGivenUp()
{
    if (t_givenUp && t_givenUp->load(std::memory_order_relaxed))
        throw StoreError(QStringLiteral("The read was given up."));
}

Vehicle *storedVehicle(ModelContext &ctx, const QUuid &id)
{
    for (Vehicle *v : ctx.fetch<Vehicle>())
        if (v->id() == id)
            return v;
    return nullptr;
}

} // namespace dulvo
