// Store schema of the ten record types: field order, store columns, kinds and
// defaults. The store engine creates, migrates, loads and saves by these tables.

#include "Models/Enums.h"
#include "Models/Record.h"

#include <array>

namespace dulvo {

namespace {

using K = FieldKind;

template <class E> FieldSpec enumField(const char *name, E def)
{
    FieldSpec f{name, name, K::Enum};
    f.defaultValue = Value(static_cast<qint64>(def));
    f.enumRaw = EnumTraits<E>::raw.data();
    f.enumCount = static_cast<int>(EnumTraits<E>::raw.size());
    return f;
}

template <class E> FieldSpec optEnumField(const char *name)
{
    FieldSpec f{name, name, K::OptEnum, DefaultKind::Absent};
    f.enumRaw = EnumTraits<E>::raw.data();
    f.enumCount = static_cast<int>(EnumTraits<E>::raw.size());
    return f;
}

FieldSpec idField() { return {"id", "id", K::Uuid, DefaultKind::NewUuid}; }
FieldSpec text(const char *n, const char *def = "") { return {n, n, K::Text, DefaultKind::Fixed, Value(QString::fromLatin1(def))}; }
FieldSpec integer(const char *n, qint64 def = 0) { return {n, n, K::Int, DefaultKind::Fixed, Value(def)}; }
FieldSpec dbl(const char *n, double def = 0) { return {n, n, K::Double, DefaultKind::Fixed, Value(def)}; }
FieldSpec boolean(const char *n, bool def) { return {n, n, K::Bool, DefaultKind::Fixed, Value(def)}; }
FieldSpec decimal(const char *n) { return {n, n, K::Decimal, DefaultKind::Fixed, Value(Decimal())}; }
FieldSpec now(const char *n) { return {n, n, K::DateTime, DefaultKind::Now}; }
FieldSpec blob(const char *n) { return {n, n, K::Blob, DefaultKind::Absent}; }
FieldSpec list(const char *n) { return {n, n, K::StringList, DefaultKind::Fixed, Value(QStringList())}; }
FieldSpec optUuid(const char *n) { return {n, n, K::OptUuid, DefaultKind::Absent}; }
FieldSpec optText(const char *n, const char *def) { return {n, n, K::OptText, DefaultKind::Fixed, Value(QString::fromLatin1(def))}; }
FieldSpec optInt(const char *n) { return {n, n, K::OptInt, DefaultKind::Absent}; }
FieldSpec optDouble(const char *n) { return {n, n, K::OptDouble, DefaultKind::Absent}; }
FieldSpec optDate(const char *n) { return {n, n, K::OptDateTime, DefaultKind::Absent}; }
FieldSpec link(const char *n, RecordType target, int inverse)
{
    FieldSpec f{n, n, K::Link, DefaultKind::Absent};
    f.linkTarget = target;
    f.inverseCollection = inverse;
    return f;
}
FieldSpec deferred(FieldSpec f)
{
    f.deferred = true;
    return f;
}
FieldSpec detail(FieldSpec f)
{
    f.detail = true;
    return f;
}
FieldSpec renamed(FieldSpec f, const char *column)
{
    f.column = column;
    return f;
}

std::array<TypeSpec, kRecordTypeCount> buildSchema()
{
    using RT = RecordType;
    std::array<TypeSpec, kRecordTypeCount> s;

    s[0] = {RT::Vehicle, "Vehicle",
            // The sidebar lists every vehicle by make, model, year and
            // mileage, newest purchase first; the rest is read per vehicle.
            {idField(), renamed(text("make"), "manufacturer"), text("model"), detail(text("trim")),
             integer("year", 2000), detail(text("engineCode")), detail(integer("engineDisplacementCC")),
             detail(text("vin")), detail(text("registrationPlate")),
             detail(enumField("transmission", Transmission::manual)), detail(text("colour")),
             detail(enumField("fuelType", FuelType::petrol)), renamed(integer("mileage"), "currentMileage"),
             enumField("mileageUnit", MileageUnit::miles), now("purchaseDate"),
             detail(integer("purchaseMileage")), detail(decimal("purchasePrice")),
             detail(text("purchaseCurrency", "GBP")), detail(now("createdDate")), detail(now("updatedDate")),
             blob("photoData")},
            {{"maintenanceEvents", RT::MaintenanceEvent, 17},
             {"fuelEntries", RT::FuelEntry, 13},
             {"inventoryItems", RT::InventoryItem, 16},
             {"complianceRecords", RT::ComplianceRecord, 16},
             {"diagnosticReadings", RT::DiagnosticReading, 15},
             {"obdSessions", RT::OBDSession, 23},
             {"shoppingListItems", RT::ShoppingListItem, 17},
             {"plannedMaintenance", RT::PlannedMaintenance, 17}}};

    s[1] = {RT::MaintenanceEvent, "MaintenanceEvent",
            {idField(), now("date"), integer("mileage"),
             enumField("category", MaintenanceCategory::other), text("eventDescription"),
             dbl("laborHours"), decimal("cost"), text("currency", "GBP"),
             enumField("performedBy", PerformedBy::diy), text("workshopName"), optUuid("garageID"),
             text("notes"), blob("receiptData"), list("jobs"),
             optText("statusRawValue", "completed"), now("createdDate"), now("updatedDate"),
             link("vehicle", RT::Vehicle, 0)},
            {{"usages", RT::InventoryUsage, 6}}};

    s[2] = {RT::FuelEntry, "FuelEntry",
            {idField(), now("date"), integer("mileage"), dbl("liters"), decimal("cost"),
             text("currency", "GBP"), text("fuelGrade"), text("station"),
             boolean("isFullTank", true), blob("receiptData"), boolean("mileageEstimated", false),
             now("createdDate"), now("updatedDate"), link("vehicle", RT::Vehicle, 1)},
            {}};

    s[3] = {RT::InventoryItem, "InventoryItem",
            {idField(), text("name"), text("brand"), text("partNumber"),
             enumField("category", InventoryCategory::consumables), dbl("quantity"),
             enumField("unit", InventoryUnit::piece), decimal("unitPrice"),
             text("currency", "GBP"), now("purchaseDate"), text("supplier"), text("notes"),
             dbl("lowStockThreshold"), dbl("packSize"), now("createdDate"), now("updatedDate"),
             link("vehicle", RT::Vehicle, 2)},
            {{"usages", RT::InventoryUsage, 5}}};

    s[4] = {RT::InventoryUsage, "InventoryUsage",
            {idField(), now("date"), dbl("quantityUsed"), integer("mileage"), text("note"),
             link("item", RT::InventoryItem, 0), link("maintenanceEvent", RT::MaintenanceEvent, 0)},
            {},
            false};

    s[5] = {RT::ComplianceRecord, "ComplianceRecord",
            {idField(), enumField("type", ComplianceType::mot), text("provider"),
             text("policyNumber"), decimal("cost"), text("currency", "GBP"), now("startDate"),
             now("expiryDate"), integer("reminderDays", 30), text("notes"), blob("documentData"),
             optEnumField<PaymentSchedule>("paymentSchedule"), optInt("installmentDayOfMonth"),
             optInt("paymentReminderDays"), now("createdDate"), now("updatedDate"),
             link("vehicle", RT::Vehicle, 3)},
            {}};

    s[6] = {RT::DiagnosticReading, "DiagnosticReading",
            {idField(), optUuid("sessionID"), now("date"), integer("mileage"),
             enumField("kind", DiagnosticReadingKind::tirePressure),
             enumField("component", DiagnosticComponent::tireFrontLeft), optDouble("value"),
             enumField("unit", DiagnosticUnit::psi),
             optEnumField<DiagnosticCondition>("condition"),
             enumField("status", DiagnosticStatus::notChecked), text("bulbType"),
             optDouble("ambientTemperatureC"), text("notes"), now("createdDate"),
             now("updatedDate"), link("vehicle", RT::Vehicle, 4)},
            {}};

    s[7] = {RT::OBDSession, "OBDSession",
            {idField(), now("date"), integer("mileage"),
             enumField("adapter", OBDAdapterType::elm327),
             enumField("connection", OBDConnectionType::bluetoothLE), text("endpoint"),
             text("vin"), optDouble("controlModuleVoltage"), optDouble("rpm"),
             optDouble("coolantTemperatureC"), optDouble("intakeTemperatureC"),
             optDouble("vehicleSpeedKPH"), optDouble("engineLoadPercent"),
             optDouble("throttlePositionPercent"), optDouble("barometricPressureKPA"),
             optDouble("gpsSpeedKPH"), text("triggerLabel"), text("vinMatchStatus"),
             list("dtcCodes"), deferred(text("rawLog")), text("notes"), now("createdDate"),
             now("updatedDate"), link("vehicle", RT::Vehicle, 5)},
            {}};

    s[8] = {RT::ShoppingListItem, "ShoppingListItem",
            {idField(), text("name"), text("brand"), text("partNumber"),
             enumField("category", InventoryCategory::consumables), dbl("quantity", 1),
             enumField("unit", InventoryUnit::piece), decimal("estimatedUnitPrice"),
             text("currency", "GBP"), text("supplier"), text("notes"),
             enumField("priority", ShoppingPriority::normal), optUuid("linkedInventoryItemID"),
             boolean("isPurchased", false), optDate("purchasedDate"), now("createdDate"),
             now("updatedDate"), link("vehicle", RT::Vehicle, 6)},
            {}};

    s[9] = {RT::PlannedMaintenance, "PlannedMaintenance",
            {idField(), text("title"), enumField("category", MaintenanceCategory::other),
             enumField("priority", ShoppingPriority::normal), optDate("dueDate"),
             integer("dueMileage"), decimal("estimatedCost"), text("currency", "GBP"),
             enumField("performedBy", PerformedBy::diy), text("workshopName"), text("notes"),
             list("jobs"), boolean("isDone", false), optDate("doneDate"),
             optUuid("linkedMaintenanceEventID"), now("createdDate"), now("updatedDate"),
             link("vehicle", RT::Vehicle, 7)},
            {}};
    return s;
}

} // namespace

const TypeSpec &typeSpec(RecordType t)
{
    static const std::array<TypeSpec, kRecordTypeCount> schema = buildSchema();
    return schema[static_cast<int>(t)];
}

} // namespace dulvo
