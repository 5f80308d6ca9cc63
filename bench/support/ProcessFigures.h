// What the benchmarks read off their own process: wall time of a timer,
// processor time of every thread or of one, runs of a work timed both ways,
// and the peak resident memory.
#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <ctime>
#include <vector>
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

// A figure over runs, in ms: the least, the median and the most.
struct Spread {
    double min = 0, median = 0, max = 0;
};

inline Spread spreadOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? Spread() : Spread{ms.front(), ms[ms.size() / 2], ms.back()};
}

// `runs` runs of `work`, each timed in this thread's processor time and in
// wall time.
struct TimedRuns {
    Spread processor, wall;
};

template <class Work> TimedRuns timeRuns(int runs, Work &&work)
{
    std::vector<double> processor, wall;
    for (int i = 0; i < runs; ++i) {
        const qint64 wallAt = clockNs(CLOCK_MONOTONIC), processorAt = clockNs(CLOCK_THREAD_CPUTIME_ID);
        work();
        processor.push_back(double(clockNs(CLOCK_THREAD_CPUTIME_ID) - processorAt) / 1e6);
        wall.push_back(double(clockNs(CLOCK_MONOTONIC) - wallAt) / 1e6);
    }
    return {spreadOf(std::move(processor)), spreadOf(std::move(wall))};
}

inline double peakMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

} // namespace dulvo::bench
