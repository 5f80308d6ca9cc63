#include "Services/Sync/CompanionSyncService.h"

#include "Platform/Clock.h"
#include "Platform/WorkQueue.h"
#include "Services/Common/TextRules.h"

#include <QTimer>

namespace dulvo {

namespace {

QString summaryText(const DulvoSyncEnvelope &envelope, const QString &peerName)
{
    return formatInteger(qint64(envelope.vehicles.size())) + QStringLiteral(" vehicle(s), ") +
           formatInteger(envelope.diagnosticReadingCount()) +
           QStringLiteral(" reading(s) received from ") + peerName;
}

// A reason as the status line shows it: without the closing full stop, and
// cut short, since it may quote what the peer sent.
QString reasonText(QString reason)
{
    constexpr qsizetype kLongest = 500;
    reason = reason.trimmed();
    if (reason.size() > kLongest)
        reason = reason.left(kLongest) + QStringLiteral("\u2026");
    else if (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

// “Golf”, “Polo”
QString quotedList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
    return quoted.join(QStringLiteral(", "));
}

} // namespace

namespace CompanionStatus {

QString envelopeTooLarge(qint64 maxBytes)
{
    // In the user's locale, as every number shown to them.
    const QLocale locale = Clock::locale();
    const qint64 mib = qint64(1) << 20;
    const QString cap = maxBytes % mib == 0 ? locale.toString(maxBytes / mib) + QStringLiteral(" MiB")
                                            : locale.toString(maxBytes) + QStringLiteral(" bytes");
    return QStringLiteral("the vehicles here take more than %1, more than one message to a companion may "
                          "carry; nothing was sent")
        .arg(cap);
}

QString text(const CompanionSyncStatus &status)
{
    QString words;
    switch (status.state) {
    case CompanionSyncState::ready: words = ready; break;
    case CompanionSyncState::visibleNearby: words = visibleNearby; break;
    case CompanionSyncState::connecting: words = connecting; break;
    case CompanionSyncState::connected: words = connected; break;
    case CompanionSyncState::noCompanion: words = noCompanion; break;
    case CompanionSyncState::waiting: words = waiting; break;
    case CompanionSyncState::stillWaiting: words = stillWaiting; break;
    case CompanionSyncState::requestFailed: words = requestFailed; break;
    case CompanionSyncState::sentVehicles: words = sentVehicles; break;
    case CompanionSyncState::syncFailed: words = syncFailed; break;
    case CompanionSyncState::received: words = received; break;
    case CompanionSyncState::importFailed: words = importFailed; break;
    }
    return status.reason.isEmpty() ? words : words + QStringLiteral(": ") + status.reason;
}

QByteArray envelopeTooLargeFrame(qint64 maxBytes)
{
    return QByteArrayLiteral("{\"type\":\"refused\",\"reason\":\"size\",\"protocol\":1,\"maxBytes\":") +
           QByteArray::number(maxBytes) +
           QByteArrayLiteral(",\"message\":\"The desktop's vehicles are more than one message may carry.\"}");
}

} // namespace CompanionStatus

namespace {

// The empty envelope of a service not started, held to the cap once encoded.
CompanionSyncService::Payload capped(std::optional<QByteArray> bytes, qint64 maxBytes)
{
    if (bytes && bytes->size() > maxBytes)
        return {std::nullopt, true, {}};
    return {std::move(bytes), false, {}};
}

} // namespace

CompanionSyncService::CompanionSyncService(std::unique_ptr<PeerTransport> transport, Scheduler schedule,
                                           qint64 maxEnvelopeBytes, QObject *parent)
    : QObject(parent), m_transport(std::move(transport)), m_schedule(std::move(schedule)),
      m_maxEnvelopeBytes(maxEnvelopeBytes), m_worker(std::make_unique<WorkQueue>())
{
    m_payloadSource = [] {
        return PayloadEncoder([](qint64 maxBytes, const WorkerThread::Control &) {
            DulvoSyncEnvelope e;
            e.exportedAt = QDateTime::currentDateTimeUtc();
            return capped(encodeEnvelope(e), maxBytes);
        });
    };
    if (!m_schedule)
        m_schedule = [](int ms, QObject *context, std::function<void()> work) {
            QTimer::singleShot(ms, context, std::move(work));
        };
    PeerTransport *t = m_transport.get();
    connect(t, &PeerTransport::peerStateChanged, this, &CompanionSyncService::peerStateChanged);
    connect(t, &PeerTransport::frameReceived, this, &CompanionSyncService::frameReceived);
    connect(t, &PeerTransport::framesSent, this, &CompanionSyncService::framesSent);
    connect(t, &PeerTransport::frameRejected, this, [this](const QString &) {
        if (m_running)
            importFailed(QStringLiteral("a message larger than allowed; the connection was closed"));
    });
    connect(t, &PeerTransport::discoveryProblemChanged, this,
            &CompanionSyncService::discoveryProblemChanged);
}

CompanionSyncService::~CompanionSyncService()
{
    // Work in flight refers to this object: what has not begun is dropped,
    // what has is cancelled and ended first.
    m_worker.reset();
    m_transport->disconnect(this);
    m_transport->disconnectAll();
}

QString CompanionSyncService::discoveryProblem() const
{
    return m_running ? m_transport->discoveryProblem() : QString();
}

void CompanionSyncService::setStatus(CompanionSyncState state, const QString &reason)
{
    m_status = {state, reason};
    emit statusChanged(m_status);
}

void CompanionSyncService::setLinkStatus(CompanionSyncState state)
{
    if (m_problem && m_problem->state == CompanionSyncState::importFailed) {
        if (m_status != *m_problem)
            setStatus(m_problem->state, m_problem->reason);
        return;
    }
    setStatus(state);
}

void CompanionSyncService::setSummary(const QString &summary)
{
    m_lastImportSummary = summary;
    emit lastImportSummaryChanged(summary);
}

void CompanionSyncService::setProblem(std::optional<CompanionSyncStatus> problem)
{
    if (problem == m_problem)
        return;
    m_problem = std::move(problem);
    emit lastImportProblemChanged(lastImportProblem());
}

void CompanionSyncService::importFailed(const QString &reason)
{
    const CompanionSyncStatus failed{CompanionSyncState::importFailed, reasonText(reason)};
    if (m_status == failed && m_problem == failed)
        return; // said already: a stream of the same bad frame changes nothing on screen
    setProblem(failed);
    setStatus(failed.state, failed.reason);
}

void CompanionSyncService::start(PayloadSource payloadSource)
{
    m_payloadSource = std::move(payloadSource);
    m_running = true;
    m_transport->startAdvertising();
    setStatus(CompanionSyncState::visibleNearby);
    emit discoveryProblemChanged();
}

void CompanionSyncService::stop()
{
    m_running = false;
    ++m_generation;
    m_transport->stopAdvertising();
    m_transport->disconnectAll();
    m_sending.clear();
    // An old re-sync timer must not report waiting after a restart.
    m_pendingRequest.reset();
    setStatus(CompanionSyncState::ready);
    emit discoveryProblemChanged();
}

void CompanionSyncService::resyncConnectedPeers()
{
    const QStringList peers = m_transport->connectedPeers();
    if (peers.isEmpty()) {
        setStatus(CompanionSyncState::noCompanion);
        return;
    }
    const QUuid request = QUuid::createUuid();
    m_pendingRequest = request;
    setSummary(QString());
    setStatus(CompanionSyncState::waiting);
    if (sendSnapshotRequest(peers))
        sendSnapshot(peers, false);
    m_schedule(kResyncWaitMs, this, [this, request] {
        if (m_pendingRequest == request)
            setStatus(CompanionSyncState::stillWaiting);
    });
}

bool CompanionSyncService::sendSnapshotRequest(const QStringList &peers)
{
    if (peers.isEmpty())
        return false;
    if (m_transport->send(peers, encodeSnapshotRequest()))
        return true;
    m_pendingRequest.reset();
    setStatus(CompanionSyncState::requestFailed);
    return false;
}

void CompanionSyncService::sendSnapshot(const QStringList &peers, bool updatesStatus)
{
    // A companion with an envelope on its way gets the next one once it has gone.
    QStringList ready;
    for (const QString &peer : peers) {
        Sending &sending = m_sending[peer];
        if (sending.building || sending.queued) {
            sending.again = true;
            sending.againUpdatesStatus = sending.againUpdatesStatus || updatesStatus;
            continue;
        }
        sending.building = true;
        ready << peer;
    }
    if (ready.isEmpty())
        return;
    // What must be read on the GUI thread is read here; the envelope, which
    // may be large, is built and encoded on the worker.
    PayloadEncoder encoder = m_payloadSource();
    const quint64 generation = m_generation;
    const qint64 maxBytes = m_maxEnvelopeBytes;
    ++m_workerJobs;
    const auto encode = [this, encoder = std::move(encoder), ready, updatesStatus, generation,
                         maxBytes](const WorkerThread::Control &control) {
        auto payload = std::make_shared<Payload>(encoder(maxBytes, control));
        if (control.isCancelled())
            return; // the service is going
        QMetaObject::invokeMethod(
            this,
            [this, payload, ready, updatesStatus, generation, maxBytes] {
                --m_workerJobs;
                if (generation != m_generation)
                    return;
                // Those that left meanwhile are sent nothing.
                QStringList peers;
                for (const QString &peer : ready)
                    if (m_sending.contains(peer))
                        peers << peer;
                const auto built = [&](bool queued) {
                    for (const QString &peer : peers) {
                        Sending &sending = m_sending[peer];
                        sending.building = false;
                        sending.queued = queued;
                    }
                    if (!queued)
                        for (const QString &peer : peers)
                            framesSent(peer);
                };
                if (peers.isEmpty())
                    return;
                if (payload->tooLarge) {
                    // Both ends are told, whatever asked for it; the
                    // connection stays open for what the companion sends.
                    built(m_transport->send(peers, CompanionStatus::envelopeTooLargeFrame(maxBytes)));
                    m_pendingRequest.reset();
                    setStatus(CompanionSyncState::syncFailed, CompanionStatus::envelopeTooLarge(maxBytes));
                    return;
                }
                const bool sent = payload->bytes.has_value() && m_transport->send(peers, *payload->bytes);
                if (!payload->bytes && !payload->error.isEmpty()) { // what to mend, named, here and in Settings
                    setStatus(CompanionSyncState::syncFailed, payload->error);
                    setProblem(m_status);
                    built(false);
                    return;
                }
                if (sent && m_problem && m_problem->state == CompanionSyncState::syncFailed)
                    setProblem(std::nullopt); // mended
                if (updatesStatus && sent)
                    setLinkStatus(CompanionSyncState::sentVehicles);
                else if (updatesStatus)
                    setStatus(CompanionSyncState::syncFailed);
                built(sent);
            },
            Qt::QueuedConnection);
    };
    try {
        m_worker->post(encode);
    } catch (const WorkerThread::NoThread &e) {
        // Nothing was sent: said as a send that failed, with why; the next
        // request builds afresh.
        --m_workerJobs;
        for (const QString &peer : ready)
            m_sending[peer].building = false;
        if (updatesStatus)
            setStatus(CompanionSyncState::syncFailed, reasonText(QString::fromUtf8(e.what())));
    }
}

// What was queued to `peer` has gone: the envelope asked for meanwhile, if
// any, is built now.
void CompanionSyncService::framesSent(const QString &peer)
{
    const auto it = m_sending.find(peer);
    if (it == m_sending.end() || it->second.building)
        return;
    Sending &sending = it->second;
    sending.queued = false;
    if (!sending.again)
        return;
    const bool updatesStatus = sending.againUpdatesStatus;
    sending.again = sending.againUpdatesStatus = false;
    sendSnapshot({peer}, updatesStatus);
}

void CompanionSyncService::peerStateChanged(const QString &peer, PeerState state)
{
    if (!m_running)
        return;
    switch (state) {
    case PeerState::connecting:
        setLinkStatus(CompanionSyncState::connecting);
        break;
    case PeerState::connected:
        setLinkStatus(CompanionSyncState::connected);
        sendSnapshot({peer}, true);
        break;
    case PeerState::notConnected:
        m_sending.erase(peer);
        setLinkStatus(CompanionSyncState::visibleNearby);
        break;
    }
}

void CompanionSyncService::frameReceived(const QString &peer)
{
    // Taken whole, so the worker decodes the only copy in place.
    QByteArray frame = m_transport->takeFrame(peer);
    if (!m_running) {
        m_transport->readNextFrame(peer);
        return;
    }
    const QString peerName = m_transport->displayName(peer);
    // A small frame is read here at once: a stream of them costs a turn each,
    // not a trip to the worker and back. While the worker has work begun
    // before it (our envelope being built), it waits its turn there, so what
    // it leads to comes after.
    constexpr qsizetype kReadHereBytes = 4096;
    if (frame.size() <= kReadHereBytes && m_workerJobs == 0) {
        handleDatum(peer, peerName, recognizeSyncDatum(std::move(frame)));
        return;
    }
    const quint64 generation = m_generation;
    ++m_workerJobs;
    // Held by the work alone, so the decoder takes the only copy.
    auto held = std::make_shared<QByteArray>(std::move(frame));
    const auto decode = [this, held, peer, peerName, generation](const WorkerThread::Control &control) {
        auto datum = std::make_shared<SyncDatum>(recognizeSyncDatum(std::move(*held), {}, &control));
        if (control.isCancelled())
            return; // the service is going
        QMetaObject::invokeMethod(
            this,
            [this, datum, peer, peerName, generation] {
                --m_workerJobs;
                if (generation == m_generation)
                    handleDatum(peer, peerName, *datum);
            },
            Qt::QueuedConnection);
    };
    try {
        m_worker->post(decode);
    } catch (const WorkerThread::NoThread &e) {
        // The frame is dropped unread, and said so; the peer's next one may come in.
        --m_workerJobs;
        importFailed(QString::fromUtf8(e.what()));
        m_transport->readNextFrame(peer);
    }
}

void CompanionSyncService::handleDatum(const QString &peer, const QString &peerName, const SyncDatum &datum)
{
    switch (datum.kind) {
    case SyncDatum::Kind::snapshotRequest:
        sendSnapshot({peer}, true);
        break;
    case SyncDatum::Kind::envelope:
        // The peer's next frame once this one is merged.
        handleEnvelope(datum.envelope, peerName, [this, peer] { m_transport->readNextFrame(peer); });
        return;
    case SyncDatum::Kind::emptyEnvelopeMessage:
        break;
    case SyncDatum::Kind::unrecognised:
        importFailed(datum.error);
        break;
    }
    // Done with this frame (merged, if it was an envelope): the peer's next
    // one may come in.
    m_transport->readNextFrame(peer);
}

void CompanionSyncService::handleEnvelope(std::shared_ptr<const DulvoSyncEnvelope> envelope,
                                          const QString &peerName, std::function<void()> whenDone)
{
    m_pendingRequest.reset();
    setSummary(summaryText(*envelope, peerName));
    setStatus(CompanionSyncState::received);
    if (!m_onEnvelopeReceived) {
        whenDone();
        return;
    }
    const quint64 generation = m_generation;
    m_onEnvelopeReceived(std::move(envelope), [this, generation, peerName, whenDone = std::move(whenDone)](
                                                  bool merged, const QString &problem,
                                                  const QStringList &removedVehicles) {
        if (generation == m_generation) {
            if (merged && !removedVehicles.isEmpty())
                setSummary(m_lastImportSummary + QStringLiteral("; deleted as on ") + peerName +
                           QStringLiteral(": ") + quotedList(removedVehicles));
            if (merged)
                setProblem(std::nullopt);
            else
                importFailed(problem);
        }
        whenDone();
    });
}

} // namespace dulvo
