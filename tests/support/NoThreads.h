#pragma once

// Threads the system will not give, as when it has no room for another
// (WorkerThread::limitThreadsForTesting), and a bound on what may wait for
// work that never began: a test that would wait for ever ends the program
// with its reason instead of holding up the suite.

#include "Platform/WorkerThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace dulvo::test {

// While it lives, the first `granted` starts of any WorkerThread get a
// thread, and every later one finds none.
class ThreadsRefused {
public:
    explicit ThreadsRefused(int granted) { WorkerThread::limitThreadsForTesting(granted); }
    ~ThreadsRefused() { WorkerThread::limitThreadsForTesting(-1); }
    ThreadsRefused(const ThreadsRefused &) = delete;
    ThreadsRefused &operator=(const ThreadsRefused &) = delete;
};

// Ends the program, naming `what`, unless it is destroyed within `limit`:
// what a test waits for past that is taken to wait for ever.
class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::string what)
        : m_thread([this, limit, what = std::move(what)] {
              std::unique_lock lock(m_mutex);
              if (m_done.wait_for(lock, limit, [this] { return m_disarmed; }))
                  return;
              std::fprintf(stderr, "FAILED: still waiting after %lld s: %s\n", static_cast<long long>(limit.count()),
                           what.c_str());
              std::fflush(stderr);
              std::_Exit(1);
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_disarmed = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_disarmed = false;
    std::thread m_thread; // last: it starts once the rest is there
};

} // namespace dulvo::test
