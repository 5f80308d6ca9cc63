#pragma once

// A peer transport whose slow preparation runs on a worker thread from the
// moment it is made: loading the TLS library and reading (or, on the first
// run, making) this computer's certificate takes longer than a turn of the
// GUI thread's event loop may. The real transport is made on the owner's
// thread when first needed (advertising, the admitted companions), waiting
// for the worker only if it has not finished by then. Until then there is
// nothing to announce, no peer and no frame, so the calls about peers do
// nothing and the transport is idle.

#include "Platform/PeerTransport.h"
#include "Platform/WorkerThread.h"

#include <functional>
#include <memory>

namespace dulvo {

class DeferredPeerTransport : public PeerTransport {
    Q_OBJECT
public:
    // `prepare` runs on a worker (here, before this returns, when no thread
    // can be had); `make` on this object's thread once `prepare` has returned.
    DeferredPeerTransport(std::function<void()> prepare, std::function<std::unique_ptr<PeerTransport>()> make,
                          QObject *parent = nullptr);
    ~DeferredPeerTransport() override;

    // The real transport if it has been made.
    PeerTransport *made() const { return m_inner.get(); }

    void startAdvertising() override;
    void stopAdvertising() override;
    void disconnectAll() override;
    QStringList connectedPeers() const override;
    QString displayName(const QString &peer) const override;
    bool send(const QStringList &peers, const QByteArray &frame) override;
    QByteArray takeFrame(const QString &peer) override;
    void readNextFrame(const QString &peer) override;
    void answerInvitation(const QString &invitationID, bool admit) override;
    void dismissInvitation(const QString &invitationID) override;
    void invitationShown(const QString &invitationID) override;
    std::vector<PeerTrustStore::Entry> admittedPeers() const override;
    bool forget(const QString &fingerprint) override;
    QString discoveryProblem() const override;

private:
    // Waits for the worker and makes the real transport, once.
    PeerTransport &ready() const;

    std::function<std::unique_ptr<PeerTransport>()> m_make;
    // Runs `prepare` from construction; waited for by the first ready() and
    // before this object goes.
    mutable WorkerThread m_prepare;
    mutable std::unique_ptr<PeerTransport> m_inner;
};

// The companion link as the app makes it (makeCompanionTransport()), its
// TLS library and certificate made ready on a worker.
std::unique_ptr<PeerTransport> makeDeferredCompanionTransport();

} // namespace dulvo
