#pragma once

// The door to the store's write lock for the writers of this process once a
// store is open: a save of a context in a transaction of its own, and each
// piece of a long write (LongWrite: imports, restores, merges, repairs,
// vehicle deletions). They go through it in the order they came, so a save
// in the window waits at most for the one piece being written, never for a
// whole import: a long writer takes the gate again for each piece, behind
// those who came meanwhile. Opening a store writes outside the gate, waiting
// on the store's lock instead: the schema brought up to date
// (ModelContainer::createSchema) and, on request, what unfinished writers
// left dropped (discardAllProvisional).
//
//   StoreWriteGate::Hold hold; // ... BEGIN IMMEDIATE ... COMMIT ...

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace dulvo {

class StoreWriteGate {
public:
    static StoreWriteGate &instance();

    // Waits until every writer that came before has gone through.
    void acquire();
    void release();

    class Hold {
    public:
        Hold() { StoreWriteGate::instance().acquire(); }
        ~Hold() { StoreWriteGate::instance().release(); }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_turn;
    std::uint64_t m_next = 0;    // the ticket the next writer takes
    std::uint64_t m_serving = 0; // the ticket that may write
};

} // namespace dulvo
