#include "Services/Sync/CompanionSyncController.h"

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/WorkQueue.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Sync/CompanionImportStore.h"
#include "Services/Sync/CompanionPayload.h"
#include "Services/Sync/CompanionSyncService.h"
#include "Services/Vehicles/VehicleOrder.h"

#include <QTimer>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace dulvo {

namespace {

// A companion's name as names are told apart: the usual variants of an
// apostrophe and of a double quote taken as the plain one, then Unicode's
// compatibility folding with case folding (NFKC_Casefold), so "ANN’S PHONE"
// and "Ann's phone" are one name.
QString nameKey(QString name)
{
    for (QChar &ch : name) {
        switch (ch.unicode()) {
        case 0x0060: case 0x00B4: case 0x02BB: case 0x02BC: case 0x2018:
        case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x2035:
            ch = u'\'';
            break;
        case 0x00AB: case 0x00BB: case 0x201C: case 0x201D: case 0x201E:
        case 0x201F: case 0x2033: case 0x2036:
            ch = u'"';
            break;
        default:
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status))
        return name.toCaseFolded();
    const icu::UnicodeString folded =
        fold->normalize(icu::UnicodeString(reinterpret_cast<const UChar *>(name.utf16()), int32_t(name.size())),
                        status);
    if (U_FAILURE(status))
        return name.toCaseFolded();
    return QString(reinterpret_cast<const QChar *>(folded.getBuffer()), folded.length());
}

} // namespace

CompanionSyncController::CompanionSyncController(std::unique_ptr<CompanionSyncService> service,
                                                 ErrorReporter *errors, QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_errors(errors), m_mergeWorker(std::make_unique<WorkQueue>())
{
    // The minute is the app clock's, looked at twice a second while a
    // question is open.
    m_admissionTimer = new QTimer(this);
    m_admissionTimer->setInterval(500);
    connect(m_admissionTimer, &QTimer::timeout, this, &CompanionSyncController::checkAdmissionTime);

    PeerTransport &t = m_service->transport();
    connect(&t, &PeerTransport::invitationReceived, this, &CompanionSyncController::invitationReceived);
    connect(&t, &PeerTransport::invitationWithdrawn, this, &CompanionSyncController::invitationWithdrawn);
    connect(&t, &PeerTransport::admittedPeersChanged, this, &CompanionSyncController::admittedPeersChanged);
}

CompanionSyncController::~CompanionSyncController()
{
    m_service->transport().disconnect(this);
    m_service->stop();
    // A merge in flight stops at its next piece, keeping nothing, unless it
    // is committing already; nothing of it comes back here.
    m_mergeWorker.reset();
}

void CompanionSyncController::start(ModelContainer &container, const DefaultsStore &defaults)
{
    m_context = &container.mainContext();
    m_defaults = &defaults;
    // Merged into every vehicle of the store as it is when the envelope comes.
    m_service->setEnvelopeMerger(
        [this](std::shared_ptr<const DulvoSyncEnvelope> envelope, CompanionSyncService::MergeDone done) {
            merge(std::move(envelope), std::move(done));
        });
    // The envelope is read from the saved store and encoded on the sync
    // worker; only the clock and the deletion list are read here.
    const QString path = container.path();
    m_service->start(CompanionSyncService::PayloadSource([path, &defaults] {
        const CompanionPayload::Request request = CompanionPayload::request(path, defaults);
        return CompanionSyncService::PayloadEncoder([request](qint64 maxBytes, const WorkerThread::Control &control) {
            CompanionSyncService::Payload payload;
            payload.bytes = CompanionPayload::encode(request, &payload.error, maxBytes, &payload.tooLarge, &control);
            return payload;
        });
    }));
}

// What the window holds unsaved is saved here, the merge (the vehicles
// deleted on either side too) runs on the worker, and it is taken in here.
// A failure hands its reason on: the status line shows it.
void CompanionSyncController::merge(std::shared_ptr<const DulvoSyncEnvelope> envelope,
                                    CompanionSyncService::MergeDone done)
{
    ModelContext &context = *m_context;
    const QString path = context.container() ? context.container()->path() : QString();
    QSet<QUuid> deleted;
    try {
        if (path.isEmpty())
            throw StoreError("The store is not open.");
        deleted = CompanionImportStore::prepareMerge(*envelope, context, *m_defaults);
    } catch (const std::exception &e) {
        done(false, QString::fromUtf8(e.what()), {});
        return;
    }
    const auto work = [this, envelope, path, deleted, done](const WorkerThread::Control &control) {
        auto changes = std::make_shared<std::optional<StoreChanges>>();
        auto problem = std::make_shared<QString>();
        auto removed = std::make_shared<QStringList>();
        try {
            *changes = CompanionImportStore::mergeIntoStore(*envelope, path, deleted, removed.get(), &control);
        } catch (const std::exception &e) {
            *problem = QString::fromUtf8(e.what());
        }
        if (control.isCancelled())
            return; // the app is quitting: nobody is left to take it in
        QMetaObject::invokeMethod(
            this,
            [this, changes, problem, removed, done] {
                bool merged = changes->has_value();
                if (merged) {
                    try {
                        m_context->takeIn(**changes);
                    } catch (const std::exception &e) {
                        // Stored, but not shown until the next start.
                        merged = false;
                        *problem = QString::fromUtf8(e.what());
                    }
                }
                done(merged, *problem, merged ? *removed : QStringList());
            },
            Qt::QueuedConnection);
    };
    try {
        m_mergeWorker->post(work);
    } catch (const WorkerThread::NoThread &e) {
        done(false, QString::fromUtf8(e.what()), {}); // nothing stored; the status line says why
    }
}

void CompanionSyncController::stop()
{
    // The questions go first, so the connections closing next ask nothing.
    m_waiting.clear();
    if (m_current) {
        const QString id = m_current->invitationID;
        m_current.reset();
        m_admissionTimer->stop();
        emit admissionClosed(id);
    }
    m_service->stop();
}

void CompanionSyncController::invitationReceived(const PeerInvitation &invitation)
{
    if (!m_service->isRunning()) {
        m_service->transport().answerInvitation(invitation.invitationID, false);
        return;
    }
    if (isAddressPaused(invitation.address)) {
        m_service->transport().dismissInvitation(invitation.invitationID);
        return;
    }
    // By the standing of its address; among equals, the latest hello first
    // (a phone trying again now, or one that has just come, goes before
    // strangers that hold their places), except among the addresses the link
    // drops again and again and those turned away, which go in the order of
    // hello.
    const auto mine = rank(invitation);
    const bool latestFirst = mine <= PeerInvitation::Standing::firstTime;
    const auto at = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting &w) {
        return latestFirst ? rank(w.invitation) >= mine : rank(w.invitation) > mine;
    });
    m_waiting.insert(at, Waiting{invitation, ++m_hellos});
    if (!m_current)
        askNext();
}

PeerInvitation::Standing CompanionSyncController::rank(const PeerInvitation &invitation) const
{
    // An address turned away here (long ago, as its pause is over) goes behind.
    return m_turnedAway.contains(invitation.address) ? PeerInvitation::Standing::turnedAway : invitation.standing;
}

void CompanionSyncController::noteTurnedAway(const QString &address)
{
    // A bounded memory: past it, the addresses turned away longest ago are forgotten.
    static constexpr std::size_t kRemembered = 4096;
    m_turnedAway[address] = ++m_turnedAwayCount;
    if (m_turnedAway.size() > kRemembered) {
        const quint64 cut = m_turnedAwayCount - kRemembered / 2;
        std::erase_if(m_turnedAway, [cut](const auto &entry) { return entry.second < cut; });
    }
}

void CompanionSyncController::askNext()
{
    if (m_current || m_waiting.empty())
        return;
    // In turn the first in order and the one waiting longest, so a stream of
    // newer hellos keeps none waiting for more than the question before.
    auto next = m_waiting.begin();
    if (m_longestNext)
        next = std::min_element(m_waiting.begin(), m_waiting.end(),
                                [](const Waiting &a, const Waiting &b) { return a.hello < b.hello; });
    m_longestNext = !m_longestNext;
    m_current = next->invitation;
    m_waiting.erase(next);
    // Only the fingerprint tells a stranger that takes an admitted phone's
    // name from that phone: the question says so.
    const auto admitted = m_service->transport().admittedPeers();
    const QString name = nameKey(m_current->displayName);
    m_current->nameAlreadyAdmitted = std::any_of(admitted.begin(), admitted.end(), [&](const auto &entry) {
        return nameKey(entry.name) == name &&
               entry.fingerprint.compare(m_current->fingerprint, Qt::CaseInsensitive) != 0;
    });
    m_askedAtMs = Clock::nowMSecs();
    m_admissionTimer->start();
    m_service->transport().invitationShown(m_current->invitationID);
    emit admissionAsked(*m_current);
}

void CompanionSyncController::checkAdmissionTime()
{
    if (!m_current) {
        m_admissionTimer->stop();
        return;
    }
    // A clock set back ends the question too: it never waits for longer.
    const qint64 elapsed = Clock::nowMSecs() - m_askedAtMs;
    if (elapsed >= kAdmissionTimeoutMs || elapsed < 0)
        closeCurrent(Answer::none);
}

void CompanionSyncController::answerAdmission(const PeerInvitation &asked, bool admit)
{
    if (m_current && m_current->invitationID == asked.invitationID && m_current->fingerprint == asked.fingerprint)
        closeCurrent(admit ? Answer::allow : Answer::decline);
}

bool CompanionSyncController::isAddressPaused(const QString &address) const
{
    const auto it = m_pausedSince.find(address);
    if (it == m_pausedSince.end())
        return false;
    const qint64 elapsed = Clock::nowMSecs() - it->second;
    return elapsed >= 0 && elapsed < kAddressPauseMs;
}

// Strangers from `address` are turned away for a while: the ones waiting
// now at once, later ones as they come.
void CompanionSyncController::pauseAddress(const QString &address)
{
    std::erase_if(m_pausedSince, [this](const auto &entry) { return !isAddressPaused(entry.first); });
    m_pausedSince[address] = Clock::nowMSecs();
    noteTurnedAway(address);
    std::vector<QString> turnedAway;
    std::erase_if(m_waiting, [&](const Waiting &w) {
        if (w.invitation.address != address)
            return false;
        turnedAway.push_back(w.invitation.invitationID);
        return true;
    });
    for (const QString &id : turnedAway)
        m_service->transport().dismissInvitation(id);
}

// The question on screen is over: it is closed first, the peer gets its
// answer, and only then is the next one asked.
void CompanionSyncController::closeCurrent(Answer answer)
{
    if (!m_current)
        return;
    const QString id = m_current->invitationID;
    const QString address = m_current->address;
    m_current.reset();
    m_admissionTimer->stop();
    emit admissionClosed(id);
    PeerTransport &transport = m_service->transport();
    switch (answer) {
    case Answer::allow:
        transport.answerInvitation(id, true);
        break;
    case Answer::decline:
        transport.answerInvitation(id, false);
        pauseAddress(address);
        break;
    case Answer::none:
        transport.dismissInvitation(id);
        pauseAddress(address);
        break;
    }
    askNext();
}

// A companion that went of its own accord before its answer counts as
// turned away: its address is paused as after a "Don't Allow". One the link
// closed (to make room) pauses nothing.
void CompanionSyncController::invitationWithdrawn(const QString &invitationID, bool turnedAway)
{
    std::optional<QString> address;
    if (m_current && m_current->invitationID == invitationID) {
        address = m_current->address;
        m_current.reset();
        m_admissionTimer->stop();
        emit admissionClosed(invitationID);
    } else {
        const auto it = std::find_if(m_waiting.begin(), m_waiting.end(),
                                     [&](const Waiting &w) { return w.invitation.invitationID == invitationID; });
        if (it == m_waiting.end())
            return;
        address = it->invitation.address;
        m_waiting.erase(it);
    }
    if (turnedAway)
        pauseAddress(*address);
    askNext();
}

std::vector<PeerTrustStore::Entry> CompanionSyncController::admittedPeers() const
{
    return m_service->transport().admittedPeers();
}

bool CompanionSyncController::forget(const QString &fingerprint)
{
    if (m_service->transport().forget(fingerprint))
        return true;
    if (m_errors)
        m_errors->report(tr("forget companion"),
                         tr("The list of admitted companions could not be written."));
    return false;
}

} // namespace dulvo
