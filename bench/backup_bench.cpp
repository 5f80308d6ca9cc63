// Backup benchmark: the store of store_bench (20 vehicles, about 32,000
// records and 52 MB of attachments) exported to an archive and restored into
// an empty store, each in a fresh process, with the export's peak memory; in
// the same run Python's json.load plus json.dump of the same archive (the
// interpreter's version is printed). Target: ours / Python under 0.8 on the
// median, under 1 in every round, with TZ unset. The rounds run twice: first
// with TZ unset in the processes that export and restore, as on a desktop
// (the C library then looks at the system's zone file on every conversion
// to local time), then with TZ set to the same zone.
//
// With --records N the store is one vehicle with N maintenance records
// instead (200,000 make an archive of about 125 MB); the export's peak
// memory is then also printed as a share of the archive's size. Target:
// the export peaks under 3 times the archive.
//
// Then, once, in processes of its own: a restore of one vehicle with
// 200,000 maintenance records (--window-records N for another size; the size
// used is printed) into a store holding only a vehicle of the window's own,
// run as the app runs it (the merge on a worker, then taken in), while the
// window saves one of its records every 25 ms (support/WindowDuringLongWork.h):
// how long a save waits during the restore, and that none is lost; then the
// same with a backup of 600 records, each with a receipt of 400 KB, and the
// store's log at its largest (target under the 1,000 pages at which a save
// in the window would copy it back on the GUI thread).
//
// With --beside PROGRAM (the backup_bench of an earlier build), each round
// also exports and restores with that program's code, on the same store and
// with the same Python run: its ratio is printed beside ours, and ours over
// its own, round by round.
//
// Usage: backup_bench [--rounds N] [--records N] [--window-records N] [--beside PROGRAM]

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "support/BenchStore.h"
#include "support/ProcessFigures.h"
#include "support/WindowDuringLongWork.h"
#include "Platform/DefaultsStore.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Settings/AppSettings.h"
#include "Platform/MemoryAdvice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <sys/resource.h>

using namespace dulvo;
using namespace dulvo::bench;

namespace {

int exportPhase(const QString &store, const QString &archive)
{
    const long before = peakRssKb();
    QElapsedTimer t;
    t.start();
    const double cpuBefore = cpuSeconds();
    // As the app exports: read one vehicle at a time through a connection of its own.
    BackupManager::exportStore(store, archive, Clock::now(), BackupManager::appVersion(), {});
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("RESULT export_ms=%.1f export_cpu_ms=%.1f peak_before_mb=%.1f peak_after_mb=%.1f\n", ms,
                (cpuSeconds() - cpuBefore) * 1e3, before / 1024.0, peakRssKb() / 1024.0);
    return 0;
}

int restorePhase(const QString &archive, const QString &store, const QString &defaults)
{
    {
        // The JSON reader alone, for comparison with the whole read.
        QFile f(archive);
        f.open(QIODevice::ReadOnly);
        QByteArray bytes = f.readAll();
        QElapsedTimer p;
        p.start();
        const json::Document tree = json::parseDocument(std::move(bytes));
        std::printf("RESULT parse_ms=%.1f\n", p.nsecsElapsed() / 1e6);
    }
    auto c = ModelContainer::open(store);
    DefaultsStore prefs(defaults);
    QElapsedTimer t;
    t.start();
    const double cpuBefore = cpuSeconds();
    const DulvoBackupEnvelope envelope = BackupManager::readArchiveFile(archive);
    const double readMs = t.nsecsElapsed() / 1e6;
    const double readCpuMs = (cpuSeconds() - cpuBefore) * 1e3;
    // As the app restores: merged and saved through a connection of its own,
    // then taken in by the context the windows show.
    AppSettings settings(prefs);
    const ImportSummary s = BackupManager::apply(envelope, c->mainContext(), settings);
    const double totalMs = t.nsecsElapsed() / 1e6;
    const double totalCpuMs = (cpuSeconds() - cpuBefore) * 1e3;
    std::printf("RESULT restore_ms=%.1f restore_cpu_ms=%.1f read_ms=%.1f read_cpu_ms=%.1f merge_save_ms=%.1f "
                "merge_save_cpu_ms=%.1f inserted=%lld peak_mb=%.1f\n",
                totalMs, totalCpuMs, readMs, readCpuMs, totalMs - readMs, totalCpuMs - readCpuMs,
                (long long)s.childrenInserted, peakRssKb() / 1024.0);
    return 0;
}

// Restores `envelope` into a new store at `store` that holds a vehicle of
// the window's own, as BackupController restores (the merge on a worker,
// the take-in on the GUI thread), with the window saving meanwhile. The
// archive is read before: the figures are those of the merge. Prints them.
int windowRestore(std::shared_ptr<const DulvoBackupEnvelope> envelope, const QString &store,
                  const QString &defaults, const char *what)
{
    QFile::remove(store);
    auto c = ModelContainer::open(store);
    ModelContext &ctx = c->mainContext();
    const std::vector<MaintenanceEvent *> windowRecords = addWindowVehicle(ctx);
    DefaultsStore prefs(defaults);
    AppSettings settings(prefs);
    qint64 records = 0;
    for (const DulvoBackupVehicleSnapshot &v : envelope->vehicles)
        records += v.recordCount();

    struct Restore {
        StoreChanges changes;
        ImportSummary summary;
    };
    WindowDuringLongWork window(ctx, windowRecords);
    const WindowFigures f = window.run([&](WindowDuringLongWork::Done done) {
        try {
            BackupManager::prepareRestore(ctx);
        } catch (const std::exception &e) {
            done(QString::fromUtf8(e.what()));
            return;
        }
        auto restore = std::make_shared<Restore>();
        WindowDuringLongWork::onWorker(
            &ctx, [envelope, store, restore] {
                restore->summary = BackupManager::mergeIntoStore(*envelope, store, restore->changes);
            },
            [envelope, restore, &ctx, &settings] {
                BackupManager::finishRestore(*envelope, ctx, restore->changes, settings, restore->summary);
            },
            done);
    });
    std::printf("%s restored into a store of the window's own vehicle, %lld records, while the window "
                "saves every %d ms:\n", what, (long long)records, WindowDuringLongWork::kSaveEveryMs);
    f.print("restore");
    return f.problem.isEmpty() ? 0 : 1;
}

int windowRestorePhase(const QString &archive, const QString &store, const QString &defaults)
{
    return windowRestore(std::make_shared<const DulvoBackupEnvelope>(BackupManager::readArchiveFile(archive)),
                         store, defaults, "the archive");
}

// The same with a backup of kReceiptRecords records, each with a receipt of
// kReceiptBytes, made from a store of its own beside `store`.
constexpr int kReceiptRecords = 600;
constexpr qsizetype kReceiptBytes = 400 * 1024;

int windowRestoreReceiptsPhase(const QString &store, const QString &defaults)
{
    auto envelope = receiptBackup(store + QStringLiteral(".source"), kReceiptRecords, kReceiptBytes);
    std::printf("\n");
    return windowRestore(envelope, store, defaults, "a backup of receipts of 400 KB");
}

// The store: 20 vehicles, or one with `oneVehicleRecords` maintenance records.
int buildPhase(int oneVehicleRecords, const QString &store)
{
    {
        auto c = ModelContainer::open(store);
        ModelContext &ctx = c->mainContext();
        if (oneVehicleRecords > 0) {
            buildVehicle(ctx, 0, true, false);
            Vehicle *v = ctx.fetch<Vehicle>().front();
            const QString notes = QStringLiteral("Checked and topped up; record ");
            for (int i = 0; i < oneVehicleRecords; ++i) {
                auto *e = ctx.create<MaintenanceEvent>(daysAgo(i % 7000), 100000 - i % 90000,
                                                       MaintenanceCategory::engine,
                                                       "Oil change;Oil filter replacement",
                                                       *Decimal::parse("149.99"), "GBP", PerformedBy::garage);
                e->setJobs({"Oil change", "Oil filter replacement"});
                e->setNotes(notes + QString::number(i));
                v->appendMaintenanceEvent(e);
                if (i % 10000 == 9999)
                    ctx.save();
            }
            ctx.save();
        } else {
            for (int v = 0; v < 20; ++v) {
                buildVehicle(ctx, v, false);
                ctx.save();
            }
        }
        int records = 0;
        for (int i = 0; i < kRecordTypeCount; ++i)
            records += ctx.fetchCount(RecordType(i));
        std::printf("RESULT records=%d\n", records);
    }
    return 0;
}

QString g_pythonVersion; // as the yardstick's interpreter names itself

// The zone TZ names in the rounds that set it; empty leaves TZ unset.
QByteArray g_childZone;

std::map<QString, double> runChild(const QString &program, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (g_childZone.isEmpty())
        env.remove(QStringLiteral("TZ"));
    else
        env.insert(QStringLiteral("TZ"), QString::fromLatin1(g_childZone));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    p.waitForFinished(-1);
    std::map<QString, double> out;
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression pair(QStringLiteral("(\\w+)=([0-9.]+)"));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("PYTHON ")))
            g_pythonVersion = line.mid(7).trimmed();
        if (line.startsWith(QLatin1String("RESULT")))
            for (auto it = pair.globalMatch(line); it.hasNext();) {
                const auto m = it.next();
                out[m.captured(1)] = m.captured(2).toDouble();
            }
    }
    if (out.empty())
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), qPrintable(text));
    return out;
}

void summary(const char *label, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-34s min %8.2f  median %8.2f  max %8.2f\n", label, v.front(), v[v.size() / 2], v.back());
}

const char *kPython = R"(import json, sys, time
t0 = time.perf_counter()
with open(sys.argv[1], encoding='utf-8') as f:
    doc = json.load(f)
t1 = time.perf_counter()
with open(sys.argv[2], 'w', encoding='utf-8') as f:
    json.dump(doc, f, indent=2, sort_keys=True, ensure_ascii=False)
t2 = time.perf_counter()
print('RESULT load_ms=%.1f dump_ms=%.1f' % ((t1 - t0) * 1000, (t2 - t1) * 1000))
print('PYTHON ' + sys.version.replace('\n', ' '))
)";

} // namespace

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    QCoreApplication app(argc, argv);
    app.setApplicationVersion(QStringLiteral(DULVO_VERSION));
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == "--export")
        return exportPhase(args[2], args[3]);
    if (args.size() == 5 && args[1] == "--restore")
        return restorePhase(args[2], args[3], args[4]);
    if (args.size() == 4 && args[1] == "--build")
        return buildPhase(args[2].toInt(), args[3]);
    if (args.size() == 5 && args[1] == "--window-restore")
        return windowRestorePhase(args[2], args[3], args[4]);
    if (args.size() == 4 && args[1] == "--window-restore-receipts")
        return windowRestoreReceiptsPhase(args[2], args[3]);
    int rounds = 3;
    int oneVehicleRecords = 0;
    int windowRecords = 200000;
    QString beside; // an earlier build's backup_bench, run round by round beside ours
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--rounds")
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--records")
            oneVehicleRecords = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--window-records")
            windowRecords = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--beside")
            beside = args[i + 1];
    }

    QTemporaryDir tmp;
    const QString keep = qEnvironmentVariable("BACKUP_BENCH_DIR"); // keeps the files there
    if (!keep.isEmpty())
        QDir().mkpath(keep);
    const QDir dir(keep.isEmpty() ? tmp.path() : keep);
    const QString store = dir.filePath("bench.sqlite");
    QFile::remove(store);
    // Built by a process of its own: the peak memory a process reports
    // includes what the process it was started from had reached.
    const auto built = runChild(app.applicationFilePath(), {"--build", QString::number(oneVehicleRecords), store});
    if (built.empty())
        return 1;
    std::printf("store: %.0f records\n", built.at(QStringLiteral("records")));

    const QString archive = dir.filePath("bench.dulvoarchive.json");
    const QByteArray systemZone = QTimeZone::systemTimeZoneId();
    for (const bool zoneSet : {false, true}) {
        g_childZone = zoneSet ? systemZone : QByteArray();
        std::printf("\n== TZ %s ==\n", zoneSet ? ("set to " + systemZone).constData() : "unset, as on a desktop");
        std::vector<double> ratio, parseMs, exportMs, exportCpuMs, peakShare, peakBefore, peakAfter, restoreMs,
            restoreCpuMs, readMs, readCpuMs, mergeMs, mergeCpuMs, pyLoad, pyDump, ours, python, oldOurs, oldRatio,
            paired;
        for (int r = 0; r < rounds; ++r) {
            // The earlier build's export and restore, first in every other round.
            const auto runBeside = [&] {
                if (beside.isEmpty())
                    return true;
                const QString oldArchive = dir.filePath("beside.dulvoarchive.json");
                const QString oldTarget = dir.filePath(QStringLiteral("beside-restored-%1.sqlite").arg(r));
                auto e = runChild(beside, {"--export", store, oldArchive});
                auto s = runChild(beside, {"--restore", oldArchive, oldTarget, dir.filePath("beside-defaults.json")});
                QFile::remove(oldTarget);
                QFile::remove(oldArchive);
                if (e.empty() || s.empty())
                    return false;
                oldOurs.push_back(e["export_ms"] + s["restore_ms"]);
                return true;
            };
            if (r % 2 == 1 && !runBeside())
                return 1;
            auto e = runChild(app.applicationFilePath(), {"--export", store, archive});
            const QString target = dir.filePath(QStringLiteral("restored-%1.sqlite").arg(r));
            auto s = runChild(app.applicationFilePath(), {"--restore", archive, target, dir.filePath("defaults.json")});
            if (r % 2 == 0 && !runBeside())
                return 1;
            const QString pyFile = dir.filePath("bench.py");
            QFile py(pyFile);
            py.open(QIODevice::WriteOnly);
            py.write(kPython);
            py.close();
            auto p = runChild(QStringLiteral("python3"), {pyFile, archive, dir.filePath("python-out.json")});
            if (e.empty() || s.empty() || p.empty())
                return 1;
            exportMs.push_back(e["export_ms"]);
            exportCpuMs.push_back(e["export_cpu_ms"]);
            peakShare.push_back(e["peak_after_mb"] / (QFileInfo(archive).size() / 1048576.0));
            peakBefore.push_back(e["peak_before_mb"]);
            peakAfter.push_back(e["peak_after_mb"]);
            restoreMs.push_back(s["restore_ms"]);
            restoreCpuMs.push_back(s["restore_cpu_ms"]);
            readMs.push_back(s["read_ms"]);
            readCpuMs.push_back(s["read_cpu_ms"]);
            parseMs.push_back(s["parse_ms"]);
            mergeMs.push_back(s["merge_save_ms"]);
            mergeCpuMs.push_back(s["merge_save_cpu_ms"]);
            pyLoad.push_back(p["load_ms"]);
            pyDump.push_back(p["dump_ms"]);
            ours.push_back(e["export_ms"] + s["restore_ms"]);
            python.push_back(p["load_ms"] + p["dump_ms"]);
            ratio.push_back(ours.back() / python.back());
            if (!oldOurs.empty()) {
                oldRatio.push_back(oldOurs.back() / python.back());
                paired.push_back(ours.back() / oldOurs.back());
            }
            QFile::remove(target);
        }
        std::printf("archive: %.1f MB\n", QFileInfo(archive).size() / 1048576.0);
        summary("export (ms)", exportMs);
        summary("  processor time (ms)", exportCpuMs);
        summary("  peak memory, before export (MB)", peakBefore);
        summary("  peak memory, after export (MB)", peakAfter);
        summary("  peak memory / archive size", peakShare);
        summary("restore into empty store (ms)", restoreMs);
        summary("  processor time (ms)", restoreCpuMs);
        summary("  read and decode (ms)", readMs);
        summary("    processor time (ms)", readCpuMs);
        summary("  of which JSON parse alone (ms)", parseMs);
        summary("  merge and save (ms)", mergeMs);
        summary("    processor time (ms)", mergeCpuMs);
        summary("export + restore (ms)", ours);
        summary("python json.load (ms)", pyLoad);
        summary("python json.dump (ms)", pyDump);
        summary("python load + dump (ms)", python);
        summary("ours / python, round by round", ratio);
        if (!oldOurs.empty()) {
            summary("earlier build: export + restore (ms)", oldOurs);
            summary("earlier build / python, round by round", oldRatio);
            summary("ours / earlier build, round by round", paired);
            std::printf("earlier build: %s\n", qPrintable(beside));
        }
        std::printf("python: %s\n", qPrintable(g_pythonVersion));
        std::printf("target: ours / python under 0.8 on the median, under 1 in every round, with TZ unset\n");
        if (oneVehicleRecords > 0)
            std::printf("target: export peak memory under 3 times the archive\n");
    }
    g_childZone.clear();

    // The restore with the window saving: its own store and archive, unless
    // the rounds above used one of that size.
    QString windowArchive = archive;
    if (oneVehicleRecords != windowRecords) {
        const QString source = dir.filePath("window-source.sqlite");
        QFile::remove(source);
        windowArchive = dir.filePath("window.dulvoarchive.json");
        if (runChild(app.applicationFilePath(), {"--build", QString::number(windowRecords), source}).empty()
            || runChild(app.applicationFilePath(), {"--export", source, windowArchive}).empty())
            return 1;
        QFile::remove(source);
    }
    std::printf("\n");
    std::fflush(stdout);
    const auto inProcess = [&](const QStringList &args) {
        QProcess window;
        window.setProcessChannelMode(QProcess::ForwardedChannels);
        window.start(app.applicationFilePath(), args);
        window.waitForFinished(-1);
        QFile::remove(dir.filePath("window-restore.sqlite"));
        return window.exitStatus() == QProcess::NormalExit ? window.exitCode() : 1;
    };
    const int many = inProcess({"--window-restore", windowArchive, dir.filePath("window-restore.sqlite"),
                                dir.filePath("window-defaults.json")});
    const int receipts = inProcess({"--window-restore-receipts", dir.filePath("window-restore.sqlite"),
                                    dir.filePath("window-defaults.json")});
    return many != 0 ? many : receipts;
}
