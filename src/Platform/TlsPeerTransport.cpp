/*
 * Keeps the GUI thread's record of companions, invitations and frames, and relays between its
 * callers and an engine on a worker thread. Most calls go out as queued work; starting and
 * stopping the listener and deleting the engine block until the worker is done. Reports from the
 * worker update the maps first and then emit signals, so a handler sees the new state. Received
 * frames wait in an inbox per peer: one is announced, the receiver may take it, and
 * readNextFrame() must release it before the next is announced.
 */
#include "Platform/TlsPeerTransport.h"

#include "Platform/Clock.h"
#include "Platform/TlsPeerEngine.h"

#include <QSysInfo>
#include <QtEndian>

#include <utility>

namespace dulvo {

namespace {
constexpr int kHeaderBytes = 4;
} // namespace

QByteArray encodeFrame(const QByteArray &payload)
{
    QByteArray out;
    out.resize(kHeaderBytes);
    // The length counts the payload alone: 300 bytes get the header 00 00 01 2C and make 304 in
    // all, and an empty payload gives four zero bytes.
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    out.append(payload);
    return out;
}

// ---- The GUI thread's side ----------------------------------------------------

template <class Work> void TlsPeerTransport::onWorker(Work work)
{
    // With the engine as context, the work runs on the engine's thread, in the order it was
    // posted. The pointer is copied into the closure so that the worker does not read this
    // object's member.
    QMetaObject::invokeMethod(m_engine, [engine = m_engine, work = std::move(work)]() mutable { work(*engine); },
                              Qt::QueuedConnection);
}

TlsPeerTransport::TlsPeerTransport(PeerIdentity identity, PeerTrustStore &trust, Options options,
                                   std::unique_ptr<DnsSdAdvertiser> advertiser, QObject *parent)
    : PeerTransport(parent), m_identity(std::move(identity)), m_trust(trust),
      m_options(std::move(options)), m_advertiser(std::move(advertiser))
{
    if (m_options.displayName.isEmpty())
        m_options.displayName = defaultDisplayName();
    if (m_advertiser)
        connect(m_advertiser.get(), &DnsSdAdvertiser::stateChanged, this,
                &PeerTransport::discoveryProblemChanged);
    m_thread.setObjectName(QStringLiteral("Companion link"));
    // Comes after the display name is filled in, so the engine is handed the completed options.
    m_engine = new Engine(*this, m_options, m_identity, m_trust.recentAddresses(Engine::kKeptAddresses));
    m_thread.start();
    // Started unless the system had no thread to give (it said so): the
    // engine then stays here, idle, and the link never listens.
    m_hasThread = m_thread.isRunning();
    if (m_hasThread)
        m_engine->moveToThread(&m_thread);
}

TlsPeerTransport::TlsPeerTransport(PeerIdentity identity, std::unique_ptr<PeerTrustStore> trust,
                                   Options options, std::unique_ptr<DnsSdAdvertiser> advertiser,
                                   QObject *parent)
    : TlsPeerTransport(std::move(identity), *trust, std::move(options), std::move(advertiser), parent)
{
    // Moving the pointer leaves the store where it is, so the reference m_trust already holds
    // stays good. m_ownedTrust is declared first and so is destroyed after the other members.
    m_ownedTrust = std::move(trust);
}

std::unique_ptr<PeerTransport> makeCompanionTransport()
{
    const QString name = TlsPeerTransport::defaultDisplayName();
    QString error;
    auto identity = PeerIdentity::loadOrCreate(PeerIdentity::defaultFolder(), name, &error);
    if (!identity)
        return std::make_unique<UnavailablePeerTransport>(
            QStringLiteral("Not visible nearby: no certificate (%1)").arg(error));
    TlsPeerTransport::Options options;
    options.displayName = name;
    return std::make_unique<TlsPeerTransport>(
        std::move(*identity), std::make_unique<PeerTrustStore>(PeerTrustStore::defaultPath()),
        std::move(options), std::make_unique<DnsSdAdvertiser>(QDBusConnection::systemBus()));
}

TlsPeerTransport::~TlsPeerTransport()
{
    // The worker's objects go on the worker, then the worker ends; what it
    // reported and this side has not run yet goes with this object.
    if (!m_hasThread) {
        delete m_engine;
        return;
    }
    // The engine holds a reference to this transport, so it must be gone before the members are.
    // Its deletion also needs the worker's event loop, hence the wait here, before quit().
    QMetaObject::invokeMethod(m_engine, [engine = m_engine] { delete engine; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString TlsPeerTransport::defaultDisplayName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("DULVO Desktop") : host;
}

void TlsPeerTransport::startAdvertising()
{
    if (!m_hasThread) {
        m_listenProblem = QStringLiteral("Not visible nearby: no thread could be started for the link");
        emit discoveryProblemChanged();
        return;
    }
    // A repeated call while listening skips this and only publishes again.
    if (!m_listening) {
        // A moment's wait for the worker: the port is known on return.
        bool ok = false;
        QString error;
        quint16 port = 0;
        QMetaObject::invokeMethod(
            m_engine,
            [&, engine = m_engine] {
                // Writing to the caller's locals by reference works only because the call blocks
                // until this has run.
                ok = engine->listen(&error);
                port = engine->port();
            },
            Qt::BlockingQueuedConnection);
        // m_listening stays false here, so a later call tries again.
        if (!ok) {
            m_listenProblem = QStringLiteral("Not visible nearby: cannot listen (%1)").arg(error);
            emit discoveryProblemChanged();
            return;
        }
        m_listening = true;
        m_port = port;
        if (!m_listenProblem.isEmpty()) {
            m_listenProblem.clear();
            emit discoveryProblemChanged();
        }
    }
    if (m_advertiser)
        m_advertiser->publish(m_options.displayName, m_options.serviceType, m_port,
                              {QByteArrayLiteral("role=desktop")});
}

void TlsPeerTransport::stopAdvertising()
{
    // Withdrawn before the port closes, so that companions are not pointed at a port that has
    // gone.
    if (m_advertiser)
        m_advertiser->withdraw();
    if (!m_hasThread)
        return; // it never listened
    QMetaObject::invokeMethod(m_engine, [engine = m_engine] { engine->stopListening(); },
                              Qt::BlockingQueuedConnection);
    m_listening = false;
    m_port = 0;
}

QString TlsPeerTransport::discoveryProblem() const
{
    // A failure to listen hides the advertiser's own problem: an announcement is no use without a
    // port.
    if (!m_listenProblem.isEmpty())
        return m_listenProblem;
    return m_advertiser ? m_advertiser->problem() : QString();
}

void TlsPeerTransport::disconnectAll()
{
    // Raising the number also voids the announcements announceLater() has already queued.
    const quint64 epoch = ++m_epoch;
    onWorker([epoch](Engine &e) { e.abortAll(epoch); });
    // Both maps are emptied before any signal goes out, so a handler that calls back in finds no
    // peers and cannot disturb the loops below, which run over local copies.
    auto invitations = std::move(m_invitations);
    auto peers = std::move(m_peers);
    m_invitations.clear();
    m_peers.clear();
    m_order.clear();
    m_inboxes.clear();
    m_unsent.clear();
    for (const auto &[invitationID, inv] : invitations)
        emit invitationWithdrawn(invitationID, false);
    for (const auto &[id, p] : peers)
        m_trust.markSeen(p.fingerprint, Clock::now());
}

QString TlsPeerTransport::displayName(const QString &peer) const
{
    const auto it = m_peers.find(peer);
    return it == m_peers.end() ? QString() : it->second.name;
}

void TlsPeerTransport::handshakeDone(const QString &peer, const QString &fingerprint)
{
    // The trust store is used on this thread alone, so the worker's question is answered by a
    // queued call back to it.
    const bool admitted = m_trust.isAdmitted(fingerprint);
    onWorker([peer, admitted](Engine &e) { e.trusted(peer, admitted); });
}

void TlsPeerTransport::peerAdmitted(const QString &peer, const QString &name, const QString &fingerprint,
                                    const QString &address)
{
    // An invitation answered yes is over: no withdrawal follows.
    std::erase_if(m_invitations, [&](const auto &inv) { return inv.second.peer == peer; });
    m_peers[peer] = Peer{name, fingerprint};
    // Its address keeps its place from the first connection after a start.
    m_trust.markSeen(fingerprint, Clock::now(), address);
    emit peerStateChanged(peer, PeerState::connecting);
    // A handler of the signal above may have dropped the peer, for instance through
    // disconnectAll(). Until it joins m_order, connectedPeers() leaves it out, though send()
    // already accepts it.
    if (!m_peers.contains(peer))
        return;
    m_order.append(peer);
    emit peerStateChanged(peer, PeerState::connected);
    emit admittedPeersChanged();
}

void TlsPeerTransport::invitationOpened(const QString &peer, const PeerInvitation &invitation)
{
    // Stored before the signal, so that a handler can answer at once by id.
    m_invitations[invitation.invitationID] = Invitation{peer, invitation.displayName, invitation.fingerprint};
    emit invitationReceived(invitation);
}

void TlsPeerTransport::framesReady(const QString &peer, QList<QByteArray> frames)
{
    // Frames of a peer already dropped are discarded; otherwise the lookup below would create an
    // inbox that no peerClosed() clears.
    if (!m_peers.contains(peer))
        return;
    Inbox &inbox = m_inboxes[peer];
    for (QByteArray &frame : frames)
        inbox.frames.push_back(std::move(frame));
    // With a frame already announced, the new ones just wait behind it until readNextFrame()
    // reaches them.
    if (inbox.announced || inbox.frames.empty())
        return;
    inbox.announced = true;
    announce(peer);
}

void TlsPeerTransport::announce(const QString &peer)
{
    // If 300 frames wait and the receiver finishes each inside the signal, 256 are announced in
    // this turn and 44 in a queued one.
    constexpr int kFramesATurn = 256;
    for (int n = 0; n < kFramesATurn; ++n) {
        const auto it = m_inboxes.find(peer);
        if (it == m_inboxes.end() || it->second.frames.empty())
            return;
        // While this is set, a readNextFrame() from inside the signal only sets `again`, so a run
        // of frames is a loop here rather than nested signals.
        it->second.announcing = true;
        it->second.again = false;
        emit frameReceived(peer);
        const auto after = m_inboxes.find(peer); // the receiver may have closed it
        if (after == m_inboxes.end())
            return;
        after->second.announcing = false;
        if (!after->second.again)
            return; // the receiver goes on later: readNextFrame() announces the next
    }
    announceLater(peer); // the window's other work comes first; then the rest
}

void TlsPeerTransport::announceLater(const QString &peer)
{
    QMetaObject::invokeMethod(
        this,
        [this, peer, epoch = m_epoch] {
            if (m_epoch == epoch)
                announce(peer);
        },
        Qt::QueuedConnection);
}

void TlsPeerTransport::frameGone(const QString &peer)
{
    const auto it = m_unsent.find(peer);
    // After two sends the count goes 2, 1, 0, and framesSent is emitted only at 0: once when the
    // queue has drained, not once a frame. A peer already closed has no count and is ignored.
    if (it == m_unsent.end() || --it->second > 0)
        return;
    m_unsent.erase(it);
    emit framesSent(peer);
}

void TlsPeerTransport::peerClosed(const QString &peer, const QString &invitationID, bool rejected,
                                  bool turnedAway)
{
    // Nothing is erased for an admitted peer, whose invitation peerAdmitted() removed. A stranger
    // still waiting has no entry in m_peers, so it ends at the return below.
    if (m_invitations.erase(invitationID) > 0)
        emit invitationWithdrawn(invitationID, turnedAway);
    const auto it = m_peers.find(peer);
    if (it == m_peers.end())
        return;
    // Copied out because erasing the entry destroys the string, which markSeen() still needs.
    const QString fingerprint = it->second.fingerprint;
    m_peers.erase(it);
    m_inboxes.erase(peer);
    m_unsent.erase(peer);
    m_order.removeAll(peer);
    m_trust.markSeen(fingerprint, Clock::now());
    emit peerStateChanged(peer, PeerState::notConnected);
    emit admittedPeersChanged();
    // Reached for admitted peers only; a stranger's rejected frame raises no signal.
    if (rejected)
        emit frameRejected(peer);
}

QByteArray TlsPeerTransport::takeFrame(const QString &peer)
{
    const auto it = m_inboxes.find(peer);
    if (it == m_inboxes.end() || !it->second.announced || it->second.frames.empty())
        return {};
    // Moves the bytes out but leaves an empty frame in its place, so readNextFrame() still pops
    // the right one. A second take of the same frame returns nothing.
    return std::exchange(it->second.frames.front(), QByteArray());
}

// The frame announced is done with: one read ahead is announced next, on a
// turn of its own, else the link reads on.
void TlsPeerTransport::readNextFrame(const QString &peer)
{
    const auto it = m_inboxes.find(peer);
    if (it == m_inboxes.end() || !it->second.announced)
        return;
    Inbox &inbox = it->second;
    if (!inbox.frames.empty())
        inbox.frames.pop_front();
    if (inbox.frames.empty()) {
        // Dropping the whole inbox also resets `announced`, so the next framesReady() announces
        // afresh. The worker is asked for more only now, once everything read ahead is used up.
        m_inboxes.erase(it);
        onWorker([peer](Engine &e) { e.readNext(peer); });
        return;
    }
    if (inbox.announcing) {
        inbox.again = true; // announce() goes on with the next
        return;
    }
    announceLater(peer);
}

void TlsPeerTransport::answerInvitation(const QString &invitationID, bool admitPeer)
{
    const auto it = m_invitations.find(invitationID);
    if (it == m_invitations.end() || it->second.answered)
        return;
    // The entry stays until the worker reports the outcome or disconnectAll() clears it; the flag
    // makes only the first answer or dismissal count.
    it->second.answered = true;
    const Invitation &inv = it->second;
    // Remembered for next time; when the file cannot be written the peer is
    // still admitted for this connection and asked about again next time.
    if (admitPeer)
        m_trust.remember(inv.fingerprint, inv.name, Clock::now());
    onWorker([peer = inv.peer, invitationID, admitPeer](Engine &e) { e.answer(peer, invitationID, admitPeer); });
}

void TlsPeerTransport::dismissInvitation(const QString &invitationID)
{
    const auto it = m_invitations.find(invitationID);
    if (it == m_invitations.end() || it->second.answered)
        return;
    it->second.answered = true;
    onWorker([peer = it->second.peer, invitationID](Engine &e) { e.dismiss(peer, invitationID); });
}

void TlsPeerTransport::invitationShown(const QString &invitationID)
{
    const auto it = m_invitations.find(invitationID);
    // Does not mark the invitation answered, so the user can still decide.
    if (it != m_invitations.end())
        onWorker([peer = it->second.peer, invitationID](Engine &e) { e.shown(peer, invitationID); });
}

bool TlsPeerTransport::forget(const QString &fingerprint)
{
    if (!m_trust.forget(fingerprint))
        return false;
    // The addresses are read here, after the removal and on the store's own thread, not when the
    // worker runs this. A connected peer stays in m_peers until peerClosed() reports it.
    onWorker([fingerprint, kept = m_trust.recentAddresses(Engine::kKeptAddresses)](Engine &e) {
        e.closeCertificate(fingerprint);
        e.keepPlaces(kept);
    });
    emit admittedPeersChanged();
    return true;
}

bool TlsPeerTransport::send(const QStringList &peers, const QByteArray &frame)
{
    if (frame.size() > m_options.maxFrameBytes)
        return false;
    // All peers are checked before any is counted, so a refused send leaves no counts behind and
    // queues nothing.
    for (const QString &p : peers)
        if (!m_peers.contains(p))
            return false;
    // Counted before the work is posted, so that frameGone() finds an entry to count down. True
    // means queued, not delivered.
    for (const QString &p : peers)
        ++m_unsent[p];
    onWorker([peers, frame](Engine &e) { e.send(peers, frame); });
    return true;
}

} // namespace dulvo
