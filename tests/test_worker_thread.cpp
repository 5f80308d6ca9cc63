// The one way work runs off its owner's thread: its end, its failure, its
// cancel and its progress.

#include "Platform/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace dulvo;

TEST(WorkerThread, WaitReturnsOnceTheWorkAndWhatItHeldAreGoneAndRethrowsItsFailure)
{
    WorkerThread worker;
    const std::thread::id owner = std::this_thread::get_id();
    std::thread::id ranOn;
    // Held by the work alone: gone before wait() returns.
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    worker.start([&ranOn, held = std::move(held)](WorkerThread::Control &) { ranOn = std::this_thread::get_id(); });
    worker.wait();
    EXPECT_NE(ranOn, owner);
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(worker.ended());
    EXPECT_FALSE(worker.isRunning());

    // Started again once waited for; a failure comes out of wait(), once.
    worker.start([](WorkerThread::Control &) { throw std::runtime_error("unreadable"); });
    EXPECT_THROW(worker.wait(), std::runtime_error);
    EXPECT_NO_THROW(worker.wait());
}

TEST(WorkerThread, ACancelReachesTheWorkAndProgressMovesByThousandths)
{
    std::atomic<bool> sawCancel{false};
    std::atomic<int> changes{0};
    {
        WorkerThread worker;
        worker.start([&](WorkerThread::Control &control) {
            for (int i = 0; i <= 4000; ++i)
                changes += control.setProgress(i / 4000.0) ? 1 : 0;
            while (!control.isCancelled())
                std::this_thread::yield();
            sawCancel = true;
        });
        // The work runs until cancelled: the destructor cancels and waits.
    }
    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(changes.load(), 1001);
}
