#pragma once

// Works run one after another, in the order posted, on one WorkerThread: the
// companion sync's decoding and encoding, its merges. Each work gets the
// thread's Control and looks at isCancelled() as it goes. The thread runs
// while works are queued and ends when it finds none (a later post() starts
// it again). Destroyed, the queue drops the works not begun, cancels the one
// under way, and waits for its end: so the owner goes (the app quits) once
// that work stops at its next look, never after a whole merge.
//
//   WorkQueue queue;
//   queue.post([](const WorkerThread::Control &control) { ...; if (control.isCancelled()) return; ... });
//
// Threads: post() and the destructor from the owner's thread; the works run
// on the queue's WorkerThread, one at a time. The queue is handed between
// the two under its mutex.

#include "Platform/WorkerThread.h"

#include <deque>
#include <functional>
#include <mutex>

namespace dulvo {

class WorkQueue {
public:
    using Work = std::function<void(const WorkerThread::Control &control)>;

    WorkQueue() = default;
    ~WorkQueue();
    WorkQueue(const WorkQueue &) = delete;
    WorkQueue &operator=(const WorkQueue &) = delete;

    // Queues `work` behind those posted before. Throws WorkerThread::NoThread
    // when the queue's thread has ended and no thread can be had for it
    // again; `work` is dropped then, and the caller does without it. What a
    // work throws is dropped: a work reports its own failures.
    void post(Work work);

private:
    void run(const WorkerThread::Control &control);

    std::mutex m_mutex;
    std::deque<Work> m_queue;
    bool m_running = false; // the thread takes works, or is about to
    WorkerThread m_thread;  // last: it ends before the rest goes
};

} // namespace dulvo
