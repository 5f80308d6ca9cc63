#pragma once

// Work for the store's long writers: the companion merge, the backup
// restore and the maintenance backfill at start, each as large as the test
// asks (tens of thousands of records keep one running for a good while). Each
// adds rows or changes stored ones, so what another connection sees meanwhile,
// and what a process killed during one leaves, can be told from the store as
// it was and as it is afterwards.

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Services/Backup/BackupArchive.h"
#include "Services/Sync/CompanionMessages.h"
#include "support/Sanitizers.h"
#include "support/StoreFixture.h"

#include <QTemporaryDir>

#include <vector>

namespace dulvo::test {

// Under the address sanitizer every write is several times slower: the long
// writers' sizes shrink by this much, so that they run about as long.
#ifdef DULVO_TESTS_UNDER_ASAN
inline constexpr int kWriterScale = 4;
#else
inline constexpr int kWriterScale = 1;
#endif

// `count` fill-ups no store here knows, an hour apart from 1 January 2024.
inline std::vector<DulvoFuelEntrySnapshot> newFillUps(int count)
{
    const QDateTime first(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
    std::vector<DulvoFuelEntrySnapshot> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        DulvoFuelEntrySnapshot &f = out[size_t(i)];
        f.id = QUuid::createUuid();
        f.date = first.addSecs(qint64(i) * 3600);
        f.updatedDate = f.date;
        f.mileage = 10000 + i;
        f.liters = 40;
        f.cost = Decimal(60);
        f.currency = QStringLiteral("GBP");
        f.station = QStringLiteral("Companion");
    }
    return out;
}

// A vehicle known only on the other side, copied as `Snapshot` (the
// companion's or the archive's), with `fillUps` fill-ups.
template <class Snapshot> Snapshot unknownVehicle(int fillUps)
{
    QTemporaryDir elsewhere;
    auto store = ModelContainer::open(elsewhere.filePath(QStringLiteral("elsewhere.sqlite")));
    const Vehicle *v = Build::vehicle(store->mainContext(), QStringLiteral("Fiat"), QStringLiteral("Panda"));
    Snapshot s;
    if constexpr (std::is_same_v<Snapshot, DulvoVehicleSnapshot>)
        s = DulvoVehicleSnapshot::from(*v);
    else
        s = Snapshot(*v);
    s.fuelEntries = newFillUps(fillUps);
    return s;
}

// What a companion sends that changes `known` and all its fill-ups (a
// higher mileage; each fill-up newer, from another station) and adds a
// vehicle with `fillUps` fill-ups. The changes come first, so a writer
// stopped part-way has changed rows as well as added them.
inline DulvoSyncEnvelope envelopeChangingAndAdding(const Vehicle &known, int fillUps)
{
    DulvoVehicleSnapshot changed = DulvoVehicleSnapshot::from(known);
    changed.mileage = known.mileage() + 5000;
    for (DulvoFuelEntrySnapshot &f : changed.fuelEntries) {
        f.station = QStringLiteral("Changed on the phone");
        f.updatedDate = f.updatedDate.addDays(1);
    }
    DulvoSyncEnvelope e;
    e.exportedAt = kTestNow;
    e.vehicles = {changed, unknownVehicle<DulvoVehicleSnapshot>(fillUps)};
    return e;
}

// A backup that changes `known` (a newer copy with another make and a higher
// mileage) and adds a vehicle with `fillUps` fill-ups.
inline DulvoBackupEnvelope archiveChangingAndAdding(const Vehicle &known, int fillUps)
{
    DulvoBackupVehicleSnapshot changed(known);
    changed.make = QStringLiteral("Restored make");
    changed.mileage = known.mileage() + 5000;
    changed.updatedDate = kTestNow.addDays(1);
    DulvoBackupEnvelope e;
    e.exportedAt = kTestNow;
    e.appVersion = QStringLiteral("?");
    e.vehicles = {changed, unknownVehicle<DulvoBackupVehicleSnapshot>(fillUps)};
    return e;
}

// `count` maintenance records of `v` that the backfill repairs: no
// description, category fluids, one oil filter from stock each (which
// stands for an engine job). Unsaved.
inline void recordsToRepair(Vehicle &v, int count)
{
    ModelContext &ctx = *v.context();
    InventoryItem *filter = Build::item(v, QStringLiteral("Oil filter"), 5);
    for (int i = 0; i < count; ++i) {
        auto *e = ctx.create<MaintenanceEvent>(kTestNow.addSecs(-qint64(i) * 3600), 30000 + i, MaintenanceCategory::fluids,
                                               QString(), Decimal(0), QStringLiteral("GBP"), PerformedBy::diy);
        v.appendMaintenanceEvent(e);
        auto *u = ctx.create<InventoryUsage>(kTestNow.addSecs(-qint64(i) * 3600), 1, 100, QString());
        u->setItem(filter);
        u->setMaintenanceEvent(e);
    }
}

// Whether `e` is as the backfill leaves it.
inline bool repaired(const MaintenanceEvent &e)
{
    return e.category() == MaintenanceCategory::engine && !e.jobs().isEmpty();
}

} // namespace dulvo::test
