#include "Platform/TlsPeerEngine.h"

#include "Platform/TlsPeerListener.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include <cerrno>

#include <poll.h>
#include <sys/ioctl.h>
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

namespace {
constexpr int kHandshakesPerTurn = 2;
constexpr unsigned char kTlsHandshakeRecord = 0x16;
constexpr int kTlsRecordHeader = 5;
constexpr int kTlsLongestRecord = kTlsRecordHeader + (1 << 14); // TLS allows no longer plaintext record
} // namespace

TlsPeerTransport::Engine::Engine(TlsPeerTransport &owner, const Options &options, const PeerIdentity &identity,
                                 QStringList kept)
    : m_owner(owner), m_options(options), m_companionAddresses(std::move(kept))
{
    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setLocalCertificate(identity.certificate);
    m_tls.setPrivateKey(identity.privateKey);
    m_tls.setProtocol(QSsl::TlsV1_2OrLater);
    m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer); // the companion must show a certificate
    m_tls.setCaCertificates({});

    m_uptime.start();
    m_handshakeTurn = new QTimer(this);
    m_handshakeTurn->setInterval(0);
    connect(m_handshakeTurn, &QTimer::timeout, this, &Engine::startHandshakes);
    m_server = new TlsPeerListener(
        this, [this](qintptr descriptor) { accepted(descriptor); }, [this] { capJoining(); });
    m_server->setListenBacklogSize(m_options.listenBacklog);
}

TlsPeerTransport::Engine::~Engine()
{
    for (auto &[id, c] : m_connections)
        release(*c, false);
    m_owner.m_connectionCount -= int(m_connections.size());
}

bool TlsPeerTransport::Engine::listen(QString *error)
{
    if (m_server->isListening())
        return true;
    if (m_server->start(m_options.address, m_options.port))
        return true;
    *error = m_server->errorString();
    return false;
}

void TlsPeerTransport::Engine::stopListening() { m_server->stop(); }

TlsPeerTransport::Engine::Connection *TlsPeerTransport::Engine::find(const QString &id) const
{
    const auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second.get();
}

void TlsPeerTransport::Engine::abortAll(quint64 epoch)
{
    m_epoch = epoch;
    auto connections = std::move(m_connections);
    m_connections.clear();
    m_owner.m_connectionCount -= int(connections.size());
    for (auto &[id, c] : connections)
        release(*c, false);
}

bool TlsPeerTransport::Engine::withinAcceptRate(const QString &address)
{
    const qint64 now = m_uptime.elapsed();
    // Windows over are let go of whenever the map has doubled since the
    // last time: a flood from many addresses costs no walk of it per connection.
    if (m_acceptWindows.size() > std::max<std::size_t>(1024, 2 * m_acceptWindowsKept)) {
        std::erase_if(m_acceptWindows, [now](const auto &w) { return now - w.second.startMs >= 1000; });
        m_acceptWindowsKept = m_acceptWindows.size();
    }
    AcceptWindow &w = m_acceptWindows[address];
    if (now - w.startMs >= 1000)
        w = AcceptWindow{now, 0};
    if (w.count >= m_options.maxAcceptsPerSecond)
        return false;
    ++w.count;
    return true;
}

// A connection taken costs little until its peer sends something: its
// descriptor and a notifier, no TLS. The caps are applied to it at once.
void TlsPeerTransport::Engine::accepted(qintptr descriptor)
{
    // An address over its rate costs an accept and a close, nothing more.
    const QString address = sourceAddress(descriptor);
    if (!withinAcceptRate(address)) {
        ::close(int(descriptor));
        return;
    }
    auto c = std::make_unique<Connection>();
    c->serial = m_nextID++;
    c->id = QStringLiteral("peer-%1").arg(c->serial);
    c->address = address;
    c->descriptor = descriptor;
    c->acceptedAtMs = c->progressAtMs = m_uptime.elapsed();
    const QString id = c->id;
    c->deadline = new QTimer(this);
    c->deadline->setSingleShot(true);
    connect(c->deadline, &QTimer::timeout, this, [this, id] { deadlineReached(id); });
    // The TLS handshake has a short deadline of its own from now, within
    // the one of handshake and hello together.
    c->deadline->start(std::min(m_options.handshakeDeadlineMs, m_options.helloDeadlineMs));
    c->firstBytes = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(c->firstBytes, &QSocketNotifier::activated, this, [this, id] { heard(id); });
    m_connections.emplace(id, std::move(c));
    ++m_owner.m_connectionCount;
}

// The peer has sent its first bytes (a TLS ClientHello, if it speaks TLS)
// or gone. Once the first TLS record (the ClientHello) is in whole, the
// connection waits for its turn at a TLS handshake (see startHandshakes);
// until then it stays silent, costing no TLS work and holding its place as
// loosely as one that sent nothing (a peer that sends half a ClientHello and
// holds is no further on than one that sends nothing). Meanwhile the socket's
// low-water mark is the record's length, so the notifier fires again as soon
// as the whole record is in (or the peer goes), and not before: a ClientHello
// that comes in pieces is known whole the moment its last piece arrives.
void TlsPeerTransport::Engine::heard(const QString &id)
{
    Connection *c = find(id);
    if (!c || c->phase != Phase::silent)
        return;
    const int fd = int(c->descriptor);
    unsigned char head[kTlsRecordHeader] = {};
    const ssize_t peeked = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return; // nothing yet after all
    if (peeked <= 0 || head[0] != kTlsHandshakeRecord) {
        close(id, false); // gone before it said anything, or it does not speak TLS
        return;
    }
    int available = 0;
    if (::ioctl(fd, FIONREAD, &available) != 0)
        available = 0;
    const int record = peeked < kTlsRecordHeader ? kTlsRecordHeader : kTlsRecordHeader + (head[3] << 8 | head[4]);
    if (record > kTlsLongestRecord) {
        close(id, false); // longer than any TLS record: not a ClientHello
        return;
    }
    if (available < record) {
        pollfd hangUp{fd, POLLRDHUP, 0};
        if (::poll(&hangUp, 1, 0) > 0 && (hangUp.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
            close(id, false); // it will send no more: its ClientHello is never whole
            return;
        }
        if (!c->partial) {
            c->partial = true;
            c->progressAtMs = m_uptime.elapsed();
        }
        if (c->awaiting != record) {
            if (::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &record, sizeof record) != 0) {
                close(id, false);
                return;
            }
            c->awaiting = record;
        }
        return;
    }
    // The bytes stay unread until the handshake, which reads as usual.
    c->firstBytes->setEnabled(false);
    if (c->awaiting != 1) {
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one);
        c->awaiting = 1;
    }
    c->partial = false;
    c->progressAtMs = m_uptime.elapsed();
    c->phase = Phase::queued;
    if (!m_handshakeTurn->isActive())
        m_handshakeTurn->start();
}

// A TLS handshake is the dearest thing a stranger can make this thread do,
// and a flood can ask for them faster than any processor can give them. So
// the handshakes waiting begin a few each time the loop comes round, between
// which the listener takes what waits for it; and the connection likeliest
// to be a companion's goes first: one from an address an admitted companion
// connected from, then one from the address that has cost the fewest
// handshakes lately (a phone on a new address has cost none, a flood's
// addresses one each time they come back), the oldest of a tie.
void TlsPeerTransport::Engine::startHandshakes()
{
    for (int begun = 0; begun < kHandshakesPerTurn; ++begun) {
        Connection *next = nullptr;
        double nextCost = 0;
        for (const auto &[id, c] : m_connections) {
            if (c->phase != Phase::queued)
                continue;
            const double cost = keepsPlace(c->address) ? -1 : lately(m_handshakesBegun, c->address);
            if (!next || cost < nextCost - 0.5 || (std::abs(cost - nextCost) < 0.5 && c->serial < next->serial)) {
                next = c.get();
                nextCost = cost;
            }
        }
        if (!next) {
            m_handshakeTurn->stop();
            return;
        }
        countOne(m_handshakesBegun, next->address);
        startHandshake(*next);
    }
}

void TlsPeerTransport::Engine::startHandshake(Connection &c)
{
    const QString id = c.id;
    c.progressAtMs = m_uptime.elapsed();
    // The notifier goes before the socket watches the same descriptor.
    c.firstBytes->deleteLater();
    c.firstBytes = nullptr;
    auto *socket = new QSslSocket(this);
    c.socket = socket;
    if (!socket->setSocketDescriptor(c.descriptor)) {
        c.socket = nullptr; // the descriptor is still ours to close
        delete socket;
        close(id, false);
        return;
    }
    c.phase = Phase::handshake;
    socket->setSslConfiguration(m_tls);
    socket->setReadBufferSize(kSocketReadBuffer);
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
            conn->progressAtMs = m_uptime.elapsed();
            flush(*conn);
            armDeadline(*conn);
        }
    };
    connect(socket, &QSslSocket::encryptedBytesWritten, this, pump);
    connect(socket, &QIODevice::bytesWritten, this, pump);
    // A peer that goes is not turned away: a phone that gave up waiting for
    // its question tries again as welcome as before.
    connect(socket, &QAbstractSocket::disconnected, this, [this, id] { close(id, false); });
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [this, id](QAbstractSocket::SocketError) { close(id, false); });
    socket->startServerEncryption();
}

void TlsPeerTransport::Engine::encrypted(const QString &id)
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
        if (other != id && conn->phase != Phase::silent && conn->phase != Phase::queued &&
            conn->phase != Phase::handshake && sameFingerprint(conn->fingerprint, c->fingerprint))
            older.append(other);
    for (const QString &other : older)
        close(other, false);
    c->phase = Phase::hello;
    c->progressAtMs = m_uptime.elapsed();
    // A companion says hello right after its handshake: one that stays
    // silent has a short while to, within the deadline of handshake and
    // hello together.
    const qint64 left = m_options.helloDeadlineMs - (m_uptime.elapsed() - c->acceptedAtMs);
    c->deadline->start(int(std::max<qint64>(0, std::min<qint64>(left, m_options.helloAfterHandshakeMs))));
    // Whether the user admitted this certificate is the GUI thread's to say.
    report([id, fingerprint = c->fingerprint](TlsPeerTransport &t) { t.handshakeDone(id, fingerprint); });
    readFrames(id);
}

void TlsPeerTransport::Engine::trusted(const QString &id, bool admitted)
{
    Connection *c = find(id);
    if (!c || c->phase != Phase::hello)
        return;
    c->trust = admitted ? Connection::Trust::admitted : Connection::Trust::stranger;
    if (c->helloRead) {
        decideHello(*c);
        readFrames(id);
    }
}

// Bytes came or went: the admitted peer's deadline starts again, a frame's
// when one is under way, else the idle one. A large transfer does this
// thousands of times, so it only notes the time.
void TlsPeerTransport::Engine::armDeadline(Connection &c)
{
    // Before admission the hello deadline holds; a peer waiting for the
    // user waits as long as the question does.
    if (c.phase != Phase::admitted)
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

void TlsPeerTransport::Engine::deadlineReached(const QString &id)
{
    Connection *c = find(id);
    if (!c)
        return;
    if (c->phase == Phase::admitted) {
        const qint64 left = c->deadlineMs - c->lastBytes.elapsed();
        if (left > 0) {
            c->deadline->start(int(left));
            return;
        }
    }
    close(id, false);
}

void TlsPeerTransport::Engine::readFrames(const QString &id)
{
    // The connection may go away inside the loop: it is looked up each time.
    while (Connection *c = find(id)) {
        QSslSocket *socket = c->socket;
        switch (c->phase) {
        case Phase::silent:
        case Phase::queued:
        case Phase::handshake:
            return;
        case Phase::waitingForUser:
            // Nothing may be sent before the user admits the peer: it is
            // turned away.
            if (socket->bytesAvailable() > 0)
                close(id, false, Ending::turnedAway);
            return;
        case Phase::hello:
            if (c->helloRead)
                return; // what follows the hello waits for the decision on it
            break;
        case Phase::admitted:
            break;
        }
        if (c->holding)
            return;
        const bool admitted = c->phase == Phase::admitted;
        if (!admitted && socket->bytesAvailable() > 0)
            c->progressAtMs = m_uptime.elapsed();
        if (c->bodyLength < 0) {
            if (socket->bytesAvailable() < kHeaderBytes) {
                armDeadline(*c);
                return;
            }
            char header[kHeaderBytes];
            socket->read(header, kHeaderBytes);
            const qint64 length = qFromBigEndian<quint32>(header);
            if (length > (admitted ? m_options.maxFrameBytes : m_options.maxHelloBytes)) {
                close(id, false, admitted ? Ending::tooLarge : Ending::other);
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
            if (readHello(*c, frame) && c->trust != Connection::Trust::unknown)
                decideHello(*c);
            continue;
        }
        // Handed over whole, with the small ones already in behind it; the
        // next frame waits until these are done with.
        QList<QByteArray> frames{std::move(frame)};
        readAhead(*c, frames);
        c->holding = true;
        c->deadline->stop();
        report([id, frames = std::move(frames)](TlsPeerTransport &t) mutable { t.framesReady(id, std::move(frames)); });
        return;
    }
}

// A companion that sends many small frames (requests, or frames that are
// not ours) costs one turn of the GUI thread each, not a round trip between
// the threads: the frames already whole in the socket's buffer come along
// with the one just read, as long as each is small and they are few.
void TlsPeerTransport::Engine::readAhead(Connection &c, QList<QByteArray> &frames)
{
    constexpr qint64 kSmallFrame = 4096;
    constexpr qint64 kAheadBytes = 256 * 1024;
    constexpr qsizetype kAheadFrames = 4096;
    QSslSocket *socket = c.socket;
    qint64 ahead = 0;
    while (frames.size() < kAheadFrames && socket->bytesAvailable() >= kHeaderBytes) {
        char header[kHeaderBytes];
        if (socket->peek(header, kHeaderBytes) != kHeaderBytes)
            return;
        const qint64 length = qFromBigEndian<quint32>(header);
        if (length > std::min(kSmallFrame, m_options.maxFrameBytes) || ahead + length > kAheadBytes ||
            socket->bytesAvailable() < kHeaderBytes + length)
            return;
        socket->skip(kHeaderBytes);
        frames.append(socket->read(length));
        ahead += length;
    }
}

void TlsPeerTransport::Engine::readNext(const QString &id)
{
    Connection *c = find(id);
    if (!c || !c->holding)
        return;
    c->holding = false;
    armDeadline(*c);
    readFrames(id);
}

// True for a hello of our protocol; anything else closes the connection.
bool TlsPeerTransport::Engine::readHello(Connection &c, const QByteArray &frame)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(frame, &error);
    const QJsonObject o = doc.object();
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        o.value(QLatin1String("type")).toString() != QLatin1String("hello") ||
        !o.value(QLatin1String("name")).isString()) {
        close(c.id, false);
        return false;
    }
    const QJsonValue protocol = o.value(QLatin1String("protocol"));
    if (!protocol.isDouble() || protocol.toInteger(-1) != kProtocolVersion) {
        writeFrame(c, controlFrame("refused", QString(), "protocol"));
        close(c.id, true);
        return false;
    }
    c.name = cleanName(o.value(QLatin1String("name")).toString());
    c.helloRead = true;
    return true;
}


TlsPeerTransport::Engine::AddressHistory &TlsPeerTransport::Engine::history(const QString &address)
{
    const qint64 now = m_uptime.elapsed();
    const auto fade = [now](AddressHistory &h) {
        const double by = std::exp2(-double(now - h.atMs) / kHistoryHalfLifeMs);
        h.dropped *= by;
        h.turnedAway *= by;
        h.atMs = now;
    };
    if (m_histories.size() > 1024)
        std::erase_if(m_histories, [&](const auto &entry) {
            AddressHistory h = entry.second;
            fade(h);
            return h.dropped < 0.05 && h.turnedAway < 0.05;
        });
    AddressHistory &h = m_histories[address];
    fade(h);
    return h;
}

void TlsPeerTransport::Engine::noteDropped(const Connection &c)
{
    AddressHistory &h = history(c.address);
    h.dropped += 1;
    h.droppedFingerprint = c.fingerprint;
}

// Turned away lately stands lowest; a stranger dropped once that comes back
// with the same certificate (the same phone trying again) stands first, a
// newcomer next, while an address dropped that comes back with another
// certificate, or is dropped again and again, stands below a newcomer.
PeerInvitation::Standing TlsPeerTransport::Engine::standing(const QString &address, const QString &fingerprint)
{
    using Standing = PeerInvitation::Standing;
    const AddressHistory &h = history(address);
    if (h.turnedAway >= 0.5)
        return Standing::turnedAway;
    if (h.dropped >= 1.5 || (h.dropped >= 0.5 && !sameFingerprint(h.droppedFingerprint, fingerprint)))
        return Standing::frequent;
    return h.dropped >= 0.5 ? Standing::returning : Standing::firstTime;
}

// The hello is read and the GUI thread has said whether its certificate is
// admitted: a companion joins, a stranger waits for the user if it may.
//
// Strangers that wait are ranked by their address's standing (see
// PeerInvitation::Standing): one the link dropped once lately and that came
// back with the same certificate first, then a newcomer (an address not met
// lately), then an address it drops again and again or that came back with
// another certificate than the one dropped, then one turned away. When the places
// are full, the newcomer takes the place of the lowest ranked (the one
// waiting longest of those), never of the question on screen; it goes
// itself, with no answer, when it ranks lower still (the first two ranks
// count as one here: strangers that came back never shut a newcomer out),
// or as low where addresses are dropped again and again or turned away
// (those do not push out each other). A stranger the link drops is not
// turned away: it comes back ahead of the newcomers, so a phone pushed out
// by a crowd of new addresses is asked on its next try, while an address
// that cycles certificates gains nothing by being dropped.
void TlsPeerTransport::Engine::decideHello(Connection &c)
{
    using Standing = PeerInvitation::Standing;
    c.helloRead = false;
    if (c.trust == Connection::Trust::admitted) {
        admit(c);
        return;
    }
    const Standing mine = standing(c.address, c.fingerprint);
    int waiting = 0, waitingHere = 0;
    Connection *lowest = nullptr;
    for (const auto &[id, conn] : m_connections) {
        if (conn->phase != Phase::waitingForUser)
            continue;
        ++waiting;
        if (conn->address == c.address)
            ++waitingHere;
        if (conn->shown)
            continue;
        if (!lowest || conn->standing > lowest->standing ||
            (conn->standing == lowest->standing && conn->waitingSince < lowest->waitingSince))
            lowest = conn.get();
    }
    if (waitingHere >= m_options.maxWaitingPerAddress) {
        noteDropped(c);
        close(c.id, false); // its address has its strangers waiting already
        return;
    }
    if (waiting >= m_options.maxWaitingForUser) {
        // For a place, one that came back and a newcomer stand alike: the one
        // that came back goes last among them (it waits longest, or it is
        // alone), but strangers that all came back never shut newcomers out.
        const auto forPlace = [](Standing s) { return s == Standing::returning ? Standing::firstTime : s; };
        if (!lowest || forPlace(mine) > forPlace(lowest->standing) ||
            (mine == lowest->standing && mine >= Standing::frequent)) {
            noteDropped(c);
            close(c.id, false);
            return;
        }
        noteDropped(*lowest);
        close(lowest->id, false); // made room: its question is withdrawn, its address not turned away
    }
    c.phase = Phase::waitingForUser;
    c.standing = mine;
    c.waitingSince = m_nextID++;
    c.invitationID = QStringLiteral("invitation-%1").arg(m_nextID++);
    // The user's answer has its own time limit; the peer waits for it.
    c.deadline->stop();
    report([id = c.id, invitation = c.invitationID, name = c.name, fingerprint = c.fingerprint,
            address = c.address, mine](TlsPeerTransport &t) {
        t.invitationOpened(id, PeerInvitation{invitation, name, fingerprint, address, mine});
    });
}

void TlsPeerTransport::Engine::answer(const QString &id, const QString &invitationID, bool admitPeer)
{
    Connection *c = find(id);
    if (!c || c->phase != Phase::waitingForUser || c->invitationID != invitationID)
        return;
    if (!admitPeer) {
        // Asked once: until the app starts again, it is not asked about again.
        m_declined.insert(c->fingerprint.toLower());
        noteTurnedAway(c->address);
        writeFrame(*c, controlFrame("declined"));
        close(id, true);
        return;
    }
    admit(*c);
}

void TlsPeerTransport::Engine::dismiss(const QString &id, const QString &invitationID)
{
    Connection *c = find(id);
    if (!c || c->phase != Phase::waitingForUser || c->invitationID != invitationID)
        return;
    // Not answered: the certificate may be asked about again later; its
    // address counts it as a stranger turned away.
    noteTurnedAway(c->address);
    writeFrame(*c, controlFrame("declined"));
    close(id, true);
}

void TlsPeerTransport::Engine::shown(const QString &id, const QString &invitationID)
{
    if (Connection *c = find(id); c && c->phase == Phase::waitingForUser && c->invitationID == invitationID)
        c->shown = true;
}

void TlsPeerTransport::Engine::admit(Connection &c)
{
    c.phase = Phase::admitted;
    c.trust = Connection::Trust::admitted;
    m_companionAddresses.removeAll(c.address);
    m_companionAddresses.prepend(c.address);
    while (m_companionAddresses.size() > kKeptAddresses)
        m_companionAddresses.removeLast();
    writeFrame(c, controlFrame("welcome", m_options.displayName));
    report([id = c.id, name = c.name, fingerprint = c.fingerprint, address = c.address](TlsPeerTransport &t) {
        t.peerAdmitted(id, name, fingerprint, address);
    });
    armDeadline(c);
}

void TlsPeerTransport::Engine::closeCertificate(const QString &fingerprint)
{
    QStringList ids;
    for (const auto &[id, c] : m_connections)
        if (sameFingerprint(c->fingerprint, fingerprint))
            ids.append(id);
    for (const QString &id : ids)
        close(id, false);
}

void TlsPeerTransport::Engine::send(const QStringList &peers, const QByteArray &frame)
{
    for (const QString &p : peers)
        if (Connection *c = find(p); c && c->phase == Phase::admitted)
            writeFrame(*c, frame, true);
}

// A frame is handed to the socket a slice at a time, as the socket drains:
// given a large frame in one write, the TLS layer would encrypt it all at
// once into a buffer that grows by copying, taking seconds and a second and
// third copy of the frame. The frame itself is shared, not copied.
void TlsPeerTransport::Engine::writeFrame(Connection &c, const QByteArray &frame, bool told)
{
    QByteArray header(kHeaderBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(frame.size()), header.data());
    c.outbox.push_back({std::move(header), false});
    c.outbox.push_back({frame, told});
    m_owner.m_queuedBytes += kHeaderBytes + frame.size();
    flush(c);
}

void TlsPeerTransport::Engine::flush(Connection &c)
{
    constexpr qint64 kSlice = 256 * 1024;
    constexpr qint64 kWindow = 1024 * 1024; // plaintext and ciphertext waiting in the socket
    QSslSocket *socket = c.socket;
    while (!c.outbox.empty() && socket->bytesToWrite() + socket->encryptedBytesToWrite() < kWindow) {
        const Connection::Outgoing &first = c.outbox.front();
        const qint64 n = std::min<qint64>(kSlice, first.bytes.size() - c.sentOfFirst);
        if (n > 0 && socket->write(first.bytes.constData() + c.sentOfFirst, n) != n)
            return; // the socket failed; errorOccurred closes the connection
        c.sentOfFirst += n;
        m_owner.m_queuedBytes -= n;
        if (c.sentOfFirst >= first.bytes.size()) {
            if (first.told)
                report([id = c.id](TlsPeerTransport &t) { t.frameGone(id); });
            c.outbox.pop_front();
            c.sentOfFirst = 0;
        }
    }
}

void TlsPeerTransport::Engine::close(const QString &id, bool graceful, Ending ending)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    std::unique_ptr<Connection> c = std::move(it->second);
    m_connections.erase(it);
    --m_owner.m_connectionCount;
    // A stranger that broke the rules while it waited counts against its address.
    if (c->phase == Phase::waitingForUser && ending == Ending::turnedAway)
        noteTurnedAway(c->address);
    release(*c, graceful);
    if (c->phase == Phase::waitingForUser || c->phase == Phase::admitted)
        report([id, invitation = c->invitationID, tooLarge = ending == Ending::tooLarge,
                turnedAway = ending == Ending::turnedAway](TlsPeerTransport &t) {
            t.peerClosed(id, invitation, tooLarge, turnedAway);
        });
}

void TlsPeerTransport::Engine::release(Connection &c, bool graceful)
{
    for (const Connection::Outgoing &o : c.outbox)
        m_owner.m_queuedBytes -= o.bytes.size();
    m_owner.m_queuedBytes += c.sentOfFirst;
    c.outbox.clear();
    c.sentOfFirst = 0;
    // Let go of first, so nothing they emit comes back here; the timer may
    // be the one firing now.
    c.deadline->disconnect(this);
    c.deadline->stop();
    c.deadline->deleteLater();
    if (c.firstBytes) {
        c.firstBytes->disconnect(this);
        c.firstBytes->setEnabled(false);
        c.firstBytes->deleteLater();
        c.firstBytes = nullptr;
    }
    QSslSocket *socket = c.socket;
    if (!socket) {
        ::close(int(c.descriptor)); // still silent: no socket took it over
        return;
    }
    socket->disconnect(this);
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
}

} // namespace dulvo
