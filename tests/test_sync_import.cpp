// Merging an envelope from the companion into the store: deletions from
// either side, the vehicle rules (mileage, VIN, photo, the stamp), newer-wins
// for every record, usages, an identifier listed twice, records that shared
// one (restored from an archive, held by an older store) through a phone, a
// second import of the same envelope, and a save that fails.

#include "Models/ModelContext.h"
#include "Platform/DefaultsStore.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Sync/CompanionImportStore.h"
#include "Services/Sync/CompanionPayload.h"
#include "Services/Vehicles/VehicleOrder.h"
#include "Services/Vehicles/VehicleDeletionStore.h"

#include "Services/Sync/CompanionSyncController.h"
#include "Services/Sync/CompanionSyncService.h"

#include "support/PhotoBytes.h"
#include "support/FakePeerTransport.h"
#include "support/StoreFixture.h"
#include "support/SyncJson.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <random>

using namespace dulvo;
using namespace dulvo::test;

namespace {

class SyncImportTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        deletions = std::make_unique<DefaultsStore>(dir.filePath("prefs.json"));
    }
    std::vector<Vehicle *> vehicles() { return ctx().fetch<Vehicle>(); }
    // As the app merges: deletions here, the rest through a connection of
    // its own, then taken in by the main context. False, with `refusal`
    // saying why, when the merge fails.
    bool import(const DulvoSyncEnvelope &e)
    {
        try {
            const QSet<QUuid> deleted = CompanionImportStore::prepareMerge(e, ctx(), *deletions);
            ctx().takeIn(CompanionImportStore::mergeIntoStore(e, path, deleted));
            return true;
        } catch (const UserError &error) {
            refusal = error.message();
            return false;
        }
    }
    // The envelope the app sends a companion now, as the companion's echo
    // of it reads.
    DulvoSyncEnvelope ownEnvelope()
    {
        QString error;
        const auto bytes = CompanionPayload::encode(CompanionPayload::request(path, *deletions), &error);
        EXPECT_TRUE(bytes) << error.toStdString();
        const SyncDatum datum = recognizeSyncDatum(bytes.value_or(QByteArray()));
        EXPECT_EQ(datum.kind, SyncDatum::Kind::envelope) << datum.error.toStdString();
        return datum.envelope ? *datum.envelope : DulvoSyncEnvelope();
    }
    // Every vehicle with every record, as the store holds them.
    std::vector<DulvoVehicleSnapshot> everything()
    {
        std::vector<DulvoVehicleSnapshot> out;
        for (Vehicle *v : vehiclesNewestFirst(ctx()))
            out.push_back(snap(*v));
        return out;
    }
    // What the companion would send for `v`, as it is now.
    static DulvoVehicleSnapshot snap(const Vehicle &v) { return DulvoVehicleSnapshot::from(v); }
    static DulvoSyncEnvelope envelope(std::vector<DulvoVehicleSnapshot> vs, std::vector<QUuid> deleted = {})
    {
        DulvoSyncEnvelope e;
        e.exportedAt = kTestNow;
        e.vehicles = std::move(vs);
        e.deletedVehicleIDs = std::move(deleted);
        return e;
    }
    // A vehicle known only to the companion: built in a throwaway store.
    DulvoVehicleSnapshot remoteVehicle(const std::function<void(Vehicle &)> &fill = {})
    {
        QTemporaryDir other;
        auto store = ModelContainer::open(other.filePath("remote.sqlite"));
        Vehicle *v = Build::vehicle(store->mainContext(), QStringLiteral("Fiat"), QStringLiteral("Panda"));
        if (fill)
            fill(*v);
        return snap(*v);
    }
    // The app's sync over a fake link (`transport`), a phone joined to it.
    std::unique_ptr<CompanionSyncController> phoneJoined(FakeTransport *&transport)
    {
        auto owned = std::make_unique<FakeTransport>();
        transport = owned.get();
        auto controller =
            std::make_unique<CompanionSyncController>(std::make_unique<CompanionSyncService>(std::move(owned)));
        controller->start(*container, *deletions);
        transport->join(QStringLiteral("peer"), QStringLiteral("Ann's iPhone"));
        return controller;
    }

    std::unique_ptr<DefaultsStore> deletions;
    QString refusal;
};

TEST_F(SyncImportTest, DeletedOnEitherSideIsDeletedAndNeverRecreated)
{
    Vehicle *listed = Build::vehicle(ctx());
    Build::fuel(*listed);
    Vehicle *tombstoned = Build::vehicle(ctx(), "Fiat", "Panda");
    Vehicle *kept = Build::vehicle(ctx(), "Ford", "Fiesta");
    ctx().save();
    VehicleDeletionStore::record({tombstoned->id()}, *deletions);
    const QUuid listedID = listed->id();
    const QUuid tombstonedID = tombstoned->id();
    DulvoVehicleSnapshot onlyHere = remoteVehicle();
    VehicleDeletionStore::record({onlyHere.id}, *deletions);

    ASSERT_TRUE(import(envelope({snap(*listed), snap(*tombstoned), onlyHere, snap(*kept)}, {listedID})));
    reopen();
    const auto left = vehicles();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->make(), "Ford");
    EXPECT_EQ(rowCount("FuelEntry"), 0);
    // Deleting because the companion said so leaves no tombstone here.
    EXPECT_FALSE(VehicleDeletionStore::ids(*deletions).contains(listedID));
    EXPECT_TRUE(VehicleDeletionStore::ids(*deletions).contains(tombstonedID));
}

TEST_F(SyncImportTest, UnknownVehicleIsCreatedWithItsIdentity)
{
    const DulvoVehicleSnapshot s = remoteVehicle([](Vehicle &v) {
        v.setVin("ZFA31200000123456");
        v.setMileage(12345);
        v.setPhotoData(test::photoBytes());
    });
    Clock::setNow(kTestNow.addDays(3));
    ASSERT_TRUE(import(envelope({s})));
    reopen();
    ASSERT_EQ(vehicles().size(), 1u);
    Vehicle *v = vehicles()[0];
    EXPECT_EQ(v->id(), s.id);
    EXPECT_EQ(v->make(), "Fiat");
    EXPECT_EQ(v->vin(), "ZFA31200000123456");
    EXPECT_EQ(v->mileage(), 12345);
    EXPECT_EQ(v->photoData(), test::photoBytes());
    EXPECT_EQ(v->createdDate(), kTestNow.addDays(3));
    EXPECT_EQ(v->updatedDate(), kTestNow.addDays(3));
}

TEST_F(SyncImportTest, KnownVehicleTakesOnlyMileageVinAndPhoto)
{
    struct Case {
        const char *name;
        qint64 localMileage;
        MileageUnit localUnit;
        QString localVin;
        qint64 incomingMileage;
        MileageUnit incomingUnit;
        qint64 expectMileage;
        QString expectVin;
        bool changed; // and so stamped
    } cases[] = {
        {"lower mileage stays", 40000, MileageUnit::miles, "", 39000, MileageUnit::miles, 40000, "VIN-IN", true},
        {"equal mileage stays", 40000, MileageUnit::miles, "", 40000, MileageUnit::miles, 40000, "VIN-IN", true},
        {"higher mileage rises", 40000, MileageUnit::miles, "OWN", 41000, MileageUnit::miles, 41000, "OWN", true},
        {"kilometres compared in miles", 40000, MileageUnit::miles, "", 64374, MileageUnit::kilometers, 40000, "VIN-IN", true},
        {"kilometres above, converted", 40000, MileageUnit::miles, "", 80467, MileageUnit::kilometers, 50000, "VIN-IN", true},
        {"a space is a VIN", 10, MileageUnit::kilometers, " ", 5, MileageUnit::kilometers, 10, " ", false},
        {"nothing new", 40000, MileageUnit::miles, "OWN", 40000, MileageUnit::miles, 40000, "OWN", false},
    };
    for (const Case &c : cases) {
        Vehicle *v = Build::vehicle(ctx(), "Mazda", "MX-5", c.localUnit, c.localMileage);
        v->setVin(c.localVin);
        v->setPhotoData(test::photoBytes(QSize(5, 5)));
        ctx().save();
        const QDateTime stamped = c.changed ? kTestNow.addDays(1) : v->updatedDate();
        DulvoVehicleSnapshot s = snap(*v);
        s.make = "Other";
        s.registrationPlate = "NEW 1";
        s.mileage = c.incomingMileage;
        s.mileageUnit = c.incomingUnit;
        s.vin = "VIN-IN";
        s.photoData.reset();
        Clock::setNow(kTestNow.addDays(1));
        ASSERT_TRUE(import(envelope({s}))) << c.name;
        EXPECT_EQ(v->mileage(), c.expectMileage) << c.name;
        EXPECT_EQ(v->mileageUnit(), c.localUnit) << c.name;
        EXPECT_EQ(v->vin(), c.expectVin) << c.name;
        EXPECT_EQ(v->make(), "Mazda") << c.name;
        EXPECT_EQ(v->registrationPlate(), QString()) << c.name;
        EXPECT_EQ(v->photoData(), test::photoBytes(QSize(5, 5))) << c.name; // no photo never clears
        EXPECT_EQ(v->updatedDate(), stamped) << c.name;
        s.photoData = QByteArray(); // "photoData": "" is no photo either
        Clock::setNow(kTestNow.addDays(2));
        ASSERT_TRUE(import(envelope({s})));
        EXPECT_EQ(v->photoData(), test::photoBytes(QSize(5, 5))) << c.name;
        s.photoData = test::photoBytes(QSize(5, 5)); // the same photo changes nothing either
        ASSERT_TRUE(import(envelope({s})));
        EXPECT_EQ(v->updatedDate(), stamped) << c.name;
        s.photoData = test::photoBytes(QSize(6, 6));
        ASSERT_TRUE(import(envelope({s})));
        EXPECT_EQ(v->photoData(), test::photoBytes(QSize(6, 6))) << c.name;
        EXPECT_EQ(v->updatedDate(), kTestNow.addDays(2)) << c.name;
        Clock::setNow(kTestNow);
        ctx().deleteCascading(v);
        ctx().save();
    }
}

TEST_F(SyncImportTest, NewerSnapshotWinsEqualOrOlderKeeps)
{
    Vehicle *v = Build::vehicle(ctx());
    FuelEntry *fuel = Build::fuel(*v);
    fuel->setReceiptData(QByteArray("receipt"));
    fuel->setMileageEstimated(true);
    fuel->setUpdatedDate(kTestNow);
    DiagnosticReading *reading = Build::reading(*v, DiagnosticReadingKind::batteryVoltage,
                                                DiagnosticComponent::battery, 12.6, DiagnosticUnit::volts);
    reading->setUpdatedDate(kTestNow);
    ComplianceRecord *mot = Build::compliance(*v);
    mot->setUpdatedDate(kTestNow);
    ShoppingListItem *wipers = Build::shopping(*v);
    wipers->setUpdatedDate(kTestNow);
    ctx().save();
    const QDateTime fuelCreated = fuel->createdDate();

    struct Case {
        const char *name;
        qint64 secondsLater;
        bool overwrites;
    } cases[] = {{"older", -60, false}, {"equal", 0, false}, {"newer", 60, true}};
    for (const Case &c : cases) {
        DulvoVehicleSnapshot s = snap(*v);
        const QDateTime when = kTestNow.addSecs(c.secondsLater);
        s.fuelEntries[0].station = QString("Station %1").arg(c.name);
        s.fuelEntries[0].receiptData.reset();
        s.fuelEntries[0].mileageEstimated = false;
        s.fuelEntries[0].updatedDate = when;
        s.readings[0].value = 11.9;
        s.readings[0].updatedDate = when;
        s.compliance[0].provider = "Other Insurer";
        s.compliance[0].updatedDate = when;
        s.shoppingList[0].name = "Other wipers";
        s.shoppingList[0].createdDate = kTestNow.addDays(-9);
        s.shoppingList[0].updatedDate = when;
        ASSERT_TRUE(import(envelope({s}))) << c.name;
        EXPECT_EQ(fuel->station() == QString("Station %1").arg(c.name), c.overwrites) << c.name;
        EXPECT_EQ(!fuel->receiptData().has_value(), c.overwrites) << c.name; // absent clears
        EXPECT_TRUE(fuel->mileageEstimated()) << c.name;                     // never written
        EXPECT_EQ(fuel->createdDate(), fuelCreated) << c.name;
        EXPECT_EQ(fuel->updatedDate(), c.overwrites ? when : kTestNow) << c.name;
        EXPECT_EQ(reading->value() == 11.9, c.overwrites) << c.name;
        EXPECT_EQ(mot->provider() == "Other Insurer", c.overwrites) << c.name;
        EXPECT_EQ(wipers->name() == "Other wipers", c.overwrites) << c.name;
        EXPECT_EQ(wipers->createdDate() == kTestNow.addDays(-9), c.overwrites) << c.name;
    }
    EXPECT_EQ(rowCount("FuelEntry"), 1);
}

TEST_F(SyncImportTest, UsagesLinkToItemsOfTheSameEnvelopeAndNeverChangeStock)
{
    Vehicle *v = Build::vehicle(ctx());
    ctx().save();
    DulvoVehicleSnapshot s = snap(*v);
    DulvoInventorySnapshot item;
    item.id = QUuid::createUuid();
    item.name = "Oil filter";
    item.quantity = 5;
    item.currency = "GBP";
    item.purchaseDate = item.updatedDate = kTestNow;
    s.inventory.push_back(item);
    DulvoMaintenanceSnapshot service;
    service.id = QUuid::createUuid();
    service.date = service.updatedDate = kTestNow;
    service.currency = "GBP";
    service.eventDescription = "Service";
    DulvoInventoryUsageSnapshot linked;
    linked.id = QUuid::createUuid();
    linked.date = kTestNow;
    linked.quantityUsed = 1;
    linked.itemID = item.id;
    DulvoInventoryUsageSnapshot unknown = linked;
    unknown.id = QUuid::createUuid();
    unknown.itemID = QUuid::createUuid();
    service.usages = {linked, unknown};
    s.maintenance.push_back(service);

    ASSERT_TRUE(import(envelope({s})));
    reopen();
    v = vehicles()[0];
    ASSERT_EQ(v->maintenanceEvents().size(), 1u);
    MaintenanceEvent *event = v->maintenanceEvents()[0];
    ASSERT_EQ(event->usages().size(), 2u);
    InventoryUsage *first = event->usages()[0]->id() == linked.id ? event->usages()[0] : event->usages()[1];
    InventoryUsage *second = first == event->usages()[0] ? event->usages()[1] : event->usages()[0];
    ASSERT_TRUE(first->item());
    EXPECT_EQ(first->item()->id(), item.id);
    EXPECT_FALSE(second->item());
    EXPECT_EQ(v->inventoryItems()[0]->quantity(), 5);

    // A newer record: listed usages stay as they are, new ones are added,
    // unlisted ones stay.
    DulvoMaintenanceSnapshot newer = service;
    newer.updatedDate = kTestNow.addSecs(60);
    DulvoInventoryUsageSnapshot changed = linked;
    changed.quantityUsed = 3;
    DulvoInventoryUsageSnapshot added = linked;
    added.id = QUuid::createUuid();
    newer.usages = {changed, added};
    // Not newer: its new usage is not added.
    DulvoMaintenanceSnapshot stale = service;
    DulvoInventoryUsageSnapshot ignored = linked;
    ignored.id = QUuid::createUuid();
    stale.usages = {ignored};
    DulvoVehicleSnapshot again = snap(*v);
    again.maintenance = {stale};
    ASSERT_TRUE(import(envelope({again})));
    EXPECT_EQ(event->usages().size(), 2u);
    again.maintenance = {newer};
    ASSERT_TRUE(import(envelope({again})));
    EXPECT_EQ(event->usages().size(), 3u);
    EXPECT_EQ(first->quantityUsed(), 1);
    EXPECT_EQ(v->inventoryItems()[0]->quantity(), 5);
}

TEST_F(SyncImportTest, SecondImportOfTheSameEnvelopeChangesNoRecord)
{
    const DulvoVehicleSnapshot s = remoteVehicle([](Vehicle &v) {
        Build::fuel(v);
        Build::maintenance(v);
        Build::compliance(v);
        Build::reading(v, DiagnosticReadingKind::tirePressure, DiagnosticComponent::tireFrontLeft, 2.3,
                       DiagnosticUnit::bar);
        Build::obd(v);
        Build::item(v);
        Build::shopping(v);
        Build::planned(v);
    });
    const DulvoSyncEnvelope e = envelope({s});
    ASSERT_TRUE(import(e));
    const DulvoVehicleSnapshot first = snap(*vehicles()[0]);
    const int fuelRows = rowCount("FuelEntry");
    Clock::setNow(kTestNow.addDays(1));
    ASSERT_TRUE(import(e));
    reopen();
    ASSERT_EQ(vehicles().size(), 1u);
    DulvoVehicleSnapshot second = snap(*vehicles()[0]);
    EXPECT_EQ(second.fuelEntries, first.fuelEntries);
    EXPECT_EQ(second.maintenance, first.maintenance);
    EXPECT_EQ(second.readings, first.readings);
    EXPECT_EQ(second.inventory, first.inventory);
    EXPECT_EQ(second.plannedMaintenance, first.plannedMaintenance);
    EXPECT_EQ(rowCount("FuelEntry"), fuelRows);
    EXPECT_EQ(vehicles()[0]->updatedDate(), kTestNow) << "an echo that changes nothing stamps nothing";
}

// A mileage sent within its bound that the vehicle's own unit cannot hold
// once converted is refused, worded by what was sent and why.
TEST_F(SyncImportTest, AMileageTheVehiclesUnitCannotHoldIsRefusedByWhatWasSent)
{
    Vehicle *v = Build::vehicle(ctx(), "Mazda", "MX-5", MileageUnit::kilometers, 40000);
    ctx().save();
    DulvoVehicleSnapshot s = snap(*v);
    s.mileageUnit = MileageUnit::miles;
    s.mileage = 6213711; // 9,999,999 km
    ASSERT_TRUE(import(envelope({s}))) << refusal.toStdString();
    EXPECT_EQ(v->mileage(), 9999999);
    s.mileage = 6300000;
    EXPECT_FALSE(import(envelope({s})));
    EXPECT_EQ(refusal, QStringLiteral("vehicle \u201CMazda MX-5\u201D: Mileage: 6,300,000 miles is 10,138,867 "
                                      "kilometres, the unit the vehicle is kept in: outside 0 to 9,999,999."));
    EXPECT_EQ(v->mileage(), 9999999);
}

TEST_F(SyncImportTest, IdentifiersMatchOnlyWithinTheirVehicle)
{
    Vehicle *a = Build::vehicle(ctx());
    FuelEntry *onA = Build::fuel(*a);
    Vehicle *b = Build::vehicle(ctx(), "Fiat", "Panda");
    ctx().save();
    DulvoVehicleSnapshot s = snap(*b);
    DulvoFuelEntrySnapshot f(*onA);
    f.station = "Elsewhere";
    f.updatedDate = kTestNow.addDays(1);
    s.fuelEntries = {f};
    ASSERT_TRUE(import(envelope({s})));
    EXPECT_EQ(b->fuelEntries().size(), 1u);
    EXPECT_NE(onA->station(), "Elsewhere");
    EXPECT_EQ(a->fuelEntries().size(), 1u);
}

TEST_F(SyncImportTest, FailedSaveLeavesTheStoreAsItWas)
{
    Vehicle *v = Build::vehicle(ctx());
    Build::fuel(*v);
    ctx().save();
    const DulvoVehicleSnapshot remote = remoteVehicle([](Vehicle &r) { Build::fuel(r); });
    DulvoVehicleSnapshot mine = snap(*v);
    mine.mileage = 99999;
    {
        WriteFailure refuse(WriteFailure::EveryConnection(), *container, "FuelEntry");
        EXPECT_FALSE(import(envelope({mine, remote}, {})));
    }
    EXPECT_EQ(v->mileage(), 40000);
    EXPECT_EQ(vehicles().size(), 1u);
    EXPECT_FALSE(ctx().hasChanges());
    reopen();
    EXPECT_EQ(rowCount("Vehicle"), 1);
    EXPECT_EQ(rowCount("FuelEntry"), 1);
    // The same import succeeds once the store writes again.
    EXPECT_TRUE(import(envelope({mine, remote})));
    EXPECT_EQ(rowCount("Vehicle"), 2);
}

// A large envelope is merged on a worker through a store connection of its
// own; the window's thread only takes the result in (sync_bench prints
// how long it stalls).
TEST_F(SyncImportTest, ALargeEnvelopeIsMergedOffTheWindowsThread)
{
    DulvoVehicleSnapshot remote = remoteVehicle();
    const QDateTime day(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
    remote.fuelEntries.resize(30000);
    for (int i = 0; i < 30000; ++i) {
        DulvoFuelEntrySnapshot &f = remote.fuelEntries[size_t(i)];
        f.id = QUuid::createUuid();
        f.date = day.addSecs(qint64(i) * 3600);
        f.updatedDate = f.date;
        f.mileage = 10000 + i;
        f.liters = 40;
        f.cost = Decimal(60);
        f.currency = QStringLiteral("GBP");
    }
    const auto bytes = encodeEnvelope(envelope({remote}));
    ASSERT_TRUE(bytes);

    FakeTransport *transport = nullptr;
    const auto controller = phoneJoined(transport);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !transport->sent.empty(); })); // ours goes out first
    transport->receive(QStringLiteral("peer"), *bytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return transport->resumed.contains(QStringLiteral("peer")); }, 120000));
    EXPECT_EQ(controller->service().syncStatus().state, CompanionSyncState::received);
    ASSERT_EQ(vehicles().size(), 1u);
    EXPECT_EQ(vehicles().front()->fuelEntries().size(), 30000u);
}

// A phone that lists one fill-up twice, in two letter cases: its envelope
// is refused whole and named, nothing is stored, and the phone is sent no
// answer, so it keeps what it holds and may send again.
TEST_F(SyncImportTest, AnIdentifierListedTwiceByAPhoneRefusesItsEnvelopeWhole)
{
    const QString id = QStringLiteral("0f0e0a0d-0000-4000-8000-00000000000a");
    const QString fuel =
        QStringLiteral(R"({"id":"%1","date":"2024-02-0%2T08:00:00Z","mileage":4100%2,"liters":40,"cost":60,)"
                       R"("currency":"GBP","fuelGrade":"","station":"%3","isFullTank":true})");
    const QByteArray frame = syncEnvelopeJson({syncVehicleJson(
        kVehicleA, {syncReadingJson(readingID(1))}, 41000,
        QStringLiteral(",\"fuelEntries\":[%1,%2]").arg(fuel.arg(id, "1", "x"), fuel.arg(id.toUpper(), "2", "y")))});

    FakeTransport *transport = nullptr;
    const auto controller = phoneJoined(transport);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !transport->sent.empty(); })); // ours goes out first
    const size_t sent = transport->sent.size();
    transport->receive(QStringLiteral("peer"), frame);
    ASSERT_TRUE(QTest::qWaitFor([&] { return transport->resumed.contains(QStringLiteral("peer")); }));
    EXPECT_EQ(controller->service().syncStatus().state, CompanionSyncState::importFailed);
    EXPECT_EQ(controller->service().syncStatus().reason,
              QStringLiteral("vehicle \u201CMazda MX-5\u201D, fuel entry of 2 Feb 2024: Identifier: also given to "
                             "another fuel entry of the vehicle"));
    EXPECT_EQ(transport->sent.size(), sent);
    EXPECT_TRUE(vehicles().empty());
    EXPECT_EQ(rowCount("Vehicle"), 0);
    EXPECT_EQ(rowCount("FuelEntry"), 0);
    EXPECT_EQ(rowCount("DiagnosticReading"), 0);
}

// Every array the merge reads: an identifier listed twice refuses the
// envelope, named by the record the array lists twice (a maintenance
// record listed twice with its parts is named, not its parts), and
// changes nothing.
TEST_F(SyncImportTest, AnIdentifierListedTwiceInAnyArrayIsRefusedAndNamed)
{
    Vehicle *v = Build::vehicle(ctx());
    Build::fuel(*v);
    ctx().save();
    const DulvoVehicleSnapshot mine = snap(*v);
    const DulvoVehicleSnapshot remote = remoteVehicle([](Vehicle &r) {
        Build::fuel(r);
        Build::planned(r);
        Build::reading(r, DiagnosticReadingKind::batteryVoltage, DiagnosticComponent::battery, 12.6,
                       DiagnosticUnit::volts);
        MaintenanceEvent *service = Build::maintenance(r);
        auto *part = r.context()->create<InventoryUsage>(kTestNow, 1.0, qint64(39000), QStringLiteral("filter"));
        part->setMaintenanceEvent(service);
    });
    // The record listed again after itself, written since ("x", then "y").
    const auto twice = [](auto list) {
        auto again = list.front();
        if constexpr (requires { again.updatedDate; })
            again.updatedDate = again.updatedDate.addDays(1);
        list.push_back(again);
        return list;
    };
    // The vehicle with one of its lists' first record listed twice.
    const auto listedTwice = [&](DulvoVehicleSnapshot s, auto list) {
        s.*list = twice(s.*list);
        return envelope({s});
    };
    DulvoVehicleSnapshot partTwice = remote;
    partTwice.maintenance[0].usages = twice(partTwice.maintenance[0].usages);
    const QString panda = QStringLiteral("vehicle \u201CFiat Panda\u201D");
    const QString mazda = QStringLiteral("vehicle \u201CMazda MX-5\u201D");
    const QString another = QStringLiteral(": Identifier: also given to another ");
    const struct {
        const char *name;
        DulvoSyncEnvelope envelope;
        QString refusal;
    } cases[] = {
        {"a new fill-up twice", listedTwice(remote, &DulvoVehicleSnapshot::fuelEntries),
         panda + ", fuel entry of 1 Mar 2024" + another + "fuel entry of the vehicle."},
        {"a fill-up held once, listed twice", listedTwice(mine, &DulvoVehicleSnapshot::fuelEntries),
         mazda + ", fuel entry of 1 Mar 2024" + another + "fuel entry of the vehicle."},
        {"a vehicle twice", envelope({remote, remote}), panda + another + "vehicle."},
        {"a vehicle held once, listed twice", envelope({mine, mine}), mazda + another + "vehicle."},
        {"a planned job twice", listedTwice(remote, &DulvoVehicleSnapshot::plannedMaintenance),
         panda + ", planned job \u201CBrake pads\u201D" + another + "planned job of the vehicle."},
        {"a reading twice", listedTwice(remote, &DulvoVehicleSnapshot::readings),
         panda + ", diagnostic reading of 1 Mar 2024" + another + "diagnostic reading of the vehicle."},
        {"a part twice on one record", envelope({partTwice}),
         panda + ", maintenance record of 1 Mar 2024, part usage of 1 Mar 2024" + another
             + "part usage of the maintenance record."},
        {"a maintenance record twice, in another order", [&] {
             DulvoVehicleSnapshot s = remote;
             s.maintenance = twice(s.maintenance);
             std::swap(s.maintenance[0], s.maintenance[1]);
             return envelope({s});
         }(), panda + ", maintenance record of 1 Mar 2024" + another + "maintenance record of the vehicle."},
    };

    const std::vector<DulvoVehicleSnapshot> before = everything();
    for (const auto &c : cases) {
        refusal.clear();
        EXPECT_FALSE(import(c.envelope)) << c.name;
        EXPECT_EQ(refusal, c.refusal) << c.name;
        EXPECT_EQ(everything(), before) << c.name;
    }
    reopen();
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(rowCount("Vehicle"), 1);
}

// ---- Records listed under one identifier --------------------------------------------

// A store of an earlier version holding fill-ups "x" and "y" under one
// identifier, and two vehicles of one identifier, is mended as it opens; a
// phone that was sent its envelope then lists them in another order, edits
// "y", keeps both after the desktop deleted "y": each lands on its own record.
TEST_F(SyncImportTest, RecordsOnceSharingAnIdentifierEachKeepTheirOwnThroughAPhone)
{
    Vehicle *v = Build::vehicle(ctx());
    FuelEntry *x = Build::fuel(*v, kTestNow.addDays(-2));
    x->setStation(QStringLiteral("x"));
    FuelEntry *y = Build::fuel(*v, kTestNow.addDays(-1));
    y->setStation(QStringLiteral("y"));
    y->setId(x->id());
    Vehicle *twin = Build::vehicle(ctx(), QStringLiteral("Mazda"), QStringLiteral("MX-5 RF"));
    twin->setId(v->id());
    Build::fuel(*twin)->setStation(QStringLiteral("twin"));
    ctx().save();
    exec("PRAGMA user_version=1");
    reopen();
    const std::vector<DulvoVehicleSnapshot> before = everything();
    ASSERT_EQ(before.size(), 2u);

    DulvoSyncEnvelope phone = ownEnvelope();
    for (DulvoVehicleSnapshot &vs : phone.vehicles)
        std::reverse(vs.fuelEntries.begin(), vs.fuelEntries.end());
    std::reverse(phone.vehicles.begin(), phone.vehicles.end());
    ASSERT_TRUE(import(phone)) << refusal.toStdString();
    reopen();
    EXPECT_EQ(everything(), before);

    for (DulvoVehicleSnapshot &vs : phone.vehicles)
        for (DulvoFuelEntrySnapshot &f : vs.fuelEntries)
            if (f.station == QLatin1String("y")) {
                f.station = QStringLiteral("y, edited on the phone");
                f.updatedDate = kTestNow.addDays(2);
            }
    ASSERT_TRUE(import(phone)) << refusal.toStdString();
    reopen();
    QStringList stations = columnTexts("FuelEntry", "station");
    EXPECT_EQ(stations, QStringList({"x", "y, edited on the phone", "twin"}));

    for (FuelEntry *f : vehicles().front()->fuelEntries())
        if (f->station() != QLatin1String("x"))
            ctx().deleteRecord(f);
    ctx().save();
    ASSERT_TRUE(import(phone)) << refusal.toStdString();
    stations = columnTexts("FuelEntry", "station");
    stations.sort();
    EXPECT_EQ(stations, QStringList({"twin", "x", "y, edited on the phone"}));
}

// A record as these tests tell it apart: its identifier, a text of its own
// (`tag`), and its parts (a maintenance record's, or an item's used on no
// record), each with the tag of the item it was taken from.
struct Listed {
    QUuid id;
    QString tag;
    QString item;
    std::vector<Listed> parts;
    bool operator==(const Listed &) const = default;
};
// A vehicle (its tag is its model) and its eight lists in the archive's order.
struct ListedVehicle {
    QUuid id;
    QString tag;
    std::array<std::vector<Listed>, 8> lists;
    bool operator==(const ListedVehicle &) const = default;
};
using Listing = std::vector<ListedVehicle>;

void PrintTo(const Listed &l, std::ostream *os)
{
    *os << l.tag.toStdString() << "(" << l.id.toString().toStdString().substr(1, 8);
    if (!l.item.isEmpty())
        *os << " of " << l.item.toStdString();
    for (const Listed &p : l.parts)
        PrintTo(p, &(*os << " "));
    *os << ")";
}

void PrintTo(const ListedVehicle &v, std::ostream *os)
{
    *os << "\nvehicle " << v.tag.toStdString() << "(" << v.id.toString().toStdString().substr(1, 8) << ")";
    for (size_t n = 0; n < v.lists.size(); ++n) {
        *os << "\n  " << n << ":";
        for (const Listed &l : v.lists[n])
            PrintTo(l, &(*os << " "));
    }
}

// Calls f(list number, list, the member that holds a record's tag) for each
// list of a vehicle snapshot (the archive's, the envelope's).
template <class V, class F> void eachList(V &v, F f)
{
    f(0, v.readings, &DulvoDiagnosticReadingSnapshot::notes);
    f(1, v.obdSessions, &DulvoOBDSessionSnapshot::notes);
    f(2, v.fuelEntries, &DulvoFuelEntrySnapshot::station);
    f(3, v.maintenance, &DulvoMaintenanceSnapshot::notes);
    f(4, v.compliance, &DulvoComplianceSnapshot::notes);
    f(5, v.inventory, &DulvoInventorySnapshot::name);
    f(6, v.shoppingList, &DulvoShoppingListItemSnapshot::name);
    f(7, v.plannedMaintenance, &DulvoPlannedMaintenanceSnapshot::title);
}

// What a vehicle snapshot lists, with the identifiers as listed; a part's
// item is the first item listed under its item identifier.
template <class V> ListedVehicle listedIn(const V &v)
{
    ListedVehicle out{v.id, v.model, {}};
    QHash<QUuid, QString> items;
    for (const DulvoInventorySnapshot &i : v.inventory)
        if (!items.contains(i.id))
            items.insert(i.id, i.name);
    eachList(v, [&](int n, const auto &list, auto tag) {
        for (const auto &r : list) {
            Listed l{r.id, r.*tag, QString(), {}};
            if constexpr (requires { r.usages; })
                for (const DulvoInventoryUsageSnapshot &u : r.usages) {
                    // An item's own parts are its own, whatever they name.
                    const QString item = n == 5 ? l.tag : u.itemID ? items.value(*u.itemID) : QString();
                    l.parts.push_back({u.id, u.note, item, {}});
                }
            out.lists[size_t(n)].push_back(std::move(l));
        }
    });
    return out;
}

// What the store holds, vehicles and records in the order it keeps them.
Listing held(ModelContext &ctx)
{
    Listing out;
    for (const Vehicle *v : ctx.fetch<Vehicle>())
        out.push_back(listedIn(DulvoBackupVehicleSnapshot(*v)));
    return out;
}

// Each identifier once in every list (the vehicles, each vehicle's lists,
// each record's parts).
bool eachIdOnce(const std::vector<Listed> &list)
{
    QSet<QUuid> ids;
    for (const Listed &l : list) {
        if (!eachIdOnce(l.parts) || ids.contains(l.id))
            return false;
        ids.insert(l.id);
    }
    return true;
}
bool eachIdOnce(const Listing &listing)
{
    QSet<QUuid> ids;
    for (const ListedVehicle &v : listing) {
        if (ids.contains(v.id))
            return false;
        ids.insert(v.id);
        for (const auto &list : v.lists)
            if (!eachIdOnce(list))
                return false;
    }
    return true;
}

// The rule, applied to what an archive lists as a restore into an empty
// store keeps it: every listing one record, in the order listed; the first
// listing of an identifier in its list keeps it, each later one has one of
// its own, left null here (any, as long as the list holds each once).
void firstKeeps(std::vector<Listed> &list)
{
    QSet<QUuid> seen;
    for (Listed &l : list) {
        firstKeeps(l.parts);
        if (seen.contains(l.id))
            l.id = QUuid();
        else
            seen.insert(l.id);
    }
}
Listing restoredFrom(const Listing &listed)
{
    Listing out = listed;
    QSet<QUuid> seen;
    for (ListedVehicle &v : out) {
        if (seen.contains(v.id))
            v.id = QUuid();
        else
            seen.insert(v.id);
        for (auto &list : v.lists)
            firstKeeps(list);
    }
    return out;
}
// The identifiers of `held` that `expected` leaves null, nulled.
void masked(std::vector<Listed> &held, const std::vector<Listed> &expected)
{
    for (size_t i = 0; i < std::min(held.size(), expected.size()); ++i) {
        if (expected[i].id.isNull())
            held[i].id = QUuid();
        masked(held[i].parts, expected[i].parts);
    }
}
Listing masked(Listing held, const Listing &expected)
{
    for (size_t v = 0; v < std::min(held.size(), expected.size()); ++v) {
        if (expected[v].id.isNull())
            held[v].id = QUuid();
        for (size_t n = 0; n < 8; ++n)
            masked(held[v].lists[n], expected[v].lists[n]);
    }
    return held;
}
qint64 nulls(const std::vector<Listed> &list)
{
    qint64 n = 0;
    for (const Listed &l : list)
        n += l.id.isNull() + nulls(l.parts);
    return n;
}

// The stored records of list `n` of `v`, in the order listedIn() lists them;
// with `parts`, the parts of the list's records (maintenance records and
// items only), record after record.
std::vector<Record *> heldList(Vehicle &v, size_t n, bool parts = false)
{
    const auto of = [](const auto &records) { return std::vector<Record *>(records.begin(), records.end()); };
    if (parts) {
        std::vector<Record *> out;
        if (n == 3)
            for (MaintenanceEvent *e : v.maintenanceEvents())
                for (InventoryUsage *u : e->usages())
                    out.push_back(u);
        if (n == 5)
            for (InventoryItem *i : v.inventoryItems())
                for (InventoryUsage *u : i->usages())
                    if (!u->maintenanceEvent())
                        out.push_back(u);
        return out;
    }
    switch (n) {
    case 0: return of(v.diagnosticReadings());
    case 1: return of(v.obdSessions());
    case 2: return of(v.fuelEntries());
    case 3: return of(v.maintenanceEvents());
    case 4: return of(v.complianceRecords());
    case 5: return of(v.inventoryItems());
    case 6: return of(v.shoppingListItems());
    default: return of(v.plannedMaintenance());
    }
}

// An archive with identifiers drawn from two of each kind, so that every
// list, the vehicles' too, lists some twice or more: records copied from
// `model` (a vehicle with one record of each kind, one part on its
// maintenance record and one on its item), each with a tag of its own.
DulvoBackupEnvelope archiveWithRepeats(std::mt19937 &rng, const DulvoBackupVehicleSnapshot &model, int &serial)
{
    const auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    const auto id = [&](int kind) {
        return QUuid(QStringLiteral("{%1-0000-4000-8000-00000000000%2}").arg(kind, 8, 10, QLatin1Char('0')).arg(pick(2)));
    };
    const auto tag = [&serial] { return QStringLiteral("t%1").arg(++serial); };
    DulvoBackupEnvelope archive{1, kTestNow, QStringLiteral("test"), {}};
    for (int n = 1 + pick(3); n > 0; --n) {
        DulvoBackupVehicleSnapshot v = model;
        v.id = id(100);
        v.model = tag();
        eachList(v, [&](int kind, auto &list, auto tagOf) {
            const auto first = list.front();
            list.clear();
            for (int k = pick(4); k > 0; --k) {
                auto r = first;
                r.id = id(kind);
                r.*tagOf = tag();
                if constexpr (requires { r.usages; }) {
                    const DulvoInventoryUsageSnapshot part = r.usages.front();
                    r.usages.clear();
                    for (int p = pick(4); p > 0; --p) {
                        DulvoInventoryUsageSnapshot u = part;
                        u.id = id(20 + kind);
                        u.note = tag();
                        u.itemID = pick(3) ? std::optional(id(5)) : std::nullopt;
                        r.usages.push_back(u);
                    }
                }
                list.push_back(r);
            }
        });
        archive.vehicles.push_back(v);
    }
    return archive;
}

// What a phone may do to the envelope it was sent before sending it back,
// each step or not: keep one record per identifier of a list (the last),
// drop records, edit records (written since), list its records in another
// order.
void asAPhoneWould(DulvoSyncEnvelope &e, std::mt19937 &rng)
{
    const auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    const bool onePerId = pick(2), drops = pick(2), edits = pick(2), reorders = pick(2);
    for (DulvoVehicleSnapshot &v : e.vehicles)
        eachList(v, [&](int, auto &list, auto tagOf) {
            if (onePerId) {
                QHash<QUuid, size_t> last;
                for (size_t i = 0; i < list.size(); ++i)
                    last[list[i].id] = i;
                std::erase_if(list, [&](const auto &r) { return last.value(r.id) != size_t(&r - list.data()); });
            }
            if (drops)
                std::erase_if(list, [&](const auto &) { return pick(4) == 0; });
            for (auto &r : list)
                if (edits && pick(3) == 0) {
                    r.*tagOf += QStringLiteral(" edited");
                    r.updatedDate = kTestNow.addDays(1);
                }
            if (reorders)
                std::shuffle(list.begin(), list.end(), rng);
        });
    if (reorders)
        std::shuffle(e.vehicles.begin(), e.vehicles.end(), rng);
}

// Stores and archives that list identifiers more than once, in every list,
// and phones that echo, reorder, drop, keep one per identifier and edit: no
// record is ever lost or written over by another's. The expected results
// come from the rule read as lists by identifier: a restore makes one record
// of every listing, the first of an identifier in its list keeping it; a
// second restore, the store's own backup and a store of an earlier version
// holding the identifiers as listed all come to the same records; a phone's
// envelope changes only the records it edited, found by identifier, and
// brings back one deleted here.
TEST_F(SyncImportTest, RecordsListedUnderOneIdentifierAreNeverLostOrWrittenOver)
{
    DulvoBackupVehicleSnapshot model;
    {
        QTemporaryDir scratch;
        auto store = ModelContainer::open(scratch.filePath("model.sqlite"));
        Vehicle *v = Build::vehicle(store->mainContext());
        Build::reading(*v, DiagnosticReadingKind::tirePressure, DiagnosticComponent::tireFrontLeft, 2.3,
                       DiagnosticUnit::bar);
        Build::obd(*v);
        Build::fuel(*v);
        InventoryItem *item = Build::item(*v);
        item->appendUsage(store->mainContext().create<InventoryUsage>(kTestNow, 1.0, qint64(100), QString()));
        Build::maintenance(*v)->appendUsage(
            store->mainContext().create<InventoryUsage>(kTestNow, 1.0, qint64(100), QString()));
        Build::compliance(*v);
        Build::shopping(*v);
        Build::planned(*v);
        store->mainContext().save();
        model = DulvoBackupVehicleSnapshot(*v);
    }
    int serial = 0;
    for (quint32 seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        container.reset();
        path = dir.filePath(QStringLiteral("seed%1.sqlite").arg(seed));
        container = ModelContainer::open(path);
        AppSettings settings(*deletions);

        // A restore into an empty store.
        const DulvoBackupEnvelope archive = archiveWithRepeats(rng, model, serial);
        Listing listed;
        for (const DulvoBackupVehicleSnapshot &v : archive.vehicles)
            listed.push_back(listedIn(v));
        const Listing expected = restoredFrom(listed);
        const ImportSummary first = BackupManager::apply(archive, ctx(), settings);
        reopen();
        const Listing restored = held(ctx());
        ASSERT_TRUE(eachIdOnce(restored)) << testing::PrintToString(restored);
        ASSERT_EQ(masked(restored, expected), expected);
        qint64 children = 0, renamed = 0;
        for (const ListedVehicle &v : expected) {
            renamed += v.id.isNull();
            for (const auto &list : v.lists) {
                children += qint64(list.size());
                renamed += nulls(list);
            }
        }
        EXPECT_EQ(first.vehiclesAdded, qint64(expected.size()));
        EXPECT_EQ(first.childrenInserted, children);
        EXPECT_EQ(first.renamed, renamed);

        // Again: every record is found, nothing is added.
        const ImportSummary second = BackupManager::apply(archive, ctx(), settings);
        EXPECT_EQ(second, (ImportSummary{0, qint64(expected.size()), 0, children}));
        reopen();
        EXPECT_EQ(held(ctx()), restored);

        // The store's own backup, restored into an empty store.
        BackupManager::exportStore(path, dir.filePath("backup.json"), Clock::now(), QStringLiteral("test"), {});
        {
            auto other = ModelContainer::open(dir.filePath(QStringLiteral("other%1.sqlite").arg(seed)));
            BackupManager::apply(BackupManager::readArchiveFile(dir.filePath("backup.json")), other->mainContext(),
                                 settings);
            EXPECT_EQ(held(other->mainContext()), restored);
        }

        // The records as an earlier version held them, under the identifiers
        // as listed, are mended as the store opens to what the restore made.
        std::vector<Vehicle *> vehicles = ctx().fetch<Vehicle>();
        for (size_t v = 0; v < vehicles.size(); ++v) {
            vehicles[v]->setId(listed[v].id);
            for (size_t n = 0; n < 8; ++n) {
                const std::vector<Record *> records = heldList(*vehicles[v], n);
                std::vector<const Listed *> parts;
                for (size_t i = 0; i < records.size(); ++i) {
                    records[i]->setId(listed[v].lists[n][i].id);
                    for (const Listed &part : listed[v].lists[n][i].parts)
                        parts.push_back(&part);
                }
                const std::vector<Record *> heldParts = heldList(*vehicles[v], n, true);
                ASSERT_EQ(heldParts.size(), parts.size());
                for (size_t i = 0; i < parts.size(); ++i)
                    heldParts[i]->setId(parts[i]->id);
            }
        }
        ctx().save();
        exec("PRAGMA user_version=1");
        reopen();
        EXPECT_EQ(held(ctx()), restored);

        // A phone sends back the envelope it was sent, after the desktop
        // deleted one of its records, maybe one that was renamed.
        DulvoSyncEnvelope phone = ownEnvelope();
        Listing model = restored;
        const auto deletable = [](size_t n) { return n != 3 && n != 5; }; // no parts of their own
        vehicles = ctx().fetch<Vehicle>();
        const size_t v = size_t(rng() % vehicles.size()), n = rng() % 8;
        std::optional<QUuid> deleted;
        if (deletable(n) && !model[v].lists[n].empty()) {
            const size_t at = rng() % model[v].lists[n].size();
            deleted = model[v].lists[n][at].id;
            ctx().deleteRecord(heldList(*vehicles[v], n)[at]);
            ctx().save();
            model[v].lists[n].erase(model[v].lists[n].begin() + std::ptrdiff_t(at));
        }
        std::vector<QDateTime> stamps;
        for (const Vehicle *car : vehicles)
            stamps.push_back(car->updatedDate());
        asAPhoneWould(phone, rng);
        // By identifier: an edit lands on its own record, one deleted here comes back.
        for (const DulvoVehicleSnapshot &sent : phone.vehicles) {
            ListedVehicle *car = nullptr;
            for (ListedVehicle &c : model)
                if (c.id == sent.id)
                    car = &c;
            ASSERT_TRUE(car);
            QHash<QString, QString> itemTags; // an item's tag edited, as its parts name it
            eachList(sent, [&](int n, const auto &list, auto tagOf) {
                for (const auto &r : list) {
                    auto &mine = car->lists[size_t(n)];
                    const auto it = std::find_if(mine.begin(), mine.end(), [&](const Listed &l) { return l.id == r.id; });
                    if (it == mine.end()) {
                        mine.push_back({r.id, r.*tagOf, QString(), {}});
                    } else if (r.updatedDate > kTestNow) {
                        itemTags.insert(it->tag, r.*tagOf);
                        it->tag = r.*tagOf;
                    }
                }
            });
            for (const size_t n : {3, 5})
                for (Listed &record : car->lists[n])
                    for (Listed &part : record.parts)
                        part.item = itemTags.value(part.item, part.item);
        }
        ASSERT_TRUE(import(phone)) << refusal.toStdString();
        reopen();
        EXPECT_EQ(held(ctx()), model);
        std::vector<QDateTime> after;
        for (const Vehicle *car : ctx().fetch<Vehicle>())
            after.push_back(car->updatedDate());
        EXPECT_EQ(after, stamps) << "a vehicle the phone changed nothing of keeps its stamp";
    }
}

} // namespace
