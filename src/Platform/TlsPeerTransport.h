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

#include "Platform/DnsSdAdvertiser.h"
#include "Platform/PeerIdentity.h"
#include "Platform/PeerTransport.h"

#include "Platform/PeerTrustStore.h"

#include <QHostAddress>
#include <QPointer>

#include <map>
#include <memory>

class QSslServer;
class QSslSocket;
class QTimer;

namespace dulvo {


class TlsPeerTransport : public PeerTransport {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress::Any;
        quint16 port = 0; // 0: any free port
        qint64 maxFrameBytes = qint64(256) << 20;
        qint64 maxHelloBytes = 4096;
        int handshakeTimeoutMs = 15000;   // TLS handshake and hello together
        int maxWaitingConnections = 4;    // handshaking or waiting for the user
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

    void startAdvertising() override;
    void stopAdvertising() override;
    void disconnectAll() override;
    QStringList connectedPeers() const override { return m_order; }
    QString displayName(const QString &peer) const override;
    bool send(const QStringList &peers, const QByteArray &frame) override;
    void answerInvitation(const QString &invitationID, bool admit) override;
    QString discoveryProblem() const override;

    bool isListening() const;
    quint16 port() const;
    QString fingerprint() const { return certificateFingerprint(m_identity.certificate); }
    QString peerFingerprint(const QString &peer) const;

private:
    struct Connection;
    void acceptPending();
    void encrypted(QSslSocket *socket);
    void readFrames(Connection &c);
    void handleHello(Connection &c, const QByteArray &frame);
    void admit(Connection &c);
    void close(const QString &id, bool graceful);
    void dropped(const QString &id);
    void writeFrame(Connection &c, const QByteArray &frame);
    void flush(Connection &c);
    Connection *byInvitation(const QString &invitationID);
    int waitingCount() const;

    std::unique_ptr<PeerTrustStore> m_ownedTrust;
    PeerIdentity m_identity;
    PeerTrustStore &m_trust;
    Options m_options;
    std::unique_ptr<DnsSdAdvertiser> m_advertiser;
    QSslServer *m_server = nullptr;
    QString m_listenProblem;
    std::map<QString, std::unique_ptr<Connection>> m_connections;
    QStringList m_order;
    int m_handshaking = 0;
    quint64 m_nextID = 1;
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
    void answerInvitation(const QString &, bool) override {}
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
