// Store benchmark: builds ten years of records for 20 vehicles (about 32,000
// records and 52 MB of attachments), saves them, reopens the file cold in a
// fresh process and times loading and single-field saves.
//
// Usage: store_bench [--keep DIR]

#include "Models/ModelContext.h"
#include "Platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sys/resource.h>

using namespace dulvo;

namespace {

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

QDateTime daysAgo(int d) { return Clock::now().addDays(-d); }

void buildVehicle(ModelContext &ctx, int index, bool small)
{
    std::mt19937 rng(index);
    const QByteArray attachment(200 * 1024, char('A' + index % 26));
    auto *v = ctx.create<Vehicle>(QStringLiteral("Make %1").arg(index), "Model", "Trim", 2015, "ENG", 1598,
                                  "VIN" + QString::number(index), "AB12 CDE", Transmission::manual, "Blue",
                                  FuelType::petrol, 100000, MileageUnit::miles, daysAgo(3650), 0,
                                  Decimal(12000), "GBP");
    if (small) {
        v->appendFuelEntry(ctx.create<FuelEntry>(daysAgo(1), 1000, 40, Decimal(60), "GBP", true));
        return;
    }
    v->setPhotoData(attachment);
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
        if (i % 10 == 0)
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

// Median time to save one changed field of a fuel entry (or, with `photoVehicle`,
// of a vehicle whose row also holds its 200 KB photo).
double medianSaveMs(ModelContext &ctx, int rounds, bool photoVehicle = false)
{
    std::vector<double> times;
    Vehicle *v = ctx.fetch<Vehicle>().front();
    FuelEntry *f = v->fuelEntries().front();
    for (int i = 0; i < rounds; ++i) {
        if (photoVehicle)
            v->setColour(QStringLiteral("Colour %1").arg(i));
        else
            f->setStation(QStringLiteral("Station %1").arg(i));
        QElapsedTimer t;
        t.start();
        ctx.save();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int openPhase(const QString &path)
{
    QElapsedTimer t;
    t.start();
    auto c = ModelContainer::open(path);
    const double openMs = t.nsecsElapsed() / 1e6;
    ModelContext &ctx = c->mainContext();
    int records = 0;
    for (int i = 0; i < kRecordTypeCount; ++i)
        records += ctx.fetchCount(RecordType(i));
    const double saveMs = medianSaveMs(ctx, 41);
    std::printf("open and load (cold process): %.1f ms for %d records\n", openMs, records);
    std::printf("one-field save, large store:  %.3f ms (median of 41)\n", saveMs);
    std::printf("  same, vehicle with photo:   %.3f ms (its row holds the 200 KB photo)\n",
                medianSaveMs(ctx, 41, true));
    std::printf("peak memory, reopened store:  %.1f MB\n", peakRssKb() / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--open")
        return openPhase(args[2]);

    QTemporaryDir tmp;
    QString dir = tmp.path();
    if (args.size() == 3 && args[1] == "--keep") {
        dir = args[2];
        tmp.setAutoRemove(true);
        QDir().mkpath(dir);
    }
    const QString path = QDir(dir).filePath("bench.sqlite");
    QFile::remove(path);
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");

    double buildSaveMs = 0;
    {
        auto c = ModelContainer::open(path);
        ModelContext &ctx = c->mainContext();
        for (int v = 0; v < 20; ++v) {
            buildVehicle(ctx, v, false);
            QElapsedTimer t;
            t.start();
            ctx.save();
            buildSaveMs += t.nsecsElapsed() / 1e6;
        }
    }
    std::printf("bulk save of 20 vehicles:     %.0f ms (saved vehicle by vehicle)\n", buildSaveMs);
    std::printf("peak memory while building:   %.1f MB\n", peakRssKb() / 1024.0);

    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(app.applicationFilePath(), {"--open", path});
    child.waitForFinished(-1);

    const QString smallPath = QDir(dir).filePath("small.sqlite");
    QFile::remove(smallPath);
    auto c = ModelContainer::open(smallPath);
    buildVehicle(c->mainContext(), 0, true);
    c->mainContext().save();
    std::printf("one-field save, small store:  %.3f ms (median of 41)\n", medianSaveMs(c->mainContext(), 41));
    return 0;
}
