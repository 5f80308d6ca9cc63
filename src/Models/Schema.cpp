// Store schema of the ten record types: field order, store columns, kinds and
// defaults. The store engine creates, migrates, loads and saves by these tables;
// below them, the SQL tables, indexes and row counts made from them, and the
// migration of a store written by an older version.

#include "Models/Enums.h"
#include "Models/ModelContext.h"
#include "Models/RecordBase.h"
#include "Models/RecordTypes.h"
#include "Models/RepeatedIds.h"
#include "Models/StoreSql.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <sqlite3.h>

#include <array>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>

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
// Bounds beyond the defaults (a one-line text, a date of the years 1900 to
// 2100, any finite number), and the field's name in messages.
FieldSpec labelled(FieldSpec f, const char *label)
{
    f.bound.label = label;
    return f;
}
FieldSpec ranged(FieldSpec f, bounds::Range range, const char *label = nullptr)
{
    f.bound.range = range;
    if (label)
        f.bound.label = label;
    return f;
}
FieldSpec longText(FieldSpec f, qsizetype limit = bounds::kLongText)
{
    f.bound.textLimit = limit;
    return f;
}
FieldSpec photo(FieldSpec f)
{
    f.bound.photo = true;
    f.bound.label = "Photo";
    return f;
}

// A type's fields and collections, as many as its class declares.
template <class R, std::size_t N> std::vector<FieldSpec> fieldsOf(FieldSpec (&&fields)[N])
{
    static_assert(N == R::kFieldCount, "the schema lists each field of the class");
    return {std::make_move_iterator(fields), std::make_move_iterator(fields + N)};
}
template <class R, std::size_t N> std::vector<CollectionSpec> collectionsOf(const CollectionSpec (&collections)[N])
{
    static_assert(N == R::kCollectionCount, "the schema lists each collection of the class");
    return {collections, collections + N};
}
template <class R> std::vector<CollectionSpec> collectionsOf()
{
    static_assert(R::kCollectionCount == 0, "the schema lists each collection of the class");
    return {};
}

std::array<TypeSpec, kRecordTypeCount> buildSchema()
{
    using RT = RecordType;
    std::array<TypeSpec, kRecordTypeCount> s;

    s[0] = {RT::Vehicle, "Vehicle",
            // The sidebar lists every vehicle by make, model, year and
            // mileage, newest purchase first; the rest is read per vehicle.
            fieldsOf<Vehicle>({
                idField(), renamed(text("make"), "manufacturer"), text("model"),
                detail(labelled(text("trim"), "Trim")),
                ranged(integer("year", 2000), bounds::kYear), detail(labelled(text("engineCode"), "Engine code")),
                detail(ranged(integer("engineDisplacementCC"), bounds::kDisplacement, "Displacement")),
                detail(labelled(text("vin"), "VIN")), detail(labelled(text("registrationPlate"), "Registration")),
                detail(enumField("transmission", Transmission::manual)), detail(text("colour")),
                detail(enumField("fuelType", FuelType::petrol)),
                renamed(ranged(integer("mileage"), bounds::kMileage), "currentMileage"),
                enumField("mileageUnit", MileageUnit::miles), now("purchaseDate"),
                detail(ranged(integer("purchaseMileage"), bounds::kMileage)),
                detail(ranged(decimal("purchasePrice"), bounds::kAmount)),
                detail(labelled(text("purchaseCurrency", "GBP"), "Currency")), detail(now("createdDate")),
                detail(now("updatedDate")),
                photo(blob("photoData"))}),
            collectionsOf<Vehicle>({
                {"maintenanceEvents", RT::MaintenanceEvent, MaintenanceEvent::F_vehicle},
                {"fuelEntries", RT::FuelEntry, FuelEntry::F_vehicle},
                {"inventoryItems", RT::InventoryItem, InventoryItem::F_vehicle},
                {"complianceRecords", RT::ComplianceRecord, ComplianceRecord::F_vehicle},
                {"diagnosticReadings", RT::DiagnosticReading, DiagnosticReading::F_vehicle},
                {"obdSessions", RT::OBDSession, OBDSession::F_vehicle},
                {"shoppingListItems", RT::ShoppingListItem, ShoppingListItem::F_vehicle},
                {"plannedMaintenance", RT::PlannedMaintenance, PlannedMaintenance::F_vehicle}})};

    s[1] = {RT::MaintenanceEvent, "MaintenanceEvent",
            fieldsOf<MaintenanceEvent>({
                idField(), now("date"), ranged(integer("mileage"), bounds::kMileage),
                enumField("category", MaintenanceCategory::other),
                longText(labelled(text("eventDescription"), "Additional description")),
                ranged(dbl("laborHours"), bounds::kLabourHours, "Labor hours"),
                ranged(decimal("cost"), bounds::kAmount), text("currency", "GBP"),
                enumField("performedBy", PerformedBy::diy), labelled(text("workshopName"), "Workshop"),
                labelled(optUuid("garageID"), "Garage"),
                longText(text("notes")), blob("receiptData"), list("jobs"),
                labelled(optText("statusRawValue", "completed"), "Status"), now("createdDate"), now("updatedDate"),
                link("vehicle", RT::Vehicle, Vehicle::C_maintenanceEvents)}),
            collectionsOf<MaintenanceEvent>({{"usages", RT::InventoryUsage, InventoryUsage::F_maintenanceEvent}})};

    s[2] = {RT::FuelEntry, "FuelEntry",
            fieldsOf<FuelEntry>({
                idField(), now("date"), ranged(integer("mileage"), bounds::kMileage),
                ranged(dbl("liters"), bounds::kLitres, "Litres"), ranged(decimal("cost"), bounds::kAmount),
                text("currency", "GBP"), text("fuelGrade"), text("station"),
                boolean("isFullTank", true), blob("receiptData"), boolean("mileageEstimated", false),
                now("createdDate"), now("updatedDate"), link("vehicle", RT::Vehicle, Vehicle::C_fuelEntries)}),
            collectionsOf<FuelEntry>()};

    s[3] = {RT::InventoryItem, "InventoryItem",
            fieldsOf<InventoryItem>({
                idField(), text("name"), text("brand"), text("partNumber"),
                enumField("category", InventoryCategory::consumables), ranged(dbl("quantity"), bounds::kQuantity),
                enumField("unit", InventoryUnit::piece), ranged(decimal("unitPrice"), bounds::kAmount),
                text("currency", "GBP"), now("purchaseDate"), text("supplier"), longText(text("notes")),
                ranged(dbl("lowStockThreshold"), bounds::kStockLevel, "Low-stock alert at"),
                ranged(dbl("packSize"), bounds::kQuantity, "Pieces per pack"), now("createdDate"), now("updatedDate"),
                link("vehicle", RT::Vehicle, Vehicle::C_inventoryItems)}),
            collectionsOf<InventoryItem>({{"usages", RT::InventoryUsage, InventoryUsage::F_item}})};

    s[4] = {RT::InventoryUsage, "InventoryUsage",
            fieldsOf<InventoryUsage>({
                idField(), now("date"), ranged(dbl("quantityUsed"), bounds::kQuantity),
                ranged(integer("mileage"), bounds::kMileage), longText(text("note")),
                link("item", RT::InventoryItem, InventoryItem::C_usages),
                link("maintenanceEvent", RT::MaintenanceEvent, MaintenanceEvent::C_usages)}),
            collectionsOf<InventoryUsage>(),
            false};

    s[5] = {RT::ComplianceRecord, "ComplianceRecord",
            fieldsOf<ComplianceRecord>({
                idField(), enumField("type", ComplianceType::mot), text("provider"),
                labelled(text("policyNumber"), "Policy number"), ranged(decimal("cost"), bounds::kAmount),
                text("currency", "GBP"), now("startDate"),
                now("expiryDate"), labelled(integer("reminderDays", 30), "Reminder"), longText(text("notes")),
                blob("documentData"),
                optEnumField<PaymentSchedule>("paymentSchedule"),
                labelled(optInt("installmentDayOfMonth"), "Charged on day"),
                labelled(optInt("paymentReminderDays"), "Payment reminder"), now("createdDate"), now("updatedDate"),
                link("vehicle", RT::Vehicle, Vehicle::C_complianceRecords)}),
            collectionsOf<ComplianceRecord>()};

    s[6] = {RT::DiagnosticReading, "DiagnosticReading",
            fieldsOf<DiagnosticReading>({
                idField(), labelled(optUuid("sessionID"), "OBD session"), now("date"),
                ranged(integer("mileage"), bounds::kMileage),
                enumField("kind", DiagnosticReadingKind::tirePressure),
                enumField("component", DiagnosticComponent::tireFrontLeft),
                ranged(optDouble("value"), bounds::kReadingValue, "Value"),
                enumField("unit", DiagnosticUnit::psi),
                optEnumField<DiagnosticCondition>("condition"),
                enumField("status", DiagnosticStatus::notChecked), text("bulbType"),
                ranged(optDouble("ambientTemperatureC"), bounds::kAmbientC, "Ambient"), longText(text("notes")), now("createdDate"),
                now("updatedDate"), link("vehicle", RT::Vehicle, Vehicle::C_diagnosticReadings)}),
            collectionsOf<DiagnosticReading>()};

    s[7] = {RT::OBDSession, "OBDSession",
            fieldsOf<OBDSession>({
                idField(), now("date"), ranged(integer("mileage"), bounds::kMileage),
                enumField("adapter", OBDAdapterType::elm327),
                enumField("connection", OBDConnectionType::bluetoothLE), text("endpoint"),
                text("vin"), ranged(optDouble("controlModuleVoltage"), bounds::kModuleVoltage, "Voltage"),
                ranged(optDouble("rpm"), bounds::kEngineSpeed, "RPM"),
                ranged(optDouble("coolantTemperatureC"), bounds::kEngineTemperatureC, "Coolant"),
                ranged(optDouble("intakeTemperatureC"), bounds::kEngineTemperatureC, "Intake"),
                ranged(optDouble("vehicleSpeedKPH"), bounds::kRoadSpeed, "Speed"),
                ranged(optDouble("engineLoadPercent"), bounds::kPercent, "Engine Load"),
                ranged(optDouble("throttlePositionPercent"), bounds::kPercent, "Throttle"),
                ranged(optDouble("barometricPressureKPA"), bounds::kBarometricKPa, "Barometric"),
                ranged(optDouble("gpsSpeedKPH"), bounds::kRoadSpeed, "GPS speed"), text("triggerLabel"), text("vinMatchStatus"),
                labelled(list("dtcCodes"), "Trouble codes"),
                deferred(longText(labelled(text("rawLog"), "Raw log"), bounds::kLogText)), longText(text("notes")),
                now("createdDate"),
                now("updatedDate"), link("vehicle", RT::Vehicle, Vehicle::C_obdSessions)}),
            collectionsOf<OBDSession>()};

    s[8] = {RT::ShoppingListItem, "ShoppingListItem",
            fieldsOf<ShoppingListItem>({
                idField(), text("name"), text("brand"), text("partNumber"),
                enumField("category", InventoryCategory::consumables), ranged(dbl("quantity", 1), bounds::kQuantity),
                enumField("unit", InventoryUnit::piece),
                ranged(decimal("estimatedUnitPrice"), bounds::kAmount, "Estimated unit price"),
                text("currency", "GBP"), text("supplier"), longText(text("notes")),
                enumField("priority", ShoppingPriority::normal),
                labelled(optUuid("linkedInventoryItemID"), "Inventory item"),
                boolean("isPurchased", false), optDate("purchasedDate"), now("createdDate"),
                now("updatedDate"), link("vehicle", RT::Vehicle, Vehicle::C_shoppingListItems)}),
            collectionsOf<ShoppingListItem>()};

    s[9] = {RT::PlannedMaintenance, "PlannedMaintenance",
            fieldsOf<PlannedMaintenance>({
                idField(), text("title"), enumField("category", MaintenanceCategory::other),
                enumField("priority", ShoppingPriority::normal), optDate("dueDate"),
                ranged(integer("dueMileage"), bounds::kMileage), ranged(decimal("estimatedCost"), bounds::kAmount),
                text("currency", "GBP"),
                enumField("performedBy", PerformedBy::diy), labelled(text("workshopName"), "Workshop"),
                longText(text("notes")),
                list("jobs"), boolean("isDone", false), optDate("doneDate"),
                labelled(optUuid("linkedMaintenanceEventID"), "Maintenance record"), now("createdDate"),
                now("updatedDate"),
                link("vehicle", RT::Vehicle, Vehicle::C_plannedMaintenance)}),
            collectionsOf<PlannedMaintenance>()};

    // How messages name a record of each type.
    const char *kinds[kRecordTypeCount] = {"vehicle", "maintenance record", "fuel entry", "inventory item",
                                           "part usage", "compliance record", "diagnostic reading",
                                           "OBD session", "shopping list item", "planned job"};
    for (int t = 0; t < kRecordTypeCount; ++t)
        s[std::size_t(t)].kind = kinds[t];
    return s;
}

} // namespace

const TypeSpec &typeSpec(RecordType t)
{
    static const std::array<TypeSpec, kRecordTypeCount> schema = buildSchema();
    return schema[static_cast<int>(t)];
}

// ---- The tables, indexes and row counts, and the migration of older stores ----

using namespace storesql;

namespace {

const char *sqlType(FieldKind k)
{
    switch (k) {
    case FieldKind::Int: case FieldKind::Bool: case FieldKind::DateTime: case FieldKind::OptInt:
    case FieldKind::OptDateTime: case FieldKind::Link:
        return "INTEGER";
    case FieldKind::Double: case FieldKind::OptDouble:
        return "REAL";
    case FieldKind::Blob:
        return "BLOB";
    default:
        return "TEXT";
    }
}

// The SQL default of a column, so a row stored before the column existed reads
// the field's default. Defaults taken at load time (now, a new id) have none.
QByteArray sqlDefault(const FieldSpec &f)
{
    if (f.defaultKind != DefaultKind::Fixed)
        return {};
    const Value &v = f.defaultValue;
    auto text = [](const QString &s) {
        QByteArray b = s.toUtf8();
        b.replace('\'', "''");
        return " DEFAULT '" + b + "'";
    };
    switch (f.kind) {
    case FieldKind::Text: case FieldKind::OptText: return text(std::get<QString>(v));
    case FieldKind::Int: return " DEFAULT " + QByteArray::number(std::get<qint64>(v));
    case FieldKind::Double: return " DEFAULT " + QByteArray::number(std::get<double>(v), 'g', 17);
    case FieldKind::Bool: return std::get<bool>(v) ? " DEFAULT 1" : " DEFAULT 0";
    case FieldKind::Decimal: return text(std::get<Decimal>(v).toString());
    case FieldKind::StringList: return " DEFAULT '[]'";
    case FieldKind::Enum: return text(QString::fromLatin1(f.enumRaw[std::get<qint64>(v)]));
    default: return {};
    }
}

// One text value of a statement without parameters; empty when none.
QByteArray queryText(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        fail(db, "read");
    QByteArray out;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
        out = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(db, "read");
    return out;
}

std::set<QByteArray> columnsOf(sqlite3 *db, const char *table)
{
    std::set<QByteArray> out;
    sqlite3_stmt *st = nullptr;
    const QByteArray info = "PRAGMA table_info(" + quoted(table) + ")";
    if (sqlite3_prepare_v2(db, info.constData(), -1, &st, nullptr) != SQLITE_OK)
        fail(db, "schema");
    while (sqlite3_step(st) == SQLITE_ROW)
        out.insert(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))));
    sqlite3_finalize(st);
    return out;
}

// The column's type, default and, for a link, the owner it must point at.
// Links are checked when a transaction commits, so the order of the writes
// inside one save does not matter, but no row can outlive its owner.
QByteArray columnDefinition(const FieldSpec &f)
{
    QByteArray def = quoted(f.column) + " " + sqlType(f.kind) + sqlDefault(f);
    if (f.kind == FieldKind::Link)
        def += " REFERENCES " + quoted(typeSpec(f.linkTarget).table)
               + "(pk) DEFERRABLE INITIALLY DEFERRED";
    return def;
}

QByteArray tableDefinition(const TypeSpec &s, const QByteArray &name)
{
    // AUTOINCREMENT: a row identifier is never handed out twice, not even
    // after the newest row was deleted.
    QByteArray sql = "CREATE TABLE " + name + " (pk INTEGER PRIMARY KEY AUTOINCREMENT";
    for (const FieldSpec &f : s.fields)
        sql += ", " + columnDefinition(f);
    return sql + ")";
}

QByteArray countTriggerName(const TypeSpec &s, const char *verb)
{
    return QByteArray(s.table) + "_counted_" + verb;
}

// The index a link column is read by.
QByteArray linkIndexName(const TypeSpec &s, const FieldSpec &f)
{
    return QByteArray(s.table) + "_" + f.column;
}

QByteArray listIndexDefinition(const TypeSpec &s)
{
    QByteArray columns = "pk";
    for (const FieldSpec &f : s.fields)
        if (isListed(f))
            columns += ", " + quoted(f.column);
    return "CREATE INDEX IF NOT EXISTS " + quoted(listIndexName(s).constData()) + " ON " + quoted(s.table) + " ("
         + columns + ")";
}

// A digest of the whole schema of a store: every table, index and trigger
// with the SQL that made it (a column added later is in its table's SQL).
// Whether a schema is current follows from this text alone.
QByteArray schemaDigest(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name", -1, &st,
                           nullptr)
        != SQLITE_OK)
        fail(db, "schema");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        for (int i = 0; i < 4; ++i) {
            const QByteArrayView text(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                      sqlite3_column_bytes(st, i));
            const QByteArray length = QByteArray::number(text.size()) + ':'; // no two rows read as one
            hash.addData(length);
            hash.addData(text);
        }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        fail(db, "schema");
    return hash.result();
}

// The schemas this process found current, by digest. Every connection
// reads its store's schema, but checks it column by column only the first
// time that schema is met: the connections after the first to one store
// file (a long write's, a worker's read) cost no more than SQLite's own
// reading of it.
class CurrentSchemas {
public:
    bool contains(const QByteArray &digest)
    {
        const std::lock_guard lock(m_mutex);
        return m_digests.count(digest) != 0;
    }
    void insert(const QByteArray &digest)
    {
        const std::lock_guard lock(m_mutex);
        m_digests.insert(digest);
    }

private:
    std::mutex m_mutex;
    std::set<QByteArray> m_digests;
};

CurrentSchemas &currentSchemas()
{
    static CurrentSchemas schemas;
    return schemas;
}

// One list of a store of an earlier format, read for mendRepeatedIds(): the
// rows of `sql` give pk, identifier, the list they belong to (rows of one list
// come together, in the order the list is kept), and the identifiers of the
// list's owners with their rows (a vehicle, then a maintenance record or an
// inventory item), which are mended before it.
struct StoredList {
    RecordType listed;
    RecordType inner; // the owner within the vehicle, when the list has one
    QByteArray sql;
};

// The identifier a row reads as (stableIdOfRow for one unreadable or nil).
QUuid storedId(sqlite3_stmt *st, int column, const char *table, int keyColumn)
{
    const QByteArrayView text(reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                              sqlite3_column_bytes(st, column));
    const QUuid id = uuidFromText(text);
    return id.isNull() ? stableIdOfRow(table, sqlite3_column_int64(st, keyColumn)) : id;
}

// Gives every record but the first of an identifier in its list an
// identifier of its own (RepeatedIds.h), in the row and in its before-image
// (a long write cut short puts that back at the next start).
void mendList(sqlite3 *db, const StoredList &list)
{
    const TypeSpec &s = typeSpec(list.listed);
    std::vector<std::pair<qint64, QUuid>> renamed;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, list.sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        fail(db, "mend identifiers");
    std::optional<ListIdentifiers> ids;
    qint64 group = -1;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // pk, id, list, vehicle pk, vehicle id, inner owner pk, inner owner id
        if (!ids || sqlite3_column_int64(st, 2) != group) {
            group = sqlite3_column_int64(st, 2);
            if (list.listed == RecordType::Vehicle)
                ids.emplace(listPlace(RecordType::Vehicle));
            else if (list.inner == RecordType::Vehicle)
                ids.emplace(listPlace(list.listed, {{RecordType::Vehicle, storedId(st, 4, "Vehicle", 3)}}));
            else
                ids.emplace(listPlace(list.listed, {{RecordType::Vehicle, storedId(st, 4, "Vehicle", 3)},
                                                    {list.inner, storedId(st, 6, typeSpec(list.inner).table, 5)}}));
        }
        const QUuid id = storedId(st, 1, s.table, 0);
        const QUuid kept = ids->take(id);
        if (kept != id)
            renamed.emplace_back(sqlite3_column_int64(st, 0), kept);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        fail(db, "mend identifiers");
    for (const QByteArray &table : {quoted(s.table), beforeTable(s)}) {
        const QByteArray sql = "UPDATE " + table + " SET id = ?1 WHERE pk = ?2";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            fail(db, "mend identifiers");
        for (const auto &[pk, id] : renamed) {
            const auto text = uuidText(id);
            sqlite3_bind_text(st, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, pk);
            rc = sqlite3_step(st);
            sqlite3_reset(st);
            if (rc != SQLITE_DONE) {
                sqlite3_finalize(st);
                fail(db, "mend identifiers");
            }
        }
        sqlite3_finalize(st);
    }
}

// A store of an earlier format may hold one identifier on two records of one
// list (a backup restored that listed it twice, a companion's records merged
// by an earlier version). The first of each, in the order the list is kept,
// keeps it; each other takes its own, as a restore of the store's backup
// gives it (RepeatedIds.h). The vehicles first, then their records, then the
// parts of those, so each list's place names its owners as they end up. Rows
// stay where they are: the records a renamed one owns stay its own.
void mendRepeatedIds(sqlite3 *db)
{
    const auto linkColumn = [](RecordType type, RecordType target) {
        for (const FieldSpec &f : typeSpec(type).fields)
            if (f.kind == FieldKind::Link && f.linkTarget == target)
                return quoted(f.column);
        return QByteArray();
    };
    const auto table = [](RecordType type) { return quoted(typeSpec(type).table); };
    std::vector<StoredList> lists{
        {RecordType::Vehicle, RecordType::Vehicle, "SELECT pk, id, 0, 0, NULL, 0, NULL FROM \"Vehicle\" ORDER BY pk"}};
    for (int t = 0; t < kRecordTypeCount; ++t) {
        const RecordType type = RecordType(t);
        const QByteArray vehicle = linkColumn(type, RecordType::Vehicle);
        if (type == RecordType::Vehicle || vehicle.isEmpty())
            continue;
        lists.push_back({type, RecordType::Vehicle,
                         "SELECT r.pk, r.id, r." + vehicle + ", v.pk, v.id, 0, NULL FROM " + table(type)
                             + " r JOIN \"Vehicle\" v ON v.pk = r." + vehicle + " ORDER BY r." + vehicle + ", r.pk"});
    }
    // A part used on a maintenance record is listed there; one used on none,
    // by its inventory item.
    const RecordType usage = RecordType::InventoryUsage;
    for (const RecordType owner : {RecordType::MaintenanceEvent, RecordType::InventoryItem}) {
        const QByteArray link = linkColumn(usage, owner);
        const QByteArray onNoRecord =
            owner == RecordType::InventoryItem ? " WHERE u." + linkColumn(usage, RecordType::MaintenanceEvent) + " IS NULL"
                                               : QByteArray();
        lists.push_back({usage, owner,
                         "SELECT u.pk, u.id, u." + link + ", v.pk, v.id, o.pk, o.id FROM " + table(usage) + " u JOIN "
                             + table(owner) + " o ON o.pk = u." + link + " LEFT JOIN \"Vehicle\" v ON v.pk = o."
                             + linkColumn(owner, RecordType::Vehicle) + onNoRecord + " ORDER BY u." + link + ", u.pk"});
    }
    for (const StoredList &list : lists)
        mendList(db, list);
}

} // namespace

bool ModelContainer::schemaIsCurrent() const
{
    std::set<QByteArray> indexes;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT name FROM sqlite_master WHERE type = 'index'", -1, &st, nullptr) != SQLITE_OK)
        fail(m_db, "schema");
    while (sqlite3_step(st) == SQLITE_ROW)
        indexes.insert(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    std::set<QByteArray> triggers;
    if (sqlite3_prepare_v2(m_db, "SELECT name FROM sqlite_master WHERE type = 'trigger'", -1, &st, nullptr) != SQLITE_OK)
        fail(m_db, "schema");
    while (sqlite3_step(st) == SQLITE_ROW)
        triggers.insert(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    if (!columnsOf(m_db, kCountTable).count("lastKey") || !indexes.count(kProvisionalIndex)
        || !columnsOf(m_db, kLongWriteTable).count("writer"))
        return false;
    for (int t = 0; t < kRecordTypeCount; ++t) {
        const TypeSpec &s = typeSpec(RecordType(t));
        if (!triggers.count(countTriggerName(s, "delete")))
            return false;
        if (detailFields(s.type) && !indexes.count(listIndexName(s)))
            return false;
        const std::set<QByteArray> existing = columnsOf(m_db, s.table);
        const std::set<QByteArray> kept = columnsOf(m_db, (QByteArray(s.table) + "_before").constData());
        for (const FieldSpec &f : s.fields) {
            if (!existing.count(QByteArray(f.column)) || !kept.count(QByteArray(f.column)))
                return false;
            if (f.kind == FieldKind::Link && !indexes.count(linkIndexName(s, f)))
                return false;
        }
    }
    return true;
}

void ModelContainer::createSchema()
{
    // Reading first: a store of a newer format, or a file that is not ours,
    // is refused before anything is written to it.
    const int format = queryText(m_db, "PRAGMA user_version").toInt();
    QByteArray digest;
    if (format == kStoreFormat) {
        digest = schemaDigest(m_db);
        if (currentSchemas().contains(digest) && queryText(m_db, "PRAGMA journal_mode").toLower() == "wal")
            return; // a schema found current before: nothing to change
    }
    if (format > kStoreFormat)
        throw StoreError(QStringLiteral(
            "it was written by a newer version of Dulvo (store format %1; this version reads "
            "format %2 and older). It was left unchanged.").arg(format).arg(kStoreFormat));
    const int ours = queryText(m_db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                     "name IN ('Vehicle', 'MaintenanceEvent', 'FuelEntry')").toInt();
    const int tables = queryText(m_db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                                       "AND name NOT LIKE 'sqlite_%'").toInt();
    if (tables > 0 && ours == 0)
        throw StoreError("the file is a database of another program, not a Dulvo store");

    const bool walAlready = queryText(m_db, "PRAGMA journal_mode").toLower() == "wal";
    if (format == kStoreFormat && walAlready && schemaIsCurrent()) {
        // Remembered when no other connection changed the schema meanwhile.
        if (schemaDigest(m_db) == digest)
            currentSchemas().insert(digest);
        return; // nothing to change: no write lock taken
    }

    if (!walAlready)
        exec(m_db, "PRAGMA journal_mode=WAL");
    exec(m_db, "PRAGMA foreign_keys=OFF");
    exec(m_db, "BEGIN IMMEDIATE");
    try {
        const int formatNow = queryText(m_db, "PRAGMA user_version").toInt(); // under the lock
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const TypeSpec &s = typeSpec(RecordType(t));
            std::set<QByteArray> existing = columnsOf(m_db, s.table);
            if (existing.empty()) {
                exec(m_db, tableDefinition(s, quoted(s.table)).constData());
                continue;
            }
            // Add the columns a store written by an older version lacks.
            for (const FieldSpec &f : s.fields) {
                if (existing.count(QByteArray(f.column)))
                    continue;
                const QByteArray alter = "ALTER TABLE " + quoted(s.table) + " ADD COLUMN "
                                         + columnDefinition(f);
                exec(m_db, alter.constData());
            }
        }
        if (formatNow < 1) {
            // Stores of the first format lack checked links and never-reused row
            // identifiers: each table is rebuilt with them, keeping every row.
            // A link to an owner that no longer exists points at nothing.
            for (int t = 0; t < kRecordTypeCount; ++t) {
                const TypeSpec &s = typeSpec(RecordType(t));
                for (const FieldSpec &f : s.fields) {
                    if (f.kind != FieldKind::Link)
                        continue;
                    const QByteArray owner = quoted(typeSpec(f.linkTarget).table);
                    const QByteArray sql = "UPDATE " + quoted(s.table) + " SET " + quoted(f.column)
                        + " = NULL WHERE " + quoted(f.column) + " IS NOT NULL AND "
                        + quoted(f.column) + " NOT IN (SELECT pk FROM " + owner + ")";
                    exec(m_db, sql.constData());
                }
                QByteArray columns = "pk";
                for (const FieldSpec &f : s.fields)
                    columns += ", " + quoted(f.column);
                const QByteArray rebuilt = quoted((QByteArray(s.table) + "_rebuilt").constData());
                exec(m_db, tableDefinition(s, rebuilt).constData());
                exec(m_db, ("INSERT INTO " + rebuilt + " (" + columns + ") SELECT " + columns
                            + " FROM " + quoted(s.table)).constData());
                exec(m_db, ("DROP TABLE " + quoted(s.table)).constData());
                exec(m_db, ("ALTER TABLE " + rebuilt + " RENAME TO " + quoted(s.table)).constData());
            }
        }
        // A vehicle's records (and a record's parts) are read by their link.
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const TypeSpec &s = typeSpec(RecordType(t));
            for (const FieldSpec &f : s.fields) {
                if (f.kind != FieldKind::Link)
                    continue;
                const QByteArray index = "CREATE INDEX IF NOT EXISTS " + quoted(linkIndexName(s, f).constData())
                                         + " ON " + quoted(s.table) + " (" + quoted(f.column) + ")";
                exec(m_db, index.constData());
            }
            if (detailFields(s.type))
                exec(m_db, listIndexDefinition(s).constData());
        }
        exec(m_db, ("CREATE TABLE IF NOT EXISTS " + quoted(kProvisionalTable) + " (writer INTEGER NOT NULL, "
                    "tableName TEXT NOT NULL, afterKey INTEGER NOT NULL, upToKey INTEGER NOT NULL)").constData());
        exec(m_db, ("DROP INDEX IF EXISTS " + quoted(kOldProvisionalIndex)).constData());
        exec(m_db, ("CREATE INDEX IF NOT EXISTS " + quoted(kProvisionalIndex) + " ON " + quoted(kProvisionalTable)
                    + " (tableName, afterKey, upToKey, writer)").constData());
        exec(m_db, ("CREATE TABLE IF NOT EXISTS " + quoted(kLongWriteTable) + " (writer INTEGER PRIMARY KEY)")
                       .constData());
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const TypeSpec &s = typeSpec(RecordType(t));
            exec(m_db, beforeTableDefinition(s).constData());
            const QByteArray name = QByteArray(s.table) + "_before";
            const std::set<QByteArray> existing = columnsOf(m_db, name.constData());
            for (const FieldSpec &f : s.fields)
                if (!existing.count(QByteArray(f.column)))
                    exec(m_db, ("ALTER TABLE " + beforeTable(s) + " ADD COLUMN " + quoted(f.column)).constData());
        }
        if (formatNow < 2)
            mendRepeatedIds(m_db);
        // The row counts, taken once from the tables and kept from then on.
        const QByteArray counts = quoted(kCountTable);
        exec(m_db, ("DROP TABLE IF EXISTS " + counts).constData());
        exec(m_db, ("CREATE TABLE " + counts + " (tableName TEXT PRIMARY KEY, rowCount INTEGER NOT NULL, "
                    "lastKey INTEGER NOT NULL) WITHOUT ROWID").constData());
        for (int t = 0; t < kRecordTypeCount; ++t) {
            const TypeSpec &s = typeSpec(RecordType(t));
            const QByteArray table = quoted(s.table);
            const QByteArray name = "'" + QByteArray(s.table) + "'";
            for (const char *verb : {"insert", "delete"})
                exec(m_db, ("DROP TRIGGER IF EXISTS " + quoted(countTriggerName(s, verb).constData())).constData());
            exec(m_db, ("INSERT INTO " + counts + " (tableName, rowCount, lastKey) SELECT " + name
                        + ", count(*), coalesce((SELECT seq FROM sqlite_sequence WHERE name = " + name
                        + "), 0) FROM " + table).constData());
            exec(m_db, ("CREATE TRIGGER " + quoted(countTriggerName(s, "delete").constData()) + " AFTER DELETE ON "
                        + table + " BEGIN UPDATE " + counts + " SET rowCount = rowCount - 1 WHERE tableName = "
                        + name + "; END").constData());
        }
        exec(m_db, ("PRAGMA user_version=" + QByteArray::number(kStoreFormat)).constData());
        exec(m_db, "COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace dulvo
