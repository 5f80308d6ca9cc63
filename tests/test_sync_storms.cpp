// The companion link under storms from many addresses, over real TLS on
// loopback: connections that hold a place short of a whole ClientHello or a
// whole hello never keep an admitted phone out, whatever address it comes
// from; a crowd of strangers from never-seen addresses never keeps a new
// phone from being asked, nor does pushing it out turn its address away; and
// every storm at once keeps the admitted phone out neither on its kept
// address nor on a new one.
// What the window does meanwhile is sync_bench's figure, not these tests'.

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

// Strangers saying hello at 3.5 a second, each from an address never seen
// before (127.1.x.y), with the first `kinds` of `keys` in turn, each waiting
// for the user.
class FreshStrangers {
public:
    FreshStrangers(const std::vector<PeerIdentity> &keys, std::size_t kinds, quint16 port)
    {
        QObject::connect(&m_crowd, &QTimer::timeout, &m_crowd, [this, &keys, kinds, port] {
            const std::size_t n = m_strangers.size();
            auto *c = m_strangers.emplace_back(std::make_unique<LoopbackCompanion>(&keys[n % kinds])).get();
            QObject::connect(&c->socket, &QSslSocket::encrypted, &c->socket, [c] { c->hello("Mallory"); });
            c->startConnecting(port, QHostAddress(QStringLiteral("127.1.%1.%2").arg(n / 250).arg(1 + n % 250)));
        });
        m_crowd.start(1000 / 3.5);
    }
    std::size_t size() const { return m_strangers.size(); }

private:
    std::vector<std::unique_ptr<LoopbackCompanion>> m_strangers;
    QTimer m_crowd; // goes first
};

// Strangers from each of `sources`, each holding one connection that says
// hello with a certificate other than its last one (two of `keys` to each
// address, in turn) and waits for the user, opened again the moment it is
// closed.
class HoldingStrangers {
public:
    HoldingStrangers(const std::vector<PeerIdentity> &keys, std::vector<QHostAddress> sources, quint16 port)
        : m_keys(keys), m_sources(std::move(sources)), m_tries(m_sources.size(), 0), m_port(port)
    {
        for (std::size_t i = 0; i < m_sources.size(); ++i)
            open(i);
    }
    std::size_t opened() const { return m_strangers.size(); }

private:
    void open(std::size_t i)
    {
        const std::size_t key = 2 * i + std::size_t(m_tries[i]++ % 2);
        auto *c = m_strangers.emplace_back(std::make_unique<LoopbackCompanion>(&m_keys[key])).get();
        QObject::connect(&c->socket, &QSslSocket::encrypted, &c->socket, [c] { c->hello("Mallory"); });
        QObject::connect(&c->socket, &QAbstractSocket::disconnected, &m_scope,
                         [this, i] { QTimer::singleShot(0, &m_scope, [this, i] { open(i); }); });
        c->startConnecting(m_port, m_sources[i]);
    }

    const std::vector<PeerIdentity> &m_keys;
    std::vector<QHostAddress> m_sources;
    std::vector<int> m_tries;
    quint16 m_port;
    std::vector<std::unique_ptr<LoopbackCompanion>> m_strangers;
    QObject m_scope; // goes first, and every connection's reopening with it
};

class SyncStormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        desktop = *PeerIdentity::loadOrCreate(dir.filePath("desktop"), "DULVO Desktop");
        phone = *PeerIdentity::loadOrCreate(dir.filePath("phone"), "Ann's iPhone");
        stranger = *PeerIdentity::loadOrCreate(dir.filePath("stranger"), "Mallory");
        trust = std::make_unique<PeerTrustStore>(dir.filePath("desktop/companion-peers.json"));
        startDesktop();
    }
    // The desktop's link and its controller, as the app starts them (again:
    // with nothing remembered of anyone, but the companions admitted).
    void startDesktop()
    {
        controller.reset();
        TlsPeerTransport::Options options;
        options.address = QHostAddress::LocalHost;
        options.displayName = QStringLiteral("Test Desktop");
        auto t = std::make_unique<TlsPeerTransport>(desktop, *trust, options, nullptr);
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
        const bool welcomed = welcomedBeforeClosed(ann, int(processorTimeBoundMs(15000)));
        ann.socket.abort();
        return welcomed;
    }

    // The admitted phone tries to join 10 times, each time from a new
    // address, half a second apart: how many times it was welcomed.
    int newAddressWelcomes(int gapMs = 0)
    {
        int welcomed = 0;
        for (int i = 0; i < 10; ++i) {
            welcomed += phoneWelcomed({}, gapMs) ? 1 : 0;
            spinUntil([] { return false; }, 500);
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

// 250 addresses hold two connections each that send half a TLS ClientHello
// and then nothing, each opened again the moment it is closed; the phone
// comes over a slow network, its ClientHello in two pieces 200 ms apart, so
// for a while it is no further on than the flood.
TEST_F(SyncStormTest, HalfClientHellosFromTwoHundredFiftyAddressesKeepNoPhoneOut)
{
    const QByteArray halfClientHello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    Flood flood(QHostAddress(QHostAddress::LocalHost), transport->port(), loopbackSources(250), 2, halfClientHello);
    // The places are full, and the flood comes back as it is closed.
    ASSERT_TRUE(waitFor([&] { return flood.dropped() > 500; }, 20000)) << flood.dropped();
    const int before = flood.dropped();
    EXPECT_GE(newAddressWelcomes(200), 9);
    EXPECT_GT(flood.dropped(), before + 500); // the flood did press on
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
                             loopbackSources(floodAddresses(100), after == AfterHandshake::trickleHello ? 1 : 2),
                             stranger, 2, after);
        ASSERT_TRUE(waitFor([&] { return flood.handshakes() > 50 && flood.opened() > 300; }, 20000))
            << flood.handshakes() << " " << flood.opened();
        const int before = flood.opened();
        EXPECT_GE(newAddressWelcomes(200), 9);
        EXPECT_GT(flood.opened(), before + 100); // the flood did press on
    }
}

// Strangers say hello at 3.5 a second, each from an address never seen
// before with a certificate of its own, and wait for the user, who answers
// each question a second after it is asked (turning the strangers down,
// letting the phones in): the 8 waiting places are full all along. A new
// phone pushed out of them is not turned away: it tries again a second later
// from its address and is asked ahead of the crowd; and once asked, its
// question stays until the user has answered it.
TEST_F(SyncStormTest, ANewPhoneIsAskedWhileStrangersComeFromFreshAddresses)
{
    constexpr int kKeys = 120, kPhones = 10;
    std::vector<PeerIdentity> keys;
    for (int i = 0; i < kKeys + kPhones; ++i)
        keys.push_back(*PeerIdentity::loadOrCreate(dir.filePath(QStringLiteral("fresh-%1").arg(i)), "Phone"));
    FreshStrangers strangers(keys, kKeys, transport->port());
    QObject scope; // goes first, and every connection below with it
    QObject::connect(controller.get(), &CompanionSyncController::admissionAsked, &scope, [&](const PeerInvitation &inv) {
        QTimer::singleShot(1000, &scope, [&, inv] { controller->answerAdmission(inv, inv.displayName != "Mallory"); });
    });
    // The waiting places are full.
    ASSERT_TRUE(waitFor([&] { return strangers.size() > 10; }, 20000));

    int joined = 0;
    for (int p = 0; p < kPhones; ++p) {
        const PeerIdentity &key = keys[std::size_t(kKeys + p)];
        const QString fingerprint = certificateFingerprint(key.certificate);
        RetryingPhone newPhone(key, transport->port(), QHostAddress(QStringLiteral("127.2.0.%1").arg(p + 1)));
        const auto asked = [&] {
            const auto current = controller->currentAdmission();
            return current && current->fingerprint == fingerprint;
        };
        if (spinUntil(asked, 30000) && newPhone.sinceHello().isValid() && newPhone.sinceHello().elapsed() <= 30000 &&
            spinUntil([&] { return !newPhone.connection().frames.isEmpty(); }, 5000) &&
            newPhone.connection().frameType(0) == "welcome") {
            ++joined;
            newPhone.stay();
        }
    }
    EXPECT_GE(joined, 9);
    EXPECT_GT(strangers.size(), 60u); // the crowd did come
}

// In each of 10 rounds, a desktop just started meets strangers from 30
// addresses holding a place each, waiting for the user, who turns each down
// a second after it is asked: they come back the moment they are closed,
// each with a certificate other than its last. As soon as they hold (the
// user has turned down the first two), the first new phone says hello from
// an address of its own: it is asked within 5 s of its hello, whatever
// strangers said hello before it.
TEST_F(SyncStormTest, TheFirstNewPhoneAmongStrangersThatHoldIsAskedWithinFiveSeconds)
{
    constexpr int kRounds = 10, kAddresses = 30;
    std::vector<PeerIdentity> keys;
    for (int i = 0; i < 2 * kAddresses + kRounds; ++i)
        keys.push_back(*PeerIdentity::loadOrCreate(dir.filePath(QStringLiteral("hold-%1").arg(i)), "Phone"));
    int askedSoon = 0;
    QStringList late;
    for (int round = 0; round < kRounds; ++round) {
        startDesktop();
        QObject scope; // goes first, and every answer below with it
        int turnedDown = 0;
        QObject::connect(controller.get(), &CompanionSyncController::admissionAsked, &scope,
                         [&](const PeerInvitation &inv) {
                             if (inv.displayName == "Mallory")
                                 QTimer::singleShot(1000, &scope, [&, inv] {
                                     controller->answerAdmission(inv, false);
                                     ++turnedDown;
                                 });
                         });
        HoldingStrangers strangers(keys, loopbackSources(kAddresses, 2), transport->port());
        // They hold, and cycle: the user has turned down the first of them.
        ASSERT_TRUE(waitFor([&] { return turnedDown >= 2 && strangers.opened() > kAddresses + 10; }, 30000))
            << turnedDown << " " << strangers.opened();

        const PeerIdentity &key = keys[std::size_t(2 * kAddresses + round)];
        const QString fingerprint = certificateFingerprint(key.certificate);
        RetryingPhone newPhone(key, transport->port(), QHostAddress(QStringLiteral("127.0.3.%1").arg(round + 1)));
        const auto asked = [&] {
            const auto current = controller->currentAdmission();
            return current && current->fingerprint == fingerprint;
        };
        if (spinUntil(asked, 30000) && newPhone.sinceHello().isValid() && newPhone.sinceHello().elapsed() <= 5000)
            ++askedSoon;
        else
            late << QStringLiteral("round %1: %2 ms")
                        .arg(round)
                        .arg(newPhone.sinceHello().isValid() ? newPhone.sinceHello().elapsed() : -1);
    }
    EXPECT_GE(askedSoon, 9) << late.join(", ").toStdString();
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
// network there (its ClientHello in two pieces).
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

    const QByteArray halfClientHello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    Flood plain(QHostAddress(QHostAddress::LocalHost), transport->port(), loopbackSources(4 * per, 10), 1);
    Flood half(QHostAddress(QHostAddress::LocalHost), transport->port(), loopbackSources(per, 20), 2, halfClientHello);
    HandshakeFlood handshakes(transport->port(), loopbackSources(floodAddresses(per / 5), 30), stranger);
    HandshakeFlood silent(transport->port(), loopbackSources(floodAddresses(per), 40), stranger, 2, AfterHandshake::hold);
    HandshakeFlood trickle(transport->port(), loopbackSources(floodAddresses(per), 50), stranger, 2,
                           AfterHandshake::trickleHello);
    HandshakeFlood stall(transport->port(), loopbackSources(floodAddresses(per), 60), stranger, 2,
                         AfterHandshake::helloLength);

    std::vector<PeerIdentity> keys;
    for (int i = 0; i < 20; ++i)
        keys.push_back(*PeerIdentity::loadOrCreate(dir.filePath(QStringLiteral("fresh-%1").arg(i)), "Mallory"));
    FreshStrangers strangers(keys, keys.size(), transport->port());
    QObject scope; // goes first, and every connection below with it
    QObject::connect(controller.get(), &CompanionSyncController::admissionAsked, &scope, [&](const PeerInvitation &inv) {
        QTimer::singleShot(1000, &scope, [&, inv] { controller->answerAdmission(inv, false); });
    });

    // The storms press on the link: its places are full and closed ones come back.
    const auto tls = [&] {
        return handshakes.handshakes() + silent.handshakes() + trickle.handshakes() + stall.handshakes();
    };
    ASSERT_TRUE(waitFor(
        [&] { return plain.dropped() > 4 * per && half.dropped() > per && tls() > per && strangers.size() > 10; },
        int(processorTimeBoundMs(30000))))
        << plain.dropped() << " " << half.dropped() << " " << tls() << " " << strangers.size();
    int onKept = 0, onNew = 0;
    for (int i = 0; i < 10; ++i) {
        onKept += phoneWelcomed(kept) ? 1 : 0;
        onNew += phoneWelcomed({}, 200) ? 1 : 0;
    }
    EXPECT_GE(onKept, 9);
    EXPECT_GE(onNew, 8);
}

} // namespace
