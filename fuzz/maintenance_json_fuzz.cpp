// libFuzzer entry: see maintenance_json_target.h.

#include "maintenance_json_target.h"

#include <cstdlib>

// Crashes on purpose when maintenance records read from JSON fail their CSV round trip.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!dulvo::fuzz::maintenanceJsonRoundTrip(data, size))
        std::abort();
    return 0;
}
