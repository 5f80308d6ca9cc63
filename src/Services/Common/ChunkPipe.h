#pragma once

// Work in two stages on two threads: one makes chunks (reading and parsing a
// file, say) while the other uses them (saving them to the store). A pipe
// holds at most `depth` chunks between the two, so memory stays bounded
// whatever the size of the whole. The maker runs on a WorkerThread, waited
// for before pipelined() returns or throws.
//
// Who owns a chunk: the maker's thread until push() takes it; the pipe (under
// its lock) until pop() hands it out; then the user's thread alone. What the
// user gives back is the pipe's until the maker's next push() hands it to the
// maker, which destroys it on its own thread, where it was made, as it makes
// the next; what is given back after the maker's last push() goes with the
// pipe, on the user's thread, once the maker has ended. The lock is the
// hand-over: each side touches a chunk only before it gives it, or after it
// took it.
//
//   Prepared rest = pipelined<Chunk>(2,
//       [&](const auto &hand) { ... spent = hand(chunk); ... return rest; },
//       [&](Chunk chunk) { ... return spent; });   // on the calling thread, in the order handed
//   // (spent: what the user gave back since, destroyed on the maker's thread as it goes on)

#include "Platform/WorkerThread.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace dulvo {

template <class Chunk, class Spent> class ChunkPipe {
public:
    // Thrown to the maker by push() once the user has stopped.
    struct Abandoned {};

    explicit ChunkPipe(std::size_t depth) : m_depth(std::max<std::size_t>(1, depth)) {}

    // The maker's side: waits while the pipe is full; what the user gave
    // back meanwhile, for the maker to destroy on its own thread: memory
    // freed where it was allocated costs the allocator no lock that the
    // maker's next allocation would wait for, and freed as the next chunk
    // is made, it is what that chunk's allocations take again. Throws
    // Abandoned.
    std::vector<Spent> push(Chunk chunk)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_queue.size() < m_depth || m_abandoned; });
        if (m_abandoned)
            throw Abandoned();
        m_queue.push_back(std::move(chunk));
        m_ready.notify_one();
        std::vector<Spent> spent;
        spent.swap(m_spent);
        return spent;
    }
    // The maker is done; when it `failed`, what it handed is dropped.
    void finish(bool failed)
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        if (failed)
            m_queue.clear();
        m_ready.notify_one();
    }

    // The user's side: the next chunk, or none once the maker is done and
    // everything it handed was taken.
    std::optional<Chunk> pop()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_queue.empty() || m_finished; });
        if (m_queue.empty())
            return std::nullopt;
        Chunk chunk = std::move(m_queue.front());
        m_queue.pop_front();
        m_room.notify_one();
        return chunk;
    }
    // The user is done with `spent` (what a chunk became): it goes to the
    // maker at its next push().
    void giveBack(Spent spent)
    {
        std::lock_guard lock(m_mutex);
        m_spent.push_back(std::move(spent));
    }

    // The user stops: the maker's next push() throws Abandoned.
    void abandon()
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_queue.clear();
        m_room.notify_one();
    }

private:
    const std::size_t m_depth;
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::condition_variable m_ready;
    std::deque<Chunk> m_queue;
    std::vector<Spent> m_spent; // given back, not handed to the maker yet
    bool m_finished = false;
    bool m_abandoned = false;
};

// Runs `make(hand)` on a WorkerThread, where `hand(chunk)` passes each
// chunk to `use(chunk)`, called on this thread in the order handed; returns
// what `make` returns once every chunk was used. What `use` returns, if
// anything, is given back: `hand` returns what was given back since its last
// call (a std::vector of what `use` returned), for the maker to destroy on
// its thread, where the chunks were made; what is given back after its last
// hand is destroyed here. An exception on either side stops both (the maker
// at its next hand, the user before its next chunk) and is rethrown here
// after the maker has returned. Without a thread for the maker it throws
// WorkerThread::NoThread before anything is made or used.
template <class Chunk, class Make, class Use>
auto pipelined(std::size_t depth, Make &&make, Use &&use)
{
    using Returned = std::invoke_result_t<Use &, Chunk>;
    constexpr bool givesBack = !std::is_void_v<Returned>;
    struct Nothing {};
    using Spent = std::conditional_t<givesBack, Returned, Nothing>;
    using Hand = std::conditional_t<givesBack, std::function<std::vector<Spent>(Chunk)>, std::function<void(Chunk)>>;
    using Result = std::invoke_result_t<Make &, const Hand &>;
    ChunkPipe<Chunk, Spent> pipe(depth);
    std::optional<Result> result;
    std::exception_ptr makeError;
    // Waited for on every way out: nothing of this frame is touched after.
    WorkerThread maker;
    maker.start([&](WorkerThread::Control &) {
        try {
            const Hand hand = [&pipe](Chunk chunk) {
                if constexpr (givesBack)
                    return pipe.push(std::move(chunk));
                else
                    pipe.push(std::move(chunk));
            };
            result.emplace(make(hand));
        } catch (const typename ChunkPipe<Chunk, Spent>::Abandoned &) {
            // the user's own exception is the one rethrown
        } catch (...) {
            makeError = std::current_exception();
        }
        pipe.finish(bool(makeError));
    });
    try {
        while (std::optional<Chunk> chunk = pipe.pop()) {
            if constexpr (givesBack)
                pipe.giveBack(use(std::move(*chunk)));
            else
                use(std::move(*chunk));
        }
    } catch (...) {
        pipe.abandon();
        maker.wait();
        throw;
    }
    maker.wait();
    if (makeError)
        std::rethrow_exception(makeError);
    return std::move(*result);
}

} // namespace dulvo
