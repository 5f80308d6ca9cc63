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
{
    copyVehicle(*this, v); // reads the vehicle's details with the rest of what it keeps for later
    createdDate = v.createdDate();
    updatedDate = v.updatedDate();
}

qint64 DulvoBackupVehicleSnapshot::recordCount() const
{
    return qint64(readings.size() + obdSessions.size() + fuelEntries.size() + maintenance.size()
                  + compliance.size() + inventory.size() + shoppingList.size() + plannedMaintenance.size());
}

namespace snapshot {

// Every list is required; the vehicle's own dates are optional.
template <> struct Layout<DulvoBackupVehicleSnapshot> {
    using S = DulvoBackupVehicleSnapshot;
    static constexpr const char *kind = "vehicle";
    static constexpr auto fields =
        std::tuple_cat(vehicleFields<S>(KeyRule::required, KeyRule::required),
                       std::tuple{field("createdDate", &S::createdDate), field("updatedDate", &S::updatedDate)});
};

} // namespace snapshot

json::Value DulvoBackupVehicleSnapshot::toJson() const { return snapshot::encode(*this); }

DulvoBackupVehicleSnapshot DulvoBackupVehicleSnapshot::fromJson(const json::Value &v, const QString &path)
{
    return snapshot::decode<DulvoBackupVehicleSnapshot>(v, path);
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
