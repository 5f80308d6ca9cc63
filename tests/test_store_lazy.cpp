// Reading on first access: opening reads the vehicles; a vehicle's records are
// read when first asked for, adapter logs and attachments when first read. The
// identity map, both ends of links, saves, cascades and rollback behave as if
// everything had been read at open.

#include "Models/BackgroundCollectionRead.h"
#include "Services/Vehicles/VehicleOrder.h"
#include "Services/Backup/BackupArchive.h"
#include "support/PhotoBytes.h"
#include "support/StoreFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

using namespace dulvo;
using namespace dulvo::test;

namespace {

// Counts the reads the store makes of each table, by watching its connection.
class ReadLog {
public:
    explicit ReadLog(sqlite3 *db) : m_db(db)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &ReadLog::trace, this);
    }
    ~ReadLog() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }

    int reads(const std::string &table) const
    {
        auto it = m_reads.find(table);
        return it == m_reads.end() ? 0 : it->second;
    }
    bool readColumn(const std::string &column) const { return m_columns.count(column) > 0; }

private:
    static int trace(unsigned, void *self, void *, void *sqlText)
    {
        auto *log = static_cast<ReadLog *>(self);
        const std::string sql = static_cast<const char *>(sqlText);
        if (sql.rfind("SELECT", 0) != 0)
            return 0;
        const auto from = sql.find(" FROM \"");
        if (from == std::string::npos)
            return 0;
        const auto start = from + 7;
        ++log->m_reads[sql.substr(start, sql.find('"', start) - start)];
        // A single column read by key: an attachment or a large text.
        if (sql.find(" WHERE pk = ?") != std::string::npos && sql.find(',') == std::string::npos) {
            const auto open = sql.find('"');
            log->m_columns.insert(sql.substr(open + 1, sql.find('"', open + 1) - open - 1));
        }
        return 0;
    }

    sqlite3 *m_db;
    std::map<std::string, int> m_reads;
    std::set<std::string> m_columns;
};

class LazyStoreTest : public StoreTest {
protected:
    // Two vehicles with a record of every kind; the first's maintenance
    // record uses one of its parts. Saved, then the store is reopened.
    void SetUp() override
    {
        StoreTest::SetUp();
        for (const char *make : {"Mazda", "Volvo"}) {
            Vehicle *v = Build::vehicle(ctx(), QString::fromLatin1(make));
            MaintenanceEvent *e = Build::maintenance(*v, kTestNow, 39000, QStringLiteral("Oil change"), "120.50");
            e->setJobs({QStringLiteral("Oil change"), QStringLiteral("Oil filter replacement")});
            Build::maintenance(*v, kTestNow.addDays(-30), 38000, QStringLiteral("Brakes"), "80");
            InventoryItem *item = Build::item(*v);
            auto *u = ctx().create<InventoryUsage>(kTestNow, 1, 39000, QStringLiteral("used"));
            u->setItem(item);
            e->appendUsage(u);
            Build::fuel(*v);
            Build::compliance(*v);
            Build::reading(*v, DiagnosticReadingKind::tirePressure, DiagnosticComponent::tireFrontLeft, 32.5,
                           DiagnosticUnit::psi);
            Build::obd(*v)->setRawLog(QStringLiteral("41 0C 1A F8\r\n>"));
            Build::shopping(*v);
            Build::planned(*v);
        }
        ctx().save();
        reopen();
    }

    Vehicle *vehicle(const char *make)
    {
        for (Vehicle *v : ctx().fetch<Vehicle>())
            if (v->make() == QLatin1String(make))
                return v;
        return nullptr;
    }
};

TEST_F(LazyStoreTest, CollectionsAreFilledOnFirstAccessWithOneObjectPerRow)
{
    ReadLog log(container->nativeHandle());
    Vehicle *mazda = vehicle("Mazda");
    ASSERT_NE(mazda, nullptr);
    // Counts come from the file without reading the records.
    EXPECT_EQ(ctx().fetchCount<MaintenanceEvent>(), 4);
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 2);
    EXPECT_EQ(log.reads("MaintenanceEvent"), 0); // the store keeps the counts: no table is read
    EXPECT_EQ(log.reads("FuelEntry"), 0);

    const auto events = mazda->maintenanceEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->eventDescription(), "Oil change"); // stored order
    EXPECT_EQ(events[0]->jobs(), (QStringList{"Oil change", "Oil filter replacement"}));
    EXPECT_EQ(events[0]->cost(), *Decimal::parse("120.50"));
    EXPECT_EQ(events[0]->vehicle(), mazda);
    EXPECT_EQ(log.reads("MaintenanceEvent"), 1);
    EXPECT_EQ(mazda->maintenanceEvents(), events); // read once
    EXPECT_EQ(log.reads("MaintenanceEvent"), 1);

    // Every collection of the vehicle, each with its one record.
    EXPECT_EQ(mazda->fuelEntries().size(), 1u);
    EXPECT_EQ(mazda->inventoryItems().size(), 1u);
    EXPECT_EQ(mazda->complianceRecords().size(), 1u);
    EXPECT_EQ(mazda->diagnosticReadings().size(), 1u);
    EXPECT_EQ(mazda->shoppingListItems().size(), 1u);
    EXPECT_EQ(mazda->plannedMaintenance().size(), 1u);
    ASSERT_EQ(mazda->obdSessions().size(), 1u);

    // A part read through its usage is the same object the vehicle lists.
    const auto usages = events[0]->usages();
    ASSERT_EQ(usages.size(), 1u);
    EXPECT_EQ(usages[0]->item(), mazda->inventoryItems()[0]);
    EXPECT_EQ(usages[0]->maintenanceEvent(), events[0]);
    EXPECT_EQ(mazda->inventoryItems()[0]->usages(), usages);

    // The adapter log stays in the file until read.
    OBDSession *session = mazda->obdSessions()[0];
    EXPECT_FALSE(log.readColumn("rawLog"));
    EXPECT_EQ(session->rawLog(), "41 0C 1A F8\r\n>");
    EXPECT_TRUE(log.readColumn("rawLog"));

    // A fetch of the type reads the rest, keeping the objects already read.
    const auto all = ctx().fetch<MaintenanceEvent>();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], events[0]);
    EXPECT_EQ(all[1], events[1]);
    EXPECT_EQ(vehicle("Volvo")->maintenanceEvents(), (std::vector<MaintenanceEvent *>{all[2], all[3]}));
}

TEST_F(LazyStoreTest, RecordsReadLaterAreChangedAndSavedLikeAnyOther)
{
    Vehicle *mazda = vehicle("Mazda");
    MaintenanceEvent *event = mazda->maintenanceEvents()[0];
    event->setNotes(QStringLiteral("Used 5W-30"));
    // A part reached only through a usage of another record's vehicle is read by key.
    InventoryItem *item = event->usages()[0]->item();
    item->setQuantity(1);
    OBDSession *session = mazda->obdSessions()[0];
    session->setNotes(QStringLiteral("Idle check")); // its unread log stays as stored
    // A record added to a collection not read yet joins the stored ones.
    Vehicle *volvo = vehicle("Volvo");
    FuelEntry *added = Build::fuel(*volvo, kTestNow.addDays(1), 41000);
    EXPECT_EQ(volvo->fuelEntries().size(), 2u);
    EXPECT_EQ(volvo->fuelEntries().back(), added);
    ctx().save();
    reopen();

    mazda = vehicle("Mazda");
    event = mazda->maintenanceEvents()[0];
    EXPECT_EQ(event->notes(), "Used 5W-30");
    EXPECT_EQ(event->eventDescription(), "Oil change");
    EXPECT_EQ(event->cost(), *Decimal::parse("120.50"));
    EXPECT_EQ(event->jobs().size(), 2);
    EXPECT_EQ(event->usages().size(), 1u);
    EXPECT_EQ(mazda->inventoryItems()[0]->quantity(), 1);
    EXPECT_EQ(mazda->obdSessions()[0]->notes(), "Idle check");
    EXPECT_EQ(mazda->obdSessions()[0]->rawLog(), "41 0C 1A F8\r\n>");
    EXPECT_EQ(vehicle("Volvo")->fuelEntries().size(), 2u);
    EXPECT_EQ(rowCount("FuelEntry"), 3);
}

TEST_F(LazyStoreTest, DeletesCascadeThroughRecordsNotReadYet)
{
    struct Case {
        const char *name;
        std::function<void(ModelContext &, Vehicle *)> remove;
        std::map<std::string, int> rowsLeft;
    };
    const Case cases[] = {
        {"vehicle",
         [](ModelContext &ctx, Vehicle *mazda) { ctx.deleteRecord(mazda); },
         {{"Vehicle", 1}, {"MaintenanceEvent", 2}, {"InventoryUsage", 1}, {"InventoryItem", 1},
          {"FuelEntry", 1}, {"OBDSession", 1}, {"PlannedMaintenance", 1}}},
        {"vehicle, explicit cascade",
         [](ModelContext &ctx, Vehicle *mazda) { ctx.deleteCascading(mazda); },
         {{"Vehicle", 1}, {"MaintenanceEvent", 2}, {"InventoryUsage", 1}, {"InventoryItem", 1},
          {"ComplianceRecord", 1}, {"ShoppingListItem", 1}}},
        // The record's usages were never read; they go with it.
        {"maintenance record",
         [](ModelContext &ctx, Vehicle *mazda) { ctx.deleteRecord(mazda->maintenanceEvents()[0]); },
         {{"Vehicle", 2}, {"MaintenanceEvent", 3}, {"InventoryUsage", 1}, {"InventoryItem", 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.remove(ctx(), vehicle("Mazda"));
        ctx().save();
        for (const auto &[table, rows] : c.rowsLeft)
            EXPECT_EQ(rowCount(table.c_str()), rows) << table;
        reopen();
        EXPECT_EQ(ctx().fetchCount<InventoryUsage>(), c.rowsLeft.at("InventoryUsage"));
        // Start the next case from the full store.
        container.reset();
        QFile::remove(path);
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
        SetUp();
    }
}

TEST_F(LazyStoreTest, FailedSaveRollsBackRecordsReadAfterTheUnitBegan)
{
    Vehicle *mazda = vehicle("Mazda");
    mazda->setColour(QStringLiteral("Red")); // the unit begins
    // Read after the first change, then changed, added to and deleted.
    const auto fuel = mazda->fuelEntries();
    fuel[0]->setStation(QStringLiteral("Shell"));
    Build::fuel(*mazda, kTestNow.addDays(2), 41000);
    MaintenanceEvent *event = mazda->maintenanceEvents()[0];
    ctx().deleteRecord(event); // its usages are read to go with it
    {
        WriteFailure refuse(*container, "FuelEntry", "INSERT");
        EXPECT_THROW(ctx().save(), StoreError);
    }
    // Back at the last saved state, with the same objects.
    EXPECT_EQ(mazda->colour(), QString());
    EXPECT_EQ(mazda->fuelEntries(), fuel);
    EXPECT_EQ(fuel[0]->station(), QString());
    EXPECT_FALSE(event->isDeleted());
    ASSERT_EQ(event->usages().size(), 1u);
    EXPECT_FALSE(event->usages()[0]->isDeleted());
    EXPECT_EQ(event->usages()[0]->item()->usages(), event->usages());
    EXPECT_EQ(mazda->maintenanceEvents().size(), 2u);
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 2);
    EXPECT_FALSE(ctx().hasChanges());

    // The retry applies once.
    mazda->setColour(QStringLiteral("Red"));
    Build::fuel(*mazda, kTestNow.addDays(2), 41000);
    ctx().deleteRecord(event);
    ctx().save();
    reopen();
    EXPECT_EQ(vehicle("Mazda")->colour(), "Red");
    EXPECT_EQ(vehicle("Mazda")->fuelEntries().size(), 2u);
    EXPECT_EQ(vehicle("Mazda")->maintenanceEvents().size(), 1u);
    EXPECT_EQ(rowCount("InventoryUsage"), 1);
}

TEST_F(LazyStoreTest, OpensOnAWorkerThreadAndServesAnother)
{
    container.reset();
    std::unique_ptr<ModelContainer> opened;
    std::thread worker([&] {
        opened = ModelContainer::open(path);
        opened->mainContext().moveToThread(QCoreApplication::instance()->thread());
    });
    worker.join();
    container = std::move(opened);
    ASSERT_EQ(ctx().thread(), QThread::currentThread());
    int changes = 0;
    QObject::connect(&ctx(), &ModelContext::changed, [&] { ++changes; });
    Vehicle *mazda = vehicle("Mazda");
    EXPECT_EQ(mazda->maintenanceEvents().size(), 2u);
    mazda->setColour(QStringLiteral("Blue"));
    ctx().save();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    reopen();
    EXPECT_EQ(vehicle("Mazda")->colour(), "Blue");
}

TEST_F(LazyStoreTest, AReadThatFailedIsMadeAgainWhenNextAskedFor)
{
    Vehicle *mazda = vehicle("Mazda");
    exec("ALTER TABLE \"FuelEntry\" RENAME TO \"FuelEntryAside\"");
    EXPECT_THROW(mazda->fuelEntries(), StoreError);
    exec("ALTER TABLE \"FuelEntryAside\" RENAME TO \"FuelEntry\"");
    EXPECT_EQ(mazda->fuelEntries().size(), 1u);
}

// A collection read on a worker joins what the context holds of its type: a
// record held already keeps its object, the others join in key order, once
// each, whether the context still holds what it held as the read began or
// read more of them meanwhile.
TEST_F(LazyStoreTest, ACollectionReadOnAWorkerJoinsTheRecordsHeld)
{
    constexpr int C = Vehicle::C_maintenanceEvents;
    // The keys of the two logs interleave.
    for (int i = 0; i < 40; ++i)
        Build::maintenance(*vehicle(i % 2 ? "Volvo" : "Mazda"), kTestNow.addDays(-40 - i), 30000 + i,
                           QStringLiteral("Item %1").arg(i), "10");
    ctx().save();
    std::vector<qint64> mazdaKeys;
    for (const MaintenanceEvent *e : vehicle("Mazda")->maintenanceEvents())
        mazdaKeys.push_back(e->storeKey());
    ASSERT_TRUE(std::is_sorted(mazdaKeys.begin(), mazdaKeys.end()));
    for (const bool readMeanwhile : {false, true}) {
        SCOPED_TRACE(readMeanwhile);
        reopen();
        Vehicle *mazda = vehicle("Mazda");
        Vehicle *volvo = vehicle("Volvo");
        const std::vector<Record *> volvoLog = volvo->collection(C);
        Record *heldBefore = ctx().recordOfKey(RecordType::MaintenanceEvent, mazdaKeys[3]);
        ASSERT_TRUE(heldBefore);

        BackgroundCollectionRead read(ctx());
        std::set<Record *> replacedBy;
        std::shared_ptr<std::size_t> prepared;
        bool done = false;
        ASSERT_TRUE(read.start<std::size_t>(
            mazda, C, [](const std::vector<Record *> &records) { return records.size(); },
            [&](const BackgroundCollectionRead::Done &d, std::shared_ptr<std::size_t> made) {
                for (const auto &[copy, held] : d.replaced) {
                    EXPECT_NE(copy, held);
                    replacedBy.insert(held);
                }
                prepared = std::move(made);
                done = true;
            }));
        Record *heldMeanwhile = readMeanwhile ? ctx().recordOfKey(RecordType::MaintenanceEvent, mazdaKeys[7]) : nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        ASSERT_TRUE(prepared);
        EXPECT_EQ(*prepared, mazdaKeys.size());
        ASSERT_TRUE(BackgroundCollectionRead::isRead(*mazda, C));

        const std::vector<Record *> &log = BackgroundCollectionRead::heldList(*mazda, C);
        std::vector<qint64> keys;
        for (Record *r : log) {
            keys.push_back(r->storeKey());
            EXPECT_EQ(ctx().recordOfKey(RecordType::MaintenanceEvent, r->storeKey()), r);
        }
        EXPECT_EQ(keys, mazdaKeys);
        EXPECT_NE(std::find(log.begin(), log.end(), heldBefore), log.end());
        EXPECT_TRUE(replacedBy.count(heldBefore));
        if (heldMeanwhile) {
            EXPECT_NE(std::find(log.begin(), log.end(), heldMeanwhile), log.end());
        }
        EXPECT_EQ(volvo->collection(C), volvoLog);
        const std::vector<Record *> all = ctx().fetchAll(RecordType::MaintenanceEvent);
        EXPECT_EQ(all.size(), mazdaKeys.size() + volvoLog.size());
        EXPECT_EQ(std::set<Record *>(all.begin(), all.end()).size(), all.size());

        // The records that joined are the context's own: one deleted and saved goes.
        ctx().deleteRecord(log.back());
        ctx().save();
        mazdaKeys.pop_back();
        EXPECT_EQ(ctx().fetchCount<MaintenanceEvent>(), int(mazdaKeys.size() + volvoLog.size()));
    }
}

TEST_F(LazyStoreTest, TheFirstListedVehiclesRecordsCanBeReadAhead)
{
    readFirstVehicleRecords(ctx());
    ReadLog log(container->nativeHandle());
    Vehicle *first = vehiclesNewestFirst(ctx()).front();
    std::size_t records = 0;
    for (int c = 0; c < int(first->schema().collections.size()); ++c)
        records += first->collection(c).size();
    for (const MaintenanceEvent *e : first->maintenanceEvents())
        records += e->usages().size();
    EXPECT_EQ(records, 10u);
    for (const char *table : {"MaintenanceEvent", "FuelEntry", "InventoryItem", "InventoryUsage", "OBDSession"})
        EXPECT_EQ(log.reads(table), 0) << table;
    // The other vehicle's records are still read when first asked for.
    Vehicle *other = vehiclesNewestFirst(ctx()).back();
    ASSERT_NE(other, first);
    EXPECT_EQ(other->fuelEntries().size(), 1u);
    EXPECT_EQ(log.reads("FuelEntry"), 1);
}

// A first vehicle of more records than are read ahead is left to its tabs:
// opening reads none of its records, only its photo.
TEST_F(LazyStoreTest, AFirstVehicleOfManyRecordsIsNotReadAhead)
{
    Vehicle *first = vehiclesNewestFirst(ctx()).front();
    for (qint64 i = 0; i < kReadAhead; ++i)
        Build::fuel(*first, kTestNow.addSecs(-60 * i), 1000 + i);
    ctx().save();
    reopen();
    readFirstVehicleRecords(ctx());
    first = vehiclesNewestFirst(ctx()).front();
    for (int c = 0; c < int(first->schema().collections.size()); ++c) {
        EXPECT_FALSE(BackgroundCollectionRead::isRead(*first, c)) << c;
        EXPECT_TRUE(BackgroundCollectionRead::heldList(*first, c).empty()) << c;
    }
}

} // namespace

TEST_F(LazyStoreTest, AVehiclesDetailsAreReadTogetherWhenItIsLookedAt)
{
    Vehicle *mazda = vehicle("Mazda");
    mazda->setVin(QStringLiteral("JM1NDAB"));
    mazda->setRegistrationPlate(QStringLiteral("AB12 CDE"));
    mazda->setPurchasePrice(*Decimal::parse("18500.50"));
    mazda->setColour(QStringLiteral("Soul Red"));
    ctx().save();
    reopen();

    // The list reads what its rows show; the first detail asked for reads
    // them all, once.
    ReadLog log(container->nativeHandle());
    mazda = vehicle("Mazda");
    EXPECT_EQ(mazda->model(), QStringLiteral("MX-5"));
    EXPECT_EQ(log.reads("Vehicle"), 0);
    EXPECT_EQ(mazda->vin(), QStringLiteral("JM1NDAB"));
    EXPECT_EQ(mazda->registrationPlate(), QStringLiteral("AB12 CDE"));
    EXPECT_EQ(mazda->purchasePrice(), *Decimal::parse("18500.5"));
    EXPECT_EQ(mazda->colour(), QStringLiteral("Soul Red"));
    EXPECT_EQ(log.reads("Vehicle"), 1);

    // A detail written before the others were read is saved alone.
    reopen();
    mazda = vehicle("Mazda");
    mazda->setColour(QStringLiteral("Machine Grey"));
    ctx().save();
    reopen();
    mazda = vehicle("Mazda");
    EXPECT_EQ(mazda->colour(), QStringLiteral("Machine Grey"));
    EXPECT_EQ(mazda->vin(), QStringLiteral("JM1NDAB"));

    // A rolled-back write leaves the stored value.
    reopen();
    mazda = vehicle("Mazda");
    mazda->setVin(QStringLiteral("changed"));
    ctx().rollback();
    EXPECT_EQ(mazda->vin(), QStringLiteral("JM1NDAB"));

    // A deleted vehicle still tells its details once its row is gone.
    reopen();
    mazda = vehicle("Mazda");
    ctx().deleteCascading(mazda);
    ctx().save();
    EXPECT_EQ(mazda->registrationPlate(), QStringLiteral("AB12 CDE"));
}

TEST_F(LazyStoreTest, PhotosAreAskedForOnlyWhenNeededAndAStoreWithoutTheListIndexGetsIt)
{
    const QByteArray photo = test::photoBytes(QSize(40, 30), "BMP");
    vehicle("Mazda")->setPhotoData(photo);
    ctx().save();
    // A store written before the vehicle list had an index of its own.
    exec("DROP INDEX \"Vehicle_list\"");
    reopen();
    EXPECT_EQ(rowCount("sqlite_master WHERE name = 'Vehicle_list'"), 1);

    Vehicle *mazda = vehicle("Mazda");
    Vehicle *volvo = vehicle("Volvo");
    EXPECT_TRUE(mazda->hasBlob(Vehicle::F_photoData));
    EXPECT_FALSE(volvo->hasBlob(Vehicle::F_photoData));
    EXPECT_EQ(mazda->photoData().value_or(QByteArray()), photo);
    EXPECT_FALSE(volvo->photoData().has_value());

    // Not known yet, then saved without being read: still there after.
    reopen();
    mazda = vehicle("Mazda");
    mazda->setModel(QStringLiteral("MX-5 RF"));
    ctx().save();
    reopen();
    EXPECT_EQ(vehicle("Mazda")->photoData().value_or(QByteArray()), photo);
}

// A vehicle copied for a backup or the companion: what the store keeps until
// first access (details, photo, receipts, adapter logs) is read a few dozen
// records to a query, not one query a record, and reads as it was saved.
TEST_F(StoreTest, WhatManyRecordsKeepForLaterIsReadInAFewQueries)
{
    Vehicle *v = Build::vehicle(ctx());
    v->setVin(QStringLiteral("JM1NDAB"));
    v->setPhotoData(test::photoBytes());
    for (int i = 0; i < 70; ++i) {
        FuelEntry *f = Build::fuel(*v, kTestNow.addDays(-i), 40000 - i);
        if (i % 2)
            f->setReceiptData(QByteArray(10 + i, char('a' + i % 26)));
    }
    for (int i = 0; i < 40; ++i)
        Build::obd(*v, kTestNow.addDays(-i), 30000 - i)->setRawLog(QStringLiteral("log %1").arg(i));
    ctx().save();
    reopen();

    ReadLog log(container->nativeHandle());
    const DulvoBackupVehicleSnapshot snap(*ctx().fetch<Vehicle>().front());
    EXPECT_EQ(log.reads("Vehicle"), 1) << "its details and photo at once";
    EXPECT_LE(log.reads("FuelEntry"), 4) << "the entries, then their receipts 32 at a time";
    EXPECT_LE(log.reads("OBDSession"), 3);

    EXPECT_EQ(snap.vin, QStringLiteral("JM1NDAB"));
    EXPECT_EQ(snap.photoData, test::photoBytes());
    ASSERT_EQ(snap.fuelEntries.size(), 70u);
    for (const DulvoFuelEntrySnapshot &f : snap.fuelEntries) {
        const int i = int(40000 - f.mileage);
        if (i % 2)
            EXPECT_EQ(f.receiptData, QByteArray(10 + i, char('a' + i % 26))) << i;
        else
            EXPECT_FALSE(f.receiptData.has_value()) << i;
    }
    ASSERT_EQ(snap.obdSessions.size(), 40u);
    for (const DulvoOBDSessionSnapshot &o : snap.obdSessions)
        EXPECT_EQ(o.rawLog, QStringLiteral("log %1").arg(30000 - o.mileage));
}

TEST_F(StoreTest, StoredIdentifiersAreReadInEveryFormTheyComeIn)
{
    const QUuid id = Build::vehicle(ctx())->id();
    ctx().save();
    const QString canonical = id.toString(QUuid::WithoutBraces);
    const struct {
        QString text;
        bool same;
    } forms[] = {{canonical.toUpper(), true},
                 {canonical.toLower(), true},
                 {id.toString(QUuid::WithBraces), true},
                 {canonical.left(35) + u'g', false},
                 {QStringLiteral("not an identifier"), false}};
    for (const auto &form : forms) {
        exec(("UPDATE \"Vehicle\" SET \"id\" = '" + form.text + "'").toUtf8().constData());
        reopen();
        const QUuid read = ctx().fetch<Vehicle>()[0]->id();
        EXPECT_FALSE(read.isNull()) << form.text.toStdString();
        EXPECT_EQ(read == id, form.same) << form.text.toStdString();
    }
}
