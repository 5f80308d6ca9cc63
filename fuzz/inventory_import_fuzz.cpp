// libFuzzer entry: see inventory_import_target.h.

#include "inventory_import_target.h"

#include <cstdlib>

// Aborts when the CSV or JSON import breaks an invariant, so libFuzzer keeps the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!dulvo::fuzz::inventoryImport(data, size))
        std::abort();
    return 0;
}
