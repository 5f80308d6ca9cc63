#pragma once

// A reading that runs ahead of its taker: a Reading (the CSV rows of an
// import, say) decides what each row of a source holds on a WorkerThread of
// its own, filling batches, and the thread that started it (the taker) takes
// the batches in the order filled and makes records of them. A few batches
// at most exist, used again once the taker gives them back, so memory stays
// bounded whatever the size of the source.
//
//   BatchDecider<Batch, Reading> decider(readingArguments...);
//   decider.start();
//   for (;;) {
//       BatchDecider<...>::Handed handed = decider.next();
//       ... handed.batch->rows ...;
//       decider.giveBack(std::move(handed.batch));
//       if (handed.error) std::rethrow_exception(handed.error);
//       if (handed.last) break;
//   }
//   ... decider.reading() ...   // the taker's once the last batch is taken
//
// The end is one path: however the reading ends (its end, a failure, a
// cancel through its JobControl, the taker stopping), the decider hands one
// last batch, with the failure if there was one, so the taker's next() always
// returns. `Reading::read(out)` (a template on Out, which is declared with
// the decider) fills `out.batch()` and calls
// `out.handFull()` when it is full; `out.throwIfStopped()` at each row lets
// a taker that stopped end the reading. A Batch has `clear()`.
//
// Who owns what:
// - A batch: the free list (under the lock) → the decider's thread, from
//   Out's taking it until handFull() or the end hands it → the full queue
//   (under the lock) → the taker's thread, from next() until giveBack().
//   Each side touches a batch only between taking and giving it; the lock
//   orders each hand-over, so what one side wrote the other reads whole.
// - The Reading: the decider's thread's alone from start() until the taker
//   has taken the last batch (handed under the lock, after the reading's
//   last step); the taker's after that.
// - The decider's thread is waited for by stop() and the destructor.

#include "Platform/WorkerThread.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace dulvo {

template <class Batch, class Reading> class BatchDecider {
public:
    static constexpr std::size_t kBatches = 4;

    // Thrown out of Out's calls once the taker has stopped.
    struct Stopped {};

    // What the taker is handed.
    struct Handed {
        std::unique_ptr<Batch> batch;
        bool last = false;        // the reading ended after this batch's rows
        std::exception_ptr error; // what ended it, on the last batch alone
    };

    // The reading's side, on the decider's thread.
    class Out {
    public:
        // The batch being filled.
        Batch &batch() { return *m_decider.m_filling; }
        // Hands the batch being filled on and takes an empty one, waiting
        // while none is free. Throws Stopped.
        void handFull() { m_decider.handFull(); }
        // Throws Stopped once the taker has stopped.
        void throwIfStopped() const
        {
            if (m_decider.m_stopping.load(std::memory_order_relaxed))
                throw Stopped();
        }

    private:
        friend class BatchDecider;
        explicit Out(BatchDecider &decider) : m_decider(decider) {}
        BatchDecider &m_decider;
    };

    template <class... Args> explicit BatchDecider(Args &&...args) : m_reading(std::forward<Args>(args)...)
    {
        for (std::size_t i = 0; i < kBatches; ++i)
            m_free.push_back(std::make_unique<Batch>());
    }
    // Stops the reading and waits for its end.
    ~BatchDecider() { stop(); }
    BatchDecider(const BatchDecider &) = delete;
    BatchDecider &operator=(const BatchDecider &) = delete;

    // Starts the reading on the decider's thread; once.
    void start()
    {
        m_thread.start([this](WorkerThread::Control &) { run(); });
    }

    // The taker's side: the next batch, in the order filled. Waits for it.
    Handed next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_full.empty(); });
        Handed handed = std::move(m_full.front());
        m_full.pop_front();
        return handed;
    }
    void giveBack(std::unique_ptr<Batch> batch)
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(batch));
        m_changed.notify_all();
    }
    // Whether the reading failed: the rows handed before need no records.
    bool failed() const { return m_failed.load(std::memory_order_relaxed); }
    // The taker stops (or is done): the reading ends at its next row or
    // batch, and this waits for the decider's thread to end.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
            m_stopping.store(true, std::memory_order_relaxed);
            m_changed.notify_all();
        }
        m_thread.wait();
    }
    // The taker's once it has taken the last batch (see above).
    Reading &reading() { return m_reading; }

private:
    // On the decider's thread: the reading, then its one end.
    void run()
    {
        std::exception_ptr failure;
        try {
            m_filling = takeFree();
            Out out(*this);
            m_reading.read(out);
        } catch (const Stopped &) {
            // the taker has gone; the last batch goes all the same
        } catch (...) {
            failure = std::current_exception();
            m_failed.store(true, std::memory_order_relaxed);
        }
        std::lock_guard lock(m_mutex);
        if (!m_filling) // stopped while none was free
            m_filling = std::make_unique<Batch>();
        m_full.push_back(Handed{std::move(m_filling), true, failure});
        m_changed.notify_all();
    }

    std::unique_ptr<Batch> takeFree()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_free.empty() || m_stopped; });
        if (m_stopped)
            throw Stopped();
        std::unique_ptr<Batch> batch = std::move(m_free.back());
        m_free.pop_back();
        batch->clear();
        return batch;
    }

    void handFull()
    {
        {
            std::lock_guard lock(m_mutex);
            m_full.push_back(Handed{std::move(m_filling), false, nullptr});
            m_changed.notify_all();
        }
        m_filling = takeFree();
    }

    Reading m_reading;
    std::unique_ptr<Batch> m_filling; // the decider's thread's: the batch being filled
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Batch>> m_free; // under m_mutex
    std::deque<Handed> m_full;                  // under m_mutex
    bool m_stopped = false;                     // under m_mutex
    std::atomic<bool> m_stopping{false};        // m_stopped, read without the lock
    std::atomic<bool> m_failed{false};
    WorkerThread m_thread; // last: its end is waited for before the rest goes
};

} // namespace dulvo
