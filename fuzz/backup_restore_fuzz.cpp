// libFuzzer entry: see store_merge_targets.h.

#include "store_merge_targets.h"

#include <cstdlib>

// Aborts when backupRestore returns false, so that libFuzzer keeps the failing input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!dulvo::fuzz::backupRestore(data, size))
        std::abort();
    return 0;
}
