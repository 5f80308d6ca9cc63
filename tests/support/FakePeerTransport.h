#pragma once

// A peer transport for tests: records what the service sends and answers,
// and lets the test play the companion's side (join, leave, send, invite).

#include "Platform/PeerTransport.h"

#include <QHash>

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
        return true;
    }
    void answerInvitation(const QString &id, bool admit) override { answers.emplace_back(id, admit); }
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
    void receive(const QString &peer, const QByteArray &frame) { emit frameReceived(peer, frame); }
    void invite(const QString &id, const QString &name)
    {
        emit invitationReceived({id, name, QStringLiteral("AA:BB")});
    }
};

} // namespace dulvo::test
