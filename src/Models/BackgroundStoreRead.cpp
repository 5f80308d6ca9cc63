#include "Models/BackgroundStoreRead.h"

#include "Models/StoreReadConnection.h"

#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace dulvo {

struct BackgroundStoreRead::Shared {
    std::mutex mutex;
    // Set under the mutex; the run's reads look at it as they go.
    std::atomic<bool> abandoned = false;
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
        if (run->abandoned)
            return; // given up before it began
        std::function<void()> finish;
        try {
            // Its reads, and its work between them, stop once it is given up.
            StoreReadConnection store(path, &run->abandoned);
            finish = job(&store.context());
        } catch (const std::exception &) {
            if (run->abandoned)
                return; // what it read goes here, on the worker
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
