#pragma once

// What the desktop and the companion exchange: the envelope of all vehicles
// of one side, the typed message wrapper, and the recognition of one
// received frame. Wire format: docs/companion-protocol.md.
//
// The values are plain copies with no link to the store: built on the GUI
// thread from the records, encoded and decoded anywhere.

#include "Platform/WorkerThread.h"
#include "Services/Sync/CompanionVehicleSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace dulvo {

class Vehicle;
class DefaultsStore;

struct DulvoSyncEnvelope {
    QDateTime exportedAt;
    std::vector<DulvoVehicleSnapshot> vehicles;
    std::vector<QUuid> deletedVehicleIDs;

    // Every vehicle's snapshot in the given order, "now" as exportedAt, and
    // the identifiers of the vehicles deleted on this computer.
    static DulvoSyncEnvelope from(const std::vector<Vehicle *> &vehicles);
    static DulvoSyncEnvelope from(const std::vector<Vehicle *> &vehicles,
                                  const DefaultsStore &deletions);

    // The number of diagnostic readings over all vehicles.
    qint64 diagnosticReadingCount() const;

    json::Value toJson() const;
    static DulvoSyncEnvelope fromJson(const json::Value &v); // throws SnapshotError
    bool operator==(const DulvoSyncEnvelope &) const = default;
};

struct DulvoSyncMessage {
    enum class Kind { envelope, snapshotRequest };
    Kind kind = Kind::snapshotRequest;
    std::optional<DulvoSyncEnvelope> envelope;
};

QString rawValue(DulvoSyncMessage::Kind kind);

// Bounds on what a received frame may hold before it is read at all.
struct SyncDecodeLimits {
    qint64 maxBytes = qint64(256) << 20;
    int maxDepth = 32; // nesting of arrays and objects
};

// What one received frame is.
struct SyncDatum {
    enum class Kind {
        snapshotRequest,    // the peer asks for this side's envelope
        envelope,           // a bare envelope, or one wrapped in a message
        emptyEnvelopeMessage, // a message of kind "envelope" that carries none
        unrecognised        // neither a message nor an envelope
    };
    Kind kind = Kind::unrecognised;
    std::shared_ptr<const DulvoSyncEnvelope> envelope;
    QString error; // why it was not recognised
};

// Reads the frame as a message; failing that, afresh as a bare envelope.
// Frames above the limits are unrecognised without being parsed. The frame is
// decoded in place: hand it over with std::move when it is large. Once
// `control` (may be null) is cancelled, no further vehicle is read and the
// frame is unrecognised.
SyncDatum recognizeSyncDatum(QByteArray frame, const SyncDecodeLimits &limits = {},
                             const WorkerThread::Control *control = nullptr);

// Compact JSON. Encoding fails (nullopt, `error` set) only on a value JSON
// cannot carry, such as a non-finite number.
QByteArray encodeSnapshotRequest();
std::optional<QByteArray> encodeEnvelope(const DulvoSyncEnvelope &envelope, QString *error = nullptr);
std::optional<QByteArray> encodeMessage(const DulvoSyncMessage &message, QString *error = nullptr);

// Writes an envelope as compact JSON one vehicle at a time: only the text of
// the whole document is held, with the tree of one vehicle at a time. The
// keys come in the order encodeEnvelope() writes them.
class EnvelopeStreamWriter {
public:
    // Throws SnapshotError for a date JSON cannot carry.
    explicit EnvelopeStreamWriter(const QDateTime &exportedAt);
    // Throws SnapshotError naming the record with a value JSON cannot carry.
    void add(const DulvoVehicleSnapshot &vehicle);
    QByteArray finish(const std::vector<QUuid> &deletedVehicleIDs);
    // The bytes written so far.
    qsizetype size() const { return m_out.size(); }

private:
    QByteArray m_out;
    bool m_first = true;
};

// Strict readers of one document (no fallback between the two forms).
std::optional<DulvoSyncMessage> decodeMessage(const QByteArray &json, QString *error = nullptr);
std::optional<DulvoSyncEnvelope> decodeEnvelope(const QByteArray &json, QString *error = nullptr);

// One JSON value as compact text, members in the order they were added.
QByteArray compactJson(const json::Value &value);

} // namespace dulvo
