#pragma once

// A peer transport for tests: records what the service sends and answers,
// and lets the test play the companion's side (join, leave, send, invite).

#include "Platform/PeerTransport.h"

#include <QHash>

#include <functional>

#include <vector>

namespace dulvo::test {

class FakeTransport : public PeerTransport {
public:
    struct Sent {
        QStringList peers;
        QByteArray frame;
    };
    QStringList peers;
    QHash<QString, QString> names;
    bool sendSucceeds = true;
    std::vector<Sent> sent;
    int advertised = 0, stoppedAdvertising = 0, disconnectedAll = 0;
    std::vector<std::pair<QString, bool>> answers;
    QStringList dismissed; // turned away without the user's "no"
    std::vector<PeerTrustStore::Entry> admitted;
    QHash<QString, QByteArray> frames; // received, not taken yet
    QStringList resumed;               // peers told to read their next frame
    std::function<void(const QString &)> onResume; // called as a peer is told so

    void startAdvertising() override { ++advertised; }
    void stopAdvertising() override { ++stoppedAdvertising; }
    void disconnectAll() override
    {
        ++disconnectedAll;
        peers.clear();
    }
    QStringList connectedPeers() const override { return peers; }
    QString displayName(const QString &peer) const override { return names.value(peer); }
    bool send(const QStringList &to, const QByteArray &frame) override
    {
        if (!sendSucceeds)
            return false;
        sent.push_back({to, frame});
        for (const QString &peer : to)
            if (!unread.contains(peer))
                QMetaObject::invokeMethod(this, [this, peer] { emit framesSent(peer); }, Qt::QueuedConnection);
        return true;
    }
    // A peer that reads nothing: what is sent to it stays queued until it reads.
    QStringList unread;
    void reads(const QString &peer)
    {
        unread.removeAll(peer);
        emit framesSent(peer);
    }
    QByteArray takeFrame(const QString &peer) override { return frames.take(peer); }
    void readNextFrame(const QString &peer) override
    {
        resumed.append(peer);
        if (onResume)
            onResume(peer);
    }
    void answerInvitation(const QString &id, bool admit) override { answers.emplace_back(id, admit); }
    void dismissInvitation(const QString &id) override { dismissed.append(id); }
    std::vector<PeerTrustStore::Entry> admittedPeers() const override { return admitted; }
    bool forget(const QString &fingerprint) override
    {
        std::erase_if(admitted, [&](const auto &e) { return e.fingerprint == fingerprint; });
        emit admittedPeersChanged();
        return true;
    }
    QString discoveryProblem() const override { return problem; }
    QString problem;

    void join(const QString &peer, const QString &name)
    {
        names[peer] = name;
        emit peerStateChanged(peer, PeerState::connecting);
        peers.append(peer);
        emit peerStateChanged(peer, PeerState::connected);
    }
    void leave(const QString &peer)
    {
        peers.removeAll(peer);
        emit peerStateChanged(peer, PeerState::notConnected);
    }
    void receive(const QString &peer, const QByteArray &frame)
    {
        frames.insert(peer, frame);
        emit frameReceived(peer);
    }
    void invite(const QString &id, const QString &name, const QString &address = QString(),
                const QString &fingerprint = QStringLiteral("AA:BB"))
    {
        emit invitationReceived({id, name, fingerprint, address});
    }
};

} // namespace dulvo::test
