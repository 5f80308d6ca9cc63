#pragma once

// Hints to the system about memory a task is about to fill, and memory a task
// has freed.

#include <cstddef>

namespace dulvo::MemoryAdvice {

// `size` bytes at `data`, just allocated and not written yet, are about to be
// filled whole (a file read at once): the system may back them with large
// pages, so filling them takes a few page faults instead of one per 4 KB.
// Does nothing for small sizes or where the system has no such pages.
void fillsWhole(void *data, std::size_t size);

// For the whole process, called once at its start: within a job, memory
// freed by one task is kept for the next rather than handed back to the
// system at once. Lists of records with attachments are read, written and let
// go of a vehicle at a time; handed back each time, every page of them is
// faulted in again for the next vehicle, which on a virtual machine costs
// more than the work itself (an export takes half as much processor again
// without both settings). Up to kKeptFreeBytes of a heap's free top is kept,
// and blocks under kMappedFromBytes come from the heaps rather than from
// mappings of their own that go back whole when freed. What is kept goes
// back as the job ends (returnFreedMemory).
inline constexpr std::size_t kKeptFreeBytes = std::size_t(32) << 20;
inline constexpr std::size_t kMappedFromBytes = std::size_t(4) << 20;
void keepFreedMemory();

// Called first thing in main(), before any thread starts: large blocks (those
// mapped on their own, from kMappedFromBytes) are backed by large pages, 2 MB
// each instead of 4 KB. A block of several GB then goes back to the system
// in a few thousand entries rather than a million: on a virtual machine whose
// monitor keeps the guest's page tables, the process's other threads (the
// window's) stand still while a large block in small pages goes back. The C
// library reads that setting only as a process starts, so the process starts
// itself once more with it set (same process id, same arguments); the
// setting is then taken out of its environment again, so that programs it
// starts do not inherit it. One the starter set already is left as it is.
// Returns where it could not start itself again (the process goes on
// without the setting).
void startWithLargePagesForLargeBlocks(char **argv);

// Hands back to the system the free memory every heap of the process holds,
// whichever thread freed it: called as a long job ends (WorkerThread does,
// after each work), so that what the job read, made and let go of does not
// stay with the heaps of the threads that freed it. It takes each heap's
// lock in turn, for as long as it takes to walk that heap's free blocks.
void returnFreedMemory();

} // namespace dulvo::MemoryAdvice
