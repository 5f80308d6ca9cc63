// The floods against the desktop's link, written as an attacker writes them:
// every connection the desktop drops is opened again the moment it is
// dropped. Each runs on the event loop of the thread that makes it: the sync
// benchmark runs each in a process of its own until it is ended (the run*
// functions), the storms tests on a thread of their own or on their own.
#pragma once

#include "Platform/PeerIdentity.h"
#include "Platform/TlsPeerTransport.h"
#include "PlainFlood.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace dulvo::bench {

inline QSslConfiguration tlsFor(const PeerIdentity &identity)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(identity.certificate);
    config.setPrivateKey(identity.privateKey);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}

// `count` keys of strangers kept in `dir` as `<name>-<i>`, as configurations.
inline std::vector<QSslConfiguration> strangerKeys(const QString &dir, const QString &name, int count)
{
    std::vector<QSslConfiguration> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(tlsFor(*PeerIdentity::loadOrCreate(QDir(dir).filePath(QStringLiteral("%1-%2").arg(name).arg(i)),
                                                          QStringLiteral("Mallory"))));
    return keys;
}

// `count` addresses: fd00::1 on, or 127.0.`block`.1 on, 250 to a /24.
inline std::vector<QHostAddress> floodSources(bool ipv6, int count, int block = 1)
{
    std::vector<QHostAddress> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(ipv6 ? QStringLiteral("fd00::%1").arg(i + 1, 0, 16)
                              : QStringLiteral("127.0.%1.%2").arg(block + i / 250).arg(1 + i % 250));
    return out;
}

// Whether addresses of fd00::/64 are local here, as in a network namespace
// with `ip -6 route add local fd00::/64 dev lo` (only ::1 is, elsewhere).
inline bool ipv6FloodsLocal()
{
    QTcpSocket probe;
    return probe.bind(QHostAddress(QStringLiteral("fd00::1")));
}

// The `n`-th address from 127.`block`.0.1 on, 62,500 to a /16: a source
// never used before.
inline QHostAddress freshSource(int block, int n)
{
    return QHostAddress(QStringLiteral("127.%1.%2.%3").arg(block + n / 62500).arg((n / 250) % 250).arg(1 + n % 250));
}

// A whole TLS ClientHello, as a TLS client of this system sends it first
// (caught on loopback; empty if it never came).
inline QByteArray tlsClientHello()
{
    QTcpServer catcher;
    catcher.listen(QHostAddress::LocalHost);
    QSslSocket client;
    QByteArray hello;
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    QObject::connect(&catcher, &QTcpServer::newConnection, &loop, [&] {
        QTcpSocket *server = catcher.nextPendingConnection();
        QObject::connect(server, &QIODevice::readyRead, &loop, [&, server] {
            hello += server->readAll();
            // A TLS record: a 5-byte header whose last two bytes give the length of the rest.
            if (hello.size() >= 5 && hello.size() >= 5 + (uchar(hello[3]) << 8 | uchar(hello[4])))
                loop.quit();
        });
    });
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), catcher.serverPort());
    loop.exec();
    client.abort();
    return hello;
}

// The first 11 bytes of a ClientHello that says it is 512 bytes long.
inline QByteArray halfClientHello() { return QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11); }

// One plain connection from each of `count` sources.
inline int runPlainFlood(bool ipv6, int count, quint16 port)
{
    keepPlainConnections(QHostAddress(ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost), port,
                         floodSources(ipv6, count), [] { return false; });
    return 0;
}

// Two connections from each of 250 addresses (127.0.9.x) that send the
// first half of a TLS ClientHello and hold.
inline int runHalfHelloFlood(quint16 port)
{
    std::vector<QHostAddress> twice;
    for (const QHostAddress &a : floodSources(false, 250, 9)) {
        twice.push_back(a);
        twice.push_back(a);
    }
    keepPlainConnections(QHostAddress(QHostAddress::LocalHost), port, twice, [] { return false; }, {},
                         halfClientHello());
    return 0;
}

// 250 connections that send `greeting` and hold, each opened from an
// address never used before (127.`block`.0.0/16).
inline int runRotatingHolders(quint16 port, int block, const QByteArray &greeting)
{
    int next = 0;
    keepPlainConnections(QHostAddress(QHostAddress::LocalHost), port, 250,
                         [&](std::size_t) { return freshSource(block, next++); }, [] { return false; }, {}, greeting);
    return 0;
}

// What a handshake flood's connection does once its handshake is done:
// leave at once (and the next begins); hold, saying nothing; trickle a hello
// a byte every 2 s; send a hello's 4-byte length and then nothing.
enum class AfterHandshake { leave, hold, trickleHello, helloLength };

// Full TLS handshakes without end from each of `sources`, `perSource` at a
// time each: the next begins as soon as one ends, whether it was completed
// or refused; once done, each does as `after` says until the desktop closes
// it.
class HandshakeFlood {
public:
    HandshakeFlood(quint16 port, const std::vector<QHostAddress> &sources, const QSslConfiguration &tls,
                   int perSource = 1, AfterHandshake after = AfterHandshake::leave)
        : m_port(port), m_tls(tls), m_after(after)
    {
        for (const QHostAddress &from : sources)
            for (int i = 0; i < perSource; ++i)
                open(from);
    }
    ~HandshakeFlood()
    {
        for (QObject *child : m_sockets.children())
            child->disconnect();
    }
    int handshakes() const { return m_handshakes; }
    int opened() const { return m_opened; }

private:
    void open(const QHostAddress &from)
    {
        auto *socket = new QSslSocket(&m_sockets);
        ++m_opened;
        socket->setSslConfiguration(m_tls);
        auto ended = std::make_shared<bool>(false);
        const auto again = [this, socket, ended, from] {
            if (*ended)
                return;
            *ended = true;
            socket->abort();
            socket->deleteLater();
            QTimer::singleShot(0, &m_sockets, [this, from] { open(from); });
        };
        QObject::connect(socket, &QSslSocket::encrypted, socket, [this, again, socket] {
            ++m_handshakes;
            static const QByteArray hello = encodeFrame(R"({"type":"hello","name":"Mallory","protocol":1})");
            if (m_after == AfterHandshake::leave) {
                again();
            } else if (m_after == AfterHandshake::helloLength) {
                socket->write(hello.left(4));
            } else if (m_after == AfterHandshake::trickleHello) {
                auto *trickle = new QTimer(socket);
                auto sent = std::make_shared<int>(1);
                QObject::connect(trickle, &QTimer::timeout, socket, [socket, sent] {
                    if (*sent < hello.size() && socket->state() == QAbstractSocket::ConnectedState)
                        socket->write(hello.mid((*sent)++, 1));
                });
                socket->write(hello.left(1));
                trickle->start(2000);
            }
        });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, again);
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, again);
        socket->bind(from);
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
    }

    quint16 m_port;
    QSslConfiguration m_tls;
    AfterHandshake m_after;
    std::atomic<int> m_handshakes{0};
    std::atomic<int> m_opened{0};
    QObject m_sockets; // goes first, and every socket with it
};

// Strangers saying hello every `everyMs`, each from an address never used
// before (freshSource(`block`, n)), with `keys` in turn; each waits for the
// user until the desktop closes it, or leaves `stayMs` after it connected
// when given.
class FreshStrangers {
public:
    FreshStrangers(std::vector<QSslConfiguration> keys, quint16 port, int everyMs, int block, int stayMs = 0)
        : m_keys(std::move(keys))
    {
        QObject::connect(&m_crowd, &QTimer::timeout, &m_crowd, [this, port, block, stayMs] {
            const int n = m_opened++;
            auto *socket = new QSslSocket(&m_crowd);
            socket->setSslConfiguration(m_keys[std::size_t(n) % m_keys.size()]);
            QObject::connect(socket, &QSslSocket::encrypted, socket, [socket] {
                socket->write(encodeFrame(R"({"type":"hello","name":"Mallory","protocol":1})"));
            });
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            if (stayMs > 0)
                QTimer::singleShot(stayMs, socket, [socket] { socket->disconnectFromHost(); });
            socket->bind(freshSource(block, n));
            socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        });
        m_crowd.start(everyMs);
    }
    ~FreshStrangers()
    {
        for (QObject *child : m_crowd.children())
            child->disconnect();
    }
    int size() const { return m_opened; }

private:
    std::vector<QSslConfiguration> m_keys;
    std::atomic<int> m_opened{0};
    QTimer m_crowd; // goes first, and every socket with it
};

// Strangers from each of `sources`, each holding one connection that says
// hello with a key other than its last one (two of `keys` to each address,
// in turn) and waits for the user, opened again the moment it is closed.
class HoldingStrangers {
public:
    HoldingStrangers(std::vector<QSslConfiguration> keys, std::vector<QHostAddress> sources, quint16 port)
        : m_keys(std::move(keys)), m_sources(std::move(sources)), m_tries(m_sources.size(), 0), m_port(port)
    {
        for (std::size_t i = 0; i < m_sources.size(); ++i)
            open(i);
    }
    ~HoldingStrangers()
    {
        for (QObject *child : m_sockets.children())
            child->disconnect();
    }
    int opened() const { return m_opened; }

private:
    void open(std::size_t i)
    {
        auto *socket = new QSslSocket(&m_sockets);
        ++m_opened;
        socket->setSslConfiguration(m_keys[2 * i + std::size_t(m_tries[i]++ % 2)]);
        auto ended = std::make_shared<bool>(false);
        const auto again = [this, socket, ended, i] {
            if (*ended)
                return;
            *ended = true;
            socket->abort();
            socket->deleteLater();
            QTimer::singleShot(0, &m_sockets, [this, i] { open(i); });
        };
        QObject::connect(socket, &QSslSocket::encrypted, socket, [socket] {
            socket->write(encodeFrame(R"({"type":"hello","name":"Mallory","protocol":1})"));
        });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, again);
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, again);
        socket->bind(m_sources[i]);
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
    }

    std::vector<QSslConfiguration> m_keys;
    std::vector<QHostAddress> m_sources;
    std::vector<int> m_tries;
    quint16 m_port;
    std::atomic<int> m_opened{0};
    QObject m_sockets; // goes first, and every socket with it
};

// Full TLS handshakes from `addresses` addresses (from 127.0.`block`.1),
// `perAddress` at a time each.
inline int runHandshakeFlood(const QString &dir, quint16 port, int addresses, int perAddress, AfterHandshake after,
                             int block = 1)
{
    const auto identity = PeerIdentity::loadOrCreate(QDir(dir).filePath("stranger"), "Mallory");
    HandshakeFlood flood(port, floodSources(false, addresses, block), tlsFor(*identity), perAddress, after);
    return QCoreApplication::exec();
}

// Strangers every `everyMs`, each from an address never used before
// (127.`block`.0.0/16) with a certificate of its own (of 200, from
// `firstKey` on), each saying hello and waiting for the user until it is
// closed, or leaving `stayMs` later.
inline int runFreshStrangers(const QString &dir, quint16 port, int everyMs, int block, int stayMs = 0,
                             int firstKey = 0)
{
    std::vector<QSslConfiguration> keys = strangerKeys(dir, QStringLiteral("fresh"), 200);
    std::rotate(keys.begin(), keys.begin() + firstKey % int(keys.size()), keys.end());
    FreshStrangers crowd(std::move(keys), port, everyMs, block, stayMs);
    return QCoreApplication::exec();
}

// Strangers from 30 addresses (from 127.0.`block`.1), each holding one
// connection that says hello with a certificate other than its last one
// (two to each address, in turn) and waits for the user.
inline int runStrangerFlood(const QString &dir, quint16 port, int block)
{
    HoldingStrangers strangers(strangerKeys(dir, QStringLiteral("hold"), 60), floodSources(false, 30, block), port);
    return QCoreApplication::exec();
}

} // namespace dulvo::bench
