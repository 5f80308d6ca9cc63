/*
 * Stands in for a transport that is slow to set up. Preparation starts on a worker thread at
 * construction, and the real transport is made by the first call that cannot do without it:
 * startAdvertising(), admittedPeers() or forget(). Those go through ready(), which waits for the
 * preparation, makes the transport and relays its signals. The other calls only look at m_inner,
 * and until it exists they do nothing or give an empty answer.
 */
#include "Platform/DeferredPeerTransport.h"

#include "Platform/PeerIdentity.h"
#include "Platform/TlsPeerTransport.h"

#include <QSslSocket>

namespace dulvo {

DeferredPeerTransport::DeferredPeerTransport(std::function<void()> prepare,
                                             std::function<std::unique_ptr<PeerTransport>()> make,
                                             QObject *parent)
    : PeerTransport(parent), m_make(std::move(make))
{
    try {
        // The closure holds its own copy of `prepare` and ignores the Control, so a request to
        // stop does not cut the preparation short.
        m_prepare.start([prepare](WorkerThread::Control &) { prepare(); });
    } catch (const WorkerThread::NoThread &) {
        prepare(); // here, then: the link waits for it all the same
    }
}

DeferredPeerTransport::~DeferredPeerTransport() = default;

// Blocks the caller on first use until the preparation is done; later calls return at once. It is
// const because admittedPeers() is, though it fills in m_inner.
PeerTransport &DeferredPeerTransport::ready() const
{
    if (!m_inner) {
        // Must come before m_make(), which relies on what the preparation left ready.
        m_prepare.wait();
        m_inner = m_make();
        // Relaying and emitting signals need a non-const object, which this const method does not
        // have.
        auto *self = const_cast<DeferredPeerTransport *>(this);
        PeerTransport *inner = m_inner.get();
        connect(inner, &PeerTransport::peerStateChanged, self, &PeerTransport::peerStateChanged);
        connect(inner, &PeerTransport::frameReceived, self, &PeerTransport::frameReceived);
        connect(inner, &PeerTransport::framesSent, self, &PeerTransport::framesSent);
        connect(inner, &PeerTransport::frameRejected, self, &PeerTransport::frameRejected);
        connect(inner, &PeerTransport::invitationReceived, self, &PeerTransport::invitationReceived);
        connect(inner, &PeerTransport::invitationWithdrawn, self, &PeerTransport::invitationWithdrawn);
        connect(inner, &PeerTransport::admittedPeersChanged, self, &PeerTransport::admittedPeersChanged);
        connect(inner, &PeerTransport::discoveryProblemChanged, self, &PeerTransport::discoveryProblemChanged);
        // A problem met while m_make() ran was signalled before the connections above existed, so
        // it is announced again here. m_inner is already set, so a slot that asks
        // discoveryProblem() gets the text.
        if (!inner->discoveryProblem().isEmpty())
            emit self->discoveryProblemChanged();
    }
    return *m_inner;
}

void DeferredPeerTransport::startAdvertising() { ready().startAdvertising(); }

// With no inner transport nothing is being advertised, so stopping must not wait for the
// preparation or make one.
void DeferredPeerTransport::stopAdvertising()
{
    if (m_inner)
        m_inner->stopAdvertising();
}

void DeferredPeerTransport::disconnectAll()
{
    if (m_inner)
        m_inner->disconnectAll();
}

QStringList DeferredPeerTransport::connectedPeers() const
{
    return m_inner ? m_inner->connectedPeers() : QStringList();
}

QString DeferredPeerTransport::displayName(const QString &peer) const
{
    return m_inner ? m_inner->displayName(peer) : QString();
}

// False before the transport exists, as there are no connected peers to send to.
bool DeferredPeerTransport::send(const QStringList &peers, const QByteArray &frame)
{
    return m_inner && m_inner->send(peers, frame);
}

QByteArray DeferredPeerTransport::takeFrame(const QString &peer)
{
    return m_inner ? m_inner->takeFrame(peer) : QByteArray();
}

void DeferredPeerTransport::readNextFrame(const QString &peer)
{
    if (m_inner)
        m_inner->readNextFrame(peer);
}

void DeferredPeerTransport::answerInvitation(const QString &invitationID, bool admit)
{
    if (m_inner)
        m_inner->answerInvitation(invitationID, admit);
}

void DeferredPeerTransport::dismissInvitation(const QString &invitationID)
{
    if (m_inner)
        m_inner->dismissInvitation(invitationID);
}

void DeferredPeerTransport::invitationShown(const QString &invitationID)
{
    if (m_inner)
        m_inner->invitationShown(invitationID);
}

// Unlike connectedPeers(), an empty list would be a wrong answer here, so this makes the transport
// even when advertising never started.
std::vector<PeerTrustStore::Entry> DeferredPeerTransport::admittedPeers() const { return ready().admittedPeers(); }

bool DeferredPeerTransport::forget(const QString &fingerprint) { return ready().forget(fingerprint); }

QString DeferredPeerTransport::discoveryProblem() const
{
    return m_inner ? m_inner->discoveryProblem() : QString();
}

std::unique_ptr<PeerTransport> makeDeferredCompanionTransport()
{
    // Paths and the host name are read here, on the owner's thread.
    const QString folder = PeerIdentity::defaultFolder();
    const QString name = TlsPeerTransport::defaultDisplayName();
    // The first function runs on the worker, the second on whichever thread first calls ready(),
    // so the inner transport is created there and not on the worker. The identity loaded here is
    // not passed on.
    return std::make_unique<DeferredPeerTransport>(
        [folder, name] {
            // Loads the TLS library, then reads the certificate or makes it on the first run.
            QSslSocket::supportsSsl();
            PeerIdentity::loadOrCreate(folder, name);
        },
        [] { return makeCompanionTransport(); });
}

} // namespace dulvo
