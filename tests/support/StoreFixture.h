#pragma once

// Shared ground of the tests that touch the store: a store in a temporary
// folder with a fixed clock and locale, record builders with sensible
// defaults, and one way of making the store refuse a write.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace dulvo::test {

// 1 March 2024, 09:00 UTC: "now" in every store test unless a test moves it.
inline const QDateTime kTestNow = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);

// Makes writes to one table fail until it goes out of scope (or allow()).
// `verb` is "INSERT", "UPDATE" or "DELETE"; `when`, if given, limits the
// failure to rows matching an SQL condition on NEW/OLD ("NEW.mileage = 2"),
// so a write can fail half-way through a save. The store reports the refusal
// as any failed write: the save throws and the context rolls back.
// With EveryConnection the refusal holds for every connection to the store
// file (a worker's own as well), not only the container's.
class WriteFailure {
public:
    struct EveryConnection {};
    WriteFailure(ModelContainer &container, const char *table, const char *verb = "INSERT",
                 const char *when = nullptr);
    WriteFailure(EveryConnection, ModelContainer &container, const char *table, const char *verb = "INSERT",
                 const char *when = nullptr);
    ~WriteFailure();
    WriteFailure(const WriteFailure &) = delete;
    WriteFailure &operator=(const WriteFailure &) = delete;
    void allow();

private:
    WriteFailure(ModelContainer &container, const char *table, const char *verb, const char *when,
                 const char *scope);

    ModelContainer &m_container;
    QByteArray m_name;
    bool m_active = true;
};

// Record builders: every field at a plain default; set what the test is about.
struct Build {
    static Vehicle *vehicle(ModelContext &ctx, const QString &make = QStringLiteral("Mazda"),
                            const QString &model = QStringLiteral("MX-5"),
                            MileageUnit unit = MileageUnit::miles, qint64 mileage = 40000);
    static MaintenanceEvent *maintenance(Vehicle &v, const QDateTime &date = kTestNow,
                                         qint64 mileage = 39000,
                                         const QString &description = QStringLiteral("Oil change"),
                                         const char *cost = "100");
    static InventoryItem *item(Vehicle &v, const QString &name = QStringLiteral("Oil filter"),
                               double quantity = 2, const char *unitPrice = "2.5",
                               InventoryUnit unit = InventoryUnit::piece);
    static FuelEntry *fuel(Vehicle &v, const QDateTime &date = kTestNow, qint64 mileage = 40000,
                           double liters = 40, const char *cost = "60");
    static ComplianceRecord *compliance(Vehicle &v, ComplianceType type = ComplianceType::mot,
                                        const QDateTime &expiry = kTestNow.addYears(1));
    static DiagnosticReading *reading(Vehicle &v, DiagnosticReadingKind kind,
                                      DiagnosticComponent component, std::optional<double> value,
                                      DiagnosticUnit unit, const QDateTime &date = kTestNow);
    static OBDSession *obd(Vehicle &v, const QDateTime &date = kTestNow, qint64 mileage = 40000);
    static ShoppingListItem *shopping(Vehicle &v, const QString &name = QStringLiteral("Wiper blades"),
                                      double quantity = 1, const char *price = "12");
    static PlannedMaintenance *planned(Vehicle &v, const QString &title = QStringLiteral("Brake pads"),
                                       std::optional<QDateTime> due = std::nullopt,
                                       qint64 dueMileage = 0);
};

// A fresh store in a temporary folder, "now" fixed at kTestNow, the locale en_GB.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ModelContext &ctx() { return container->mainContext(); }
    // Closes the store and opens the same file again (what a restart sees).
    void reopen();
    // Runs one statement on the store's own connection; fails the test on error.
    void exec(const char *sql);
    // Rows in `table`, counted by SQLite itself.
    int rowCount(const char *table);
    // What `column` of `table` holds, one text per row in row order, read by
    // SQLite itself: a number as its text, NULL as a null QString.
    QStringList columnTexts(const char *table, const char *column);

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<ModelContainer> container;
};

// A StoreTest with one saved vehicle (Build::vehicle) and a preferences file
// in the same folder.
class VehicleStoreTest : public StoreTest {
protected:
    void SetUp() override;

    std::unique_ptr<DefaultsStore> defaults;
    Vehicle *vehicle = nullptr;
};

} // namespace dulvo::test
