#pragma once

// Tells when the wall clock jumped: a resume from suspend, a change of the
// system clock or of the time zone. Timers run on the monotonic clock, so a
// screen or a reminder that waits for a wall-clock time would otherwise keep
// its old figures until the wait worked out before the jump runs out.
//
// One watcher serves the whole application (instance(), on the GUI thread).
// It hears logind's PrepareForSleep signal on the system bus when there is
// one, and checks every few seconds the wall time (Clock::nowMSecs) against
// the monotonic clock and the clock's time zone against the one it saw last;
// a test's fixed clock (one that stands still) counts as jumped when it is
// moved by more than the tolerance. Listeners refresh on jumped().

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

namespace dulvo {

class WallClockWatcher : public QObject {
    Q_OBJECT
public:
    // The application's watcher, made on first use (a child of the
    // application object, so it goes with it).
    static WallClockWatcher &instance();

    // How often the wall time is compared with the monotonic clock.
    static constexpr int kCheckIntervalMs = 2000;
    // A difference larger than this between the two counts as a jump.
    static constexpr qint64 kToleranceMs = 1500;

    // Compares now rather than at the next check; emits jumped() if the
    // clock jumped since the last comparison.
    void check();

signals:
    void jumped();

private slots:
    void prepareForSleep(bool sleeping);

private:
    explicit WallClockWatcher(QObject *parent);
    void remember();

    QTimer m_timer;
    QElapsedTimer m_monotonic;
    qint64 m_lastWall = 0;
    qint64 m_lastMonotonic = 0;
    QByteArray m_lastZone;
};

} // namespace dulvo
