// The companion link over real TLS on loopback, with a simulated companion:
// the certificate identity, admission by the user (yes, no, remembered),
// frames both ways, the size cap, and clients that may not join.

#include "Platform/PeerIdentity.h"
#include "Platform/PeerTrustStore.h"
#include "Platform/TlsPeerTransport.h"
#include "Services/Sync/CompanionSyncController.h"
#include "Services/Sync/CompanionSyncService.h"

#include "support/Heartbeat.h"
#include "support/CompanionSyncSupport.h"
#include "support/LoopbackCompanion.h"
#include "support/SyncFloods.h"
#include "support/SyncJson.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QEventLoop>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace dulvo;
using namespace dulvo::test;

namespace {

const QDateTime kAdmitted(QDate(2024, 2, 1), QTime(9, 0), Qt::UTC);
const QHostAddress kOtherAddress(QStringLiteral("127.0.0.2"));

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
    void makeService(const TlsPeerTransport::Options &options = testOptions())
    {
        controller.reset();
        auto t = std::make_unique<TlsPeerTransport>(desktopIdentity, *trust, options, nullptr);
        transport = t.get();
        controller = std::make_unique<CompanionSyncController>(
            std::make_unique<CompanionSyncService>(std::move(t)));
        service = &controller->service();
        service->setEnvelopeMerger(mergedBy([this](const DulvoSyncEnvelope &e) {
            received.push_back(e.vehicles.size());
            return true;
        }));
        QObject::connect(controller.get(), &CompanionSyncController::admissionAsked, controller.get(),
                         [this](const PeerInvitation &inv) { invitations.push_back(inv); });
        service->start(envelopeSource([] {
            DulvoSyncEnvelope e;
            e.exportedAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
            return e;
        }));
        ASSERT_TRUE(transport->isListening());
    }
    static TlsPeerTransport::Options testOptions()
    {
        TlsPeerTransport::Options options = loopbackLinkOptions();
        options.maxFrameBytes = 1 << 20;
        return options;
    }
    void answer(bool admit) { controller->answerAdmission(*controller->currentAdmission(), admit); }
    // A companion that has said hello and been admitted.
    std::unique_ptr<LoopbackCompanion> admittedCompanion()
    {
        auto c = std::make_unique<LoopbackCompanion>(&companionIdentity);
        EXPECT_TRUE(c->connectTo(transport->port()));
        c->hello("Ann's iPhone");
        EXPECT_TRUE(waitFor([this] { return controller->currentAdmission().has_value(); }));
        answer(true);
        EXPECT_TRUE(c->waitForFrames(2)); // welcome, then the envelope
        return c;
    }

    // The remembered phone, from 127.0.0.2, tries to join `tries` times, the
    // next once the flood has pressed on by `step` more (its count
    // `pressure`): how many were welcomed rather than closed.
    int phoneWelcomes(int tries, const std::function<int()> &pressure, int step)
    {
        int welcomed = 0;
        for (int i = 0; i < tries; ++i) {
            const int before = pressure();
            {
                LoopbackCompanion ann(&companionIdentity);
                QObject::connect(&ann.socket, &QSslSocket::encrypted, &ann.socket,
                                 [&ann] { ann.hello("Ann's iPhone"); });
                ann.startConnecting(transport->port(), kOtherAddress);
                if (welcomedBeforeClosed(ann, kStalledMs))
                    ++welcomed;
                ann.socket.abort();
            }
            EXPECT_TRUE(spinUntil([&] { return pressure() >= before + step; }, kStalledMs))
                << "the flood stalled at " << pressure();
        }
        return welcomed;
    }
    // 100 addresses each hold one plain connection and open a new one as soon
    // as it is dropped, from `sources`, against the listener on `to`.
    void expectPhoneJoinsPastOneConnectionEach(const QHostAddress &to, const std::vector<QHostAddress> &sources)
    {
        TlsPeerTransport::Options options = testOptions();
        options.address = to;
        makeService(options);
        trust->remember(certificateFingerprint(companionIdentity.certificate), "Ann's iPhone", kAdmitted);
        const QHostAddress target = to == QHostAddress::Any ? QHostAddress(QHostAddress::LocalHostIPv6) : to;
        Flood flood(target, transport->port(), sources, 1);
        // The listener is full, and makes room as the flood comes back.
        ASSERT_TRUE(waitFor([&] { return flood.dropped() > 100; }, kStalledMs)) << flood.dropped();
        EXPECT_GE(phoneWelcomes(10, [&] { return flood.dropped(); }, 50), 9);
    }

    QTemporaryDir dir;
    PeerIdentity desktopIdentity;
    PeerIdentity companionIdentity;
    std::unique_ptr<PeerTrustStore> trust;
    TlsPeerTransport *transport = nullptr;
    std::unique_ptr<CompanionSyncController> controller;
    CompanionSyncService *service = nullptr;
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
    LoopbackCompanion c(&companionIdentity);
    ASSERT_TRUE(c.connectTo(transport->port()));
    EXPECT_EQ(c.serverFingerprint(), transport->fingerprint());
    c.hello("Ann's\niPhone\x1b");
    ASSERT_TRUE(waitFor([this] { return !invitations.empty(); }));
    EXPECT_EQ(invitations[0].displayName, "Ann's iPhone");
    EXPECT_EQ(invitations[0].fingerprint, certificateFingerprint(companionIdentity.certificate));
    // Before the user answers, the companion gets nothing.
    QTest::qWait(100);
    EXPECT_TRUE(c.frames.isEmpty());

    answer(true);
    ASSERT_TRUE(c.waitForFrames(2));
    EXPECT_EQ(c.frameType(0), "welcome");
    EXPECT_TRUE(c.frames[1].startsWith("{\"exportedAt\":\"2024-03-01T09:00:00Z\""));
    ASSERT_TRUE(waitFor([&] { return statusWords(*service) == "Sent vehicles"; }));
    EXPECT_EQ(connectedNames(service->transport()), QStringList{"Ann's iPhone"});
    EXPECT_TRUE(trust->isAdmitted(invitations[0].fingerprint));

    // The companion sends its envelope, wrapped, and then bare.
    c.send(syncEnvelopeMessageJson(syncEnvelopeJson({syncVehicleJson(kVehicleA)})));
    c.send(syncEnvelopeJson({syncVehicleJson(kVehicleA), syncVehicleJson(kVehicleB)}));
    ASSERT_TRUE(waitFor([this] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(service->lastImportSummary(), "2 vehicle(s), 0 reading(s) received from Ann's iPhone");

    // A re-sync asks the companion and sends ours.
    service->resyncConnectedPeers();
    EXPECT_EQ(statusWords(*service), "For this I need a sec");
    ASSERT_TRUE(c.waitForFrames(4));
    EXPECT_EQ(c.frames[2], QByteArray("{\"kind\":\"snapshotRequest\"}"));
    EXPECT_TRUE(c.frames[3].startsWith("{\"exportedAt\":"));
    // The companion asks for ours.
    c.send("{\"kind\":\"snapshotRequest\"}");
    ASSERT_TRUE(c.waitForFrames(5));
    EXPECT_TRUE(c.frames[4].startsWith("{\"exportedAt\":"));

    c.socket.disconnectFromHost();
    ASSERT_TRUE(waitFor([this] { return statusWords(*service) == "Visible nearby"; }));
    EXPECT_TRUE(connectedNames(service->transport()).isEmpty());
}

TEST_F(SyncTransportTest, DeclinedCompanionIsToldAndClosed)
{
    LoopbackCompanion c(&companionIdentity);
    ASSERT_TRUE(c.connectTo(transport->port()));
    c.hello("Mallory");
    ASSERT_TRUE(waitFor([this] { return !invitations.empty(); }));
    answer(false);
    ASSERT_TRUE(c.waitForClosed());
    ASSERT_EQ(c.frames.size(), 1);
    EXPECT_EQ(c.frameType(0), "declined");
    EXPECT_FALSE(trust->isAdmitted(invitations[0].fingerprint));
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(statusWords(*service), "Visible nearby");

    // Back with the same certificate, it is closed at once and not asked about again.
    LoopbackCompanion again(&companionIdentity);
    again.startConnecting(transport->port());
    ASSERT_TRUE(again.waitForClosed());
    EXPECT_TRUE(again.frames.isEmpty());
    EXPECT_EQ(invitations.size(), 1u);
}

TEST_F(SyncTransportTest, CompanionWaitingForTheUserCannotSendAnything)
{
    LoopbackCompanion c(&companionIdentity);
    ASSERT_TRUE(c.connectTo(transport->port()));
    c.hello("Mallory");
    ASSERT_TRUE(waitFor([this] { return !invitations.empty(); }));
    c.send(syncEnvelopeJson({syncVehicleJson(kVehicleA)}));
    ASSERT_TRUE(c.waitForClosed());
    EXPECT_TRUE(c.frames.isEmpty());
    // The question is withdrawn with the connection; nothing was merged.
    ASSERT_TRUE(waitFor([this] { return !controller->currentAdmission(); }));
    QTest::qWait(50);
    EXPECT_TRUE(received.empty());
}

// A phone that gives up waiting for its question, in the queue or on
// screen, is not turned away: from the same address, it is asked about when
// it tries again.
TEST_F(SyncTransportTest, APhoneThatLeavesBeforeItsAnswerIsAskedWhenItComesBack)
{
    const auto stranger = PeerIdentity::loadOrCreate(dir.filePath("stranger"), "Mallory");
    for (const bool onScreen : {false, true}) {
        SCOPED_TRACE(onScreen ? "its question on screen" : "waiting for its turn");
        makeService();
        invitations.clear();
        // Unless it is asked at once, a stranger's question is on screen before it.
        LoopbackCompanion mallory(&*stranger);
        if (!onScreen) {
            ASSERT_TRUE(mallory.connectTo(transport->port()));
            mallory.hello("Mallory");
            ASSERT_TRUE(waitFor([&] { return invitations.size() == 1; }));
        }
        const PeerIdentity phone = *PeerIdentity::loadOrCreate(dir.filePath(onScreen ? "shown" : "queued"), "Ann");
        const auto phoneSaysHello = [&] {
            auto ann = std::make_unique<LoopbackCompanion>(&phone);
            EXPECT_TRUE(ann->connectTo(transport->port(), kOtherAddress));
            ann->hello("Ann's iPhone");
            return ann;
        };
        QSignalSpy waiting(transport, &PeerTransport::invitationReceived);
        QSignalSpy withdrawn(transport, &PeerTransport::invitationWithdrawn);
        auto ann = phoneSaysHello();
        ASSERT_TRUE(waitFor([&] { return waiting.size() == 1; }));
        EXPECT_EQ(invitations.size(), 1u);
        ann->socket.disconnectFromHost();
        ASSERT_TRUE(waitFor([&] { return withdrawn.size() == 1; }));
        if (!onScreen)
            answer(false);

        ann = phoneSaysHello();
        ASSERT_TRUE(waitFor([&] { return invitations.size() == 2 || ann->closed; }));
        EXPECT_FALSE(ann->closed);
        EXPECT_EQ(invitations.back().displayName, "Ann's iPhone");
        EXPECT_TRUE(ann->frames.isEmpty());
        answer(true);
        ASSERT_TRUE(ann->waitForFrames(1));
        EXPECT_EQ(ann->frameType(0), "welcome");
    }
}

TEST_F(SyncTransportTest, OversizedFrameClosesTheLinkAndMergesNothing)
{
    auto c = admittedCompanion();
    ASSERT_TRUE(c);
    QByteArray header(4, 0);
    qToBigEndian<quint32>((1u << 20) + 1, header.data());
    c->socket.write(header + QByteArray(1024, '{'));
    ASSERT_TRUE(c->waitForClosed());
    ASSERT_TRUE(
        waitFor([this] { return statusWords(*service).startsWith("Companion import failed: a message larger"); }));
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
    LoopbackCompanion c(nullptr);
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
    controller.reset();
    trust = std::make_unique<PeerTrustStore>(dir.filePath("desktop/companion-peers.json"));
    makeService();
    LoopbackCompanion again(&companionIdentity);
    ASSERT_TRUE(again.connectTo(transport->port()));
    again.hello("Ann's iPhone");
    ASSERT_TRUE(again.waitForFrames(2));
    EXPECT_EQ(again.frameType(0), "welcome");
    EXPECT_EQ(invitations.size(), 1u); // no new question

    // Another certificate under the same name is asked about.
    const auto other = PeerIdentity::loadOrCreate(dir.filePath("other"), "Ann's iPhone");
    LoopbackCompanion impostor(&*other);
    ASSERT_TRUE(impostor.connectTo(transport->port()));
    impostor.hello("Ann's iPhone");
    ASSERT_TRUE(waitFor([this] { return invitations.size() == 2; }));
    EXPECT_NE(invitations[1].fingerprint, invitations[0].fingerprint);
}

TEST_F(SyncTransportTest, HelloThatIsNotProtocolOneIsRefused)
{
    struct Case {
        const char *hello;
        bool refusalFrame; // a clear "refused" answer before the close
    };
    const Case cases[] = {
        {R"({"type":"hello","name":"Ann","protocol":2})", true},
        {R"({"type":"hello","name":"Ann","protocol":"1"})", true},
        {R"({"type":"hello","name":"Ann"})", true},
        {R"({"type":"hello","name":"Ann","protocol":1.5})", true},
        {R"({"kind":"snapshotRequest"})", false},
        {R"({"type":"hello","protocol":1})", false},
    };
    for (const Case &test : cases) {
        LoopbackCompanion c(&companionIdentity);
        ASSERT_TRUE(c.connectTo(transport->port()));
        c.send(test.hello);
        ASSERT_TRUE(c.waitForClosed()) << test.hello;
        if (test.refusalFrame) {
            ASSERT_EQ(c.frames.size(), 1) << test.hello;
            EXPECT_EQ(c.frames[0], QByteArray(R"({"protocol":1,"reason":"protocol","type":"refused"})"))
                << test.hello;
        } else {
            EXPECT_TRUE(c.frames.isEmpty()) << test.hello;
        }
    }
    EXPECT_TRUE(invitations.empty());
}

TEST_F(SyncTransportTest, OneCertificateHoldsOneConnection)
{
    trust->remember(certificateFingerprint(companionIdentity.certificate), "Ann's iPhone", kAdmitted);
    LoopbackCompanion first(&companionIdentity);
    ASSERT_TRUE(first.connectTo(transport->port()));
    first.hello("Ann's iPhone");
    ASSERT_TRUE(first.waitForFrames(2));
    // The phone comes back over another network: the new connection replaces the old.
    LoopbackCompanion second(&companionIdentity);
    ASSERT_TRUE(second.connectTo(transport->port()));
    ASSERT_TRUE(first.waitForClosed());
    second.hello("Ann's iPhone");
    ASSERT_TRUE(second.waitForFrames(2));
    EXPECT_EQ(second.frameType(0), "welcome");
    EXPECT_EQ(transport->connectedPeers().size(), 1);
    EXPECT_EQ(transport->connectionCount(), 1);
}

TEST_F(SyncTransportTest, AdmittedPeerThatStallsOrIdlesIsClosed)
{
    TlsPeerTransport::Options options = testOptions();
    options.frameDeadlineMs = 300;
    options.idleDeadlineMs = 2500;
    makeService(options);
    // Three remembered companions: one stops inside a frame's header, one
    // inside its body, one sends nothing at all.
    std::vector<PeerIdentity> ids;
    std::vector<std::unique_ptr<LoopbackCompanion>> peers;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(*PeerIdentity::loadOrCreate(dir.filePath(QStringLiteral("idle-%1").arg(i)), "Phone"));
        trust->remember(certificateFingerprint(ids.back().certificate), "Phone", kAdmitted);
    }
    for (int i = 0; i < 3; ++i) {
        peers.push_back(std::make_unique<LoopbackCompanion>(&ids[std::size_t(i)]));
        ASSERT_TRUE(peers.back()->connectTo(transport->port()));
        peers.back()->hello("Phone");
        ASSERT_TRUE(peers.back()->waitForFrames(2));
    }
    peers[0]->socket.write(QByteArray("\0\0", 2));
    peers[1]->socket.write(QByteArray("\0\0\0\x10{\"kind\"", 11));
    ASSERT_TRUE(waitFor([&] { return peers[0]->closed && peers[1]->closed; }, 2000));
    EXPECT_FALSE(peers[2]->closed);
    ASSERT_TRUE(peers[2]->waitForClosed(5000));
    EXPECT_TRUE(received.empty());
}

TEST_F(SyncTransportTest, FramesAreHandedOverOneAtATime)
{
    trust->remember(certificateFingerprint(companionIdentity.certificate), "Ann's iPhone", kAdmitted);
    TlsPeerTransport alone(desktopIdentity, *trust, testOptions(), nullptr);
    alone.startAdvertising();
    QStringList announced;
    QObject::connect(&alone, &PeerTransport::frameReceived, &alone,
                     [&](const QString &peer) { announced.append(peer); });
    LoopbackCompanion c(&companionIdentity);
    ASSERT_TRUE(c.connectTo(alone.port()));
    c.hello("Ann's iPhone");
    c.send("{\"first\":1}");
    c.send("{\"second\":2}");
    ASSERT_TRUE(waitFor([&] { return !announced.isEmpty(); }));
    QTest::qWait(100);
    ASSERT_EQ(announced.size(), 1); // the second waits for the first to be done with
    EXPECT_EQ(alone.takeFrame(announced[0]), QByteArray("{\"first\":1}"));
    alone.readNextFrame(announced[0]);
    ASSERT_TRUE(waitFor([&] { return announced.size() == 2; }));
    EXPECT_EQ(alone.takeFrame(announced[1]), QByteArray("{\"second\":2}"));
}

// An admitted companion that asks for this computer's envelope 400 times and
// reads none of them: the link holds one envelope for it at most, not one
// for each request (what the sockets hold between them aside). Once it
// reads, the envelopes come whole.
TEST_F(SyncTransportTest, RequestsNeverReadHoldOneEnvelopeForTheirCompanion)
{
    const QByteArray envelope = R"({"exportedAt":"2024-03-01T09:00:00Z","vehicles":[],"deletedVehicleIDs":[],"note":")" +
                                QByteArray(256 * 1024, 'x') + R"("})";
    service->start([envelope] {
        return CompanionSyncService::PayloadEncoder(
            [envelope](qint64, const WorkerThread::Control &) {
                return CompanionSyncService::Payload{envelope, false, {}};
            });
    });
    auto c = admittedCompanion();
    c->holdReading(true);
    for (int i = 0; i < 400; ++i)
        c->send(R"({"kind":"snapshotRequest"})");
    c->send(syncEnvelopeJson({syncVehicleJson(kVehicleA)}));
    // Frames are handled in order: its envelope merged, every request before it was too.
    ASSERT_TRUE(waitFor([&] { return received.size() == 1; }, 20000));
    EXPECT_FALSE(waitFor([&] { return transport->queuedBytes() > 2 * envelope.size(); }, 3000))
        << transport->queuedBytes();

    c->holdReading(false);
    ASSERT_TRUE(c->waitForFrames(3, 20000));
    for (qsizetype i = 1; i < c->frames.size(); ++i)
        EXPECT_EQ(c->frames[i], envelope) << i;
}

// An admitted companion sends 20,000 frames that are not ours, then asks for
// this computer's envelope: each bad frame costs it a turn and nothing more,
// so the answer costs less than a second of processor time, the companion's
// own side included.
TEST_F(SyncTransportTest, ARequestBehindTwentyThousandBadFramesIsAnsweredWithinASecond)
{
    auto c = admittedCompanion();
    QByteArray stream;
    for (int i = 0; i < 20000; ++i)
        stream += encodeFrame("{}");
    stream += encodeFrame(R"({"kind":"snapshotRequest"})");
    const double before = bench::cpuSeconds();
    c->socket.write(stream);
    ASSERT_TRUE(c->waitForFrames(3, kStalledMs));
    EXPECT_LT((bench::cpuSeconds() - before) * 1000, processorTimeBoundMs(1000));
    EXPECT_EQ(c->frames.size(), 3);
    EXPECT_TRUE(statusWords(*service).startsWith("Companion import failed: ")) << statusWords(*service).toStdString();
}

// Whatever any number of hosts on the network do at once, a remembered
// companion still joins and syncs at once: handshakes that fail or stall,
// peers that never say hello or say it wrong, more strangers than may wait.
TEST_F(SyncTransportTest, FiftyHostileConnectionsAtOnceDoNotStopARememberedCompanion)
{
    // Short enough that the silent ones are closed while the test waits; the
    // instrumented build takes its handshakes slower and gets a longer one.
    const int helloDeadlineMs = int(processorTimeBoundMs(3000));
    TlsPeerTransport::Options options = testOptions();
    options.helloDeadlineMs = helloDeadlineMs;
    makeService(options);
    trust->remember(certificateFingerprint(companionIdentity.certificate), "Ann's iPhone", kAdmitted);

    enum Kind {
        garbage, silentTcp, halfClientHello, resetAtOnce, noCertificate, neverHello, halfHeader,
        oversizedHello, wrongProtocol, notHello, stranger
    };
    const std::pair<Kind, int> plan[] = {
        {garbage, 3},    {silentTcp, 5},      {halfClientHello, 5}, {resetAtOnce, 3},
        {noCertificate, 4}, {neverHello, 5},  {halfHeader, 4},      {oversizedHello, 3},
        {wrongProtocol, 3}, {notHello, 3},    {stranger, 12},
    };
    std::vector<std::unique_ptr<QTcpSocket>> plain;
    std::vector<std::pair<Kind, std::unique_ptr<LoopbackCompanion>>> tls;
    // Every key is made before the first connection opens: the loop never
    // holds up a handshake that has begun, whose hello deadline is running.
    std::vector<PeerIdentity> identities;
    identities.reserve(50);
    for (int i = 0; i < 50; ++i)
        identities.push_back(*PeerIdentity::loadOrCreate(dir.filePath(QStringLiteral("hostile-%1").arg(i)), "Mallory"));
    int opened = 0;
    for (const auto &step : plan) {
        const Kind kind = step.first; // a plain variable, for the lambdas to capture
        // Each kind from an address of its own, so the caps per address leave
        // each kind its chance.
        const QHostAddress from(QStringLiteral("127.0.0.%1").arg(10 + int(kind)));
        for (int i = 0; i < step.second; ++i, ++opened) {
            if (kind <= resetAtOnce) {
                auto *s = plain.emplace_back(std::make_unique<QTcpSocket>()).get();
                QObject::connect(s, &QTcpSocket::connected, s, [s, kind] {
                    if (kind == garbage)
                        s->write("GET / HTTP/1.0\r\n\r\n");
                    else if (kind == halfClientHello)
                        s->write(QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11));
                    else if (kind == resetAtOnce)
                        s->abort();
                });
                s->bind(from);
                s->connectToHost(QStringLiteral("127.0.0.1"), transport->port());
                continue;
            }
            const PeerIdentity *identity = kind == noCertificate ? nullptr : &identities[size_t(opened)];
            auto *c = tls.emplace_back(kind, std::make_unique<LoopbackCompanion>(identity)).second.get();
            QObject::connect(&c->socket, &QSslSocket::encrypted, &c->socket, [c, kind] {
                switch (kind) {
                case noCertificate:
                case stranger:
                    c->hello("Mallory");
                    break;
                case halfHeader:
                    c->socket.write(QByteArray("\0\0", 2));
                    break;
                case oversizedHello:
                    c->socket.write(QByteArray("\0\x10\0\0", 4));
                    break;
                case wrongProtocol:
                    c->hello("Mallory", 2);
                    break;
                case notHello:
                    c->send("{\"kind\":\"snapshotRequest\"}");
                    break;
                default:
                    break;
                }
            });
            c->startConnecting(transport->port(), from);
        }
    }
    ASSERT_EQ(opened, 50);
    // The strangers that may wait are waiting for the user; the rest were closed unanswered.
    ASSERT_TRUE(waitFor([&] { return invitations.size() == 1; }, kStalledMs));
    QTest::qWait(200);

    LoopbackCompanion ann(&companionIdentity);
    QObject::connect(&ann.socket, &QSslSocket::encrypted, &ann.socket, [&ann] { ann.hello("Ann's iPhone"); });
    ann.startConnecting(transport->port(), kOtherAddress);
    ASSERT_TRUE(welcomedBeforeClosed(ann, kStalledMs));
    ASSERT_TRUE(ann.waitForFrames(2, kStalledMs));
    ann.send(syncEnvelopeJson({syncVehicleJson(kVehicleA)}));
    ASSERT_TRUE(waitFor([&] { return received.size() == 1; }, kStalledMs));
    EXPECT_EQ(connectedNames(service->transport()), QStringList{"Ann's iPhone"});

    // Each hostile connection has met its end by the hello deadline, except
    // a stranger waiting for the user: one, as they all come from one address.
    const auto open = [&] {
        int n = 0;
        for (const auto &[kind, c] : tls)
            n += c->closed ? 0 : 1;
        for (const auto &s : plain)
            n += s->state() == QAbstractSocket::UnconnectedState ? 0 : 1;
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return transport->connectionCount() == 2; }, helloDeadlineMs + kStalledMs))
        << transport->connectionCount();
    ASSERT_TRUE(waitFor([&] { return open() == 1; }, kStalledMs)) << open();
    int waiting = 0, refused = 0;
    for (const auto &[kind, c] : tls) {
        if (!c->closed) {
            EXPECT_EQ(kind, stranger);
            ++waiting;
        }
        if (kind == wrongProtocol && c->frames.size() == 1 && c->frameType(0) == "refused")
            ++refused;
        if (kind != wrongProtocol) {
            EXPECT_TRUE(c->frames.isEmpty()) << int(kind);
        }
    }
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(invitations.size(), 1u);
    EXPECT_EQ(received, std::vector<size_t>{1});
}

// How long the window stalls under the flood is sync_bench's figure, not
// this test's: a loaded machine stretches it at will.
TEST_F(SyncTransportTest, FloodFromOneAddressNeverKeepsOutAnAdmittedPhone)
{
    trust->remember(certificateFingerprint(companionIdentity.certificate), "Ann's iPhone", kAdmitted);
    Flood flood(transport->port(), 200);
    // The phone, from another address, tries 30 times while the flood presses on.
    ASSERT_TRUE(waitFor([&] { return flood.dropped() > 100; }, kStalledMs)) << flood.dropped();
    EXPECT_GE(phoneWelcomes(30, [&] { return flood.dropped(); }, 50), 27);
}

TEST_F(SyncTransportTest, StrangersFromOneAddressWaitOneAtATimeAndANewPhoneIsAskedSoon)
{
    std::vector<PeerIdentity> identities;
    for (int i = 0; i < 12; ++i)
        identities.push_back(
            *PeerIdentity::loadOrCreate(dir.filePath(QStringLiteral("stranger-%1").arg(i)), "Mallory"));
    // Eight strangers from one address, each back shortly after it is
    // closed, with its next certificate (the declined ones come round again).
    std::vector<std::unique_ptr<LoopbackCompanion>> strangers;
    int next = 0;
    QSet<QString> waiting;
    std::size_t mostWaiting = 0;
    std::function<void()> openStranger;
    QObject scope; // goes first, and every connection below with it

    // How many of them wait for the user, at most, over the whole test.
    QObject::connect(transport, &PeerTransport::invitationReceived, &scope, [&](const PeerInvitation &inv) {
        if (inv.displayName == "Mallory")
            waiting.insert(inv.invitationID);
        mostWaiting = std::max(mostWaiting, std::size_t(waiting.size()));
    });
    QObject::connect(transport, &PeerTransport::invitationWithdrawn, &scope,
                     [&](const QString &id) { waiting.remove(id); });
    openStranger = [&] {
        auto *c = strangers.emplace_back(std::make_unique<LoopbackCompanion>(&identities[next++ % 12])).get();
        QObject::connect(&c->socket, &QSslSocket::encrypted, &c->socket, [c] { c->hello("Mallory"); });
        QObject::connect(&c->socket, &QAbstractSocket::disconnected, &scope, [&] {
            if (strangers.size() < 400)
                QTimer::singleShot(100, &scope, openStranger);
        });
        c->startConnecting(transport->port());
    };
    QuestionCount questions(*controller, *transport);
    for (int i = 0; i < 8; ++i)
        openStranger();
    ASSERT_TRUE(waitFor([&] { return invitations.size() == 1; }, kStalledMs));

    // The user turns down each stranger as asked; meanwhile a phone from
    // another address says hello and is asked next.
    QObject::connect(controller.get(), &CompanionSyncController::admissionAsked, controller.get(),
                     [this](const PeerInvitation &inv) {
                         if (inv.displayName == "Mallory")
                             QTimer::singleShot(50, controller.get(), [this, inv] {
                                 controller->answerAdmission(inv, false);
                             });
                     });
    answer(false);
    LoopbackCompanion ann(&companionIdentity);
    ASSERT_TRUE(ann.connectTo(transport->port(), kOtherAddress));
    ann.hello("Ann's iPhone");
    const QString fingerprint = certificateFingerprint(companionIdentity.certificate);
    ASSERT_TRUE(waitFor([&] { return questions.asked(fingerprint); }, kStalledMs)) << invitations.size();
    EXPECT_LE(questions.before(fingerprint), 1);
    answer(true);
    ASSERT_TRUE(ann.waitForFrames(1));
    EXPECT_EQ(ann.frameType(0), "welcome");
    // At no time did more than one stranger from that address wait.
    EXPECT_EQ(mostWaiting, 1u);
}

// Above 64 connections that have not said hello the listener makes room;
// many addresses holding one connection each are a tie, and the phone's own
// handshake must not be what goes. Its address sorts before every address of
// the flood, as an IPv4 address does before every IPv6 one.
TEST_F(SyncTransportTest, HundredAddressesHoldingAConnectionEachDoNotKeepOutAnAdmittedPhone)
{
    expectPhoneJoinsPastOneConnectionEach(QHostAddress::LocalHost, floodSources(false, 100));
}

TEST_F(SyncTransportTest, HundredIpv6AddressesHoldingAConnectionEachDoNotKeepOutAnAdmittedPhone)
{
    const std::vector<QHostAddress> sources = uniqueLocalSources(100);
    if (sources.empty())
        GTEST_SKIP() << "fd00::/64 is not local here (only ::1 is on loopback); run in a network namespace "
                        "with `ip -6 route add local fd00::/64 dev lo`";
    expectPhoneJoinsPastOneConnectionEach(QHostAddress::Any, sources);
}

TEST_F(SyncTransportTest, FullHandshakesFromFiftyAddressesDoNotKeepOutAnAdmittedPhone)
{
    trust->remember(certificateFingerprint(companionIdentity.certificate), "Ann's iPhone", kAdmitted);
    const auto stranger = PeerIdentity::loadOrCreate(dir.filePath("handshaker"), "Mallory");
    HandshakeFlood flood(transport->port(), floodSources(false, 50), bench::tlsFor(*stranger));
    ASSERT_TRUE(waitFor([&] { return flood->handshakes() > 100; }, kStalledMs)) << flood->handshakes();
    EXPECT_GE(phoneWelcomes(10, [&] { return flood->handshakes(); }, 20), 9);
}

// Strangers that nobody answers, from 20 addresses, each back as soon as it
// is closed: the waiting places are full all along, yet each new phone from
// another address is asked about, and stays to be admitted.
TEST_F(SyncTransportTest, StrangersCycledFromTwentyAddressesLeaveRoomForANewPhone)
{
    TlsPeerTransport alone(desktopIdentity, *trust, testOptions(), nullptr);
    alone.startAdvertising();
    std::vector<PeerIdentity> identities;
    for (int i = 0; i < 30; ++i)
        identities.push_back(*PeerIdentity::loadOrCreate(dir.filePath(QStringLiteral("cycle-%1").arg(i)), "Phone"));
    const std::vector<QHostAddress> sources = floodSources(false, 20);
    std::vector<std::unique_ptr<LoopbackCompanion>> strangers;
    std::map<QString, QString> asked; // fingerprint -> invitation
    QObject scope; // goes first, and every connection below with it
    QObject::connect(&alone, &PeerTransport::invitationReceived, &scope,
                     [&](const PeerInvitation &inv) { asked[inv.fingerprint] = inv.invitationID; });
    std::function<void(int)> openStranger = [&](int i) {
        auto *c = strangers.emplace_back(std::make_unique<LoopbackCompanion>(&identities[std::size_t(i)])).get();
        QObject::connect(&c->socket, &QSslSocket::encrypted, &c->socket, [c] { c->hello("Mallory"); });
        QObject::connect(&c->socket, &QAbstractSocket::disconnected, &scope,
                         [&, i] { QTimer::singleShot(20, &scope, [&, i] { openStranger(i); }); });
        c->startConnecting(alone.port(), sources[std::size_t(i)]);
    };
    for (int i = 0; i < 20; ++i)
        openStranger(i);
    // The places are full, and the strangers come back as they are closed.
    ASSERT_TRUE(waitFor([&] { return asked.size() >= 8 && strangers.size() > 60; }, kStalledMs))
        << asked.size() << " " << strangers.size();

    int admitted = 0;
    for (int phone = 20; phone < 30; ++phone) {
        const QString fingerprint = certificateFingerprint(identities[std::size_t(phone)].certificate);
        LoopbackCompanion ann(&identities[std::size_t(phone)]);
        QObject::connect(&ann.socket, &QSslSocket::encrypted, &ann.socket, [&ann] { ann.hello("Ann's iPhone"); });
        ann.startConnecting(alone.port(), kOtherAddress);
        // It waits for the user, or it was closed: kept out.
        if (!spinUntil([&] { return asked.contains(fingerprint) || ann.closed; }, kStalledMs) || ann.closed)
            continue;
        alone.answerInvitation(asked[fingerprint], true);
        if (welcomedBeforeClosed(ann, kStalledMs))
            ++admitted;
    }
    EXPECT_GE(admitted, 9);
    EXPECT_GT(strangers.size(), 100u); // the strangers did cycle
}

// A stranger the link closed to make room that comes back with the same
// certificate stands first (a phone trying again) and takes the newcomer's
// place in turn; from the same address with another certificate it stands
// below a newcomer, with the addresses closed again and again, and is
// closed instead: an address that cycles certificates loses by being closed.
TEST_F(SyncTransportTest, AStrangerClosedToMakeRoomComesBackFirstOnlyWithItsCertificate)
{
    const auto key = [&](const QString &name) { return *PeerIdentity::loadOrCreate(dir.filePath(name), "Phone"); };
    const PeerIdentity first = key("first"), other = key("other"), newcomer = key("newcomer");
    const QHostAddress home(QStringLiteral("127.0.5.1")), elsewhere(QStringLiteral("127.0.5.2"));
    struct Case {
        const PeerIdentity *back;
        PeerInvitation::Standing standing;
    };
    for (const Case c : {Case{&first, PeerInvitation::Standing::returning},
                         Case{&other, PeerInvitation::Standing::frequent}}) {
        const bool placed = c.standing == PeerInvitation::Standing::returning;
        TlsPeerTransport::Options options = testOptions();
        options.maxWaitingForUser = 1;
        TlsPeerTransport alone(desktopIdentity, *trust, options, nullptr);
        alone.startAdvertising();
        std::vector<PeerInvitation> asked;
        QObject::connect(&alone, &PeerTransport::invitationReceived, &alone,
                         [&](const PeerInvitation &inv) { asked.push_back(inv); });
        // Whether it waits for the user (else the link closed it).
        const auto sayHello = [&](LoopbackCompanion &phone, const QHostAddress &from) {
            phone.startConnecting(alone.port(), from);
            QObject::connect(&phone.socket, &QSslSocket::encrypted, &phone.socket, [&phone] { phone.hello("Phone"); });
            const std::size_t before = asked.size();
            return waitFor([&] { return asked.size() > before || phone.closed; }) && asked.size() > before;
        };
        LoopbackCompanion waiting(&first), pushing(&newcomer), back(c.back);
        ASSERT_TRUE(sayHello(waiting, home));
        ASSERT_TRUE(sayHello(pushing, elsewhere));
        ASSERT_TRUE(waiting.waitForClosed()); // it made room
        ASSERT_EQ(sayHello(back, home), placed);
        if (placed) {
            EXPECT_EQ(asked.back().standing, c.standing);
            EXPECT_TRUE(pushing.waitForClosed()); // it made room in turn
        } else {
            EXPECT_FALSE(pushing.closed);
        }
    }
}

// A connection that finishes its TLS handshake and says nothing is closed a
// short while after, whatever is left of the hello deadline.
TEST_F(SyncTransportTest, SilenceAfterTheHandshakeIsClosedSoon)
{
    TlsPeerTransport::Options options = testOptions();
    options.helloDeadlineMs = 60000;
    options.helloAfterHandshakeMs = 500;
    makeService(options);
    LoopbackCompanion silent(&companionIdentity);
    ASSERT_TRUE(silent.connectTo(transport->port()));
    EXPECT_TRUE(silent.waitForClosed(kStalledMs));
    EXPECT_TRUE(silent.frames.isEmpty());
    EXPECT_TRUE(invitations.empty());
}

// 250 addresses hold two connections each that finish their TLS handshake
// and then send nothing, each opened again as soon as it is closed: the
// remembered phone still joins (its first try from an address it never
// used, the others from the one it joined from).
TEST_F(SyncTransportTest, SilentHandshakesFromTwoHundredFiftyAddressesDoNotKeepOutAnAdmittedPhone)
{
    trust->remember(certificateFingerprint(companionIdentity.certificate), "Ann's iPhone", kAdmitted);
    const auto stranger = PeerIdentity::loadOrCreate(dir.filePath("silent"), "Mallory");
    HandshakeFlood flood(transport->port(), floodSources(false, 250), bench::tlsFor(*stranger), 2,
                         AfterHandshake::hold);
    // The places are full, and the flood comes back as it is closed.
    ASSERT_TRUE(waitFor([&] { return flood->handshakes() > 20 && flood->opened() > 1000; }, kStalledMs))
        << flood->handshakes() << " " << flood->opened();
    EXPECT_GE(phoneWelcomes(10, [&] { return flood->opened(); }, 100), 9);
}

TEST_F(SyncTransportTest, ThousandAddressesHoldingAConnectionEachDoNotKeepOutAnAdmittedPhone)
{
    expectPhoneJoinsPastOneConnectionEach(QHostAddress::LocalHost, floodSources(false, 1000));
}

TEST_F(SyncTransportTest, ThousandIpv6AddressesHoldingAConnectionEachDoNotKeepOutAnAdmittedPhone)
{
    const std::vector<QHostAddress> sources = uniqueLocalSources(1000);
    if (sources.empty())
        GTEST_SKIP() << "fd00::/64 is not local here (only ::1 is on loopback); run in a network namespace "
                        "with `ip -6 route add local fd00::/64 dev lo`";
    expectPhoneJoinsPastOneConnectionEach(QHostAddress::Any, sources);
}

// Strangers from 30 addresses each hold a place waiting for the user, with
// a certificate other than the last time, and come back shortly after they
// are closed; the user turns each down a second after it is asked. Each new
// phone, from an address of its own, is asked about soon after its hello,
// the first one too, which comes while the strangers that first took the
// places still wait: after the question on screen, once three others have
// been on average (all that may wait, were it asked last).
TEST_F(SyncTransportTest, NewPhonesAreAskedSoonWhileStrangersFromThirtyAddressesHold)
{
    constexpr int kStrangerKeys = 60, kPhones = 10; // two for each stranger's address
    std::vector<PeerIdentity> identities;
    for (int i = 0; i < kStrangerKeys + kPhones; ++i)
        identities.push_back(*PeerIdentity::loadOrCreate(dir.filePath(QStringLiteral("hold-%1").arg(i)), "Phone"));
    const std::vector<QHostAddress> sources = floodSources(false, 30, 2);
    std::vector<std::unique_ptr<LoopbackCompanion>> strangers;
    std::vector<int> tries(sources.size(), 0);
    QObject scope; // goes first, and every connection below with it
    std::function<void(std::size_t)> openStranger = [&](std::size_t i) {
        const std::size_t key = 2 * i + std::size_t(tries[i]++ % 2);
        auto *c = strangers.emplace_back(std::make_unique<LoopbackCompanion>(&identities[key])).get();
        QObject::connect(&c->socket, &QSslSocket::encrypted, &c->socket, [c] { c->hello("Mallory"); });
        QObject::connect(&c->socket, &QAbstractSocket::disconnected, &scope,
                         [&, i] { QTimer::singleShot(100, &scope, [&, i] { openStranger(i); }); });
        c->startConnecting(transport->port(), sources[i]);
    };
    // The user turns a stranger down a second after it is asked.
    QObject::connect(controller.get(), &CompanionSyncController::admissionAsked, &scope,
                     [&](const PeerInvitation &inv) {
                         if (inv.displayName == "Mallory")
                             QTimer::singleShot(1000, &scope, [&, inv] { controller->answerAdmission(inv, false); });
                     });
    QuestionCount questions(*controller, *transport);
    for (std::size_t i = 0; i < sources.size(); ++i)
        openStranger(i);
    // The places are taken, and the strangers cycle.
    ASSERT_TRUE(waitFor([&] { return strangers.size() > 40; }, kStalledMs)) << strangers.size();

    QStringList others;
    int allOthers = 0;
    for (int p = 0; p < kPhones; ++p) {
        const PeerIdentity &key = identities[std::size_t(kStrangerKeys + p)];
        const QString fingerprint = certificateFingerprint(key.certificate);
        // Pushed out of the places, it tries again a second later.
        RetryingPhone phone(key, transport->port(), QHostAddress(QStringLiteral("127.0.3.%1").arg(p + 1)));
        const auto asked = [&] {
            const auto current = controller->currentAdmission();
            return current && current->fingerprint == fingerprint;
        };
        ASSERT_TRUE(spinUntil(asked, kStalledMs)) << "new phone " << p << " was not asked";
        others << QString::number(questions.before(fingerprint));
        allOthers += questions.before(fingerprint);
        // The user lets it in (and again, if it was asked about a try it had given up).
        ASSERT_TRUE(spinUntil(
            [&] {
                if (asked())
                    answer(true);
                return phone.welcomed();
            },
            kStalledMs));
        phone.stay();
    }
    EXPECT_LE(allOthers, 3 * kPhones) << "others asked before each: " << others.join(' ').toStdString();
    EXPECT_GT(strangers.size(), 90u); // the strangers did cycle
}

} // namespace
