#include "Platform/WorkerThread.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace dulvo {

namespace {

// The threads works run on. Its bound is never reached, so start() never
// queues a work behind others (a work may wait for another); a thread unused
// for a while ends.
QThreadPool &workerThreads()
{
    // Never destroyed: a work may still be ending as the program ends, and a
    // pool destroyed at exit would wait for it.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(std::numeric_limits<int>::max());
        return made;
    }();
    return *pool;
}

} // namespace

// The end of one work, shared by its owner and the worker thread.
struct WorkerThread::End {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    std::exception_ptr error;
};

bool WorkerThread::Control::setProgress(double fraction)
{
    if (!std::isfinite(fraction))
        return false;
    const int permille = int(std::clamp(fraction, 0.0, 1.0) * 1000);
    return m_permille.exchange(permille) != permille;
}

double WorkerThread::Control::progress() const
{
    const int permille = m_permille.load();
    return permille < 0 ? -1.0 : permille / 1000.0;
}

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread()
{
    cancel();
    try {
        wait();
    } catch (...) {
        // the owner is going: nobody is left to tell
    }
}

void WorkerThread::start(std::function<void(Control &)> work)
{
    if (m_end)
        return;
    m_control.m_cancelled.store(false);
    m_control.m_permille.store(-1);
    m_end = std::make_shared<End>();
    workerThreads().start([end = m_end, control = &m_control, work = std::move(work)]() mutable {
        std::exception_ptr error;
        try {
            work(*control);
        } catch (...) {
            error = std::current_exception();
        }
        // The work and its captures go before the end is told: once the
        // owner's wait() returns, nothing of the work is left to run.
        work = nullptr;
        std::lock_guard lock(end->mutex);
        end->error = error;
        end->ended = true;
        end->changed.notify_all();
    });
}

void WorkerThread::wait()
{
    if (!m_end)
        return;
    std::exception_ptr error;
    {
        std::unique_lock lock(m_end->mutex);
        m_end->changed.wait(lock, [this] { return m_end->ended; });
        error = m_end->error;
    }
    m_end.reset();
    if (error)
        std::rethrow_exception(error);
}

bool WorkerThread::ended() const
{
    if (!m_end)
        return true;
    std::lock_guard lock(m_end->mutex);
    return m_end->ended;
}

} // namespace dulvo
