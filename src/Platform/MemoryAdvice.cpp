#include "Platform/MemoryAdvice.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace dulvo::MemoryAdvice {

void fillsWhole(void *data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kLargePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE); // a hint: failure is harmless
#else
    (void)data;
    (void)size;
#endif
}

void keepFreedMemory()
{
#if defined(__GLIBC__)
    // Both fixed: glibc would otherwise move them with the largest block
    // freed so far. Hints too: a failure (a checked build's own allocator)
    // leaves the defaults.
    mallopt(M_MMAP_THRESHOLD, int(kMappedFromBytes));
    mallopt(M_TRIM_THRESHOLD, int(kKeptFreeBytes));
#endif
}

void startWithLargePagesForLargeBlocks(char **argv)
{
#if defined(__GLIBC__)
    static constexpr char kSettings[] = "GLIBC_TUNABLES";
    static constexpr char kLargePages[] = "glibc.malloc.hugetlb=1";
    // What the settings were before this process set them, present only in
    // the start that follows ours ("-" when there were none).
    static constexpr char kBefore[] = "DULVO_TUNABLES_BEFORE";
    if (const char *before = std::getenv(kBefore)) {
        // Started again: the C library has read the setting; the environment
        // goes back to what it was.
        if (std::strcmp(before, "-") == 0)
            unsetenv(kSettings);
        else
            setenv(kSettings, before, 1);
        unsetenv(kBefore);
        // Its name as the system lists it: that of its file, not "exe".
        char self[4096];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length > 0) {
            self[length] = '\0';
            const char *slash = std::strrchr(self, '/');
            prctl(PR_SET_NAME, slash ? slash + 1 : self, 0, 0, 0);
        }
        return;
    }
    const char *found = std::getenv(kSettings);
    const bool had = found != nullptr;
    const std::string was = had ? found : "";
    if (was.find("glibc.malloc.hugetlb") != std::string::npos)
        return; // the starter's own choice holds
    if (!argv || !argv[0])
        return;
    const std::string settings = was.empty() ? std::string(kLargePages) : was + ':' + kLargePages;
    if (setenv(kBefore, had ? was.c_str() : "-", 1) == 0 && setenv(kSettings, settings.c_str(), 1) == 0)
        execv("/proc/self/exe", argv); // returns only when it failed
    // Not started again: the environment as it was.
    if (had)
        setenv(kSettings, was.c_str(), 1);
    else
        unsetenv(kSettings);
    unsetenv(kBefore);
#else
    (void)argv;
#endif
}

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0); // every arena, and the free pages inside them, not only their tops
#endif
}

} // namespace dulvo::MemoryAdvice
