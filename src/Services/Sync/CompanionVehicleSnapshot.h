#pragma once

// One vehicle as the companion sync carries it: its identifier, its own
// fields (VehicleIdentity), and the snapshots of its eight record collections
// (VehicleRecordSnapshots).

#include "Models/VehicleIdentity.h"
#include "Services/Interchange/RecordSnapshots.h"

#include <QUuid>

#include <vector>

namespace dulvo {

class Vehicle;

struct DulvoVehicleSnapshot : VehicleIdentity, VehicleRecordSnapshots {
    QUuid id;

    static DulvoVehicleSnapshot from(const Vehicle &vehicle);
    // The 27 keys of the vehicle key table (RecordSnapshots.h) in table
    // order; throws SnapshotError on a value JSON cannot carry.
    json::Value toJson() const;
    // Throws SnapshotError; `path` names the vehicle in the message.
    static DulvoVehicleSnapshot fromJson(const json::Value &v, const QString &path);
    bool operator==(const DulvoVehicleSnapshot &) const = default;
};

} // namespace dulvo
