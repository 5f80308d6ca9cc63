#pragma once

// Record snapshots: one plain value per stored record, copied from the record
// as it is (no time is stamped) and coded to and from one JSON object. Backup
// archives and companion messages carry a vehicle's records as arrays of them.
//
// Each type is identifiable by `id`, the record's identifier; a to-one link to
// another record travels as that record's id; records owned by the record are
// nested snapshots. Keys are the field names; the value forms and the rules
// for optional keys are those of SnapshotCoding.h.
//
// frame() reads one object of the type while the document is read
// (SnapshotStream.h), handing the snapshot to `done`.
//
// Beyond the fields every companion knows, the snapshots carry as optional
// keys what a restore needs to give a record back whole: `createdDate` of
// every record, a maintenance record's `garageID`, a fuel entry's
// `mileageEstimated`, an item's usages that belong to no maintenance record,
// and whether a reading's condition was left empty (`conditionEmpty`). A
// document without them reads as before.

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Models/VehicleIdentity.h"
#include "Services/Interchange/SnapshotCoding.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dulvo {

struct DulvoInventoryUsageSnapshot {
    QUuid id;
    QDateTime date;
    double quantityUsed = 0;
    qint64 mileage = 0;
    QString note;
    std::optional<QUuid> itemID;

    DulvoInventoryUsageSnapshot() = default;
    explicit DulvoInventoryUsageSnapshot(const InventoryUsage &usage);
    json::Value toJson() const;
    static DulvoInventoryUsageSnapshot fromJson(const json::Value &v, const QString &path);
    static std::unique_ptr<snapshot::Frame> frame(QString path, snapshot::Done<DulvoInventoryUsageSnapshot> done);
    bool operator==(const DulvoInventoryUsageSnapshot &) const = default;
};

struct DulvoMaintenanceSnapshot {
    QUuid id;
    QDateTime date;
    qint64 mileage = 0;
    MaintenanceCategory category = MaintenanceCategory::other;
    QString eventDescription;
    double laborHours = 0;
    Decimal cost;
    QString currency;
    PerformedBy performedBy = PerformedBy::diy;
    QString workshopName;
    QString notes;
    QStringList jobs;
    MaintenanceEventStatus status = MaintenanceEventStatus::completed;
    std::optional<QByteArray> receiptData;
    std::vector<DulvoInventoryUsageSnapshot> usages;
    QDateTime updatedDate;
    // Optional keys.
    std::optional<QUuid> garageID;
    std::optional<QDateTime> createdDate;

    DulvoMaintenanceSnapshot() = default;
    explicit DulvoMaintenanceSnapshot(const MaintenanceEvent &event);
    json::Value toJson() const;
    static DulvoMaintenanceSnapshot fromJson(const json::Value &v, const QString &path);
    static std::unique_ptr<snapshot::Frame> frame(QString path, snapshot::Done<DulvoMaintenanceSnapshot> done);
    bool operator==(const DulvoMaintenanceSnapshot &) const = default;
};

struct DulvoComplianceSnapshot {
    QUuid id;
    ComplianceType type = ComplianceType::other;
    QString provider;
    QString policyNumber;
    Decimal cost;
    QString currency;
    QDateTime startDate;
    QDateTime expiryDate;
    qint64 reminderDays = 0;
    QString notes;
    std::optional<QByteArray> documentData;
    std::optional<PaymentSchedule> paymentSchedule;
    std::optional<qint64> installmentDayOfMonth;
    std::optional<qint64> paymentReminderDays;
    QDateTime updatedDate;
    std::optional<QDateTime> createdDate;

    DulvoComplianceSnapshot() = default;
    explicit DulvoComplianceSnapshot(const ComplianceRecord &record);
    json::Value toJson() const;
    static DulvoComplianceSnapshot fromJson(const json::Value &v, const QString &path);
    static std::unique_ptr<snapshot::Frame> frame(QString path, snapshot::Done<DulvoComplianceSnapshot> done);
    bool operator==(const DulvoComplianceSnapshot &) const = default;
};

struct DulvoInventorySnapshot {
    QUuid id;
    QString name;
    QString brand;
    QString partNumber;
    InventoryCategory category = InventoryCategory::other;
    double quantity = 0;
    InventoryUnit unit = InventoryUnit::piece;
    Decimal unitPrice;
    QString currency;
    QDateTime purchaseDate;
    QString supplier;
    QString notes;
    double lowStockThreshold = 0;
    double packSize = 0;
    QDateTime updatedDate;
    std::optional<QDateTime> createdDate;
    // The item's usages that belong to no maintenance record (written when any).
    std::vector<DulvoInventoryUsageSnapshot> usages;

    DulvoInventorySnapshot() = default;
    explicit DulvoInventorySnapshot(const InventoryItem &item);
    json::Value toJson() const;
    static DulvoInventorySnapshot fromJson(const json::Value &v, const QString &path);
    static std::unique_ptr<snapshot::Frame> frame(QString path, snapshot::Done<DulvoInventorySnapshot> done);
    bool operator==(const DulvoInventorySnapshot &) const = default;
};

struct DulvoDiagnosticReadingSnapshot {
    QUuid id;
    std::optional<QUuid> sessionID;
    QDateTime date;
    qint64 mileage = 0;
    DiagnosticReadingKind kind = DiagnosticReadingKind::tirePressure;
    DiagnosticComponent component = DiagnosticComponent::tireFrontLeft;
    std::optional<double> value;
    DiagnosticUnit unit = DiagnosticUnit::none;
    DiagnosticCondition condition = DiagnosticCondition::unspecified;
    DiagnosticStatus status = DiagnosticStatus::notChecked;
    QString bulbType;
    std::optional<double> ambientTemperatureC;
    QString notes;
    QDateTime updatedDate;
    std::optional<QDateTime> createdDate;
    // The record holds no condition; `condition` then reads "unspecified".
    bool conditionEmpty = false;

    DulvoDiagnosticReadingSnapshot() = default;
    explicit DulvoDiagnosticReadingSnapshot(const DiagnosticReading &reading);
    json::Value toJson() const;
    static DulvoDiagnosticReadingSnapshot fromJson(const json::Value &v, const QString &path);
    static std::unique_ptr<snapshot::Frame> frame(QString path, snapshot::Done<DulvoDiagnosticReadingSnapshot> done);
    bool operator==(const DulvoDiagnosticReadingSnapshot &) const = default;
};

struct DulvoOBDSessionSnapshot {
    QUuid id;
    QDateTime date;
    qint64 mileage = 0;
    OBDAdapterType adapter = OBDAdapterType::elm327;
    OBDConnectionType connection = OBDConnectionType::bluetoothLE;
    QString endpoint;
    QString vin;
    std::optional<double> controlModuleVoltage;
    std::optional<double> rpm;
    std::optional<double> coolantTemperatureC;
    std::optional<double> intakeTemperatureC;
    std::optional<double> vehicleSpeedKPH;
    std::optional<double> engineLoadPercent;
    std::optional<double> throttlePositionPercent;
    std::optional<double> barometricPressureKPA;
    std::optional<double> gpsSpeedKPH;
    QString triggerLabel;
    QString vinMatchStatus;
    QStringList dtcCodes;
    QString rawLog;
    QString notes;
    QDateTime updatedDate;
    std::optional<QDateTime> createdDate;

    DulvoOBDSessionSnapshot() = default;
    explicit DulvoOBDSessionSnapshot(const OBDSession &session);
    json::Value toJson() const;
    static DulvoOBDSessionSnapshot fromJson(const json::Value &v, const QString &path);
    static std::unique_ptr<snapshot::Frame> frame(QString path, snapshot::Done<DulvoOBDSessionSnapshot> done);
    bool operator==(const DulvoOBDSessionSnapshot &) const = default;
};

struct DulvoFuelEntrySnapshot {
    QUuid id;
    QDateTime date;
    qint64 mileage = 0;
    double liters = 0;
    Decimal cost;
    QString currency;
    QString fuelGrade;
    QString station;
    bool isFullTank = false;
    std::optional<QByteArray> receiptData;
    QDateTime updatedDate;
    std::optional<QDateTime> createdDate;
    bool mileageEstimated = false; // optional key, false when missing

    DulvoFuelEntrySnapshot() = default;
    explicit DulvoFuelEntrySnapshot(const FuelEntry &entry);
    json::Value toJson() const;
    static DulvoFuelEntrySnapshot fromJson(const json::Value &v, const QString &path);
    static std::unique_ptr<snapshot::Frame> frame(QString path, snapshot::Done<DulvoFuelEntrySnapshot> done);
    bool operator==(const DulvoFuelEntrySnapshot &) const = default;
};

struct DulvoShoppingListItemSnapshot {
    QUuid id;
    QString name;
    QString brand;
    QString partNumber;
    InventoryCategory category = InventoryCategory::consumables;
    double quantity = 1;
    InventoryUnit unit = InventoryUnit::piece;
    Decimal estimatedUnitPrice;
    QString currency = QStringLiteral("GBP");
    QString supplier;
    QString notes;
    ShoppingPriority priority = ShoppingPriority::normal;
    std::optional<QUuid> linkedInventoryItemID;
    bool isPurchased = false;
    std::optional<QDateTime> purchasedDate;
    QDateTime createdDate;
    QDateTime updatedDate;

    DulvoShoppingListItemSnapshot() = default;
    explicit DulvoShoppingListItemSnapshot(const ShoppingListItem &item);
    json::Value toJson() const;
    // A missing createdDate takes Clock::now(), read once.
    static DulvoShoppingListItemSnapshot fromJson(const json::Value &v, const QString &path);
    static std::unique_ptr<snapshot::Frame> frame(QString path, snapshot::Done<DulvoShoppingListItemSnapshot> done);
    bool operator==(const DulvoShoppingListItemSnapshot &) const = default;
};

struct DulvoPlannedMaintenanceSnapshot {
    QUuid id;
    QString title;
    MaintenanceCategory category = MaintenanceCategory::other;
    ShoppingPriority priority = ShoppingPriority::normal;
    std::optional<QDateTime> dueDate;
    qint64 dueMileage = 0;
    Decimal estimatedCost;
    QString currency = QStringLiteral("GBP");
    PerformedBy performedBy = PerformedBy::diy;
    QString workshopName;
    QString notes;
    QStringList jobs;
    bool isDone = false;
    std::optional<QDateTime> doneDate;
    std::optional<QUuid> linkedMaintenanceEventID;
    QDateTime createdDate;
    QDateTime updatedDate;

    DulvoPlannedMaintenanceSnapshot() = default;
    explicit DulvoPlannedMaintenanceSnapshot(const PlannedMaintenance &plan);
    json::Value toJson() const;
    // A missing createdDate takes Clock::now(), read once.
    static DulvoPlannedMaintenanceSnapshot fromJson(const json::Value &v, const QString &path);
    static std::unique_ptr<snapshot::Frame> frame(QString path, snapshot::Done<DulvoPlannedMaintenanceSnapshot> done);
    bool operator==(const DulvoPlannedMaintenanceSnapshot &) const = default;
};

// ---- Vehicles ----------------------------------------------------------------------
//
// The backup archive and the companion messages each have a vehicle snapshot of
// their own (they differ in the keys they must have); both are a
// VehicleIdentity and a VehicleRecordSnapshots with the vehicle's id, and
// share the key table below.

// A vehicle's eight record lists.
struct VehicleRecordSnapshots {
    std::vector<DulvoDiagnosticReadingSnapshot> readings;
    std::vector<DulvoOBDSessionSnapshot> obdSessions;
    std::vector<DulvoFuelEntrySnapshot> fuelEntries;
    std::vector<DulvoMaintenanceSnapshot> maintenance;
    std::vector<DulvoComplianceSnapshot> compliance;
    std::vector<DulvoInventorySnapshot> inventory;
    std::vector<DulvoShoppingListItemSnapshot> shoppingList;
    std::vector<DulvoPlannedMaintenanceSnapshot> plannedMaintenance;

    bool operator==(const VehicleRecordSnapshots &) const = default;
};

// Copies the vehicle's id, its own fields and its records into `s`.
template <class S> void copyVehicle(S &s, const Vehicle &v)
{
    ModelContext *ctx = v.context();
    // What the store keeps until first access (details, photo, receipts,
    // documents, adapter logs) is read for each list in a few queries.
    const auto readPending = [ctx](const auto &records) {
        if (ctx)
            ctx->readPending(records);
    };
    readPending(std::vector<const Vehicle *>{&v});
    s.id = v.id();
    static_cast<VehicleIdentity &>(s) = VehicleIdentity::of(v);
    const auto copy = [&readPending](auto &out, const auto &records) {
        readPending(records);
        out.reserve(records.size());
        for (const auto *r : records)
            out.emplace_back(*r);
    };
    copy(s.readings, v.diagnosticReadings());
    copy(s.obdSessions, v.obdSessions());
    copy(s.fuelEntries, v.fuelEntries());
    copy(s.maintenance, v.maintenanceEvents());
    copy(s.compliance, v.complianceRecords());
    copy(s.inventory, v.inventoryItems());
    copy(s.shoppingList, v.shoppingListItems());
    copy(s.plannedMaintenance, v.plannedMaintenance());
}

namespace snapshot {

// One of the vehicle's own fields (a VehicleIdentity member), as a member of
// the snapshot type S.
template <class S, class T> constexpr Field<S, T> own(const char *key, T VehicleIdentity::*member)
{
    return field(key, static_cast<T S::*>(member));
}
// One of the vehicle's record lists (a VehicleRecordSnapshots member), as a
// member of S.
template <class S, class T>
constexpr Field<S, T> list(const char *key, T VehicleRecordSnapshots::*member, KeyRule rule)
{
    return field(key, static_cast<T S::*>(member), rule);
}

// The key table of a vehicle snapshot: its fields, then its eight lists. The
// first two lists follow `listRule`, the other six `laterListRule`.
template <class S> constexpr auto vehicleFields(KeyRule listRule, KeyRule laterListRule)
{
    using I = VehicleIdentity;
    using L = VehicleRecordSnapshots;
    return std::tuple{
        field("id", &S::id), own<S>("make", &I::make), own<S>("model", &I::model), own<S>("trim", &I::trim),
        own<S>("year", &I::year), own<S>("engineCode", &I::engineCode),
        own<S>("engineDisplacementCC", &I::engineDisplacementCC), own<S>("vin", &I::vin),
        own<S>("registrationPlate", &I::registrationPlate), own<S>("transmission", &I::transmission),
        own<S>("colour", &I::colour), own<S>("fuelType", &I::fuelType), own<S>("mileage", &I::mileage),
        own<S>("mileageUnit", &I::mileageUnit), own<S>("purchaseDate", &I::purchaseDate),
        own<S>("purchaseMileage", &I::purchaseMileage), own<S>("purchasePrice", &I::purchasePrice),
        own<S>("purchaseCurrency", &I::purchaseCurrency), own<S>("photoData", &I::photoData),
        list<S>("readings", &L::readings, listRule), list<S>("obdSessions", &L::obdSessions, listRule),
        list<S>("fuelEntries", &L::fuelEntries, laterListRule), list<S>("maintenance", &L::maintenance, laterListRule),
        list<S>("compliance", &L::compliance, laterListRule), list<S>("inventory", &L::inventory, laterListRule),
        list<S>("shoppingList", &L::shoppingList, laterListRule),
        list<S>("plannedMaintenance", &L::plannedMaintenance, laterListRule)};
}

} // namespace snapshot
} // namespace dulvo
