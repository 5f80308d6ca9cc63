// Maintenance import and export benchmark.
//
// Writes a 100,000-row CSV in the export's twelve columns (some fields with
// quotes, commas and line breaks) and flushes it to the disk, then in one
// run times:
//   - our import of it into a fresh store as the app runs it (the file read
//     and parsed on one thread while another saves the records through a
//     connection of its own, then taken into the main context), and the
//     sqlite3 command-line tool's .import of the same file into a
//     twelve-column table of a fresh database, one after the other, five
//     times: the medians of each's wall and processor time (the shell's
//     from the kernel's account of its children), and their ratios (target:
//     ours at most 1.5 times the shell's with TZ unset),
//   - the CSV export of the imported records (target: under 1 s),
//   - the PDF export of 1,000 of them (target: under 2 s),
//   - the import of a file whose header has 2,000 columns, then 16,000
//     (within the header's bound, CsvReader::kMaxHeaderColumns; reading is
//     linear in the file's size: about 8 times as long), and one of 80,000
//     columns, which the bound refuses at once.
// It runs all of it twice, each in a process of its own: first with TZ unset,
// as on a desktop (the C library then looks at the system's zone file on
// every conversion to local time), then with TZ set to the same zone.
// The ratio is printed beside the process's peak memory so far, and each
// time beside the processor time it took.
// After the two imports it also prints where the time goes: reading the
// file, then parsing it and making the records.
//
// With --import-only it imports the file at --keep DIR (written by an earlier
// run) and nothing else, printing the process's peak memory (target under
// 60 MB for 100,000 rows).
//
// Usage: import_bench [--rows N] [--keep DIR] [--import-only]
//        (--child runs once, in the environment as given)

#include "support/BenchStore.h"
#include "support/ProcessFigures.h"
#include "support/ShellImport.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Maintenance/MaintenanceExporter.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "Platform/MemoryAdvice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

using namespace dulvo;

namespace {

QByteArray makeCsv(int rows)
{
    static const char *const categories[] = {"engine", "brakes", "tires", "fluids", "electrical", "other"};
    static const char *const jobs[] = {"Oil change|Oil filter replacement", "Front brake pads replacement", "", "AC regas"};
    QByteArray out = "date,mileage,category,status,jobs,description,cost,currency,performedBy,workshopName,"
                     "laborHours,notes\n";
    out.reserve(qsizetype(rows) * 140);
    for (int i = 0; i < rows; ++i) {
        const QDate day = QDate(2000, 1, 1).addDays(i % 9000);
        out += day.toString(Qt::ISODate).toLatin1();
        out += ',' + QByteArray::number(1000 + i * 7) + ',';
        out += categories[i % 6];
        out += i % 17 == 0 ? ",appointment," : ",completed,";
        out += jobs[i % 4];
        out += ',';
        if (i % 10 == 0)
            out += "\"Changed oil, filter and \"\"sump plug\"\"\nchecked the level\"";
        else
            out += "Routine service " + QByteArray::number(i);
        out += ',' + QByteArray::number(i % 500) + '.' + QByteArray::number(10 + i % 90) + ",GBP,";
        if (i % 3 == 0)
            out += "garage,\"Kwik Fit, Leeds\",";
        else
            out += "diy,,";
        out += i % 2 ? "1.50," : "0.00,";
        if (i % 7 == 0)
            out += "\"Next: rear pads\r\nand discs\"";
        else
            out += "note " + QByteArray::number(i);
        out += '\n';
    }
    return out;
}

using bench::cpuSeconds;
using bench::peakMb;
using bench::seconds;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A fresh store at `path` with the vehicle the records go to.
std::unique_ptr<ModelContainer> storeWithVehicle(const QString &path, Vehicle *&vehicle)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    auto container = ModelContainer::open(path);
    vehicle = bench::importVehicle(container->mainContext());
    return container;
}

// As the maintenance tab imports: read and saved through a connection of
// its own (on a worker there), then taken into the main context.
MaintenanceImporter::Result importAsTheAppDoes(const QString &path, Vehicle &vehicle, ModelContext &ctx)
{
    QElapsedTimer t;
    t.start();
    MaintenanceImporter::Stored stored =
        MaintenanceImporter::store(path, vehicle.id(), vehicle.mileageUnit(), ctx.container()->path(), nullptr,
                                   ImportFallbacks::ask);
    const double store = seconds(t);
    t.start();
    ctx.takeIn(stored.changes);
    std::printf("  stored on the worker %.3f s, taken in %.3f s\n", store, seconds(t));
    return stored.result;
}

// Runs this program once with TZ unset and once with TZ naming the system's
// zone, each with `args`, passing their output on.
int runBothWays(const QString &program, QStringList args)
{
    args.append(QStringLiteral("--child"));
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    int status = 0;
    for (const bool set : {false, true}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (set)
            env.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
        else
            env.remove(QStringLiteral("TZ"));
        std::printf("== TZ %s ==\n", set ? qPrintable(QStringLiteral("set to ") + QString::fromLatin1(zone))
                                         : "unset, as on a desktop");
        std::fflush(stdout);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(program, args);
        p.waitForFinished(-1);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::printf("(ended with status %d)\n", p.exitCode());
            status = 1;
        }
        std::printf("\n");
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the PDF
    QCoreApplication::setApplicationName(QStringLiteral("DulvoBench"));
    if (!app.arguments().contains(QLatin1String("--child")))
        return runBothWays(app.applicationFilePath(), app.arguments().mid(1));

    int rows = 100000;
    QString keep;
    const QStringList args = app.arguments();
    const bool importOnly = args.contains(QLatin1String("--import-only"));
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--keep"))
            keep = args[i + 1];
    }

    QTemporaryDir temp;
    const QString dir = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(dir);
    const QString csvPath = dir + QStringLiteral("/maintenance.csv");
    if (!importOnly || !QFile::exists(csvPath)) {
        QFile f(csvPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(makeCsv(rows)) < 0 || !f.flush()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(csvPath));
            return 1;
        }
        // On the disk before anything is timed, so that neither import
        // shares the disk with the writing of the file.
        ::fsync(f.handle());
        std::printf("CSV file: %d rows, %.1f MB\n", rows, double(f.size()) / 1e6);
    }

    // Ours: read, parse, insert and save.
    Vehicle *vehicle = nullptr;
    std::unique_ptr<ModelContainer> container =
        storeWithVehicle(dir + QStringLiteral("/dulvo.sqlite"), vehicle);
    QElapsedTimer t;
    if (importOnly) {
        t.start();
        const MaintenanceImporter::Result result = importAsTheAppDoes(csvPath, *vehicle, container->mainContext());
        std::printf("Dulvo import:   %.3f s (%d imported), peak memory %.1f MB (target under 60 MB)\n", seconds(t),
                    result.imported, peakMb());
        return 0;
    }

    // Ours and the shell's, in turn, five times: each round into a store and
    // a database of its own; the exports below read the last round's.
    constexpr int kRounds = 5;
    std::vector<double> oursWall, oursCpu, theirsWall, theirsCpu;
    for (int round = 0; round < kRounds; ++round) {
        if (round > 0)
            container = storeWithVehicle(dir + QStringLiteral("/dulvo-%1.sqlite").arg(round), vehicle);
        t.start();
        const double cpu = cpuSeconds();
        const MaintenanceImporter::Result result = importAsTheAppDoes(csvPath, *vehicle, container->mainContext());
        oursWall.push_back(seconds(t));
        oursCpu.push_back(cpuSeconds() - cpu);
        std::printf("Dulvo import:   %.3f s, processor %.3f s (%d imported, %d skipped)\n", oursWall.back(),
                    oursCpu.back(), result.imported, result.skipped);
        if (const std::optional<bench::ShellImport> theirs = bench::shellImport(
                csvPath, dir + QStringLiteral("/sqlite3-%1.db").arg(round),
                "CREATE TABLE maintenance(date TEXT, mileage TEXT, category TEXT, status TEXT, jobs TEXT, "
                "description TEXT, cost TEXT, currency TEXT, performedBy TEXT, workshopName TEXT, laborHours TEXT, "
                "notes TEXT)",
                "maintenance")) {
            theirsWall.push_back(theirs->wall);
            theirsCpu.push_back(theirs->cpu);
            std::printf("sqlite3 .import: %.3f s, processor %.3f s (%s rows)\n", theirs->wall, theirs->cpu,
                        theirs->rows.constData());
        }
    }
    std::printf("Dulvo import, median of %d:   %.3f s, processor %.3f s\n", kRounds, median(oursWall),
                median(oursCpu));
    if (theirsWall.empty()) {
        std::printf("sqlite3 .import: sqlite3 not found (scripts/install-deps.sh installs it)\n");
    } else {
        std::printf("sqlite3 .import, median of %d: %.3f s, processor %.3f s\n", kRounds, median(theirsWall),
                    median(theirsCpu));
        std::printf("Ratio of the medians: wall %.2f, processor %.2f (target at most 1.5 with TZ unset), peak "
                    "memory %.1f MB\n",
                    median(oursWall) / median(theirsWall), median(oursCpu) / median(theirsCpu), peakMb());
    }

    {
        // Where the time goes, stage by stage, without touching the store; after
        // the timed import, so that its memory use does not weigh on it.
        t.start();
        QFile f(csvPath);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        const double read = seconds(t);
        t.start();
        const MaintenanceImporter::Prepared made =
            MaintenanceImporter::read(ImportFile::fromBytes(bytes, ImportFile::Format::csv));
        const double build = seconds(t);
        std::printf("  stages: read %.3f s, parse and make records %.3f s (%zu)\n", read, build, made.records.size());
    }

    // Exports.
    ModelContext &ctx = container->mainContext();
    const std::vector<MaintenanceEvent *> events = vehicle->maintenanceEvents();
    t.start();
    const QByteArray csv = MaintenanceExporter::csv(events).toUtf8();
    const double csvTime = seconds(t);
    std::printf("CSV export:     %.3f s for %zu records, %.1f MB (target under 1 s)\n", csvTime, events.size(),
                double(csv.size()) / 1e6);

    const std::vector<MaintenanceEvent *> first(events.begin(), events.begin() + std::min<std::size_t>(1000, events.size()));
    t.start();
    const std::optional<QByteArray> pdf = MaintenanceExporter::pdf(first, *vehicle);
    const double pdfTime = seconds(t);
    std::printf("PDF export:     %.3f s for %zu records, %lld KB (target under 2 s)\n", pdfTime, first.size(),
                pdf ? static_cast<long long>(pdf->size() / 1024) : -1LL);

    // Wide headers: one row under a header of many columns the import does
    // not read; the last one beyond the header's bound.
    double narrow = 0;
    for (const int columns : {2000, 16000, 80000}) {
        QByteArray wide = "date,description";
        for (int c = 0; c < columns; ++c)
            wide += ",Extra column " + QByteArray::number(c);
        wide += "\n2024-01-01,Service\n";
        const QString widePath = dir + QStringLiteral("/wide-%1.csv").arg(columns);
        QFile f(widePath);
        if (!f.open(QIODevice::WriteOnly) || f.write(wide) < 0 || !f.flush())
            return 1;
        f.close();
        t.start();
        const double wideCpu = cpuSeconds();
        QString refused;
        try {
            const MaintenanceImporter::Stored stored =
                MaintenanceImporter::store(widePath, vehicle->id(), vehicle->mileageUnit(), ctx.container()->path(),
                                           nullptr, ImportFallbacks::ask);
            ctx.takeIn(stored.changes);
        } catch (const std::exception &e) {
            refused = QString::fromUtf8(e.what());
        }
        const double took = seconds(t);
        std::printf("Header of %5d columns: %.3f s, processor %.3f s (%.1f MB)", columns, took,
                    cpuSeconds() - wideCpu, double(wide.size()) / 1e6);
        if (columns > CsvReader::kMaxHeaderColumns) {
            std::printf("; refused%s: %s\n", refused.isEmpty() ? " (NOT: the bound did not hold)" : "",
                        qPrintable(refused.left(160)));
            if (refused.isEmpty())
                return 1;
            continue;
        }
        if (!refused.isEmpty()) {
            std::printf("; failed: %s\n", qPrintable(refused));
            return 1;
        }
        if (narrow > 0)
            std::printf("; %.1f times the 2,000 columns' (linear: about 8)", took / narrow);
        std::printf("\n");
        narrow = took;
    }

    if (!keep.isEmpty()) {
        QFile c(dir + QStringLiteral("/export.csv"));
        if (c.open(QIODevice::WriteOnly))
            c.write(csv);
        QFile f(dir + QStringLiteral("/export.pdf"));
        if (pdf && f.open(QIODevice::WriteOnly))
            f.write(*pdf);
    }
    return 0;
}
