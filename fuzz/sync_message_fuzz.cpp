// libFuzzer entry: see sync_message_target.h.

#include "sync_message_target.h"

#include <cstdlib>

// Aborts when a sync frame is read inconsistently or its envelope does not re-encode stably.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!dulvo::fuzz::syncMessage(data, size))
        std::abort();
    return 0;
}
