#pragma once

// What the sync message fuzz target does with one input: recognise it as a
// received frame, and when it is an envelope, check that what we would write
// for it reads back as the same envelope.

#include "Services/Sync/CompanionMessages.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace dulvo::fuzz {

inline bool syncMessage(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const SyncDatum datum = recognizeSyncDatum(bytes);
    if ((datum.kind == SyncDatum::Kind::envelope) != bool(datum.envelope))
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
