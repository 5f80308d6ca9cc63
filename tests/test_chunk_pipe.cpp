// Two-thread chunk pipeline: order, what is given back, and how a failure on
// either side stops both.

#include "Services/Common/ChunkPipe.h"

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
    const int rest = pipelined<std::vector<int>>(
        2,
        [&](const std::function<void(std::vector<int>)> &hand) {
            maker = std::this_thread::get_id();
            for (int c = 0; c < 50; ++c)
                hand({3 * c, 3 * c + 1, 3 * c + 2});
            return 150;
        },
        [&](std::vector<int> chunk) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            seen.insert(seen.end(), chunk.begin(), chunk.end());
            return std::vector<Tracked>(4);
        });
    EXPECT_EQ(rest, 150);
    EXPECT_NE(maker, caller);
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
