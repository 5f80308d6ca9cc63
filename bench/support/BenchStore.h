// The store every large-store benchmark measures: ten years of records for
// one vehicle (about 1,600 records), or a single fill-up when `small`; and
// the empty vehicle the import benchmarks import into.
#pragma once

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Backup/BackupManager.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <memory>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace dulvo::bench {

inline long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

inline QDateTime daysAgo(int d) { return Clock::now().addDays(-d); }

// The vehicle of a fresh store that an import benchmark imports into: no
// records of its own, saved.
inline Vehicle *importVehicle(ModelContext &ctx)
{
    auto *vehicle = ctx.create<Vehicle>(QStringLiteral("Acme"), QStringLiteral("Road Star"), QString(), 2019,
                                        QString(), 1598, QString(), QString(), Transmission::manual, QString(),
                                        FuelType::petrol, 42000, MileageUnit::miles, Clock::now(), 0, Decimal(0),
                                        QStringLiteral("GBP"));
    ctx.save();
    return vehicle;
}

// A vehicle's photo of about 200 KB: an uncompressed picture, as a photo
// must be an image that decodes.
inline QByteArray benchPhoto(int index)
{
    QImage image(256, 256, QImage::Format_RGB888);
    image.fill(QColor::fromHsv((index * 37) % 360, 200, 200));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return out;
}

// One vehicle of `records` maintenance records, each with a receipt of
// `receiptBytes` (a scanned page or a phone's photo of one), saved a few at a
// time: what a restore or a companion merge of large attachments brings.
inline Vehicle *buildReceiptVehicle(ModelContext &ctx, int records, qsizetype receiptBytes)
{
    std::mt19937 rng(7);
    auto *v = ctx.create<Vehicle>(QStringLiteral("Receipts"), "Model", "Trim", 2018, "ENG", 1598, "RECEIPTS1",
                                  "RE18 CPT", Transmission::manual, "Blue", FuelType::petrol, 60000,
                                  MileageUnit::miles, daysAgo(2000), 0, Decimal(12000), "GBP");
    for (int i = 0; i < records; ++i) {
        QByteArray receipt(receiptBytes, Qt::Uninitialized);
        for (char &c : receipt)
            c = char(rng());
        auto *e = ctx.create<MaintenanceEvent>(daysAgo(i * 3), 60000 - i * 90, MaintenanceCategory::engine,
                                               "Oil change", *Decimal::parse("149.99"), "GBP", PerformedBy::garage);
        e->setNotes(QStringLiteral("Receipt %1").arg(i));
        e->setReceiptData(receipt);
        v->appendMaintenanceEvent(e);
        if (i % 20 == 19)
            ctx.save();
    }
    ctx.save();
    return v;
}

// A backup of one vehicle as buildReceiptVehicle makes it, made through a
// store at `scratch` that is removed afterwards.
inline std::shared_ptr<DulvoBackupEnvelope> receiptBackup(const QString &scratch, int records,
                                                         qsizetype receiptBytes)
{
    auto envelope = std::make_shared<DulvoBackupEnvelope>();
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(scratch + QLatin1String(suffix));
    auto c = ModelContainer::open(scratch);
    buildReceiptVehicle(c->mainContext(), records, receiptBytes);
    envelope->exportedAt = Clock::now();
    envelope->appVersion = BackupManager::appVersion();
    envelope->vehicles = BackupManager::snapshotVehicles(c->mainContext());
    c.reset();
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(scratch + QLatin1String(suffix));
    return envelope;
}

inline void buildVehicle(ModelContext &ctx, int index, bool small, bool attachments = true)
{
    std::mt19937 rng(index);
    const QByteArray attachment = attachments ? QByteArray(200 * 1024, char('A' + index % 26)) : QByteArray();
    auto *v = ctx.create<Vehicle>(QStringLiteral("Make %1").arg(index), "Model", "Trim", 2015, "ENG", 1598,
                                  "VIN" + QString::number(index), "AB12 CDE", Transmission::manual, "Blue",
                                  FuelType::petrol, 100000, MileageUnit::miles, daysAgo(3650), 0,
                                  Decimal(12000), "GBP");
    if (small) {
        v->appendFuelEntry(ctx.create<FuelEntry>(daysAgo(1), 1000, 40, Decimal(60), "GBP", true));
        return;
    }
    if (attachments)
        v->setPhotoData(benchPhoto(index));
    std::vector<InventoryItem *> items;
    for (int i = 0; i < 150; ++i) {
        auto *it = ctx.create<InventoryItem>(QStringLiteral("Item %1").arg(i), "Brand", "PN-" + QString::number(i),
                                             InventoryCategory::parts, 10, InventoryUnit::piece,
                                             *Decimal::parse("12.34"), "GBP", daysAgo(i * 20), "Supplier", "",
                                             2, 0);
        v->appendInventoryItem(it);
        items.push_back(it);
    }
    for (int i = 0; i < 120; ++i) {
        auto *e = ctx.create<MaintenanceEvent>(daysAgo(i * 30), 100000 - i * 800, MaintenanceCategory::engine,
                                               "Oil change;Oil filter replacement", *Decimal::parse("149.99"),
                                               "GBP", PerformedBy::garage);
        e->setJobs({"Oil change", "Oil filter replacement"});
        e->setNotes(QStringLiteral("Notes for record %1").arg(i));
        if (attachments && i % 10 == 0)
            e->setReceiptData(attachment);
        v->appendMaintenanceEvent(e);
        const int uses = i < 60 ? 3 : 2; // 300 usages per vehicle
        for (int u = 0; u < uses; ++u) {
            auto *us = ctx.create<InventoryUsage>(e->date(), 1, e->mileage(), "");
            us->setItem(items[rng() % items.size()]);
            e->appendUsage(us);
        }
    }
    for (int i = 0; i < 520; ++i)
        v->appendFuelEntry(ctx.create<FuelEntry>(daysAgo(i * 7), 100000 - i * 190, 45.2,
                                                 *Decimal::parse("68.40"), "GBP", true));
    for (int i = 0; i < 60; ++i)
        v->appendComplianceRecord(ctx.create<ComplianceRecord>(ComplianceType(i % 6), "Provider", "POL-1",
                                                               Decimal(300), "GBP", daysAgo(i * 60),
                                                               daysAgo(i * 60 - 365), 30, ""));
    for (int i = 0; i < 300; ++i)
        v->appendDiagnosticReading(ctx.create<DiagnosticReading>(
            daysAgo(i * 12), 100000 - i * 300, DiagnosticReadingKind::tirePressure,
            DiagnosticComponent(i % 4), 32.5, DiagnosticUnit::psi, std::nullopt, DiagnosticStatus::notChecked, "",
            std::nullopt, "", std::nullopt));
    const QString log = QString(4096, QLatin1Char('4'));
    for (int i = 0; i < 60; ++i) {
        auto *s = ctx.create<OBDSession>(daysAgo(i * 60), 100000 - i * 1500, OBDAdapterType::elm327,
                                         OBDConnectionType::bluetoothLE, "OBDII");
        s->setRawLog(log);
        s->setRpm(800);
        s->setDtcCodes({"P0300"});
        v->appendOBDSession(s);
    }
    for (int i = 0; i < 50; ++i)
        v->appendShoppingListItem(ctx.create<ShoppingListItem>(QStringLiteral("Thing %1").arg(i), "", "",
                                                               InventoryCategory::parts, 1, InventoryUnit::piece,
                                                               Decimal(5), "GBP", "", "", ShoppingPriority::normal,
                                                               std::nullopt));
    for (int i = 0; i < 30; ++i)
        v->appendPlannedMaintenance(ctx.create<PlannedMaintenance>(
            QStringLiteral("Job %1").arg(i), MaintenanceCategory::brakes, ShoppingPriority::normal, daysAgo(-i),
            0, Decimal(100), "GBP", PerformedBy::garage, "", "", QStringList{"Brake pads replacement"}));
}

// A vehicle of the large stores: its history without receipts, but with the
// photo its own row holds, which opening must not read.
inline void buildScaleVehicle(ModelContext &ctx, int index)
{
    buildVehicle(ctx, index, false, false);
    ctx.fetch<Vehicle>().back()->setPhotoData(benchPhoto(index));
}

} // namespace dulvo::bench
