#pragma once

// The desktop's end of the companion sync. It advertises this computer,
// sends the envelope of all vehicles when a companion joins or asks for it,
// asks the companions for theirs on a re-sync, and hands every envelope it
// receives to its owner. Admitting companions is the owner's affair
// (CompanionSyncController), through the transport.
//
// Everything here runs on the GUI thread except the decoding of received
// frames and the encoding of this computer's envelope, which run one at a
// time on the service's WorkQueue and come back as queued calls; destroyed
// (the app quits), the service cancels them: a decode or an encode under way
// stops at its next vehicle, and nothing of it comes back. Its state
// is kept and travels as a value (syncStatus() and statusChanged: a
// CompanionSyncState and a reason); CompanionStatus::text() words it for the
// user, and nothing reads a state back from those words.
// A refused frame or a failed merge is CompanionSyncState::importFailed with
// its reason when there is one,
// naming the record and the member where a value was refused:
// "Companion import failed: vehicles[0].fuelEntries[2].mileage: outside 0
// to 9,999,999". It stands, as a value kept here and as lastImportProblem(),
// until an envelope is merged: meanwhile what only tells of the link
// (connecting, connected, our envelope sent, no one connected) does not take
// its place in the status; a re-sync the user asks for and a send that
// fails do.
//
// A companion has at most one envelope of ours on its way at a time, from
// the moment it is built until the link has handed it to the connection: a
// request that comes meanwhile waits for it (however many come, one more
// envelope follows, built when that one has gone), so a companion that asks
// and never reads holds one envelope here, not one for each request. Frames
// are handled one at a time in the order they came; a small one is read
// here at once (a request, or a frame that is not ours) unless the worker
// has work whose outcome comes first, a larger one on the worker, so a frame
// that cannot be read costs its sender one turn and nothing more.
//
// This computer's envelope goes in one frame, so it is capped as frames are
// (256 MiB). A store whose envelope would pass the cap is not sent: the
// encoder stops as it passes it, the companion gets a "refused" frame with
// reason "size", and the status says "Sync failed: " and why. The
// connection stays open, so the companion's own envelope still comes in.

#include "Platform/PeerTransport.h"
#include "Platform/WorkerThread.h"
#include "Services/Sync/CompanionMessages.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace dulvo {

class WorkQueue;

// What the sync is doing.
enum class CompanionSyncState {
    ready,         // not running
    visibleNearby, // running, no companion connected
    connecting,
    connected,
    noCompanion,   // a re-sync with no companion connected
    waiting,       // a re-sync waits for the companions' envelopes
    stillWaiting,  // ... longer than it should
    requestFailed, // the re-sync's request could not be sent
    sentVehicles,
    syncFailed,    // this computer's envelope could not be sent (reason: why, when known)
    received,      // an envelope came in and is being merged
    importFailed,  // a frame was refused or a merge failed (reason: why, when known)
};

struct CompanionSyncStatus {
    CompanionSyncState state = CompanionSyncState::ready;
    QString reason; // for syncFailed and importFailed; may be empty
    bool operator==(const CompanionSyncStatus &) const = default;
};

namespace CompanionStatus {
inline const QString ready = QStringLiteral("Ready");
inline const QString visibleNearby = QStringLiteral("Visible nearby");
inline const QString connecting = QStringLiteral("Connecting");
inline const QString connected = QStringLiteral("Connected");
inline const QString noCompanion = QStringLiteral("No companion connected");
inline const QString waiting = QStringLiteral("For this I need a sec");
inline const QString stillWaiting = QStringLiteral("Still waiting for companion");
inline const QString requestFailed = QStringLiteral("Sync request failed");
inline const QString sentVehicles = QStringLiteral("Sent vehicles");
inline const QString syncFailed = QStringLiteral("Sync failed");
// Why this computer's envelope was not sent when it would pass `maxBytes`.
QString envelopeTooLarge(qint64 maxBytes);
// The frame that tells a companion so.
QByteArray envelopeTooLargeFrame(qint64 maxBytes);
inline const QString received = QStringLiteral("Received from companion");
inline const QString importFailed = QStringLiteral("Companion import failed");
// The state in words: the state's text, then ": " and the reason when there is one.
QString text(const CompanionSyncStatus &status);
} // namespace CompanionStatus

class CompanionSyncService : public QObject {
    Q_OBJECT
public:
    // This computer's envelope as the encoder wrote it.
    struct Payload {
        std::optional<QByteArray> bytes; // nothing when it failed or would pass the cap
        bool tooLarge = false;           // stopped once past the cap
        QString error;                   // why it could not be built, when it could not
    };
    // Writes this computer's envelope of at most `maxBytes`; runs on the
    // worker. Past the cap it stops (tooLarge) rather than build the rest;
    // once `control` is cancelled (the service is going) it may stop with
    // nothing.
    using PayloadEncoder = std::function<Payload(qint64 maxBytes, const WorkerThread::Control &control)>;
    // Called on the GUI thread for every send: reads what must be read there
    // and returns the encoder, which does the rest on the worker.
    using PayloadSource = std::function<PayloadEncoder()>;
    // Called once a merge is over: whether it was stored, and when not, why
    // (empty when there is nothing to say).
    // `removedVehicles`: the names of the vehicles the merge deleted.
    using MergeDone =
        std::function<void(bool merged, const QString &problem, const QStringList &removedVehicles)>;
    // Merges a received envelope wherever it likes and calls `done` on the
    // GUI thread once it is over. The peer's next frame is read only then.
    using EnvelopeMerger = std::function<void(std::shared_ptr<const DulvoSyncEnvelope> envelope, MergeDone done)>;
    // Runs `work` on the GUI thread after `ms` milliseconds unless `context` is gone.
    using Scheduler = std::function<void(int ms, QObject *context, std::function<void()> work)>;

    static constexpr int kResyncWaitMs = 8000;
    // The largest frame the protocol carries after "welcome".
    static constexpr qint64 kMaxFrameBytes = qint64(256) << 20;

    // Tests pass a scheduler of their own (the 8 s wait without waiting) and a small cap (no huge store).
    explicit CompanionSyncService(std::unique_ptr<PeerTransport> transport, Scheduler schedule = {},
                                  qint64 maxEnvelopeBytes = kMaxFrameBytes, QObject *parent = nullptr);
    ~CompanionSyncService() override;

    CompanionSyncStatus syncStatus() const { return m_status; }
    QString lastImportSummary() const { return m_lastImportSummary; }
    // The status of the last refused frame or failed merge, with its reason;
    // empty once an envelope was merged since (and at first).
    QString lastImportProblem() const { return m_problem ? CompanionStatus::text(*m_problem) : QString(); }
    // Why companions cannot find this computer right now (empty when they can).
    QString discoveryProblem() const;
    PeerTransport &transport() const { return *m_transport; }

    // Set before start(). Without one, received envelopes are dropped after
    // the status update.
    void setEnvelopeMerger(EnvelopeMerger merger) { m_onEnvelopeReceived = std::move(merger); }

    void start(PayloadSource payloadSource);
    // Stops advertising, closes every connection, forgets the peers and the
    // pending request; status "Ready".
    void stop();
    void resyncConnectedPeers();
    bool isRunning() const { return m_running; }

signals:
    void statusChanged(const dulvo::CompanionSyncStatus &status);
    void lastImportSummaryChanged(const QString &summary);
    void lastImportProblemChanged(const QString &problem);
    void discoveryProblemChanged();

private:
    void setStatus(CompanionSyncState state, const QString &reason = QString());
    // A state that only tells of the link: a standing import failure stays in its place.
    void setLinkStatus(CompanionSyncState state);
    void setSummary(const QString &summary);
    void setProblem(std::optional<CompanionSyncStatus> problem);
    // Status "Companion import failed", with ": " and `reason` when there is one.
    void importFailed(const QString &reason);
    bool sendSnapshotRequest(const QStringList &peers);
    void sendSnapshot(const QStringList &peers, bool updatesStatus);
    void peerStateChanged(const QString &peer, PeerState state);
    void frameReceived(const QString &peer);
    void handleDatum(const QString &peer, const QString &peerName, const SyncDatum &datum);
    void framesSent(const QString &peer);
    void handleEnvelope(std::shared_ptr<const DulvoSyncEnvelope> envelope, const QString &peerName,
                        std::function<void()> whenDone);

    std::unique_ptr<PeerTransport> m_transport;
    CompanionSyncStatus m_status;
    QString m_lastImportSummary;
    std::optional<CompanionSyncStatus> m_problem; // an import failure until a merge, or a send that cannot be built
    PayloadSource m_payloadSource;
    EnvelopeMerger m_onEnvelopeReceived;
    std::optional<QUuid> m_pendingRequest;
    // This computer's envelope for each companion: one on its way (built, or
    // queued in the link) at most, and whether another is asked for.
    struct Sending {
        bool building = false;
        bool queued = false; // handed to the link, not yet gone
        bool again = false;
        bool againUpdatesStatus = false;
    };
    std::map<QString, Sending> m_sending;
    Scheduler m_schedule;
    qint64 m_maxEnvelopeBytes;
    std::unique_ptr<WorkQueue> m_worker;   // decodes and encodes, one job at a time, in order
    int m_workerJobs = 0;                  // begun on the worker, not yet back here
    quint64 m_generation = 0;              // results of work begun before stop() are dropped
    bool m_running = false;
};

} // namespace dulvo
