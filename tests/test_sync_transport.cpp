// The companion link over real TLS on loopback, with a simulated companion:
// the certificate identity, admission by the user (yes, no, remembered),
// frames both ways, the size cap, and clients that may not join.

#include "Platform/PeerIdentity.h"
#include "Platform/PeerTrustStore.h"
#include "Platform/TlsPeerTransport.h"
#include "Services/Sync/CompanionSyncService.h"

#include "support/SyncJson.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace dulvo;
using namespace dulvo::test;

namespace {

template <class Pred> bool waitFor(Pred pred, int ms = 5000)
{
    for (int waited = 0; !pred(); waited += 10) {
        if (waited >= ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// What the companion app does, reduced to the protocol.
class Companion {
public:
    explicit Companion(const PeerIdentity *identity)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        if (identity) {
            config.setLocalCertificate(identity->certificate);
            config.setPrivateKey(identity->privateKey);
        }
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket.setSslConfiguration(config);
        // The desktop's certificate is self-signed: it is pinned by fingerprint below.
        QObject::connect(&socket, &QSslSocket::sslErrors, &socket,
                         [this](const QList<QSslError> &) { socket.ignoreSslErrors(); });
        QObject::connect(&socket, &QSslSocket::readyRead, &socket, [this] { read(); });
        QObject::connect(&socket, &QAbstractSocket::disconnected, &socket, [this] { closed = true; });
    }
    bool connectTo(quint16 port)
    {
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        return waitFor([this] { return socket.isEncrypted() || closed; }) && socket.isEncrypted();
    }
    QString serverFingerprint() const { return certificateFingerprint(socket.peerCertificate()); }
    void send(const QByteArray &json) { socket.write(encodeFrame(json)); }
    void hello(const QString &name)
    {
        send(QJsonDocument(QJsonObject{{"type", "hello"}, {"name", name}, {"protocol", 1}})
                 .toJson(QJsonDocument::Compact));
    }
    bool waitForFrames(int n, int ms = 5000)
    {
        return waitFor([&] { return frames.size() >= n; }, ms);
    }
    bool waitForClosed(int ms = 5000) { return waitFor([this] { return closed; }, ms); }
    QString frameType(int i) const
    {
        return QJsonDocument::fromJson(frames.at(i)).object().value("type").toString();
    }

    QSslSocket socket;
    QList<QByteArray> frames;
    bool closed = false;

private:
    void read()
    {
        buffer += socket.readAll();
        while (buffer.size() >= 4) {
            const quint32 n = qFromBigEndian<quint32>(buffer.constData());
            if (buffer.size() < qsizetype(4 + n))
                return;
            frames.append(buffer.mid(4, n));
            buffer.remove(0, 4 + n);
        }
    }
    QByteArray buffer;
};

class SyncTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        desktopIdentity = *PeerIdentity::loadOrCreate(dir.filePath("desktop"), "DULVO Desktop");
        companionIdentity = *PeerIdentity::loadOrCreate(dir.filePath("companion"), "Ann's iPhone");
        trust = std::make_unique<PeerTrustStore>(dir.filePath("desktop/companion-peers.json"));
        makeService();
    }
    void makeService()
    {
        service.reset();
        TlsPeerTransport::Options options;
        options.address = QHostAddress::LocalHost;
        options.maxFrameBytes = 1 << 20;
        options.handshakeTimeoutMs = 3000;
        options.displayName = QStringLiteral("Test Desktop");
        auto t = std::make_unique<TlsPeerTransport>(desktopIdentity, *trust, options, nullptr);
        transport = t.get();
        service = std::make_unique<CompanionSyncService>(std::move(t));
        service->setEnvelopeHandler([this](const DulvoSyncEnvelope &e) {
            received.push_back(e.vehicles.size());
            return true;
        });
        QObject::connect(service.get(), &CompanionSyncService::invitationPending, service.get(),
                         [this](const PeerInvitation &inv) { invitations.push_back(inv); });
        service->start([] {
            DulvoSyncEnvelope e;
            e.exportedAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
            return e;
        });
        ASSERT_TRUE(transport->isListening());
    }
    // A companion that has said hello and been admitted.
    std::unique_ptr<Companion> admittedCompanion()
    {
        auto c = std::make_unique<Companion>(&companionIdentity);
        EXPECT_TRUE(c->connectTo(transport->port()));
        c->hello("Ann's iPhone");
        EXPECT_TRUE(waitFor([this] { return service->currentInvitation().has_value(); }));
        service->answerInvitation(true);
        EXPECT_TRUE(c->waitForFrames(2)); // welcome, then the envelope
        return c;
    }

    QTemporaryDir dir;
    PeerIdentity desktopIdentity;
    PeerIdentity companionIdentity;
    std::unique_ptr<PeerTrustStore> trust;
    TlsPeerTransport *transport = nullptr;
    std::unique_ptr<CompanionSyncService> service;
    std::vector<PeerInvitation> invitations;
    std::vector<size_t> received;
};

TEST(PeerIdentity, KeyIsOwnerOnlyAndKeptAcrossRuns)
{
    QTemporaryDir dir;
    const auto first = PeerIdentity::loadOrCreate(dir.path(), "DULVO Desktop");
    ASSERT_TRUE(first);
    QFile key(dir.filePath(PeerIdentity::keyFileName()));
    const auto userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    EXPECT_EQ(key.permissions() & ~userBits, QFile::ReadOwner | QFile::WriteOwner);
    // A key file others may read is tightened, and the same identity comes back.
    key.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const auto second = PeerIdentity::loadOrCreate(dir.path(), "DULVO Desktop");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->certificate, first->certificate);
    EXPECT_FALSE(QFile(key.fileName()).permissions() & (QFile::ReadGroup | QFile::ReadOther));
    EXPECT_EQ(certificateFingerprint(first->certificate).size(), 95);
}

TEST_F(SyncTransportTest, AdmittedCompanionExchangesEnvelopesBothWays)
{
    Companion c(&companionIdentity);
    ASSERT_TRUE(c.connectTo(transport->port()));
    EXPECT_EQ(c.serverFingerprint(), transport->fingerprint());
    c.hello("Ann's\niPhone\x1b");
    ASSERT_TRUE(waitFor([this] { return !invitations.empty(); }));
    EXPECT_EQ(invitations[0].displayName, "Ann's iPhone");
    EXPECT_EQ(invitations[0].fingerprint, certificateFingerprint(companionIdentity.certificate));
    // Before the user answers, the companion gets nothing.
    QTest::qWait(100);
    EXPECT_TRUE(c.frames.isEmpty());

    QSignalSpy statuses(service.get(), &CompanionSyncService::statusChanged);
    service->answerInvitation(true);
    ASSERT_TRUE(c.waitForFrames(2));
    EXPECT_EQ(c.frameType(0), "welcome");
    EXPECT_TRUE(c.frames[1].startsWith("{\"exportedAt\":\"2024-03-01T09:00:00Z\""));
    ASSERT_TRUE(waitFor([&] { return service->status() == "Sent vehicles"; }));
    EXPECT_EQ(service->connectedPeers(), QStringList{"Ann's iPhone"});
    EXPECT_TRUE(trust->isAdmitted(invitations[0].fingerprint));

    // The companion sends its envelope, wrapped, and then bare.
    c.send(syncEnvelopeMessageJson(syncEnvelopeJson({syncVehicleJson(kVehicleA)})));
    c.send(syncEnvelopeJson({syncVehicleJson(kVehicleA), syncVehicleJson(kVehicleB)}));
    ASSERT_TRUE(waitFor([this] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(service->lastImportSummary(), "2 vehicle(s), 0 reading(s) received from Ann's iPhone");

    // A re-sync asks the companion and sends ours.
    service->resyncConnectedPeers();
    EXPECT_EQ(service->status(), "For this I need a sec");
    ASSERT_TRUE(c.waitForFrames(4));
    EXPECT_EQ(c.frames[2], QByteArray("{\"kind\":\"snapshotRequest\"}"));
    EXPECT_TRUE(c.frames[3].startsWith("{\"exportedAt\":"));
    // The companion asks for ours.
    c.send("{\"kind\":\"snapshotRequest\"}");
    ASSERT_TRUE(c.waitForFrames(5));
    EXPECT_TRUE(c.frames[4].startsWith("{\"exportedAt\":"));

    c.socket.disconnectFromHost();
    ASSERT_TRUE(waitFor([this] { return service->status() == "Visible nearby"; }));
    EXPECT_TRUE(service->connectedPeers().isEmpty());
}

TEST_F(SyncTransportTest, DeclinedCompanionIsToldAndClosed)
{
    Companion c(&companionIdentity);
    ASSERT_TRUE(c.connectTo(transport->port()));
    c.hello("Mallory");
    ASSERT_TRUE(waitFor([this] { return !invitations.empty(); }));
    service->answerInvitation(false);
    ASSERT_TRUE(c.waitForClosed());
    ASSERT_EQ(c.frames.size(), 1);
    EXPECT_EQ(c.frameType(0), "declined");
    EXPECT_FALSE(trust->isAdmitted(invitations[0].fingerprint));
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(service->status(), "Visible nearby");
}

TEST_F(SyncTransportTest, CompanionWaitingForTheUserCannotSendAnything)
{
    Companion c(&companionIdentity);
    ASSERT_TRUE(c.connectTo(transport->port()));
    c.hello("Mallory");
    ASSERT_TRUE(waitFor([this] { return !invitations.empty(); }));
    c.send(syncEnvelopeJson({syncVehicleJson(kVehicleA)}));
    ASSERT_TRUE(c.waitForClosed());
    EXPECT_TRUE(c.frames.isEmpty());
    // The question is withdrawn with the connection; nothing was merged.
    ASSERT_TRUE(waitFor([this] { return !service->currentInvitation(); }));
    QTest::qWait(50);
    EXPECT_TRUE(received.empty());
}

TEST_F(SyncTransportTest, OversizedFrameClosesTheLinkAndMergesNothing)
{
    auto c = admittedCompanion();
    ASSERT_TRUE(c);
    QByteArray header(4, 0);
    qToBigEndian<quint32>((1u << 20) + 1, header.data());
    c->socket.write(header + QByteArray(1024, '{'));
    ASSERT_TRUE(c->waitForClosed());
    ASSERT_TRUE(waitFor([this] { return service->status() == "Companion import failed"; }));
    EXPECT_TRUE(received.empty());
}

TEST_F(SyncTransportTest, PlainTcpClientIsRefused)
{
    QTcpSocket plain;
    bool closed = false;
    QObject::connect(&plain, &QAbstractSocket::disconnected, &plain, [&] { closed = true; });
    plain.connectToHost(QStringLiteral("127.0.0.1"), transport->port());
    ASSERT_TRUE(waitFor([&] { return plain.state() == QAbstractSocket::ConnectedState; }));
    plain.write(encodeFrame("{\"type\":\"hello\",\"name\":\"Plain\",\"protocol\":1}"));
    plain.write(encodeFrame(syncEnvelopeJson({syncVehicleJson(kVehicleA)})));
    ASSERT_TRUE(waitFor([&] { return closed; }));
    EXPECT_TRUE(invitations.empty());
    EXPECT_TRUE(received.empty());
}

TEST_F(SyncTransportTest, CompanionWithoutCertificateIsRefused)
{
    Companion c(nullptr);
    c.connectTo(transport->port());
    if (!c.closed) {
        c.hello("Anonymous");
        ASSERT_TRUE(c.waitForClosed());
    }
    EXPECT_TRUE(invitations.empty());
}

TEST_F(SyncTransportTest, RememberedCompanionJoinsWithoutAQuestion)
{
    {
        auto first = admittedCompanion();
        ASSERT_EQ(invitations.size(), 1u);
    }
    // A restart: a new transport reading the same remembered peers.
    trust = std::make_unique<PeerTrustStore>(dir.filePath("desktop/companion-peers.json"));
    makeService();
    Companion again(&companionIdentity);
    ASSERT_TRUE(again.connectTo(transport->port()));
    again.hello("Ann's iPhone");
    ASSERT_TRUE(again.waitForFrames(2));
    EXPECT_EQ(again.frameType(0), "welcome");
    EXPECT_EQ(invitations.size(), 1u); // no new question

    // Another certificate under the same name is asked about.
    const auto other = PeerIdentity::loadOrCreate(dir.filePath("other"), "Ann's iPhone");
    Companion impostor(&*other);
    ASSERT_TRUE(impostor.connectTo(transport->port()));
    impostor.hello("Ann's iPhone");
    ASSERT_TRUE(waitFor([this] { return invitations.size() == 2; }));
    EXPECT_NE(invitations[1].fingerprint, invitations[0].fingerprint);
}

} // namespace
