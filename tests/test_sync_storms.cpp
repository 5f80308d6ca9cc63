// The companion link under storms from many addresses (the benchmark's
// floods, support/SyncFloods.h), over real TLS on loopback: connections that
// hold a place short of a whole ClientHello or a whole hello never keep an
// admitted phone out, whatever address it comes from, nor do whole
// ClientHellos held from new addresses keep it out of an app just started; a
// crowd of strangers from never-seen addresses never keeps a new phone from
// being asked, nor does pushing it out turn its address away; and every
// storm at once keeps the admitted phone out neither on its kept address nor
// on a new one. How soon is told in questions asked and in the floods'
// progress, which a loaded machine does not change; what the window does
// meanwhile is sync_bench's figure, not these tests'.

#include "Platform/PeerIdentity.h"
#include "Platform/PeerTrustStore.h"
#include "Platform/TlsPeerTransport.h"
#include "Services/Sync/CompanionSyncController.h"
#include "Services/Sync/CompanionSyncService.h"

#include "support/CompanionSyncSupport.h"
#include "support/Heartbeat.h"
#include "support/LoopbackCompanion.h"
#include "support/SyncFloods.h"

#include "../bench/support/SlowLink.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace dulvo;
using namespace dulvo::test;

namespace {

class SyncStormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        desktop = *PeerIdentity::loadOrCreate(dir.filePath("desktop"), "DULVO Desktop");
        phone = *PeerIdentity::loadOrCreate(dir.filePath("phone"), "Ann's iPhone");
        stranger = *PeerIdentity::loadOrCreate(dir.filePath("stranger"), "Mallory");
        startDesktop();
    }
    // The desktop's link and its controller, as the app starts them (again:
    // with nothing remembered of anyone but what the trust store keeps).
    void startDesktop()
    {
        controller.reset();
        trust = std::make_unique<PeerTrustStore>(dir.filePath("desktop/companion-peers.json"));
        auto t = std::make_unique<TlsPeerTransport>(desktop, *trust, loopbackLinkOptions(), nullptr);
        transport = t.get();
        controller = std::make_unique<CompanionSyncController>(std::make_unique<CompanionSyncService>(std::move(t)));
        controller->service().start(envelopeSource([] {
            DulvoSyncEnvelope e;
            e.exportedAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
            return e;
        }));
        ASSERT_TRUE(transport->isListening());
    }

    // The admitted phone tries to join from `from` (a new address: one it
    // never used, as after a new lease): whether it was welcomed rather than
    // closed. Over a slow network (`gapMs` > 0) its ClientHello comes in two
    // pieces that far apart.
    bool phoneWelcomed(const QHostAddress &from = {}, int gapMs = 0)
    {
        trust->remember(certificateFingerprint(phone.certificate), "Ann's iPhone", QDateTime::currentDateTimeUtc());
        const QHostAddress source = from.isNull() ? QHostAddress(QStringLiteral("127.0.99.%1").arg(++m_newAddress)) : from;
        std::unique_ptr<bench::SlowLink> slow;
        if (gapMs > 0)
            slow = std::make_unique<bench::SlowLink>(transport->port(), source, gapMs);
        LoopbackCompanion ann(&phone);
        QObject::connect(&ann.socket, &QSslSocket::encrypted, &ann.socket, [&ann] { ann.hello("Ann's iPhone"); });
        if (slow)
            ann.startConnecting(slow->port());
        else
            ann.startConnecting(transport->port(), source);
        const bool welcomed = welcomedBeforeClosed(ann, kStalledMs);
        ann.socket.abort();
        return welcomed;
    }

    // The admitted phone tries to join 10 times, each time from a new
    // address, the next once the flood has pressed on by `step` more (its
    // count `pressure`): how many times it was welcomed.
    int newAddressWelcomes(const std::function<int()> &pressure, int step, int gapMs = 0)
    {
        int welcomed = 0;
        for (int i = 0; i < 10; ++i) {
            const int before = pressure();
            welcomed += phoneWelcomed({}, gapMs) ? 1 : 0;
            EXPECT_TRUE(spinUntil([&] { return pressure() >= before + step; }, kStalledMs))
                << "the flood stalled at " << pressure();
        }
        return welcomed;
    }

    // A flood of whole TLS handshakes, as many as the build can make: an
    // instrumented build makes each several times slower on the link's
    // thread, so it floods from fewer addresses for the same pressure.
    static int floodAddresses(int release) { return processorTimeBoundMs(1) > 1 ? release * 2 / 5 : release; }

    QTemporaryDir dir;
    PeerIdentity desktop, phone, stranger;
    std::unique_ptr<PeerTrustStore> trust;
    TlsPeerTransport *transport = nullptr;
    std::unique_ptr<CompanionSyncController> controller;
    int m_newAddress = 0;
};

// Connections that send half a TLS ClientHello and then nothing, each
// opened again the moment it is closed: two from each of 250 addresses, or
// 250 each from an address never used before. The phone comes over a slow
// network, its ClientHello in two pieces 200 ms apart, so for a while it has
// no whole ClientHello either: it has sent more of one, and it is not the
// one closed.
TEST_F(SyncStormTest, HalfClientHellosKeepNoPhoneOut)
{
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "each from a new address" : "two from each of 250 addresses");
        auto flood = fresh ? std::make_unique<Flood>(transport->port(), 250, Flood::FromFresh{128},
                                                     bench::halfClientHello())
                           : std::make_unique<Flood>(QHostAddress(QHostAddress::LocalHost), transport->port(),
                                                     floodSources(false, 250), 2, bench::halfClientHello());
        // The places are full, and the flood comes back as it is closed.
        ASSERT_TRUE(waitFor([&] { return flood->dropped() > 500; }, kStalledMs)) << flood->dropped();
        EXPECT_GE(newAddressWelcomes([&] { return flood->dropped(); }, 100, 200), 9);
    }
}

// Whole TLS ClientHellos, each from an address never used before, held
// unanswered, each opened again the moment it is closed: each costs the
// desktop a handshake that never ends. In an app just started, the admitted
// phone is let in from the address it joined from before, at its first try.
TEST_F(SyncStormTest, WholeClientHellosFromNewAddressesKeepNoPhoneOutOfAnAppJustStarted)
{
    const QHostAddress kept(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(phoneWelcomed(kept)); // an ordinary day
    const QByteArray clientHello = bench::tlsClientHello();
    ASSERT_FALSE(clientHello.isEmpty());
    constexpr int kRounds = 8;
    int welcomed = 0;
    for (int round = 0; round < kRounds; ++round) {
        startDesktop();
        Flood flood(transport->port(), 250, Flood::FromFresh{64 + 4 * round}, clientHello);
        ASSERT_TRUE(waitFor([&] { return flood.dropped() > 500; }, kStalledMs)) << flood.dropped();
        welcomed += phoneWelcomed(kept) ? 1 : 0;
    }
    EXPECT_GE(welcomed, kRounds - 1);
}

// 100 addresses hold two connections each that finish their TLS handshake
// and then trickle a hello a byte every 2 s, or send a hello's length and
// then nothing; each is opened again as soon as it is closed. The phone
// comes over a slow network, its ClientHello in two pieces: until it is
// whole, the phone's connection is no further on than the flood's newest
// (as when a loaded machine keeps a phone from sending its ClientHello at
// once), yet it is not the one closed.
TEST_F(SyncStormTest, HellosThatTrickleOrStallKeepNoPhoneOut)
{
    for (const AfterHandshake after : {AfterHandshake::trickleHello, AfterHandshake::helloLength}) {
        SCOPED_TRACE(after == AfterHandshake::trickleHello ? "a byte every 2 s" : "a length, then nothing");
        HandshakeFlood flood(transport->port(),
                             floodSources(false, floodAddresses(100), after == AfterHandshake::trickleHello ? 1 : 2),
                             bench::tlsFor(stranger), 2, after);
        ASSERT_TRUE(waitFor([&] { return flood->handshakes() > 50 && flood->opened() > 300; }, kStalledMs))
            << flood->handshakes() << " " << flood->opened();
        EXPECT_GE(newAddressWelcomes([&] { return flood->opened(); }, 20, 200), 9);
    }
}

// Strangers say hello at 3.5 a second, each from an address never seen
// before with a certificate of its own, and wait for the user, who answers
// each question a second after it is asked (turning the strangers down,
// letting the phones in): the 8 waiting places are full all along. A
// new phone pushed out of them is not turned away: it tries again a second
// later from its address and is asked ahead of the crowd, once six others
// have been on average since its first hello; once asked, its question
// stays until the user has answered it.
TEST_F(SyncStormTest, ANewPhoneIsAskedWhileStrangersComeFromFreshAddresses)
{
    constexpr int kKeys = 120, kPhones = 10;
    std::vector<PeerIdentity> keys;
    for (int i = 0; i < kKeys + kPhones; ++i)
        keys.push_back(*PeerIdentity::loadOrCreate(dir.filePath(QStringLiteral("fresh-%1").arg(i)), "Phone"));
    std::vector<QSslConfiguration> strangerKeys;
    for (int i = 0; i < kKeys; ++i)
        strangerKeys.push_back(bench::tlsFor(keys[std::size_t(i)]));
    QuestionCount questions(*controller, *transport);
    bench::FreshStrangers strangers(strangerKeys, transport->port(), 1000 / 3.5, 1);
    QObject scope; // goes first, and every connection below with it
    QObject::connect(controller.get(), &CompanionSyncController::admissionAsked, &scope, [&](const PeerInvitation &inv) {
        QTimer::singleShot(1000, &scope, [&, inv] { controller->answerAdmission(inv, inv.displayName != "Mallory"); });
    });
    // The waiting places are full.
    ASSERT_TRUE(waitFor([&] { return strangers.size() > 10; }, kStalledMs));

    QStringList others;
    int allOthers = 0;
    for (int p = 0; p < kPhones; ++p) {
        const QString fingerprint = certificateFingerprint(keys[std::size_t(kKeys + p)].certificate);
        RetryingPhone newPhone(keys[std::size_t(kKeys + p)], transport->port(),
                               QHostAddress(QStringLiteral("127.2.0.%1").arg(p + 1)));
        ASSERT_TRUE(spinUntil([&] { return newPhone.welcomed(); }, kStalledMs)) << "new phone " << p;
        newPhone.stay();
        others << QString::number(questions.before(fingerprint));
        allOthers += questions.before(fingerprint);
    }
    EXPECT_LE(allOthers, 6 * kPhones) << "others asked before each: " << others.join(' ').toStdString();
    EXPECT_GT(strangers.size(), 60); // the crowd did come
}

// In each of 10 rounds, a desktop just started meets strangers from 30
// addresses holding a place each, waiting for the user, who turns each down
// half a second after it is asked: they come back the moment they are
// closed, each with a certificate other than its last. As soon as they hold
// (the user has turned down the first two), the first new phone says hello
// from an address of its own: whatever strangers said hello before it, it
// is asked after the question on screen once three others have been on
// average (all that may wait, were it asked last).
TEST_F(SyncStormTest, TheFirstNewPhoneAmongStrangersThatHoldIsAskedSoon)
{
    constexpr int kRounds = 10, kAddresses = 30;
    std::vector<PeerIdentity> keys;
    for (int i = 0; i < 2 * kAddresses + kRounds; ++i)
        keys.push_back(*PeerIdentity::loadOrCreate(dir.filePath(QStringLiteral("hold-%1").arg(i)), "Phone"));
    std::vector<QSslConfiguration> strangerKeys;
    for (int i = 0; i < 2 * kAddresses; ++i)
        strangerKeys.push_back(bench::tlsFor(keys[std::size_t(i)]));
    QStringList others;
    int allOthers = 0;
    for (int round = 0; round < kRounds; ++round) {
        startDesktop();
        QuestionCount questions(*controller, *transport);
        QObject scope; // goes first, and every answer below with it
        int turnedDown = 0;
        QObject::connect(controller.get(), &CompanionSyncController::admissionAsked, &scope,
                         [&](const PeerInvitation &inv) {
                             if (inv.displayName == "Mallory")
                                 QTimer::singleShot(500, &scope, [&, inv] {
                                     controller->answerAdmission(inv, false);
                                     ++turnedDown;
                                 });
                         });
        bench::HoldingStrangers strangers(strangerKeys, floodSources(false, kAddresses, 2), transport->port());
        // They hold, and cycle: the user has turned down the first of them.
        ASSERT_TRUE(waitFor([&] { return turnedDown >= 2 && strangers.opened() > kAddresses + 10; }, kStalledMs))
            << turnedDown << " " << strangers.opened();

        const QString fingerprint = certificateFingerprint(keys[std::size_t(2 * kAddresses + round)].certificate);
        RetryingPhone newPhone(keys[std::size_t(2 * kAddresses + round)], transport->port(),
                               QHostAddress(QStringLiteral("127.0.3.%1").arg(round + 1)));
        ASSERT_TRUE(spinUntil([&] { return questions.asked(fingerprint); }, kStalledMs)) << "round " << round;
        others << QString::number(questions.before(fingerprint));
        allOthers += questions.before(fingerprint);
    }
    EXPECT_LE(allOthers, 3 * kRounds) << "others asked before the phone: " << others.join(' ').toStdString();
}

// Every storm at once: plain connections held from 1,000 addresses, 50
// addresses running whole TLS handshakes without end, and from 250
// addresses two each of: half ClientHellos, handshakes that then hold
// silent, hellos trickled a byte every 2 s, and hello lengths followed by
// nothing, every one opened again as soon as it is closed; meanwhile
// strangers say hello from fresh addresses and wait for the user, who turns
// each down a second after it is asked. That is more connections than the
// link can hold or take as fast as they come back; the admitted phone tries
// in turn from the address it joined from and from a new one, over a slow
// network there (its ClientHello in two pieces), the next once the storms
// have pressed on.
TEST_F(SyncStormTest, EveryStormAtOnceKeepsNeitherThePhoneOnItsAddressNorOnANewOneOut)
{
    // Each storm's connections are this process's own descriptors.
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 16384);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
    const int per = files.rlim_cur >= 8192 ? 250 : 60; // addresses per storm, as many as it may hold

    const QHostAddress kept(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(phoneWelcomed(kept)); // the address it joined from

    const QSslConfiguration mallory = bench::tlsFor(stranger);
    Flood plain(QHostAddress(QHostAddress::LocalHost), transport->port(), floodSources(false, 4 * per, 10), 1);
    Flood half(QHostAddress(QHostAddress::LocalHost), transport->port(), floodSources(false, per, 20), 2,
               bench::halfClientHello());
    HandshakeFlood handshakes(transport->port(), floodSources(false, floodAddresses(per / 5), 30), mallory);
    HandshakeFlood silent(transport->port(), floodSources(false, floodAddresses(per), 40), mallory, 2,
                          AfterHandshake::hold);
    HandshakeFlood trickle(transport->port(), floodSources(false, floodAddresses(per), 50), mallory, 2,
                           AfterHandshake::trickleHello);
    HandshakeFlood stall(transport->port(), floodSources(false, floodAddresses(per), 60), mallory, 2,
                         AfterHandshake::helloLength);

    std::vector<QSslConfiguration> keys;
    for (int i = 0; i < 20; ++i)
        keys.push_back(bench::tlsFor(*PeerIdentity::loadOrCreate(dir.filePath(QStringLiteral("fresh-%1").arg(i)), "Mallory")));
    bench::FreshStrangers strangers(keys, transport->port(), 1000 / 3.5, 1);
    QObject scope; // goes first, and every connection below with it
    QObject::connect(controller.get(), &CompanionSyncController::admissionAsked, &scope, [&](const PeerInvitation &inv) {
        QTimer::singleShot(1000, &scope, [&, inv] { controller->answerAdmission(inv, false); });
    });

    // The storms press on the link: its places are full and closed ones come back.
    const auto tls = [&] {
        return handshakes->handshakes() + silent->handshakes() + trickle->handshakes() + stall->handshakes();
    };
    ASSERT_TRUE(waitFor(
        [&] { return plain.dropped() > 4 * per && half.dropped() > per && tls() > per && strangers.size() > 10; },
        kStalledMs))
        << plain.dropped() << " " << half.dropped() << " " << tls() << " " << strangers.size();
    int onKept = 0, onNew = 0;
    for (int i = 0; i < 10; ++i) {
        const int before = plain.dropped() + half.dropped() + tls();
        onKept += phoneWelcomed(kept) ? 1 : 0;
        onNew += phoneWelcomed({}, 200) ? 1 : 0;
        EXPECT_TRUE(spinUntil([&] { return plain.dropped() + half.dropped() + tls() >= before + per / 5; }, kStalledMs))
            << "the storms stalled";
    }
    EXPECT_GE(onKept, 9);
    EXPECT_GE(onNew, 8);
}

} // namespace
