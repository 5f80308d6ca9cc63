// libFuzzer entry: see obd_log_target.h.

#include "obd_log_target.h"

#include <cstdlib>

// Aborts when decoding the input as an adapter log gives an out-of-bounds result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!dulvo::fuzz::obdLog(data, size))
        std::abort();
    return 0;
}
