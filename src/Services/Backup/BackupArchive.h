#pragma once

// The backup archive: one UTF-8 JSON document, indented, with the members of
// every object in ascending order of their keys:
//
//   { "appVersion": "1.0.0", "exportedAt": "2025-03-01T09:30:00Z",
//     "garages": [ GarageSnapshot, ... ],
//     "schemaVersion": 1, "vehicles": [ DulvoBackupVehicleSnapshot, ... ] }
//
// Each vehicle carries its identity and purchase fields, its photo when it has
// one, and its eight record lists; all keys but `photoData` (and the optional
// `createdDate` and `updatedDate`) are required on reading. `garages`, the
// owner's garages book, is optional (archives of earlier versions have none).
// The archive is written as a stream, one vehicle at a time, and read as a
// stream too: each record is decoded as soon as it has been read, and the
// first one that cannot be read refuses the file.

#include "Models/VehicleIdentity.h"
#include "Services/Garages/Garage.h"
#include "Services/Interchange/RecordSnapshots.h"

#include <QIODevice>

#include <memory>

namespace dulvo {

struct DulvoBackupVehicleSnapshot : VehicleIdentity, VehicleRecordSnapshots {
    QUuid id;
    // Optional keys: the restore compares `updatedDate` with the stored
    // vehicle's and gives a new vehicle both dates.
    std::optional<QDateTime> createdDate;
    std::optional<QDateTime> updatedDate;

    DulvoBackupVehicleSnapshot() = default;
    explicit DulvoBackupVehicleSnapshot(const Vehicle &vehicle);
    json::Value toJson() const;
    static DulvoBackupVehicleSnapshot fromJson(const json::Value &v, const QString &path);
    static std::unique_ptr<snapshot::Frame> frame(QString path, snapshot::Done<DulvoBackupVehicleSnapshot> done);
    bool operator==(const DulvoBackupVehicleSnapshot &) const = default;

    // Records of the six kinds a restore counts, and shopping items and planned jobs.
    qint64 recordCount() const;
};

// One garage of the garages book, with the keys of Garage::toJson().
struct GarageSnapshot : Garage {
    GarageSnapshot() = default;
    explicit GarageSnapshot(const Garage &garage) : Garage(garage) {}
    Garage garage() const { return *this; }
    json::Value toJson() const;
    static GarageSnapshot fromJson(const json::Value &v, const QString &path);
    static std::unique_ptr<snapshot::Frame> frame(QString path, snapshot::Done<GarageSnapshot> done);
    bool operator==(const GarageSnapshot &) const = default;
};

struct DulvoBackupEnvelope {
    qint64 schemaVersion = 1;
    QDateTime exportedAt;
    QString appVersion;
    std::vector<DulvoBackupVehicleSnapshot> vehicles;
    // Empty when the archive has none.
    std::vector<GarageSnapshot> garages{};

    bool operator==(const DulvoBackupEnvelope &) const = default;
};

namespace BackupArchive {

inline constexpr qint64 kSchemaVersion = 1;

// Writes the envelope's head with the garages, then each vehicle as it is
// added, to `device`.
class Writer {
public:
    Writer(QIODevice &device, const QDateTime &exportedAt, const QString &appVersion,
           const std::vector<GarageSnapshot> &garages = {});
    ~Writer();
    // Throws SnapshotError (a value that cannot be written) or json::JsonError.
    void add(const DulvoBackupVehicleSnapshot &vehicle);
    // The same for a vehicle of `context`, written a record at a time rather
    // than as one snapshot: what the store keeps until first access is read
    // a few hundred records at a time, and each list, once written, is let
    // go of by the context (ModelContext::releaseSaved), so that no more
    // than one list of records is held at once. Gives the records written,
    // counted as DulvoBackupVehicleSnapshot::recordCount() counts them.
    // `context` must have no changes pending.
    qint64 add(Vehicle &vehicle, ModelContext &context);
    // Closes the document and flushes it; throws json::JsonError when the
    // device refused a write, or SnapshotError naming every value met (up to
    // readback::kNamedProblems, then how many more) that the archive's reader would
    // refuse: a garage beyond its bound, or a record of a store written
    // before every save was checked. The device then holds no whole archive.
    void finish();

private:
    std::unique_ptr<json::Writer> m_writer;
    QStringList m_problems; // what the reader would refuse, in the order met
};

// The whole document written to `device` (tests, the fuzz target).
void write(QIODevice &device, const DulvoBackupEnvelope &envelope);
QByteArray toBytes(const DulvoBackupEnvelope &envelope);

// Reads a whole document. Throws json::JsonError (not JSON) or SnapshotError
// (not a backup document, or a key given twice in one object), at the first
// element that cannot be read; there is no partial result.
DulvoBackupEnvelope read(QByteArray bytes);

} // namespace BackupArchive
} // namespace dulvo
