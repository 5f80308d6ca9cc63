// Import limits benchmark: what the record importers hold in memory for files
// built to be large, and how soon they stop once cancelled.
//
// Each figure is measured in a process of its own (this program runs itself
// with --case), since the peak resident memory of a process only grows:
//   - header: a maintenance CSV whose header is one line of 20 MB of commas;
//     the import refuses it (target: peak under 100 MB),
//   - inventory-json: an inventory JSON of about 294 MB, stored as the app
//     stores it (target: peak under 300 MB),
//   - maintenance-json: a maintenance JSON of about 58 MB, stored likewise,
//   - cancel: the inventory JSON import cancelled at several moments, and a
//     CSV with a 2,000,000-column header; the time from the cancel to the end
//     of the import (target: at most 0.2 s). The JSON import is cancelled
//     both while it only reads (a file held back for the question: nothing
//     written) and while it stores, where what was written is taken out
//     after the import's end (LongWrite::undoLater); the time that takes
//     is printed beside it, the wait for it being before the next case.
// Each line prints wall and processor time beside its figure.
//
// Usage: import_limits_bench [--json-mb N] [--maintenance-mb N] [--header-mb N]

#include "support/BenchStore.h"
#include "support/ProcessFigures.h"
#include "Models/LongWrite.h"
#include "Models/ModelContext.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Inventory/InventoryImporter.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "Platform/MemoryAdvice.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace dulvo;
using bench::cpuSeconds;
using bench::peakMb;
using bench::seconds;

namespace {

// Writes the file a piece at a time, so that it never sits in memory whole:
// `piece(i)` gives the text of piece i, until `megabytes` are written.
template <class Piece>
bool writeFile(const QString &path, const QByteArray &head, const QByteArray &tail, double megabytes, Piece piece)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(head) < 0)
        return false;
    const qint64 target = qint64(megabytes * 1e6);
    for (qint64 i = 0; f.size() < target; ++i)
        if (f.write(piece(i)) < 0)
            return false;
    return f.write(tail) >= 0 && f.flush();
}

QByteArray inventoryItems(qint64 block)
{
    QByteArray out;
    for (qint64 i = block * 1000; i < (block + 1) * 1000; ++i) {
        out += i == 0 ? "" : ",";
        out += R"({"name": "Part )" + QByteArray::number(i) + R"(", "brand": "Bosch", "partNumber": "PN-)"
               + QByteArray::number(100000 + i) + R"(", "category": "parts", "quantity": )" + QByteArray::number(i % 40)
               + R"(.5, "unit": "liter", "unitPrice": )" + QByteArray::number(i % 300) + R"(.99, "currency": "GBP", )"
               + R"("purchaseDate": ")" + QDate(2015, 1, 1).addDays(int(i % 3000)).toString(Qt::ISODate).toLatin1()
               + R"(", "supplier": "Halfords", "notes": "note )" + QByteArray::number(i) + "\"}\n";
    }
    return out;
}

QByteArray maintenanceEvents(qint64 block)
{
    QByteArray out;
    for (qint64 i = block * 1000; i < (block + 1) * 1000; ++i) {
        out += i == 0 ? "" : ",";
        out += R"({"date": ")" + QDate(2015, 1, 1).addDays(int(i % 3000)).toString(Qt::ISODate).toLatin1()
               + R"(", "mileage": )" + QByteArray::number(1000 + i) + R"(, "category": "engine", "status": )"
               + R"("completed", "jobs": ["Oil change"], "description": "Service )" + QByteArray::number(i)
               + R"(", "cost": )" + QByteArray::number(i % 500) + R"(.50, "currency": "GBP", "performedBy": "diy", )"
               + R"("laborHours": 1.5, "notes": "note )" + QByteArray::number(i) + "\"}\n";
    }
    return out;
}

// A fresh store with one vehicle; its id.
QUuid newStore(const QString &path)
{
    auto container = ModelContainer::open(path);
    return bench::importVehicle(container->mainContext())->id();
}

// The maintenance import to the vehicle newStore() made, whose mileage is
// in miles.
MaintenanceImporter::Stored storeMaintenance(const QString &file, const QUuid &vehicle, const QString &store,
                                             JobControl *control, ImportFallbacks fallbacks)
{
    return MaintenanceImporter::store(file, vehicle, MileageUnit::miles, store, control, fallbacks);
}

template <class Work> void timed(const char *what, double targetMb, Work work)
{
    const double startMb = peakMb();
    QElapsedTimer t;
    t.start();
    const double cpu = cpuSeconds();
    const QString outcome = work();
    std::printf("%s: %s; wall %.2f s, processor %.2f s; peak memory %.1f MB (%.1f MB before), target under %.0f MB "
                "-> %s\n",
                what, qPrintable(outcome), seconds(t), cpuSeconds() - cpu, peakMb(), startMb, targetMb,
                peakMb() < targetMb ? "met" : "NOT met");
}

template <auto Store> QString storeOutcome(const QString &file, const QUuid &vehicle, const QString &store)
{
    try {
        const auto stored = Store(file, vehicle, store, nullptr, ImportFallbacks::store);
        return QStringLiteral("%1 imported, %2 skipped").arg(stored.result.imported).arg(stored.result.skipped);
    } catch (const ImportError &e) {
        return QStringLiteral("refused: ") + e.message();
    }
}

// The time from a cancel `after` seconds into the import to its end.
// With ImportFallbacks::ask and a cell read as no value in the first record,
// nothing is written, so nothing is undone: the time is the reading's alone.
template <auto Store> double cancelLatency(const QString &file, const QUuid &vehicle, const QString &store,
                                             double after, QString &outcome,
                                             ImportFallbacks fallbacks = ImportFallbacks::store)
{
    JobControl control;
    std::chrono::steady_clock::time_point ended;
    std::thread worker([&] {
        try {
            Store(file, vehicle, store, &control, fallbacks);
            outcome = QStringLiteral("finished before the cancel");
        } catch (const JobCancelled &) {
            outcome = QStringLiteral("cancelled");
        } catch (const ImportError &e) {
            outcome = QStringLiteral("refused before the cancel: ") + e.message();
        }
        ended = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(after));
    const auto cancelled = std::chrono::steady_clock::now();
    control.cancel();
    worker.join();
    return std::max(0.0, std::chrono::duration<double>(ended - cancelled).count());
}

int runCase(const QString &name, const QStringList &args, const QString &dir)
{
    const auto option = [&](const char *key, double fallback) {
        const qsizetype i = args.indexOf(QLatin1String(key));
        return i >= 0 && i + 1 < args.size() ? args[i + 1].toDouble() : fallback;
    };
    const QString store = dir + QStringLiteral("/store-") + name + QStringLiteral(".sqlite");
    const QUuid vehicle = newStore(store);
    if (name == QLatin1String("header")) {
        const QString csv = dir + QStringLiteral("/header.csv");
        const double mb = option("--header-mb", 20);
        writeFile(csv, "date", "\n2024-01-01\n", mb, [](qint64) { return QByteArray(1 << 20, ','); });
        timed(qPrintable(QStringLiteral("CSV with a %1 MB header").arg(mb)), 100,
              [&] { return storeOutcome<&storeMaintenance>(csv, vehicle, store); });
    } else if (name == QLatin1String("inventory-json") || name == QLatin1String("maintenance-json")) {
        const bool inventory = name == QLatin1String("inventory-json");
        const QString json = dir + QStringLiteral("/records.json");
        const double mb = inventory ? option("--json-mb", 294) : option("--maintenance-mb", 58);
        if (inventory)
            writeFile(json, "{\"items\": [\n", "]}\n", mb, inventoryItems);
        else
            writeFile(json, "{\"events\": [\n", "]}\n", mb, maintenanceEvents);
        const double target = inventory ? 300 : 300 * mb / 294;
        timed(qPrintable(QStringLiteral("%1 JSON of %2 MB stored").arg(inventory ? "Inventory" : "Maintenance").arg(mb)),
              target, [&] {
                  return inventory ? storeOutcome<&InventoryImporter::store>(json, vehicle, store)
                                   : storeOutcome<&storeMaintenance>(json, vehicle, store);
              });
    } else if (name == QLatin1String("cancel")) {
        const QString json = dir + QStringLiteral("/cancel.json");
        writeFile(json, "{\"items\": [\n", "]}\n", option("--json-mb", 294), inventoryItems);
        const QString held = dir + QStringLiteral("/held.json");
        writeFile(held, "{\"items\": [{\"name\": \"Oil\", \"category\": \"fluids\", \"purchaseDate\": \"2024-01-01\", "
                        "\"unit\": \"lots\"},\n",
                  "]}\n", option("--json-mb", 294), inventoryItems);
        double worst = 0;
        for (const bool writing : {false, true}) {
            for (double after : {0.05, 0.5, 1.0, 2.0, 4.0}) {
                QString outcome;
                QElapsedTimer t;
                t.start();
                const double cpu = cpuSeconds();
                const double latency =
                    writing ? cancelLatency<&InventoryImporter::store>(json, vehicle, store, after, outcome)
                            : cancelLatency<&InventoryImporter::store>(held, vehicle, store, after, outcome, ImportFallbacks::ask);
                QElapsedTimer undo;
                undo.start();
                LongWrite::finishUndoing();
                std::printf("Inventory JSON %s, cancelled after %.2f s: %s within %.3f s (undone %.3f s later); "
                            "wall %.2f s, processor %.2f s\n",
                            writing ? "stored (what was written is undone)" : "read for the question (nothing written)",
                            after, qPrintable(outcome), latency, seconds(undo), seconds(t), cpuSeconds() - cpu);
                worst = std::max(worst, latency);
            }
        }
        const QString csv = dir + QStringLiteral("/wide.csv");
        {
            QFile f(csv);
            f.open(QIODevice::WriteOnly);
            f.write("date");
            for (qint64 c = 0; c < 2000000; c += 10000) {
                QByteArray piece;
                for (qint64 k = c; k < c + 10000; ++k)
                    piece += ",Column " + QByteArray::number(k);
                f.write(piece);
            }
            f.write("\n2024-01-01\n");
        }
        for (double after : {0.0, 0.01, 0.05}) {
            QString outcome;
            const double latency = cancelLatency<&storeMaintenance>(csv, vehicle, store, after, outcome);
            std::printf("CSV with a 2,000,000-column header, cancelled after %.2f s: %s within %.3f s\n", after,
                        qPrintable(outcome), latency);
            worst = std::max(worst, latency);
        }
        std::printf("Cancel latency, reading or storing: worst %.3f s, target at most 0.2 s -> %s\n", worst,
                    worst <= 0.2 ? "met" : "NOT met");
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("DulvoBench"));
    const QStringList args = app.arguments();
    QTemporaryDir dir;
    if (const qsizetype i = args.indexOf(QStringLiteral("--case")); i >= 0 && i + 1 < args.size()) {
        const qsizetype d = args.indexOf(QStringLiteral("--dir"));
        return runCase(args[i + 1], args, d >= 0 && d + 1 < args.size() ? args[d + 1] : dir.path());
    }

    // Every case in a process of its own, for a peak of its own.
    for (const char *name : {"header", "maintenance-json", "inventory-json", "cancel"}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(),
                args.mid(1) + QStringList{QStringLiteral("--case"), QLatin1String(name), QStringLiteral("--dir"), dir.path()});
        p.waitForFinished(-1);
        std::fflush(stdout);
    }
    return 0;
}
