// A phone's way to the desktop over a slow network, on loopback: a relay on
// a thread of its own that carries each connection made to it on to the
// desktop from a source address of its choice. The first bytes the phone
// sends (its TLS ClientHello) reach the desktop in two pieces `gapMs` apart,
// as when a segment is lost and sent again; everything after goes straight
// through, both ways. The sync benchmark and the storms tests send their
// phone through it.
#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

namespace dulvo::bench {

class SlowLink {
public:
    SlowLink(quint16 desktopPort, const QHostAddress &from, int gapMs)
    {
        m_home.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_home,
            [&] {
                auto *server = new QTcpServer(&m_home);
                server->listen(QHostAddress::LocalHost);
                m_port = server->serverPort();
                QObject::connect(server, &QTcpServer::newConnection, server, [server, desktopPort, from, gapMs] {
                    while (QTcpSocket *phone = server->nextPendingConnection())
                        carry(phone, desktopPort, from, gapMs);
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~SlowLink()
    {
        // What lives on the thread goes there; then the thread ends.
        QMetaObject::invokeMethod(&m_home, [this] { qDeleteAll(m_home.children()); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    // Where the phone connects to reach the desktop.
    quint16 port() const { return m_port; }

private:
    static void carry(QTcpSocket *phone, quint16 desktopPort, const QHostAddress &from, int gapMs)
    {
        auto *desktop = new QTcpSocket(phone);
        // Nothing yet, the first piece on its way (what comes meanwhile waits
        // behind the second), or straight through.
        enum class Stage { first, held, through };
        auto stage = std::make_shared<Stage>(Stage::first);
        auto waiting = std::make_shared<QByteArray>();
        const auto end = [phone] {
            phone->disconnect();
            phone->abort();
            phone->deleteLater();
        };
        // What the phone sends waits until the way on is open.
        const auto forward = [phone, desktop, stage, waiting, gapMs] {
            if (desktop->state() != QAbstractSocket::ConnectedState || phone->bytesAvailable() == 0)
                return;
            if (*stage == Stage::through) {
                desktop->write(phone->readAll());
                return;
            }
            *waiting += phone->readAll();
            if (*stage == Stage::held)
                return;
            *stage = Stage::held;
            const qsizetype half = waiting->size() / 2;
            desktop->write(waiting->left(half));
            waiting->remove(0, half);
            QTimer::singleShot(gapMs, desktop, [desktop, stage, waiting] {
                *stage = Stage::through;
                desktop->write(*waiting);
                waiting->clear();
            });
        };
        QObject::connect(phone, &QIODevice::readyRead, phone, forward);
        QObject::connect(desktop, &QAbstractSocket::connected, phone, forward);
        QObject::connect(desktop, &QIODevice::readyRead, phone, [phone, desktop] { phone->write(desktop->readAll()); });
        QObject::connect(phone, &QAbstractSocket::disconnected, phone, end);
        QObject::connect(desktop, &QAbstractSocket::disconnected, phone, end);
        QObject::connect(desktop, &QAbstractSocket::errorOccurred, phone, end);
        desktop->bind(from);
        desktop->connectToHost(QHostAddress::LocalHost, desktopPort);
    }

    QThread m_thread;
    QObject m_home; // lives on m_thread, and what the link holds with it
    quint16 m_port = 0;
};

} // namespace dulvo::bench
