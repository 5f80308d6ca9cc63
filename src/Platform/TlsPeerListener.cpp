/*
 * Takes TCP connections straight off the listening socket with accept4 and hands each descriptor
 * to a callback, leaving only the bind and listen to QTcpServer. Once start() has succeeded, the
 * notifier drives acceptSome(), which drains a bounded batch through takeSome() and then reports
 * it. The reserve descriptor is opened in start(), lent out when descriptors run short, and given
 * up in stop() or the destructor.
 */
#include "Platform/TlsPeerListener.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dulvo {

namespace {
constexpr int kAcceptRetryMs = 200;
constexpr int kAcceptsPerTurn = 64;
} // namespace

TlsPeerListener::TlsPeerListener(QObject *parent, std::function<void(qintptr)> accepted,
                                 std::function<void()> batchTaken)
    : QTcpServer(parent), m_accepted(std::move(accepted)), m_batchTaken(std::move(batchTaken))
{
}

TlsPeerListener::~TlsPeerListener() { releaseReserve(); }

bool TlsPeerListener::start(const QHostAddress &address, quint16 port)
{
    if (!listen(address, port))
        return false;
    pauseAccepting();
    keepReserve();
    m_notifier = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { acceptSome(); });
    return true;
}

void TlsPeerListener::stop()
{
    // The notifier goes first, since it watches the descriptor that close() gives up.
    delete m_notifier;
    m_notifier = nullptr;
    close();
    releaseReserve();
}

void TlsPeerListener::keepReserve()
{
    if (m_reserve < 0)
        m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void TlsPeerListener::releaseReserve()
{
    if (m_reserve >= 0)
        ::close(m_reserve);
    m_reserve = -1;
}

void TlsPeerListener::acceptSome()
{
    if (takeSome() > 0 && m_batchTaken)
        m_batchTaken();
}

int TlsPeerListener::takeSome()
{
    int taken = 0;
    // m_notifier is tested on each pass because the callback may call stop(). Interrupted and
    // aborted accepts count towards the 64 too.
    for (int i = 0; i < kAcceptsPerTurn && m_notifier; ++i) {
        const int fd = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            ++taken;
            m_accepted(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if ((errno == EMFILE || errno == ENFILE) && m_reserve >= 0) {
            // No descriptor left: the reserve one makes room for taking
            // the connection, which is closed at once, and comes back.
            releaseReserve();
            const int dropped = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC);
            if (dropped >= 0)
                ::close(dropped);
            // If another thread took the freed descriptor, m_reserve stays -1. The next EMFILE
            // then falls through to the pause below, whose timer tries to open the reserve again.
            keepReserve();
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // The kernel is short of memory: take up again shortly
            // rather than spin on it.
            m_notifier->setEnabled(false);
            QTimer::singleShot(kAcceptRetryMs, this, [this] {
                keepReserve();
                // stop() may have run during the 200 ms.
                if (m_notifier)
                    m_notifier->setEnabled(true);
            });
        }
        return taken;
    }
    return taken;
}

} // namespace dulvo
