#pragma once

// One user action, saved whole or not at all.
//
//     UnitOfWork unit(ctx);
//     ... change records ...
//     unit.commit();   // saves; throws after returning to the last saved state
//
// A unit left without commit() (an exception, an early return) rolls the
// context back to its last saved state. run() wraps the same in one call. A
// view hands a failure to the user through ErrorReporter::attempt under the
// action's phrase ("save fuel entry").

#include "Models/ModelContext.h"

#include <QString>

#include <exception>
#include <functional>

namespace dulvo {

class UnitOfWork {
public:
    explicit UnitOfWork(ModelContext &ctx) : m_ctx(ctx) {}
    ~UnitOfWork();
    UnitOfWork(const UnitOfWork &) = delete;
    UnitOfWork &operator=(const UnitOfWork &) = delete;

    ModelContext &context() const { return m_ctx; }

    // Saves every pending change in one transaction. Throws StoreError after
    // the context went back to its last saved state.
    void commit();
    // Drops what the unit changed; the unit is over.
    void cancel();

    // Runs `work` and commits; any exception rolls back and travels on.
    template <class Work> static auto run(ModelContext &ctx, Work &&work)
    {
        UnitOfWork unit(ctx);
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            unit.commit();
        } else {
            auto result = work();
            unit.commit();
            return result;
        }
    }

private:
    ModelContext &m_ctx;
    bool m_done = false;
};

} // namespace dulvo
