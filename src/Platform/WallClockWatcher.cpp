#include "Platform/WallClockWatcher.h"

#include "Platform/Clock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>
#include <QThread>

#include <cstdlib>

namespace dulvo {

WallClockWatcher &WallClockWatcher::instance()
{
    static QPointer<WallClockWatcher> watcher;
    if (!watcher) {
        Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
        watcher = new WallClockWatcher(QCoreApplication::instance());
    }
    return *watcher;
}

WallClockWatcher::WallClockWatcher(QObject *parent) : QObject(parent)
{
    m_monotonic.start();
    remember();
    m_timer.setInterval(kCheckIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &WallClockWatcher::check);
    m_timer.start();
    // Without a system bus or logind the periodic check alone finds a resume.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                    SLOT(prepareForSleep(bool)));
}

void WallClockWatcher::remember()
{
    m_lastWall = Clock::nowMSecs();
    m_lastMonotonic = m_monotonic.elapsed();
    m_lastZone = Clock::timeZone().id();
}

void WallClockWatcher::check()
{
    const qint64 wall = Clock::nowMSecs();
    const qint64 monotonic = m_monotonic.elapsed();
    Clock::checkTimeZone(); // a new system zone reaches the kept one now
    const QByteArray zone = Clock::timeZone().id();
    // The system's clock runs with the monotonic one, which stops while the
    // machine sleeps. A clock that stands still is a test's fixed one: it
    // jumped only if it was moved.
    const qint64 expected = m_lastWall + (monotonic - m_lastMonotonic);
    const bool jump = zone != m_lastZone || (wall != m_lastWall && std::llabs(wall - expected) > kToleranceMs);
    m_lastWall = wall;
    m_lastMonotonic = monotonic;
    m_lastZone = zone;
    if (jump)
        emit jumped();
}

void WallClockWatcher::prepareForSleep(bool sleeping)
{
    if (sleeping)
        return;
    // Back from sleep: whatever the comparison says, the screens look again.
    remember();
    emit jumped();
}

} // namespace dulvo
