// Two-thread pipelines: the chunk pipe (order, what is given back, and how a
// failure on either side stops both) and the batch decider (its one end).

#include "Services/Common/ChunkPipe.h"
#include "Services/Interchange/BatchDecider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace dulvo;

namespace {

// Counts its live copies, and which thread destroyed the last ones.
struct Tracked {
    static inline std::atomic<int> live{0};
    bool owns = true;
    Tracked() { ++live; }
    Tracked(Tracked &&other) noexcept : owns(std::exchange(other.owns, false)) {}
    Tracked &operator=(Tracked &&) = delete;
    ~Tracked()
    {
        if (owns)
            --live;
    }
};

} // namespace

TEST(ChunkPipe, ChunksArriveInOrderOnTheCallingThreadAndWhatIsGivenBackIsDestroyed)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id maker;
    std::vector<int> seen;
    std::size_t handedBack = 0; // to the maker, by its hands
    const int rest = pipelined<std::vector<int>>(
        2,
        [&](const auto &hand) {
            maker = std::this_thread::get_id();
            for (int c = 0; c < 50; ++c)
                handedBack += hand({3 * c, 3 * c + 1, 3 * c + 2}).size();
            return 150;
        },
        [&](std::vector<int> chunk) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            seen.insert(seen.end(), chunk.begin(), chunk.end());
            return std::vector<Tracked>(4);
        });
    EXPECT_EQ(rest, 150);
    EXPECT_NE(maker, caller);
    // Each hand gets what was used before the pipe had room for its chunk,
    // at most the two chunks in the pipe and the one being used behind.
    EXPECT_GE(handedBack, 47u);
    ASSERT_EQ(seen.size(), 150u);
    for (int i = 0; i < 150; ++i)
        ASSERT_EQ(seen[std::size_t(i)], i);
    EXPECT_EQ(Tracked::live.load(), 0);
}

TEST(ChunkPipe, AFailureOnEitherSideStopsBothAndIsRethrown)
{
    // The maker fails: chunks handed before are used at most, then its error.
    int used = 0;
    EXPECT_THROW(pipelined<int>(
                     1,
                     [](const std::function<void(int)> &hand) {
                         hand(1);
                         hand(2);
                         throw std::runtime_error("unreadable");
                         return 0;
                     },
                     [&](int) { ++used; }),
                 std::runtime_error);
    EXPECT_LE(used, 2);

    // The user fails: the maker stops at its next hand instead of going on
    // for ever, and the user's error is the one seen.
    std::atomic<int> handed{0};
    try {
        pipelined<int>(
            1,
            [&](const std::function<void(int)> &hand) {
                for (;;) {
                    hand(0);
                    ++handed;
                }
                return 0;
            },
            [](int) { throw std::logic_error("refused"); });
        FAIL() << "no exception";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "refused");
    }
    EXPECT_LE(handed.load(), 3);
}

namespace {

// A reading for the decider: the numbers up to `count`, three to a batch,
// and then maybe a failure.
struct Numbers {
    std::vector<int> rows;
    void clear() { rows.clear(); }
};

struct CountTo {
    int count = 0;
    bool fails = false;

    template <class Out> void read(Out &out)
    {
        for (int i = 0; i < count; ++i) {
            out.throwIfStopped();
            out.batch().rows.push_back(i);
            if (out.batch().rows.size() == 3)
                out.handFull();
        }
        if (fails)
            throw std::runtime_error("unreadable");
    }
};

} // namespace

TEST(BatchDecider, EveryWayOutOfTheReadingHandsTheLastBatchOrItsFailure)
{
    struct Case {
        int count;
        bool fails;
    };
    // Rows left over, none left over (the last batch empty), no rows, a failure.
    for (const Case c : {Case{10, false}, Case{9, false}, Case{0, false}, Case{4, true}}) {
        SCOPED_TRACE(c.count);
        BatchDecider<Numbers, CountTo> decider(CountTo{c.count, c.fails});
        decider.start();
        std::vector<int> seen;
        std::exception_ptr error;
        for (;;) {
            auto handed = decider.next();
            seen.insert(seen.end(), handed.batch->rows.begin(), handed.batch->rows.end());
            error = handed.error;
            const bool last = handed.last;
            decider.giveBack(std::move(handed.batch));
            if (last)
                break;
        }
        EXPECT_EQ(bool(error), c.fails);
        EXPECT_EQ(decider.failed(), c.fails);
        ASSERT_EQ(seen.size(), std::size_t(c.count));
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(seen[std::size_t(i)], i);
    }

    // A taker that stops without taking anything: the reading, waiting for a
    // free batch, ends, and stop() returns.
    BatchDecider<Numbers, CountTo> endless(CountTo{1 << 30, false});
    endless.start();
    endless.stop();
}
