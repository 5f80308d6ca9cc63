#pragma once

// What a companion app does, reduced to the protocol, on loopback with real
// TLS: connect, pin nothing (the desktop's certificate is self-signed), send
// frames, collect the frames that come back.

#include "Platform/PeerIdentity.h"
#include "Platform/TlsPeerTransport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>
#include <QtEndian>

namespace dulvo::test {

template <class Pred> bool waitFor(Pred pred, int ms = 5000)
{
    for (int waited = 0; !pred(); waited += 10) {
        if (waited >= ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

class LoopbackCompanion {
public:
    // Without `identity` it shows no certificate.
    explicit LoopbackCompanion(const PeerIdentity *identity)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        if (identity) {
            config.setLocalCertificate(identity->certificate);
            config.setPrivateKey(identity->privateKey);
        }
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket.setSslConfiguration(config);
        QObject::connect(&socket, &QSslSocket::sslErrors, &socket,
                         [this](const QList<QSslError> &) { socket.ignoreSslErrors(); });
        QObject::connect(&socket, &QSslSocket::readyRead, &socket, [this] { read(); });
        QObject::connect(&socket, &QAbstractSocket::disconnected, &socket, [this] { closed = true; });
    }
    // From `source` (another loopback address, say), else the system's choice.
    void startConnecting(quint16 port, const QHostAddress &source = {})
    {
        if (!source.isNull())
            socket.bind(source);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }
    bool connectTo(quint16 port, const QHostAddress &source = {})
    {
        startConnecting(port, source);
        return waitFor([this] { return socket.isEncrypted() || closed; }) && socket.isEncrypted();
    }
    QString serverFingerprint() const { return certificateFingerprint(socket.peerCertificate()); }
    void send(const QByteArray &json) { socket.write(encodeFrame(json)); }
    void hello(const QString &name, int protocol = TlsPeerTransport::kProtocolVersion)
    {
        send(QJsonDocument(QJsonObject{{"type", "hello"}, {"name", name}, {"protocol", protocol}})
                 .toJson(QJsonDocument::Compact));
    }
    bool waitForFrames(int n, int ms = 5000)
    {
        return waitFor([&] { return frames.size() >= n; }, ms);
    }
    bool waitForClosed(int ms = 5000) { return waitFor([this] { return closed; }, ms); }
    QString frameType(int i) const
    {
        return QJsonDocument::fromJson(frames.at(i)).object().value("type").toString();
    }
    // Reads nothing more of what the desktop sends (it waits in the sockets
    // between them), or reads on.
    void holdReading(bool hold)
    {
        m_holding = hold;
        socket.setReadBufferSize(hold ? 1 : 0);
        if (!hold)
            read();
    }

    QSslSocket socket;
    QList<QByteArray> frames;
    bool closed = false;

private:
    void read()
    {
        if (m_holding)
            return;
        buffer += socket.readAll();
        while (buffer.size() >= 4) {
            const quint32 n = qFromBigEndian<quint32>(buffer.constData());
            if (buffer.size() < qsizetype(4 + n))
                return;
            frames.append(buffer.mid(4, n));
            buffer.remove(0, 4 + n);
        }
    }
    QByteArray buffer;
    bool m_holding = false;
};

} // namespace dulvo::test
