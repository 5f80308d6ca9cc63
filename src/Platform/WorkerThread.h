#pragma once

// The one way work runs off the thread that asks for it: a WorkerThread runs
// one piece of work at a time, tells the work of a cancel and takes its
// progress, and has an explicit end: wait() returns once the work has
// returned and everything it captured is destroyed, and rethrows what the
// work threw. An owner that needs a thread holds a WorkerThread as a member
// and waits for it before it goes (the destructor cancels and waits).
//
//   WorkerThread worker;
//   worker.start([&](WorkerThread::Control &control) {
//       for (...) { if (control.isCancelled()) return; ...; control.setProgress(done / all); }
//   });
//   ...
//   worker.wait(); // the work has ended: what it wrote may be read here
//
// Every thread the app starts is started here, but for the few that
// docs/architecture.md names with their reasons (the layer rules hold it).
//
// A work that cannot get a thread fails at start(), where its owner sees it:
// start() throws NoThread and nothing runs, so nothing waits for it (wait()
// and the destructor return at once). Each owner has its fallback: the work
// done in place, or the job failed with NoThread's message.
//
// Why a class of our own and not QPromise/QFuture: QPromise starts no thread
// (QtConcurrent, which does, is a module the core does not link), and a
// QFuture ends when the work calls finish(), while the work's frame and its
// captures may still be in use on its thread; a caller whose frame the work
// refers to needs to know the work is wholly gone. Here the end is set as the
// worker's very last step. Nor a QThreadPool: a thread it cannot create
// drops the work silently, and the owner's wait() never returns. The work
// runs on a thread kept between runs (a small import costs no thread's start
// and end), else on a new one; there is never a queue, so a work may wait
// for another without both waiting for a thread.
//
// Threads: start(), wait(), ended() and isRunning() from one thread at a
// time: the owner's, or any thread that holds the lock its owner keeps the
// WorkerThread under (the Undoer in LongWrite.cpp starts and waits for its
// worker from whichever thread gives up a write). cancel() and Control from
// any thread. What the work writes before it returns is seen by the owner
// after wait() returns (the end is handed over under a lock).

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

namespace dulvo {

class WorkerThread {
public:
    // Shared by the work and its owner; every member is safe from any thread.
    class Control {
    public:
        void cancel() { m_cancelled.store(true); }
        bool isCancelled() const { return m_cancelled.load(); }
        // The cancel as a flag that lives as long as this control (a read
        // connection's give-up flag: StoreReadConnection).
        const std::atomic<bool> &cancelledFlag() const { return m_cancelled; }
        // How far the work got, 0 to 1 in thousandths; true when that moved
        // to another thousandth (so a caller tells it on once per change,
        // whichever thread sets it).
        bool setProgress(double fraction);
        // -1 until the work told any.
        double progress() const;

    private:
        friend class WorkerThread;
        std::atomic<bool> m_cancelled{false};
        std::atomic<int> m_permille{-1};
    };

    // Thrown by start() when no thread can be had; what() says so to the user.
    class NoThread : public std::runtime_error {
    public:
        NoThread();
    };

    WorkerThread();
    // Cancels the work and waits for its end; what it threw is dropped.
    ~WorkerThread();
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // Runs `work` on a worker thread. The control starts afresh (not
    // cancelled, no progress). Throws NoThread when no thread can be had
    // (nothing runs then), and std::logic_error while an earlier work has not
    // been waited for.
    //
    // `ended`, when given, is called on the worker once the work has wholly
    // ended (returned or thrown, its captures destroyed, the memory it freed
    // handed back), just before wait() may return: its owner is still there,
    // so it may post to it. An owner that waits on a thread that must stay
    // responsive (the GUI's) waits from there, and then only for a moment.
    // It must not throw.
    void start(std::function<void(Control &)> work, std::function<void()> ended = {});
    // The work sees isCancelled() from now on.
    void cancel() { m_control.cancel(); }
    // Blocks until the work has ended (returns at once when none runs);
    // rethrows what the work threw, once.
    void wait();
    // Whether the work has ended (or none runs); does not block.
    bool ended() const;
    // Whether start() ran and wait() has not returned since.
    bool isRunning() const { return m_end != nullptr; }

    Control &control() { return m_control; }
    const Control &control() const { return m_control; }

    // For tests, as when the system has no room for another thread: from now
    // on the first `granted` starts (of any WorkerThread, on any thread) get
    // a thread, and every later one throws NoThread; a negative count lifts
    // the limit.
    static void limitThreadsForTesting(int granted);

private:
    struct End;

    Control m_control;
    std::shared_ptr<End> m_end; // of the work running, until waited for
};

} // namespace dulvo
