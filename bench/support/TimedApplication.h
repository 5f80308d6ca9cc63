// The window's longest event while a step of a benchmark runs: processor and
// wall time of every event the GUI thread handles outside any other.
#pragma once

#include "ProcessFigures.h"

#include <QApplication>
#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace dulvo::bench {

// Times every event the GUI thread handles outside any other, while it
// is open: `opens` is asked after each event whether the window opens with
// it (that event counted too).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    std::function<bool()> opens;
    bool open = false;
    qint64 longestWallNs = 0, longestCpuNs = 0;       // the longest event in processor time, and its wall time
    qint64 longestWallOnlyNs = 0;                    // the longest in wall time

    void reset()
    {
        open = false;
        longestWallNs = longestCpuNs = longestWallOnlyNs = 0;
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const int type = event->type();
        const QByteArray receiverClass = m_verbose ? QByteArray(receiver->metaObject()->className()) : QByteArray();
        const qint64 wall = clockNs(CLOCK_MONOTONIC), cpu = clockNs(CLOCK_THREAD_CPUTIME_ID);
        const bool result = QApplication::notify(receiver, event);
        const qint64 tookCpu = clockNs(CLOCK_THREAD_CPUTIME_ID) - cpu, took = clockNs(CLOCK_MONOTONIC) - wall;
        --m_depth;
        if (!open && opens && opens())
            open = true;
        if (open) {
            if (tookCpu > longestCpuNs) {
                longestCpuNs = tookCpu;
                longestWallNs = took;
            }
            longestWallOnlyNs = std::max(longestWallOnlyNs, took);
            if (m_verbose && took > 16'000'000)
                std::fprintf(stderr, "  slow event %d to %s: %.1f ms, processor %.1f ms\n", type,
                             receiverClass.constData(), double(took) / 1e6, double(tookCpu) / 1e6);
        }
        return result;
    }

private:
    const bool m_verbose = qEnvironmentVariableIsSet("DULVO_BENCH_SLOW_EVENTS");
    int m_depth = 0;
};

// Before the application object: the window offscreen unless a platform is
// named, and only the messages that say something (no debug output, nor the
// offscreen platform's note on window opacity).
inline void offscreenQuietly()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && !message.contains(QLatin1String("does not support setting window opacity")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
}

} // namespace dulvo::bench
