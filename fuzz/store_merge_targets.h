#pragma once

// The two ways outside data is merged into the store, as fuzz targets with a
// checked result, shared by the libFuzzer entries (fuzz/backup_restore_fuzz.cpp,
// fuzz/companion_merge_fuzz.cpp) and the corpus replay
// (tests/test_fuzz_store_merge.cpp):
//  - the backup restore: archive bytes read as a chosen file is read, then
//    merged into the store and taken in as Restore Backup does;
//  - the companion merge: a received frame recognised as the sync service
//    recognises it, then merged and taken in as the sync controller does.
// Each runs into a store of its own holding two vehicles, one of them (with
// one of its records) also in the seed files, so inputs reach both the
// vehicles and records that are new and those already there.
//
// What a merge refuses leaves the store as it was. What it accepts is in the
// store as the window's context shows it, and can be exported again (Export
// Backup, the envelope sent to the companions) and read back.
// Each returns false when an invariant broke; refusing an input is fine.

#include "fuzz_store.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Models/StoreReadConnection.h"
#include "Models/UserError.h"
#include "Platform/DefaultsStore.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Interchange/ExactJson.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Sync/CompanionImportStore.h"
#include "Services/Sync/CompanionMessages.h"
#include "Services/Sync/CompanionPayload.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

namespace dulvo::fuzz {

// The store the merges meet: a vehicle the seed files also hold, older than
// their copy and with one of their maintenance records, and a vehicle of its
// own with a fuel entry.
inline void twoVehicles(ModelContext &ctx)
{
    const QDateTime longAgo(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
    Vehicle *shared = ctx.create<Vehicle>(QStringLiteral("Acme"), QStringLiteral("Road Star"), QString(), 2018,
                                          QString(), 1998, QString(), QString(), Transmission::manual, QString(),
                                          FuelType::petrol, 30000, MileageUnit::miles, longAgo, 0, Decimal(0),
                                          QStringLiteral("GBP"));
    shared->setId(QUuid(QStringLiteral("00000001-0000-4000-8000-000000000001")));
    shared->setCreatedDate(longAgo);
    shared->setUpdatedDate(longAgo);
    auto *service = ctx.create<MaintenanceEvent>(longAgo, 29000, MaintenanceCategory::engine,
                                                 QStringLiteral("Oil change"), Decimal(80), QStringLiteral("GBP"),
                                                 PerformedBy::diy);
    service->setId(QUuid(QStringLiteral("0000003C-0000-4000-8000-00000000003C")));
    shared->appendMaintenanceEvent(service);

    Vehicle *own = ctx.create<Vehicle>(QStringLiteral("Brio"), QStringLiteral("Estate"), QString(), 2012,
                                       QString(), 1400, QString(), QString(), Transmission::automatic, QString(),
                                       FuelType::diesel, 91000, MileageUnit::kilometers, longAgo, 0, Decimal(0),
                                       QStringLiteral("EUR"));
    own->setId(QUuid(QStringLiteral("00000002-0000-4000-8000-000000000002")));
    auto *fuel = ctx.create<FuelEntry>(longAgo, 90500, 45.5, Decimal(70), QStringLiteral("EUR"), true);
    fuel->setId(QUuid(QStringLiteral("00000070-0000-4000-8000-000000000070")));
    own->appendFuelEntry(fuel);
    ctx.save();
}

// Every vehicle with its records, as the window's context holds them and as
// a connection of its own reads them from the store: the context took in
// all that was stored.
inline bool contextAgreesWithStore(FuzzStore &store)
{
    const std::vector<DulvoBackupVehicleSnapshot> shown = BackupManager::snapshotVehicles(store.context());
    StoreReadConnection reader(store.path);
    return shown == BackupManager::snapshotVehicles(reader.context());
}

// Whether every vehicle of `ids` is in the store.
inline bool storeHolds(ModelContext &ctx, const std::vector<QUuid> &ids)
{
    QSet<QUuid> stored;
    for (const Vehicle *v : ctx.fetch<Vehicle>())
        stored.insert(v->id());
    for (const QUuid &id : ids)
        if (!stored.contains(id))
            return false;
    return true;
}

// What became of one input: not read (refused before the store is
// touched), refused by the merge, merged, or an invariant broke.
enum class Merged { notRead, refused, merged, broken };

inline Merged outcome(bool sound, Merged then) { return sound ? then : Merged::broken; }

// Whether two lists of vehicles are written as the same text (amounts
// compare by their digits, so 80 and 80.0 differ as values but not as text).
inline bool sameText(const std::vector<DulvoBackupVehicleSnapshot> &a, const std::vector<DulvoBackupVehicleSnapshot> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (json::toBytes(a[i].toJson()) != json::toBytes(b[i].toJson()))
            return false;
    return true;
}

// The backup restore: a file read, merged and taken in, or refused with the
// store as it was; once restored, Export Backup writes the store and the
// file reads back as the same vehicles.
inline Merged restoreInto(FuzzStore &store, const QByteArray &bytes)
{
    const QString file = store.dir.filePath(QStringLiteral("chosen.json"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return Merged::broken;
    }
    DulvoBackupEnvelope envelope;
    try {
        envelope = BackupManager::readArchiveFile(file);
    } catch (const UserError &) {
        return Merged::notRead;
    }
    const QByteArray before = store.dump();
    ModelContext &ctx = store.context();
    StoreChanges changes;
    ImportSummary summary;
    try {
        BackupManager::prepareRestore(ctx);
        summary = BackupManager::mergeIntoStore(envelope, store.path, changes);
    } catch (const std::exception &) {
        return outcome(store.dump() == before && contextAgreesWithStore(store), Merged::refused);
    }
    DefaultsStore defaults(store.dir.filePath(QStringLiteral("defaults.json")));
    AppSettings settings(defaults);
    try {
        BackupManager::finishRestore(envelope, ctx, changes, settings, summary);
    } catch (const UserError &) {
        return Merged::broken; // the store took the archive; the context must take it in too
    }
    std::vector<QUuid> restored;
    for (const DulvoBackupVehicleSnapshot &v : envelope.vehicles)
        restored.push_back(v.id);
    if (!storeHolds(ctx, restored) || !contextAgreesWithStore(store))
        return Merged::broken;

    const std::vector<DulvoBackupVehicleSnapshot> vehicles = BackupManager::snapshotVehicles(ctx);
    const QString again = store.dir.filePath(QStringLiteral("again.json"));
    try {
        BackupManager::writeArchiveFile(again, vehicles, QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC),
                                        QStringLiteral("fuzz"), settings.garages());
        return outcome(sameText(BackupManager::readArchiveFile(again).vehicles, vehicles), Merged::merged);
    } catch (const UserError &) {
        return Merged::broken;
    }
}

inline bool backupRestore(const uint8_t *data, size_t size)
{
    FuzzStore store(twoVehicles);
    return restoreInto(store, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))) != Merged::broken;
}

// The companion merge: a frame recognised, merged and taken in, or refused
// with the store as it was; once merged, every vehicle it sent and did not
// delete is in the store, and the envelope this computer sends back holds
// every vehicle of the store and reads back as an envelope.
inline Merged mergeInto(FuzzStore &store, const QByteArray &bytes)
{
    const SyncDatum datum = recognizeSyncDatum(bytes);
    if (!datum.envelope)
        return Merged::notRead;
    const DulvoSyncEnvelope &envelope = *datum.envelope;
    ModelContext &ctx = store.context();
    DefaultsStore deletions(store.dir.filePath(QStringLiteral("defaults.json")));
    const QByteArray before = store.dump();
    QSet<QUuid> deleted;
    std::optional<StoreChanges> changes;
    try {
        deleted = CompanionImportStore::prepareMerge(envelope, ctx, deletions);
        changes = CompanionImportStore::mergeIntoStore(envelope, store.path, deleted);
    } catch (const std::exception &) {
        return outcome(store.dump() == before && contextAgreesWithStore(store), Merged::refused);
    }
    try {
        ctx.takeIn(*changes);
    } catch (const std::exception &) {
        return Merged::broken;
    }
    std::vector<QUuid> kept;
    for (const DulvoVehicleSnapshot &v : envelope.vehicles)
        if (!deleted.contains(v.id))
            kept.push_back(v.id);
    if (!storeHolds(ctx, kept) || !contextAgreesWithStore(store))
        return Merged::broken;

    const std::optional<QByteArray> sent =
        CompanionPayload::encode(CompanionPayload::request(store.path, deletions));
    if (!sent)
        return Merged::broken;
    const SyncDatum back = recognizeSyncDatum(*sent);
    return outcome(back.envelope && back.envelope->vehicles.size() == ctx.fetch<Vehicle>().size(), Merged::merged);
}

inline bool companionMerge(const uint8_t *data, size_t size)
{
    FuzzStore store(twoVehicles);
    return mergeInto(store, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))) != Merged::broken;
}

} // namespace dulvo::fuzz
