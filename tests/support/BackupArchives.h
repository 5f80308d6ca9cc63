/*
 * Builds backup test data and checks it at three levels: whole records, parsed JSON and exported
 * files. fullVehicle fills a context, snapshots reads it back in a fixed order, and roundTrip
 * sends a single snapshot through bytes and back. The JSON helpers walk or edit a parsed tree in
 * place. BackupTest supplies the files on disk, and its export reads the store by path, so a
 * context must be saved before exportStore can see its records.
 */
#pragma once

// Shared ground of the backup tests: a vehicle whose records of every kind
// hold every optional value, the archive's JSON taken apart, and a store
// with preferences beside it that exports as "Export Backup…" does.

#include "Platform/DefaultsStore.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Interchange/ExactJson.h"
#include "Services/Settings/AppSettings.h"
#include "support/PhotoBytes.h"
#include "support/StoreFixture.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace dulvo::test {

// The parse result is dereferenced unchecked, so pass only literals that are valid decimals.
inline Decimal dec(const char *t) { return *Decimal::parse(t); }
inline const QDateTime kMade = QDateTime(QDate(2023, 5, 4), QTime(7, 8, 9), Qt::UTC);

// Goes through encoded bytes rather than handing the JSON value straight to fromJson, so the
// writer and the parser are exercised too. S needs a toJson method and a static fromJson.
template <class S> S roundTrip(const S &s)
{
    const QByteArray bytes = json::toBytes(s.toJson());
    return S::fromJson(json::parse(bytes), QStringLiteral("x"));
}

// One vehicle whose records of every kind hold every optional value, and
// whose second records hold none.
inline Vehicle *fullVehicle(ModelContext &ctx)
{
    // The non-ASCII letter and the embedded quotes make the name depend on correct UTF-8 handling
    // and JSON escaping.
    Vehicle *v = Build::vehicle(ctx, "Škoda", "Octavia \"vRS\"");
    v->setTrim("SE L");
    v->setEngineCode("CHHB");
    v->setVin("TMBJJ7NE8F0000001");
    v->setRegistrationPlate("AB15 CDE");
    v->setColour("Race blue");
    // Twenty-one significant digits, more than a double can hold, so a detour through floating
    // point would change the value.
    v->setPurchasePrice(dec("123456789012.123456789"));
    v->setPurchaseMileage(12000);
    v->setPhotoData(photoBytes());
    v->setCreatedDate(kMade);
    v->setUpdatedDate(kMade.addDays(3));

    InventoryItem *item = Build::item(*v, "Oil filter", 3.25, "0.1");
    item->setBrand("Mann");
    item->setPartNumber("HU 719/6 x");
    item->setSupplier("Parts Co");
    item->setNotes("top shelf\nleft");
    item->setLowStockThreshold(1.5);
    item->setPackSize(6);
    item->setCreatedDate(kMade);
    Build::item(*v, "Plain item", 0, "0");
    auto *loose = ctx.create<InventoryUsage>(kTestNow.addDays(-2), 0.5, 41000, "topped up");
    item->appendUsage(loose); // used without a maintenance record

    MaintenanceEvent *e = Build::maintenance(*v, kTestNow.addDays(-10), 39000, "Oil change", "149.99");
    e->setLaborHours(1.25);
    e->setWorkshopName("Kwik");
    e->setNotes("ok");
    e->setJobs({"Oil change", "Oil filter replacement"});
    e->setStatusRawValue(QStringLiteral("appointment"));
    e->setReceiptData(QByteArray("receipt"));
    e->setGarageID(QUuid::createUuid());
    e->setCreatedDate(kMade);
    auto *used = ctx.create<InventoryUsage>(e->date(), 1, 39000, "one");
    e->appendUsage(used);
    // The same usage object is appended to both the event and the item, so it is one record
    // reached from two sides, not two equal ones.
    item->appendUsage(used);
    // This usage hangs on the event alone, the reverse of the loose one above, which hangs on the
    // item alone.
    auto *unlinked = ctx.create<InventoryUsage>(e->date(), 2, 39000, "");
    e->appendUsage(unlinked);
    Build::maintenance(*v, kTestNow.addDays(-400), 20000, "", "0");

    FuelEntry *f = Build::fuel(*v, kTestNow.addDays(-1), 40500, 41.73, "63.457");
    f->setFuelGrade("E10");
    f->setStation("Shell");
    f->setReceiptData(QByteArray(3000, 'r'));
    f->setMileageEstimated(true);
    f->setCreatedDate(kMade);
    Build::fuel(*v);

    ComplianceRecord *c = Build::compliance(*v, ComplianceType::insurance);
    c->setProvider("Admiral");
    c->setPolicyNumber("P-1");
    c->setCost(dec("480.00"));
    c->setDocumentData(QByteArray("%PDF-1.4"));
    c->setPaymentSchedule(PaymentSchedule::monthly);
    c->setInstallmentDayOfMonth(28);
    c->setPaymentReminderDays(3);
    Build::compliance(*v, ComplianceType::mot);

    OBDSession *s = Build::obd(*v);
    s->setVin("VIN");
    s->setControlModuleVoltage(14.2);
    s->setRpm(812);
    s->setCoolantTemperatureC(-4.5);
    s->setIntakeTemperatureC(21);
    // A present zero, which must stay distinct from the absent value in the plain session below.
    s->setVehicleSpeedKPH(0);
    s->setEngineLoadPercent(23.1);
    s->setThrottlePositionPercent(12.5);
    s->setBarometricPressureKPA(101.3);
    // Small enough that number formatting commonly switches to exponent form, which the reader
    // must accept.
    s->setGpsSpeedKPH(1e-7);
    s->setTriggerLabel("manual");
    s->setVinMatchStatus("match");
    s->setDtcCodes({"P0300", "P0171"});
    // The carriage return is a control character, which JSON allows in a string only when escaped.
    s->setRawLog("41 0C 0C B0\r>");
    Build::obd(*v);

    DiagnosticReading *r = Build::reading(*v, DiagnosticReadingKind::tirePressure,
                                          DiagnosticComponent::tireFrontLeft, 32.5, DiagnosticUnit::psi);
    r->setCondition(DiagnosticCondition::engineOff);
    r->setAmbientTemperatureC(11.5);
    // Links by id rather than by pointer, so the session has to be created before this reading.
    r->setSessionID(s->id());
    r->setBulbType("H7");
    Build::reading(*v, DiagnosticReadingKind::lampCheck, DiagnosticComponent::lampReverse, std::nullopt,
                   DiagnosticUnit::none);

    ShoppingListItem *sh = Build::shopping(*v, "Wipers", 2, "12.50");
    sh->setLinkedInventoryItemID(item->id());
    sh->setIsPurchased(true);
    sh->setPurchasedDate(kTestNow.addDays(-3));
    sh->setPriority(ShoppingPriority::urgent);
    Build::shopping(*v, "Bulbs");

    PlannedMaintenance *p = Build::planned(*v, "Brakes", kTestNow.addDays(30), 45000);
    p->setEstimatedCost(dec("250.5"));
    p->setJobs({"Brake pads replacement"});
    p->setIsDone(true);
    p->setDoneDate(kTestNow);
    p->setLinkedMaintenanceEventID(e->id());
    Build::planned(*v, "Tyres");
    return v;
}

inline std::vector<DulvoBackupVehicleSnapshot> snapshots(ModelContext &ctx)
{
    auto out = BackupManager::snapshotVehicles(ctx);
    // Sorting by id gives a repeatable order, so lists from two stores holding the same vehicles
    // can be compared index by index.
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    return out;
}

// Keys of every object, at every depth, in ascending order.
inline void expectSortedKeys(const json::Value &v, const std::string &where = "$")
{
    if (v.isObject()) {
        // Starting at 1 leaves empty and single-member objects without a comparison. The strict
        // less-than also rejects duplicates: keys a, b, b fail at the third. A failure is recorded
        // and the walk goes on, with a path such as $.a[1] naming the object.
        for (size_t i = 1; i < v.members().size(); ++i)
            EXPECT_LT(v.members()[i - 1].first, v.members()[i].first) << where;
        for (const auto &m : v.members())
            expectSortedKeys(m.second, where + "." + m.first);
    } else if (v.isArray()) {
        for (size_t i = 0; i < v.items().size(); ++i)
            expectSortedKeys(v.items()[i], where + "[" + std::to_string(i) + "]");
    }
}

// Returns the first match, or null when the key is absent. The pointer leads into the object
// itself, so writing through it edits the document; don't keep it across removeMember on the same
// object, which shifts or erases members.
inline json::Value *member(json::Value &object, const char *key)
{
    for (auto &m : object.members())
        if (m.first == key)
            return &m.second;
    return nullptr;
}

inline void removeMember(json::Value &object, const char *key)
{
    auto &ms = object.members();
    // Every member with this key goes, duplicates included, and the others keep their order. An
    // absent key changes nothing.
    ms.erase(std::remove_if(ms.begin(), ms.end(), [key](const auto &m) { return m.first == key; }), ms.end());
}

class BackupTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        defaults = std::make_unique<DefaultsStore>(dir.filePath("defaults.json"));
        // Built on the defaults store, so that has to exist first.
        settings = std::make_unique<AppSettings>(*defaults);
    }

    // A second, empty store beside the first.
    std::unique_ptr<ModelContainer> otherStore(const char *name = "other.sqlite")
    {
        // The name decides the path, so a test needing several extra stores must give each its own
        // name.
        return ModelContainer::open(dir.filePath(name));
    }

    QString archivePath() const { return dir.filePath("backup.dulvoarchive.json"); }

    // As "Export Backup…" does: the store as last saved, read through a
    // connection of its own.
    static void exportStore(ModelContext &ctx, const QString &path)
    {
        BackupManager::exportStore(ctx.container()->path(), path, Clock::now(), BackupManager::appVersion(), {});
    }

    // Declared before settings because members are destroyed in reverse order: the settings go
    // first, while the store they were built on still exists.
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppSettings> settings;
};

} // namespace dulvo::test
