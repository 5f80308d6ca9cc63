#pragma once

// Floods for the companion link's tests: plain connections held from many
// source addresses, and TLS handshakes without end, each reopened as the
// desktop drops it, on threads of their own; loopback source addresses by
// the hundred.

#include "Platform/PeerIdentity.h"
#include "Platform/TlsPeerTransport.h"

#include "../bench/support/PlainFlood.h"
#include "support/LoopbackCompanion.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace dulvo::test {

// Keeps `perSource` plain TCP connections from each source address open on
// a thread of its own, opening a new one for each the listener drops. The
// sources are bound as given; those that cannot be bound are left out.
class Flood {
public:
    Flood(quint16 port, int count) : Flood(QHostAddress(QHostAddress::LocalHost), port, {QHostAddress()}, count) {}
    Flood(const QHostAddress &to, quint16 port, const std::vector<QHostAddress> &sources, int perSource,
          const QByteArray &greeting = {})
    {
        std::vector<QHostAddress> from;
        for (const QHostAddress &source : sources)
            for (int i = 0; i < perSource; ++i)
                from.push_back(source);
        m_thread = std::thread([this, to, port, greeting, from = std::move(from)] {
            bench::keepPlainConnections(
                to, port, from, [this] { return m_stop.load(); }, [this] { ++m_dropped; }, greeting);
        });
    }
    ~Flood()
    {
        m_stop = true;
        m_thread.join();
    }
    int dropped() const { return m_dropped; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_dropped{0};
    std::thread m_thread;
};

// `count` addresses of 127.0.0.0/8, 250 to each 127.0.n.0/24 from
// 127.0.`block`.1 on (each sorts after 127.0.0.2 as text, as every IPv6
// address does after an IPv4 one).
std::vector<QHostAddress> loopbackSources(int count, int block = 1)
{
    std::vector<QHostAddress> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(QStringLiteral("127.0.%1.%2").arg(block + i / 250).arg(1 + i % 250));
    return out;
}

// `count` addresses of fd00::/64, when this host can use them (a network
// namespace with `ip -6 route add local fd00::/64 dev lo`); else none.
std::vector<QHostAddress> uniqueLocalSources(int count)
{
    std::vector<QHostAddress> out;
    for (int i = 1; i <= count; ++i) {
        const QHostAddress address(QStringLiteral("fd00::%1").arg(i, 0, 16));
        QTcpSocket probe;
        if (!probe.bind(address))
            return {};
        out.push_back(address);
    }
    return out;
}

// What a handshake flood's connection does once its TLS handshake is done:
// leave at once; hold, saying nothing; trickle a hello a byte every 2 s;
// send a hello's 4-byte length and then nothing.
enum class AfterHandshake { leave, hold, trickleHello, helloLength };

// Full TLS handshakes without end from each source address, on a thread of
// its own: each address runs `perSource` handshakes at a time and starts the
// next as soon as one ends, whether it was completed or refused; once done,
// each does as `after` says until the desktop closes it.
class HandshakeFlood {
public:
    HandshakeFlood(quint16 port, std::vector<QHostAddress> sources, const PeerIdentity &identity,
                   int perSource = 1, AfterHandshake after = AfterHandshake::leave)
    {
        m_thread.reset(QThread::create([this, port, sources = std::move(sources), identity, perSource, after] {
            QEventLoop loop;
            QTimer stop;
            QObject::connect(&stop, &QTimer::timeout, &loop, [&] {
                if (m_stop)
                    loop.quit();
            });
            stop.start(20);
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(identity.certificate);
            config.setPrivateKey(identity.privateKey);
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            std::function<void(const QHostAddress &)> open = [&](const QHostAddress &from) {
                auto *socket = new QSslSocket(&loop);
                ++m_opened;
                socket->setSslConfiguration(config);
                auto ended = std::make_shared<bool>(false);
                const auto again = [&, socket, ended, from](bool handshake) {
                    if (*ended)
                        return;
                    *ended = true;
                    m_handshakes += handshake ? 1 : 0;
                    socket->abort();
                    socket->deleteLater();
                    QTimer::singleShot(0, &loop, [&open, from] { open(from); });
                };
                QObject::connect(socket, &QSslSocket::encrypted, socket, [this, again, after, socket] {
                    if (after == AfterHandshake::leave) {
                        again(true);
                        return;
                    }
                    ++m_handshakes; // held until the desktop closes it
                    static const QByteArray hello = encodeFrame(R"({"type":"hello","name":"Mallory","protocol":1})");
                    if (after == AfterHandshake::helloLength) {
                        socket->write(hello.left(4));
                    } else if (after == AfterHandshake::trickleHello) {
                        auto *trickle = new QTimer(socket);
                        auto sent = std::make_shared<int>(0);
                        QObject::connect(trickle, &QTimer::timeout, socket, [socket, sent] {
                            if (*sent < hello.size() && socket->state() == QAbstractSocket::ConnectedState)
                                socket->write(hello.mid((*sent)++, 1));
                        });
                        socket->write(hello.left(1));
                        *sent = 1;
                        trickle->start(2000);
                    }
                });
                QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [again] { again(false); });
                QObject::connect(socket, &QAbstractSocket::disconnected, socket, [again] { again(false); });
                socket->bind(from);
                socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            };
            for (const QHostAddress &from : sources)
                for (int i = 0; i < perSource; ++i)
                    open(from);
            loop.exec();
            for (QObject *child : loop.children())
                if (auto *socket = qobject_cast<QSslSocket *>(child)) {
                    socket->disconnect();
                    socket->abort();
                }
        }));
        m_thread->start();
    }
    ~HandshakeFlood()
    {
        m_stop = true;
        m_thread->wait();
    }
    int handshakes() const { return m_handshakes; }
    int opened() const { return m_opened; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_handshakes{0};
    std::atomic<int> m_opened{0};
    std::unique_ptr<QThread> m_thread;
};

// Runs the event loop (nothing else) until `done` or `ms` have passed.
bool spinUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Whether `c`, on its way in, is welcomed before the desktop closes it (it
// is kept out): how long it takes is sync_bench's figure, as a loaded
// machine stretches every step, so it is given up to `ms`, a bound only a
// link that no longer answers reaches.
bool welcomedBeforeClosed(LoopbackCompanion &c, int ms)
{
    spinUntil([&] { return !c.frames.isEmpty() || c.closed || c.socket.state() == QAbstractSocket::UnconnectedState; },
              ms);
    return !c.frames.isEmpty() && c.frameType(0) == "welcome";
}

// A new phone that says hello from `from` and, closed before it is
// welcomed (turned down, or pushed out of the places), tries again a second
// later from the same address, until stay() or its end.
class RetryingPhone {
public:
    RetryingPhone(const PeerIdentity &key, quint16 port, const QHostAddress &from)
        : m_key(key), m_port(port), m_from(from)
    {
        tryToJoin();
    }
    LoopbackCompanion &connection() { return *m_connection; }
    // Since its first hello; invalid before.
    const QElapsedTimer &sinceHello() const { return m_sinceHello; }
    // It is asked about: no more tries.
    void stay() { m_connection->socket.disconnect(&m_tries); }

private:
    void tryToJoin()
    {
        m_connection = std::make_unique<LoopbackCompanion>(&m_key);
        LoopbackCompanion *c = m_connection.get();
        QObject::connect(&c->socket, &QSslSocket::encrypted, &m_tries, [this, c] {
            c->hello("Ann's iPhone");
            if (!m_sinceHello.isValid())
                m_sinceHello.start();
        });
        QObject::connect(&c->socket, &QAbstractSocket::disconnected, &m_tries,
                         [this] { QTimer::singleShot(1000, &m_tries, [this] { tryToJoin(); }); });
        c->startConnecting(m_port, m_from);
    }

    const PeerIdentity &m_key;
    quint16 m_port;
    QHostAddress m_from;
    QElapsedTimer m_sinceHello;
    std::unique_ptr<LoopbackCompanion> m_connection;
    QObject m_tries; // goes first, and its timers with it
};

} // namespace dulvo::test
