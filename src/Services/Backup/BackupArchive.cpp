#include "Services/Backup/BackupArchive.h"

#include <QBuffer>

#include <atomic>
#include <exception>
#include <optional>
#include <thread>

namespace dulvo {

using snapshot::ObjectReader;
using snapshot::ObjectWriter;

DulvoBackupVehicleSnapshot::DulvoBackupVehicleSnapshot(const Vehicle &v)
    : id(v.id()), make(v.make()), model(v.model()), trim(v.trim()), year(v.year()), engineCode(v.engineCode()),
      engineDisplacementCC(v.engineDisplacementCC()), vin(v.vin()), registrationPlate(v.registrationPlate()),
      transmission(v.transmission()), colour(v.colour()), fuelType(v.fuelType()), mileage(v.mileage()),
      mileageUnit(v.mileageUnit()), purchaseDate(v.purchaseDate()), purchaseMileage(v.purchaseMileage()),
      purchasePrice(v.purchasePrice()), purchaseCurrency(v.purchaseCurrency()), photoData(v.photoData()),
      createdDate(v.createdDate()), updatedDate(v.updatedDate())
{
    for (const DiagnosticReading *r : v.diagnosticReadings())
        readings.emplace_back(*r);
    for (const OBDSession *s : v.obdSessions())
        obdSessions.emplace_back(*s);
    for (const FuelEntry *f : v.fuelEntries())
        fuelEntries.emplace_back(*f);
    for (const MaintenanceEvent *e : v.maintenanceEvents())
        maintenance.emplace_back(*e);
    for (const ComplianceRecord *c : v.complianceRecords())
        compliance.emplace_back(*c);
    for (const InventoryItem *i : v.inventoryItems())
        inventory.emplace_back(*i);
    for (const ShoppingListItem *s : v.shoppingListItems())
        shoppingList.emplace_back(*s);
    for (const PlannedMaintenance *p : v.plannedMaintenance())
        plannedMaintenance.emplace_back(*p);
}

qint64 DulvoBackupVehicleSnapshot::recordCount() const
{
    return qint64(readings.size() + obdSessions.size() + fuelEntries.size() + maintenance.size()
                  + compliance.size() + inventory.size() + shoppingList.size() + plannedMaintenance.size());
}

json::Value DulvoBackupVehicleSnapshot::toJson() const
{
    ObjectWriter w(QStringLiteral("vehicle %1").arg(QString::fromStdString(snapshot::uuidText(id))));
    w.uuid("id", id);
    w.text("make", make);
    w.text("model", model);
    w.text("trim", trim);
    w.integer("year", year);
    w.text("engineCode", engineCode);
    w.integer("engineDisplacementCC", engineDisplacementCC);
    w.text("vin", vin);
    w.text("registrationPlate", registrationPlate);
    w.enumeration("transmission", transmission);
    w.text("colour", colour);
    w.enumeration("fuelType", fuelType);
    w.integer("mileage", mileage);
    w.enumeration("mileageUnit", mileageUnit);
    w.date("purchaseDate", purchaseDate);
    w.integer("purchaseMileage", purchaseMileage);
    w.decimal("purchasePrice", purchasePrice);
    w.text("purchaseCurrency", purchaseCurrency);
    w.optBytes("photoData", photoData);
    w.value("readings", snapshot::writeArray(readings));
    w.value("obdSessions", snapshot::writeArray(obdSessions));
    w.value("fuelEntries", snapshot::writeArray(fuelEntries));
    w.value("maintenance", snapshot::writeArray(maintenance));
    w.value("compliance", snapshot::writeArray(compliance));
    w.value("inventory", snapshot::writeArray(inventory));
    w.value("shoppingList", snapshot::writeArray(shoppingList));
    w.value("plannedMaintenance", snapshot::writeArray(plannedMaintenance));
    w.optDate("createdDate", createdDate);
    w.optDate("updatedDate", updatedDate);
    return w.take();
}

DulvoBackupVehicleSnapshot DulvoBackupVehicleSnapshot::fromJson(const json::Value &v, const QString &path)
{
    const ObjectReader r(v, path);
    DulvoBackupVehicleSnapshot s;
    s.id = r.uuid("id");
    s.make = r.text("make");
    s.model = r.text("model");
    s.trim = r.text("trim");
    s.year = r.integer("year");
    s.engineCode = r.text("engineCode");
    s.engineDisplacementCC = r.integer("engineDisplacementCC");
    s.vin = r.text("vin");
    s.registrationPlate = r.text("registrationPlate");
    s.transmission = r.enumeration<Transmission>("transmission");
    s.colour = r.text("colour");
    s.fuelType = r.enumeration<FuelType>("fuelType");
    s.mileage = r.integer("mileage");
    s.mileageUnit = r.enumeration<MileageUnit>("mileageUnit");
    s.purchaseDate = r.date("purchaseDate");
    s.purchaseMileage = r.integer("purchaseMileage");
    s.purchasePrice = r.decimal("purchasePrice");
    s.purchaseCurrency = r.text("purchaseCurrency");
    s.photoData = r.optBytes("photoData");
    s.readings = snapshot::readArray<DulvoDiagnosticReadingSnapshot>(r.array("readings"), r, "readings",
                                                                     DulvoDiagnosticReadingSnapshot::fromJson);
    s.obdSessions = snapshot::readArray<DulvoOBDSessionSnapshot>(r.array("obdSessions"), r, "obdSessions",
                                                                 DulvoOBDSessionSnapshot::fromJson);
    s.fuelEntries = snapshot::readArray<DulvoFuelEntrySnapshot>(r.array("fuelEntries"), r, "fuelEntries",
                                                                DulvoFuelEntrySnapshot::fromJson);
    s.maintenance = snapshot::readArray<DulvoMaintenanceSnapshot>(r.array("maintenance"), r, "maintenance",
                                                                  DulvoMaintenanceSnapshot::fromJson);
    s.compliance = snapshot::readArray<DulvoComplianceSnapshot>(r.array("compliance"), r, "compliance",
                                                                DulvoComplianceSnapshot::fromJson);
    s.inventory = snapshot::readArray<DulvoInventorySnapshot>(r.array("inventory"), r, "inventory",
                                                              DulvoInventorySnapshot::fromJson);
    s.shoppingList = snapshot::readArray<DulvoShoppingListItemSnapshot>(r.array("shoppingList"), r, "shoppingList",
                                                                        DulvoShoppingListItemSnapshot::fromJson);
    s.plannedMaintenance = snapshot::readArray<DulvoPlannedMaintenanceSnapshot>(
        r.array("plannedMaintenance"), r, "plannedMaintenance", DulvoPlannedMaintenanceSnapshot::fromJson);
    s.createdDate = r.optDate("createdDate");
    s.updatedDate = r.optDate("updatedDate");
    return s;
}

namespace BackupArchive {

Writer::Writer(QIODevice &device, const QDateTime &exportedAt, const QString &appVersion)
    : m_writer(std::make_unique<json::Writer>(device))
{
    ObjectWriter head(QStringLiteral("backup"));
    head.date("exportedAt", exportedAt);
    // The envelope's keys in order; "vehicles" comes last, so the vehicles
    // can follow one by one.
    m_writer->startObject();
    m_writer->key("appVersion");
    m_writer->value(json::Value::string(appVersion));
    m_writer->key("exportedAt");
    m_writer->value(*head.take().find("exportedAt"));
    m_writer->key("schemaVersion");
    m_writer->value(json::Value::number(kSchemaVersion));
    m_writer->key("vehicles");
    m_writer->startArray();
}

Writer::~Writer() = default;

void Writer::add(const DulvoBackupVehicleSnapshot &vehicle)
{
    m_writer->value(vehicle.toJson());
    if (!m_writer->ok())
        m_writer->finish(); // throws with the device's error
}

void Writer::finish()
{
    m_writer->endArray();
    m_writer->endObject();
    m_writer->finish();
}

void write(QIODevice &device, const DulvoBackupEnvelope &envelope)
{
    Writer w(device, envelope.exportedAt, envelope.appVersion);
    for (const DulvoBackupVehicleSnapshot &v : envelope.vehicles)
        w.add(v);
    w.finish();
}

QByteArray toBytes(const DulvoBackupEnvelope &envelope)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    write(buffer, envelope);
    return out;
}

namespace {

// The vehicles are independent of one another and the tree is only read, so
// they are decoded side by side. The error reported is that of the first
// vehicle in the document that fails, as a reading in order would report it.
std::vector<DulvoBackupVehicleSnapshot> readVehicles(const std::vector<json::Value> &items, const ObjectReader &r)
{
    const size_t n = items.size();
    const size_t workers = std::min<size_t>(n, std::max(1u, std::thread::hardware_concurrency()));
    if (workers <= 1)
        return snapshot::readArray<DulvoBackupVehicleSnapshot>(items, r, "vehicles",
                                                               DulvoBackupVehicleSnapshot::fromJson);
    std::vector<std::optional<DulvoBackupVehicleSnapshot>> out(n);
    std::vector<std::exception_ptr> errors(n);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < n; i = next++) {
            try {
                out[i] = DulvoBackupVehicleSnapshot::fromJson(items[i], r.childPath("vehicles", i));
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    for (size_t t = 1; t < workers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread &t : threads)
        t.join();
    std::vector<DulvoBackupVehicleSnapshot> vehicles;
    vehicles.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (errors[i])
            std::rethrow_exception(errors[i]);
        vehicles.push_back(std::move(*out[i]));
    }
    return vehicles;
}

} // namespace

DulvoBackupEnvelope read(QByteArray bytes)
{
    const json::Document document = json::parseDocument(std::move(bytes));
    const ObjectReader r(document.root(), QString());
    DulvoBackupEnvelope e;
    e.schemaVersion = r.integer("schemaVersion");
    e.exportedAt = r.date("exportedAt");
    e.appVersion = r.text("appVersion");
    e.vehicles = readVehicles(r.array("vehicles"), r);
    return e;
}

} // namespace BackupArchive
} // namespace dulvo
