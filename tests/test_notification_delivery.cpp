// Delivery of the desktop notification centre on a private session bus, to a
// recording org.freedesktop.Notifications service registered by the test.
//
// Each test runs itself again under dbus-run-session (a bus of its own that
// ends with it), so it never talks to the user's desktop.

#include "Platform/Clock.h"
#include "Platform/DesktopNotificationCenter.h"
#include "Platform/WallClockWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

using namespace dulvo;

namespace {

constexpr const char *kOnPrivateBus = "DULVO_TEST_ON_PRIVATE_BUS";

// A session bus with no activatable services, so no notification daemon
// installed on the machine can answer in place of the test's own.
constexpr const char *kBusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:tmpdir=/tmp</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

// Runs the current test again in a child process on a private session bus and
// checks that it passed there. True in the parent, which then stops.
bool delegatedToPrivateBus()
{
    if (qEnvironmentVariableIsSet(kOnPrivateBus))
        return false;
    QTemporaryDir configDir;
    const QString config = configDir.filePath(QStringLiteral("session.conf"));
    QFile configFile(config);
    EXPECT_TRUE(configFile.open(QIODevice::WriteOnly));
    configFile.write(kBusConfig);
    configFile.close();
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kOnPrivateBus), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("dbus-run-session"),
                {QStringLiteral("--config-file=") + config, QStringLiteral("--"),
                 QCoreApplication::applicationFilePath(), filter});
    EXPECT_TRUE(child.waitForStarted(10'000)) << "dbus-run-session is needed (package dbus)";
    EXPECT_TRUE(child.waitForFinished(120'000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
    return true;
}

} // namespace

namespace dulvo::test {

// A notification server that keeps what it is asked to show.
class RecordingNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString app, summary, body;
        QVariantMap hints;
    };
    explicit RecordingNotifications(QStringList capabilities) : m_capabilities(std::move(capabilities)) {}
    QList<Shown> shown;

public slots:
    QStringList GetCapabilities() { return m_capabilities; }
    uint Notify(const QString &app, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int)
    {
        shown.append({app, summary, body, hints});
        return uint(shown.size());
    }

private:
    QStringList m_capabilities;
};

} // namespace dulvo::test

namespace {

using dulvo::test::RecordingNotifications;

class NotificationDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setTimeZone(QTimeZone("Europe/London"));
        Clock::setNow(QDateTime(QDate(2024, 3, 1), QTime(10, 0, 20), QTimeZone("Europe/London")));
        path = dir.filePath(QStringLiteral("notifications.json"));
    }
    void TearDown() override
    {
        if (serverBus) {
            serverBus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            serverBus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            QDBusConnection::disconnectFromBus(QStringLiteral("recording-server"));
        }
        Clock::reset();
    }

    // The server lives on a connection of its own, as another process would.
    void startServer(const QStringList &capabilities)
    {
        server = std::make_unique<RecordingNotifications>(capabilities);
        serverBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("recording-server")));
        ASSERT_TRUE(serverBus->isConnected());
        ASSERT_TRUE(serverBus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), server.get(),
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serverBus->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    static NotificationRequest request(const QString &id, const QDateTime &when, const QString &body)
    {
        NotificationRequest r;
        r.identifier = id;
        r.title = QStringLiteral("MOT expires soon");
        r.body = body;
        r.userInfo.insert(QStringLiteral("type"), QStringLiteral("mot"));
        r.setTrigger(when);
        return r;
    }

    void deliversOnce(const QStringList &capabilities, const QString &sent);

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<RecordingNotifications> server;
    std::unique_ptr<QDBusConnection> serverBus;
};

// A request due now is shown once, with the body as the server needs it; one
// due tomorrow waits for its minute.
void NotificationDeliveryTest::deliversOnce(const QStringList &capabilities, const QString &sent)
{
    startServer(capabilities);
    DesktopNotificationCenter center(path);
    center.requestAuthorization();
    center.add(request(QStringLiteral("due"), Clock::now(),
                       QStringLiteral("Fiat <b>Panda</b> & Co \u00B7 expires 2 Mar 2024 (1 day left)")));
    center.add(request(QStringLiteral("later"), Clock::now().addDays(1), QStringLiteral("later")));
    QTest::qWait(200);
    EXPECT_TRUE(server->shown.isEmpty()) << "nothing is shown before start()";
    center.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return center.deliveriesInFlight() == 0 && !server->shown.isEmpty(); }, 10'000));
    // Whatever runs again now does not show it a second time.
    center.deliverDue();
    QTest::qWait(300);
    center.deliverDue();
    QTest::qWait(300);
    ASSERT_EQ(server->shown.size(), 1);
    EXPECT_EQ(server->shown[0].summary, QStringLiteral("MOT expires soon"));
    EXPECT_EQ(server->shown[0].body, sent);
    EXPECT_EQ(server->shown[0].app, QCoreApplication::applicationName());
    EXPECT_EQ(center.serviceStatus(), DesktopNotificationCenter::ServiceStatus::available);
    ASSERT_EQ(center.pendingRequests().size(), 1);
    EXPECT_EQ(center.pendingRequests()[0].identifier, QStringLiteral("later"));
    // The file no longer holds it either.
    center.waitForWrites();
    DesktopNotificationCenter reread(path, QDBusConnection(QStringLiteral("none")));
    EXPECT_EQ(reread.pendingRequests().size(), 1);

    Clock::advance(24 * 3600 * 1000);
    center.deliverDue();
    EXPECT_TRUE(QTest::qWaitFor([&] { return center.pendingRequests().isEmpty(); }, 10'000));
    EXPECT_EQ(server->shown.size(), 2);
}

TEST_F(NotificationDeliveryTest, DueRequestIsShownOnceWithItsBodyEscapedForMarkup)
{
    if (delegatedToPrivateBus())
        return;
    deliversOnce({QStringLiteral("body"), QStringLiteral("body-markup")},
                 QStringLiteral("Fiat &lt;b&gt;Panda&lt;/b&gt; &amp; Co \u00B7 expires 2 Mar 2024 (1 day left)"));
}

TEST_F(NotificationDeliveryTest, DueRequestIsShownOnceAsPlainTextWithoutMarkup)
{
    if (delegatedToPrivateBus())
        return;
    deliversOnce({QStringLiteral("body")},
                 QStringLiteral("Fiat <b>Panda</b> & Co \u00B7 expires 2 Mar 2024 (1 day left)"));
}

TEST_F(NotificationDeliveryTest, RequestDueWhileClosedIsShownAtNextStart)
{
    if (delegatedToPrivateBus())
        return;
    startServer({QStringLiteral("body")});
    {
        DesktopNotificationCenter running(path);
        running.requestAuthorization();
        running.add(request(QStringLiteral("compliance-1"), Clock::now().addDays(1), QStringLiteral("Mazda MX-5")));
        running.start();
        QTest::qWait(300);
        EXPECT_TRUE(server->shown.isEmpty());
    } // the application quits

    Clock::advance(3 * 24 * 3600 * 1000); // closed for three days
    DesktopNotificationCenter next(path);
    EXPECT_EQ(next.authorizationStatus(), NotificationAuthorization::authorized);
    ASSERT_EQ(next.pendingRequests().size(), 1);
    next.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return next.pendingRequests().isEmpty(); }, 10'000));
    ASSERT_EQ(server->shown.size(), 1);
    EXPECT_EQ(server->shown.value(0).body, QStringLiteral("Mazda MX-5"));
    QTest::qWait(300);
    EXPECT_EQ(server->shown.size(), 1);
}

// The wait for a request runs on the monotonic clock: when the wall clock
// jumps past its minute (a resume, a clock change) it is shown within seconds.
TEST_F(NotificationDeliveryTest, RequestPassedByAJumpOfTheWallClockIsShownWithinSeconds)
{
    if (delegatedToPrivateBus())
        return;
    startServer({QStringLiteral("body")});
    DesktopNotificationCenter center(path);
    center.requestAuthorization();
    center.add(request(QStringLiteral("compliance-1"), Clock::now().addDays(1), QStringLiteral("Mazda MX-5")));
    center.start();
    QTest::qWait(300);
    EXPECT_TRUE(server->shown.isEmpty());
    Clock::advance(24 * 3600 * 1000 + 60'000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->shown.size() == 1; }, 10'000));
    EXPECT_EQ(server->shown.value(0).body, QStringLiteral("Mazda MX-5"));
}

// A request keeps its local date and time: after the time zone changes
// (a laptop taken from London to Los Angeles) it comes at that hour in the
// new zone, not at the old zone's.
TEST_F(NotificationDeliveryTest, AfterAZoneChangeARequestComesAtItsLocalHourInTheNewZone)
{
    if (delegatedToPrivateBus())
        return;
    startServer({QStringLiteral("body")});
    DesktopNotificationCenter center(path);
    center.requestAuthorization();
    const QTimeZone london("Europe/London"), losAngeles("America/Los_Angeles");
    center.add(request(QStringLiteral("compliance-1"), QDateTime(QDate(2024, 3, 2), QTime(9, 0), london),
                       QStringLiteral("Mazda MX-5")));
    center.start();
    WallClockWatcher &watcher = WallClockWatcher::instance();

    Clock::setTimeZone(losAngeles);
    watcher.check(); // as its timer does: the zone changed
    Clock::setNow(QDateTime(QDate(2024, 3, 2), QTime(9, 30), london)); // 01:30 in Los Angeles
    watcher.check();
    QTest::qWait(300);
    EXPECT_TRUE(server->shown.isEmpty()) << "shown at 09:00 in London";

    Clock::setNow(QDateTime(QDate(2024, 3, 2), QTime(9, 0, 30), losAngeles));
    watcher.check();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->shown.size() == 1; }, 10'000));
    EXPECT_EQ(server->shown.value(0).body, QStringLiteral("Mazda MX-5"));
}

// While no service answers, due requests wait; one of them tries again
// after a minute, then after twice as long each time, and once one goes
// through the others follow, each shown once.
TEST_F(NotificationDeliveryTest, WithoutANotificationServiceOneRequestTriesAgainLaterEachTime)
{
    if (delegatedToPrivateBus())
        return;
    DesktopNotificationCenter center(path);
    for (const char *id : {"due-1", "due-2", "due-3"})
        center.add(request(QString::fromLatin1(id), Clock::now(), QStringLiteral("body")));
    center.start();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return center.serviceStatus() == DesktopNotificationCenter::ServiceStatus::noService; }, 10'000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return center.deliveriesInFlight() == 0; }, 10'000));
    EXPECT_FALSE(center.serviceStatusText().isEmpty());
    EXPECT_EQ(center.pendingRequests().size(), 3) << "kept for when a service is there";

    // A minute later one tries again, and fails again.
    Clock::advance(61'000);
    center.deliverDue();
    EXPECT_LE(center.deliveriesInFlight(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return center.deliveriesInFlight() == 0; }, 10'000));

    // The service appears; another minute is not enough now.
    startServer({QStringLiteral("body")});
    Clock::advance(61'000);
    center.deliverDue();
    QTest::qWait(300);
    EXPECT_TRUE(server->shown.isEmpty()) << "the wait doubled after the second failure";

    // Two minutes after that failure they all come, once each.
    Clock::advance(60'000);
    center.deliverDue();
    EXPECT_TRUE(QTest::qWaitFor([&] { return center.pendingRequests().isEmpty(); }, 10'000));
    QTest::qWait(300);
    EXPECT_EQ(server->shown.size(), 3);
    EXPECT_EQ(center.serviceStatus(), DesktopNotificationCenter::ServiceStatus::available);
}

// A request replaced under its identifier falls due at the replacement's time.
TEST_F(NotificationDeliveryTest, AReplacedRequestIsDueWhenItsReplacementIs)
{
    if (delegatedToPrivateBus())
        return;
    startServer({QStringLiteral("body")});
    DesktopNotificationCenter center(path);
    center.requestAuthorization();
    center.add(request(QStringLiteral("sooner"), Clock::now().addDays(2), QStringLiteral("first")));
    center.add(request(QStringLiteral("later"), Clock::now(), QStringLiteral("first")));
    center.add(request(QStringLiteral("sooner"), Clock::now(), QStringLiteral("now")));
    center.add(request(QStringLiteral("later"), Clock::now().addDays(1), QStringLiteral("tomorrow")));
    center.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return center.pendingRequests().size() == 1; }, 10'000));
    QTest::qWait(300);
    ASSERT_EQ(server->shown.size(), 1);
    EXPECT_EQ(server->shown[0].body, QStringLiteral("now"));
    EXPECT_EQ(center.pendingRequests()[0].identifier, QStringLiteral("later"));
    EXPECT_EQ(center.pendingRequests()[0].body, QStringLiteral("tomorrow"));
}

TEST_F(NotificationDeliveryTest, WithoutANotificationServiceTheProblemIsKnownAtStart)
{
    if (delegatedToPrivateBus())
        return;
    DesktopNotificationCenter center(path);
    center.add(request(QStringLiteral("later"), Clock::now().addDays(3), QStringLiteral("body")));
    EXPECT_TRUE(center.deliveryProblem().isEmpty()) << "nothing known before start()";
    center.start(); // nothing is due yet
    EXPECT_TRUE(QTest::qWaitFor([&] { return !center.deliveryProblem().isEmpty(); }, 10'000));
    EXPECT_EQ(center.deliveryProblem(), "Reminders can't be shown: no notification service is running.");

    // A service that appears takes the reminder when it falls due, and the problem is gone.
    startServer({});
    Clock::advance(3 * 24 * 3600 * 1000);
    center.deliverDue();
    EXPECT_TRUE(QTest::qWaitFor([&] { return center.pendingRequests().isEmpty(); }, 10'000));
    EXPECT_TRUE(center.deliveryProblem().isEmpty());
}

TEST(NotificationCenterFile, UnreadableFileIsMovedAsideNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notifications.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    DesktopNotificationCenter center(path, QDBusConnection(QStringLiteral("none")));
    EXPECT_FALSE(center.loadProblem().isEmpty());
    EXPECT_TRUE(center.pendingRequests().isEmpty());
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("notifications.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));
    // No session bus at all: a status, not a failure.
    NotificationRequest r;
    r.identifier = QStringLiteral("x");
    r.setTrigger(Clock::now().addSecs(-120));
    EXPECT_TRUE(center.add(r));
    center.start();
    EXPECT_EQ(center.serviceStatus(), DesktopNotificationCenter::ServiceStatus::noSessionBus);
    EXPECT_EQ(center.pendingRequests().size(), 1);
}

} // namespace

#include "test_notification_delivery.moc"
