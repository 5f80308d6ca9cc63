#include "Platform/WorkQueue.h"

namespace dulvo {

WorkQueue::~WorkQueue()
{
    std::deque<Work> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_queue);
    }
    m_thread.cancel(); // and m_thread, destroyed first, waits for the work under way
}

void WorkQueue::post(Work work)
{
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(work));
    if (m_running)
        return;
    // The last run said it ended: at most its last steps are left.
    m_thread.wait();
    try {
        m_thread.start([this](WorkerThread::Control &control) { run(control); });
    } catch (...) {
        m_queue.pop_back();
        throw;
    }
    m_running = true;
}

void WorkQueue::run(const WorkerThread::Control &control)
{
    std::unique_lock lock(m_mutex);
    while (!m_queue.empty() && !control.isCancelled()) {
        Work work = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        try {
            work(control);
        } catch (...) {
        }
        work = nullptr; // its captures go here, outside the lock
        lock.lock();
    }
    m_running = false;
}

} // namespace dulvo
