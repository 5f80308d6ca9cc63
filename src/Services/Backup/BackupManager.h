#pragma once

// Export of every vehicle with its records into a backup archive, and the
// restore that merges an archive into the store.
//
// Export: the vehicles are copied into snapshots where the records live (the
// store's thread), or read on a worker through a connection of its own
// (exportStore); writing the archive touches no record and may run on any
// thread. The file is written through AtomicFile: it appears whole or not at
// all, and a file already at the place stays as it was on any failure.
//
// Restore: reading and decoding the file touch no record and may run on any
// thread; so does the merge, made on a connection of its own and saved in one
// transaction, which the context the windows show then takes in. It never
// deletes and never changes an existing child record:
//  - each vehicle and record takes its identifier in its array of the
//    archive (Models/RepeatedIds.h): the first listed under an identifier
//    keeps it, each later one of that array takes one of its own, made from
//    it and its place, the same at every restore of the archive;
//  - a vehicle found by that identifier takes the archive's identity fields
//    only when the archive's copy is newer (its updatedDate); its mileage
//    becomes the higher of the two, compared in one unit; it takes the
//    archive's photo only when it has none;
//  - a vehicle or record not found is created with that identifier and the
//    archive's createdDate and updatedDate;
//  - a child found among the same vehicle's children of its kind is skipped
//    and counted.
// A vehicle brought back is taken off the list of vehicles deleted here.
// The garages of the archive join the garages book, found by identifier: one
// already in the book stays as it is.

#include "Services/Backup/BackupArchive.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace dulvo {

class AppSettings;
class ModelContext;
struct StoreChanges;

struct ImportSummary {
    qint64 vehiclesAdded = 0;
    qint64 vehiclesUpdated = 0;
    qint64 childrenInserted = 0; // usages are not counted
    qint64 childrenSkipped = 0;
    // Records made under an identifier of their own, for one an earlier
    // record of their array was listed under (usages counted).
    qint64 renamed = 0;
    // The list of vehicles deleted here could not be rewritten.
    bool deletionListFailed = false;
    // The archive's garages could not be added to the garages book.
    bool garagesFailed = false;

    // "1 vehicle(s) added, 0 updated, 12 child record(s) inserted. 0 already present were skipped.", and
    // when any were: "2 record(s) listed under an identifier of another were given one of their own."
    QString text() const;
    bool operator==(const ImportSummary &) const = default;
};

namespace BackupManager {

// "Dulvo-Backup-2025-03-01-0930.dulvoarchive.json", from Clock::now() in
// the local time zone.
QString defaultFilename();
// The application's version text, "?" when it has none.
QString appVersion();

// One snapshot per vehicle, in the order the store returns them. Reads the
// records: call it on the store's thread.
std::vector<DulvoBackupVehicleSnapshot> snapshotVehicles(ModelContext &ctx);

// done and total count records. It may throw to stop the work (a cancelled
// job): nothing is written or stored then. Export and restore call it once
// more just before they commit the file or the store.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Streams the archive, with the garages book `garages`, to `path` and
// commits it. Throws UserError (a record that cannot be written, named with
// its field, or the file's error, with the system's reason); the file at
// `path` is then as it was. Touches no record.
void writeArchiveFile(const QString &path, const std::vector<DulvoBackupVehicleSnapshot> &vehicles,
                      const QDateTime &exportedAt, const QString &appVersion, const QList<Garage> &garages,
                      const Progress &progress = {});

// The archive of every vehicle of the store file at `storePath`, read through
// a connection of its own (StoreReadConnection) one vehicle at a time, so it
// runs on a worker while the GUI thread keeps the main context. It holds the
// store as last saved. Throws UserError as writeArchiveFile does, and when the
// store cannot be read. Once `givenUp` is set its reads stop, however long the
// vehicle's lists (StoreReadConnection), and it throws.
void exportStore(const QString &storePath, const QString &path, const QDateTime &exportedAt,
                 const QString &appVersion, const QList<Garage> &garages, const Progress &progress = {},
                 const std::atomic<bool> *givenUp = nullptr);

// Reads and decodes a whole archive file. Throws UserError.
DulvoBackupEnvelope readArchiveFile(const QString &path);

// A restore in three steps, the middle one on any thread:
//  - prepareRestore, on the thread of `ctx` (the context the windows show):
//    saves what it holds unsaved, so the merge reads the store as it is;
//  - mergeIntoStore: merges the archive into the store file at `storePath`
//    as a long write of its own (LongWrite: short pieces, kept whole or not
//    at all), and says what changed; `progress` is told after each record
//    it makes and each vehicle (records done, records in all): a throw from
//    it stops the merge before the piece being made is written, and what
//    was written is undone;
//  - finishRestore, on the thread of `ctx`: the context takes in the changes
//    (the same records stay, the restored ones join), the restored
//    vehicles' identifiers leave the deleted-vehicle list, and the archive's
//    garages join the garages book of `settings`. It reads only a Restored
//    of the archive, so the archive itself (a tenth of a second to free at
//    200,000 records) is let go of where it was merged.
// Each step throws UserError; a failed merge leaves the store as it was. A
// failure of finishRestore comes after the store took the archive, and says so.
void prepareRestore(ModelContext &ctx);
ImportSummary mergeIntoStore(const DulvoBackupEnvelope &envelope, const QString &storePath, StoreChanges &changes,
                             const Progress &progress = {});
// What finishRestore reads of an archive: its vehicles' identifiers and its garages.
struct Restored {
    QList<QUuid> vehicles;
    std::vector<GarageSnapshot> garages;
    static Restored of(const DulvoBackupEnvelope &envelope);
};
void finishRestore(const Restored &restored, ModelContext &ctx, const StoreChanges &changes, AppSettings &settings,
                   ImportSummary &summary);
inline void finishRestore(const DulvoBackupEnvelope &envelope, ModelContext &ctx, const StoreChanges &changes,
                          AppSettings &settings, ImportSummary &summary)
{
    finishRestore(Restored::of(envelope), ctx, changes, settings, summary);
}

// The three steps on the calling thread.
ImportSummary apply(const DulvoBackupEnvelope &envelope, ModelContext &ctx, AppSettings &settings,
                    const Progress &progress = {});

// The garages book with the archive's garages it lacks appended, in the
// archive's order; nullopt when it lacks none.
std::optional<QList<Garage>> mergedGarages(const QList<Garage> &book, const std::vector<GarageSnapshot> &archive);

} // namespace BackupManager
} // namespace dulvo
