#include "Platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace dulvo {

namespace {

constexpr char kActivate[] = "activate\n";

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent) : QObject(parent)
{
    QDir().mkpath(folder);
    m_lockPath = QDir(folder).filePath(QStringLiteral("dulvo.lock"));
    const QByteArray key = QDir(folder).canonicalPath().toUtf8();
    m_serverName = QStringLiteral("dulvo-")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
}

SingleInstance::~SingleInstance()
{
    // The file stays: removing it while another start has it open would let
    // two processes lock two different files of the same name.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

SingleInstance::Role SingleInstance::start()
{
    m_lockFd = ::open(QFile::encodeName(m_lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0) {
        m_refusal = tr("Dulvo cannot lock its data folder (%1): %2.").arg(m_lockPath, systemError(errno));
        return Role::Refused;
    }
    // The running copy may still be starting (not listening yet) or ending
    // (listening no more, its lock not yet let go): ask again until it
    // answers or goes.
    constexpr int kStepMs = 100;
    const QDeadlineTimer deadline(kWaitForEndingMs);
    for (;;) {
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) {
            listen();
            return Role::Primary;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_refusal = tr("Dulvo cannot lock its data folder (%1): %2.").arg(m_lockPath, systemError(errno));
            return Role::Refused;
        }
        if (handOver())
            return Role::HandedOver;
        if (deadline.hasExpired())
            break;
        QThread::msleep(kStepMs);
    }
    m_refusal = tr("Dulvo is already running, but the running copy did not answer. Switch to its window, "
                   "or quit it and start Dulvo again.");
    return Role::Refused;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that crashed is ours to replace: we hold the
    // lock. Should listening fail, this copy still runs; a later start then
    // cannot hand over and says so.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName))
        return;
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
}

void SingleInstance::stopListening()
{
    // Its socket file goes with it: a later start finds no one to hand over to.
    if (m_server)
        m_server->close();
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
