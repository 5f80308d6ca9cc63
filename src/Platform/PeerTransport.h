#pragma once

// The link to companions as the sync service sees it: advertise, admit or
// refuse an inviting peer, exchange whole frames (one JSON document each)
// with admitted peers, list and forget the admitted ones. TlsPeerTransport
// is the real one; tests use a fake.
//
// A peer is a connection, named by an opaque id ("peer-3"). Signals arrive
// on the thread that owns the transport (the GUI thread).

#include "Platform/PeerTrustStore.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace dulvo {

enum class PeerState { notConnected, connecting, connected };

// A companion asking to join: what the user is shown before admitting it.
struct PeerInvitation {
    // How its address stands with the link, best first: an address whose
    // stranger the link itself dropped once lately (to make room) and that
    // came back with the same certificate; one it has not met lately; one
    // whose strangers it dropped again and again, or that came back with
    // another certificate than the one dropped; one whose strangers were turned
    // away (declined, their question left unanswered for its minute, or
    // closed for sending something while they waited).
    enum class Standing { returning, firstTime, frequent, turnedAway };

    QString invitationID;
    QString displayName; // as the companion gave it, cleaned of control characters
    QString fingerprint; // SHA-256 of its certificate (certificateFingerprint())
    QString address;     // the network address it connects from, as text
    Standing standing = Standing::firstTime;
    // A companion admitted before under another certificate gave the same
    // name (as the question is asked).
    bool nameAlreadyAdmitted = false;
};

class PeerTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts listening and announcing (again: the announcement is renewed).
    virtual void startAdvertising() = 0;
    // Stops announcing and accepting new connections.
    virtual void stopAdvertising() = 0;
    // Closes every connection, admitted or not, without peerStateChanged.
    virtual void disconnectAll() = 0;

    // Admitted peers currently connected, in the order they joined.
    virtual QStringList connectedPeers() const = 0;
    virtual QString displayName(const QString &peer) const = 0;

    // Queues one frame to each peer. False when a peer is not connected or
    // the frame is above the size cap; nothing is sent then. framesSent
    // tells when what was queued to a peer has gone.
    virtual bool send(const QStringList &peers, const QByteArray &frame) = 0;

    // The frame that frameReceived announced, handed over whole: the
    // transport keeps no reference to it, so the receiver may decode it in
    // place. The next one is announced only after readNextFrame(), so a peer
    // has at most one frame in the receiver's hands (the transport may have
    // read a few small ones ahead, within a small bound).
    virtual QByteArray takeFrame(const QString &peer) = 0;
    virtual void readNextFrame(const QString &peer) = 0;

    // The user's answer to invitationReceived (once per invitation; later
    // answers and answers to withdrawn invitations do nothing).
    virtual void answerInvitation(const QString &invitationID, bool admit) = 0;
    // Turns the inviting peer away without the user's "no" (no answer in
    // time, or its address was turned away a moment ago): it is told
    // "declined" and closed, but its certificate is not held as declined.
    virtual void dismissInvitation(const QString &invitationID) { answerInvitation(invitationID, false); }
    // The invitation is the question on screen now: it is never the one
    // closed to make room for another.
    virtual void invitationShown(const QString &invitationID) { Q_UNUSED(invitationID); }

    // The companions admitted so far, in the order they were admitted.
    virtual std::vector<PeerTrustStore::Entry> admittedPeers() const = 0;
    // Takes the trust in a companion back and closes its connections. False
    // when the remembered list could not be written; nothing changed then.
    virtual bool forget(const QString &fingerprint) = 0;

    // Why companions cannot find this computer (no Avahi daemon...); empty
    // while announced or idle.
    virtual QString discoveryProblem() const = 0;

signals:
    void peerStateChanged(const QString &peer, dulvo::PeerState state);
    // A whole frame from an admitted peer is ready for takeFrame().
    void frameReceived(const QString &peer);
    // Every frame queued to `peer` by send() so far has been handed to its
    // connection whole: the link holds none of them any more.
    void framesSent(const QString &peer);
    // A frame above the size cap: the connection was closed unread.
    void frameRejected(const QString &peer);
    // A peer that is not remembered asks to join: the user decides.
    void invitationReceived(const dulvo::PeerInvitation &invitation);
    // The inviting peer went away (or was closed) before an answer.
    // `turnedAway`: closed for breaking the rules while it waited (it sent
    // something); not when it left of its own accord, when the link closed
    // it (to make room for another, or for its own newer connection) or
    // every connection was closed.
    void invitationWithdrawn(const QString &invitationID, bool turnedAway);
    // A companion was admitted or forgotten, or its last-seen time changed.
    void admittedPeersChanged();
    void discoveryProblemChanged();
};

} // namespace dulvo
