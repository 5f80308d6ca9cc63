#include "Services/Interchange/RecordSnapshots.h"

#include "Platform/Clock.h"

namespace dulvo {

using snapshot::ObjectReader;
using snapshot::ObjectWriter;

namespace {

QString named(const char *kind, const QUuid &id)
{
    return QLatin1String(kind) + QLatin1Char(' ') + QString::fromStdString(snapshot::uuidText(id));
}

} // namespace

// ---- Usage ------------------------------------------------------------------------

DulvoInventoryUsageSnapshot::DulvoInventoryUsageSnapshot(const InventoryUsage &u)
    : id(u.id()), date(u.date()), quantityUsed(u.quantityUsed()), mileage(u.mileage()), note(u.note())
{
    if (const InventoryItem *item = u.item())
        itemID = item->id();
}

json::Value DulvoInventoryUsageSnapshot::toJson() const
{
    ObjectWriter w(named("part usage", id));
    w.uuid("id", id);
    w.date("date", date);
    w.number("quantityUsed", quantityUsed);
    w.integer("mileage", mileage);
    w.text("note", note);
    w.optUuid("itemID", itemID);
    return w.take();
}

DulvoInventoryUsageSnapshot DulvoInventoryUsageSnapshot::fromJson(const json::Value &v, const QString &path)
{
    const ObjectReader r(v, path);
    DulvoInventoryUsageSnapshot s;
    s.id = r.uuid("id");
    s.date = r.date("date");
    s.quantityUsed = r.number("quantityUsed");
    s.mileage = r.integer("mileage");
    s.note = r.text("note");
    s.itemID = r.optUuid("itemID");
    return s;
}

// ---- Maintenance ------------------------------------------------------------------

DulvoMaintenanceSnapshot::DulvoMaintenanceSnapshot(const MaintenanceEvent &e)
    : id(e.id()), date(e.date()), mileage(e.mileage()), category(e.category()),
      eventDescription(e.eventDescription()), laborHours(e.laborHours()), cost(e.cost()),
      currency(e.currency()), performedBy(e.performedBy()), workshopName(e.workshopName()), notes(e.notes()),
      jobs(e.jobs()), status(e.status()), receiptData(e.receiptData()), updatedDate(e.updatedDate()),
      garageID(e.garageID()), createdDate(e.createdDate())
{
    for (const InventoryUsage *u : e.usages())
        usages.emplace_back(*u);
}

json::Value DulvoMaintenanceSnapshot::toJson() const
{
    ObjectWriter w(named("maintenance record", id));
    w.uuid("id", id);
    w.date("date", date);
    w.integer("mileage", mileage);
    w.enumeration("category", category);
    w.text("eventDescription", eventDescription);
    w.number("laborHours", laborHours);
    w.decimal("cost", cost);
    w.text("currency", currency);
    w.enumeration("performedBy", performedBy);
    w.text("workshopName", workshopName);
    w.text("notes", notes);
    w.texts("jobs", jobs);
    w.enumeration("status", status);
    w.optBytes("receiptData", receiptData);
    w.value("usages", snapshot::writeArray(usages));
    w.date("updatedDate", updatedDate);
    w.optUuid("garageID", garageID);
    w.optDate("createdDate", createdDate);
    return w.take();
}

DulvoMaintenanceSnapshot DulvoMaintenanceSnapshot::fromJson(const json::Value &v, const QString &path)
{
    const ObjectReader r(v, path);
    DulvoMaintenanceSnapshot s;
    s.id = r.uuid("id");
    s.date = r.date("date");
    s.mileage = r.integer("mileage");
    s.category = r.enumeration<MaintenanceCategory>("category");
    s.eventDescription = r.text("eventDescription");
    s.laborHours = r.number("laborHours");
    s.cost = r.decimal("cost");
    s.currency = r.text("currency");
    s.performedBy = r.enumeration<PerformedBy>("performedBy");
    s.workshopName = r.text("workshopName");
    s.notes = r.text("notes");
    s.jobs = r.texts("jobs");
    s.status = r.optEnumeration<MaintenanceEventStatus>("status").value_or(MaintenanceEventStatus::completed);
    s.receiptData = r.optBytes("receiptData");
    if (const auto *items = r.optArray("usages"))
        s.usages = snapshot::readArray<DulvoInventoryUsageSnapshot>(*items, r, "usages",
                                                                    DulvoInventoryUsageSnapshot::fromJson);
    s.updatedDate = r.optDate("updatedDate").value_or(s.date);
    s.garageID = r.optUuid("garageID");
    s.createdDate = r.optDate("createdDate");
    return s;
}

// ---- Compliance -------------------------------------------------------------------

DulvoComplianceSnapshot::DulvoComplianceSnapshot(const ComplianceRecord &c)
    : id(c.id()), type(c.type()), provider(c.provider()), policyNumber(c.policyNumber()), cost(c.cost()),
      currency(c.currency()), startDate(c.startDate()), expiryDate(c.expiryDate()),
      reminderDays(c.reminderDays()), notes(c.notes()), documentData(c.documentData()),
      paymentSchedule(c.paymentSchedule()), installmentDayOfMonth(c.installmentDayOfMonth()),
      paymentReminderDays(c.paymentReminderDays()), updatedDate(c.updatedDate()), createdDate(c.createdDate())
{
}

json::Value DulvoComplianceSnapshot::toJson() const
{
    ObjectWriter w(named("compliance record", id));
    w.uuid("id", id);
    w.enumeration("type", type);
    w.text("provider", provider);
    w.text("policyNumber", policyNumber);
    w.decimal("cost", cost);
    w.text("currency", currency);
    w.date("startDate", startDate);
    w.date("expiryDate", expiryDate);
    w.integer("reminderDays", reminderDays);
    w.text("notes", notes);
    w.optBytes("documentData", documentData);
    w.optEnumeration("paymentSchedule", paymentSchedule);
    w.optInteger("installmentDayOfMonth", installmentDayOfMonth);
    w.optInteger("paymentReminderDays", paymentReminderDays);
    w.date("updatedDate", updatedDate);
    w.optDate("createdDate", createdDate);
    return w.take();
}

DulvoComplianceSnapshot DulvoComplianceSnapshot::fromJson(const json::Value &v, const QString &path)
{
    const ObjectReader r(v, path);
    DulvoComplianceSnapshot s;
    s.id = r.uuid("id");
    s.type = r.enumeration<ComplianceType>("type");
    s.provider = r.text("provider");
    s.policyNumber = r.text("policyNumber");
    s.cost = r.decimal("cost");
    s.currency = r.text("currency");
    s.startDate = r.date("startDate");
    s.expiryDate = r.date("expiryDate");
    s.reminderDays = r.integer("reminderDays");
    s.notes = r.text("notes");
    s.documentData = r.optBytes("documentData");
    s.paymentSchedule = r.optEnumeration<PaymentSchedule>("paymentSchedule");
    s.installmentDayOfMonth = r.optInteger("installmentDayOfMonth");
    s.paymentReminderDays = r.optInteger("paymentReminderDays");
    s.updatedDate = r.optDate("updatedDate").value_or(s.startDate);
    s.createdDate = r.optDate("createdDate");
    return s;
}

// ---- Inventory --------------------------------------------------------------------

DulvoInventorySnapshot::DulvoInventorySnapshot(const InventoryItem &i)
    : id(i.id()), name(i.name()), brand(i.brand()), partNumber(i.partNumber()), category(i.category()),
      quantity(i.quantity()), unit(i.unit()), unitPrice(i.unitPrice()), currency(i.currency()),
      purchaseDate(i.purchaseDate()), supplier(i.supplier()), notes(i.notes()),
      lowStockThreshold(i.lowStockThreshold()), packSize(i.packSize()), updatedDate(i.updatedDate()),
      createdDate(i.createdDate())
{
    for (const InventoryUsage *u : i.usages())
        if (!u->maintenanceEvent())
            usages.emplace_back(*u);
}

json::Value DulvoInventorySnapshot::toJson() const
{
    ObjectWriter w(named("inventory item", id));
    w.uuid("id", id);
    w.text("name", name);
    w.text("brand", brand);
    w.text("partNumber", partNumber);
    w.enumeration("category", category);
    w.number("quantity", quantity);
    w.enumeration("unit", unit);
    w.decimal("unitPrice", unitPrice);
    w.text("currency", currency);
    w.date("purchaseDate", purchaseDate);
    w.text("supplier", supplier);
    w.text("notes", notes);
    w.number("lowStockThreshold", lowStockThreshold);
    w.number("packSize", packSize);
    w.date("updatedDate", updatedDate);
    w.optDate("createdDate", createdDate);
    if (!usages.empty())
        w.value("usages", snapshot::writeArray(usages));
    return w.take();
}

DulvoInventorySnapshot DulvoInventorySnapshot::fromJson(const json::Value &v, const QString &path)
{
    const ObjectReader r(v, path);
    DulvoInventorySnapshot s;
    s.id = r.uuid("id");
    s.name = r.text("name");
    s.brand = r.text("brand");
    s.partNumber = r.text("partNumber");
    s.category = r.enumeration<InventoryCategory>("category");
    s.quantity = r.number("quantity");
    s.unit = r.enumeration<InventoryUnit>("unit");
    s.unitPrice = r.decimal("unitPrice");
    s.currency = r.text("currency");
    s.purchaseDate = r.date("purchaseDate");
    s.supplier = r.text("supplier");
    s.notes = r.text("notes");
    s.lowStockThreshold = r.number("lowStockThreshold");
    s.packSize = r.optNumber("packSize").value_or(0);
    s.updatedDate = r.optDate("updatedDate").value_or(s.purchaseDate);
    s.createdDate = r.optDate("createdDate");
    if (const auto *items = r.optArray("usages"))
        s.usages = snapshot::readArray<DulvoInventoryUsageSnapshot>(*items, r, "usages",
                                                                    DulvoInventoryUsageSnapshot::fromJson);
    return s;
}

// ---- Diagnostic reading -----------------------------------------------------------

DulvoDiagnosticReadingSnapshot::DulvoDiagnosticReadingSnapshot(const DiagnosticReading &d)
    : id(d.id()), sessionID(d.sessionID()), date(d.date()), mileage(d.mileage()), kind(d.kind()),
      component(d.component()), value(d.value()), unit(d.unit()),
      condition(d.condition().value_or(DiagnosticCondition::unspecified)), status(d.status()),
      bulbType(d.bulbType()), ambientTemperatureC(d.ambientTemperatureC()), notes(d.notes()),
      updatedDate(d.updatedDate()), createdDate(d.createdDate()), conditionEmpty(!d.condition())
{
}

json::Value DulvoDiagnosticReadingSnapshot::toJson() const
{
    ObjectWriter w(named("diagnostic reading", id));
    w.uuid("id", id);
    w.optUuid("sessionID", sessionID);
    w.date("date", date);
    w.integer("mileage", mileage);
    w.enumeration("kind", kind);
    w.enumeration("component", component);
    w.optNumber("value", value);
    w.enumeration("unit", unit);
    w.enumeration("condition", condition);
    w.enumeration("status", status);
    w.text("bulbType", bulbType);
    w.optNumber("ambientTemperatureC", ambientTemperatureC);
    w.text("notes", notes);
    w.date("updatedDate", updatedDate);
    w.optDate("createdDate", createdDate);
    if (conditionEmpty)
        w.boolean("conditionEmpty", true);
    return w.take();
}

DulvoDiagnosticReadingSnapshot DulvoDiagnosticReadingSnapshot::fromJson(const json::Value &v, const QString &path)
{
    const ObjectReader r(v, path);
    DulvoDiagnosticReadingSnapshot s;
    s.id = r.uuid("id");
    s.sessionID = r.optUuid("sessionID");
    s.date = r.date("date");
    s.mileage = r.integer("mileage");
    s.kind = r.enumeration<DiagnosticReadingKind>("kind");
    s.component = r.enumeration<DiagnosticComponent>("component");
    s.value = r.optNumber("value");
    s.unit = r.enumeration<DiagnosticUnit>("unit");
    s.condition = r.optEnumeration<DiagnosticCondition>("condition").value_or(DiagnosticCondition::unspecified);
    s.status = r.enumeration<DiagnosticStatus>("status");
    s.bulbType = r.text("bulbType");
    s.ambientTemperatureC = r.optNumber("ambientTemperatureC");
    s.notes = r.text("notes");
    s.updatedDate = r.optDate("updatedDate").value_or(s.date);
    s.createdDate = r.optDate("createdDate");
    s.conditionEmpty = r.optBoolean("conditionEmpty").value_or(false);
    return s;
}

// ---- OBD session ------------------------------------------------------------------

DulvoOBDSessionSnapshot::DulvoOBDSessionSnapshot(const OBDSession &o)
    : id(o.id()), date(o.date()), mileage(o.mileage()), adapter(o.adapter()), connection(o.connection()),
      endpoint(o.endpoint()), vin(o.vin()), controlModuleVoltage(o.controlModuleVoltage()), rpm(o.rpm()),
      coolantTemperatureC(o.coolantTemperatureC()), intakeTemperatureC(o.intakeTemperatureC()),
      vehicleSpeedKPH(o.vehicleSpeedKPH()), engineLoadPercent(o.engineLoadPercent()),
      throttlePositionPercent(o.throttlePositionPercent()), barometricPressureKPA(o.barometricPressureKPA()),
      gpsSpeedKPH(o.gpsSpeedKPH()), triggerLabel(o.triggerLabel()), vinMatchStatus(o.vinMatchStatus()),
      dtcCodes(o.dtcCodes()), rawLog(o.rawLog()), notes(o.notes()), updatedDate(o.updatedDate()),
      createdDate(o.createdDate())
{
}

json::Value DulvoOBDSessionSnapshot::toJson() const
{
    ObjectWriter w(named("OBD session", id));
    w.uuid("id", id);
    w.date("date", date);
    w.integer("mileage", mileage);
    w.enumeration("adapter", adapter);
    w.enumeration("connection", connection);
    w.text("endpoint", endpoint);
    w.text("vin", vin);
    w.optNumber("controlModuleVoltage", controlModuleVoltage);
    w.optNumber("rpm", rpm);
    w.optNumber("coolantTemperatureC", coolantTemperatureC);
    w.optNumber("intakeTemperatureC", intakeTemperatureC);
    w.optNumber("vehicleSpeedKPH", vehicleSpeedKPH);
    w.optNumber("engineLoadPercent", engineLoadPercent);
    w.optNumber("throttlePositionPercent", throttlePositionPercent);
    w.optNumber("barometricPressureKPA", barometricPressureKPA);
    w.optNumber("gpsSpeedKPH", gpsSpeedKPH);
    w.text("triggerLabel", triggerLabel);
    w.text("vinMatchStatus", vinMatchStatus);
    w.texts("dtcCodes", dtcCodes);
    w.text("rawLog", rawLog);
    w.text("notes", notes);
    w.date("updatedDate", updatedDate);
    w.optDate("createdDate", createdDate);
    return w.take();
}

DulvoOBDSessionSnapshot DulvoOBDSessionSnapshot::fromJson(const json::Value &v, const QString &path)
{
    const ObjectReader r(v, path);
    DulvoOBDSessionSnapshot s;
    s.id = r.uuid("id");
    s.date = r.date("date");
    s.mileage = r.integer("mileage");
    s.adapter = r.enumeration<OBDAdapterType>("adapter");
    s.connection = r.enumeration<OBDConnectionType>("connection");
    s.endpoint = r.text("endpoint");
    s.vin = r.text("vin");
    s.controlModuleVoltage = r.optNumber("controlModuleVoltage");
    s.rpm = r.optNumber("rpm");
    s.coolantTemperatureC = r.optNumber("coolantTemperatureC");
    s.intakeTemperatureC = r.optNumber("intakeTemperatureC");
    s.vehicleSpeedKPH = r.optNumber("vehicleSpeedKPH");
    s.engineLoadPercent = r.optNumber("engineLoadPercent");
    s.throttlePositionPercent = r.optNumber("throttlePositionPercent");
    s.barometricPressureKPA = r.optNumber("barometricPressureKPA");
    s.gpsSpeedKPH = r.optNumber("gpsSpeedKPH");
    s.triggerLabel = r.optText("triggerLabel").value_or(QString());
    s.vinMatchStatus = r.optText("vinMatchStatus").value_or(QString());
    s.dtcCodes = r.texts("dtcCodes");
    s.rawLog = r.text("rawLog");
    s.notes = r.text("notes");
    s.updatedDate = r.optDate("updatedDate").value_or(s.date);
    s.createdDate = r.optDate("createdDate");
    return s;
}

// ---- Fuel entry -------------------------------------------------------------------

DulvoFuelEntrySnapshot::DulvoFuelEntrySnapshot(const FuelEntry &f)
    : id(f.id()), date(f.date()), mileage(f.mileage()), liters(f.liters()), cost(f.cost()),
      currency(f.currency()), fuelGrade(f.fuelGrade()), station(f.station()), isFullTank(f.isFullTank()),
      receiptData(f.receiptData()), updatedDate(f.updatedDate()), createdDate(f.createdDate()),
      mileageEstimated(f.mileageEstimated())
{
}

json::Value DulvoFuelEntrySnapshot::toJson() const
{
    ObjectWriter w(named("fuel entry", id));
    w.uuid("id", id);
    w.date("date", date);
    w.integer("mileage", mileage);
    w.number("liters", liters);
    w.decimal("cost", cost);
    w.text("currency", currency);
    w.text("fuelGrade", fuelGrade);
    w.text("station", station);
    w.boolean("isFullTank", isFullTank);
    w.optBytes("receiptData", receiptData);
    w.date("updatedDate", updatedDate);
    w.optDate("createdDate", createdDate);
    w.boolean("mileageEstimated", mileageEstimated);
    return w.take();
}

DulvoFuelEntrySnapshot DulvoFuelEntrySnapshot::fromJson(const json::Value &v, const QString &path)
{
    const ObjectReader r(v, path);
    DulvoFuelEntrySnapshot s;
    s.id = r.uuid("id");
    s.date = r.date("date");
    s.mileage = r.integer("mileage");
    s.liters = r.number("liters");
    s.cost = r.decimal("cost");
    s.currency = r.text("currency");
    s.fuelGrade = r.text("fuelGrade");
    s.station = r.text("station");
    s.isFullTank = r.boolean("isFullTank");
    s.receiptData = r.optBytes("receiptData");
    s.updatedDate = r.optDate("updatedDate").value_or(s.date);
    s.createdDate = r.optDate("createdDate");
    s.mileageEstimated = r.optBoolean("mileageEstimated").value_or(false);
    return s;
}

// ---- Shopping list item -----------------------------------------------------------

DulvoShoppingListItemSnapshot::DulvoShoppingListItemSnapshot(const ShoppingListItem &i)
    : id(i.id()), name(i.name()), brand(i.brand()), partNumber(i.partNumber()), category(i.category()),
      quantity(i.quantity()), unit(i.unit()), estimatedUnitPrice(i.estimatedUnitPrice()), currency(i.currency()),
      supplier(i.supplier()), notes(i.notes()), priority(i.priority()),
      linkedInventoryItemID(i.linkedInventoryItemID()), isPurchased(i.isPurchased()),
      purchasedDate(i.purchasedDate()), createdDate(i.createdDate()), updatedDate(i.updatedDate())
{
}

json::Value DulvoShoppingListItemSnapshot::toJson() const
{
    ObjectWriter w(named("shopping list item", id));
    w.uuid("id", id);
    w.text("name", name);
    w.text("brand", brand);
    w.text("partNumber", partNumber);
    w.enumeration("category", category);
    w.number("quantity", quantity);
    w.enumeration("unit", unit);
    w.decimal("estimatedUnitPrice", estimatedUnitPrice);
    w.text("currency", currency);
    w.text("supplier", supplier);
    w.text("notes", notes);
    w.enumeration("priority", priority);
    w.optUuid("linkedInventoryItemID", linkedInventoryItemID);
    w.boolean("isPurchased", isPurchased);
    w.optDate("purchasedDate", purchasedDate);
    w.date("createdDate", createdDate);
    w.date("updatedDate", updatedDate);
    return w.take();
}

DulvoShoppingListItemSnapshot DulvoShoppingListItemSnapshot::fromJson(const json::Value &v, const QString &path)
{
    const ObjectReader r(v, path);
    DulvoShoppingListItemSnapshot s;
    s.id = r.uuid("id");
    s.name = r.text("name");
    s.brand = r.optText("brand").value_or(QString());
    s.partNumber = r.optText("partNumber").value_or(QString());
    s.category = r.optEnumeration<InventoryCategory>("category").value_or(InventoryCategory::consumables);
    s.quantity = r.optNumber("quantity").value_or(1);
    s.unit = r.optEnumeration<InventoryUnit>("unit").value_or(InventoryUnit::piece);
    s.estimatedUnitPrice = r.optDecimal("estimatedUnitPrice").value_or(Decimal());
    s.currency = r.optText("currency").value_or(QStringLiteral("GBP"));
    s.supplier = r.optText("supplier").value_or(QString());
    s.notes = r.optText("notes").value_or(QString());
    s.priority = r.optEnumeration<ShoppingPriority>("priority").value_or(ShoppingPriority::normal);
    s.linkedInventoryItemID = r.optUuid("linkedInventoryItemID");
    s.isPurchased = r.optBoolean("isPurchased").value_or(false);
    s.purchasedDate = r.optDate("purchasedDate");
    const auto created = r.optDate("createdDate");
    s.createdDate = created ? *created : Clock::now();
    s.updatedDate = r.optDate("updatedDate").value_or(s.createdDate);
    return s;
}

// ---- Planned job ------------------------------------------------------------------

DulvoPlannedMaintenanceSnapshot::DulvoPlannedMaintenanceSnapshot(const PlannedMaintenance &p)
    : id(p.id()), title(p.title()), category(p.category()), priority(p.priority()), dueDate(p.dueDate()),
      dueMileage(p.dueMileage()), estimatedCost(p.estimatedCost()), currency(p.currency()),
      performedBy(p.performedBy()), workshopName(p.workshopName()), notes(p.notes()), jobs(p.jobs()),
      isDone(p.isDone()), doneDate(p.doneDate()), linkedMaintenanceEventID(p.linkedMaintenanceEventID()),
      createdDate(p.createdDate()), updatedDate(p.updatedDate())
{
}

json::Value DulvoPlannedMaintenanceSnapshot::toJson() const
{
    ObjectWriter w(named("planned job", id));
    w.uuid("id", id);
    w.text("title", title);
    w.enumeration("category", category);
    w.enumeration("priority", priority);
    w.optDate("dueDate", dueDate);
    w.integer("dueMileage", dueMileage);
    w.decimal("estimatedCost", estimatedCost);
    w.text("currency", currency);
    w.enumeration("performedBy", performedBy);
    w.text("workshopName", workshopName);
    w.text("notes", notes);
    w.texts("jobs", jobs);
    w.boolean("isDone", isDone);
    w.optDate("doneDate", doneDate);
    w.optUuid("linkedMaintenanceEventID", linkedMaintenanceEventID);
    w.date("createdDate", createdDate);
    w.date("updatedDate", updatedDate);
    return w.take();
}

DulvoPlannedMaintenanceSnapshot DulvoPlannedMaintenanceSnapshot::fromJson(const json::Value &v,
                                                                          const QString &path)
{
    const ObjectReader r(v, path);
    DulvoPlannedMaintenanceSnapshot s;
    s.id = r.uuid("id");
    s.title = r.text("title");
    s.category = r.optEnumeration<MaintenanceCategory>("category").value_or(MaintenanceCategory::other);
    s.priority = r.optEnumeration<ShoppingPriority>("priority").value_or(ShoppingPriority::normal);
    s.dueDate = r.optDate("dueDate");
    s.dueMileage = r.optInteger("dueMileage").value_or(0);
    s.estimatedCost = r.optDecimal("estimatedCost").value_or(Decimal());
    s.currency = r.optText("currency").value_or(QStringLiteral("GBP"));
    s.performedBy = r.optEnumeration<PerformedBy>("performedBy").value_or(PerformedBy::diy);
    s.workshopName = r.optText("workshopName").value_or(QString());
    s.notes = r.optText("notes").value_or(QString());
    s.jobs = r.optTexts("jobs").value_or(QStringList());
    s.isDone = r.optBoolean("isDone").value_or(false);
    s.doneDate = r.optDate("doneDate");
    s.linkedMaintenanceEventID = r.optUuid("linkedMaintenanceEventID");
    const auto created = r.optDate("createdDate");
    s.createdDate = created ? *created : Clock::now();
    s.updatedDate = r.optDate("updatedDate").value_or(s.createdDate);
    return s;
}

} // namespace dulvo
