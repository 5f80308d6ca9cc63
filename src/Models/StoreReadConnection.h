#pragma once

// A connection of its own to a store file, for reading it on a worker thread
// while the GUI thread keeps the main context. Its records are read inside
// one read transaction, held while this object lives: they are the store as
// last saved, unchanged by saves made meanwhile. Nothing is written through it.

#include "Models/ModelContext.h"

#include <memory>

namespace dulvo {

class StoreReadConnection {
public:
    // Throws StoreError when the store cannot be opened or read.
    explicit StoreReadConnection(const QString &storePath);
    ~StoreReadConnection();
    StoreReadConnection(const StoreReadConnection &) = delete;
    StoreReadConnection &operator=(const StoreReadConnection &) = delete;

    ModelContext &context() { return m_container->mainContext(); }

private:
    std::unique_ptr<ModelContainer> m_container;
};

// The vehicle of `id` among those of `ctx` (a read snapshot's context, on a
// worker: where a long job finds what the window named); null when there is
// none.
Vehicle *storedVehicle(ModelContext &ctx, const QUuid &id);

} // namespace dulvo
