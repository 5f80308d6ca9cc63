// How long what runs takes to end once the user stops it, closes the window
// or quits: the time the window says "Stopping…", or the process lingers
// after its window has gone. Target: under 2 s of wall time for each.
//
//  - A restore of 600 records, each with a receipt of 400 KB, merged as
//    BackupController merges it (a BackgroundJob on a worker, told its
//    progress), stopped at a tenth, half and nine tenths of a whole
//    restore's time: from the stop to the job's end, the undo of what it
//    wrote included. The store is then as before.
//  - The dashboard and the maintenance log of one vehicle of 200,000
//    maintenance records, then of 1,000,000, read as their pages read them
//    (BackgroundStoreRead, BackgroundCollectionRead) and given up as the
//    window goes, at once and at a tenth, half and nine tenths of a whole
//    read's time: from the give-up to the end of Qt's pool, which the
//    application object waits for as the process ends.
//  - The vehicle report and the maintenance log's CSV and PDF exports of the
//    vehicle of 1,000,000 records, each a BackgroundJob as its window runs
//    it, stopped at a tenth, half and nine tenths of a whole export's time:
//    from the stop to the job's end. No file is written.
//
// Each figure is wall time, with the processor time of the whole process
// over the same span beside it; the machine's load shows in the gap.
//
// Usage: stop_bench [--keep DIR] (the stores are made there once and kept;
// a temporary folder otherwise)

#include "Models/BackgroundCollectionRead.h"
#include "Models/BackgroundStoreRead.h"
#include "Models/ModelContext.h"
#include "Models/StoreReadConnection.h"
#include "Platform/MemoryAdvice.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Dashboard/DashboardContent.h"
#include "Services/Maintenance/MaintenanceExporter.h"
#include "Services/Maintenance/MaintenanceLogIndex.h"
#include "Services/Report/VehicleReportRenderer.h"
#include "support/BenchStore.h"
#include "support/ProcessFigures.h"
#include "support/TimedApplication.h"

#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <functional>
#include <memory>

using namespace dulvo;
using namespace dulvo::bench;

namespace {

constexpr double kTargetSeconds = 2.0;

// Wall and processor time of one span.
struct Span {
    QElapsedTimer wall;
    double cpuAtStart = cpuSeconds();
    Span() { wall.start(); }
    void print(const char *what, bool judged = true) const
    {
        const double w = seconds(wall), p = cpuSeconds() - cpuAtStart;
        std::printf("%-58s %7.0f ms wall, %7.0f ms processor", what, w * 1e3, p * 1e3);
        if (judged)
            std::printf("; target %.0f ms wall: %s", kTargetSeconds * 1e3, w < kTargetSeconds ? "met" : "over");
        std::printf("\n");
        std::fflush(stdout);
    }
};

void removeStore(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// Runs `work` as a BackgroundJob, stopped `afterMs` after it began (never
// when negative): from then to the job's end, printed as `what`.
BackgroundJob::Outcome runStopped(std::function<void(JobControl &)> work, int afterMs, const QString &what)
{
    BackgroundJob job;
    QEventLoop loop;
    QObject::connect(&job, &BackgroundJob::finished, &loop, &QEventLoop::quit);
    job.start(std::move(work));
    if (afterMs >= 0)
        QThread::msleep(afterMs);
    Span span;
    if (afterMs >= 0)
        job.cancel();
    loop.exec();
    span.print(qPrintable(what), afterMs >= 0);
    return job.outcome();
}

// ---- A restore stopped --------------------------------------------------------------

constexpr int kReceiptRecords = 600; // as backup_bench restores them
constexpr qsizetype kReceiptBytes = 400 * 1024;

int recordsIn(const QString &path)
{
    StoreReadConnection store(path);
    return int(store.context().fetchCount(RecordType::MaintenanceEvent));
}

// Restores `envelope` into a fresh store at `store` as BackupController
// does, stopped `afterMs` after it began (never when negative): from then to
// the job's end.
void restore(std::shared_ptr<const DulvoBackupEnvelope> envelope, const QString &store, int afterMs,
             const QString &what)
{
    removeStore(store);
    {
        auto c = ModelContainer::open(store);
        importVehicle(c->mainContext());
    }
    const BackgroundJob::Outcome outcome = runStopped(
        [envelope, store](JobControl &control) {
            StoreChanges changes;
            BackupManager::mergeIntoStore(*envelope, store, changes, [&control](qint64 done, qint64 total) {
                control.checkpoint(double(done) / double(total));
            });
        },
        afterMs, what);
    if (afterMs >= 0 && (outcome != BackgroundJob::Outcome::cancelled || recordsIn(store) != 0))
        std::printf("  (not as before: %d records kept)\n", recordsIn(store));
}

void restoreStopped(const QDir &dir)
{
    const auto envelope = receiptBackup(dir.filePath(QStringLiteral("receipts-source.sqlite")), kReceiptRecords,
                                        kReceiptBytes);
    const QString store = dir.filePath(QStringLiteral("restore.sqlite"));
    const QString what = QStringLiteral("restore of %1 x 400 KB receipts").arg(kReceiptRecords);
    QElapsedTimer whole;
    whole.start();
    restore(envelope, store, -1, what + QStringLiteral(", whole"));
    const qint64 wholeMs = whole.elapsed();
    for (const int tenths : {1, 5, 9})
        restore(envelope, store, int(wholeMs * tenths / 10),
                what + QStringLiteral(" stopped at %1/10").arg(tenths));
    removeStore(store);
}

// ---- Reads given up ----------------------------------------------------------------

QString storeOfOneVehicle(const QDir &dir, int records)
{
    const QString path = dir.filePath(QStringLiteral("vehicle-%1.sqlite").arg(records));
    if (QFile::exists(path))
        return path;
    const QString making = path + QStringLiteral(".making");
    removeStore(making);
    {
        auto c = ModelContainer::open(making);
        ModelContext &ctx = c->mainContext();
        Vehicle *v = importVehicle(ctx);
        for (int i = 0; i < records; ++i) {
            v->appendMaintenanceEvent(ctx.create<MaintenanceEvent>(
                daysAgo(i % 7000), 100000 - i % 90000, MaintenanceCategory(i % 6), QStringLiteral("Service"),
                Decimal(qint64(20 + i % 400)), QStringLiteral("GBP"), PerformedBy(i % 2)));
            if (i % 20000 == 19999) {
                ctx.save();
                ctx.releaseSaved(RecordType::MaintenanceEvent);
            }
        }
        ctx.save();
    }
    QFile::rename(making, path);
    return path;
}

// A read on Qt's pool, started by `start`, read whole, then given up (the
// object `start` made destroyed, as its page goes with the window) at once
// and at a tenth, half and nine tenths of a whole read's time: from the
// give-up to the end of the pool.
void givenUpAt(const QString &what, const std::function<std::unique_ptr<QObject>()> &start)
{
    QThreadPool &pool = *QThreadPool::globalInstance();
    QElapsedTimer whole;
    whole.start();
    {
        std::unique_ptr<QObject> read = start();
        Span span;
        pool.waitForDone();
        span.print(qPrintable(what + QStringLiteral(", read whole")), false);
    }
    pool.waitForDone();
    const qint64 wholeMs = whole.elapsed();
    for (const int tenths : {0, 1, 5, 9}) {
        std::unique_ptr<QObject> read = start();
        QThread::msleep(wholeMs * tenths / 10);
        Span span;
        read.reset();
        pool.waitForDone();
        span.print(qPrintable(what + QStringLiteral(" given up at %1/10").arg(tenths)));
    }
}

void readsGivenUp(const QDir &dir, int records)
{
    auto container = ModelContainer::open(storeOfOneVehicle(dir, records));
    ModelContext &ctx = container->mainContext();
    Vehicle *v = ctx.fetch<Vehicle>().front();
    givenUpAt(QStringLiteral("dashboard of %1 records").arg(records), [&] {
        auto read = std::make_unique<BackgroundStoreRead>(ctx);
        read->start<DashboardContent>(
            [key = v->storeKey()](ModelContext &snapshot) {
                for (const Vehicle *stored : snapshot.fetch<Vehicle>())
                    if (stored->storeKey() == key)
                        return DashboardContent::compute(*stored);
                throw StoreError(QStringLiteral("The vehicle is no longer stored."));
            },
            [](std::optional<DashboardContent>) {});
        return read;
    });
    givenUpAt(QStringLiteral("maintenance log of %1 records").arg(records), [&] {
        auto read = std::make_unique<BackgroundCollectionRead>(ctx);
        read->start<MaintenanceLog::PreparedLog>(
            v, Vehicle::C_maintenanceEvents,
            [](const std::vector<Record *> &records) { return MaintenanceLog::prepare(records, {}); },
            [](const BackgroundCollectionRead::Done &, std::shared_ptr<MaintenanceLog::PreparedLog>) {});
        return read;
    });
}

// ---- Exports stopped ---------------------------------------------------------------

// The job `work` makes, run whole, then stopped at a tenth, half and nine
// tenths of its whole time: from the stop to its end.
void exportStopped(const QString &what, const QString &file, const std::function<void(JobControl &)> &work)
{
    const auto run = [&](int afterMs, int tenths) {
        QFile::remove(file);
        const BackgroundJob::Outcome outcome =
            runStopped(work, afterMs,
                       afterMs < 0 ? what + QStringLiteral(", whole")
                                   : what + QStringLiteral(" stopped at %1/10").arg(tenths));
        if (afterMs >= 0 && (outcome != BackgroundJob::Outcome::cancelled || QFile::exists(file)))
            std::printf("  (not stopped: the file was written)\n");
    };
    QElapsedTimer whole;
    whole.start();
    run(-1, 10);
    const qint64 wholeMs = whole.elapsed();
    for (const int tenths : {1, 5, 9})
        run(int(wholeMs * tenths / 10), tenths);
    QFile::remove(file);
}

void exportsStopped(const QDir &dir, int records)
{
    const QString store = storeOfOneVehicle(dir, records);
    QUuid id;
    {
        StoreReadConnection read(store);
        id = read.context().fetch<Vehicle>().front()->id();
    }
    const QString file = dir.filePath(QStringLiteral("stopped-export"));
    for (const bool csv : {true, false})
        exportStopped(QStringLiteral("maintenance %1 of %2 records").arg(csv ? "CSV" : "PDF").arg(records), file,
                      [=](JobControl &control) { MaintenanceExporter::writeStored(csv, store, id, {}, file, control); });
    exportStopped(QStringLiteral("vehicle report of %1 records").arg(records), file, [=](JobControl &control) {
        VehicleReportRenderer::writeStoredPDF(store, id, {true, Clock::now()}, file, control);
    });
}

} // namespace

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    offscreenQuietly(); // the PDFs lay out their text
    QGuiApplication app(argc, argv);
    QTemporaryDir tmp;
    const QStringList args = app.arguments();
    const int keepAt = int(args.indexOf(QStringLiteral("--keep")));
    const QDir dir(keepAt > 0 && keepAt + 1 < args.size() ? args[keepAt + 1] : tmp.path());
    QDir().mkpath(dir.path());

    restoreStopped(dir);
    for (const int records : {200'000, 1'000'000})
        readsGivenUp(dir, records);
    exportsStopped(dir, 1'000'000);
    return 0;
}
