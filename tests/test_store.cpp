// The store engine: identity, links, cascades, save and rollback, opening
// older files, lazy attachments and crash safety.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "support/PhotoBytes.h"
#include "support/StoreFixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <csignal>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace dulvo;

namespace {

// Runs the record store against a real SQLite file in a temporary folder, so what is checked has
// been through the disk. Most tests create records through the container's main context, link
// them, save, reopen the file and compare what is fetched with what was set; others go underneath
// through the native SQLite handle to read stored text, plant rows or make a write fail. A record
// pointer belongs to the container that was open when it was obtained, so tests fetch their
// records again after each reopen before using them. The helpers build one vehicle with every
// record type, count all rows and photograph the links between records for comparison after a
// failed save.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("dulvo.sqlite");
        container = ModelContainer::open(path);
    }
    // Asks the current container each time, so calls made after a reopen reach the new context and
    // not the destroyed one.
    ModelContext &ctx() { return container->mainContext(); }
    void reopen()
    {
        // The old container has to go first: assignment alone would open the new one while the old
        // still holds the file, because the right-hand side is evaluated before the old pointer is
        // released.
        container.reset();
        container = ModelContainer::open(path);
    }
    Vehicle *addVehicle(const QString &make = "Ford")
    {
        // The record is created but not saved. The mileage of 1000 is relied on by the failed-save
        // test, which expects it back after a rollback.
        auto *v = ctx().create<Vehicle>(make, "Focus", "", 2019, "", 1598, "", "", Transmission::manual,
                                        "", FuelType::petrol, 1000, MileageUnit::miles,
                                        Clock::now(), 0, Decimal(0), "GBP");
        return v;
    }
    void rawExec(const char *sql)
    {
        // ASSERT returns from this helper only, so after a failed statement the calling test
        // carries on with the failure recorded.
        ASSERT_EQ(sqlite3_exec(container->nativeHandle(), sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(container->nativeHandle());
    }

    // Members are destroyed in reverse order, so the container closes its database before the
    // folder that holds the file is removed. Keep the folder declared ahead of the container.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<ModelContainer> container;
};

// A vehicle with one record in each collection, one maintenance record using
// one item.
struct FullVehicle {
    // Plain pointers into the context, not owners: they are of no use after a reopen, or after the
    // deletion of their record has been saved.
    Vehicle *v;
    MaintenanceEvent *event;
    InventoryItem *item;
    InventoryUsage *usage;
};

// Makes exactly one record of each of the nine types besides the vehicle, so a populated vehicle
// counts as ten records. Nothing is saved here; the caller decides when.
FullVehicle populate(ModelContext &ctx, Vehicle *v)
{
    auto *e = ctx.create<MaintenanceEvent>(Clock::now(), 100, MaintenanceCategory::engine, "Oil change",
                                           Decimal(50), "GBP", PerformedBy::diy);
    v->appendMaintenanceEvent(e);
    auto *i = ctx.create<InventoryItem>("Oil filter", "", "", InventoryCategory::parts, 3,
                                        InventoryUnit::piece, Decimal(5), "GBP", Clock::now(), "",
                                        "", 0, 0);
    v->appendInventoryItem(i);
    // A usage hangs from an item and a maintenance record, not from the vehicle, so it is linked
    // from its own side. Linking it takes nothing from stock: the item's quantity stays 3.
    auto *u = ctx.create<InventoryUsage>(Clock::now(), 1, 100, "");
    u->setItem(i);
    u->setMaintenanceEvent(e);
    v->appendFuelEntry(ctx.create<FuelEntry>(Clock::now(), 100, 40, Decimal(60), "GBP", true));
    v->appendComplianceRecord(ctx.create<ComplianceRecord>(ComplianceType::mot, "", "", Decimal(55), "GBP",
                                                           Clock::now(), Clock::now().addYears(1), 30, ""));
    v->appendDiagnosticReading(ctx.create<DiagnosticReading>(
        Clock::now(), 100, DiagnosticReadingKind::batteryVoltage, DiagnosticComponent::battery, 12.6,
        DiagnosticUnit::volts, std::nullopt, DiagnosticStatus::notChecked, "", std::nullopt, "", std::nullopt));
    v->appendOBDSession(ctx.create<OBDSession>(Clock::now(), 100, OBDAdapterType::elm327,
                                               OBDConnectionType::usb, "/dev/ttyUSB0"));
    v->appendShoppingListItem(ctx.create<ShoppingListItem>("Wipers", "", "", InventoryCategory::parts, 1,
                                                           InventoryUnit::piece, Decimal(10), "GBP", "",
                                                           "", ShoppingPriority::high, std::nullopt));
    v->appendPlannedMaintenance(ctx.create<PlannedMaintenance>("Brakes", MaintenanceCategory::brakes,
                                                               ShoppingPriority::normal, std::nullopt, 0,
                                                               Decimal(0), "GBP", PerformedBy::garage,
                                                               "", "", QStringList{}));
    return {v, e, i, u};
}

int totalRecords(ModelContext &ctx)
{
    int n = 0;
    // Walks every record type by number, so a type added to the enumeration is counted without a
    // change here.
    for (int t = 0; t < kRecordTypeCount; ++t)
        n += ctx.fetchCount(RecordType(t));
    return n;
}

} // namespace

TEST_F(StoreTest, CreatesTenTablesAndRoundTripsEveryFieldKind)
{
    int tables = 0;
    // Leaves out SQLite's own tables and the store's bookkeeping tables, so only tables that hold
    // records are counted. The callback gets a single row; returning 0 tells sqlite3_exec to go
    // on.
    sqlite3_exec(container->nativeHandle(), "SELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
                                               "AND name NOT IN ('RecordCount', 'ProvisionalRows', 'OpenLongWrites') AND name NOT LIKE '%_before'",
                 [](void *n, int, char **vals, char **) { *static_cast<int *>(n) = atoi(vals[0]); return 0; },
                 &tables, nullptr);
    EXPECT_EQ(tables, 10);

    Vehicle *v = addVehicle("Škoda");
    v->setPurchasePrice(*Decimal::parse("12345.67"));
    v->setTransmission(Transmission::semiAutomatic);
    v->setPhotoData(test::photoBytes());
    auto *c = ctx().create<ComplianceRecord>(ComplianceType::roadTax, "DVLA", "X1", *Decimal::parse("190.5"),
                                             "GBP", Clock::now(), Clock::now(), 14, "n");
    c->setPaymentSchedule(PaymentSchedule::quarterly);
    c->setInstallmentDayOfMonth(31);
    v->appendComplianceRecord(c);
    auto *o = ctx().create<OBDSession>(Clock::now(), 5, OBDAdapterType::obdlinkMXPlus,
                                       OBDConnectionType::wifi, "192.168.0.10:35000");
    // Zero is set on purpose while the coolant temperature is left unset, so the read-back can
    // tell a stored zero from an absent value.
    o->setRpm(0.0);
    o->setDtcCodes({"P0300", "P0171"});
    o->setNotes(QString()); // a null text is stored as empty text
    // Each text holds something a list written as one text must escape or encode: quotes, a
    // backslash, line break and tab, a character outside the 16-bit range, and the control
    // character U+0001.
    const QStringList oddJobs{"Say \"hi\"", "back\\slash", "two\nlines\ttab", "caf\u00e9 \U0001F697", QString(1, QChar(1))};
    auto *e = ctx().create<MaintenanceEvent>(Clock::now(), 1, MaintenanceCategory::other, "", Decimal(0), "GBP",
                                             PerformedBy::diy);
    e->setJobs(oddJobs);
    v->appendMaintenanceEvent(e);
    v->appendOBDSession(o);
    // The identifier and date are copied now because the record itself goes away with its
    // container at the reopen.
    const QUuid vid = v->id();
    const QDateTime purchase = v->purchaseDate();
    ctx().save();
    reopen();

    auto vehicles = ctx().fetch<Vehicle>();
    ASSERT_EQ(vehicles.size(), 1u);
    Vehicle *r = vehicles[0];
    EXPECT_EQ(r->id(), vid);
    EXPECT_EQ(r->make(), "Škoda");
    EXPECT_EQ(r->purchasePrice().toString(), "12345.67");
    EXPECT_EQ(r->transmission(), Transmission::semiAutomatic);
    EXPECT_EQ(r->purchaseDate(), purchase);
    EXPECT_EQ(r->photoData(), test::photoBytes());
    ASSERT_EQ(r->complianceRecords().size(), 1u);
    ComplianceRecord *rc = r->complianceRecords()[0];
    EXPECT_EQ(rc->paymentSchedule(), PaymentSchedule::quarterly);
    EXPECT_EQ(rc->installmentDayOfMonth(), 31);
    EXPECT_EQ(rc->paymentReminderDays(), std::nullopt);
    EXPECT_EQ(rc->vehicle(), r);
    OBDSession *ro = r->obdSessions()[0];
    EXPECT_EQ(ro->rpm(), 0.0); // zero is a value, not absence
    EXPECT_EQ(ro->coolantTemperatureC(), std::nullopt);
    EXPECT_EQ(ro->dtcCodes(), (QStringList{"P0300", "P0171"}));
    EXPECT_EQ(ro->adapter(), OBDAdapterType::obdlinkMXPlus);
    EXPECT_EQ(ro->notes(), "");
    EXPECT_EQ(r->maintenanceEvents()[0]->jobs(), oddJobs);

    // Stored forms: raw values, upper-case identifiers, exact decimal text.
    sqlite3_stmt *st = nullptr;
    // Reads the columns directly, since a round trip through the model would also pass if writing
    // and reading shared the same mistake. The make is kept in a column called manufacturer.
    sqlite3_prepare_v2(container->nativeHandle(),
                       "SELECT id, transmission, purchasePrice, manufacturer FROM Vehicle", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // QUuid writes its hex digits in lower case, hence the toUpper on the expected side.
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))),
              vid.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)), "semiAutomatic");
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)), "12345.67");
    // An unfinalized statement would keep sqlite3_close from closing the connection later on.
    sqlite3_finalize(st);
}

TEST_F(StoreTest, TwoRecordsWithOneIdAreTwoRecords)
{
    Vehicle *a = addVehicle();
    Vehicle *b = addVehicle();
    // Gives both vehicles the same identifier. What tells them apart in the store is the store
    // key, so neither row may replace the other or be merged with it on loading.
    b->setId(a->id());
    ctx().save();
    reopen();
    auto vs = ctx().fetch<Vehicle>();
    ASSERT_EQ(vs.size(), 2u);
    EXPECT_EQ(vs[0]->id(), vs[1]->id());
    EXPECT_NE(vs[0], vs[1]);
    EXPECT_NE(vs[0]->storeKey(), vs[1]->storeKey());
}

TEST_F(StoreTest, EveryWriteNotifiesAlsoWhenUnchanged)
{
    Vehicle *v = addVehicle();
    ctx().save();
    QSignalSpy written(&ctx(), &ModelContext::fieldWritten);
    QSignalSpy changed(&ctx(), &ModelContext::changed);
    v->setMake(v->make());
    v->setMake(v->make());
    // Both field notices must have arrived already, before any events are processed. The second
    // argument of the signal is the field's index.
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0][1].toInt(), int(Vehicle::F_make));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 1); // coalesced
}

TEST_F(StoreTest, DeletingAnOwnedRecordKeepsItsOwner)
{
    Vehicle *v = addVehicle();
    auto *f1 = ctx().create<FuelEntry>(Clock::now(), 1, 1, Decimal(1), "GBP", true);
    auto *f2 = ctx().create<FuelEntry>(Clock::now(), 2, 1, Decimal(1), "GBP", true);
    v->appendFuelEntry(f1);
    v->appendFuelEntry(f2);
    ctx().save();
    ctx().deleteRecord(f1);
    // The owner's list shrinks at the deletion itself, not at the save that follows.
    EXPECT_EQ(v->fuelEntries(), std::vector<FuelEntry *>{f2});
    EXPECT_EQ(f1->mileage(), 1); // readable until saved
    ctx().save();
    reopen();
    ASSERT_EQ(ctx().fetchCount<Vehicle>(), 1);
    EXPECT_EQ(ctx().fetch<Vehicle>()[0]->fuelEntries().size(), 1u);
}

TEST_F(StoreTest, DeletingAVehicleRemovesEverythingItOwns)
{
    // Both ways of deleting run in the same file. Each round ends by deleting the kept vehicle
    // too, so the second round also starts from an empty store.
    for (bool cascading : {false, true}) {
        SCOPED_TRACE(cascading ? "deleteCascading" : "delete");
        FullVehicle doomed = populate(ctx(), addVehicle("Doomed"));
        FullVehicle kept = populate(ctx(), addVehicle("Kept"));
        ctx().save();
        // Two populated vehicles make 20 records, and half of them, 10, must be left once the
        // doomed one is gone.
        const int before = totalRecords(ctx());
        if (cascading)
            ctx().deleteCascading(doomed.v);
        else
            ctx().deleteRecord(doomed.v);
        ctx().save();
        reopen();
        EXPECT_EQ(totalRecords(ctx()), before / 2);
        auto vs = ctx().fetch<Vehicle>();
        ASSERT_EQ(vs.size(), 1u);
        EXPECT_EQ(vs[0]->make(), "Kept");
        // The usage is reached through the record and the item rather than the vehicle, so this
        // catches a cascade that removes usages of other vehicles.
        EXPECT_EQ(vs[0]->maintenanceEvents()[0]->usages().size(), 1u);
        ctx().deleteCascading(vs[0]);
        ctx().save();
        EXPECT_EQ(totalRecords(ctx()), 0);
        (void)kept;
    }
}

TEST_F(StoreTest, DeletingARecordOrItemTakesItsUsagesOnly)
{
    FullVehicle f = populate(ctx(), addVehicle());
    auto *item2 = ctx().create<InventoryItem>("Oil", "", "", InventoryCategory::fluids, 5, InventoryUnit::liter,
                                              Decimal(8), "GBP", Clock::now(), "", "", 0, 0);
    f.v->appendInventoryItem(item2);
    auto *u2 = ctx().create<InventoryUsage>(Clock::now(), 4, 100, "");
    u2->setItem(item2);
    f.event->appendUsage(u2);
    ctx().save();

    // Removing the maintenance record empties both items' usage lists but gives no stock back: the
    // quantities stay 3 and 5, as they were before.
    ctx().deleteCascading(f.event);
    EXPECT_TRUE(f.item->usages().empty());
    EXPECT_TRUE(item2->usages().empty());
    EXPECT_EQ(f.item->quantity(), 3);
    EXPECT_EQ(item2->quantity(), 5);
    // Goes back to the save above. The pointers held by the test stay valid, and the record has
    // both of its usages again.
    ctx().rollback();
    ASSERT_EQ(f.event->usages().size(), 2u);

    // The same cascade from the other end: the item takes its own usage along, while the
    // maintenance record and its usage of the second item stay.
    ctx().deleteCascading(f.item);
    EXPECT_EQ(f.event->usages(), std::vector<InventoryUsage *>{u2});
    EXPECT_EQ(f.v->maintenanceEvents().size(), 1u);
    ctx().save();
    reopen();
    EXPECT_EQ(ctx().fetchCount<InventoryUsage>(), 1);
    EXPECT_EQ(ctx().fetchCount<MaintenanceEvent>(), 1);
}

TEST_F(StoreTest, DeletingTwiceDoesNothing)
{
    FullVehicle f = populate(ctx(), addVehicle());
    ctx().save();
    // Both deletions happen before the save, so the second one meets a record that is marked
    // deleted but not yet removed from the store.
    ctx().deleteRecord(f.usage);
    ctx().deleteRecord(f.usage);
    ctx().deleteCascading(f.v); // reaches the usage again through nothing
    ctx().save();
    EXPECT_EQ(totalRecords(ctx()), 0);
}

// What the context holds of each record: whether it is deleted, its lists
// and its links.
struct Shape {
    bool deleted = false;
    std::vector<std::vector<Record *>> lists;
    std::vector<Record *> links;
    // Compares lists as sequences of pointers, so two shapes are equal only if they hold the same
    // objects in the same order, not merely records with equal contents.
    bool operator==(const Shape &) const = default;
};

// Goes through the schema instead of naming accessors, so new collections and link fields are
// compared without a change here. The records must still be alive, as each is read through its
// pointer.
std::map<Record *, Shape> shapes(const std::vector<Record *> &records)
{
    std::map<Record *, Shape> out;
    for (Record *r : records) {
        Shape &s = out[r];
        s.deleted = r->isDeleted();
        for (std::size_t c = 0; c < r->schema().collections.size(); ++c)
            s.lists.push_back(r->collection(int(c)));
        for (std::size_t f = 0; f < r->schema().fields.size(); ++f) {
            if (r->schema().fields[f].kind != FieldKind::Link)
                continue;
            // The value holds a record pointer only when the link is set, so any other content is
            // noted as null.
            const Value link = r->rawValue(int(f));
            s.links.push_back(std::holds_alternative<Record *>(link) ? std::get<Record *>(link) : nullptr);
        }
    }
    return out;
}

TEST_F(StoreTest, AFailedVehicleDeletionGivesEverythingBackAndTheRetryDeletesOnce)
{
    FullVehicle doomed = populate(ctx(), addVehicle("Doomed"));
    FullVehicle kept = populate(ctx(), addVehicle("Kept"));
    for (int i = 0; i < 5; ++i)
        doomed.v->appendFuelEntry(ctx().create<FuelEntry>(Clock::now(), 200 + i, 40, Decimal(60), "GBP", true));
    // Parts used both ways: two of the doomed vehicle's part by a second record,
    // and one of the kept vehicle's part, whose list must keep the rest.
    auto *second = ctx().create<MaintenanceEvent>(Clock::now(), 300, MaintenanceCategory::brakes, "Pads",
                                                  Decimal(80), "GBP", PerformedBy::diy);
    doomed.v->appendMaintenanceEvent(second);
    // Afterwards the doomed item has three usages, its first and two new ones, and the kept item
    // has two, of which one must go with the doomed vehicle.
    for (InventoryItem *item : {doomed.item, doomed.item, kept.item}) {
        auto *u = ctx().create<InventoryUsage>(Clock::now(), 1, 300, "");
        u->setItem(item);
        second->appendUsage(u);
    }
    ctx().save();

    std::vector<Record *> records;
    std::array<int, kRecordTypeCount> counts{};
    for (int t = 0; t < kRecordTypeCount; ++t) {
        // Keeps a pointer to every saved record, so that the check after the failed save can look
        // at the same objects again.
        const auto all = ctx().fetchAll(RecordType(t));
        records.insert(records.end(), all.begin(), all.end());
        counts[t] = ctx().fetchCount(RecordType(t));
    }
    // What goes with the doomed vehicle, by type.
    std::array<int, kRecordTypeCount> owned{};
    ++owned[int(RecordType::Vehicle)];
    for (std::size_t c = 0; c < doomed.v->schema().collections.size(); ++c)
        for (Record *r : doomed.v->collection(int(c)))
            ++owned[int(r->recordType())];
    // Usages are in none of the vehicle's own collections, so they are counted through its two
    // maintenance records: 1 + 3 = 4. The one that uses the kept vehicle's item is among them.
    owned[int(RecordType::InventoryUsage)] = int(doomed.event->usages().size() + second->usages().size());
    const std::map<Record *, Shape> before = shapes(records);

    // Counts notices by owner and collection index. The connection has no receiver object, so it
    // lasts until the context is destroyed by the reopen further down, while this map is still
    // alive.
    std::map<std::pair<Record *, int>, int> told;
    QObject::connect(&ctx(), &ModelContext::collectionChanged,
                     [&](Record *owner, int collection) { ++told[{owner, collection}]; });
    {
        // The store refuses the vehicle's row, after its records' rows went.
        test::WriteFailure refuse(*container, "Vehicle", "DELETE");
        // Added after the shapes were taken, so this entry is not among the compared records. The
        // failed save must drop it as well, or the fuel entry count would be one too high.
        auto *unsaved = ctx().create<FuelEntry>(Clock::now(), 400, 40, Decimal(60), "GBP", true);
        doomed.v->appendFuelEntry(unsaved);
        // Forgets the notices from building the test data and from the append just above, leaving
        // only those the deletion causes.
        told.clear();
        ctx().deleteCascading(doomed.v);
        // Each list that lost records is told once.
        EXPECT_EQ((told[{doomed.v, Vehicle::C_fuelEntries}]), 1);
        EXPECT_EQ((told[{kept.item, InventoryItem::C_usages}]), 1);
        EXPECT_EQ((told[{doomed.item, InventoryItem::C_usages}]), 1);
        EXPECT_TRUE(doomed.v->fuelEntries().empty());
        EXPECT_TRUE(doomed.item->usages().empty());
        EXPECT_EQ(kept.item->usages(), std::vector<InventoryUsage *>{kept.usage});
        EXPECT_TRUE(unsaved->isDeleted());
        EXPECT_THROW(ctx().save(), StoreError);
    }
    // The failed save discards the deletion along with everything else pending, which is why it
    // has to be asked for again below.
    EXPECT_FALSE(ctx().hasChanges());
    // The same record objects must be back in the same lists, in the same order and with the same
    // links, not as fresh copies.
    EXPECT_TRUE(shapes(records) == before);
    EXPECT_EQ(kept.item->usages().size(), 2u);
    for (int t = 0; t < kRecordTypeCount; ++t)
        EXPECT_EQ(ctx().fetchCount(RecordType(t)), counts[t]) << typeSpec(RecordType(t)).table;

    ctx().deleteCascading(doomed.v);
    ctx().save();
    EXPECT_EQ(kept.item->usages(), std::vector<InventoryUsage *>{kept.usage});
    // The first pass asks the context that did the saving, the second a newly opened one, so a
    // count that is right in memory but wrong on disk shows up. For fuel entries that is 7 before,
    // 6 owned, 1 left.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "reopened" : "saved");
        for (int t = 0; t < kRecordTypeCount; ++t)
            EXPECT_EQ(ctx().fetchCount(RecordType(t)), counts[t] - owned[t]) << typeSpec(RecordType(t)).table;
        reopen();
    }
    const auto vehicles = ctx().fetch<Vehicle>();
    ASSERT_EQ(vehicles.size(), 1u);
    EXPECT_EQ(vehicles[0]->make(), "Kept");
    EXPECT_EQ(vehicles[0]->inventoryItems()[0]->usages().size(), 1u);
}

TEST_F(StoreTest, LinksStayInStepOnBothEnds)
{
    Vehicle *a = addVehicle("A");
    Vehicle *b = addVehicle("B");
    auto *e = ctx().create<MaintenanceEvent>(Clock::now(), 1, MaintenanceCategory::other, "", Decimal(0),
                                             "GBP", PerformedBy::diy);
    a->appendMaintenanceEvent(e);
    // Appending a record that is already in the list must neither add it twice nor fail.
    a->appendMaintenanceEvent(e);
    EXPECT_EQ(a->maintenanceEvents().size(), 1u);
    // Setting the link from the child's side moves it: it leaves the first vehicle's list and
    // joins the second's in one call.
    e->setVehicle(b);
    EXPECT_TRUE(a->maintenanceEvents().empty());
    EXPECT_EQ(b->maintenanceEvents(), std::vector<MaintenanceEvent *>{e});
    auto *r = ctx().create<DiagnosticReading>();
    a->attachDiagnosticReading(r);
    a->attachDiagnosticReading(r);
    EXPECT_EQ(a->diagnosticReadings().size(), 1u);
    EXPECT_EQ(r->vehicle(), a);
}

TEST_F(StoreTest, ARecordDestroyedBeforeInsertionLeavesBothEndsOfItsLinks)
{
    Vehicle *v = addVehicle();
    {
        // Linked to a stored owner, then dropped without being inserted.
        auto e = std::make_unique<MaintenanceEvent>();
        // The record is owned by the unique_ptr and not by the context, so its destructor has to
        // take it out of the vehicle's list; otherwise the list would keep a dangling pointer and
        // the next save would follow it.
        v->appendMaintenanceEvent(e.get());
        ASSERT_EQ(v->maintenanceEvents().size(), 1u);
    }
    EXPECT_TRUE(v->maintenanceEvents().empty());
    EXPECT_NO_THROW(ctx().save());
    reopen();
    EXPECT_TRUE(ctx().fetch<Vehicle>().front()->maintenanceEvents().empty());

    // An owner dropped before its inserted child: the child links to nothing.
    auto *usage = ctx().create<InventoryUsage>(Clock::now(), 1, 0, "");
    {
        auto event = std::make_unique<MaintenanceEvent>();
        // The other way round: here the dropped object is the owner, and the usage that lives on
        // in the context must have its link cleared.
        event->appendUsage(usage);
        ASSERT_EQ(usage->maintenanceEvent(), event.get());
    }
    EXPECT_EQ(usage->maintenanceEvent(), nullptr);
    EXPECT_NO_THROW(ctx().save());
}

TEST_F(StoreTest, TextsListsAndAmountsKeepTheirValuesThroughChangesAndRollback)
{
    Vehicle *v = addVehicle();
    auto *e = ctx().create<MaintenanceEvent>(Clock::now(), 1, MaintenanceCategory::other, "", Decimal(0), "GBP",
                                             PerformedBy::diy);
    v->appendMaintenanceEvent(e);
    const QString whole = QStringLiteral("Front pads and discs");
    // Without the point this is the 20-digit number 99999999999912345678, larger than an unsigned
    // 64-bit integer can hold, so it covers amounts that need a wider form.
    const std::optional<Decimal> huge = Decimal::parse("999999999999.12345678");
    const struct {
        QString text;
        QStringList jobs;
        Decimal cost;
    } cases[] = {
        {whole.sliced(6, 4), {whole.sliced(0, 5), QStringLiteral("AC regas")}, *huge},  // parts of larger texts
        {QStringLiteral("caf\u00e9 \U0001F697"), {}, *Decimal::parse("0.000001")},   // static text
        // A zero-width no-break space first is a character like any other.
        {QStringLiteral("\uFEFFBrake fluid"), {QStringLiteral("\uFEFF"), QStringLiteral("\uFEFFAC")}, Decimal(1)},
        {QString(), {QString()}, Decimal(5)},
    };
    for (const auto &c : cases) {
        e->setNotes(c.text);
        e->setJobs(c.jobs);
        e->setCost(c.cost);
        ctx().save();
        // Reads once from the context that saved and once from a reopened file. Both passes end
        // with a reopen, so the old pointer is dead after the loop and is fetched again below.
        for (int pass = 0; pass < 2; ++pass) {
            MaintenanceEvent *read = ctx().fetch<Vehicle>().front()->maintenanceEvents().front();
            EXPECT_EQ(read->notes(), c.text);
            EXPECT_EQ(read->jobs(), c.jobs);
            EXPECT_EQ(read->cost(), c.cost);
            reopen();
        }
        e = ctx().fetch<Vehicle>().front()->maintenanceEvents().front();
    }
    // So in a field read with its record, and a short one shared by rows.
    for (const QString &name : {QStringLiteral("\uFEFF"), QStringLiteral("\uFEFF 5W-30 \u00e9") + QString(80, u'x')}) {
        // Fetched anew for each name, as the reopen in the previous round destroyed the vehicle it
        // was read from.
        v = ctx().fetch<Vehicle>().front();
        v->appendInventoryItem(ctx().create<InventoryItem>(name, "", "", InventoryCategory::parts, 1,
                                                           InventoryUnit::piece, Decimal(5), "GBP", Clock::now(),
                                                           "", "", 0, 0));
        ctx().save();
        reopen();
        std::vector<InventoryItem *> items = ctx().fetch<Vehicle>().front()->inventoryItems();
        ASSERT_FALSE(items.empty());
        // The new item is expected at the end of the list after loading, so the order of appending
        // has to survive the reopen.
        EXPECT_EQ(items.back()->name(), name);
    }
    e = ctx().fetch<Vehicle>().front()->maintenanceEvents().front();
    // A rolled back change returns to the saved values.
    e->setNotes(QStringLiteral("changed"));
    e->setCost(*huge);
    ctx().rollback();
    // The last case saved above had a null text and a cost of 5, so those are the values the
    // rollback returns to, not the ones from the start of the test.
    EXPECT_EQ(e->notes(), QString());
    EXPECT_EQ(e->cost(), Decimal(5));
}

TEST_F(StoreTest, AmountsAreStoredAsTheirPlainText)
{
    // Trailing zeros after the point go, so 1.50 becomes 1.5 and 0.00 becomes 0, while zeros of a
    // whole number stay, as in 120. Exponents are written out: 1e3 becomes 1000.
    const struct {
        const char *amount;
        const char *stored;
    } cases[] = {
        {"0", "0"},         {"0.00", "0"},         {"5", "5"},
        {"1e3", "1000"},    {"120", "120"},        {"1.50", "1.5"},
        {"0.05", "0.05"},   {"10.25", "10.25"},    {"0.000001", "0.000001"},
        {"123456789012", "123456789012"},          {"1000000000000", "1000000000000"},
        {"999999999999.12345678", "999999999999.12345678"}, // wider than 64 bits
    };
    Vehicle *v = addVehicle();
    for (const auto &c : cases) {
        // The amount as typed doubles as the description and labels the row. That keeps 0 and 0.00
        // apart, although both are stored as 0.
        auto *e = ctx().create<MaintenanceEvent>(Clock::now(), 1, MaintenanceCategory::other, c.amount,
                                                 *Decimal::parse(c.amount), "GBP", PerformedBy::diy);
        v->appendMaintenanceEvent(e);
    }
    ctx().save();
    std::map<std::string, std::string> stored;
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(container->nativeHandle(), "SELECT eventDescription, cost FROM MaintenanceEvent", -1,
                                 &st, nullptr),
              SQLITE_OK);
    // Each text is copied into a std::string at once, because SQLite's pointer is valid only until
    // the next step.
    while (sqlite3_step(st) == SQLITE_ROW)
        stored[reinterpret_cast<const char *>(sqlite3_column_text(st, 0))] =
            reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
    sqlite3_finalize(st);
    // An amount whose row is missing gives an empty string here and so fails the comparison.
    for (const auto &c : cases)
        EXPECT_EQ(stored[c.amount], c.stored) << c.amount;
}

TEST_F(StoreTest, ALargeSaveKeepsEachRecordsValuesUnderKeysNeverUsedBefore)
{
    Vehicle *v = addVehicle();
    MaintenanceEvent *gone = test::Build::maintenance(*v);
    ctx().save();
    // Taken before the deletion. This is the highest key in the table, the very one SQLite would
    // hand out again for a plain integer key once its row is gone.
    const qint64 goneKey = gone->storeKey();
    ctx().deleteRecord(gone);
    ctx().save();

    // More rows than one statement writes, and some left over.
    const auto description = [](int i) { return QStringLiteral("caf\u00e9 %1 \U0001F697").arg(i); };
    const auto jobs = [](int i) { return QStringList{QStringLiteral("job \"%1\"\t\\").arg(i), QString(QChar(1))}; };
    std::vector<MaintenanceEvent *> made;
    // Maps each identifier to its number, so the check after the reopen does not depend on the
    // order in which records are fetched.
    std::map<QUuid, int> index;
    for (int i = 0; i < 75; ++i) {
        MaintenanceEvent *e = test::Build::maintenance(*v, test::kTestNow.addDays(i), i, description(i),
                                                 (std::to_string(i) + ".25").c_str());
        e->setJobs(jobs(i));
        index[e->id()] = i;
        made.push_back(e);
    }
    ctx().save();
    // Keys are given out in order of creation, straight after the deleted one: the first new
    // record gets goneKey + 1 and the 75th goneKey + 75.
    for (std::size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i]->storeKey(), goneKey + 1 + qint64(i));

    reopen();
    const std::vector<MaintenanceEvent *> read = ctx().fetch<MaintenanceEvent>();
    ASSERT_EQ(read.size(), made.size());
    for (MaintenanceEvent *e : read) {
        const int i = index.at(e->id());
        SCOPED_TRACE(i);
        EXPECT_EQ(e->storeKey(), goneKey + 1 + i);
        EXPECT_EQ(e->mileage(), i);
        EXPECT_EQ(e->date(), test::kTestNow.addDays(i));
        EXPECT_EQ(e->eventDescription(), description(i));
        EXPECT_EQ(e->jobs(), jobs(i));
        EXPECT_EQ(e->cost(), *Decimal::parse(std::to_string(i) + ".25"));
        // Compares pointers: the link has to lead to the same vehicle object that a fetch returns,
        // not to a second copy of the row.
        EXPECT_EQ(e->vehicle(), ctx().fetch<Vehicle>().front());
    }
}

TEST_F(StoreTest, CountsFollowSavesFailuresAndOtherWriters)
{
    Vehicle *v = addVehicle();
    for (int i = 0; i < 3; ++i)
        v->appendFuelEntry(ctx().create<FuelEntry>(Clock::now(), i, 40, Decimal(60), "GBP", true));
    ctx().save();
    reopen();
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 3);
    EXPECT_EQ(ctx().fetchCount<Vehicle>(), 1);

    // A failed save counts nothing.
    v = ctx().fetch<Vehicle>().front();
    v->appendFuelEntry(ctx().create<FuelEntry>(Clock::now(), 9, 40, Decimal(60), "GBP", true));
    // The trigger makes SQLite abort the insert, so the save fails inside the database after the
    // new record has been prepared.
    rawExec("CREATE TRIGGER refuse BEFORE INSERT ON FuelEntry BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_THROW(ctx().save(), StoreError);
    rawExec("DROP TRIGGER refuse");
    reopen();
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 3);

    // Rows another program removed or added are counted too.
    rawExec("DELETE FROM FuelEntry WHERE mileage = 0");
    // The row was removed behind the context's back, so only the reopen can correct the count: 3
    // becomes 2.
    reopen();
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 2);
    EXPECT_EQ(ctx().fetch<Vehicle>().front()->fuelEntries().size(), 2u);
    // Doubles the two remaining rows to four. The key is left out so that SQLite assigns new ones,
    // and the copies share their originals' identifiers.
    rawExec("INSERT INTO FuelEntry (id, mileage, vehicle) SELECT id, 7, vehicle FROM FuelEntry");
    reopen();
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 4);
    // The next save of the table keeps the corrected count.
    v = ctx().fetch<Vehicle>().front();
    v->appendFuelEntry(ctx().create<FuelEntry>(Clock::now(), 8, 40, Decimal(60), "GBP", true));
    ctx().save();
    reopen();
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 5);
    ctx().deleteRecord(ctx().fetch<Vehicle>().front()->fuelEntries().front());
    ctx().save();
    reopen();
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 4);
    // Compares with the rows actually loaded, so a kept count that had drifted from the table
    // would show.
    EXPECT_EQ(ctx().fetch<FuelEntry>().size(), 4u);
}

TEST_F(StoreTest, FailedSaveReturnsToLastSavedStateAndRetryAppliesOnce)
{
    FullVehicle f = populate(ctx(), addVehicle());
    ctx().save();
    const int before = totalRecords(ctx());

    // A unit of work: a new record with a part, stock taken, the mileage raised.
    auto unitOfWork = [&] {
        // The lambda holds the vehicle and item by reference through f, so the retry works on the
        // pointers fetched again after the reopen.
        auto *e = ctx().create<MaintenanceEvent>(Clock::now(), 5000, MaintenanceCategory::engine, "Service",
                                                 Decimal(90), "GBP", PerformedBy::garage);
        f.v->appendMaintenanceEvent(e);
        auto *u = ctx().create<InventoryUsage>(Clock::now(), 2, 5000, "");
        u->setItem(f.item);
        u->setMaintenanceEvent(e);
        // Stock is changed explicitly, since a usage alone does not change it: 3 - 2 leaves 1.
        f.item->setQuantity(f.item->quantity() - 2);
        f.v->setMileage(5000);
        ctx().deleteRecord(f.v->fuelEntries()[0]);
    };

    // The store refuses the usage row half-way through the transaction.
    test::WriteFailure refuse(*container, "InventoryUsage");
    unitOfWork();
    EXPECT_THROW(ctx().save(), StoreError);
    EXPECT_FALSE(ctx().hasChanges());
    // All parts of the work must be undone together: the new record and usage, the stock, the
    // mileage and the deleted fuel entry, which takes the total back to 10.
    EXPECT_EQ(totalRecords(ctx()), before);
    EXPECT_EQ(f.item->quantity(), 3);
    EXPECT_EQ(f.v->mileage(), 1000);
    EXPECT_EQ(f.v->maintenanceEvents().size(), 1u);
    EXPECT_EQ(f.v->fuelEntries().size(), 1u);
    EXPECT_EQ(f.item->usages().size(), 1u);

    // A later unrelated save writes nothing of the failed action.
    f.v->setColour("Blue");
    // The refusal is lifted before this save, so anything left pending from the failed work would
    // now get through and show in the total or the mileage.
    refuse.allow();
    ctx().save();
    reopen();
    EXPECT_EQ(totalRecords(ctx()), before);
    EXPECT_EQ(ctx().fetch<Vehicle>()[0]->mileage(), 1000);

    // Retry once the store accepts it: applied exactly once.
    f.v = ctx().fetch<Vehicle>()[0];
    // Only the vehicle and item are fetched again, as those are the two the unit of work uses.
    // Applied once, it gives two maintenance records, two usages, no fuel entry and a quantity of
    // 1.
    f.item = f.v->inventoryItems()[0];
    unitOfWork();
    ctx().save();
    reopen();
    EXPECT_EQ(ctx().fetchCount<MaintenanceEvent>(), 2);
    EXPECT_EQ(ctx().fetchCount<InventoryUsage>(), 2);
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 0);
    EXPECT_EQ(ctx().fetch<InventoryItem>()[0]->quantity(), 1);
    EXPECT_EQ(ctx().fetch<Vehicle>()[0]->colour(), "Blue");
}

TEST_F(StoreTest, OlderFileOpensWithDefaultsAndUnknownEnumTexts)
{
    // The store must be closed before its file is replaced by one made by hand.
    container.reset();
    {
        // A store written by an earlier version: fewer columns, odd texts.
        sqlite3 *db = nullptr;
        QFile::remove(path);
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        // The tables have only a few columns and most record types have no table at all, so
        // opening has to add what is absent. The vehicle's identifier is in lower case, unlike the
        // form the store writes itself.
        const char *sql =
            "CREATE TABLE Vehicle (pk INTEGER PRIMARY KEY, id TEXT, manufacturer TEXT, model TEXT,"
            " fuelType TEXT, currentMileage INTEGER);"
            "INSERT INTO Vehicle VALUES (1, 'a1b2c3d4-0000-4000-8000-00000000000a', 'Fiat', 'Panda', 'Petrol', 42000);"
            "CREATE TABLE FuelEntry (pk INTEGER PRIMARY KEY, id TEXT, liters REAL, vehicle INTEGER);"
            "INSERT INTO FuelEntry VALUES (1, 'B1B2C3D4-0000-4000-8000-00000000000B', 30.5, 1);"
            "CREATE TABLE MaintenanceEvent (pk INTEGER PRIMARY KEY, id TEXT, category TEXT, vehicle INTEGER);"
            "INSERT INTO MaintenanceEvent VALUES (1, 'C1B2C3D4-0000-4000-8000-00000000000C', 'brake', 1);";
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    container = ModelContainer::open(path);
    // Rows stored before the counts were kept are counted once on opening.
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 1);
    EXPECT_EQ(ctx().fetchCount<MaintenanceEvent>(), 1);
    auto vs = ctx().fetch<Vehicle>();
    ASSERT_EQ(vs.size(), 1u);
    Vehicle *v = vs[0];
    EXPECT_EQ(v->id(), QUuid::fromString(QStringLiteral("A1B2C3D4-0000-4000-8000-00000000000A")));
    EXPECT_EQ(v->make(), "Fiat");
    EXPECT_EQ(v->mileage(), 42000);
    // From here on most values come from columns the old table never had, so these are the
    // defaults given to old rows.
    EXPECT_EQ(v->year(), 2000);
    EXPECT_EQ(v->purchaseCurrency(), "GBP");
    EXPECT_EQ(v->transmission(), Transmission::manual);
    EXPECT_EQ(v->fuelType(), FuelType::petrol); // "Petrol" is no raw value
    EXPECT_EQ(v->mileageUnit(), MileageUnit::miles);
    EXPECT_FALSE(v->photoData().has_value());
    ASSERT_EQ(v->fuelEntries().size(), 1u);
    FuelEntry *f = v->fuelEntries()[0];
    EXPECT_EQ(f->liters(), 30.5);
    EXPECT_TRUE(f->isFullTank());
    EXPECT_FALSE(f->mileageEstimated());
    EXPECT_EQ(f->currency(), "GBP");
    MaintenanceEvent *e = v->maintenanceEvents()[0];
    // The text 'brake' is not the raw value of any category. It reads as other and is not matched
    // to the similar brakes.
    EXPECT_EQ(e->category(), MaintenanceCategory::other);
    EXPECT_EQ(e->statusRawValue(), QString("completed"));
    EXPECT_EQ(e->status(), MaintenanceEventStatus::completed);

    // A reading stored before the unit existed reads psi.
    auto *r = ctx().create<DiagnosticReading>();
    v->appendDiagnosticReading(r);
    ctx().save();
    // NULL stands in for a row written before the column was there. The table has just the one
    // reading, so no condition is needed.
    rawExec("UPDATE DiagnosticReading SET unit = NULL");
    reopen();
    EXPECT_EQ(ctx().fetch<DiagnosticReading>()[0]->unit(), DiagnosticUnit::psi);
}

TEST_F(StoreTest, AttachmentsAreReadWhenFirstNeededAndSurviveUnrelatedSaves)
{
    Vehicle *v = addVehicle();
    const QByteArray photo = test::photoBytes(QSize(300, 300), "BMP"); // a few hundred kilobytes
    v->setPhotoData(photo);
    ctx().save();
    reopen();
    v = ctx().fetch<Vehicle>()[0];
    v->setColour("Red"); // blob never read: must not be written over
    ctx().save();
    reopen();
    v = ctx().fetch<Vehicle>()[0];
    EXPECT_TRUE(v->hasBlob(Vehicle::F_photoData)); // known without reading it
    EXPECT_EQ(v->photoData(), photo);
    // Clearing the photo is a change that must be written, unlike a photo that was merely never
    // read, which the save above had to leave alone.
    v->setPhotoData(std::nullopt);
    ctx().save();
    reopen();
    EXPECT_FALSE(ctx().fetch<Vehicle>()[0]->photoData().has_value());
}

TEST_F(StoreTest, KilledInTheMiddleOfALargeSaveLeavesOldOrNewState)
{
    populate(ctx(), addVehicle("Before"));
    ctx().save();
    const int before = totalRecords(ctx());
    // Closed before the fork, because an open SQLite connection must not be carried into a child
    // process. The containers opened in the loop live only within one attempt for the same reason.
    container.reset();

    // The child tells through a pipe when its save starts ('s') and when it
    // is over ('d'); a kill between the two landed inside the transaction.
    int killedInside = 0;
    for (int attempt = 0; attempt < 6 && killedInside < 2; ++attempt) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            auto c = ModelContainer::open(path);
            ModelContext &cx = c->mainContext();
            Vehicle *v = cx.fetch<Vehicle>()[0];
            // The 20000 rows with 200-character texts are there to make the save long enough for a
            // kill to land in it.
            for (int i = 0; i < 20000; ++i) {
                auto *e = cx.create<MaintenanceEvent>(Clock::now(), i, MaintenanceCategory::engine,
                                                      QString(200, 'x'), Decimal(i), "GBP", PerformedBy::diy);
                v->appendMaintenanceEvent(e);
            }
            // The new make goes into the same save as the rows, so a file with the new make and
            // the old count, or the reverse, would reveal a half-applied save.
            v->setMake("After");
            (void)!::write(fds[1], "s", 1);
            cx.save();
            (void)!::write(fds[1], "d", 1);
            // Leaves without running destructors or the test framework's exit code, which belong
            // to the parent's run.
            _exit(0);
        }
        ::close(fds[1]);
        char mark = 0;
        // Blocks until the child reports that its save is about to start, so the time taken to
        // build the records does not count towards the delay below.
        ASSERT_EQ(::read(fds[0], &mark, 1), 1);
        ASSERT_EQ(mark, 's');
        // The delay grows with each attempt, 1, 3, 5 and up to 11 milliseconds, so that the kills
        // land at different points of the save.
        usleep(1000 + attempt * 2000); // a few milliseconds into the save
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // A mark written before the kill stays readable in the pipe. If there is none, read
        // returns 0 as the child is gone and the parent has closed its own writing end; without
        // that close it would wait forever.
        const bool finished = ::read(fds[0], &mark, 1) == 1 && mark == 'd';
        ::close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) || finished);

        // Opening the file after the kill is part of the test, since this is when an unfinished
        // transaction has to be undone.
        auto c = ModelContainer::open(path);
        ModelContext &cx = c->mainContext();
        const int n = totalRecords(cx);
        const QString make = cx.fetch<Vehicle>()[0]->make();
        // With 10 records before, only 10 with the old make or 20010 with the new one are allowed.
        const bool old = n == before && make == "Before";
        const bool fresh = n == before + 20000 && make == "After";
        EXPECT_TRUE(old || fresh) << "records " << n << " make " << make.toStdString();
        if (finished) {
            // Once the save has returned, the new state must be on disk even though the process
            // died straight after.
            EXPECT_TRUE(fresh);
        }
        if (fresh)
            break; // committed before the kill; later attempts would start from the new state
        ++killedInside;
    }
    EXPECT_GE(killedInside, 1); // at least one kill landed inside the transaction
}
