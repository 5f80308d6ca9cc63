// Backup export and restore into a store: every carried field back, the
// merge rules of a restore, and a failed save or export changing nothing.

#include "Services/Backup/BackupManager.h"
#include "Services/Interchange/ExactJson.h"
#include "Services/Vehicles/VehicleDeletionStore.h"
#include "support/BackupArchives.h"

#include <QFile>
#include <QTimeZone>

#include <cmath>
#include <functional>
#include <limits>

using namespace dulvo;
using namespace dulvo::test;

// ---- Export and restore -----------------------------------------------------------

TEST_F(BackupTest, ExportThenRestoreIntoAnEmptyStoreGivesEveryCarriedFieldBack)
{
    fullVehicle(ctx());
    Build::vehicle(ctx(), "Second", "Car", MileageUnit::kilometers, 5);
    ctx().save();
    exportStore(ctx(), archivePath());
    const auto before = snapshots(ctx());

    auto other = otherStore();
    const auto envelope = BackupManager::readArchiveFile(archivePath());
    Clock::advance(3600 * 1000); // the restore runs later; nothing may take its time
    const ImportSummary summary = BackupManager::apply(envelope, other->mainContext(), *settings);
    EXPECT_EQ(summary.vehiclesAdded, 2);
    EXPECT_EQ(summary.vehiclesUpdated, 0);
    EXPECT_EQ(summary.childrenInserted, 16);
    EXPECT_EQ(summary.childrenSkipped, 0);

    other.reset();
    other = otherStore(); // what was saved
    EXPECT_EQ(snapshots(other->mainContext()), before);
    // Beyond the snapshots: the creation dates of records and usages linked both ways.
    Vehicle *restored = nullptr;
    for (Vehicle *v : other->mainContext().fetch<Vehicle>())
        if (v->make() == "Škoda")
            restored = v;
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->createdDate(), kMade);
    EXPECT_EQ(restored->purchasePrice(), dec("123456789012.123456789"));
    InventoryItem *filter = nullptr;
    for (InventoryItem *i : restored->inventoryItems())
        if (i->name() == "Oil filter")
            filter = i;
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->usages().size(), 2u);
    EXPECT_EQ(filter->createdDate(), kMade);
    // Dates a record may leave empty, set and empty, as the records held them.
    for (const ShoppingListItem *i : restored->shoppingListItems())
        EXPECT_EQ(i->purchasedDate(), i->name() == "Wipers" ? std::optional(kTestNow.addDays(-3)) : std::nullopt);
    for (const PlannedMaintenance *p : restored->plannedMaintenance()) {
        const bool brakes = p->title() == "Brakes";
        EXPECT_EQ(p->dueDate(), brakes ? std::optional(kTestNow.addDays(30)) : std::nullopt) << p->title().toStdString();
        EXPECT_EQ(p->doneDate(), brakes ? std::optional(kTestNow) : std::nullopt) << p->title().toStdString();
    }
}

TEST_F(BackupTest, AStoreExportedARecordAtATimeIsTheArchiveOfItsVehiclesSnapshots)
{
    fullVehicle(ctx());
    Build::vehicle(ctx(), "Second", "Car", MileageUnit::kilometers, 5);
    ctx().save();
    exportStore(ctx(), archivePath());
    std::vector<DulvoBackupVehicleSnapshot> vehicles;
    for (const Vehicle *v : ctx().fetch<Vehicle>())
        vehicles.emplace_back(*v);
    const QString whole = dir.filePath("whole.json");
    BackupManager::writeArchiveFile(whole, vehicles, Clock::now(), BackupManager::appVersion(), {});
    QFile streamed(archivePath()), made(whole);
    ASSERT_TRUE(streamed.open(QIODevice::ReadOnly));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_EQ(streamed.readAll(), made.readAll());
}

TEST_F(BackupTest, ASecondRestoreSkipsEverythingAndSaysSo)
{
    fullVehicle(ctx());
    ctx().save();
    exportStore(ctx(), archivePath());
    const auto envelope = BackupManager::readArchiveFile(archivePath());
    const auto before = snapshots(ctx());
    const ImportSummary again = BackupManager::apply(envelope, ctx(), *settings);
    EXPECT_EQ(again, (ImportSummary{0, 1, 0, 16}));
    EXPECT_EQ(again.text(), "0 vehicle(s) added, 1 updated, 0 child record(s) inserted. 16 already present were skipped.");
    EXPECT_EQ(snapshots(ctx()), before);
    EXPECT_FALSE(ctx().hasChanges());

    // An empty store gives an empty archive, which restores nothing.
    auto empty = otherStore();
    exportStore(empty->mainContext(), dir.filePath("empty.json"));
    const auto nothing = BackupManager::readArchiveFile(dir.filePath("empty.json"));
    EXPECT_TRUE(nothing.vehicles.empty());
    EXPECT_EQ(BackupManager::apply(nothing, ctx(), *settings).text(),
              "0 vehicle(s) added, 0 updated, 0 child record(s) inserted. 0 already present were skipped.");
}

TEST_F(BackupTest, RestoreNeverMakesAStoredVehicleOlder)
{
    Vehicle *v = Build::vehicle(ctx(), "Mazda", "MX-5", MileageUnit::miles, 40000);
    v->setUpdatedDate(kTestNow);
    ctx().save();
    DulvoBackupVehicleSnapshot snap(*v);

    struct Case {
        const char *name;
        QDateTime archiveUpdated;
        qint64 archiveMileage;
        MileageUnit archiveUnit;
        QString expectMake;
        qint64 expectMileage;
        MileageUnit expectUnit;
    };
    const Case cases[] = {
        {"older archive keeps identity, lower mileage kept", kTestNow.addDays(-1), 30000, MileageUnit::miles, "Mazda", 40000, MileageUnit::miles},
        {"older archive, higher mileage taken", kTestNow.addDays(-1), 41000, MileageUnit::miles, "Mazda", 41000, MileageUnit::miles},
        {"older archive in km compared in miles", kTestNow.addDays(-1), 64000, MileageUnit::kilometers, "Mazda", 40000, MileageUnit::miles},
        {"older archive in km, higher once converted", kTestNow.addDays(-1), 66000, MileageUnit::kilometers, "Mazda", 41010, MileageUnit::miles},
        {"newer archive takes identity and unit", kTestNow.addDays(1), 64000, MileageUnit::kilometers, "Mazda Motor", 64374, MileageUnit::kilometers},
    };
    for (const Case &c : cases) {
        v->setMake("Mazda");
        v->setMileage(40000);
        v->setMileageUnit(MileageUnit::miles);
        v->setUpdatedDate(kTestNow);
        ctx().save();
        snap.make = "Mazda Motor";
        snap.updatedDate = c.archiveUpdated;
        snap.mileage = c.archiveMileage;
        snap.mileageUnit = c.archiveUnit;
        BackupManager::apply(DulvoBackupEnvelope{1, kTestNow, "?", {snap}}, ctx(), *settings);
        EXPECT_EQ(v->make(), c.expectMake) << c.name;
        EXPECT_EQ(v->mileage(), c.expectMileage) << c.name;
        EXPECT_EQ(v->mileageUnit(), c.expectUnit) << c.name;
    }
    // An archive without the vehicle's updatedDate (an older format) changes no identity field.
    v->setMake("Mazda");
    ctx().save();
    snap.updatedDate.reset();
    BackupManager::apply(DulvoBackupEnvelope{1, kTestNow, "?", {snap}}, ctx(), *settings);
    EXPECT_EQ(v->make(), "Mazda");

    // A photo is taken only by a vehicle without one.
    snap.photoData = photoBytes(QSize(5, 5));
    BackupManager::apply(DulvoBackupEnvelope{1, kTestNow, "?", {snap}}, ctx(), *settings);
    EXPECT_EQ(v->photoData(), photoBytes(QSize(5, 5)));
    snap.photoData = photoBytes(QSize(6, 6));
    BackupManager::apply(DulvoBackupEnvelope{1, kTestNow, "?", {snap}}, ctx(), *settings);
    EXPECT_EQ(v->photoData(), photoBytes(QSize(5, 5)));
}

// A mileage within its bound that the vehicle's unit cannot hold once
// converted refuses the restore, worded by what the archive holds and why;
// the store stays as it was.
TEST_F(BackupTest, AMileageTheVehiclesUnitCannotHoldRefusesTheRestoreByWhatItHolds)
{
    Vehicle *v = Build::vehicle(ctx(), "Mazda", "MX-5", MileageUnit::kilometers, 40000);
    ctx().save();
    DulvoBackupVehicleSnapshot snap(*v);
    snap.mileageUnit = MileageUnit::miles;
    snap.mileage = 6300000;
    try {
        BackupManager::apply(DulvoBackupEnvelope{1, kTestNow, "?", {snap}}, ctx(), *settings);
        ADD_FAILURE() << "restored";
    } catch (const UserError &e) {
        EXPECT_EQ(e.message(), "vehicle \u201CMazda MX-5\u201D: Mileage: 6,300,000 miles is 10,138,867 kilometres, "
                               "the unit the vehicle is kept in: outside 0 to 9,999,999.");
    }
    reopen();
    EXPECT_EQ(ctx().fetch<Vehicle>().front()->mileage(), 40000);
}

TEST_F(BackupTest, AnEmptyArchivedPhotoIsNoPhotoAndALaterArchivesPhotoIsTaken)
{
    Vehicle *v = Build::vehicle(ctx(), "Mazda", "MX-5");
    ctx().save();
    DulvoBackupVehicleSnapshot snap(*v);
    auto restore = [&](const QByteArray &photo, ModelContext &into) {
        snap.photoData = photo;
        BackupManager::writeArchiveFile(archivePath(), {snap}, kTestNow, "1.0", {});
        BackupManager::apply(BackupManager::readArchiveFile(archivePath()), into, *settings);
    };

    auto other = otherStore();
    restore(QByteArray(), other->mainContext());
    QFile archive(archivePath());
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    ASSERT_TRUE(archive.readAll().contains(R"("photoData": "")"));
    ASSERT_EQ(other->mainContext().fetchCount<Vehicle>(), 1);
    Vehicle *restored = other->mainContext().fetch<Vehicle>().front();
    EXPECT_FALSE(restored->photoData());
    restore(photoBytes(), other->mainContext());
    EXPECT_EQ(restored->photoData(), photoBytes());

    // An empty photo a store already holds does not block one either.
    v->setPhotoData(QByteArray());
    ctx().save();
    restore(photoBytes(), ctx());
    EXPECT_EQ(v->photoData(), photoBytes());
}

TEST_F(BackupTest, ExistingChildrenStayAndARepeatedIdentifierGivesARecordOfItsOwn)
{
    Vehicle *v = fullVehicle(ctx());
    ctx().save();
    DulvoBackupVehicleSnapshot snap(*v);
    FuelEntry *stored = v->fuelEntries().front();
    snap.fuelEntries[0].station = "Changed in the archive";
    // A new fuel entry listed twice, and a usage whose item is nowhere.
    DulvoFuelEntrySnapshot extra = snap.fuelEntries[1];
    extra.id = QUuid::createUuid();
    extra.station = "Listed first";
    snap.fuelEntries.push_back(extra);
    extra.station = "Listed again";
    snap.fuelEntries.push_back(extra);
    DulvoMaintenanceSnapshot event = snap.maintenance[0];
    event.id = QUuid::createUuid();
    event.usages.resize(1);
    event.usages[0].id = QUuid::createUuid();
    event.usages[0].itemID = QUuid::createUuid();
    event.createdDate = kMade;
    event.updatedDate = kMade.addDays(1);
    snap.maintenance.push_back(event);

    const ImportSummary s = BackupManager::apply(DulvoBackupEnvelope{1, kTestNow, "?", {snap}}, ctx(), *settings);
    EXPECT_EQ(s, (ImportSummary{0, 1, 3, 16, 1}));
    EXPECT_EQ(s.text(), "0 vehicle(s) added, 1 updated, 3 child record(s) inserted. 16 already present were skipped. "
                        "1 record(s) listed under an identifier of another were given one of their own.");
    EXPECT_EQ(stored->station(), "Shell");
    ASSERT_EQ(v->fuelEntries().size(), 4u);
    EXPECT_EQ(v->fuelEntries()[2]->id(), extra.id);
    EXPECT_EQ(v->fuelEntries()[2]->station(), "Listed first");
    EXPECT_NE(v->fuelEntries()[3]->id(), extra.id);
    EXPECT_EQ(v->fuelEntries()[3]->station(), "Listed again");
    MaintenanceEvent *made = nullptr;
    for (MaintenanceEvent *e : v->maintenanceEvents())
        if (e->id() == event.id)
            made = e;
    ASSERT_TRUE(made);
    ASSERT_EQ(made->usages().size(), 1u);
    EXPECT_EQ(made->usages()[0]->item(), nullptr);
    EXPECT_EQ(made->createdDate(), kMade); // the archive's dates, not now
    EXPECT_EQ(made->updatedDate(), kMade.addDays(1));

    // Again: the second finds the identifier it was given.
    EXPECT_EQ(BackupManager::apply(DulvoBackupEnvelope{1, kTestNow, "?", {snap}}, ctx(), *settings),
              (ImportSummary{0, 1, 0, 16 + 3}));
    EXPECT_EQ(v->fuelEntries().size(), 4u);
}

// A store of an earlier version may hold two vehicles of one identifier,
// and records of one identifier under one vehicle, each with what it owns.
// It is mended once as it opens: the first keeps the identifier, each other
// takes one of its own, as a restore of its earlier backup gives it. Its
// own backup then brings back every vehicle and record, and so does that
// earlier backup, into an empty store as into the mended one.
TEST_F(BackupTest, AnOlderStoreWithTwoVehiclesOfOneIdKeepsBothThroughItsBackup)
{
    Vehicle *v = fullVehicle(ctx());
    const auto again = [](auto *second, const auto &list) { second->setId(list.front()->id()); };
    again(Build::fuel(*v), v->fuelEntries());
    again(Build::reading(*v, DiagnosticReadingKind::batteryVoltage, DiagnosticComponent::battery, 12.6,
                         DiagnosticUnit::volts),
          v->diagnosticReadings());
    again(Build::obd(*v), v->obdSessions());
    again(Build::compliance(*v), v->complianceRecords());
    MaintenanceEvent *service = Build::maintenance(*v);
    again(service, v->maintenanceEvents());
    for (const char *note : {"first", "second"}) // two parts of one identifier on it
        service->appendUsage(ctx().create<InventoryUsage>(kTestNow, 1.0, qint64(39000), QString(note)));
    again(service->usages()[1], service->usages());
    again(Build::item(*v, "Second"), v->inventoryItems());
    again(Build::shopping(*v, "Second"), v->shoppingListItems());
    again(Build::planned(*v, "Second"), v->plannedMaintenance());
    Vehicle *twin = Build::vehicle(ctx(), "Mazda", "MX-5 RF");
    twin->setId(v->id());
    Build::fuel(*twin)->setStation("The twin's");
    ctx().save();
    const QUuid shared = v->id();
    const QByteArray earlier = BackupArchive::toBytes({1, kTestNow, "0.9", BackupManager::snapshotVehicles(ctx())});
    const int fuelRows = rowCount("FuelEntry"), usageRows = rowCount("InventoryUsage");
    exec("PRAGMA user_version=1");
    reopen();

    EXPECT_EQ(rowCount("FuelEntry"), fuelRows);
    EXPECT_EQ(rowCount("InventoryUsage"), usageRows);
    const auto mended = snapshots(ctx());
    ASSERT_EQ(mended.size(), 2u);
    Vehicle *first = nullptr, *second = nullptr;
    for (Vehicle *car : ctx().fetch<Vehicle>())
        (car->model() == "MX-5 RF" ? second : first) = car;
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->id(), shared);
    EXPECT_NE(second->id(), shared);
    ASSERT_EQ(second->fuelEntries().size(), 1u);
    EXPECT_EQ(second->fuelEntries()[0]->station(), "The twin's");
    const std::vector<FuelEntry *> fills = first->fuelEntries();
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_NE(fills[2]->id(), fills[0]->id()) << "the last made takes an identifier of its own";
    ASSERT_EQ(first->maintenanceEvents().size(), 3u);
    // Each part stays with its record, the second taking its own identifier.
    const std::vector<InventoryUsage *> parts = first->maintenanceEvents()[2]->usages();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->note(), "first");
    EXPECT_EQ(parts[1]->note(), "second");
    EXPECT_NE(parts[1]->id(), parts[0]->id());

    // Its own backup, into an empty store.
    exportStore(ctx(), archivePath());
    auto other = otherStore();
    const ImportSummary summary =
        BackupManager::apply(BackupManager::readArchiveFile(archivePath()), other->mainContext(), *settings);
    EXPECT_EQ(summary, (ImportSummary{2, 0, 16 + 8 + 1})) << "nothing given an identifier of its own";
    other.reset();
    other = otherStore();
    EXPECT_EQ(snapshots(other->mainContext()), mended);

    // The earlier backup gives every record the same identifier, and finds
    // them all where the store was mended.
    QFile file(dir.filePath("earlier.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(earlier);
    file.close();
    const DulvoBackupEnvelope older = BackupManager::readArchiveFile(file.fileName());
    auto third = otherStore("third.sqlite");
    EXPECT_EQ(BackupManager::apply(older, third->mainContext(), *settings).renamed, 1 + 8 + 1); // vehicle, records, part
    EXPECT_EQ(snapshots(third->mainContext()), mended);
    EXPECT_EQ(BackupManager::apply(older, ctx(), *settings), (ImportSummary{0, 2, 0, 16 + 8 + 1}));
    EXPECT_EQ(snapshots(ctx()), mended);
}

// A garage of the nil identifier, from preferences written elsewhere, is no
// garage of the book, as it is none in a backup: the book takes the others
// and keeps the list aside, so Export Backup writes the book and Import
// Backup takes it back. Handed to Export Backup all the same, it is named
// with every value it holds that a backup refuses, and nothing is written.
TEST_F(BackupTest, AGarageOfTheNilIdIsNotTakenFromThePreferencesAndExportNamesIt)
{
    Garage nil;
    nil.id = QUuid();
    nil.name = QStringLiteral("Nil Motors");
    Garage good;
    good.name = QStringLiteral("Kwik Fit");
    ASSERT_TRUE(defaults->setData(SettingsKey::garages, encodeGarages({nil, good})));
    AppSettings read(*defaults);
    EXPECT_EQ(read.garages(), QList<Garage>{good});
    EXPECT_FALSE(read.garagesKeptAside().isEmpty());

    Build::vehicle(ctx());
    ctx().save();
    ASSERT_NO_THROW(BackupManager::exportStore(path, archivePath(), Clock::now(), BackupManager::appVersion(),
                                               read.garages()));
    DefaultsStore otherDefaults(dir.filePath("other-defaults.json"));
    AppSettings otherSettings(otherDefaults);
    auto other = otherStore();
    ASSERT_NO_THROW(
        BackupManager::apply(BackupManager::readArchiveFile(archivePath()), other->mainContext(), otherSettings));
    EXPECT_EQ(otherSettings.garages(), QList<Garage>{good});

    ASSERT_TRUE(QFile::remove(archivePath()));
    nil.street = QString(1001, u's');
    try {
        BackupManager::exportStore(path, archivePath(), Clock::now(), BackupManager::appVersion(), {nil, good});
        ADD_FAILURE() << "exported";
    } catch (const UserError &e) {
        const QString m = e.message();
        EXPECT_TRUE(m.startsWith(QStringLiteral("2 values could not be restored from a backup"))) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("garage \u201CNil Motors\u201D: Identifier: the nil identifier names no garage")))
            << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("garage \u201CNil Motors\u201D: Street: longer than 1,000 characters")))
            << m.toStdString();
    }
    EXPECT_FALSE(QFile::exists(archivePath()));
}

TEST_F(BackupTest, RestoredVehicleLeavesTheDeletedList)
{
    Vehicle *v = Build::vehicle(ctx());
    ctx().save();
    const DulvoBackupVehicleSnapshot snap(*v);
    const QUuid keep = QUuid::createUuid();
    ASSERT_TRUE(VehicleDeletionStore::record({snap.id, keep}, *defaults));
    ctx().deleteCascading(v);
    ctx().save();

    const ImportSummary s = BackupManager::apply(DulvoBackupEnvelope{1, kTestNow, "?", {snap}}, ctx(), *settings);
    EXPECT_EQ(s.vehiclesAdded, 1);
    EXPECT_EQ(VehicleDeletionStore::ids(*defaults), QSet<QUuid>{keep});
}

TEST_F(BackupTest, AFailedSaveChangesNothingAndARetryAppliesOnce)
{
    fullVehicle(ctx());
    ctx().save();
    exportStore(ctx(), archivePath());
    const auto envelope = BackupManager::readArchiveFile(archivePath());

    auto other = otherStore();
    const DulvoBackupVehicleSnapshot &snap = envelope.vehicles.front();
    ASSERT_TRUE(VehicleDeletionStore::record({snap.id}, *defaults));
    {
        WriteFailure refuse(WriteFailure::EveryConnection{}, *other, "FuelEntry");
        EXPECT_THROW(BackupManager::apply(envelope, other->mainContext(), *settings), UserError);
    }
    EXPECT_TRUE(other->mainContext().fetch<Vehicle>().empty());
    EXPECT_FALSE(other->mainContext().hasChanges());
    EXPECT_TRUE(VehicleDeletionStore::ids(*defaults).contains(snap.id));

    EXPECT_EQ(BackupManager::apply(envelope, other->mainContext(), *settings).childrenInserted, 16);
    EXPECT_EQ(other->mainContext().fetchCount<FuelEntry>(), 2);
}

TEST_F(BackupTest, ACorruptFileOrAFailedExportChangesNothing)
{
    Vehicle *v = fullVehicle(ctx());
    ctx().save();
    exportStore(ctx(), archivePath());
    QFile f(archivePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();

    // A truncated copy is refused before anything is merged.
    const QString cut = dir.filePath("cut.json");
    QFile c(cut);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write(good.left(good.size() / 2));
    c.close();
    EXPECT_THROW(BackupManager::readArchiveFile(cut), UserError);
    EXPECT_THROW(BackupManager::readArchiveFile(dir.filePath("missing.json")), UserError);

    // A value the store took before every save was checked, which restore
    // would refuse, fails the export naming record and field; the old file
    // stays whole.
    (void)v;
    exec("UPDATE FuelEntry SET liters = 20000");
    reopen();
    try {
        exportStore(ctx(), archivePath());
        FAIL() << "exported";
    } catch (const UserError &e) {
        EXPECT_TRUE(e.message().contains("fuel entry of ")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("Litres: outside 0 to 10,000")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("export again")) << e.message().toStdString();
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), good);
    EXPECT_THROW(exportStore(ctx(), dir.filePath("no/such/folder/x.json")), UserError);
}
