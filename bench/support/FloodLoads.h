// The floods the sync benchmark runs against the desktop's link, each in a
// process of its own until it is ended, written as an attacker writes them:
// every connection the desktop drops is opened again the moment it is
// dropped.
#pragma once

#include "Platform/PeerIdentity.h"
#include "Platform/TlsPeerTransport.h"
#include "PlainFlood.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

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

// `count` addresses: fd00::1 on, or 127.0.`block`.1 on, 250 to a /24.
inline std::vector<QHostAddress> floodSources(bool ipv6, int count, int block = 1)
{
    std::vector<QHostAddress> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(ipv6 ? QStringLiteral("fd00::%1").arg(i + 1, 0, 16)
                              : QStringLiteral("127.0.%1.%2").arg(block + i / 250).arg(1 + i % 250));
    return out;
}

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
                         QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11));
    return 0;
}

// What a handshake flood's connection does once its handshake is done:
// leave at once (and the next begins); hold, saying nothing; trickle a hello
// a byte every 2 s; send a hello's 4-byte length and then nothing.
enum class AfterHandshake { leave, hold, trickleHello, helloLength };

// Full TLS handshakes from `addresses` addresses (from 127.0.`block`.1),
// `perAddress` at a time each.
inline int runHandshakeFlood(const QString &dir, quint16 port, int addresses, int perAddress, AfterHandshake after,
                             int block = 1)
{
    const auto identity = PeerIdentity::loadOrCreate(QDir(dir).filePath("stranger"), "Mallory");
    const QSslConfiguration config = tlsFor(*identity);
    std::function<void(const QHostAddress &)> open = [&](const QHostAddress &from) {
        auto *socket = new QSslSocket;
        socket->setSslConfiguration(config);
        auto ended = std::make_shared<bool>(false);
        const auto again = [&open, socket, ended, from] {
            if (*ended)
                return;
            *ended = true;
            socket->abort();
            socket->deleteLater();
            QTimer::singleShot(0, [&open, from] { open(from); });
        };
        QObject::connect(socket, &QSslSocket::encrypted, socket, [again, after, socket] {
            static const QByteArray hello = encodeFrame(R"({"type":"hello","name":"Mallory","protocol":1})");
            if (after == AfterHandshake::leave) {
                again();
            } else if (after == AfterHandshake::helloLength) {
                socket->write(hello.left(4));
            } else if (after == AfterHandshake::trickleHello) {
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
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    };
    for (const QHostAddress &from : floodSources(false, addresses, block))
        for (int i = 0; i < perAddress; ++i)
            open(from);
    return QCoreApplication::exec();
}

// Strangers at 3.5 a second, each from an address never used before
// (127.1.x.y) with a certificate of its own, each saying hello and waiting
// for the user until it is closed.
inline int runFreshStrangers(const QString &dir, quint16 port)
{
    std::vector<QSslConfiguration> keys;
    for (int i = 0; i < 200; ++i)
        keys.push_back(tlsFor(*PeerIdentity::loadOrCreate(QDir(dir).filePath(QStringLiteral("fresh-%1").arg(i)), "Mallory")));
    int n = 0;
    QTimer crowd;
    QObject::connect(&crowd, &QTimer::timeout, &crowd, [&] {
        auto *socket = new QSslSocket;
        socket->setSslConfiguration(keys[std::size_t(n % 200)]);
        QObject::connect(socket, &QSslSocket::encrypted, socket, [socket] {
            socket->write(encodeFrame(R"({"type":"hello","name":"Mallory","protocol":1})"));
        });
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
        socket->bind(QHostAddress(QStringLiteral("127.1.%1.%2").arg((n / 250) % 250).arg(1 + n % 250)));
        ++n;
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    });
    crowd.start(1000 / 3.5);
    return QCoreApplication::exec();
}

// Strangers from 30 addresses (from 127.0.`block`.1), each holding one
// connection that says hello with a certificate other than its last one
// (two to each address, in turn) and waits for the user.
inline int runStrangerFlood(const QString &dir, quint16 port, int block)
{
    const std::vector<QHostAddress> sources = floodSources(false, 30, block);
    std::vector<QSslConfiguration> keys;
    for (std::size_t i = 0; i < 2 * sources.size(); ++i)
        keys.push_back(tlsFor(*PeerIdentity::loadOrCreate(QDir(dir).filePath(QStringLiteral("hold-%1").arg(i)), "Mallory")));
    std::vector<int> tries(sources.size(), 0);
    std::function<void(std::size_t)> open = [&](std::size_t i) {
        const QHostAddress from = sources[i];
        auto *socket = new QSslSocket;
        socket->setSslConfiguration(keys[2 * i + std::size_t(tries[i]++ % 2)]);
        auto ended = std::make_shared<bool>(false);
        const auto again = [&open, socket, ended, i] {
            if (*ended)
                return;
            *ended = true;
            socket->abort();
            socket->deleteLater();
            QTimer::singleShot(0, [&open, i] { open(i); });
        };
        QObject::connect(socket, &QSslSocket::encrypted, socket, [socket] {
            socket->write(encodeFrame(R"({"type":"hello","name":"Mallory","protocol":1})"));
        });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, again);
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, again);
        socket->bind(from);
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    };
    for (std::size_t i = 0; i < sources.size(); ++i)
        open(i);
    return QCoreApplication::exec();
}

} // namespace dulvo::bench
