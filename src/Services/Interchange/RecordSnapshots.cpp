/*
 * Copies stored records into plain snapshot values and codes those values to and from JSON. Each
 * constructor takes its values through the record's getters, with dates going through at() or
 * optAt(), and turns owned usages into nested snapshots. A Layout specialisation for each type
 * then pairs JSON keys with member pointers and rules for absent keys. The macro at the end
 * defines toJson(), fromJson() and frame() from that one table, so writing, reading a parsed value
 * and reading from a stream cannot drift apart. The tables have to stand before the macro's uses,
 * which instantiate the coding templates with them.
 */
#include "Services/Interchange/RecordSnapshots.h"

#include "Services/Interchange/SnapshotStream.h"

#include <QTimeZone>

namespace dulvo {

// ---- From the records -------------------------------------------------------------

namespace {

// A record's date as a snapshot carries it: the stored moment in UTC, as a
// date read from a document is, rather than in the clock's zone (a snapshot
// only compares and writes the moment, and a date in the local zone costs a
// look-up in the system's zone data per value). Null as the record's getter
// gives it.
QDateTime at(const Record &r, int f)
{
    // Built on the first call and kept, so copying many records does not construct a zone per
    // date. The test below is on the optional and not on the number: a stored 0 is a real moment,
    // 1970-01-01 00:00 UTC, and only a missing moment gives a null QDateTime.
    static const QTimeZone kUtc = QTimeZone::utc();
    const std::optional<qint64> ms = r.moment(f);
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms, kUtc) : QDateTime();
}

// For dates whose absence is itself a state, such as a job that is not done yet. Assigning at()
// straight to an optional member would give an optional that holds a null QDateTime, so
// has_value() would be true for a date that was never set.
std::optional<QDateTime> optAt(const Record &r, int f)
{
    // The explicit optional type is needed because a bare QDateTime and std::nullopt have no
    // common type for the conditional operator.
    return r.moment(f) ? std::optional<QDateTime>(at(r, f)) : std::nullopt;
}

} // namespace

// Members are copied in the initialiser list; the link to the item is left to the body because it
// may be absent.
DulvoInventoryUsageSnapshot::DulvoInventoryUsageSnapshot(const InventoryUsage &u)
    : id(u.id()), date(at(u, InventoryUsage::F_date)), quantityUsed(u.quantityUsed()), mileage(u.mileage()), note(u.note())
{
    // Only the item's id is kept, so the snapshot does not depend on the item object staying
    // alive. A usage without an item leaves itemID as nullopt.
    if (const InventoryItem *item = u.item())
        itemID = item->id();
}

// Takes every usage of the event, including those that also draw on an inventory item; the item's
// own snapshot leaves these out.
DulvoMaintenanceSnapshot::DulvoMaintenanceSnapshot(const MaintenanceEvent &e)
    : id(e.id()), date(at(e, MaintenanceEvent::F_date)), mileage(e.mileage()), category(e.category()),
      eventDescription(e.eventDescription()), laborHours(e.laborHours()), cost(e.cost()),
      currency(e.currency()), performedBy(e.performedBy()), workshopName(e.workshopName()), notes(e.notes()),
      jobs(e.jobs()), status(e.status()), receiptData(e.receiptData()), updatedDate(at(e, MaintenanceEvent::F_updatedDate)),
      garageID(e.garageID()), createdDate(at(e, MaintenanceEvent::F_createdDate))
{
    // The pointers are dereferenced untested, so usages() must hold no nulls. Their order is kept,
    // and it counts: the defaulted operator== compares the vectors element by element.
    for (const InventoryUsage *u : e.usages())
        usages.emplace_back(*u);
}

// createdDate is optional because a document may lack it. Built from a record it always holds a
// value, since at() returns a plain QDateTime.
DulvoComplianceSnapshot::DulvoComplianceSnapshot(const ComplianceRecord &c)
    : id(c.id()), type(c.type()), provider(c.provider()), policyNumber(c.policyNumber()), cost(c.cost()),
      currency(c.currency()), startDate(at(c, ComplianceRecord::F_startDate)), expiryDate(at(c, ComplianceRecord::F_expiryDate)),
      reminderDays(c.reminderDays()), notes(c.notes()), documentData(c.documentData()),
      paymentSchedule(c.paymentSchedule()), installmentDayOfMonth(c.installmentDayOfMonth()),
      paymentReminderDays(c.paymentReminderDays()), updatedDate(at(c, ComplianceRecord::F_updatedDate)), createdDate(at(c, ComplianceRecord::F_createdDate))
{
}

// The item's quantity is copied as stored; it is not worked out from the usages.
DulvoInventorySnapshot::DulvoInventorySnapshot(const InventoryItem &i)
    : id(i.id()), name(i.name()), brand(i.brand()), partNumber(i.partNumber()), category(i.category()),
      quantity(i.quantity()), unit(i.unit()), unitPrice(i.unitPrice()), currency(i.currency()),
      purchaseDate(at(i, InventoryItem::F_purchaseDate)), supplier(i.supplier()), notes(i.notes()),
      lowStockThreshold(i.lowStockThreshold()), packSize(i.packSize()), updatedDate(at(i, InventoryItem::F_updatedDate)),
      createdDate(at(i, InventoryItem::F_createdDate))
{
    // A usage with a maintenance event travels inside that event's snapshot, so copying it here
    // too would carry it twice. Of three usages, two of them made by maintenance, just the third
    // lands in this list.
    for (const InventoryUsage *u : i.usages())
        if (!u->maintenanceEvent())
            usages.emplace_back(*u);
}

// condition and conditionEmpty are both derived from the same optional and must stay in step. No
// stored condition gives unspecified with conditionEmpty true; a stored unspecified gives the same
// condition with conditionEmpty false. Without the flag the two cases could not be told apart
// after a restore.
DulvoDiagnosticReadingSnapshot::DulvoDiagnosticReadingSnapshot(const DiagnosticReading &d)
    : id(d.id()), sessionID(d.sessionID()), date(at(d, DiagnosticReading::F_date)), mileage(d.mileage()), kind(d.kind()),
      component(d.component()), value(d.value()), unit(d.unit()),
      condition(d.condition().value_or(DiagnosticCondition::unspecified)), status(d.status()),
      bulbType(d.bulbType()), ambientTemperatureC(d.ambientTemperatureC()), notes(d.notes()),
      updatedDate(at(d, DiagnosticReading::F_updatedDate)), createdDate(at(d, DiagnosticReading::F_createdDate)), conditionEmpty(!d.condition())
{
}

// The measured values are optional doubles, so a sensor that gave nothing stays distinct from one
// that read 0. When a whole vehicle is copied, copyVehicle() loads the pending adapter logs for
// the list before this constructor asks for rawLog.
DulvoOBDSessionSnapshot::DulvoOBDSessionSnapshot(const OBDSession &o)
    : id(o.id()), date(at(o, OBDSession::F_date)), mileage(o.mileage()), adapter(o.adapter()), connection(o.connection()),
      endpoint(o.endpoint()), vin(o.vin()), controlModuleVoltage(o.controlModuleVoltage()), rpm(o.rpm()),
      coolantTemperatureC(o.coolantTemperatureC()), intakeTemperatureC(o.intakeTemperatureC()),
      vehicleSpeedKPH(o.vehicleSpeedKPH()), engineLoadPercent(o.engineLoadPercent()),
      throttlePositionPercent(o.throttlePositionPercent()), barometricPressureKPA(o.barometricPressureKPA()),
      gpsSpeedKPH(o.gpsSpeedKPH()), triggerLabel(o.triggerLabel()), vinMatchStatus(o.vinMatchStatus()),
      dtcCodes(o.dtcCodes()), rawLog(o.rawLog()), notes(o.notes()), updatedDate(at(o, OBDSession::F_updatedDate)),
      createdDate(at(o, OBDSession::F_createdDate))
{
}

// C++ initialises members in the order they are declared, whatever the order written here, so keep
// this list in the struct's order; mileageEstimated comes last in both.
DulvoFuelEntrySnapshot::DulvoFuelEntrySnapshot(const FuelEntry &f)
    : id(f.id()), date(at(f, FuelEntry::F_date)), mileage(f.mileage()), liters(f.liters()), cost(f.cost()),
      currency(f.currency()), fuelGrade(f.fuelGrade()), station(f.station()), isFullTank(f.isFullTank()),
      receiptData(f.receiptData()), updatedDate(at(f, FuelEntry::F_updatedDate)), createdDate(at(f, FuelEntry::F_createdDate)),
      mileageEstimated(f.mileageEstimated())
{
}

// purchasedDate goes through optAt() so that an item without one gets nullopt. isPurchased is
// copied separately, and nothing here makes the two agree.
DulvoShoppingListItemSnapshot::DulvoShoppingListItemSnapshot(const ShoppingListItem &i)
    : id(i.id()), name(i.name()), brand(i.brand()), partNumber(i.partNumber()), category(i.category()),
      quantity(i.quantity()), unit(i.unit()), estimatedUnitPrice(i.estimatedUnitPrice()), currency(i.currency()),
      supplier(i.supplier()), notes(i.notes()), priority(i.priority()),
      linkedInventoryItemID(i.linkedInventoryItemID()), isPurchased(i.isPurchased()),
      purchasedDate(optAt(i, ShoppingListItem::F_purchasedDate)), createdDate(at(i, ShoppingListItem::F_createdDate)), updatedDate(at(i, ShoppingListItem::F_updatedDate))
{
}

// dueDate and doneDate may each be absent and go through optAt(); the created and updated dates
// are plain members and go through at(). The resulting event is held by id alone.
DulvoPlannedMaintenanceSnapshot::DulvoPlannedMaintenanceSnapshot(const PlannedMaintenance &p)
    : id(p.id()), title(p.title()), category(p.category()), priority(p.priority()), dueDate(optAt(p, PlannedMaintenance::F_dueDate)),
      dueMileage(p.dueMileage()), estimatedCost(p.estimatedCost()), currency(p.currency()),
      performedBy(p.performedBy()), workshopName(p.workshopName()), notes(p.notes()), jobs(p.jobs()),
      isDone(p.isDone()), doneDate(optAt(p, PlannedMaintenance::F_doneDate)), linkedMaintenanceEventID(p.linkedMaintenanceEventID()),
      createdDate(at(p, PlannedMaintenance::F_createdDate)), updatedDate(at(p, PlannedMaintenance::F_updatedDate))
{
}

// ---- Keys -------------------------------------------------------------------------
//
// Each table lists the keys in the order they are written and read. Keys a
// companion may leave out are defaulted (the member's initial value) or take
// another date of the record; see KeyRule.

namespace snapshot {

// This table also serves the usages nested in maintenance and inventory snapshots, so a change to
// a key here alters those documents too.
template <> struct Layout<DulvoInventoryUsageSnapshot> {
    using S = DulvoInventoryUsageSnapshot;
    static constexpr RecordType record = RecordType::InventoryUsage;
    static constexpr const char *kind = "part usage";
    // The key is a string apart from the member pointer: renaming a member leaves documents alone,
    // while changing the string changes the format. An optional third argument is either a KeyRule
    // or another member whose value stands in for a missing key.
    static constexpr auto fields = std::tuple{
        field("id", &S::id), field("date", &S::date), field("quantityUsed", &S::quantityUsed),
        field("mileage", &S::mileage), field("note", &S::note), field("itemID", &S::itemID)};
};

template <> struct Layout<DulvoMaintenanceSnapshot> {
    using S = DulvoMaintenanceSnapshot;
    static constexpr RecordType record = RecordType::MaintenanceEvent;
    static constexpr const char *kind = "maintenance record";
    // A document without updatedDate takes the record's own date: an event dated 3 May reads as
    // updated on 3 May. A missing status reads as completed and missing usages as an empty list,
    // the initial values in the struct.
    static constexpr auto fields = std::tuple{
        field("id", &S::id), field("date", &S::date), field("mileage", &S::mileage),
        field("category", &S::category), field("eventDescription", &S::eventDescription),
        field("laborHours", &S::laborHours), field("cost", &S::cost), field("currency", &S::currency),
        field("performedBy", &S::performedBy), field("workshopName", &S::workshopName), field("notes", &S::notes),
        field("jobs", &S::jobs), field("status", &S::status, KeyRule::defaulted),
        field("receiptData", &S::receiptData), field("usages", &S::usages, KeyRule::defaulted),
        field("updatedDate", &S::updatedDate, &S::date), field("garageID", &S::garageID),
        field("createdDate", &S::createdDate)};
};

template <> struct Layout<DulvoComplianceSnapshot> {
    using S = DulvoComplianceSnapshot;
    static constexpr RecordType record = RecordType::ComplianceRecord;
    static constexpr const char *kind = "compliance record";
    // A compliance record has no plain date member, so startDate stands in for a missing
    // updatedDate.
    static constexpr auto fields = std::tuple{
        field("id", &S::id), field("type", &S::type), field("provider", &S::provider),
        field("policyNumber", &S::policyNumber), field("cost", &S::cost), field("currency", &S::currency),
        field("startDate", &S::startDate), field("expiryDate", &S::expiryDate),
        field("reminderDays", &S::reminderDays), field("notes", &S::notes), field("documentData", &S::documentData),
        field("paymentSchedule", &S::paymentSchedule), field("installmentDayOfMonth", &S::installmentDayOfMonth),
        field("paymentReminderDays", &S::paymentReminderDays), field("updatedDate", &S::updatedDate, &S::startDate),
        field("createdDate", &S::createdDate)};
};

template <> struct Layout<DulvoInventorySnapshot> {
    using S = DulvoInventorySnapshot;
    static constexpr RecordType record = RecordType::InventoryItem;
    static constexpr const char *kind = "inventory item";
    // Its own usages, those of no maintenance record, as its editor shows them.
    static QString label(const QString &key)
    {
        // Any other key gives a null string, meaning this table has no special label for it.
        return key == QLatin1String("usages") ? QStringLiteral("Usage history") : QString();
    }
    // purchaseDate stands in for a missing updatedDate. The usages key is written only when the
    // list has entries, so an item without loose usages produces a document with no trace of it.
    static constexpr auto fields = std::tuple{
        field("id", &S::id), field("name", &S::name), field("brand", &S::brand),
        field("partNumber", &S::partNumber), field("category", &S::category), field("quantity", &S::quantity),
        field("unit", &S::unit), field("unitPrice", &S::unitPrice), field("currency", &S::currency),
        field("purchaseDate", &S::purchaseDate), field("supplier", &S::supplier), field("notes", &S::notes),
        field("lowStockThreshold", &S::lowStockThreshold), field("packSize", &S::packSize, KeyRule::defaulted),
        field("updatedDate", &S::updatedDate, &S::purchaseDate), field("createdDate", &S::createdDate),
        field("usages", &S::usages, KeyRule::writtenWhenSet)};
};

template <> struct Layout<DulvoDiagnosticReadingSnapshot> {
    using S = DulvoDiagnosticReadingSnapshot;
    static constexpr RecordType record = RecordType::DiagnosticReading;
    // This is the name of the record type; the reading's own kind is the separate member S::kind
    // used in the table below.
    static constexpr const char *kind = "diagnostic reading";
    static constexpr auto fields = std::tuple{
        field("id", &S::id), field("sessionID", &S::sessionID), field("date", &S::date),
        field("mileage", &S::mileage), field("kind", &S::kind), field("component", &S::component),
        field("value", &S::value), field("unit", &S::unit), field("condition", &S::condition, KeyRule::defaulted),
        field("status", &S::status), field("bulbType", &S::bulbType),
        field("ambientTemperatureC", &S::ambientTemperatureC), field("notes", &S::notes),
        field("updatedDate", &S::updatedDate, &S::date), field("createdDate", &S::createdDate),
        field("conditionEmpty", &S::conditionEmpty, KeyRule::writtenWhenSet)};
    // What a reading of its kind in its unit can measure, as its editor and
    // the store's save check hold it.
    static void check(const ObjectReader &r, const S &s)
    {
        // The limits depend on kind, unit and value together, so the check needs the whole
        // snapshot and not one field at a time. An empty string means no problem; otherwise the
        // failure is reported against the value key.
        if (const QString problem = bounds::readingProblem(s.kind, s.unit, s.value); !problem.isEmpty())
            r.failBound("value", problem);
    }
};

template <> struct Layout<DulvoOBDSessionSnapshot> {
    using S = DulvoOBDSessionSnapshot;
    static constexpr RecordType record = RecordType::OBDSession;
    static constexpr const char *kind = "OBD session";
    // Missing triggerLabel and vinMatchStatus keys read as empty strings, their initial values.
    static constexpr auto fields = std::tuple{
        field("id", &S::id), field("date", &S::date), field("mileage", &S::mileage),
        field("adapter", &S::adapter), field("connection", &S::connection), field("endpoint", &S::endpoint),
        field("vin", &S::vin), field("controlModuleVoltage", &S::controlModuleVoltage), field("rpm", &S::rpm),
        field("coolantTemperatureC", &S::coolantTemperatureC), field("intakeTemperatureC", &S::intakeTemperatureC),
        field("vehicleSpeedKPH", &S::vehicleSpeedKPH), field("engineLoadPercent", &S::engineLoadPercent),
        field("throttlePositionPercent", &S::throttlePositionPercent),
        field("barometricPressureKPA", &S::barometricPressureKPA), field("gpsSpeedKPH", &S::gpsSpeedKPH),
        field("triggerLabel", &S::triggerLabel, KeyRule::defaulted),
        field("vinMatchStatus", &S::vinMatchStatus, KeyRule::defaulted), field("dtcCodes", &S::dtcCodes),
        field("rawLog", &S::rawLog), field("notes", &S::notes), field("updatedDate", &S::updatedDate, &S::date),
        field("createdDate", &S::createdDate)};
};

template <> struct Layout<DulvoFuelEntrySnapshot> {
    using S = DulvoFuelEntrySnapshot;
    static constexpr RecordType record = RecordType::FuelEntry;
    static constexpr const char *kind = "fuel entry";
    // A missing mileageEstimated reads as false, so the mileage counts as not estimated.
    static constexpr auto fields = std::tuple{
        field("id", &S::id), field("date", &S::date), field("mileage", &S::mileage),
        field("liters", &S::liters), field("cost", &S::cost), field("currency", &S::currency),
        field("fuelGrade", &S::fuelGrade), field("station", &S::station), field("isFullTank", &S::isFullTank),
        field("receiptData", &S::receiptData), field("updatedDate", &S::updatedDate, &S::date),
        field("createdDate", &S::createdDate), field("mileageEstimated", &S::mileageEstimated, KeyRule::defaulted)};
};

template <> struct Layout<DulvoShoppingListItemSnapshot> {
    using S = DulvoShoppingListItemSnapshot;
    static constexpr RecordType record = RecordType::ShoppingListItem;
    static constexpr const char *kind = "shopping list item";
    // The defaults are the struct's initial values, so changing one there changes how shorter
    // documents read: a missing quantity becomes 1, not 0, and a missing category becomes
    // consumables. With both dates missing, createdDate takes the current time and updatedDate
    // takes createdDate, so the two are equal.
    static constexpr auto fields = std::tuple{
        field("id", &S::id), field("name", &S::name), field("brand", &S::brand, KeyRule::defaulted),
        field("partNumber", &S::partNumber, KeyRule::defaulted), field("category", &S::category, KeyRule::defaulted),
        field("quantity", &S::quantity, KeyRule::defaulted), field("unit", &S::unit, KeyRule::defaulted),
        field("estimatedUnitPrice", &S::estimatedUnitPrice, KeyRule::defaulted),
        field("currency", &S::currency, KeyRule::defaulted), field("supplier", &S::supplier, KeyRule::defaulted),
        field("notes", &S::notes, KeyRule::defaulted), field("priority", &S::priority, KeyRule::defaulted),
        field("linkedInventoryItemID", &S::linkedInventoryItemID),
        field("isPurchased", &S::isPurchased, KeyRule::defaulted), field("purchasedDate", &S::purchasedDate),
        field("createdDate", &S::createdDate, KeyRule::nowWhenMissing),
        field("updatedDate", &S::updatedDate, &S::createdDate)};
};

template <> struct Layout<DulvoPlannedMaintenanceSnapshot> {
    using S = DulvoPlannedMaintenanceSnapshot;
    static constexpr RecordType record = RecordType::PlannedMaintenance;
    static constexpr const char *kind = "planned job";
    static constexpr auto fields = std::tuple{
        field("id", &S::id), field("title", &S::title), field("category", &S::category, KeyRule::defaulted),
        field("priority", &S::priority, KeyRule::defaulted), field("dueDate", &S::dueDate),
        field("dueMileage", &S::dueMileage, KeyRule::defaulted),
        field("estimatedCost", &S::estimatedCost, KeyRule::defaulted),
        field("currency", &S::currency, KeyRule::defaulted), field("performedBy", &S::performedBy, KeyRule::defaulted),
        field("workshopName", &S::workshopName, KeyRule::defaulted), field("notes", &S::notes, KeyRule::defaulted),
        field("jobs", &S::jobs, KeyRule::defaulted), field("isDone", &S::isDone, KeyRule::defaulted),
        field("doneDate", &S::doneDate), field("linkedMaintenanceEventID", &S::linkedMaintenanceEventID),
        field("createdDate", &S::createdDate, KeyRule::nowWhenMissing),
        field("updatedDate", &S::updatedDate, &S::createdDate)};
};

} // namespace snapshot

// Every type above is written and read by its table.
#define DULVO_CODED_BY_LAYOUT(S)                                                                               \
    json::Value S::toJson() const { return snapshot::encode(*this); }                                          \
    S S::fromJson(const json::Value &v, const QString &path) { return snapshot::decode<S>(v, path); }          \
    std::unique_ptr<snapshot::Frame> S::frame(QString path, snapshot::Done<S> done)                            \
    {                                                                                                          \
        return std::make_unique<snapshot::ObjectFrame<S>>(std::move(path), std::move(done));                   \
    }

// A new snapshot type needs both a Layout above and a line here; without the line its declared
// toJson(), fromJson() and frame() have no definition and fail at link time. frame() moves the
// path and the callback into the new frame, which the caller then owns.
DULVO_CODED_BY_LAYOUT(DulvoInventoryUsageSnapshot)
DULVO_CODED_BY_LAYOUT(DulvoMaintenanceSnapshot)
DULVO_CODED_BY_LAYOUT(DulvoComplianceSnapshot)
DULVO_CODED_BY_LAYOUT(DulvoInventorySnapshot)
DULVO_CODED_BY_LAYOUT(DulvoDiagnosticReadingSnapshot)
DULVO_CODED_BY_LAYOUT(DulvoOBDSessionSnapshot)
DULVO_CODED_BY_LAYOUT(DulvoFuelEntrySnapshot)
DULVO_CODED_BY_LAYOUT(DulvoShoppingListItemSnapshot)
DULVO_CODED_BY_LAYOUT(DulvoPlannedMaintenanceSnapshot)

#undef DULVO_CODED_BY_LAYOUT

} // namespace dulvo
