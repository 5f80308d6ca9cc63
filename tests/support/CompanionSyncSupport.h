#pragma once

// A companion sync service run without a store: what it sends is an envelope
// the test builds, what it receives is handed to the test. Both go through
// the entry points the controller uses (start, setEnvelopeMerger).

#include "Services/Sync/CompanionSyncService.h"

#include <functional>
#include <memory>
#include <utility>

namespace dulvo::test {

// This computer's envelope, built by `make` on the GUI thread at every send
// and encoded on the worker; one past the cap is not sent, as with a store.
inline CompanionSyncService::PayloadSource envelopeSource(std::function<DulvoSyncEnvelope()> make)
{
    return [make = std::move(make)] {
        auto envelope = std::make_shared<const DulvoSyncEnvelope>(make());
        return CompanionSyncService::PayloadEncoder([envelope](qint64 maxBytes, const WorkerThread::Control &) {
            CompanionSyncService::Payload payload;
            payload.bytes = encodeEnvelope(*envelope);
            if (payload.bytes && payload.bytes->size() > maxBytes) {
                payload.bytes.reset();
                payload.tooLarge = true;
            }
            return payload;
        });
    };
}

// The names of the companions connected now, in the order they joined, as
// the link gives them.
inline QStringList connectedNames(const PeerTransport &transport)
{
    QStringList names;
    for (const QString &peer : transport.connectedPeers())
        names << transport.displayName(peer);
    return names;
}

// The service's state in the words the status line gives it.
inline QString statusWords(const CompanionSyncService &service) { return CompanionStatus::text(service.syncStatus()); }

// An empty envelope.
inline CompanionSyncService::PayloadSource emptyEnvelopeSource()
{
    return envelopeSource([] { return DulvoSyncEnvelope{}; });
}

// Merges on the spot with `merge` (false: it could not be saved), saying no more.
inline CompanionSyncService::EnvelopeMerger mergedBy(std::function<bool(const DulvoSyncEnvelope &)> merge)
{
    return [merge = std::move(merge)](std::shared_ptr<const DulvoSyncEnvelope> envelope,
                                      CompanionSyncService::MergeDone done) { done(merge(*envelope), QString(), {}); };
}

} // namespace dulvo::test
