// The one way work runs off its owner's thread: its end, its failure, its
// cancel and its progress; the memory it freed given back as it ends; a start
// that finds no thread, or an earlier work not waited for; and works run in
// turn on one (WorkQueue).

#include "Platform/MemoryAdvice.h"
#include "Platform/WorkQueue.h"
#include "Platform/WorkerThread.h"
#include "../bench/support/ProcessFigures.h"
#include "support/NoThreads.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace dulvo;
using namespace std::chrono_literals;

extern char **environ;

namespace {

constexpr char kLargePagesChild[] = "DULVO_TEST_LARGE_PAGES_CHILD";

// The flags /proc/self/smaps gives the mapping that holds `address`.
std::string mappingFlags(const void *address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return {};
}

} // namespace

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

TEST(WorkerThread, WhatAWorkFreedOnAnyThreadGoesBackToTheSystemAsItEnds)
{
#ifdef DULVO_TESTS_UNDER_ASAN
    GTEST_SKIP() << "the checked build's allocator keeps freed memory by design";
#endif
    // On a thread the work starts (a heap of its own), 64 MB in blocks of
    // 1 KB, then all but one block in a hundred freed: free memory between
    // blocks in use, which a heap never hands back by itself.
    constexpr std::size_t kBlocks = 64 * 1024, kBlock = 1024, kKeptEvery = 100;
    std::vector<char *> kept;
    const double before = bench::residentMb();
    WorkerThread worker;
    worker.start([&kept](WorkerThread::Control &) {
        std::thread([&kept] {
            std::vector<char *> blocks(kBlocks);
            for (char *&b : blocks) {
                b = static_cast<char *>(std::malloc(kBlock));
                std::memset(b, 1, kBlock);
            }
            for (std::size_t i = 0; i < kBlocks; ++i) {
                if (i % kKeptEvery == 0)
                    kept.push_back(blocks[i]);
                else
                    std::free(blocks[i]);
            }
        }).join();
    });
    worker.wait();
    EXPECT_LT(bench::residentMb() - before, 20.0);
    for (char *b : kept)
        std::free(b);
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

TEST(WorkerThread, AStartThatFindsNoThreadThrowsThereAndNothingWaitsForIt)
{
    test::Watchdog watchdog(120s, "a wait for a work that never began");
    // Of three starts in a row, those the system has a thread for run.
    const struct {
        int granted;
        std::vector<bool> ran;
    } cases[] = {{0, {false, false, false}}, {1, {true, false, false}}, {2, {true, true, false}}, {-1, {true, true, true}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.granted);
        std::array<std::atomic<bool>, 3> ran{};
        {
            test::ThreadsRefused refused(c.granted);
            WorkerThread workers[3];
            for (int i = 0; i < 3; ++i) {
                try {
                    workers[i].start([&ran, i](WorkerThread::Control &) { ran[size_t(i)] = true; });
                } catch (const WorkerThread::NoThread &e) {
                    EXPECT_NE(std::string(e.what()).find("No thread could be started"), std::string::npos);
                    EXPECT_FALSE(workers[i].isRunning());
                    EXPECT_TRUE(workers[i].ended());
                }
            }
            for (WorkerThread &w : workers)
                w.wait();
        } // and none waits as it goes
        EXPECT_EQ((std::vector<bool>{ran[0], ran[1], ran[2]}), c.ran);
    }
}

TEST(WorkerThread, AStartBeforeTheLastWorkWasWaitedForIsRefused)
{
    WorkerThread worker;
    std::atomic<bool> release{false};
    worker.start([&](WorkerThread::Control &) {
        while (!release)
            std::this_thread::yield();
    });
    EXPECT_THROW(worker.start([](WorkerThread::Control &) {}), std::logic_error) << "while it runs";
    release = true;
    while (!worker.ended())
        std::this_thread::yield();
    EXPECT_THROW(worker.start([](WorkerThread::Control &) {}), std::logic_error) << "ended, not waited for";
    EXPECT_NO_THROW(worker.wait()) << "the first work is unharmed";
    bool again = false;
    worker.start([&](WorkerThread::Control &) { again = true; });
    worker.wait();
    EXPECT_TRUE(again);
}

TEST(WorkQueue, WorksRunInTurnAndItsEndCancelsTheOneUnderWayAndDropsTheRest)
{
    test::Watchdog watchdog(120s, "a queue that does not end");
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> begun{false}, sawCancel{false}, laterRan{false}, refusedRan{false};
    {
        WorkQueue queue;
        for (int i = 0; i < 50; ++i)
            queue.post([&, i](const WorkerThread::Control &) {
                std::lock_guard lock(mutex);
                order.push_back(i);
            });
        queue.post([&](const WorkerThread::Control &control) {
            begun = true;
            while (!control.isCancelled())
                std::this_thread::yield();
            sawCancel = true;
        });
        queue.post([&](const WorkerThread::Control &) { laterRan = true; });
        while (!begun)
            std::this_thread::yield();
    }
    std::vector<int> inTurn(50);
    for (int i = 0; i < 50; ++i)
        inTurn[size_t(i)] = i;
    EXPECT_EQ(order, inTurn);
    EXPECT_TRUE(sawCancel.load());
    EXPECT_FALSE(laterRan.load()) << "a work not begun is dropped";

    // Without a thread a work is refused at post(), and the next one runs.
    WorkQueue queue;
    {
        test::ThreadsRefused none(0);
        EXPECT_THROW(queue.post([&](const WorkerThread::Control &) { refusedRan = true; }), WorkerThread::NoThread);
    }
    std::atomic<bool> nextRan{false};
    queue.post([&](const WorkerThread::Control &) { nextRan = true; });
    while (!nextRan)
        std::this_thread::yield();
    EXPECT_FALSE(refusedRan.load());
}

// The process starts itself once more with its large blocks backed by large
// pages, and the programs it starts inherit nothing of that. Seen from the
// process that starts: this test binary, run again on the test below.
TEST(LargePages, TheProcessStartsAgainWithLargeBlocksInLargePagesAndItsEnvironmentAsItWas)
{
#ifdef DULVO_TESTS_UNDER_ASAN
    GTEST_SKIP() << "the checked build's allocator maps its own blocks";
#endif
    {
        // Asked for only where the system gives large pages to those who ask.
        std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
        std::string modes;
        std::getline(mode, modes);
        if (modes.find("[madvise]") == std::string::npos)
            GTEST_SKIP() << "large pages here: " << modes;
    }
    const std::string out = ::testing::TempDir() + "large-pages-child.txt";
    std::string filter = "--gtest_filter=LargePages.ChildStartedAgain";
    std::string self = "/proc/self/exe";
    char *argv[] = {self.data(), filter.data(), nullptr};
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0)
            env.emplace_back(*e);
    env.emplace_back(std::string(kLargePagesChild) + "=1");
    env.emplace_back("GLIBC_TUNABLES=glibc.malloc.check=0"); // the starter's own, kept alongside
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream printed(out);
    const std::string text((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

TEST(LargePages, ChildStartedAgain)
{
    if (!std::getenv(kLargePagesChild))
        GTEST_SKIP() << "run by the test above";
    std::string filter = "--gtest_filter=LargePages.ChildStartedAgain";
    std::string self = "/proc/self/exe";
    char *argv[] = {self.data(), filter.data(), nullptr};
    // The first time, this does not return: the same test runs again in the
    // process started anew, where it returns.
    MemoryAdvice::startWithLargePagesForLargeBlocks(argv);
    // The environment as the starter gave it.
    ASSERT_NE(std::getenv("GLIBC_TUNABLES"), nullptr);
    EXPECT_STREQ(std::getenv("GLIBC_TUNABLES"), "glibc.malloc.check=0");
    EXPECT_EQ(std::getenv("DULVO_TUNABLES_BEFORE"), nullptr);
    // Listed under its own name (the system keeps 15 characters of it).
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(name, std::string("test_worker_thread").substr(0, 15));
    // A block of its own mapping.
    constexpr std::size_t kLarge = std::size_t(64) << 20;
    void *large = std::malloc(kLarge);
    ASSERT_NE(large, nullptr);
    std::memset(large, 1, kLarge);
    EXPECT_NE(mappingFlags(large).find(" hg"), std::string::npos) << mappingFlags(large);
    std::free(large);
}
