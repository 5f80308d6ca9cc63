// Maintenance import and export benchmark.
//
// Writes a 100,000-row CSV in the export's twelve columns (some fields with
// quotes, commas and line breaks) and flushes it to the disk, then in one
// run times:
//   - our import of it into a fresh store as the app runs it (the file read
//     and parsed on one thread while another saves the records through a
//     connection of its own, then taken into the main context),
//   - the sqlite3 command-line tool's .import of the same file into a
//     twelve-column table (target: ours at most 1.5 times that with TZ
//     unset),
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

#include "support/ProcessFigures.h"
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

#include <cstdio>
#include <ctime>
#include <memory>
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
    dulvo::MemoryAdvice::keepFreedMemory(); // as the app's process starts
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
    for (const char *suffix : {"", "-wal", "-shm"}) {
        QFile::remove(dir + QStringLiteral("/dulvo.sqlite") + QLatin1String(suffix));
        QFile::remove(dir + QStringLiteral("/sqlite3.db") + QLatin1String(suffix));
    }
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
    auto container = ModelContainer::open(dir + QStringLiteral("/dulvo.sqlite"));
    ModelContext &ctx = container->mainContext();
    auto *vehicle = ctx.create<Vehicle>(QStringLiteral("Acme"), QStringLiteral("Road Star"), QString(), 2019, QString(),
                                        1598, QString(), QStringLiteral("AB12 CDE"), Transmission::manual, QString(),
                                        FuelType::petrol, 42000, MileageUnit::miles, Clock::now(), 0, Decimal(0),
                                        QStringLiteral("GBP"));
    ctx.save();
    QElapsedTimer t;
    if (importOnly) {
        t.start();
        const MaintenanceImporter::Result result = importAsTheAppDoes(csvPath, *vehicle, ctx);
        std::printf("Dulvo import:   %.3f s (%d imported), peak memory %.1f MB (target under 60 MB)\n", seconds(t),
                    result.imported, peakMb());
        return 0;
    }
    t.start();
    const double cpu = cpuSeconds();
    const MaintenanceImporter::Result result = importAsTheAppDoes(csvPath, *vehicle, ctx);
    const double ours = seconds(t);
    std::printf("Dulvo import:   %.3f s, processor %.3f s (%d imported, %d skipped)\n", ours, cpuSeconds() - cpu,
                result.imported, result.skipped);

    // The sqlite3 shell's .import of the same file.
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    double theirs = 0;
    if (sqlite.isEmpty()) {
        std::printf("sqlite3 .import: sqlite3 not found\n");
    } else {
        QProcess p;
        p.setProgram(sqlite);
        p.setArguments({dir + QStringLiteral("/sqlite3.db")});
        t.start();
        p.start();
        p.write("CREATE TABLE maintenance(date TEXT, mileage TEXT, category TEXT, status TEXT, jobs TEXT, "
                "description TEXT, cost TEXT, currency TEXT, performedBy TEXT, workshopName TEXT, "
                "laborHours TEXT, notes TEXT);\n");
        p.write(".import --csv --skip 1 '" + csvPath.toUtf8() + "' maintenance\n");
        p.write("SELECT count(*) FROM maintenance;\n");
        p.closeWriteChannel();
        p.waitForFinished(-1);
        theirs = seconds(t);
        std::printf("sqlite3 .import: %.3f s (%s rows)\n", theirs, p.readAllStandardOutput().trimmed().constData());
        std::printf("Ratio:          %.2f (target at most 1.5 with TZ unset), peak memory %.1f MB\n", ours / theirs,
                    peakMb());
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
