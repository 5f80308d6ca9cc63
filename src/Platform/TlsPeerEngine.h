#pragma once

// The companion link's worker (see TlsPeerTransport.h): every socket, its
// TLS handshake, the caps and the deadlines, on the link's own thread. Only
// TlsPeerTransport uses it.

#include "Platform/TlsPeerListener.h"
#include "Platform/TlsPeerTransport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSslConfiguration>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>

class QSocketNotifier;
class QSslSocket;

namespace dulvo {

// Everything that touches a socket, on the transport's worker thread. It
// reports to the transport on the GUI thread through report(); the
// transport asks it for work through onWorker().
class TlsPeerTransport::Engine : public QObject {
public:
    // `kept`: the addresses admitted companions connected from lately,
    // from the trust store, the latest first.
    Engine(TlsPeerTransport &owner, const Options &options, const PeerIdentity &identity, QStringList kept);
    static constexpr int kKeptAddresses = 16;
    ~Engine() override;

    bool listen(QString *error);
    void stopListening();
    quint16 port() const { return m_server->serverPort(); }

    // From the GUI thread, queued.
    void trusted(const QString &id, bool admitted);
    void answer(const QString &id, const QString &invitationID, bool admit);
    void dismiss(const QString &id, const QString &invitationID);
    void shown(const QString &id, const QString &invitationID);
    void readNext(const QString &id);
    void send(const QStringList &peers, const QByteArray &frame);
    void closeCertificate(const QString &fingerprint);
    void keepPlaces(QStringList kept) { m_companionAddresses = std::move(kept); }
    void abortAll(quint64 epoch);

private:
    struct Connection {
        // silent: taken, no whole TLS ClientHello heard yet (nothing, or a
        // part of it: `partial`), only its descriptor held; queued: its
        // ClientHello whole, waiting for its turn at a TLS handshake (still
        // only a descriptor); handshake: TLS under way; hello: waiting for the
        // first frame; waitingForUser: hello read, the user decides;
        // admitted: frames flow.
        enum class Phase { silent, queued, handshake, hello, waitingForUser, admitted };
        enum class Trust { unknown, admitted, stranger }; // the GUI thread's word on the certificate
        QString id;
        quint64 serial = 0; // order of arrival
        QString address;    // where it comes from
        qintptr descriptor = -1;
        QSocketNotifier *firstBytes = nullptr; // while silent: tells when its first bytes come
        QSslSocket *socket = nullptr;          // once they have come
        QTimer *deadline = nullptr; // the one deadline in force
        // Once admitted: the deadline runs from the last bytes either way, which
        // only note the time; the timer checks it when it fires.
        QElapsedTimer lastBytes;
        int deadlineMs = 0;
        qint64 acceptedAtMs = 0; // on the engine's clock
        qint64 progressAtMs = 0; // bytes last came or went, before hello (engine's clock)
        bool partial = false;    // silent: a ClientHello has begun to come, not whole yet
        int awaiting = 1;        // silent: bytes the notifier waits for (the socket's low-water mark)
        Phase phase = Phase::silent;
        Trust trust = Trust::unknown;
        bool helloRead = false; // a valid hello, waiting for the word on its certificate
        quint64 waitingSince = 0; // order of entering waitingForUser
        PeerInvitation::Standing standing = PeerInvitation::Standing::firstTime; // its address's, at hello
        bool shown = false;       // waitingForUser: the question on screen
        QString name;
        QString fingerprint;
        QString invitationID;
        qint64 bodyLength = -1; // -1 while reading the header
        QByteArray body;
        bool holding = false; // the receiver has frames: read nothing more
        // Frames waiting to be handed to the socket, the first one from
        // `sentOfFirst`; each frame's header is an item of its own.
        struct Outgoing {
            QByteArray bytes;
            bool told = false; // a frame of send(): the GUI thread hears when it has gone
        };
        std::deque<Outgoing> outbox;
        qsizetype sentOfFirst = 0;
    };
    using Phase = Connection::Phase;

    // Runs `report` on the GUI thread, unless disconnectAll came in between.
    template <class Report> void report(Report r)
    {
        QMetaObject::invokeMethod(
            &m_owner,
            [owner = &m_owner, epoch = m_epoch, r = std::move(r)]() mutable {
                if (owner->m_epoch == epoch)
                    r(*owner);
            },
            Qt::QueuedConnection);
    }

    void accepted(qintptr descriptor);
    void heard(const QString &id);
    void startHandshakes();
    void startHandshake(Connection &c);
    // Since when a connection not past its hello has waited for its peer
    // (now, while its bytes wait for us).
    qint64 stalledSince(const Connection &c) const;
    // Bytes come from its peer that wait unread in the system (all it has
    // sent, while silent).
    static int bytesIn(const Connection &c);
    // What a silent connection counts as having sent of its ClientHello, for the cap.
    int sentSoFar(const Connection &c) const;
    bool withinAcceptRate(const QString &address);
    void capJoining();
    bool keepsPlace(const QString &address) const { return m_companionAddresses.contains(address); }
    void encrypted(const QString &id);
    void readFrames(const QString &id);
    bool readHello(Connection &c, const QByteArray &frame);
    void decideHello(Connection &c);
    // What the link remembers of an address's strangers lately: how many it
    // dropped itself, how many were turned away, each fading by half every
    // 30 s; and the certificate of the last one it dropped.
    struct AddressHistory {
        double dropped = 0;
        double turnedAway = 0;
        qint64 atMs = 0;
        QString droppedFingerprint;
    };
    AddressHistory &history(const QString &address);
    void noteDropped(const Connection &c);
    void noteTurnedAway(const QString &address) { history(address).turnedAway += 1; }
    // The standing of `address` for a stranger showing `fingerprint`.
    PeerInvitation::Standing standing(const QString &address, const QString &fingerprint);
    void admit(Connection &c);
    void armDeadline(Connection &c);
    void deadlineReached(const QString &id);
    // Why a connection ends, as far as the GUI thread is concerned.
    enum class Ending { other, tooLarge, turnedAway };
    void close(const QString &id, bool graceful, Ending ending = Ending::other);
    // Lets go of the connection's socket (or descriptor) and its timer.
    void release(Connection &c, bool graceful);
    // Queues a frame; `told`: one of send(), whose going the GUI thread hears of.
    void writeFrame(Connection &c, const QByteArray &frame, bool told = false);
    // Reads on from a frame just read whole: the small frames already whole
    // behind it come along, within a bound.
    void readAhead(Connection &c, QList<QByteArray> &frames);
    void flush(Connection &c);
    Connection *find(const QString &id) const;

    TlsPeerTransport &m_owner;
    const Options m_options;
    QSslConfiguration m_tls;
    TlsPeerListener *m_server = nullptr;
    std::map<QString, std::unique_ptr<Connection>> m_connections;
    quint64 m_nextID = 1;
    quint64 m_epoch = 0;
    // Connections accepted from each address in its current one-second window.
    struct AcceptWindow {
        qint64 startMs = 0;
        int count = 0;
    };
    std::map<QString, AcceptWindow> m_acceptWindows;
    std::size_t m_acceptWindowsKept = 0; // windows left after they were last let go of
    std::map<QString, AddressHistory> m_histories;
    // A count for each address lately, fading by half every 30 s, and when
    // it last changed; kept for a few thousand addresses.
    static constexpr double kHistoryHalfLifeMs = 30000;
    struct Fading {
        double count = 0;
        qint64 atMs = 0;
    };
    using FadingCounts = QHash<QString, Fading>;
    double faded(const Fading &f) const;
    double lately(const FadingCounts &counts, const QString &address) const;
    void countOne(FadingCounts &counts, const QString &address);
    // Connections not past their hello that the cap in all closed, from each address.
    FadingCounts m_evictions;
    // TLS handshakes begun for each address.
    FadingCounts m_handshakesBegun;
    QTimer *m_handshakeTurn = nullptr; // begins queued handshakes, a few each time the loop comes round
    // Addresses admitted companions connected from (in this run or, as the
    // trust store remembers, before), the latest first.
    QStringList m_companionAddresses;
    QElapsedTimer m_uptime;
    // Fingerprints the user turned down since the app started (lower case).
    QSet<QString> m_declined;
};

} // namespace dulvo
