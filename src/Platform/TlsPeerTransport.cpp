#include "Platform/TlsPeerTransport.h"

#include "Platform/Clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QSysInfo>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <deque>
#include <utility>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace dulvo {

namespace {

constexpr int kHeaderBytes = 4;
constexpr int kMaxNameLength = 63;
// What a socket buffers beyond what we have read: the rest waits in the
// kernel, so a peer that sends faster than its frames are taken is slowed
// down instead of filling memory.
constexpr qint64 kSocketReadBuffer = qint64(1) << 20;
constexpr int kAcceptRetryMs = 200;
constexpr int kGracefulCloseMs = 2000;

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

// {"type":…,"protocol":1} and, when given, a "name" or "reason".
QByteArray controlFrame(const char *type, const QString &name = QString(),
                        const char *reason = nullptr)
{
    QJsonObject o{{QStringLiteral("type"), QLatin1String(type)},
                  {QStringLiteral("protocol"), TlsPeerTransport::kProtocolVersion}};
    if (!name.isEmpty())
        o.insert(QStringLiteral("name"), name);
    if (reason)
        o.insert(QStringLiteral("reason"), QLatin1String(reason));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The address a connection comes from, as text (IPv4 alike whether or not
// the listener speaks IPv6); empty when the system cannot say.
QString sourceAddress(qintptr descriptor)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&storage), &length) != 0)
        return {};
    QHostAddress address(reinterpret_cast<const sockaddr *>(&storage));
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    if (v4)
        address = QHostAddress(ipv4);
    return address.toString();
}

bool sameFingerprint(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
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
    // handshake: TLS under way; hello: waiting for the first frame;
    // waitingForUser: hello read, the user decides; admitted: frames flow.
    enum class Phase { handshake, hello, waitingForUser, admitted };
    QString id;
    quint64 serial = 0; // order of arrival
    QString address;    // where it comes from
    QSslSocket *socket = nullptr;
    QTimer *deadline = nullptr; // the one deadline in force (a child of the socket)
    // Once admitted: the deadline runs from the last bytes either way, which
    // only note the time; the timer checks it when it fires.
    QElapsedTimer lastBytes;
    int deadlineMs = 0;
    Phase phase = Phase::handshake;
    QString name;
    QString fingerprint;
    QString invitationID;
    qint64 bodyLength = -1; // -1 while reading the header
    QByteArray body;
    QByteArray ready;     // a whole frame, until the receiver takes it
    bool holding = false; // the receiver has a frame: read nothing more
    // Frames waiting to be handed to the socket, the first one from `sentOfFirst`.
    std::deque<QByteArray> outbox;
    qsizetype sentOfFirst = 0;
};

// Takes each connection as the kernel hands it over and gives it to the
// transport at once: nothing waits in the server's queue of pending
// connections, so no number of stalled peers can make it stop accepting.
// QTcpServer only listens: its own accepting is paused, and a notifier of
// ours takes at most a few connections each time the loop comes round, so
// a flood that reconnects as fast as it is closed never keeps the thread
// in one long run of accepts.
class TlsPeerTransport::Listener : public QTcpServer {
public:
    explicit Listener(TlsPeerTransport &owner) : QTcpServer(&owner), m_owner(owner) {}

    bool start(const QHostAddress &address, quint16 port)
    {
        if (!listen(address, port))
            return false;
        pauseAccepting();
        m_notifier = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { acceptSome(); });
        return true;
    }
    void stop()
    {
        delete m_notifier;
        m_notifier = nullptr;
        close();
    }

protected:
    void incomingConnection(qintptr descriptor) override { m_owner.accepted(descriptor); }

private:
    static constexpr int kAcceptsPerTurn = 16;

    void acceptSome()
    {
        for (int i = 0; i < kAcceptsPerTurn && m_notifier; ++i) {
            const int fd = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                m_owner.accepted(fd);
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors (or another resource): take up again
                // shortly, once deadlines have closed some connections.
                m_notifier->setEnabled(false);
                QTimer::singleShot(kAcceptRetryMs, this, [this] {
                    if (m_notifier)
                        m_notifier->setEnabled(true);
                });
            }
            return;
        }
    }

    TlsPeerTransport &m_owner;
    QSocketNotifier *m_notifier = nullptr;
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

    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setLocalCertificate(m_identity.certificate);
    m_tls.setPrivateKey(m_identity.privateKey);
    m_tls.setProtocol(QSsl::TlsV1_2OrLater);
    m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer); // the companion must show a certificate
    m_tls.setCaCertificates({});

    m_uptime.start();
    m_server = new Listener(*this);
    m_server->setListenBacklogSize(m_options.listenBacklog);
    // Out of descriptors (or another resource), the server pauses: it takes
    // up again shortly, once deadlines have closed some connections.
    connect(m_server, &QTcpServer::acceptError, this, [this] {
        QTimer::singleShot(kAcceptRetryMs, m_server, [server = m_server] {
            if (server->isListening())
                server->resumeAccepting();
        });
    });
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
    for (auto &[id, c] : m_connections) {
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
        if (!m_server->start(m_options.address, m_options.port)) {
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
    m_server->stop();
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
        c->socket->disconnect(this);
        c->socket->abort();
        c->socket->deleteLater();
        if (c->phase == Connection::Phase::waitingForUser)
            emit invitationWithdrawn(c->invitationID);
        else if (c->phase == Connection::Phase::admitted)
            m_trust.markSeen(c->fingerprint, Clock::now());
    }
}

TlsPeerTransport::Connection *TlsPeerTransport::find(const QString &id) const
{
    const auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second.get();
}

QString TlsPeerTransport::displayName(const QString &peer) const
{
    const Connection *c = find(peer);
    return c ? c->name : QString();
}

QString TlsPeerTransport::peerFingerprint(const QString &peer) const
{
    const Connection *c = find(peer);
    return c ? c->fingerprint : QString();
}

bool TlsPeerTransport::withinAcceptRate(const QString &address)
{
    const qint64 now = m_uptime.elapsed();
    if (m_acceptWindows.size() > 1024)
        std::erase_if(m_acceptWindows, [now](const auto &w) { return now - w.second.startMs >= 1000; });
    AcceptWindow &w = m_acceptWindows[address];
    if (now - w.startMs >= 1000)
        w = AcceptWindow{now, 0};
    if (w.count >= m_options.maxAcceptsPerSecond)
        return false;
    ++w.count;
    return true;
}

void TlsPeerTransport::accepted(qintptr descriptor)
{
    // An address over its rate costs an accept and a close, nothing more.
    const QString address = sourceAddress(descriptor);
    if (!withinAcceptRate(address)) {
        ::close(int(descriptor));
        return;
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    socket->setSslConfiguration(m_tls);
    socket->setReadBufferSize(kSocketReadBuffer);

    auto c = std::make_unique<Connection>();
    c->serial = m_nextID++;
    c->id = QStringLiteral("peer-%1").arg(c->serial);
    c->address = address;
    c->socket = socket;
    c->deadline = new QTimer(socket);
    c->deadline->setSingleShot(true);
    const QString id = c->id;
    connect(c->deadline, &QTimer::timeout, this, [this, id] { deadlineReached(id); });
    connect(socket, &QSslSocket::sslErrors, this, [socket](const QList<QSslError> &errors) {
        // Trusted by fingerprint, not by a chain; any other error (no
        // certificate, expired, malformed) ends the handshake.
        if (onlySelfSigned(errors) && !socket->peerCertificate().isNull())
            socket->ignoreSslErrors();
    });
    connect(socket, &QSslSocket::encrypted, this, [this, id] { encrypted(id); });
    connect(socket, &QSslSocket::readyRead, this, [this, id] { readFrames(id); });
    // The socket is fed as it drains (see writeFrame); bytes leaving count
    // as an exchange.
    const auto pump = [this, id] {
        if (Connection *conn = find(id)) {
            flush(*conn);
            armDeadline(*conn);
        }
    };
    connect(socket, &QSslSocket::encryptedBytesWritten, this, pump);
    connect(socket, &QIODevice::bytesWritten, this, pump);
    connect(socket, &QAbstractSocket::disconnected, this, [this, id] { close(id, false); });
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [this, id](QAbstractSocket::SocketError) { close(id, false); });
    // Handshake and hello together have one deadline from now.
    c->deadline->start(m_options.helloDeadlineMs);
    m_connections.emplace(id, std::move(c));

    capJoining(address);
    if (find(id))
        socket->startServerEncryption();
}

// Too many peers that have not said hello: from one address, its oldest
// makes room, so the newest always gets its chance; in all, the oldest of
// the address holding the most. A companion already admitted that is still
// saying hello is never the one to go.
void TlsPeerTransport::capJoining(const QString &address)
{
    for (;;) {
        std::map<QString, std::vector<std::pair<quint64, QString>>> joining;
        int total = 0;
        for (const auto &[cid, conn] : m_connections) {
            if (conn->phase != Connection::Phase::handshake && conn->phase != Connection::Phase::hello)
                continue;
            ++total;
            if (conn->phase == Connection::Phase::hello && m_trust.isAdmitted(conn->fingerprint))
                continue;
            joining[conn->address].emplace_back(conn->serial, cid);
        }
        const std::vector<std::pair<quint64, QString>> *from = nullptr;
        const auto own = joining.find(address);
        if (own != joining.end() && int(own->second.size()) > m_options.maxJoiningPerAddress) {
            from = &own->second;
        } else if (total > m_options.maxJoining) {
            for (const auto &[a, list] : joining)
                if (!from || list.size() > from->size())
                    from = &list;
        }
        if (!from || from->empty())
            return;
        close(std::min_element(from->begin(), from->end())->second, false);
    }
}

void TlsPeerTransport::encrypted(const QString &id)
{
    Connection *c = find(id);
    if (!c)
        return;
    c->fingerprint = certificateFingerprint(c->socket->peerCertificate());
    if (c->fingerprint.isEmpty() || m_declined.contains(c->fingerprint.toLower())) {
        close(id, false);
        return;
    }
    // One connection per certificate: a new one takes the place of the old
    // (a phone that changed networks comes back at once).
    QStringList older;
    for (const auto &[other, conn] : m_connections)
        if (other != id && conn->phase != Connection::Phase::handshake &&
            sameFingerprint(conn->fingerprint, c->fingerprint))
            older.append(other);
    for (const QString &other : older)
        close(other, false);
    c->phase = Connection::Phase::hello;
    readFrames(id);
}

// Bytes came or went: the admitted peer's deadline starts again, a frame's
// when one is under way, else the idle one. A large transfer does this
// thousands of times, so it only notes the time.
void TlsPeerTransport::armDeadline(Connection &c)
{
    // Before admission the hello deadline holds; a peer waiting for the
    // user waits as long as the question does.
    if (c.phase != Connection::Phase::admitted)
        return;
    if (c.holding) {
        c.deadline->stop();
        return;
    }
    const bool midFrame = c.bodyLength >= 0 || c.socket->bytesAvailable() > 0;
    c.deadlineMs = midFrame ? m_options.frameDeadlineMs : m_options.idleDeadlineMs;
    c.lastBytes.start();
    if (!c.deadline->isActive() || c.deadline->remainingTime() > c.deadlineMs)
        c.deadline->start(c.deadlineMs);
}

void TlsPeerTransport::deadlineReached(const QString &id)
{
    Connection *c = find(id);
    if (!c)
        return;
    if (c->phase == Connection::Phase::admitted) {
        const qint64 left = c->deadlineMs - c->lastBytes.elapsed();
        if (left > 0) {
            c->deadline->start(int(left));
            return;
        }
    }
    close(id, false);
}

void TlsPeerTransport::readFrames(const QString &id)
{
    // The connection may go away inside the loop: it is looked up each time.
    while (Connection *c = find(id)) {
        QSslSocket *socket = c->socket;
        switch (c->phase) {
        case Connection::Phase::handshake:
            return;
        case Connection::Phase::waitingForUser:
            // Nothing may be sent before the user admits the peer.
            if (socket->bytesAvailable() > 0)
                close(id, false);
            return;
        case Connection::Phase::hello:
        case Connection::Phase::admitted:
            break;
        }
        if (c->holding)
            return;
        const bool admitted = c->phase == Connection::Phase::admitted;
        if (c->bodyLength < 0) {
            if (socket->bytesAvailable() < kHeaderBytes) {
                armDeadline(*c);
                return;
            }
            char header[kHeaderBytes];
            socket->read(header, kHeaderBytes);
            const qint64 length = qFromBigEndian<quint32>(header);
            if (length > (admitted ? m_options.maxFrameBytes : m_options.maxHelloBytes)) {
                close(id, false);
                if (admitted)
                    emit frameRejected(id);
                return;
            }
            c->bodyLength = length;
            c->body = QByteArray();
            c->body.reserve(length);
        }
        const qint64 missing = c->bodyLength - c->body.size();
        if (missing > 0) {
            // Only what has arrived: read(n) would allocate all n bytes each time.
            const qint64 ready = std::min(missing, socket->bytesAvailable());
            if (ready > 0) {
                const qsizetype at = c->body.size();
                c->body.resize(at + ready);
                const qint64 got = socket->read(c->body.data() + at, ready);
                c->body.resize(at + std::max<qint64>(got, 0));
            }
            if (c->body.size() < c->bodyLength) {
                armDeadline(*c);
                return;
            }
        }
        QByteArray frame = std::exchange(c->body, QByteArray());
        c->bodyLength = -1;
        if (!admitted) {
            handleHello(*c, frame);
            continue;
        }
        // Handed over whole; the next frame waits until this one is done with.
        c->ready = std::move(frame);
        c->holding = true;
        c->deadline->stop();
        emit frameReceived(id);
        return;
    }
}

QByteArray TlsPeerTransport::takeFrame(const QString &peer)
{
    Connection *c = find(peer);
    return c ? std::exchange(c->ready, QByteArray()) : QByteArray();
}

void TlsPeerTransport::readNextFrame(const QString &peer)
{
    Connection *c = find(peer);
    if (!c || !c->holding)
        return;
    c->holding = false;
    c->ready = QByteArray();
    armDeadline(*c);
    // What the socket holds already raises no new readyRead.
    QMetaObject::invokeMethod(this, [this, peer] { readFrames(peer); }, Qt::QueuedConnection);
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
    const QJsonValue protocol = o.value(QLatin1String("protocol"));
    if (!protocol.isDouble() || protocol.toInteger(-1) != kProtocolVersion) {
        writeFrame(c, controlFrame("refused", QString(), "protocol"));
        close(c.id, true);
        return;
    }
    c.name = cleanName(o.value(QLatin1String("name")).toString());
    if (m_trust.isAdmitted(c.fingerprint)) {
        admit(c);
        return;
    }
    int waiting = 0, waitingHere = 0;
    for (const auto &[id, conn] : m_connections)
        if (conn->phase == Connection::Phase::waitingForUser) {
            ++waiting;
            if (conn->address == c.address)
                ++waitingHere;
        }
    if (waiting >= m_options.maxWaitingForUser || waitingHere >= m_options.maxWaitingPerAddress) {
        close(c.id, false);
        return;
    }
    c.phase = Connection::Phase::waitingForUser;
    c.invitationID = QStringLiteral("invitation-%1").arg(m_nextID++);
    // The user's answer has its own time limit; the peer waits for it.
    c.deadline->stop();
    emit invitationReceived({c.invitationID, c.name, c.fingerprint, c.address});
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
        // Asked once: until the app starts again, it is not asked about again.
        m_declined.insert(c->fingerprint.toLower());
        writeFrame(*c, controlFrame("declined"));
        close(c->id, true);
        return;
    }
    // Remembered for next time; when the file cannot be written the peer is
    // still admitted for this connection and asked about again next time.
    m_trust.remember(c->fingerprint, c->name, Clock::now());
    admit(*c);
}

void TlsPeerTransport::dismissInvitation(const QString &invitationID)
{
    if (Connection *c = byInvitation(invitationID)) {
        writeFrame(*c, controlFrame("declined"));
        close(c->id, true);
    }
}

void TlsPeerTransport::admit(Connection &c)
{
    const QString id = c.id;
    c.phase = Connection::Phase::admitted;
    m_trust.markSeen(c.fingerprint, Clock::now());
    emit peerStateChanged(id, PeerState::connecting);
    Connection *conn = find(id);
    if (!conn)
        return;
    writeFrame(*conn, controlFrame("welcome", m_options.displayName));
    m_order.append(id);
    emit peerStateChanged(id, PeerState::connected);
    emit admittedPeersChanged();
    if ((conn = find(id)))
        armDeadline(*conn);
}

bool TlsPeerTransport::forget(const QString &fingerprint)
{
    if (!m_trust.forget(fingerprint))
        return false;
    QStringList ids;
    for (const auto &[id, c] : m_connections)
        if (sameFingerprint(c->fingerprint, fingerprint))
            ids.append(id);
    for (const QString &id : ids)
        close(id, false);
    emit admittedPeersChanged();
    return true;
}

bool TlsPeerTransport::send(const QStringList &peers, const QByteArray &frame)
{
    if (frame.size() > m_options.maxFrameBytes)
        return false;
    for (const QString &p : peers) {
        const Connection *c = find(p);
        if (!c || c->phase != Connection::Phase::admitted ||
            c->socket->state() != QAbstractSocket::ConnectedState)
            return false;
    }
    for (const QString &p : peers)
        writeFrame(*find(p), frame);
    return true;
}

// A frame is handed to the socket a slice at a time, as the socket drains:
// given a large frame in one write, the TLS layer would encrypt it all at
// once into a buffer that grows by copying, taking seconds and a second and
// third copy of the frame. The frame itself is shared, not copied.
void TlsPeerTransport::writeFrame(Connection &c, const QByteArray &frame)
{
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
    while (!c.outbox.empty() && socket->bytesToWrite() + socket->encryptedBytesToWrite() < kWindow) {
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
    std::unique_ptr<Connection> c = std::move(it->second);
    m_connections.erase(it);

    // The socket is let go of first, so nothing it emits comes back here.
    QSslSocket *socket = c->socket;
    socket->disconnect(this);
    c->deadline->stop();
    if (graceful && socket->state() == QAbstractSocket::ConnectedState) {
        // A last frame ("declined") still goes out; the socket goes once closed.
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kGracefulCloseMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->disconnectFromHost();
    } else {
        socket->abort();
        socket->deleteLater();
    }

    switch (c->phase) {
    case Connection::Phase::handshake:
    case Connection::Phase::hello:
        break;
    case Connection::Phase::waitingForUser:
        emit invitationWithdrawn(c->invitationID);
        break;
    case Connection::Phase::admitted:
        m_order.removeAll(id);
        m_trust.markSeen(c->fingerprint, Clock::now());
        emit peerStateChanged(id, PeerState::notConnected);
        emit admittedPeersChanged();
        break;
    }
}

} // namespace dulvo
