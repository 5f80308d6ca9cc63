#pragma once

// The companion link over TCP with TLS (see docs/companion-protocol.md).
//
// The desktop listens; a companion connects, both sides show a self-signed
// certificate, and the companion's first frame names it ("hello"). A
// companion whose certificate fingerprint the user admitted before joins at
// once; any other is held, unread beyond its hello, until the user admits it
// by name and fingerprint (answerInvitation). Nothing is sent to it and
// nothing it sends is passed on before that. A frame is a 4-byte big-endian
// length and that many bytes of JSON; a length above the cap closes the
// connection.
//
// No peer can stop the listener: every connection is taken as it arrives
// (nothing waits in the kernel's queue, even out of descriptors) and costs
// no TLS work until its peer's whole ClientHello is in; every connection has
// its own deadlines (a short one for the TLS handshake, and one for the
// hello once the handshake is done);
// connections that have not said hello yet and those waiting for the user
// are capped, after they are taken, and one certificate holds at most one
// connection. The caps hold per source address too: an address connecting
// faster than its share is closed as it is accepted, before any TLS work;
// one address holds only a few connections before hello and one stranger
// waiting for the user. When the listener as a whole is full, a connection
// of the addresses holding the most makes room (of an address the cap has
// closed lately before one it has not: one short of a whole ClientHello,
// the one that sent the least of it first, else one from the address the
// cap closed most often lately, else the one waiting longest for its peer),
// never a companion already admitted, and an address an admitted companion
// connected from keeps its place: the trust store keeps those addresses
// with their companions, so they keep it from the app's start. When the
// strangers waiting for the user fill their places, the one of the lowest
// standing (PeerInvitation::Standing) makes room for the newest, never the
// question on screen, unless the newest stands lower; a stranger closed to
// make room is not turned away, and with the same certificate it comes back
// first. A certificate the user turned down is closed at once until the app
// quits. What is queued for a companion is its sender's to bound (one
// envelope on its way: CompanionSyncService), and framesSent says when it
// has gone; small frames already in are read a little ahead.
//
// The sockets, their TLS handshakes and all of the above run on a worker
// thread of the transport's own; the GUI thread sees only the signals of
// PeerTransport, queued, and keeps the remembered companions (PeerTrustStore
// is read and written on the GUI thread alone). So no flood costs the GUI
// thread more than the few events it passes on. That thread is a QThread of
// its own, not a WorkerThread: the sockets and their deadlines need an event
// loop that runs for the transport's whole life, which a WorkerThread's one
// work does not have (docs/architecture.md names it). When the system has no
// thread to give, the link does not listen, and says so in
// discoveryProblem().
//
// Three files: TlsPeerListener takes every connection as it arrives (the
// caps apply after); TlsPeerEngine (the private Engine) holds every
// connection on the worker, with the caps, the deadlines and the strangers'
// counts; TlsPeerTransport.cpp is the GUI thread's side.

#include "Platform/DnsSdAdvertiser.h"
#include "Platform/PeerIdentity.h"
#include "Platform/PeerTransport.h"

#include "Platform/PeerTrustStore.h"

#include <QHostAddress>
#include <QThread>

#include <atomic>
#include <deque>
#include <map>
#include <memory>

namespace dulvo {

class TlsPeerTransport : public PeerTransport {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress::Any;
        quint16 port = 0; // 0: any free port
        qint64 maxFrameBytes = qint64(256) << 20;
        qint64 maxHelloBytes = 4096;
        int helloDeadlineMs = 10000;      // from connecting to a whole hello, TLS handshake included
        int handshakeDeadlineMs = 4000;   // from connecting to the end of the TLS handshake
        int helloAfterHandshakeMs = 3000; // from the end of the TLS handshake to a whole hello
        int frameDeadlineMs = 30000;      // admitted: between bytes of a frame
        int idleDeadlineMs = 60000;       // admitted: since the last bytes either way
        int maxJoining = 64;              // before hello, in all; the address holding the most makes room
        int maxJoiningPerAddress = 8;     // before hello, from one address; a new one closes its oldest
        int maxAcceptsPerSecond = 20;     // from one address; beyond it a connection is closed at once
        int maxWaitingForUser = 8;        // after hello, until the user answers; others are closed
        int maxWaitingPerAddress = 1;     // strangers from one address waiting for the user
        int listenBacklog = 4096;         // connections the kernel holds until taken (at most net.core.somaxconn)
        QString displayName;              // this computer's name for companions
        QString serviceType = QStringLiteral("_dulvo-sync._tcp");
    };

    // `advertiser` may be null (no announcement, e.g. in tests); the
    // transport takes it over. `trust` must outlive the transport.
    TlsPeerTransport(PeerIdentity identity, PeerTrustStore &trust, Options options,
                     std::unique_ptr<DnsSdAdvertiser> advertiser, QObject *parent = nullptr);
    // The same, owning its trust store.
    TlsPeerTransport(PeerIdentity identity, std::unique_ptr<PeerTrustStore> trust, Options options,
                     std::unique_ptr<DnsSdAdvertiser> advertiser, QObject *parent = nullptr);
    ~TlsPeerTransport() override;

    static QString defaultDisplayName(); // the host name, else "DULVO Desktop"
    static constexpr int kProtocolVersion = 1; // the one version of the hello this desktop speaks

    void startAdvertising() override;
    void stopAdvertising() override;
    void disconnectAll() override;
    QStringList connectedPeers() const override { return m_order; }
    QString displayName(const QString &peer) const override;
    bool send(const QStringList &peers, const QByteArray &frame) override;
    QByteArray takeFrame(const QString &peer) override;
    void readNextFrame(const QString &peer) override;
    void answerInvitation(const QString &invitationID, bool admit) override;
    void dismissInvitation(const QString &invitationID) override;
    void invitationShown(const QString &invitationID) override;
    std::vector<PeerTrustStore::Entry> admittedPeers() const override { return m_trust.entries(); }
    bool forget(const QString &fingerprint) override;
    QString discoveryProblem() const override;

    bool isListening() const { return m_listening; }
    quint16 port() const { return m_port; }
    QString fingerprint() const { return certificateFingerprint(m_identity.certificate); }
    // Connections open now, in any phase (for tests and the benchmark).
    int connectionCount() const { return m_connectionCount.load(); }
    // Bytes of frames queued to companions that the link holds, not yet
    // handed to their sockets (for tests and the benchmark).
    qint64 queuedBytes() const { return m_queuedBytes.load(); }

private:
    class Engine;
    struct Peer {
        QString name;
        QString fingerprint;
    };
    struct Invitation {
        QString peer;
        QString name;
        QString fingerprint;
        bool answered = false;
    };
    // What the worker reports, run on the GUI thread.
    void handshakeDone(const QString &peer, const QString &fingerprint);
    void peerAdmitted(const QString &peer, const QString &name, const QString &fingerprint, const QString &address);
    void invitationOpened(const QString &peer, const PeerInvitation &invitation);
    void framesReady(const QString &peer, QList<QByteArray> frames);
    // Announces the first frame read ahead for `peer`, and the next as long
    // as the receiver is done with each at once (within a bound a turn).
    void announce(const QString &peer);
    void announceLater(const QString &peer); // on a turn of its own
    void frameGone(const QString &peer);
    void peerClosed(const QString &peer, const QString &invitationID, bool rejected, bool turnedAway);
    // Runs `work` on the worker, queued behind what is there.
    template <class Work> void onWorker(Work work);

    std::unique_ptr<PeerTrustStore> m_ownedTrust;
    PeerIdentity m_identity;
    PeerTrustStore &m_trust;
    Options m_options;
    std::unique_ptr<DnsSdAdvertiser> m_advertiser;
    QThread m_thread;
    Engine *m_engine = nullptr; // lives on m_thread (here, idle, when it could not start)
    bool m_hasThread = false;   // m_thread started
    bool m_listening = false;
    quint16 m_port = 0;
    QString m_listenProblem;
    std::atomic<int> m_connectionCount{0};
    std::atomic<qint64> m_queuedBytes{0};
    // Raised by disconnectAll: what the worker reported before is dropped.
    quint64 m_epoch = 0;
    std::map<QString, Peer> m_peers;      // admitted and connected
    QStringList m_order;                  // m_peers in the order they joined
    // Frames read from each admitted peer: the first is the one announced
    // (until readNextFrame), the rest were read ahead behind it.
    struct Inbox {
        std::deque<QByteArray> frames;
        bool announced = false;
        bool announcing = false; // inside announce(): the next is announced on its return
        bool again = false;      // done with inside announce(): announce the next
    };
    std::map<QString, Inbox> m_inboxes;
    std::map<QString, int> m_unsent; // frames queued by send() to each peer, not yet gone
    std::map<QString, Invitation> m_invitations; // by invitation id
};

// A transport for when the companion link cannot be set up at all (no
// certificate could be made): it never connects and says why.
class UnavailablePeerTransport : public PeerTransport {
    Q_OBJECT
public:
    explicit UnavailablePeerTransport(QString problem, QObject *parent = nullptr)
        : PeerTransport(parent), m_problem(std::move(problem)) {}
    void startAdvertising() override {}
    void stopAdvertising() override {}
    void disconnectAll() override {}
    QStringList connectedPeers() const override { return {}; }
    QString displayName(const QString &) const override { return {}; }
    bool send(const QStringList &, const QByteArray &) override { return false; }
    QByteArray takeFrame(const QString &) override { return {}; }
    void readNextFrame(const QString &) override {}
    void answerInvitation(const QString &, bool) override {}
    std::vector<PeerTrustStore::Entry> admittedPeers() const override { return {}; }
    bool forget(const QString &) override { return true; }
    QString discoveryProblem() const override { return m_problem; }

private:
    QString m_problem;
};

// The link as the app uses it: this computer's identity and remembered
// peers from the app data folder, announced through Avahi on the system bus,
// listening on every interface.
std::unique_ptr<PeerTransport> makeCompanionTransport();

// Encodes one frame: 4-byte big-endian length, then the bytes.
QByteArray encodeFrame(const QByteArray &payload);

} // namespace dulvo
