#pragma once

// The one owner of the companion sync for the life of the process. The
// start-up step "start companion sync" starts it over the open store: what
// companions send is merged into the store on a worker (its WorkQueue, one
// merge at a time), through a store connection of its own, and the main
// context takes the changes in; what they get is read from the saved store
// on the sync worker. So the window's thread never does the merging.
// Destroyed (the app quits), it cancels the merge under way, which stops at
// its next piece with nothing stored, and waits for that end.
//
// It also owns the questions put to the user: companions asking to join wait
// in a queue here and are asked about one at a time (admissionAsked), each
// for at most a minute of the app's clock. They are asked in turn from two
// ends: first in the order of their address's standing
// (PeerInvitation::Standing: a stranger the link dropped to make room and
// that came back with the same certificate, then a newcomer, then an address
// whose strangers the link drops again and again or that came back with
// another certificate, then one turned away here before), the latest hello
// first among the first two (a phone trying again
// now, or one that has just come, goes before strangers that hold their
// places) and in the order of hello among the others; then the one that has
// waited longest, whatever its standing. So strangers that hold and cycle
// delay a new phone's question by the one on screen and one more at most, a
// stream of newer hellos keeps none waiting for longer, and a phone pushed
// out by a crowd is asked on its next try. The question says when a
// companion of the same name (in any case or compatibility form, with any
// of the usual apostrophes and quotes) is admitted already under another
// certificate (nameAlreadyAdmitted).
// Whatever shows the question answers it with answerAdmission(),
// naming the question it was shown for (its invitation and fingerprint): an
// answer meant for another, or for one withdrawn, does nothing. It closes
// the question on admissionClosed(); the question never holds the window, it
// waits beside the work. After a "Don't Allow", a minute without an answer,
// or a companion closed for sending something while it waited, the address
// the companion came from is not asked about again for ten minutes: its
// strangers are turned away at once, so a peer that makes a new certificate
// for every try cannot keep a question in front of the user. A companion
// that left before its answer, or that the link closed itself (to make
// room), pauses nothing: a phone that gave up waiting is asked when it tries
// again. A minute without an answer turns the companion away but does not
// decline its certificate.
// Settings lists the admitted companions and forgets one through here.

#include "Platform/PeerTransport.h"
#include "Services/Sync/CompanionMessages.h"

#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace dulvo {

class CompanionSyncService;
class DefaultsStore;
class ErrorReporter;
class ModelContainer;
class WorkQueue;

class CompanionSyncController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kAdmissionTimeoutMs = 60'000;
    static constexpr qint64 kAddressPauseMs = 10 * 60'000;

    // `errors` (may be null) takes a failed Forget.
    explicit CompanionSyncController(std::unique_ptr<CompanionSyncService> service,
                                     ErrorReporter *errors = nullptr, QObject *parent = nullptr);
    ~CompanionSyncController() override;

    CompanionSyncService &service() const { return *m_service; }

    // Starts advertising over `container`'s store; `defaults` holds the
    // vehicles deleted here. Both must outlive the controller.
    void start(ModelContainer &container, const DefaultsStore &defaults);
    // Stops advertising, closes every connection and withdraws every question.
    void stop();

    // The question on screen now, if any.
    std::optional<PeerInvitation> currentAdmission() const { return m_current; }
    // The user's answer to the question `asked` (its invitation and
    // fingerprint); an answer to any other (an old one, or one whose
    // fingerprint differs) does nothing.
    void answerAdmission(const PeerInvitation &asked, bool admit);
    // Whether strangers from `address` are turned away now without a question.
    bool isAddressPaused(const QString &address) const;

    std::vector<PeerTrustStore::Entry> admittedPeers() const;
    // Takes the trust back at once and closes the companion's connection.
    // False (reported as "forget companion") when the list of companions
    // could not be written; the companion stays admitted then.
    bool forget(const QString &fingerprint);

signals:
    void admissionAsked(const dulvo::PeerInvitation &invitation);
    // The question `invitationID` is over: answered, timed out, or the peer left.
    void admissionClosed(const QString &invitationID);
    void admittedPeersChanged();

private:
    void invitationReceived(const PeerInvitation &invitation);
    void invitationWithdrawn(const QString &invitationID, bool turnedAway);
    enum class Answer { allow, decline, none };
    void closeCurrent(Answer answer);
    void askNext();
    void checkAdmissionTime();
    void pauseAddress(const QString &address);
    void noteTurnedAway(const QString &address);
    // Where `invitation` goes in the queue: lower first.
    PeerInvitation::Standing rank(const PeerInvitation &invitation) const;
    void merge(std::shared_ptr<const DulvoSyncEnvelope> envelope,
               std::function<void(bool, const QString &, const QStringList &)> done);

    std::unique_ptr<CompanionSyncService> m_service;
    ErrorReporter *m_errors;
    struct Waiting {
        PeerInvitation invitation;
        quint64 hello = 0; // the order of hellos
    };
    std::deque<Waiting> m_waiting; // in the order they are asked, but for the turns of the longest waiting
    quint64 m_hellos = 0;
    bool m_longestNext = false; // the next question is the one waiting longest's
    std::optional<PeerInvitation> m_current;
    qint64 m_askedAtMs = 0;                  // when the question on screen was asked (Clock)
    QTimer *m_admissionTimer = nullptr;      // looks at the question's minute while one is open
    std::map<QString, qint64> m_pausedSince; // address -> when its stranger was turned away (Clock)
    // Addresses whose strangers were turned away or withdrawn, ever (bounded),
    // with the order they last were.
    std::map<QString, quint64> m_turnedAway;
    quint64 m_turnedAwayCount = 0;
    ModelContext *m_context = nullptr;
    const DefaultsStore *m_defaults = nullptr;
    std::unique_ptr<WorkQueue> m_mergeWorker; // one merge at a time
};

} // namespace dulvo
