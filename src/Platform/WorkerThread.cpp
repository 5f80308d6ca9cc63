#include "Platform/WorkerThread.h"

#include "Platform/MemoryAdvice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace dulvo {

namespace {

// The threads works run on. A work goes to a thread that waits for one, else
// to a new thread; a thread left without a work for a while ends. Works are
// never queued behind others: a work may wait for another.
class Threads {
public:
    // Never destroyed: a work may still be ending as the program ends, and
    // the threads waiting for one hold its lock.
    static Threads &instance()
    {
        static Threads *threads = new Threads;
        return *threads;
    }

    // Runs `task` on a thread now. Throws NoThread when none can be had.
    void run(std::function<void()> task)
    {
        std::unique_lock lock(m_mutex);
        if (m_granted == 0)
            throw WorkerThread::NoThread();
        if (m_granted > 0)
            --m_granted;
        if (m_waiting > m_handed.size()) {
            m_handed.push_back(std::move(task));
            m_handedOne.notify_one();
            return;
        }
        lock.unlock();
        try {
            std::thread([this, task = std::move(task)]() mutable { keep(std::move(task)); }).detach();
        } catch (const std::system_error &) {
            throw WorkerThread::NoThread();
        }
    }

    void limit(int granted)
    {
        std::lock_guard lock(m_mutex);
        m_granted = granted;
    }

private:
    // How long a thread waits for another work before it ends.
    static constexpr std::chrono::seconds kKept{30};

    // A thread's life: its first work, then each handed to it, until none
    // comes for a while.
    void keep(std::function<void()> task)
    {
        for (;;) {
            task();
            task = nullptr;
            std::unique_lock lock(m_mutex);
            ++m_waiting;
            const bool handed = m_handedOne.wait_for(lock, kKept, [this] { return !m_handed.empty(); });
            --m_waiting;
            if (!handed)
                return;
            task = std::move(m_handed.front());
            m_handed.pop_front();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_handedOne;
    std::deque<std::function<void()>> m_handed; // each taken by one of the threads waiting
    std::size_t m_waiting = 0;                  // threads waiting for a work
    int m_granted = -1;                         // starts left before NoThread (tests); negative: no limit
};

} // namespace

// The end of one work, shared by its owner and the worker thread.
struct WorkerThread::End {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    std::exception_ptr error;
};

WorkerThread::NoThread::NoThread()
    : std::runtime_error("No thread could be started for this work: the system has none to spare. Close some "
                         "programs, then try again.")
{
}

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

void WorkerThread::start(std::function<void(Control &)> work, std::function<void()> ended)
{
    if (m_end)
        throw std::logic_error("WorkerThread::start: the work before was not waited for");
    m_control.m_cancelled.store(false);
    m_control.m_permille.store(-1);
    auto end = std::make_shared<End>();
    Threads::instance().run([end, control = &m_control, work = std::move(work), ended = std::move(ended)]() mutable {
        std::exception_ptr error;
        try {
            work(*control);
        } catch (...) {
            error = std::current_exception();
        }
        // The work and its captures go before the end is told: once the
        // owner's wait() returns, nothing of the work is left to run, and
        // what it freed, on this thread or any other, is the system's again.
        work = nullptr;
        MemoryAdvice::returnFreedMemory();
        if (ended) {
            ended();
            ended = nullptr;
        }
        std::lock_guard lock(end->mutex);
        end->error = error;
        end->ended = true;
        end->changed.notify_all();
    });
    m_end = std::move(end); // only once a thread has it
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

void WorkerThread::limitThreadsForTesting(int granted) { Threads::instance().limit(granted); }

} // namespace dulvo
