// libFuzzer entry: see fuzz_targets.h.

#include "fuzz_targets.h"

#include <cstdlib>

// Turns a false result from the maintenance CSV check into a libFuzzer crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!dulvo::fuzz::maintenanceCsv(data, size))
        std::abort();
    return 0;
}
