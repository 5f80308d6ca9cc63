// Merging an envelope from the companion into the store: deletions from
// either side, the vehicle rules (mileage, VIN, photo), newer-wins for every
// record, usages, identifiers listed or held more than once, a second import
// of the same envelope, and a save that fails.

#include "Models/ModelContext.h"
#include "Platform/DefaultsStore.h"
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
    } cases[] = {
        {"lower mileage stays", 40000, MileageUnit::miles, "", 39000, MileageUnit::miles, 40000, "VIN-IN"},
        {"equal mileage stays", 40000, MileageUnit::miles, "", 40000, MileageUnit::miles, 40000, "VIN-IN"},
        {"higher mileage rises", 40000, MileageUnit::miles, "OWN", 41000, MileageUnit::miles, 41000, "OWN"},
        {"kilometres compared in miles", 40000, MileageUnit::miles, "", 64374, MileageUnit::kilometers, 40000, "VIN-IN"},
        {"kilometres above, converted", 40000, MileageUnit::miles, "", 80467, MileageUnit::kilometers, 50000, "VIN-IN"},
        {"a space is a VIN", 10, MileageUnit::kilometers, " ", 5, MileageUnit::kilometers, 10, " "},
    };
    for (const Case &c : cases) {
        Vehicle *v = Build::vehicle(ctx(), "Mazda", "MX-5", c.localUnit, c.localMileage);
        v->setVin(c.localVin);
        v->setPhotoData(test::photoBytes(QSize(5, 5)));
        ctx().save();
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
        s.photoData = QByteArray(); // "photoData": "" is no photo either
        ASSERT_TRUE(import(envelope({s})));
        EXPECT_EQ(v->photoData(), test::photoBytes(QSize(5, 5))) << c.name;
        EXPECT_EQ(v->updatedDate(), kTestNow.addDays(1)) << c.name;
        s.photoData = test::photoBytes(QSize(6, 6));
        ASSERT_TRUE(import(envelope({s})));
        EXPECT_EQ(v->photoData(), test::photoBytes(QSize(6, 6))) << c.name;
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
    EXPECT_EQ(vehicles()[0]->updatedDate(), kTestNow.addDays(1));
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

// Every array the merge reads: an identifier listed more often than the
// store holds it there refuses the envelope, named, and changes nothing.
TEST_F(SyncImportTest, AnIdentifierListedMoreOftenThanHeldIsRefusedAndNamed)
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

// A store holding one identifier twice (an earlier version's, or restored
// from a backup that listed it twice) merges its own envelope back with
// nothing changed; a phone's later edit of the second lands on the second.
TEST_F(SyncImportTest, AStoreHoldingAnIdentifierTwiceMergesItsOwnEnvelopeUnchanged)
{
    Vehicle *v = Build::vehicle(ctx());
    FuelEntry *x = Build::fuel(*v, kTestNow.addDays(-2));
    x->setStation(QStringLiteral("x"));
    FuelEntry *y = Build::fuel(*v, kTestNow.addDays(-1));
    y->setStation(QStringLiteral("y"));
    y->setId(x->id());
    y->setUpdatedDate(kTestNow.addDays(1)); // written after x
    Vehicle *twin = Build::vehicle(ctx(), QStringLiteral("Mazda"), QStringLiteral("MX-5 RF"));
    twin->setId(v->id());
    Build::fuel(*twin)->setStation(QStringLiteral("twin"));
    ctx().save();
    reopen();
    const std::vector<DulvoVehicleSnapshot> before = everything();

    DulvoSyncEnvelope echo = ownEnvelope();
    ASSERT_TRUE(import(echo)) << refusal.toStdString();
    reopen();
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(rowCount("FuelEntry"), 3);

    for (DulvoVehicleSnapshot &vs : echo.vehicles)
        for (DulvoFuelEntrySnapshot &f : vs.fuelEntries)
            if (f.station == QLatin1String("y")) {
                f.station = QStringLiteral("y, edited on the phone");
                f.updatedDate = kTestNow.addDays(2);
            }
    ASSERT_TRUE(import(echo)) << refusal.toStdString();
    reopen();
    QStringList stations = columnTexts("FuelEntry", "station");
    stations.sort();
    EXPECT_EQ(stations, QStringList({"twin", "x", "y, edited on the phone"}));
}

// The two rules over generated stores: whatever identifiers a store holds
// more than once, by one vehicle or by two vehicles sharing one, its own
// envelope merges back with every record as it was; and that envelope with
// one entry of any array listed once more is refused and changes nothing.
TEST_F(SyncImportTest, GeneratedStoresWithRepeatsMergeTheirOwnEnvelopeUnchangedAndRefuseOneMore)
{
    for (quint32 seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        const auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
        container.reset();
        path = dir.filePath(QStringLiteral("seed%1.sqlite").arg(seed));
        container = ModelContainer::open(path);

        // Identifiers of each kind drawn from two, so many are held twice.
        int serial = 0;
        const auto mark = [&](auto *r, int kind) {
            r->setId(QUuid(QStringLiteral("{%1-0000-4000-8000-00000000000%2}")
                               .arg(kind, 8, 10, QLatin1Char('0'))
                               .arg(pick(2))));
            if constexpr (requires { r->setUpdatedDate(kTestNow); })
                r->setUpdatedDate(kTestNow.addDays(pick(3)));
            return QStringLiteral("r%1").arg(++serial);
        };
        std::vector<Vehicle *> made;
        for (int n = 1 + pick(3); int(made.size()) < n;) {
            Vehicle *v = Build::vehicle(ctx(), QStringLiteral("Car"), QString::number(made.size()));
            if (!made.empty() && pick(2))
                v->setId(made.front()->id());
            v->setPurchaseDate(kTestNow.addYears(-1 - pick(2))); // equal dates too: the store's order
            made.push_back(v);
            // None to two records of each kind, each told apart by a text.
            const auto some = [&](int kind, auto make, auto text) {
                for (int k = pick(3); k > 0; --k) {
                    auto *r = make();
                    text(r, mark(r, kind));
                }
            };
            some(1, [&] { return Build::fuel(*v); }, [](FuelEntry *r, const QString &t) { r->setStation(t); });
            some(2, [&] { return Build::obd(*v); }, [](OBDSession *r, const QString &t) { r->setNotes(t); });
            some(3, [&] {
                return Build::reading(*v, DiagnosticReadingKind::tirePressure, DiagnosticComponent::tireFrontLeft, 2.3,
                                      DiagnosticUnit::bar);
            }, [](DiagnosticReading *r, const QString &t) { r->setNotes(t); });
            some(4, [&] { return Build::item(*v); }, [](InventoryItem *r, const QString &t) { r->setName(t); });
            some(5, [&] { return Build::maintenance(*v); }, [&](MaintenanceEvent *r, const QString &t) {
                r->setNotes(t);
                some(6, [&] { return ctx().create<InventoryUsage>(kTestNow, 1.0, qint64(100), QString()); },
                     [&](InventoryUsage *part, const QString &note) {
                         part->setNote(note);
                         part->setMaintenanceEvent(r);
                         if (!v->inventoryItems().empty())
                             part->setItem(v->inventoryItems().front());
                     });
            });
            some(7, [&] { return Build::shopping(*v); }, [](ShoppingListItem *r, const QString &t) { r->setName(t); });
            some(8, [&] { return Build::planned(*v); }, [](PlannedMaintenance *r, const QString &t) { r->setTitle(t); });
            some(9, [&] { return Build::compliance(*v); },
                 [](ComplianceRecord *r, const QString &t) { r->setNotes(t); });
        }
        ctx().save();
        reopen();
        const std::vector<DulvoVehicleSnapshot> before = everything();

        const DulvoSyncEnvelope echo = ownEnvelope();
        ASSERT_TRUE(import(echo)) << "seed " << seed << ": " << refusal.toStdString();
        reopen();
        ASSERT_EQ(everything(), before) << "seed " << seed;

        // One entry of one array listed once more, written since.
        DulvoSyncEnvelope more = echo;
        const auto again = [](auto &list, size_t at) {
            auto copy = list[at];
            if constexpr (requires { copy.updatedDate; })
                copy.updatedDate = copy.updatedDate.addDays(1);
            list.push_back(copy);
        };
        DulvoVehicleSnapshot &v = more.vehicles[size_t(pick(int(more.vehicles.size())))];
        std::vector<std::function<void()>> choices{[&] { again(more.vehicles, 0); }};
        const auto offer = [&](auto &list) {
            if (!list.empty())
                choices.push_back([&list, at = size_t(pick(int(list.size()))), again] { again(list, at); });
        };
        offer(v.fuelEntries);
        offer(v.obdSessions);
        offer(v.readings);
        offer(v.compliance);
        offer(v.inventory);
        offer(v.maintenance);
        offer(v.shoppingList);
        offer(v.plannedMaintenance);
        for (DulvoMaintenanceSnapshot &m : v.maintenance)
            offer(m.usages);
        choices[size_t(pick(int(choices.size())))]();
        refusal.clear();
        EXPECT_FALSE(import(more)) << "seed " << seed;
        EXPECT_TRUE(refusal.contains(QStringLiteral(": Identifier: also given to another "))) << refusal.toStdString();
        reopen();
        EXPECT_EQ(everything(), before) << "seed " << seed;
    }
}

} // namespace
