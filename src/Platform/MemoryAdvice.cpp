#include "Platform/MemoryAdvice.h"

#include <cstdint>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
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

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0); // every arena, and the free pages inside them, not only their tops
#endif
}

} // namespace dulvo::MemoryAdvice
