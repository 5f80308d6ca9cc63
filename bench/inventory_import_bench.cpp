// Inventory import benchmark.
//
// Writes a 50,000-row inventory CSV in the twelve columns the importer reads
// (some cells quoted, with commas, doubled quotes and line breaks), then, in
// one run and as many times as asked, times (processor time beside wall time):
//   - our import of it into a fresh store as the app runs it
//     (InventoryImporter::store, then taken into the main context),
//   - the sqlite3 command-line tool's .import of the same file into a
//     twelve-column table,
// and prints each pair, their ratio (target: ours at most twice sqlite3's, on the median)
// beside the process's peak memory so far (target under 300 MB for a 200 MB
// file: --rows 1800000), and the minimum, median and maximum over the runs.
//
// Usage: inventory_import_bench [--rows N] [--runs N]

#include "support/BenchStore.h"
#include "support/ProcessFigures.h"
#include "support/ShellImport.h"
#include "Models/ModelContext.h"
#include "Services/Inventory/InventoryImporter.h"
#include "Platform/MemoryAdvice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <sys/resource.h>

using namespace dulvo;

namespace {

// Rows `from` to `to` of the file (the header before row 0).
QByteArray makeCsv(int from, int to)
{
    static const char *const categories[] = {"parts", "wear_parts", "fluids", "consumables", "detailing", "tools"};
    static const char *const units[] = {"piece", "liter", "milliliter", "pack", "gram"};
    QByteArray out = from == 0 ? "name,brand,partNumber,category,quantity,unit,unitPrice,currency,purchaseDate,"
                                 "supplier,notes,packSize\n"
                               : "";
    out.reserve(qsizetype(to - from) * 110);
    for (int i = from; i < to; ++i) {
        if (i % 10 == 0)
            out += "\"Oil filter, \"\"long life\"\" " + QByteArray::number(i) + "\"";
        else
            out += "Part " + QByteArray::number(i);
        out += i % 3 ? ",Bosch," : ",\"Mann, Hummel\",";
        out += "PN-" + QByteArray::number(100000 + i) + ',';
        out += categories[i % 6];
        out += ',' + QByteArray::number(i % 40) + (i % 4 ? ".5," : ",");
        out += units[i % 5];
        out += ',' + QByteArray::number(i % 300) + '.' + QByteArray::number(10 + i % 90) + ",GBP,";
        out += QDate(2015, 1, 1).addDays(i % 3000).toString(Qt::ISODate).toLatin1();
        out += i % 2 ? ",Halfords," : ",Euro Car Parts,";
        if (i % 7 == 0)
            out += "\"Keep dry\r\nshelf 3\"";
        else
            out += "note " + QByteArray::number(i);
        out += i % 5 == 0 ? ",4\n" : ",\n";
    }
    return out;
}

using bench::cpuSeconds;
using bench::peakMb;
using bench::seconds;

void printStats(const char *what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-16s min %.3f  median %.3f  max %.3f\n", what, v.front(), v[v.size() / 2], v.back());
}

} // namespace

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("DulvoBench"));
    int rows = 50000;
    int runs = 5;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }

    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("inventory.csv"));
    {
        // Written a piece at a time, so that the file never sits in memory.
        QFile f(csvPath);
        bool written = f.open(QIODevice::WriteOnly);
        for (int from = 0; written && from < rows; from += 10000)
            written = f.write(makeCsv(from, std::min(rows, from + 10000))) >= 0;
        if (!written || !f.flush()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(csvPath));
            return 1;
        }
        std::printf("CSV file: %d rows, %.1f MB\n", rows, double(f.size()) / 1e6);
    }

    std::vector<double> ours, theirs, ratios;
    for (int run = 0; run < runs; ++run) {
        const QString store = dir.filePath(QStringLiteral("dulvo-%1.sqlite").arg(run));
        auto container = ModelContainer::open(store);
        ModelContext &ctx = container->mainContext();
        Vehicle *vehicle = bench::importVehicle(ctx);
        // As the inventory tab imports: stored through a connection of its
        // own (on a worker there), then taken into the main context.
        QElapsedTimer t;
        t.start();
        const double cpu = cpuSeconds();
        const InventoryImporter::Stored stored =
            InventoryImporter::store(csvPath, vehicle->id(), store, nullptr, ImportFallbacks::ask);
        const double storedAt = seconds(t);
        ctx.takeIn(stored.changes);
        const double a = seconds(t);
        const double aCpu = cpuSeconds() - cpu;
        const InventoryImporter::Result &result = stored.result;
        std::printf("  stored %.3f s, taken in %.3f s; processor %.3f s\n", storedAt, a - storedAt, aCpu);
        container.reset();

        double b = 0;
        QByteArray counted = "n/a";
        if (const std::optional<bench::ShellImport> shell = bench::shellImport(
                csvPath, dir.filePath(QStringLiteral("sqlite3-%1.db").arg(run)),
                "CREATE TABLE inventory(name TEXT, brand TEXT, partNumber TEXT, category TEXT, quantity TEXT, "
                "unit TEXT, unitPrice TEXT, currency TEXT, purchaseDate TEXT, supplier TEXT, notes TEXT, "
                "packSize TEXT)",
                "inventory")) {
            b = shell->wall;
            counted = shell->rows;
        }
        std::printf("run %d: Dulvo import %.3f s (%d imported, %d skipped); sqlite3 .import %.3f s (%s rows)",
                    run + 1, a, result.imported, result.skipped, b, counted.constData());
        ours.push_back(a);
        if (b > 0) {
            theirs.push_back(b);
            ratios.push_back(a / b);
            std::printf("; ratio %.2f", a / b);
        }
        std::printf("; peak memory %.1f MB", peakMb());
        std::printf("\n");
    }
    printStats("Dulvo import:", ours);
    if (!theirs.empty()) {
        printStats("sqlite3 .import:", theirs);
        printStats("Ratio:", ratios);
        std::printf("Target: ratio at most 2 on the median\n");
    } else {
        std::printf("sqlite3 not found: no ratio\n");
    }
    return 0;
}
