// Store benchmark: builds ten years of records for 20 vehicles (about 32,000
// records and 52 MB of attachments), saves them, reopens the file cold in a
// fresh process and times loading and single-field saves.
//
// The scale run builds stores of 20, 100 and 200 such vehicles (32,000 to
// 320,000 records; each vehicle's photo kept, receipts left out) and, each in
// fresh processes taking turns with an empty store and a store of one such
// vehicle, times opening to the first screen: the vehicle list (what each row
// shows) with the counts the splash shows, and
// then the dashboard of the vehicle the detail column starts on, which reads
// that vehicle's history. The list is compared with the empty store; the whole
// screen with the one-vehicle store, which shows the same dashboard (an empty
// store shows none). It also prints the peak memory at first screen, the open
// and full read of one vehicle's history, and the memory a record takes once
// read. Each time is wall-clock; ratios also as processor time, which a busy
// machine disturbs less. Targets: first screen at 320,000 records within 1.2x
// of the empty store, peak memory at first screen under 100 MB, one vehicle's
// history under 20 ms, a maintenance record under 400 bytes.
//
// With --provisional it measures what an unfinished import's pieces cost
// other connections' lists: 100,000 fuel entries read through a read
// connection while 0, 300 and 3,600 pieces are listed as provisional (each a
// range of keys among the entries', its rows taken out again so that both
// reads list the same entries), with the filter that leaves the pieces' rows
// out and without it (a context that reads them). Medians of 5, wall-clock
// and processor time, and their ratio. Target: at most 1.2x at 3,600 pieces.
//
// The deletion run deletes one vehicle of 10,000, 20,000, 40,000 and 80,000
// records (maintenance records with the parts they used, the parts, fuel
// entries and readings) through VehicleService::deleteVehicles, the store
// reopened first, and prints its processor and wall time: they grow with the
// number of records, not with its square. Then the same on a worker, as the
// list deletes a vehicle of many records: the worker's wall time, and the
// window's thread's processor time before and after it (target: each at most
// 50 ms). The default run ends with it.
//
// Usage: store_bench [--keep DIR]
//        store_bench --provisional
//        store_bench --delete [RECORDS]   (one size, 1000000 say, instead of the four)
//        store_bench --scale [--keep DIR] [--runs N]
//        store_bench --first-screen FILE   (one measured process)
//        store_bench --history FILE        (one measured process)

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Platform/NotificationCenter.h"
#include "Models/StoreReadConnection.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Dashboard/DashboardContent.h"
#include "Services/Vehicles/VehicleService.h"
#include "Services/Vehicles/VehicleOrder.h"
#include "support/BenchStore.h"
#include "Platform/MemoryAdvice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sqlite3.h>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <vector>
#include <time.h>

using namespace dulvo;
using namespace dulvo::bench;

namespace {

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

// Heap in use by the process outside what SQLite holds for the store's
// connection (its page cache, schema and statements). Read per connection:
// the process-wide figure is not kept, the app turns SQLite's memory
// statistics off.
std::size_t heapBytes(const ModelContainer &store)
{
    const struct mallinfo2 m = mallinfo2();
    std::size_t sqlite = 0;
    for (int op : {SQLITE_DBSTATUS_CACHE_USED, SQLITE_DBSTATUS_SCHEMA_USED, SQLITE_DBSTATUS_STMT_USED}) {
        int current = 0, highest = 0;
        if (sqlite3_db_status(store.nativeHandle(), op, &current, &highest, 0) == SQLITE_OK)
            sqlite += std::size_t(current);
    }
    return m.uordblks + m.hblkhd - sqlite;
}

// Processor time of this process so far: on a busy machine the wall-clock
// figures also hold the time spent waiting for a processor.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// What the first screen needs: the vehicles in the sidebar's order (newest
// purchase first) with what each row shows, and the counts the splash shows,
// then the dashboard of the vehicle the detail column starts on (the first
// listed), which reads that vehicle's whole history. Prints the time to the
// list and to the whole screen.
int firstScreenPhase(const QString &path)
{
    QElapsedTimer t;
    t.start();
    const double cpuBefore = cpuMs();
    auto c = ModelContainer::open(path);
    ModelContext &ctx = c->mainContext();
    const auto vehicles = vehiclesNewestFirst(ctx);
    // What each row of the list shows: make and model, year and mileage.
    std::size_t shownText = 0;
    for (const Vehicle *v : vehicles)
        shownText += std::size_t(v->make().size() + v->model().size()) + std::size_t(v->year() > 0)
                   + std::size_t(v->mileage() >= 0) + std::size_t(v->mileageUnit() == MileageUnit::miles)
                   + std::size_t(!v->id().isNull());
    qint64 counted = 0;
    for (RecordType type : {RecordType::MaintenanceEvent, RecordType::FuelEntry, RecordType::InventoryItem,
                            RecordType::ComplianceRecord, RecordType::DiagnosticReading})
        counted += ctx.fetchCount(type);
    const double listMs = t.nsecsElapsed() / 1e6;
    const double listCpu = cpuMs() - cpuBefore;
    std::size_t shown = 0;
    if (!vehicles.empty())
        shown = DashboardContent::compute(*vehicles.front()).recent.size();
    const double ms = t.nsecsElapsed() / 1e6;
    const double cpu = cpuMs() - cpuBefore;
    std::printf("%.3f %.1f %zu %lld %.3f %.3f %.3f %zu %zu\n", ms, peakRssKb() / 1024.0, vehicles.size(),
                static_cast<long long>(counted), cpu, listMs, listCpu, shown, shownText);
    return 0;
}

// One vehicle's whole history, read after opening; then the memory a record takes.
int historyPhase(const QString &path)
{
    auto c = ModelContainer::open(path);
    ModelContext &ctx = c->mainContext();
    const auto vehicles = ctx.fetch<Vehicle>();
    if (vehicles.size() < 2)
        return 1;
    // The maintenance records of a few vehicles alone, for their size (the
    // first read prepares the statement).
    vehicles[0]->maintenanceEvents();
    const std::size_t before = heapBytes(*c);
    std::size_t events = 0;
    for (std::size_t i = 1; i < std::min<std::size_t>(vehicles.size(), 11); ++i)
        events += vehicles[i]->maintenanceEvents().size();
    const double perEvent = double(heapBytes(*c) - before) / double(events);

    QElapsedTimer t;
    t.start();
    const double cpuBefore = cpuMs();
    auto opened = ModelContainer::open(path);
    ModelContext &fresh = opened->mainContext();
    Vehicle *v = fresh.fetch<Vehicle>().front();
    std::size_t records = 0;
    const std::size_t heapBefore = heapBytes(*opened);
    for (int i = 0; i < int(v->schema().collections.size()); ++i)
        records += v->collection(i).size();
    for (MaintenanceEvent *e : v->maintenanceEvents())
        records += e->usages().size();
    const double ms = t.nsecsElapsed() / 1e6;
    const double cpu = cpuMs() - cpuBefore;
    const double perRecord = double(heapBytes(*opened) - heapBefore) / double(records);
    std::printf("%.3f %zu %.0f %.0f %.3f\n", ms, records, perRecord, perEvent, cpu);
    return 0;
}

struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double min() const { return *std::min_element(values.begin(), values.end()); }
    double max() const { return *std::max_element(values.begin(), values.end()); }
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

QList<QByteArray> runChild(const QString &mode, const QString &path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {mode, path});
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().split(' ');
}

QString freshStore(const QString &dir, const char *name)
{
    const QString path = QDir(dir).filePath(QLatin1String(name));
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    return path;
}

int scaleRun(const QString &dir, int runs)
{
    // The yardsticks: a store without records, and one holding only the
    // vehicle the first screen shows, with the same history.
    const QString emptyPath = freshStore(dir, "scale-0.sqlite");
    ModelContainer::open(emptyPath);
    const QString onePath = freshStore(dir, "scale-1.sqlite");
    {
        auto c = ModelContainer::open(onePath);
        buildScaleVehicle(c->mainContext(), 0);
        c->mainContext().save();
    }
    std::printf("scale run: %d fresh processes per store, taking turns with an empty store and a store of one "
                "vehicle;\nms as min/median/max, ratios as the median of the pairs' ratios (processor time in "
                "brackets)\n", runs);

    const QString path = freshStore(dir, "scale.sqlite");
    int built = 0;
    for (int target : {20, 100, 200}) {
        while (built < target) {
            auto c = ModelContainer::open(path);
            const int upTo = std::min(target, built + 20);
            for (; built < upTo; ++built) {
                buildScaleVehicle(c->mainContext(), built);
                c->mainContext().save();
            }
        }
        Figures screen, list, empty, one, peak, listRatio, listCpuRatio, oneRatio, oneCpuRatio, emptyRatio;
        for (int i = 0; i < runs; ++i) {
            const auto a = runChild("--first-screen", path);
            const auto b = runChild("--first-screen", emptyPath);
            const auto o = runChild("--first-screen", onePath);
            if (a.size() < 8 || b.size() < 8 || o.size() < 8)
                return 1;
            screen.add(a[0].toDouble());
            list.add(a[5].toDouble());
            peak.add(a[1].toDouble());
            empty.add(b[0].toDouble());
            one.add(o[0].toDouble());
            listRatio.add(a[5].toDouble() / b[0].toDouble());
            listCpuRatio.add(a[6].toDouble() / b[4].toDouble());
            oneRatio.add(a[0].toDouble() / o[0].toDouble());
            oneCpuRatio.add(a[4].toDouble() / o[4].toDouble());
            emptyRatio.add(a[0].toDouble() / b[0].toDouble());
        }
        Figures history, historyCpu;
        QList<QByteArray> h;
        for (int i = 0; i < runs; ++i) {
            h = runChild("--history", path);
            if (h.size() < 5)
                return 1;
            history.add(h[0].toDouble());
            historyCpu.add(h[4].toDouble());
        }
        auto c = ModelContainer::open(path);
        qint64 all = 0;
        for (int t = 0; t < kRecordTypeCount; ++t)
            all += c->mainContext().fetchCount(RecordType(t));
        std::printf("%d vehicles, %lld records:\n", target, static_cast<long long>(all));
        std::printf("  vehicle list and counts  %6.2f %6.2f %6.2f ms; empty store %6.2f %6.2f %6.2f ms; "
                    "ratio %.2f (%.2f)\n", list.min(), list.median(), list.max(), empty.min(), empty.median(),
                    empty.max(), listRatio.median(), listCpuRatio.median());
        std::printf("  with the first dashboard %6.2f %6.2f %6.2f ms; one-vehicle store %6.2f %6.2f %6.2f ms; "
                    "ratio %.2f (%.2f); to the empty store %.2f\n", screen.min(), screen.median(), screen.max(),
                    one.min(), one.median(), one.max(), oneRatio.median(), oneCpuRatio.median(),
                    emptyRatio.median());
        std::printf("  peak memory at first screen %.1f MB (median)\n", peak.median());
        std::printf("  one vehicle's history, open and read: %.2f %.2f %.2f ms (processor %.2f %.2f %.2f), "
                    "%s records; %s B each, %s B per maintenance record\n", history.min(), history.median(),
                    history.max(), historyCpu.min(), historyCpu.median(), historyCpu.max(), h.value(1).constData(),
                    h.value(2).constData(), h.value(3).constData());
        std::fflush(stdout);
    }
    return 0;
}

// A store of 100,000 fuel entries with `pieces` provisional pieces spread
// evenly among their keys.
void buildProvisionalStore(const QString &path, int pieces)
{
    constexpr int kKept = 100000;
    auto c = ModelContainer::open(path);
    ModelContext &ctx = c->mainContext();
    auto *v = ctx.create<Vehicle>(QStringLiteral("Make"), "Model", "Trim", 2015, "ENG", 1598, "VIN", "AB12 CDE",
                                  Transmission::manual, "Blue", FuelType::petrol, 100000, MileageUnit::miles,
                                  daysAgo(3650), 0, Decimal(12000), "GBP");
    std::vector<FuelEntry *> inPieces;
    const int every = kKept / (pieces + 1);
    for (int i = 0, made = 0; i < kKept; ++i) {
        if (made < pieces && i == every * (made + 1)) {
            ++made;
            inPieces.push_back(ctx.create<FuelEntry>(daysAgo(1), 1000, 40, Decimal(60), "GBP", true));
            v->appendFuelEntry(inPieces.back());
        }
        v->appendFuelEntry(ctx.create<FuelEntry>(daysAgo(i % 3650), 1000 + i, 40, Decimal(60), "GBP", true));
    }
    ctx.save();
    sqlite3_exec(c->nativeHandle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (FuelEntry *f : inPieces)
        c->markProvisional(1, RecordType::FuelEntry, f->storeKey() - 1, f->storeKey());
    sqlite3_exec(c->nativeHandle(), "COMMIT", nullptr, nullptr, nullptr);
    for (FuelEntry *f : inPieces)
        ctx.deleteRecord(f);
    ctx.save();
}

int provisionalRun(const QString &dir)
{
    std::printf("100,000 fuel entries read through a read connection (median of 5)\n");
    std::printf("pieces   filtered wall / cpu ms   unfiltered wall / cpu ms   ratio wall / cpu\n");
    for (int pieces : {0, 300, 3600}) {
        const QString path = QDir(dir).filePath(QStringLiteral("provisional-%1.sqlite").arg(pieces));
        buildProvisionalStore(path, pieces);
        // Wall and processor time of one read of the entries.
        const auto readOnce = [&](bool filtered) {
            StoreReadConnection reader(path);
            reader.context().setReadsProvisionalRows(!filtered);
            QElapsedTimer t;
            t.start();
            const double cpuBefore = cpuMs();
            const std::size_t n = reader.context().fetch<FuelEntry>().size();
            const std::pair<double, double> times{t.nsecsElapsed() / 1e6, cpuMs() - cpuBefore};
            if (n != 100000)
                std::printf("read %zu entries, not 100,000\n", n);
            return times;
        };
        std::vector<double> wall[2], cpu[2];
        for (int round = 0; round < 5; ++round) {
            for (int filtered : {1, 0}) {
                const auto [w, p] = readOnce(filtered);
                wall[filtered].push_back(w);
                cpu[filtered].push_back(p);
            }
        }
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const double fw = median(wall[1]), fc = median(cpu[1]), uw = median(wall[0]), uc = median(cpu[0]);
        std::printf("%6d   %8.1f / %8.1f        %8.1f / %8.1f          %.2fx / %.2fx\n", pieces, fw, fc, uw, uc,
                    fw / uw, fc / uc);
    }
    std::printf("target: at most 1.2x at 3,600 pieces\n");
    return 0;
}

// A vehicle of `records` records, an eighth each maintenance records, parts
// they used (each linked to its record and to a part), parts and readings,
// the rest fuel entries; saved.
void buildDeletedVehicle(ModelContext &ctx, int records)
{
    auto *v = ctx.create<Vehicle>(QStringLiteral("Deleted"), "Model", "", 2015, "", 1598, "", "",
                                  Transmission::manual, "", FuelType::petrol, 100000, MileageUnit::miles,
                                  daysAgo(3650), 0, Decimal(12000), "GBP");
    const int eighth = records / 8;
    for (int i = 0; i < eighth; ++i) {
        auto *item = ctx.create<InventoryItem>(QStringLiteral("Item %1").arg(i), "Brand", "PN", InventoryCategory::parts,
                                               10, InventoryUnit::piece, Decimal(12), "GBP", daysAgo(i % 3000),
                                               "Supplier", "", 2, 0);
        v->appendInventoryItem(item);
        auto *e = ctx.create<MaintenanceEvent>(daysAgo(i % 3000), 100000 - i % 100000, MaintenanceCategory::engine,
                                               "Oil change", Decimal(150), "GBP", PerformedBy::garage);
        v->appendMaintenanceEvent(e);
        auto *u = ctx.create<InventoryUsage>(e->date(), 1, e->mileage(), "");
        u->setItem(item);
        e->appendUsage(u);
        v->appendDiagnosticReading(ctx.create<DiagnosticReading>(
            daysAgo(i % 3000), 100000 - i % 100000, DiagnosticReadingKind::tirePressure, DiagnosticComponent(i % 4), 32.5,
            DiagnosticUnit::psi, std::nullopt, DiagnosticStatus::notChecked, "", std::nullopt, "", std::nullopt));
    }
    for (int i = 0; i < records - 1 - 4 * eighth; ++i)
        v->appendFuelEntry(ctx.create<FuelEntry>(daysAgo(i % 3000), 100000 - i % 100000, 45.2, Decimal(68), "GBP", true));
    ctx.save();
}

int deletionRun(const QString &dir, const std::vector<int> &sizes)
{
    std::printf("deleting one vehicle, the store reopened first:\n"
                "  at once (deleteVehicles, what a vehicle of up to %lld records takes), and\n"
                "  on a worker (what the list does beyond that: prepareDeletion and finishDeletion on the\n"
                "  window's thread, deleteFromStore in pieces on a worker)\n",
                static_cast<long long>(VehicleService::kDeletedAtOnce));
    for (int records : sizes) {
        const QString path = QDir(dir).filePath(QStringLiteral("delete-%1.sqlite").arg(records));
        {
            auto c = ModelContainer::open(path);
            buildDeletedVehicle(c->mainContext(), records);
        }
        const QString copy = path + QStringLiteral(".copy");
        QFile::remove(copy);
        QFile::copy(path, copy);
        {
            auto c = ModelContainer::open(path);
            ModelContext &ctx = c->mainContext();
            DefaultsStore defaults(QDir(dir).filePath(QStringLiteral("defaults-%1.json").arg(records)));
            InMemoryNotificationCenter reminders;
            Vehicle *v = ctx.fetch<Vehicle>().front();
            QElapsedTimer t;
            t.start();
            const double cpuBefore = cpuMs();
            VehicleService::deleteVehicles(ctx, defaults, reminders, {v});
            const double cpu = cpuMs() - cpuBefore;
            const double ms = t.nsecsElapsed() / 1e6;
            long long left = 0;
            for (int i = 0; i < kRecordTypeCount; ++i)
                left += ctx.fetchCount(RecordType(i));
            std::printf("  %7d records at once:    %8.1f ms processor, %8.1f ms wall (%lld left)\n", records, cpu,
                        ms, left);
        }
        {
            auto c = ModelContainer::open(copy);
            ModelContext &ctx = c->mainContext();
            DefaultsStore defaults(QDir(dir).filePath(QStringLiteral("defaults-w%1.json").arg(records)));
            InMemoryNotificationCenter reminders;
            Vehicle *v = ctx.fetch<Vehicle>().front();
            const double cpuPrepare = cpuMs();
            const VehicleService::PendingDeletion pending = VehicleService::prepareDeletion(ctx, {v});
            const double prepared = cpuMs() - cpuPrepare;
            QElapsedTimer t;
            t.start();
            StoreChanges changes;
            std::thread worker([&] {
                JobControl control;
                changes = VehicleService::deleteFromStore(copy, pending, control);
            });
            worker.join();
            const double workerMs = t.nsecsElapsed() / 1e6;
            const double cpuFinish = cpuMs();
            VehicleService::finishDeletion(ctx, defaults, reminders, pending, changes);
            const double finished = cpuMs() - cpuFinish;
            long long left = 0;
            for (int i = 0; i < kRecordTypeCount; ++i)
                left += ctx.fetchCount(RecordType(i));
            std::printf("  %7d records on a worker: %8.1f ms wall on the worker; window's thread %.1f ms processor "
                        "before, %.1f ms after (%lld left)\n",
                        records, workerMs, prepared, finished, left);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--open")
        return openPhase(args[2]);
    if (args.size() == 3 && args[1] == "--first-screen")
        return firstScreenPhase(args[2]);
    if (args.size() == 3 && args[1] == "--history")
        return historyPhase(args[2]);
    if (args.size() == 2 && args[1] == "--provisional") {
        QTemporaryDir provisionalTmp;
        return provisionalRun(provisionalTmp.path());
    }
    if (args.size() >= 2 && args[1] == "--delete") {
        QTemporaryDir deleteTmp;
        std::vector<int> sizes{10000, 20000, 40000, 80000};
        if (args.size() == 3)
            sizes = {args[2].toInt()};
        return deletionRun(deleteTmp.path(), sizes);
    }
    if (args.size() >= 2 && args[1] == "--scale") {
        QTemporaryDir scaleTmp;
        QString scaleDir = scaleTmp.path();
        int runs = 5;
        for (qsizetype i = 2; i + 1 < args.size(); i += 2) {
            if (args[i] == "--keep") {
                scaleDir = args[i + 1];
                QDir().mkpath(scaleDir);
            } else if (args[i] == "--runs") {
                runs = std::max(1, args[i + 1].toInt());
            }
        }
        return scaleRun(scaleDir, runs);
    }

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
    return deletionRun(dir, {10000, 20000, 40000, 80000});
}
