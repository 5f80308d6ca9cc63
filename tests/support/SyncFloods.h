#pragma once

// The companion link's tests under the benchmark's floods (bench/support:
// FloodLoads.h, PlainFlood.h), each on a thread of its own, and what the
// tests do meanwhile: wait for progress, and phones that try to join.

#include "Platform/PeerIdentity.h"
#include "Platform/TlsPeerTransport.h"
#include "Services/Sync/CompanionSyncController.h"

#include "../bench/support/FloodLoads.h"
#include "../bench/support/PlainFlood.h"
#include "../bench/support/ProcessFigures.h"
#include "support/Heartbeat.h"
#include "support/LoopbackCompanion.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace dulvo::test {

using bench::AfterHandshake;
using bench::floodSources;

// A bound on waiting for what a loaded machine only slows down: only a link
// that no longer answers, or a flood that no longer presses, reaches it.
inline const int kStalledMs = int(processorTimeBoundMs(60000));

// The link's options for a test on loopback: its deadlines for joining
// widened as far as the build under test is slower, so that a phone on its
// way in is not closed for the time an instrumented build takes.
inline TlsPeerTransport::Options loopbackLinkOptions()
{
    TlsPeerTransport::Options options;
    options.address = QHostAddress::LocalHost;
    options.displayName = QStringLiteral("Test Desktop");
    options.handshakeDeadlineMs = int(processorTimeBoundMs(options.handshakeDeadlineMs));
    options.helloDeadlineMs = int(processorTimeBoundMs(options.helloDeadlineMs));
    options.helloAfterHandshakeMs = int(processorTimeBoundMs(options.helloAfterHandshakeMs));
    return options;
}

// Keeps plain TCP connections open on a thread of its own, opening a new one
// for each the listener drops: `perSource` from each of `sources`, or
// `count` each from an address never used before (bench::freshSource of
// `block`). Those that cannot be bound are left out.
class Flood {
public:
    Flood(quint16 port, int count) : Flood(QHostAddress(QHostAddress::LocalHost), port, {QHostAddress()}, count) {}
    Flood(const QHostAddress &to, quint16 port, const std::vector<QHostAddress> &sources, int perSource,
          const QByteArray &greeting = {})
    {
        std::vector<QHostAddress> from;
        for (const QHostAddress &source : sources)
            for (int i = 0; i < perSource; ++i)
                from.push_back(source);
        start([=, this] {
            bench::keepPlainConnections(
                to, port, from, [this] { return m_stop.load(); }, [this] { ++m_dropped; }, greeting);
        });
    }
    struct FromFresh {
        int block;
    };
    Flood(quint16 port, std::size_t count, FromFresh fresh, const QByteArray &greeting)
    {
        start([=, this] {
            int next = 0;
            bench::keepPlainConnections(
                QHostAddress(QHostAddress::LocalHost), port, count,
                [&](std::size_t) { return bench::freshSource(fresh.block, next++); }, [this] { return m_stop.load(); },
                [this] { ++m_dropped; }, greeting);
        });
    }
    ~Flood()
    {
        m_stop = true;
        m_thread.join();
    }
    int dropped() const { return m_dropped; }

private:
    void start(std::function<void()> run) { m_thread = std::thread(std::move(run)); }

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_dropped{0};
    std::thread m_thread;
};

// A flood of FloodLoads.h (`Load`), made and run on a thread of its own with
// an event loop, until this goes; its counts are read from here.
template <class Load> class FloodThread {
public:
    template <class... Args> explicit FloodThread(Args... args)
    {
        m_thread.reset(QThread::create([this, args...] {
            QEventLoop loop;
            QTimer stop;
            QObject::connect(&stop, &QTimer::timeout, &loop, [&] {
                if (m_stop)
                    loop.quit();
            });
            stop.start(20);
            Load load(args...);
            m_load = &load;
            loop.exec();
        }));
        m_thread->start();
        while (!m_load)
            QThread::yieldCurrentThread();
    }
    ~FloodThread()
    {
        m_stop = true;
        m_thread->wait();
    }
    const Load *operator->() const { return m_load; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<const Load *> m_load{nullptr};
    std::unique_ptr<QThread> m_thread;
};

using HandshakeFlood = FloodThread<bench::HandshakeFlood>;

// `count` addresses of fd00::/64, when this host can use them; else none.
inline std::vector<QHostAddress> uniqueLocalSources(int count)
{
    return bench::ipv6FloodsLocal() ? floodSources(true, count) : std::vector<QHostAddress>();
}

// Runs the event loop (nothing else) until `done` or `ms` have passed.
inline bool spinUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Whether `c`, on its way in, is welcomed before the desktop closes it (it
// is kept out): how long it takes is sync_bench's figure, as a loaded
// machine stretches every step, so it is given up to `ms`, a bound only a
// link that no longer answers reaches.
inline bool welcomedBeforeClosed(LoopbackCompanion &c, int ms)
{
    spinUntil([&] { return !c.frames.isEmpty() || c.closed || c.socket.state() == QAbstractSocket::UnconnectedState; },
              ms);
    return !c.frames.isEmpty() && c.frameType(0) == "welcome";
}

// A new phone that says hello from `from` and, closed before it is
// welcomed (turned down, or pushed out of the places), tries again a second
// later from the same address, until stay() or its end.
class RetryingPhone {
public:
    RetryingPhone(const PeerIdentity &key, quint16 port, const QHostAddress &from)
        : m_key(key), m_port(port), m_from(from)
    {
        tryToJoin();
    }
    LoopbackCompanion &connection() { return *m_connection; }
    bool welcomed() const { return !m_connection->frames.isEmpty() && m_connection->frameType(0) == "welcome"; }
    // It is let in: no more tries.
    void stay() { m_connection->socket.disconnect(&m_tries); }

private:
    void tryToJoin()
    {
        m_connection = std::make_unique<LoopbackCompanion>(&m_key);
        LoopbackCompanion *c = m_connection.get();
        QObject::connect(&c->socket, &QSslSocket::encrypted, &m_tries, [c] { c->hello("Ann's iPhone"); });
        QObject::connect(&c->socket, &QAbstractSocket::disconnected, &m_tries,
                         [this] { QTimer::singleShot(1000, &m_tries, [this] { tryToJoin(); }); });
        c->startConnecting(m_port, m_from);
    }

    const PeerIdentity &m_key;
    quint16 m_port;
    QHostAddress m_from;
    std::unique_ptr<LoopbackCompanion> m_connection;
    QObject m_tries; // goes first, and its timers with it
};

// The questions the user is asked, counted, so that how soon a companion is
// asked is told in questions (a loaded machine stretches the seconds between
// them, not their number): how many others were asked between the desktop
// hearing a certificate's first hello and asking about it.
class QuestionCount {
public:
    QuestionCount(CompanionSyncController &controller, PeerTransport &transport)
    {
        // The controller heard the hello first, and may have asked about it.
        QObject::connect(&transport, &PeerTransport::invitationReceived, &m_scope, [this](const PeerInvitation &inv) {
            m_heard.try_emplace(inv.fingerprint, m_asked - (m_lastAsked == inv.fingerprint ? 1 : 0));
        });
        QObject::connect(&controller, &CompanionSyncController::admissionAsked, &m_scope,
                         [this](const PeerInvitation &inv) {
                             ++m_asked;
                             m_lastAsked = inv.fingerprint;
                             m_askedAt.try_emplace(inv.fingerprint, m_asked);
                         });
    }
    bool asked(const QString &fingerprint) const { return m_askedAt.contains(fingerprint); }
    // Others asked before `fingerprint`'s first question, since its first hello.
    int before(const QString &fingerprint) const
    {
        return m_askedAt.at(fingerprint) - m_heard.at(fingerprint) - 1;
    }

private:
    int m_asked = 0;
    QString m_lastAsked;
    std::map<QString, int> m_heard, m_askedAt;
    QObject m_scope; // goes first
};

} // namespace dulvo::test
