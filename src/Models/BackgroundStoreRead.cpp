#include "Models/BackgroundStoreRead.h"

#include "Models/StoreReadConnection.h"

#include <QThreadPool>

#include <mutex>

namespace dulvo {

struct BackgroundStoreRead::Shared {
    std::mutex mutex;
    bool abandoned = false;
};

BackgroundStoreRead::BackgroundStoreRead(ModelContext &ctx, QObject *parent)
    : QObject(parent), m_path(ctx.container()->path())
{
}

BackgroundStoreRead::~BackgroundStoreRead() { cancel(); }

void BackgroundStoreRead::cancel()
{
    if (m_run) {
        std::lock_guard lock(m_run->mutex);
        m_run->abandoned = true;
    }
    m_run.reset();
}

void BackgroundStoreRead::launch(Job job)
{
    cancel();
    auto run = std::make_shared<Shared>();
    m_run = run;
    QThreadPool::globalInstance()->start([this, run, path = m_path, job = std::move(job)] {
        std::function<void()> finish;
        try {
            StoreReadConnection store(path);
            finish = job(&store.context());
        } catch (const std::exception &) {
            finish = job(nullptr);
        }
        std::lock_guard lock(run->mutex);
        if (run->abandoned)
            return; // what was made goes here, on the worker
        // Posted to this object: dropped should the object go first.
        QMetaObject::invokeMethod(this, [this, run, finish = std::move(finish)] {
            if (run != m_run)
                return;
            m_run.reset();
            finish();
        }, Qt::QueuedConnection);
    });
}

} // namespace dulvo
