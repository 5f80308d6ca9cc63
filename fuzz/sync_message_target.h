#pragma once

// What the sync message fuzz target does with one input: recognise it as a
// received frame (the vehicles read as the frame is parsed), check that
// reading the whole tree at once says the same, and when it is an envelope,
// check that what we would write for it reads back as the same envelope.

#include "Services/Sync/CompanionMessages.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace dulvo::fuzz {

// The strict readers over the whole tree, a message first, then a bare
// envelope, agree with the recognition on what the frame is and on which
// vehicles it carries. (Dates a reader fills in with "now" may differ.)
inline bool agreesWithWholeTree(const QByteArray &bytes, const SyncDatum &datum)
{
    SyncDatum::Kind kind = SyncDatum::Kind::unrecognised;
    std::optional<DulvoSyncEnvelope> envelope;
    if (auto m = decodeMessage(bytes)) {
        if (m->kind == DulvoSyncMessage::Kind::snapshotRequest)
            kind = SyncDatum::Kind::snapshotRequest;
        else if (m->envelope) {
            kind = SyncDatum::Kind::envelope;
            envelope = std::move(m->envelope);
        } else
            kind = SyncDatum::Kind::emptyEnvelopeMessage;
    } else if (auto e = decodeEnvelope(bytes)) {
        kind = SyncDatum::Kind::envelope;
        envelope = std::move(e);
    }
    if (kind != datum.kind || bool(envelope) != bool(datum.envelope))
        return false;
    if (!envelope)
        return true;
    if (envelope->vehicles.size() != datum.envelope->vehicles.size() ||
        envelope->deletedVehicleIDs != datum.envelope->deletedVehicleIDs)
        return false;
    for (std::size_t i = 0; i < envelope->vehicles.size(); ++i)
        if (envelope->vehicles[i].id != datum.envelope->vehicles[i].id ||
            envelope->vehicles[i].readings.size() != datum.envelope->vehicles[i].readings.size())
            return false;
    return true;
}

inline bool syncMessage(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const SyncDatum datum = recognizeSyncDatum(bytes);
    if ((datum.kind == SyncDatum::Kind::envelope) != bool(datum.envelope))
        return false;
    if (!agreesWithWholeTree(bytes, datum))
        return false;
    if (!datum.envelope)
        return true;
    const auto written = encodeEnvelope(*datum.envelope);
    if (!written)
        return true; // a value we cannot write is refused, not a fault
    const SyncDatum again = recognizeSyncDatum(*written);
    if (again.kind != SyncDatum::Kind::envelope || !again.envelope)
        return false;
    // Written once, the document is stable.
    const auto rewritten = encodeEnvelope(*again.envelope);
    return rewritten && *rewritten == *written;
}

} // namespace dulvo::fuzz
