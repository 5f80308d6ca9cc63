// DNS-SD announcement through Avahi's D-Bus interface, against a recording
// fake of the daemon on a private bus of our own (no Avahi daemon runs here):
// what is announced, a name collision, taking it back, and no daemon at all.

#include "Platform/DnsSdAdvertiser.h"
#include "Platform/PeerTrustStore.h"
#include "Platform/TlsPeerTransport.h"

#include "support/LoopbackCompanion.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace dulvo;
using dulvo::test::waitFor;

namespace {

// Shared by the fake server and its entry groups, which write the calls they get here for the
// tests to compare. A later AddService overwrites the values of an earlier one.
struct Recorded {
    QStringList calls;
    QString name, type, domain, host;
    int interface = 0, protocol = 0;
    // Starts at a value the tests do not expect, so finding 0 later proves that the argument
    // arrived.
    uint flags = 99;
    ushort port = 0;
    QList<QByteArray> txt;
    // How many of the next commits end in a name collision; each such commit takes one off.
    int collisionsToReport = 0;
};

} // namespace

class FakeEntryGroup : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Avahi.EntryGroup")
public:
    FakeEntryGroup(Recorded &r, QObject *parent) : QObject(parent), m_r(r) {}
public Q_SLOTS:
    // QtDBus finds the slot by its argument types, so these must match the call's D-Bus signature,
    // iiussssqaay; a plain int for the port, for example, would not match.
    void AddService(int interface, int protocol, uint flags, const QString &name,
                    const QString &type, const QString &domain, const QString &host, ushort port,
                    const QList<QByteArray> &txt)
    {
        m_r.calls << QStringLiteral("AddService");
        m_r.interface = interface;
        m_r.protocol = protocol;
        m_r.flags = flags;
        m_r.name = name;
        m_r.type = type;
        m_r.domain = domain;
        m_r.host = host;
        m_r.port = port;
        m_r.txt = txt;
    }
    void Commit()
    {
        m_r.calls << QStringLiteral("Commit");
        // Decided now and captured by value, because the counter has already moved on when the
        // queued call runs. With one collision to report, the first Commit ends in state 3 and the
        // second in state 2.
        const bool collide = m_r.collisionsToReport > 0;
        if (collide)
            --m_r.collisionsToReport;
        // Queued, so the states are sent after Commit has returned, as from a daemon that
        // registers in the background. In Avahi's numbering 1 is registering, 2 established and 3
        // collision.
        QMetaObject::invokeMethod(this, [this, collide] {
            emit StateChanged(1, QString());
            emit StateChanged(collide ? 3 : 2, QString());
        }, Qt::QueuedConnection);
    }
    void Reset() { m_r.calls << QStringLiteral("Reset"); }
    void Free() { m_r.calls << QStringLiteral("Free"); }
Q_SIGNALS:
    void StateChanged(int state, const QString &error);

private:
    Recorded &m_r;
};

class FakeAvahiServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Avahi.Server")
public:
    FakeAvahiServer(QDBusConnection bus, Recorded &r) : m_bus(bus), m_r(r) {}
public Q_SLOTS:
    QDBusObjectPath EntryGroupNew()
    {
        m_r.calls << QStringLiteral("EntryGroupNew");
        const QString path = QStringLiteral("/Client1/EntryGroup%1").arg(++m_groups);
        // The server owns the group, which lives until the server goes; Free is only recorded.
        auto *group = new FakeEntryGroup(m_r, this);
        // Registered before its path is returned, so the caller can use the group at once.
        // Exporting the signals is what puts StateChanged on the bus.
        m_bus.registerObject(path, group,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        return QDBusObjectPath(path);
    }
    QString GetAlternativeServiceName(const QString &name)
    {
        m_r.calls << QStringLiteral("GetAlternativeServiceName");
        // A fixed suffix makes the new name predictable for the collision test.
        return name + QStringLiteral(" #2");
    }

private:
    QDBusConnection m_bus;
    Recorded &m_r;
    int m_groups = 0;
};

namespace {

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bus writes its address to standard output, where the lines below read it, and stays
        // in the foreground so that killing this process ends it.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        ASSERT_TRUE(waitFor([this] { return daemon.canReadLine(); }));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        // connectToBus hands back an existing connection when the name is already in use, so the
        // counter gives each one a name of its own.
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("advertiser-%1").arg(++s_n)));
        ASSERT_TRUE(client->isConnected());
    }
    // Takes things down in order of use: the advertiser before the connection it talks through,
    // the fake's service before the fake itself, and the bus last.
    void TearDown() override
    {
        advertiser.reset();
        QDBusConnection::disconnectFromBus(client->name());
        // Null in a test that never started the fake daemon.
        if (avahi) {
            avahi->unregisterService(QStringLiteral("org.freedesktop.Avahi"));
            QDBusConnection::disconnectFromBus(avahi->name());
        }
        // Must go here: the fakes refer to `recorded`, which is declared last and so destroyed
        // first among the members.
        server.reset();
        daemon.kill();
        daemon.waitForFinished(3000);
    }
    void startFakeAvahi()
    {
        avahi = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("avahi-%1").arg(++s_n)));
        server = std::make_unique<FakeAvahiServer>(*avahi, recorded);
        // The object comes before the service name, so a client that reacts to the name appearing
        // finds something to call.
        ASSERT_TRUE(avahi->registerObject(QStringLiteral("/"), server.get(),
                                          QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(avahi->registerService(QStringLiteral("org.freedesktop.Avahi")));
    }
    // Uses the private bus, so an Avahi daemon on the machine's system bus plays no part.
    void makeAdvertiser() { advertiser = std::make_unique<DnsSdAdvertiser>(*client); }

    static inline int s_n = 0;
    QProcess daemon;
    QString address;
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<QDBusConnection> avahi;
    std::unique_ptr<FakeAvahiServer> server;
    std::unique_ptr<DnsSdAdvertiser> advertiser;
    Recorded recorded;
};

TEST_F(DiscoveryTest, AnnouncesTheServiceWithItsRole)
{
    startFakeAvahi();
    makeAdvertiser();
    advertiser->publish("Test Desktop", "_dulvo-sync._tcp", 50123, {"role=desktop"});
    ASSERT_TRUE(waitFor([this] { return advertiser->state() == DnsSdAdvertiser::State::Advertised; }))
        << recorded.calls.join(',').toStdString() << " " << advertiser->problem().toStdString();
    // The whole list is compared, so a repeated or extra call fails too.
    EXPECT_EQ(recorded.calls, (QStringList{"EntryGroupNew", "AddService", "Commit"}));
    EXPECT_EQ(recorded.interface, -1); // every interface
    EXPECT_EQ(recorded.protocol, -1);  // IPv4 and IPv6
    EXPECT_EQ(recorded.flags, 0u);
    EXPECT_EQ(recorded.name, "Test Desktop");
    EXPECT_EQ(recorded.type, "_dulvo-sync._tcp");
    EXPECT_EQ(recorded.domain, "");
    EXPECT_EQ(recorded.host, "");
    EXPECT_EQ(recorded.port, 50123);
    EXPECT_EQ(recorded.txt, QList<QByteArray>{"role=desktop"});
    EXPECT_TRUE(advertiser->problem().isEmpty());

    advertiser->withdraw();
    // Free arrives over the bus some time after withdraw returns, so it is waited for.
    ASSERT_TRUE(waitFor([this] { return recorded.calls.contains("Free"); }));
    EXPECT_EQ(advertiser->state(), DnsSdAdvertiser::State::Idle);
}

TEST_F(DiscoveryTest, NameTakenOnTheNetworkMovesToTheAlternative)
{
    startFakeAvahi();
    recorded.collisionsToReport = 1;
    makeAdvertiser();
    advertiser->publish("Test Desktop", "_dulvo-sync._tcp", 50123, {"role=desktop"});
    ASSERT_TRUE(waitFor([this] { return advertiser->state() == DnsSdAdvertiser::State::Advertised; }));
    // The second try goes through the same group: Reset clears it, and there is no second
    // EntryGroupNew.
    EXPECT_EQ(recorded.calls, (QStringList{"EntryGroupNew", "AddService", "Commit",
                                           "GetAlternativeServiceName", "Reset", "AddService",
                                           "Commit"}));
    EXPECT_EQ(advertiser->publishedName(), "Test Desktop #2");
    EXPECT_EQ(recorded.name, "Test Desktop #2");
}

TEST_F(DiscoveryTest, NoDaemonIsAStatusAndALaterDaemonIsUsed)
{
    makeAdvertiser();
    advertiser->publish("Test Desktop", "_dulvo-sync._tcp", 50123, {"role=desktop"});
    ASSERT_TRUE(waitFor([this] { return advertiser->state() == DnsSdAdvertiser::State::Unavailable; }));
    EXPECT_EQ(advertiser->problem(), "Not visible nearby: the Avahi daemon is not running");

    // publish is not called again; the advertiser has to keep the request and carry it out once
    // the daemon's name appears on the bus.
    startFakeAvahi();
    ASSERT_TRUE(waitFor([this] { return advertiser->state() == DnsSdAdvertiser::State::Advertised; }));
    EXPECT_TRUE(advertiser->problem().isEmpty());
}

TEST_F(DiscoveryTest, TransportAnnouncesItsPortAndReportsAMissingDaemon)
{
    QTemporaryDir dir;
    // This name differs from the display name below, so the check on the recorded name shows which
    // of the two is announced.
    const auto identity = PeerIdentity::loadOrCreate(dir.path(), "DULVO Desktop");
    ASSERT_TRUE(identity);
    PeerTrustStore trust(dir.filePath("peers.json"));
    TlsPeerTransport::Options options;
    options.address = QHostAddress::LocalHost;
    options.displayName = QStringLiteral("Test Desktop");
    // The transport owns this advertiser and is destroyed at the end of the test body, before
    // TearDown disconnects the client.
    TlsPeerTransport transport(*identity, trust, options, std::make_unique<DnsSdAdvertiser>(*client));
    transport.startAdvertising();
    ASSERT_TRUE(waitFor([&] { return !transport.discoveryProblem().isEmpty(); }));
    EXPECT_EQ(transport.discoveryProblem(), "Not visible nearby: the Avahi daemon is not running");
    EXPECT_TRUE(transport.isListening()); // a companion that knows the address can still join

    startFakeAvahi();
    // AddService is recorded before Commit, so the port and name are already filled in once Commit
    // is seen.
    ASSERT_TRUE(waitFor([&] { return recorded.calls.contains("Commit"); }));
    EXPECT_EQ(recorded.port, transport.port());
    EXPECT_EQ(recorded.name, "Test Desktop");
    // The problem clears only after the group's state has come back, so this needs a wait of its
    // own.
    ASSERT_TRUE(waitFor([&] { return transport.discoveryProblem().isEmpty(); }));
}

} // namespace

#include "test_sync_discovery.moc"
