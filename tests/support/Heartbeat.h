#pragma once

// How long the GUI thread went without running its event loop, measured by
// a timer due every 5 ms: the longest stretch of work between two beats in
// processor time of the GUI thread (what the code did without letting the
// window run; a loaded machine does not lengthen it), and the longest gap in
// wall time (which it does).

#include <QElapsedTimer>
#include <QTimer>

#include <QtGlobal>

#include <algorithm>
#include <ctime>

namespace dulvo::test {

// A bound on the GUI thread's processor time, in ms, as the build under test
// can keep it: the release build's bound, widened by DULVO_TIMING_SCALE
// where the tests run instrumented (the sanitizer build sets it).
inline double processorTimeBoundMs(double releaseBoundMs)
{
    bool ok = false;
    const int scale = qEnvironmentVariableIntValue("DULVO_TIMING_SCALE", &ok);
    return ok && scale > 1 ? releaseBoundMs * scale : releaseBoundMs;
}

class Heartbeat {
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const double cpu = threadCpuMs();
            m_longestBusy = std::max(m_longestBusy, cpu - m_cpuAtBeat);
            m_cpuAtBeat = cpu;
            m_longestGap = std::max(m_longestGap, m_since.restart());
            ++m_beats;
        });
        m_since.start();
        m_cpuAtBeat = threadCpuMs();
        m_timer.start(kBeatMs);
    }
    // Processor time of the GUI thread in its longest stretch between beats.
    double longestStallMs() const { return m_longestBusy; }
    qint64 longestGapMs() const { return m_longestGap; }
    // Beats so far: one more once the event loop has run again.
    int beats() const { return m_beats; }

private:
    static double threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    static constexpr int kBeatMs = 5;
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_cpuAtBeat = 0;
    double m_longestBusy = 0;
    qint64 m_longestGap = 0;
    int m_beats = 0;
};

} // namespace dulvo::test
