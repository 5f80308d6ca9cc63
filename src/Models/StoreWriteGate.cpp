/*
 * A ticket lock: each writer draws a number and sleeps until release() counts up to it.
 */
#include "Models/StoreWriteGate.h"

namespace dulvo {

StoreWriteGate &StoreWriteGate::instance()
{
    static StoreWriteGate gate;
    return gate;
}

void StoreWriteGate::acquire()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t ticket = m_next++;
    m_turn.wait(lock, [&] { return m_serving == ticket; });
}

void StoreWriteGate::release()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_serving;
    }
    // Waking just one might pick a later ticket, which sleeps again.
    m_turn.notify_all();
}

} // namespace dulvo
