// What the benchmarks read off their own process: wall time of a timer,
// processor time of every thread or of one, the peak resident memory, the
// resident memory now and what the heaps have in use.
#pragma once

#include <QElapsedTimer>

#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace dulvo::bench {

inline double seconds(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

// Processor time of the whole process, every thread.
inline double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A clock's time in nanoseconds: CLOCK_MONOTONIC for wall time,
// CLOCK_THREAD_CPUTIME_ID for the calling thread's processor time.
inline qint64 clockNs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

inline double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// The memory the process holds now, in MB of 2^20 bytes.
inline double residentMb()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// What the program has allocated and not freed, every heap and mapping, in
// MB: what the resident memory holds beyond it is free memory kept.
inline double inUseMb()
{
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1048576.0;
#else
    return 0;
#endif
}

} // namespace dulvo::bench
