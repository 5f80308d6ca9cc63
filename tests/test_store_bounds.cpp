// What the app stores it can back up, restore and sync: every write path is
// held to the bounds its own archive and envelope readers apply.

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/DefaultsStore.h"
#include "Services/Backup/BackupArchive.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Fuel/FuelEntryDraft.h"
#include "Services/Fuel/FuelEntryService.h"
#include "Services/Interchange/ExactJson.h"
#include "Services/Interchange/ReadableBack.h"
#include "Services/Interchange/RecordSnapshots.h"
#include "Services/Inventory/InventoryItemDraft.h"
#include "Services/Inventory/InventoryItemService.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "Services/Planning/PlannedMaintenanceDraft.h"
#include "Services/Planning/PlannedMaintenanceService.h"
#include "Services/Planning/ShoppingListItemDraft.h"
#include "Services/Planning/ShoppingListItemService.h"
#include "Services/Planning/TodoLogAsDoneDraft.h"
#include "Services/Planning/TodoLogAsDoneService.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Sync/CompanionImportStore.h"
#include "Services/Sync/CompanionMessages.h"
#include "Services/Vehicles/VehicleDraft.h"
#include "Services/Vehicles/VehicleService.h"
#include "Platform/Clock.h"
#include "support/PhotoBytes.h"
#include "support/StoreFixture.h"
#include "support/SyncJson.h"

#include <gtest/gtest.h>

#include <functional>

namespace dulvo {
namespace {

using test::Build;
using test::kTestNow;

Decimal dec(const char *text) { return *Decimal::parse(text); }

// Each vehicle's snapshot with its lists in identifier order, vehicles too.
std::vector<DulvoBackupVehicleSnapshot> snapshots(ModelContext &ctx)
{
    auto out = BackupManager::snapshotVehicles(ctx);
    const auto byId = [](auto &list) {
        std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    };
    byId(out);
    for (auto &v : out) {
        byId(v.readings), byId(v.obdSessions), byId(v.fuelEntries), byId(v.maintenance);
        byId(v.compliance), byId(v.inventory), byId(v.shoppingList), byId(v.plannedMaintenance);
    }
    return out;
}

class StoreBoundsTest : public test::VehicleStoreTest {
protected:
    void SetUp() override
    {
        VehicleStoreTest::SetUp();
        settings = std::make_unique<AppSettings>(*defaults);
    }

    // Merges a companion's envelope into this store as the app does.
    void merge(const DulvoSyncEnvelope &envelope, const DefaultsStore &deletions)
    {
        const QSet<QUuid> deleted = CompanionImportStore::prepareMerge(envelope, ctx(), deletions);
        ctx().takeIn(CompanionImportStore::mergeIntoStore(envelope, path, deleted));
    }

    // Export Backup, then Import Backup into an empty store: the same records.
    // Then the companion's side: the envelope the desktop sends, read back as
    // the phone's echo and merged into another empty store, is taken.
    void expectBackedUpRestoredAndSynced(const char *name)
    {
        SCOPED_TRACE(name);
        const QString archive = dir.filePath(QStringLiteral("round.json"));
        ASSERT_NO_THROW(BackupManager::exportStore(path, archive, Clock::now(), BackupManager::appVersion(), {}));
        const QString restoredPath = dir.filePath(QStringLiteral("restored-%1.sqlite").arg(++m_stores));
        {
            auto restored = ModelContainer::open(restoredPath);
            ASSERT_NO_THROW(
                BackupManager::apply(BackupManager::readArchiveFile(archive), restored->mainContext(), *settings));
        }
        auto restored = ModelContainer::open(restoredPath);
        EXPECT_EQ(snapshots(restored->mainContext()), snapshots(ctx()));

        const DulvoSyncEnvelope sent = DulvoSyncEnvelope::from(ctx().fetch<Vehicle>());
        DulvoSyncEnvelope echoed;
        ASSERT_NO_THROW(echoed = DulvoSyncEnvelope::fromJson(json::parse(json::toBytes(sent.toJson()))));
        const QString syncedPath = dir.filePath(QStringLiteral("synced-%1.sqlite").arg(m_stores));
        auto synced = ModelContainer::open(syncedPath);
        DefaultsStore deletions(dir.filePath(QStringLiteral("deletions-%1.json").arg(m_stores)));
        // As the app merges: what the window holds is saved, the envelope
        // merges through a connection of its own, the main context takes it in.
        ModelContext &syncedCtx = synced->mainContext();
        EXPECT_NO_THROW({
            const QSet<QUuid> deleted = CompanionImportStore::prepareMerge(echoed, syncedCtx, deletions);
            syncedCtx.takeIn(CompanionImportStore::mergeIntoStore(echoed, syncedPath, deleted));
        });
        EXPECT_EQ(synced->mainContext().fetchCount<Vehicle>(), ctx().fetchCount<Vehicle>());
    }

    std::unique_ptr<AppSettings> settings;
    int m_stores = 0;
};

// One way of writing a value, tried at the bound, just inside and just past.
struct WritePath {
    const char *name;
    const char *field;                                       // what a refusal names
    std::function<void(ModelContext &, DefaultsStore &, Vehicle &, int)> write; // step -1 inside, 0 at, +1 past
    std::function<void(ModelContext &, DefaultsStore &, Vehicle &)> prepare = {}; // an action of its own before
};

TEST_F(StoreBoundsTest, EveryWritePathStoresWhatItsOwnBackupAndSyncReadBackAndRefusesWhatTheyWouldNot)
{
    const auto text = [](qsizetype limit, int step) { return QString(limit + step, QChar(u'x')); };
    const WritePath paths[] = {
        {"fuel entry's mileage, through the fuel sheet's service", "Mileage",
         [](ModelContext &ctx, DefaultsStore &, Vehicle &v, int step) {
             FuelEntryDraft d = FuelEntryDraft::forNewEntry(v, QStringLiteral("GBP"));
             d.mileage = bounds::kMaxMileage + step;
             d.liters = 40;
             d.cost = Decimal(60);
             FuelEntryService::save(ctx, v, nullptr, d);
         }},
        {"vehicle's purchase price, through the vehicle form's service", "Purchase price",
         [](ModelContext &ctx, DefaultsStore &, Vehicle &v, int step) {
             VehicleDraft d = VehicleDraft::of(v);
             d.purchasePrice = Decimal(bounds::kMaxAmount) + dec("0.01") * Decimal(step);
             VehicleService::save(ctx, &v, d);
         }},
        {"shopping item's name, through the shopping sheet's service", "Name",
         [text](ModelContext &ctx, DefaultsStore &defaults, Vehicle &v, int step) {
             ShoppingListItemDraft d = ShoppingListItemDraft::forNewEntry(defaults);
             d.name = text(bounds::kShortText, step);
             ShoppingListItemService::save(ctx, v, nullptr, d);
         }},
        {"inventory item's stock, through the inventory sheet's service", "Quantity",
         [](ModelContext &ctx, DefaultsStore &defaults, Vehicle &v, int step) {
             InventoryItemDraft d = InventoryItemDraft::forNewItem(defaults);
             d.name = QStringLiteral("Screen wash");
             d.quantity = bounds::kMaxQuantity + step;
             InventoryItemService::save(ctx, v, nullptr, d);
         }},
        {"maintenance description, through Log as Done", "Description",
         [text](ModelContext &ctx, DefaultsStore &, Vehicle &v, int step) {
             PlannedMaintenance *p = nullptr;
             for (PlannedMaintenance *plan : v.plannedMaintenance())
                 if (!plan->isDone())
                     p = plan;
             TodoLogAsDoneDraft d = TodoLogAsDoneDraft::forPlan(v, *p);
             d.description = text(bounds::kLongText, step);
             TodoLogAsDoneService::logAsDone(ctx, v, *p, d);
         },
         [](ModelContext &ctx, DefaultsStore &defaults, Vehicle &v) {
             PlannedMaintenanceDraft plan = PlannedMaintenanceDraft::forNewPlan(v, defaults);
             plan.title = QStringLiteral("Wipers");
             plan.dueMileage = 0;
             PlannedMaintenanceService::save(ctx, v, nullptr, plan);
         }},
    };
    for (const WritePath &p : paths) {
        for (const int step : {-1, 0, 1}) {
            if (p.prepare)
                p.prepare(ctx(), *defaults, *vehicle);
            if (step > 0)
                break;
            const std::string name = std::string(p.name) + (step ? ", just inside" : ", at the bound");
            ASSERT_NO_THROW(p.write(ctx(), *defaults, *vehicle, step)) << name;
            expectBackedUpRestoredAndSynced(name.c_str());
        }
        const std::vector<DulvoBackupVehicleSnapshot> before = snapshots(ctx());
        try {
            p.write(ctx(), *defaults, *vehicle, +1);
            ADD_FAILURE() << p.name << ": a value past the bound was stored";
        } catch (const UserError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(p.field))) << p.name << ": " << e.message().toStdString();
        }
        EXPECT_FALSE(ctx().hasChanges()) << p.name;
        reopen();
        vehicle = ctx().fetch<Vehicle>().front();
        EXPECT_EQ(snapshots(ctx()), before) << p.name << ": nothing of the refused action was kept";
    }
}

// A save from any path meets the same check: a record written straight
// into the context is refused with the record and field named, and the
// context goes back to what was saved.
TEST_F(StoreBoundsTest, ASaveBeyondABoundIsRefusedNamingRecordAndFieldAndRolledBack)
{
    struct Case {
        const char *name;
        std::function<void(Vehicle &)> change;
        const char *named;
    } cases[] = {
        {"mileage past its bound", [](Vehicle &v) { Build::fuel(v, kTestNow, 10000000); },
         "fuel entry of 2024-03-01: Mileage: outside 0 to 9,999,999"},
        {"an amount below zero", [](Vehicle &v) { Build::fuel(v, kTestNow, 1000, 40, "-60"); },
         "Cost: outside 0 to 1,000,000,000,000"},
        {"a year past 2100", [](Vehicle &v) { v.setYear(99999); }, "Year: outside 1900 to 2100"},
        {"an engine size below zero", [](Vehicle &v) { v.setEngineDisplacementCC(-998); },
         "Displacement: outside 0 to 30,000"},
        {"a photo that is no image", [](Vehicle &v) { v.setPhotoData(QByteArray("not an image")); },
         "Photo: not an image"},
        // Beyond what the image reader decodes whole (128 MiB): never shown.
        {"a photo of 7,000 × 7,000 pixels", [](Vehicle &v) { v.setPhotoData(test::announcedPng(7000, 7000)); },
         "Photo: a photo of more than 32,000,000 pixels"},
        {"a note past its bound", [](Vehicle &v) { Build::item(v)->setNotes(QString(100001, u'n')); },
         "inventory item “Oil filter”: Notes: longer than 100,000 characters"},
        {"a quantity that is no number",
         [](Vehicle &v) { Build::item(v)->setQuantity(std::numeric_limits<double>::quiet_NaN()); },
         "Quantity: not a number"},
        {"an engine larger than any made", [](Vehicle &v) { v.setEngineDisplacementCC(99999); },
         "Displacement: outside 0 to 30,000"},
        {"a module voltage no battery gives",
         [](Vehicle &v) { Build::obd(v)->setControlModuleVoltage(1e20); }, "Voltage: outside 0 to 30"},
        {"an engine load above all of it", [](Vehicle &v) { Build::obd(v)->setEngineLoadPercent(12345.0); },
         "Engine Load: outside 0 to 100"},
        {"a coolant below what an adapter reports", [](Vehicle &v) { Build::obd(v)->setCoolantTemperatureC(-41); },
         "Coolant: outside -40 to 215"},
        {"an engine speed past any engine", [](Vehicle &v) { Build::obd(v)->setRpm(25000); },
         "RPM: outside 0 to 20,000"},
        {"a speed below zero", [](Vehicle &v) { Build::obd(v)->setVehicleSpeedKPH(-5); }, "Speed: outside 0 to 400"},
        {"a pressure no gauge reads",
         [](Vehicle &v) {
             Build::reading(v, DiagnosticReadingKind::tirePressure, DiagnosticComponent::tireFrontLeft, 99999.0,
                            DiagnosticUnit::kPa);
         },
         "Value: outside 0 to 4,000"},
        // The editor's bound by kind and unit is the store's.
        {"a tyre at 101 psi",
         [](Vehicle &v) {
             Build::reading(v, DiagnosticReadingKind::tirePressure, DiagnosticComponent::tireFrontLeft, 101.0,
                            DiagnosticUnit::psi);
         },
         "Value: outside 0 to 100"},
        {"an A/C port at 4,000 psi",
         [](Vehicle &v) {
             Build::reading(v, DiagnosticReadingKind::acPressure, DiagnosticComponent::acLowSide, 4000.0,
                            DiagnosticUnit::psi);
         },
         "Value: outside 0 to 600"},
        {"an ambient hotter than any weather",
         [](Vehicle &v) {
             Build::reading(v, DiagnosticReadingKind::batteryVoltage, DiagnosticComponent::battery, 12.6,
                            DiagnosticUnit::volts)
                 ->setAmbientTemperatureC(70.0);
         },
         "Ambient: outside -60 to 60"},
        {"a date outside the years read back",
         [](Vehicle &v) { Build::fuel(v, QDateTime(QDate(1850, 1, 1), QTime(9, 0))); },
         "Date: a date outside the years 1900 to 2100"},
    };
    const std::vector<DulvoBackupVehicleSnapshot> before = snapshots(ctx());
    for (const Case &c : cases) {
        c.change(*vehicle);
        try {
            ctx().save();
            ADD_FAILURE() << c.name << ": saved";
        } catch (const StoreError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.named))) << c.name << ": "
                                                                           << e.message().toStdString();
        }
        EXPECT_FALSE(ctx().hasChanges()) << c.name;
        EXPECT_EQ(snapshots(ctx()), before) << c.name;
    }
}

// A store written before every save was checked: Export Backup names the
// record and the field, says how to mend it and writes nothing.
TEST_F(StoreBoundsTest, ExportOfAStoreHoldingAValueBeyondItsBoundNamesItAndWritesNothing)
{
    struct Case {
        const char *name;
        const char *sql;
        const char *undo;
        const char *named;
    } cases[] = {
        {"an estimated mileage", "UPDATE FuelEntry SET mileage = 13141200", "UPDATE FuelEntry SET mileage = 40000",
         "vehicle “Mazda MX-5”, fuel entry of 2024-03-01: Mileage: outside 0 to 9,999,999"},
        {"a part quantity", "UPDATE InventoryUsage SET quantityUsed = 2000000",
         "UPDATE InventoryUsage SET quantityUsed = 1", "part usage of 2024-03-01: Quantity used: outside 0 to 1,000,000"},
        {"a stock below zero", "UPDATE InventoryItem SET quantity = -1", "UPDATE InventoryItem SET quantity = 2",
         "inventory item “Oil filter”: Quantity: outside 0 to 1,000,000"},
    };
    Build::fuel(*vehicle);
    MaintenanceEvent *event = Build::maintenance(*vehicle, kTestNow, 40000, "Service");
    InventoryItem *filter = Build::item(*vehicle);
    auto *usage = ctx().create<InventoryUsage>(kTestNow, 1.0, 40000, QString());
    usage->setItem(filter);
    usage->setMaintenanceEvent(event);
    ctx().save();
    const QString archive = dir.filePath(QStringLiteral("backup.json"));
    for (const Case &c : cases) {
        exec(c.sql);
        reopen();
        try {
            BackupManager::exportStore(path, archive, Clock::now(), BackupManager::appVersion(), {});
            ADD_FAILURE() << c.name << ": exported";
        } catch (const UserError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.named))) << c.name << ": "
                                                                           << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("then export again"))) << c.name;
        }
        EXPECT_FALSE(QFile::exists(archive)) << c.name;
        exec(c.undo);
        reopen();
    }
    // Mended, it exports.
    EXPECT_NO_THROW(BackupManager::exportStore(path, archive, Clock::now(), BackupManager::appVersion(), {}));
}

// The first and the last day a date may hold, in zones east and west of UTC,
// where one of them lies in another year in UTC: a CSV import and a
// companion's envelope take them, Export Backup writes them, Import Backup
// and the phone's echo read them back; the day before and the day after are
// left out of the import and refuse the envelope, naming where.
TEST_F(StoreBoundsTest, TheFirstAndLastDayAreTakenBackedUpAndRestoredInEveryZone)
{
    const QDate first(1900, 1, 1), last(2100, 12, 31);
    int round = 0;
    for (const char *id : {"Europe/Berlin", "America/Los_Angeles", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        SCOPED_TRACE(id);
        const QTimeZone zone(id);
        Clock::setTimeZone(zone);
        Clock::setNow(QDateTime(QDate(2024, 3, 1), QTime(17, 30), zone));
        Vehicle *v = Build::vehicle(ctx());
        ctx().save();

        // A maintenance CSV.
        const QString csv = dir.filePath(QStringLiteral("days-%1.csv").arg(++round));
        {
            QFile f(csv);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("date,description\n1900-01-01,First\n31/12/2100,Last\n1899-12-31,Before\n2101-01-01,After\n");
        }
        MaintenanceImporter::Stored stored; // as after Import All: the rows out of range are named
        ASSERT_NO_THROW(stored = MaintenanceImporter::store(csv, v->id(), v->mileageUnit(), path, nullptr,
                                                            ImportFallbacks::store));
        EXPECT_EQ(stored.result.imported, 2);
        EXPECT_EQ(stored.result.skipped, 2);
        ctx().takeIn(stored.changes);
        QList<QDate> imported;
        for (const MaintenanceEvent *e : v->maintenanceEvents())
            imported.append(Clock::localDate(e->date()));
        std::sort(imported.begin(), imported.end());
        EXPECT_EQ(imported, (QList<QDate>{first, last}));

        // A companion's envelope: the first day at its start, the last late
        // in the evening (in the west, already the next year in UTC).
        const auto utc = [&](QDate d, QTime t) {
            return QDateTime(d, t, zone).toUTC().toString(Qt::ISODate);
        };
        const auto envelope = [&](const QString &a, const QString &b) {
            const QString fuel =
                QStringLiteral(R"(,"fuelEntries":[{"id":"0F0E0A0D-0000-4000-8000-00000000000%1","date":"%2",)"
                               R"("mileage":100,"liters":40,"cost":60,"currency":"GBP","fuelGrade":"","station":"",)"
                               R"("isFullTank":true},{"id":"0F0E0A0D-0000-4000-8000-00000000001%1","date":"%3",)"
                               R"("mileage":200,"liters":40,"cost":60,"currency":"GBP","fuelGrade":"","station":"",)"
                               R"("isFullTank":true}])")
                    .arg(round)
                    .arg(a, b);
            const QString vehicleId = QStringLiteral("5A5A5A5A-0000-4000-8000-00000000000%1").arg(round);
            return test::syncEnvelopeJson({test::syncVehicleJson(vehicleId, {}, 41000, fuel)});
        };
        for (const auto &[a, b] : {std::pair{utc(first.addDays(-1), QTime(23, 0)), utc(last, QTime(23, 0))},
                                   std::pair{utc(first, QTime(0, 0)), utc(last.addDays(1), QTime(0, 0))}}) {
            try {
                DulvoSyncEnvelope::fromJson(json::parse(envelope(a, b)));
                ADD_FAILURE() << "a day outside the years was taken: " << a.toStdString() << " " << b.toStdString();
            } catch (const UserError &e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("fuelEntries[")) && e.message().contains(QStringLiteral("date"))
                            && e.message().contains(QStringLiteral("outside the years 1900 to 2100")))
                    << e.message().toStdString();
            }
        }
        DulvoSyncEnvelope received;
        ASSERT_NO_THROW(received = DulvoSyncEnvelope::fromJson(
                            json::parse(envelope(utc(first, QTime(0, 0)), utc(last, QTime(23, 0))))));
        DefaultsStore deletions(dir.filePath(QStringLiteral("deletions.json")));
        ASSERT_NO_THROW(merge(received, deletions));
        QList<QDate> synced;
        for (const FuelEntry *f : ctx().fetch<FuelEntry>())
            synced.append(Clock::localDate(f->date()));
        std::sort(synced.begin(), synced.end());
        EXPECT_EQ(synced, (QList<QDate>{first, last}));

        expectBackedUpRestoredAndSynced(id);
        for (Vehicle *other : ctx().fetch<Vehicle>())
            if (other != vehicle)
                ctx().deleteCascading(other);
        ctx().save();
    }
}

// A store written before the nil identifier was refused may hold one: each
// such row reads back with one identifier, the same at every read, so the
// window, the backup and every envelope name it alike and the phone's echo
// finds it rather than adding a copy.
TEST_F(StoreBoundsTest, ARowStoredWithTheNilIdReadsBackWithOneStableId)
{
    Build::fuel(*vehicle);
    ctx().save();
    exec("UPDATE Vehicle SET id = '00000000-0000-0000-0000-000000000000'");
    exec("UPDATE FuelEntry SET id = '00000000-0000-0000-0000-000000000000'");
    reopen();
    const auto ids = [&] {
        Vehicle *v = ctx().fetch<Vehicle>().front();
        return std::pair{v->id(), v->fuelEntries().front()->id()};
    };
    const auto first = ids();
    EXPECT_FALSE(first.first.isNull());
    EXPECT_FALSE(first.second.isNull());
    EXPECT_NE(first.first, first.second);
    const DulvoSyncEnvelope sent = DulvoSyncEnvelope::from(ctx().fetch<Vehicle>());
    reopen();
    EXPECT_EQ(ids(), first);
    const DulvoSyncEnvelope again = DulvoSyncEnvelope::from(ctx().fetch<Vehicle>());
    ASSERT_EQ(sent.vehicles.size(), 1u);
    EXPECT_EQ(again.vehicles.front().id, sent.vehicles.front().id);

    // The phone's echo is the same vehicle, not a second one.
    const DulvoSyncEnvelope echoed = DulvoSyncEnvelope::fromJson(json::parse(json::toBytes(sent.toJson())));
    DefaultsStore deletions(dir.filePath(QStringLiteral("deletions.json")));
    ASSERT_NO_THROW(merge(echoed, deletions));
    reopen();
    EXPECT_EQ(ctx().fetchCount<Vehicle>(), 1);
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 1);
    EXPECT_EQ(ids(), first);
    expectBackedUpRestoredAndSynced("a store holding nil ids");
}

// Export Backup of a store written before every save was checked names every
// value its restore would refuse (a readable number of them, then how many
// more), garages of the preferences too, and writes nothing.
TEST_F(StoreBoundsTest, ExportNamesEveryValueItsRestoreWouldRefuseGaragesToo)
{
    for (int i = 0; i < 12; ++i)
        Build::fuel(*vehicle, kTestNow.addDays(-i), 40000 + i);
    ctx().save();
    exec("UPDATE FuelEntry SET mileage = 13141200");
    exec("UPDATE Vehicle SET year = 99999");
    reopen();
    Garage garage;
    garage.name = QStringLiteral("Kwik Fit");
    garage.street = QString(1001, u's');
    const QString archive = dir.filePath(QStringLiteral("backup.json"));
    try {
        BackupManager::exportStore(path, archive, Clock::now(), BackupManager::appVersion(), {garage});
        ADD_FAILURE() << "exported";
    } catch (const UserError &e) {
        const QString m = e.message();
        EXPECT_TRUE(m.startsWith(QStringLiteral("14 values could not be restored from a backup"))) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("garage “Kwik Fit”: Street: longer than 1,000 characters")))
            << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("vehicle “Mazda MX-5”: Year: outside 1900 to 2100"))) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral(": Mileage: outside 0 to 9,999,999")) && m.contains(QStringLiteral("fuel entry of 2024-02-2")))
            << m.toStdString();
        EXPECT_EQ(m.count(QStringLiteral("\u2022")), readback::kNamedProblems);
        EXPECT_TRUE(m.endsWith(QStringLiteral("and 4 more."))) << m.toStdString();
    }
    EXPECT_FALSE(QFile::exists(archive));
}

// The garages book keeps the bound a backup's reader applies to a garage: a
// garage added or changed beyond it is refused, naming it, and nothing is
// written; one kept from an earlier version's preferences stays until it is
// mended, and Export Backup names it.
TEST_F(StoreBoundsTest, TheGaragesBookKeepsTheBoundTheBackupReaderApplies)
{
    Garage old;
    old.name = QStringLiteral("Old Forge");
    old.services = {QString(1001, u'x')};
    ASSERT_TRUE(defaults->setData(SettingsKey::garages, encodeGarages({old})));
    AppSettings earlier(*defaults);
    ASSERT_EQ(earlier.garages().size(), 1);

    Garage added;
    added.name = QString(1001, u'n');
    EXPECT_EQ(earlier.setGarages({old, added}).left(40).toStdString(),
              QStringLiteral("garage “nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn").left(40).toStdString());
    EXPECT_TRUE(earlier.setGarages({old, added}).endsWith(QStringLiteral(": Name: longer than 1,000 characters")));
    EXPECT_EQ(earlier.garages(), QList<Garage>{old});
    EXPECT_EQ(AppSettings(*defaults).garages(), QList<Garage>{old});

    added.name = QStringLiteral("Kwik Fit");
    EXPECT_EQ(earlier.setGarages({old, added}), QString());
    EXPECT_EQ(AppSettings(*defaults).garages(), (QList<Garage>{old, added}));

    const QString archive = dir.filePath(QStringLiteral("backup.json"));
    try {
        BackupManager::exportStore(path, archive, Clock::now(), BackupManager::appVersion(), earlier.garages());
        ADD_FAILURE() << "exported";
    } catch (const UserError &e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("garage “Old Forge”: Skills: longer than 1,000 characters. A backup holding it")))
            << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(archive));
}

} // namespace
} // namespace dulvo
