// What the benchmarks read off their own process: wall time of a timer,
// processor time of every thread or of one, and the peak resident memory.
#pragma once

#include <QElapsedTimer>

#include <ctime>
#include <sys/resource.h>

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

} // namespace dulvo::bench
