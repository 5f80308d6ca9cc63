// Taking in a large import: how long the GUI thread's longest event is from
// the moment an import's long write has committed until the maintenance log
// tab shows the new records (target: no event over 50 ms of processor time).
//
// For each size (100,000 and 1,000,000 rows unless --rows names one) a fresh
// store with one vehicle, its maintenance tab shown and a CSV file of that
// many records, imported as the tab imports (MaintenanceLogTab::importFrom:
// read and stored on a worker under the progress dialog, then taken in). The
// window is timed from the event in which the GUI thread learns that the
// import committed (its progress dialog goes) until the list holds every
// record. Then the same store is opened afresh and the tab of the vehicle
// shown on it, as the first visit of the log of a vehicle with that many
// records, timed from the visit until the list holds them.
//
// Each event the GUI thread handles (outside any other) is timed in wall
// time and in the thread's processor time (CLOCK_THREAD_CPUTIME_ID); the
// verdict is on processor time.
//
// The same for the inventory tab: a file of that many items imported as the
// tab imports (InventoryView::startImport), until the tab shows them all
// (every item is in stock, so the tab's default filter shows each), and its
// first visit.
//
// Usage: takein_bench [--rows N] [--tab maintenance|inventory] [--keep DIR]
//        DULVO_BENCH_SLOW_EVENTS=1 prints each event over 16 ms.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/Sheets/JobProgressDialog.h"
#include "Views/Inventory/InventoryView.h"
#include "Views/Maintenance/MaintenanceLogTab.h"
#include "support/BroughtRecords.h"
#include "support/ProcessFigures.h"
#include "support/TimedApplication.h"
#include "Platform/MemoryAdvice.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace dulvo;
using bench::clockNs;
using bench::runUntil;
using bench::TimedApplication;

namespace {


QByteArray makeCsv(int rows)
{
    static const char *const categories[] = {"engine", "brakes", "tires", "fluids", "electrical", "other"};
    static const char *const jobs[] = {"Oil change|Oil filter replacement", "Front brake pads replacement", "",
                                       "AC regas"};
    QByteArray out = "date,mileage,category,status,jobs,description,cost,currency,performedBy,workshopName,"
                     "laborHours,notes\n";
    out.reserve(qsizetype(rows) * 120);
    for (int i = 0; i < rows; ++i) {
        out += QDate(2000, 1, 1).addDays(i % 9000).toString(Qt::ISODate).toLatin1();
        out += ',' + QByteArray::number(1000 + i * 7) + ',';
        out += categories[i % 6];
        out += i % 17 == 0 ? ",appointment," : ",completed,";
        out += jobs[i % 4];
        out += ",Routine service " + QByteArray::number(i);
        out += ',' + QByteArray::number(i % 500) + '.' + QByteArray::number(10 + i % 90) + ",GBP,";
        out += i % 3 == 0 ? "garage,\"Kwik Fit, Leeds\"," : "diy,,";
        out += i % 2 ? "1.50," : "0.00,";
        out += "note " + QByteArray::number(i);
        out += '\n';
    }
    return out;
}

void printWindow(const char *what, const TimedApplication &app, double seconds)
{
    const double cpuMs = double(app.longestCpuNs) / 1e6;
    std::printf("  %s: longest GUI event %.1f ms processor (%.1f ms wall; longest wall %.1f ms), "
                "shown after %.2f s; target <= 50 ms processor: %s\n",
                what, cpuMs, double(app.longestWallNs) / 1e6, double(app.longestWallOnlyNs) / 1e6, seconds,
                cpuMs <= 50 ? "met" : "NOT met");
}

QByteArray makeInventoryCsv(int rows)
{
    static const char *const categories[] = {"parts", "wear_parts", "fluids", "consumables", "detailing", "other"};
    QByteArray out = "name,brand,partNumber,category,quantity,unit,unitPrice,currency,purchaseDate\n";
    out.reserve(qsizetype(rows) * 80);
    for (int i = 0; i < rows; ++i) {
        // Names out of key order, so that the list's order by name is a real sort.
        out += "Item " + QByteArray::number((qint64(i) * 7919) % rows) + ",Acme,P-" + QByteArray::number(i) + ',';
        out += categories[i % 6];
        out += ',' + QByteArray::number(1 + i % 9) + ",piece," + QByteArray::number(i % 300) + ".50,GBP,";
        out += QDate(2000, 1, 1).addDays(i % 9000).toString(Qt::ISODate).toLatin1();
        out += '\n';
    }
    return out;
}

// One tab as the bench drives it: made on a context, importing a file as
// the user does, how many records it shows, and its import's dialog.
struct TabDriver {
    const char *what;
    std::function<QByteArray(int rows)> csv;
    std::function<std::unique_ptr<VehicleTabPage>(ModelContext &ctx)> make;
    std::function<void(VehicleTabPage &tab, const QString &path)> import;
    std::function<std::size_t(VehicleTabPage &tab)> shown;
    std::function<QWidget *(VehicleTabPage &tab)> dialog;
};

bool runSize(TimedApplication &app, const QString &dir, const TabDriver &driver, int rows)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(dir + QStringLiteral("/dulvo.sqlite") + QLatin1String(suffix));
    const QString csvPath = dir + QStringLiteral("/import.csv");
    {
        QFile f(csvPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(driver.csv(rows)) < 0 || !f.flush())
            return false;
        ::fsync(f.handle());
    }
    std::printf("%d %s\n", rows, driver.what);
    std::fflush(stdout);

    const QString storePath = dir + QStringLiteral("/dulvo.sqlite");
    QUuid vehicleId;
    {
        auto container = ModelContainer::open(storePath);
        ModelContext &ctx = container->mainContext();
        auto *vehicle = ctx.create<Vehicle>(QStringLiteral("Acme"), QStringLiteral("Road Star"), QString(), 2019,
                                            QString(), 1598, QString(), QStringLiteral("AB12 CDE"),
                                            Transmission::manual, QString(), FuelType::petrol, 42000,
                                            MileageUnit::miles, Clock::now(), 0, Decimal(0), QStringLiteral("GBP"));
        ctx.save();
        vehicleId = vehicle->id();
        auto tab = driver.make(ctx);
        tab->resize(1000, 700);
        tab->show();
        tab->setVehicle(vehicle);
        QCoreApplication::processEvents();

        app.reset();
        bool dialogSeen = false;
        app.opens = [&] {
            // The event in which the job's end reaches the GUI thread: its dialog goes.
            dialogSeen |= driver.dialog(*tab) != nullptr;
            return dialogSeen && driver.dialog(*tab) == nullptr;
        };
        QElapsedTimer total;
        total.start();
        driver.import(*tab, csvPath);
        QElapsedTimer shown;
        bool timing = false;
        const bool ok = runUntil([&] {
            if (app.open && !timing) {
                timing = true;
                shown.start();
            }
            return driver.shown(*tab) == std::size_t(rows);
        }, 1800);
        if (!ok) {
            std::printf("  the tab did not show the records (it shows %zu)\n", driver.shown(*tab));
            return false;
        }
        std::printf("  import %.2f s in all\n", double(total.elapsed()) / 1e3);
        printWindow("commit until shown", app, timing ? bench::seconds(shown) : 0);
        app.opens = nullptr;
        tab.reset();
        QCoreApplication::processEvents();
    }

    // The first visit of the tab of a vehicle with that many records.
    auto container = ModelContainer::open(storePath);
    ModelContext &ctx = container->mainContext();
    Vehicle *vehicle = nullptr;
    for (Vehicle *v : ctx.fetch<Vehicle>())
        if (v->id() == vehicleId)
            vehicle = v;
    auto tab = driver.make(ctx);
    tab->resize(1000, 700);
    tab->show();
    QCoreApplication::processEvents();
    app.reset();
    app.open = true;
    QElapsedTimer visit;
    visit.start();
    QTimer::singleShot(0, tab.get(), [&] { tab->setVehicle(vehicle); });
    if (!runUntil([&] { return driver.shown(*tab) == std::size_t(rows); }, 600)) {
        std::printf("  the first visit did not show the records\n");
        return false;
    }
    printWindow("first visit", app, bench::seconds(visit));
    tab.reset();
    QCoreApplication::processEvents();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("DulvoBench"));

    std::vector<int> sizes{100000, 1000000};
    QString keep;
    QString only;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            sizes = {args[i + 1].toInt()};
        else if (args[i] == QLatin1String("--keep"))
            keep = args[i + 1];
        else if (args[i] == QLatin1String("--tab"))
            only = args[i + 1];
    }
    QTemporaryDir temp;
    const QString dir = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(dir);

    DefaultsStore defaults(dir + QStringLiteral("/defaults.json"));
    AppSettings settings(defaults);
    ErrorReporter errors;
    const TabDriver maintenance{
        "maintenance records", &makeCsv,
        [&](ModelContext &ctx) { return std::make_unique<MaintenanceLogTab>(ctx, settings, errors); },
        [](VehicleTabPage &tab, const QString &path) { static_cast<MaintenanceLogTab &>(tab).importFrom(path); },
        [](VehicleTabPage &tab) { return static_cast<MaintenanceLogTab &>(tab).shownEvents().size(); },
        [](VehicleTabPage &tab) -> QWidget * { return static_cast<MaintenanceLogTab &>(tab).progressDialog(); }};
    const TabDriver inventory{
        "inventory items", &makeInventoryCsv,
        [&](ModelContext &ctx) { return std::make_unique<InventoryView>(ctx, errors, defaults); },
        [](VehicleTabPage &tab, const QString &path) { static_cast<InventoryView &>(tab).startImport(path); },
        [](VehicleTabPage &tab) { return static_cast<InventoryView &>(tab).shownItems().size(); },
        [](VehicleTabPage &tab) -> QWidget * { return static_cast<InventoryView &>(tab).progressDialog(); }};
    for (const TabDriver *driver : {&maintenance, &inventory}) {
        if (!only.isEmpty() && !QString::fromLatin1(driver->what).startsWith(only))
            continue;
        for (int rows : sizes)
            if (!runSize(app, dir, *driver, rows))
                return 1;
    }
    return 0;
}
