#include "Platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace dulvo {

namespace {

constexpr char kActivate[] = "activate\n";

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent) : QObject(parent)
{
    QDir().mkpath(folder);
    m_lockPath = QDir(folder).filePath(QStringLiteral("dulvo.lock"));
    const QByteArray key = QDir(folder).canonicalPath().toUtf8();
    m_serverName = QStringLiteral("dulvo-")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::start()
{
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // A lock whose process is gone is stale at once; a live holder keeps it.
    m_lock->setStaleLockTime(0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (m_lock->tryLock(200))
            return listen() ? Role::Primary : Role::Failed;
        if (m_lock->error() != QLockFile::LockFailedError)
            return Role::Failed;
        if (handOver())
            return Role::HandedOver;
        // The holder is starting up or shutting down: try again shortly.
    }
    return Role::Failed;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a crashed copy is ours to replace: we hold the lock.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains("activate"))
                    emit activationRequested();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::handOver() const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(kActivate);
    socket.flush();
    socket.waitForBytesWritten(1000);
    socket.waitForDisconnected(1000);
    return true;
}

} // namespace dulvo
