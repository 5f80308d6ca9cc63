#pragma once

// A connection of its own to a store file, for reading it on a worker thread
// while the GUI thread keeps the main context. Its records are read inside
// one read transaction, held while this object lives: they are the store as
// last saved, unchanged by saves made meanwhile. Nothing is written through it.
//
// A read that another thread may give up (the window it was for has gone, the
// app quits) is told so by a flag: once the flag is set, whatever the
// connection reads stops within a thousand of SQLite's steps (its progress
// handler) and throws StoreError, however large the read. Work that the
// thread does between its reads, over what they read (figures, sort keys),
// calls stopIfGivenUp() between its steps or batches, so that it stops as
// soon too.

#include "Models/ModelContext.h"

#include <atomic>
#include <memory>

namespace dulvo {

class StoreReadConnection {
public:
    // Throws StoreError when the store cannot be opened or read. `givenUp`,
    // when given, outlives this object and may be set from any thread.
    explicit StoreReadConnection(const QString &storePath, const std::atomic<bool> *givenUp = nullptr);
    ~StoreReadConnection();
    StoreReadConnection(const StoreReadConnection &) = delete;
    StoreReadConnection &operator=(const StoreReadConnection &) = delete;

    ModelContext &context() { return m_container->mainContext(); }

    // On a thread that reads through a connection whose read was given up,
    // while the connection lives: throws StoreError. Anywhere else (the
    // window's thread, a read no one gives up) it does nothing.
    static void stopIfGivenUp();

private:
    std::unique_ptr<ModelContainer> m_container;
    const std::atomic<bool> *m_outerGivenUp; // the thread's before this one
};

// The vehicle of `id` among those of `ctx` (a read snapshot's context, on a
// worker: where a long job finds what the window named); null when there is
// none.
Vehicle *storedVehicle(ModelContext &ctx, const QUuid &id);

} // namespace dulvo
