#include "Platform/TlsPeerTransport.h"

#include "Platform/Clock.h"
#include "Platform/DnsSdAdvertiser.h"
#include "Platform/PeerTrustStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QSysInfo>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <deque>

namespace dulvo {

namespace {

constexpr int kHeaderBytes = 4;
constexpr int kMaxNameLength = 63;

// A peer's own name, safe to show: control and format characters dropped,
// runs of spaces folded, at most 63 characters.
QString cleanName(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    for (const QChar ch : raw) {
        if (ch.isSpace()) {
            out.append(QChar(u' '));
            continue;
        }
        const auto cat = ch.category();
        if (cat == QChar::Other_Control || cat == QChar::Other_Format ||
            cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)
            continue;
        out.append(ch);
    }
    out = out.simplified();
    if (out.size() > kMaxNameLength) {
        int cut = kMaxNameLength;
        if (out.at(cut - 1).isHighSurrogate())
            --cut;
        out.truncate(cut);
    }
    return out.isEmpty() ? QStringLiteral("Unnamed companion") : out;
}

QByteArray controlFrame(const char *type, const QString &name = QString())
{
    QJsonObject o{{QStringLiteral("type"), QLatin1String(type)},
                  {QStringLiteral("protocol"), 1}};
    if (!name.isEmpty())
        o.insert(QStringLiteral("name"), name);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Errors that a self-signed peer certificate raises. The certificate is
// trusted by its fingerprint, not by a chain; any other error (none sent,
// expired, malformed) ends the handshake.
bool onlySelfSigned(const QList<QSslError> &errors)
{
    for (const QSslError &e : errors) {
        switch (e.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::HostNameMismatch:
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

QByteArray encodeFrame(const QByteArray &payload)
{
    QByteArray out;
    out.resize(kHeaderBytes);
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    out.append(payload);
    return out;
}

struct TlsPeerTransport::Connection {
    enum class Phase { hello, waitingForUser, admitted };
    QString id;
    QPointer<QSslSocket> socket;
    Phase phase = Phase::hello;
    QString name;
    QString fingerprint;
    QString invitationID;
    QTimer *helloTimer = nullptr;
    qint64 bodyLength = -1; // -1 while reading the header
    QByteArray body;
    // Frames waiting to be handed to the socket, the first one from `sentOfFirst`.
    std::deque<QByteArray> outbox;
    qsizetype sentOfFirst = 0;
};

TlsPeerTransport::TlsPeerTransport(PeerIdentity identity, PeerTrustStore &trust, Options options,
                                   std::unique_ptr<DnsSdAdvertiser> advertiser, QObject *parent)
    : PeerTransport(parent), m_identity(std::move(identity)), m_trust(trust),
      m_options(std::move(options)), m_advertiser(std::move(advertiser))
{
    if (m_options.displayName.isEmpty())
        m_options.displayName = defaultDisplayName();
    if (m_advertiser)
        connect(m_advertiser.get(), &DnsSdAdvertiser::stateChanged, this,
                &PeerTransport::discoveryProblemChanged);

    m_server = new QSslServer(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(m_identity.certificate);
    config.setPrivateKey(m_identity.privateKey);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer); // the companion must show a certificate
    config.setCaCertificates({});
    m_server->setSslConfiguration(config);
    m_server->setHandshakeTimeout(m_options.handshakeTimeoutMs);
    m_server->setMaxPendingConnections(m_options.maxWaitingConnections);

    connect(m_server, &QSslServer::startedEncryptionHandshake, this, [this](QSslSocket *s) {
        if (waitingCount() + m_handshaking >= m_options.maxWaitingConnections) {
            QTimer::singleShot(0, s, [s] {
                s->abort();
                s->deleteLater();
            });
            return;
        }
        // Counted until the handshake ends, either way.
        ++m_handshaking;
        auto *handshake = new QObject(s);
        connect(handshake, &QObject::destroyed, this, [this] { --m_handshaking; });
        connect(s, &QSslSocket::encrypted, handshake, [handshake] { handshake->deleteLater(); });
    });
    connect(m_server, &QSslServer::sslErrors, this,
            [](QSslSocket *s, const QList<QSslError> &errors) {
                if (onlySelfSigned(errors) && !s->peerCertificate().isNull())
                    s->ignoreSslErrors();
            });
    connect(m_server, &QSslServer::errorOccurred, this,
            [](QSslSocket *s, QAbstractSocket::SocketError) {
                // A client that does not speak TLS, or shows no usable
                // certificate, ends here.
                if (!s->isEncrypted()) {
                    s->abort();
                    s->deleteLater();
                }
            });
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this,
            &TlsPeerTransport::acceptPending);
}

TlsPeerTransport::TlsPeerTransport(PeerIdentity identity, std::unique_ptr<PeerTrustStore> trust,
                                   Options options, std::unique_ptr<DnsSdAdvertiser> advertiser,
                                   QObject *parent)
    : TlsPeerTransport(std::move(identity), *trust, std::move(options), std::move(advertiser), parent)
{
    m_ownedTrust = std::move(trust);
}

std::unique_ptr<PeerTransport> makeCompanionTransport()
{
    const QString name = TlsPeerTransport::defaultDisplayName();
    QString error;
    auto identity = PeerIdentity::loadOrCreate(PeerIdentity::defaultFolder(), name, &error);
    if (!identity)
        return std::make_unique<UnavailablePeerTransport>(
            QStringLiteral("Not visible nearby: no certificate (%1)").arg(error));
    TlsPeerTransport::Options options;
    options.displayName = name;
    return std::make_unique<TlsPeerTransport>(
        std::move(*identity), std::make_unique<PeerTrustStore>(PeerTrustStore::defaultPath()),
        std::move(options), std::make_unique<DnsSdAdvertiser>(QDBusConnection::systemBus()));
}

TlsPeerTransport::~TlsPeerTransport()
{
    for (auto &[id, c] : m_connections)
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->abort();
        }
}

QString TlsPeerTransport::defaultDisplayName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("DULVO Desktop") : host;
}

void TlsPeerTransport::startAdvertising()
{
    if (!m_server->isListening()) {
        if (!m_server->listen(m_options.address, m_options.port)) {
            m_listenProblem =
                QStringLiteral("Not visible nearby: cannot listen (%1)").arg(m_server->errorString());
            emit discoveryProblemChanged();
            return;
        }
        if (!m_listenProblem.isEmpty()) {
            m_listenProblem.clear();
            emit discoveryProblemChanged();
        }
    }
    if (m_advertiser)
        m_advertiser->publish(m_options.displayName, m_options.serviceType, m_server->serverPort(),
                              {QByteArrayLiteral("role=desktop")});
}

void TlsPeerTransport::stopAdvertising()
{
    if (m_advertiser)
        m_advertiser->withdraw();
    m_server->close();
}

bool TlsPeerTransport::isListening() const { return m_server->isListening(); }
quint16 TlsPeerTransport::port() const { return m_server->serverPort(); }

QString TlsPeerTransport::discoveryProblem() const
{
    if (!m_listenProblem.isEmpty())
        return m_listenProblem;
    return m_advertiser ? m_advertiser->problem() : QString();
}

void TlsPeerTransport::disconnectAll()
{
    auto connections = std::move(m_connections);
    m_connections.clear();
    m_order.clear();
    for (auto &[id, c] : connections) {
        if (c->socket) {
            c->socket->disconnect(this);
            c->socket->abort();
            c->socket->deleteLater();
        }
        if (c->phase == Connection::Phase::waitingForUser)
            emit invitationWithdrawn(c->invitationID);
    }
}

QString TlsPeerTransport::displayName(const QString &peer) const
{
    const auto it = m_connections.find(peer);
    return it == m_connections.end() ? QString() : it->second->name;
}

QString TlsPeerTransport::peerFingerprint(const QString &peer) const
{
    const auto it = m_connections.find(peer);
    return it == m_connections.end() ? QString() : it->second->fingerprint;
}

int TlsPeerTransport::waitingCount() const
{
    int n = 0;
    for (const auto &[id, c] : m_connections)
        if (c->phase != Connection::Phase::admitted)
            ++n;
    return n;
}

void TlsPeerTransport::acceptPending()
{
    while (m_server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
        if (socket)
            encrypted(socket);
    }
}

void TlsPeerTransport::encrypted(QSslSocket *socket)
{
    socket->setParent(this);
    const QString fingerprint = certificateFingerprint(socket->peerCertificate());
    if (fingerprint.isEmpty() || waitingCount() >= m_options.maxWaitingConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto c = std::make_unique<Connection>();
    c->id = QStringLiteral("peer-%1").arg(m_nextID++);
    c->socket = socket;
    c->fingerprint = fingerprint;
    c->helloTimer = new QTimer(socket);
    c->helloTimer->setSingleShot(true);
    const QString id = c->id;
    connect(c->helloTimer, &QTimer::timeout, this, [this, id] { close(id, false); });
    c->helloTimer->start(m_options.handshakeTimeoutMs);
    connect(socket, &QSslSocket::readyRead, this, [this, id] {
        const auto it = m_connections.find(id);
        if (it != m_connections.end())
            readFrames(*it->second);
    });
    // The socket is fed as it drains (see writeFrame).
    const auto pump = [this, id] {
        const auto it = m_connections.find(id);
        if (it != m_connections.end())
            flush(*it->second);
    };
    connect(socket, &QSslSocket::encryptedBytesWritten, this, pump);
    connect(socket, &QIODevice::bytesWritten, this, pump);
    connect(socket, &QAbstractSocket::disconnected, this, [this, id] { dropped(id); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, id](QAbstractSocket::SocketError) {
        if (m_connections.count(id))
            close(id, false);
    });
    Connection &ref = *c;
    m_connections.emplace(id, std::move(c));
    if (socket->bytesAvailable() > 0)
        readFrames(ref);
}

void TlsPeerTransport::readFrames(Connection &c)
{
    const QString id = c.id; // `c` may go away inside the loop
    while (true) {
        auto it = m_connections.find(id);
        if (it == m_connections.end() || !it->second->socket)
            return;
        Connection &conn = *it->second;
        QSslSocket *socket = conn.socket;
        const qint64 cap = conn.phase == Connection::Phase::admitted ? m_options.maxFrameBytes
                                                                     : m_options.maxHelloBytes;
        if (conn.bodyLength < 0) {
            if (socket->bytesAvailable() < kHeaderBytes)
                return;
            char header[kHeaderBytes];
            socket->read(header, kHeaderBytes);
            const qint64 length = qFromBigEndian<quint32>(header);
            if (length > cap) {
                const bool admitted = conn.phase == Connection::Phase::admitted;
                close(id, false);
                if (admitted)
                    emit frameRejected(id);
                return;
            }
            conn.bodyLength = length;
            conn.body.clear();
            conn.body.reserve(length);
        }
        const qint64 missing = conn.bodyLength - conn.body.size();
        if (missing > 0) {
            // Only what has arrived: read(n) would allocate all n bytes each time.
            const qint64 ready = std::min(missing, socket->bytesAvailable());
            if (ready <= 0)
                return;
            const qsizetype at = conn.body.size();
            conn.body.resize(at + ready);
            const qint64 got = socket->read(conn.body.data() + at, ready);
            conn.body.resize(at + std::max<qint64>(got, 0));
            if (conn.body.size() < conn.bodyLength)
                return;
        }
        QByteArray frame = std::move(conn.body);
        conn.body = QByteArray();
        conn.bodyLength = -1;
        switch (conn.phase) {
        case Connection::Phase::hello:
            handleHello(conn, frame);
            break;
        case Connection::Phase::waitingForUser:
            // Nothing may be sent before the user admits the peer.
            close(id, false);
            return;
        case Connection::Phase::admitted:
            emit frameReceived(id, frame);
            break;
        }
    }
}

void TlsPeerTransport::handleHello(Connection &c, const QByteArray &frame)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(frame, &error);
    const QJsonObject o = doc.object();
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        o.value(QLatin1String("type")).toString() != QLatin1String("hello") ||
        !o.value(QLatin1String("name")).isString()) {
        close(c.id, false);
        return;
    }
    c.name = cleanName(o.value(QLatin1String("name")).toString());
    if (m_trust.isAdmitted(c.fingerprint)) {
        admit(c);
        return;
    }
    c.phase = Connection::Phase::waitingForUser;
    c.invitationID = QStringLiteral("invitation-%1").arg(m_nextID++);
    // The user's answer has its own time limit; the peer waits for it.
    c.helloTimer->stop();
    emit invitationReceived({c.invitationID, c.name, c.fingerprint});
}

TlsPeerTransport::Connection *TlsPeerTransport::byInvitation(const QString &invitationID)
{
    for (auto &[id, c] : m_connections)
        if (c->phase == Connection::Phase::waitingForUser && c->invitationID == invitationID)
            return c.get();
    return nullptr;
}

void TlsPeerTransport::answerInvitation(const QString &invitationID, bool admitPeer)
{
    Connection *c = byInvitation(invitationID);
    if (!c)
        return;
    if (!admitPeer) {
        writeFrame(*c, controlFrame("declined"));
        close(c->id, true);
        return;
    }
    // Remembered for next time; when the file cannot be written the peer is
    // still admitted for this connection and asked about again next time.
    m_trust.remember(c->fingerprint, c->name, Clock::now());
    admit(*c);
}

void TlsPeerTransport::admit(Connection &c)
{
    const QString id = c.id;
    c.helloTimer->stop();
    c.phase = Connection::Phase::admitted;
    emit peerStateChanged(id, PeerState::connecting);
    if (!m_connections.count(id))
        return;
    writeFrame(c, controlFrame("welcome", m_options.displayName));
    m_order.append(id);
    emit peerStateChanged(id, PeerState::connected);
    const auto it = m_connections.find(id);
    if (it != m_connections.end() && it->second->socket &&
        it->second->socket->bytesAvailable() > 0)
        readFrames(*it->second);
}

bool TlsPeerTransport::send(const QStringList &peers, const QByteArray &frame)
{
    if (frame.size() > m_options.maxFrameBytes)
        return false;
    for (const QString &p : peers) {
        const auto it = m_connections.find(p);
        if (it == m_connections.end() || it->second->phase != Connection::Phase::admitted ||
            !it->second->socket || it->second->socket->state() != QAbstractSocket::ConnectedState)
            return false;
    }
    for (const QString &p : peers)
        writeFrame(*m_connections.at(p), frame);
    return true;
}

// A frame is handed to the socket a slice at a time, as the socket drains:
// given a large frame in one write, the TLS layer would encrypt it all at
// once into a buffer that grows by copying, taking seconds and a second and
// third copy of the frame. The frame itself is shared, not copied.
void TlsPeerTransport::writeFrame(Connection &c, const QByteArray &frame)
{
    if (!c.socket)
        return;
    QByteArray header(kHeaderBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(frame.size()), header.data());
    c.outbox.push_back(std::move(header));
    c.outbox.push_back(frame);
    flush(c);
}

void TlsPeerTransport::flush(Connection &c)
{
    constexpr qint64 kSlice = 256 * 1024;
    constexpr qint64 kWindow = 1024 * 1024; // plaintext and ciphertext waiting in the socket
    QSslSocket *socket = c.socket;
    while (socket && !c.outbox.empty()
           && socket->bytesToWrite() + socket->encryptedBytesToWrite() < kWindow) {
        const QByteArray &first = c.outbox.front();
        const qint64 n = std::min<qint64>(kSlice, first.size() - c.sentOfFirst);
        if (n > 0 && socket->write(first.constData() + c.sentOfFirst, n) != n)
            return; // the socket failed; errorOccurred closes the connection
        c.sentOfFirst += n;
        if (c.sentOfFirst >= first.size()) {
            c.outbox.pop_front();
            c.sentOfFirst = 0;
        }
    }
}

void TlsPeerTransport::close(const QString &id, bool graceful)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    QSslSocket *socket = it->second->socket;
    if (!socket) {
        dropped(id);
        return;
    }
    if (graceful) {
        // Lets a last frame ("declined") go out; disconnected() follows.
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            dropped(id);
        else
            QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
    } else {
        socket->abort(); // emits disconnected() only when it was connected
        dropped(id);
    }
}

void TlsPeerTransport::dropped(const QString &id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    std::unique_ptr<Connection> c = std::move(it->second);
    m_connections.erase(it);
    if (c->socket) {
        c->socket->disconnect(this);
        c->socket->deleteLater();
    }
    switch (c->phase) {
    case Connection::Phase::hello:
        break;
    case Connection::Phase::waitingForUser:
        emit invitationWithdrawn(c->invitationID);
        break;
    case Connection::Phase::admitted:
        m_order.removeAll(id);
        emit peerStateChanged(id, PeerState::notConnected);
        break;
    }
}

} // namespace dulvo
