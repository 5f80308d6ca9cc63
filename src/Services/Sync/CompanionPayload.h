#pragma once

// This computer's envelope for the companions, read and encoded away from the
// GUI thread.
//
// The main context belongs to the GUI thread, so the worker reads the store
// through a connection of its own and reads the records inside one read
// transaction: it sees the store as last saved (every user action is saved at
// once), while the GUI thread goes on reading and writing. The vehicles
// are taken one at a time into snapshots and written into the envelope's
// text, so the document is held once.

#include "Platform/WorkerThread.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <limits>
#include <optional>
#include <vector>

namespace dulvo {

class DefaultsStore;

namespace CompanionPayload {

// What the GUI thread hands to the worker: the store file, the time of the
// export and the vehicles deleted here, all read when the send begins.
struct Request {
    QString storePath;
    QDateTime exportedAt;
    std::vector<QUuid> deletedVehicleIDs;
};

// Reads the clock and the deleted-vehicle list; call it on the GUI thread.
Request request(const QString &storePath, const DefaultsStore &deletions);

// The most bytes the tail of an envelope (its deleted vehicles and the
// closing brackets) can take after the last vehicle.
qint64 tailBytes(const Request &request);

// The envelope of every vehicle in the store, newest purchase first, as the
// companion messages encode it. Runs on any thread. Nothing, with `error` set,
// when the store cannot be read or a record holds a value JSON cannot carry.
// Nothing either, with `tooLarge` set, when the text would pass `maxBytes`:
// a store whose records' counts alone pass it is refused before any record
// is read; else it stops at the vehicle that passes it, and the rest is
// never read, so what cannot be sent is never built whole. Nothing either,
// once `control` (may be null) is cancelled: it stops before the next vehicle.
std::optional<QByteArray> encode(const Request &request, QString *error = nullptr,
                                 qint64 maxBytes = std::numeric_limits<qint64>::max(),
                                 bool *tooLarge = nullptr, const WorkerThread::Control *control = nullptr);

} // namespace CompanionPayload
} // namespace dulvo
