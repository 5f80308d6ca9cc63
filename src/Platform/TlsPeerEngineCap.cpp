// The companion link's cap on connections that have not said hello yet:
// which one makes room (part of TlsPeerTransport::Engine, see
// TlsPeerEngine.h), and the fading counts it goes by.
#include "Platform/TlsPeerEngine.h"

#include <QSslSocket>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <sys/ioctl.h>

namespace dulvo {

// Too many peers that have not said hello: from one address, its oldest
// makes room, so the newest always gets its chance. In all, a connection of
// the addresses that hold the most makes room (an address that holds
// several goes before every address that holds one), one of an address
// this cap has closed lately first (a flood comes back as fast as it is
// closed; a phone from an address of its own does not, so a connection
// from an address the cap has not closed lately goes last). Among those,
// one short of a whole TLS ClientHello first (it costs the peer nothing to
// hold, and it has cost us no TLS work): the one that has sent the least of
// it (a phone whose ClientHello is on its way is not closed for holders that
// sent less; one taken a moment ago whose first bytes may still be on their
// way counts as having sent what a ClientHello's first piece holds), of the
// address closed most often lately, the oldest of a tie; else one from the
// address closed most often
// lately; else the one that has waited for its peer the longest (a
// handshake or a hello that stalls, or trickles), so a connection that
// makes its way through the handshake at a peer's pace is never the one
// that goes while others hold still, even while the handshakes wait for
// this thread. A companion already admitted that is saying hello never
// goes, and the addresses admitted companions connected from are not
// counted in the whole: their places are kept.
//
// It runs once for each batch the listener takes, so a flood that comes
// back as fast as it is closed costs one look at each connection a batch;
// the dearer measure (stalled since) is worked out only where the cheap
// ones tie.
void TlsPeerTransport::Engine::capJoining()
{
    struct Held {
        int count = 0;
        bool kept = false;
    };
    struct Joining {
        Connection *c;
        Held *held = nullptr; // its address's
        bool gone = false;
        bool looked = false; // silent: what came was seen to just now
        double evicted = 0;  // how often the cap closed its address lately
        qint64 stalled = -1; // worked out when first needed
        int sent = -1;       // silent: what it counts as having sent (sentSoFar), worked out when first needed
    };
    std::vector<Joining> joining;
    QHash<QString, Held> held;
    for (const auto &[cid, conn] : m_connections) {
        if (conn->phase != Phase::silent && conn->phase != Phase::queued && conn->phase != Phase::handshake &&
            conn->phase != Phase::hello)
            continue;
        if (conn->phase == Phase::hello && conn->trust == Connection::Trust::admitted)
            continue;
        joining.push_back({conn.get()});
        joining.back().evicted = lately(m_evictions, conn->address);
        Held &h = held[conn->address];
        if (h.count++ == 0)
            h.kept = keepsPlace(conn->address);
    }
    for (Joining &j : joining) // the hash is complete: its values stay where they are
        j.held = &held[j.c->address];
    // Looked at from the longest without progress, so that few of them need
    // a look at their socket.
    std::sort(joining.begin(), joining.end(), [](const Joining &a, const Joining &b) {
        return a.c->progressAtMs != b.c->progressAtMs ? a.c->progressAtMs < b.c->progressAtMs
                                                      : a.c->serial < b.c->serial;
    });
    // An address closed lately first; then short of a ClientHello, the one
    // that has sent the least of it; then the address closed most often
    // lately; then, short of a ClientHello, the oldest, and further on, the
    // one stalled the longest, the oldest of a tie.
    const auto goesBefore = [this](Joining &a, Joining &b) {
        const bool aClosed = a.evicted >= 0.5, bClosed = b.evicted >= 0.5;
        if (aClosed != bClosed)
            return aClosed;
        const bool aSilent = a.c->phase == Phase::silent, bSilent = b.c->phase == Phase::silent;
        if (aSilent != bSilent)
            return aSilent;
        if (aSilent) {
            for (Joining *x : {&a, &b})
                if (x->sent < 0)
                    x->sent = sentSoFar(*x->c);
            if (a.sent != b.sent)
                return a.sent < b.sent;
        }
        if (std::abs(a.evicted - b.evicted) >= 0.5)
            return a.evicted > b.evicted;
        if (!aSilent) {
            // Bytes waiting only make a connection's time later (now): one
            // whose last progress is already later than the other's time
            // needs no look at its socket.
            if (a.stalled < 0 && b.stalled >= 0 && a.c->progressAtMs > b.stalled)
                return false;
            for (Joining *x : {&a, &b})
                if (x->stalled < 0)
                    x->stalled = stalledSince(*x->c);
            if (a.stalled != b.stalled)
                return a.stalled < b.stalled;
        }
        return a.c->serial < b.c->serial;
    };
    for (;;) {
        Joining *victim = nullptr;
        bool ownCap = false;
        for (Joining &j : joining)
            if (!j.gone && j.held->count > m_options.maxJoiningPerAddress &&
                (!victim || j.c->serial < victim->c->serial))
                victim = &j;
        if (victim) {
            ownCap = true;
        } else {
            int total = 0, most = 0;
            for (const Held &h : std::as_const(held))
                if (!h.kept) {
                    total += h.count;
                    most = std::max(most, h.count);
                }
            if (total <= m_options.maxJoining)
                return;
            for (Joining &j : joining) {
                if (j.gone)
                    continue;
                if (!j.held->kept && j.held->count == most && (!victim || goesBefore(j, *victim)))
                    victim = &j;
            }
            if (!victim)
                return;
        }
        const QString id = victim->c->id;
        const QString address = victim->c->address;
        Held &victimHeld = *victim->held;
        // What came for a silent one is seen to first, and the choice made
        // again: a ClientHello whole a moment ago is never taken for a part,
        // nor a companion's connection taken a moment ago for a silent one.
        if (victim->c->phase == Phase::silent && !victim->looked) {
            victim->looked = true;
            heard(id);
            if (!find(id)) {
                victim->gone = true; // it went, or spoke no TLS
                --victimHeld.count;
            }
            continue;
        }
        if (!ownCap)
            countOne(m_evictions, address);
        close(id, false);
        victim->gone = true;
        --victimHeld.count;
    }
}

double TlsPeerTransport::Engine::lately(const FadingCounts &counts, const QString &address) const
{
    const auto it = counts.constFind(address);
    return it == counts.cend() ? 0 : faded(*it);
}

double TlsPeerTransport::Engine::faded(const Fading &f) const
{
    return f.count * std::exp2(-double(m_uptime.elapsed() - f.atMs) / kHistoryHalfLifeMs);
}

void TlsPeerTransport::Engine::countOne(FadingCounts &counts, const QString &address)
{
    constexpr qsizetype kRemembered = 4096;
    if (counts.size() > kRemembered) {
        counts.removeIf([this](const auto &e) { return faded(e.value()) < 1; });
        if (counts.size() > kRemembered)
            counts.clear();
    }
    Fading &f = counts[address];
    f.count = lately(counts, address) + 1;
    f.atMs = m_uptime.elapsed();
}

int TlsPeerTransport::Engine::bytesIn(const Connection &c)
{
    const qintptr descriptor = c.socket ? c.socket->socketDescriptor() : c.descriptor;
    int waiting = 0;
    if (descriptor < 0 || ::ioctl(int(descriptor), FIONREAD, &waiting) != 0)
        return 0;
    return waiting;
}

int TlsPeerTransport::Engine::sentSoFar(const Connection &c) const
{
    // A phone sends its ClientHello as soon as it is connected; one that has
    // sent nothing for this long is holding. Until then it counts as having
    // sent the first piece of one: no ClientHello that offers a key share is
    // shorter.
    constexpr qint64 kFirstBytesMs = 1000;
    constexpr int kFirstPieceBytes = 128;
    const int sent = bytesIn(c);
    return sent == 0 && m_uptime.elapsed() - c.acceptedAtMs < kFirstBytesMs ? kFirstPieceBytes : sent;
}

qint64 TlsPeerTransport::Engine::stalledSince(const Connection &c) const
{
    return bytesIn(c) > 0 ? m_uptime.elapsed() : c.progressAtMs;
}

} // namespace dulvo
