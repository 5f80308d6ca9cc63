/*
 * Opens a fresh SQLite store for each test, fills it with records and makes chosen writes fail by
 * means of SQL triggers. The builders create a record in the vehicle's own context and then append
 * it to that vehicle. None of them saves, so the test decides when to call save() and what a
 * refused write interrupts. The raw SQL helpers go through the container's native handle, the same
 * connection on which the triggers are created and dropped.
 */
#include "support/StoreFixture.h"

#include <sqlite3.h>

#include <atomic>

namespace dulvo::test {

namespace {

// Returns void because ASSERT_EQ needs it. A failed statement marks the test as failed and leaves
// only this function, so the caller carries on with its next line.
void run(sqlite3 *db, const QByteArray &sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err);
    ASSERT_EQ(rc, SQLITE_OK) << sql.constData() << ": " << (err ? err : "");
    sqlite3_free(err);
}

// Takes the money as text, so a price such as "2.5" never passes through a binary double. The text
// must be a number that Decimal::parse accepts, since the result is dereferenced at once.
Decimal amount(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }

} // namespace

// A TEMP trigger lives in the connection's own temporary schema: other connections do not see it,
// and it is gone when this one closes.
WriteFailure::WriteFailure(ModelContainer &container, const char *table, const char *verb,
                           const char *when)
    : WriteFailure(container, table, verb, when, "TEMP ")
{
}

// Without TEMP the trigger becomes part of the store file's schema, so it stays in the file until
// allow() drops it. The tag argument only selects this overload.
WriteFailure::WriteFailure(EveryConnection, ModelContainer &container, const char *table, const char *verb,
                           const char *when)
    : WriteFailure(container, table, verb, when, "")
{
}

// Keeps a reference to the container, which must therefore outlive this object: the destructor
// still runs SQL on it.
WriteFailure::WriteFailure(ModelContainer &container, const char *table, const char *verb, const char *when,
                           const char *scope)
    : m_container(container)
{
    // Numbers the triggers across the whole process (refuse_1, refuse_2 and so on), so several
    // refusals can be active on one store without their names clashing.
    static std::atomic<int> next{0};
    m_name = "refuse_" + QByteArray::number(++next);
    const QByteArray condition = when ? QByteArray(" WHEN ") + when : QByteArray();
    // For "UPDATE" with the condition "NEW.mileage = 2" this gives CREATE TEMP TRIGGER refuse_1
    // BEFORE UPDATE ON the table WHEN NEW.mileage = 2. SQLite fires it per row, and ABORT undoes
    // only the current statement, leaving the transaction open for the caller to roll back.
    run(container.nativeHandle(), QByteArray("CREATE ") + scope + "TRIGGER " + m_name + " BEFORE " + verb
                                      + " ON " + table + condition
                                      + " BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
}

WriteFailure::~WriteFailure() { allow(); }

void WriteFailure::allow()
{
    // Makes a second call do nothing, so the destructor is harmless after an explicit allow().
    if (!m_active)
        return;
    m_active = false;
    // IF EXISTS covers a trigger that was never created because the constructor's statement
    // failed.
    run(m_container.nativeHandle(), "DROP TRIGGER IF EXISTS " + m_name);
}

Vehicle *Build::vehicle(ModelContext &ctx, const QString &make, const QString &model,
                        MileageUnit unit, qint64 mileage)
{
    // The date counts back from kTestNow and not from the clock, so it stays 1 March 2022 even in
    // a test that moves "now".
    return ctx.create<Vehicle>(make, model, QString(), 2018, QString(), 1998, QString(), QString(),
                               Transmission::manual, QString(), FuelType::petrol, mileage, unit,
                               kTestNow.addYears(-2), 0, Decimal(0), QStringLiteral("GBP"));
}

MaintenanceEvent *Build::maintenance(Vehicle &v, const QDateTime &date, qint64 mileage,
                                     const QString &description, const char *cost)
{
    auto *e = v.context()->create<MaintenanceEvent>(date, mileage, MaintenanceCategory::engine,
                                                    description, amount(cost),
                                                    QStringLiteral("GBP"), PerformedBy::diy);
    v.appendMaintenanceEvent(e);
    return e;
}

InventoryItem *Build::item(Vehicle &v, const QString &name, double quantity, const char *unitPrice,
                           InventoryUnit unit)
{
    auto *i = v.context()->create<InventoryItem>(name, QString(), QString(),
                                                 InventoryCategory::parts, quantity, unit,
                                                 amount(unitPrice), QStringLiteral("GBP"),
                                                 kTestNow, QString(), QString(), 0, 0);
    v.appendInventoryItem(i);
    return i;
}

FuelEntry *Build::fuel(Vehicle &v, const QDateTime &date, qint64 mileage, double liters,
                       const char *cost)
{
    auto *f = v.context()->create<FuelEntry>(date, mileage, liters, amount(cost),
                                             QStringLiteral("GBP"), true);
    v.appendFuelEntry(f);
    return f;
}

ComplianceRecord *Build::compliance(Vehicle &v, ComplianceType type, const QDateTime &expiry)
{
    // The earlier date is derived from the expiry: the default expiry of 1 March 2025 gives 1
    // March 2024, which is kTestNow.
    auto *c = v.context()->create<ComplianceRecord>(type, QString(), QString(), Decimal(0),
                                                    QStringLiteral("GBP"), expiry.addYears(-1),
                                                    expiry, 30, QString());
    v.appendComplianceRecord(c);
    return c;
}

DiagnosticReading *Build::reading(Vehicle &v, DiagnosticReadingKind kind,
                                  DiagnosticComponent component, std::optional<double> value,
                                  DiagnosticUnit unit, const QDateTime &date)
{
    // The mileage is the vehicle's at the time of the call, so set the vehicle's mileage before
    // building a reading that depends on it.
    auto *r = v.context()->create<DiagnosticReading>(date, v.mileage(), kind, component, value,
                                                     unit, std::nullopt, DiagnosticStatus::ok,
                                                     QString(), std::nullopt, QString(),
                                                     std::nullopt);
    v.appendDiagnosticReading(r);
    return r;
}

OBDSession *Build::obd(Vehicle &v, const QDateTime &date, qint64 mileage)
{
    auto *s = v.context()->create<OBDSession>(date, mileage, OBDAdapterType::elm327,
                                              OBDConnectionType::bluetoothLE, QString());
    v.appendOBDSession(s);
    return s;
}

ShoppingListItem *Build::shopping(Vehicle &v, const QString &name, double quantity,
                                  const char *price)
{
    auto *s = v.context()->create<ShoppingListItem>(name, QString(), QString(),
                                                    InventoryCategory::parts, quantity,
                                                    InventoryUnit::piece, amount(price),
                                                    QStringLiteral("GBP"), QString(), QString(),
                                                    ShoppingPriority::normal, std::nullopt);
    v.appendShoppingListItem(s);
    return s;
}

PlannedMaintenance *Build::planned(Vehicle &v, const QString &title, std::optional<QDateTime> due,
                                   qint64 dueMileage)
{
    auto *p = v.context()->create<PlannedMaintenance>(title, MaintenanceCategory::brakes,
                                                      ShoppingPriority::normal, due, dueMileage,
                                                      Decimal(0), QStringLiteral("GBP"),
                                                      PerformedBy::garage, QString(), QString(),
                                                      QStringList());
    v.appendPlannedMaintenance(p);
    return p;
}

void StoreTest::SetUp()
{
    // A fatal failure in SetUp makes GoogleTest skip the test body.
    ASSERT_TRUE(dir.isValid());
    Clock::setNow(kTestNow);
    Clock::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    path = dir.filePath(QStringLiteral("dulvo.sqlite"));
    container = ModelContainer::open(path);
}

void VehicleStoreTest::SetUp()
{
    // Has to come first: ctx() dereferences the container that the base class opens.
    StoreTest::SetUp();
    defaults = std::make_unique<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
    vehicle = Build::vehicle(ctx());
    // Saved before the test body starts, so a rollback after a refused write does not take the
    // vehicle with it.
    ctx().save();
}

void StoreTest::TearDown()
{
    // The store closes while the clock is still fixed. The clock is shared by the whole process,
    // so without the reset the fixed time would carry over into the next test.
    container.reset();
    Clock::reset();
}

void StoreTest::reopen()
{
    // Assigning directly would open the file a second time before the old container closed it.
    // Records obtained through the earlier ctx() belong to the closed store and must be fetched
    // again.
    container.reset();
    container = ModelContainer::open(path);
}

void StoreTest::exec(const char *sql) { run(container->nativeHandle(), sql); }

// Returns -1 when the query cannot run, for example for an unknown table, so that an error is not
// mistaken for an empty table. The table name is joined into the text because SQL parameters
// cannot stand for names.
int StoreTest::rowCount(const char *table)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = QByteArray("SELECT COUNT(*) FROM ") + table;
    if (sqlite3_prepare_v2(container->nativeHandle(), sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return -1;
    int n = -1;
    if (sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
}

QStringList StoreTest::columnTexts(const char *table, const char *column)
{
    QStringList out;
    sqlite3_stmt *st = nullptr;
    // SQLite promises no row order without ORDER BY. The table must have a rowid.
    const QByteArray sql = QByteArray("SELECT \"") + column + "\" FROM " + table + " ORDER BY rowid";
    if (sqlite3_prepare_v2(container->nativeHandle(), sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        // ADD_FAILURE is used because the ASSERT macros cannot return from a function that has a
        // result.
        ADD_FAILURE() << sql.constData() << ": " << sqlite3_errmsg(container->nativeHandle());
        return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Tell the two cases apart with isNull(): a null QString compares equal to an empty one.
        if (sqlite3_column_type(st, 0) == SQLITE_NULL)
            out.append(QString());
        else
            out.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
                                         sqlite3_column_bytes(st, 0)));
    }
    // A statement left unfinalized would keep the connection from closing fully in reopen() or
    // TearDown().
    sqlite3_finalize(st);
    return out;
}

} // namespace dulvo::test
