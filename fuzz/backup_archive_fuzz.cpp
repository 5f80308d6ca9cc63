// libFuzzer entry: see backup_archive_target.h.

#include "backup_archive_target.h"

#include <cstdlib>

// Turns a broken round trip into an abort, which libFuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!dulvo::fuzz::backupArchive(data, size))
        std::abort();
    return 0;
}
