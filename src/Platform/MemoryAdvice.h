#pragma once

// Hints to the system about memory a task is about to fill.

#include <cstddef>

namespace dulvo::MemoryAdvice {

// `size` bytes at `data`, just allocated and not written yet, are about to be
// filled whole (a file read at once): the system may back them with large
// pages, so filling them takes a few page faults instead of one per 4 KB.
// Does nothing for small sizes or where the system has no such pages.
void fillsWhole(void *data, std::size_t size);

} // namespace dulvo::MemoryAdvice
