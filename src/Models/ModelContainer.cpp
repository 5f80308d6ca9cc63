// ModelContainer: opens the store file (its schema made current in
// Schema.cpp) and hands out the one main context.

#include "Models/ModelContext.h"
#include "Models/StoreSql.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <functional>
#include <memory>

namespace dulvo {

using namespace storesql;

QString ModelContainer::defaultStorePath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("dulvo.sqlite"));
}

namespace {

struct BusyWait {
    std::function<void()> waiting;
    int maxWaitMs = 0;
    bool told = false;
};

// Called by SQLite while another connection holds the lock we need.
int onBusy(void *data, int attempt)
{
    auto *wait = static_cast<BusyWait *>(data);
    constexpr int kStepMs = 50;
    if (attempt * kStepMs >= wait->maxWaitMs)
        return 0;
    if (!wait->told && attempt * kStepMs >= 500) {
        wait->told = true;
        if (wait->waiting)
            wait->waiting();
    }
    sqlite3_sleep(kStepMs);
    return 1;
}

} // namespace

std::unique_ptr<ModelContainer> ModelContainer::open(const QString &path, const OpenOptions &options)
{
    // SQLite keeps no memory statistics here (nothing reads them), which
    // spares a global lock on every allocation it makes. Set once, before
    // its first use.
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(configured);
    std::unique_ptr<ModelContainer> c(new ModelContainer);
    c->m_path = path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray p = path.toUtf8();
    const QString where = QDir::toNativeSeparators(path);
    // One thread at a time uses a connection (the worker that opens it, then
    // the context's thread): SQLite need not lock it on every call.
    if (sqlite3_open_v2(p.constData(), &c->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        const QString msg = c->m_db ? QString::fromStdString(failureReason(c->m_db)) : QStringLiteral("cannot open");
        throw StoreError(QStringLiteral("The store %1 could not be opened: %2").arg(where, msg));
    }
    c->m_busy = std::make_unique<BusyWaitHolder>();
    auto *wait = new BusyWait{options.waiting, options.maxLockWaitMs};
    c->m_busy->data = std::shared_ptr<void>(wait, [](void *w) { delete static_cast<BusyWait *>(w); });
    sqlite3_busy_handler(c->m_db, onBusy, wait);
    try {
        if (sqlite3_db_readonly(c->m_db, "main") == 1)
            throw StoreError("the file cannot be written (it is read-only)");
        c->createSchema();
        exec(c->m_db, "PRAGMA foreign_keys=ON");
        exec(c->m_db, "PRAGMA synchronous=FULL");
        c->m_context.reset(new ModelContext(c.get()));
        c->m_context->readCounts();
        c->m_context->loadAll(RecordType::Vehicle); // what the first screen lists
    } catch (const StoreError &e) {
        QString reason = e.message();
        const int code = sqlite3_extended_errcode(c->m_db) & 0xff;
        if (code == SQLITE_NOTADB)
            reason = QStringLiteral("the file is not a Dulvo store or is damaged");
        else if (code == SQLITE_CORRUPT)
            reason = QStringLiteral("the store is damaged");
        else if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            reason = QStringLiteral("another program is using the store");
        throw StoreError(QStringLiteral("The store %1 could not be opened: %2").arg(where, reason));
    }
    return c;
}

ModelContainer::~ModelContainer()
{
    m_context.reset();
    if (m_db)
        sqlite3_close_v2(m_db);
}

} // namespace dulvo
