// How long the inventory tab takes to follow a change to one item of many
// (target: at most 16 ms of processor time at 150,000 items).
//
// A fresh store with one vehicle of N items (150,000 unless --items names
// another number), its inventory tab shown sorted by name. Then, ten times
// each: an item renamed (it moves in the order), an item's quantity changed,
// an item added, an item deleted, each saved. The time is that of the GUI
// thread from the context's change signal after the save until the tab has
// shown the change, in wall time and in the thread's processor time
// (CLOCK_THREAD_CPUTIME_ID); the verdict is on the median processor time.
// The save is part of that time; the processor time from the end of the save
// (the tab's part alone) is printed below each.
//
// Usage: inventory_rebuild_bench [--items N]

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/ErrorReporter.h"
#include "Views/Inventory/InventoryView.h"
#include "support/ProcessFigures.h"
#include "Platform/MemoryAdvice.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace dulvo;
using bench::clockNs;

namespace {

struct Figures {
    std::vector<double> wallMs, cpuMs;

    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    static double most(const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
};

} // namespace

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("DulvoBench"));
    int count = 150000;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--items"))
            count = args[i + 1].toInt();

    QTemporaryDir dir;
    DefaultsStore defaults(dir.filePath(QStringLiteral("defaults.json")));
    ErrorReporter errors;
    auto container = ModelContainer::open(dir.filePath(QStringLiteral("dulvo.sqlite")));
    ModelContext &ctx = container->mainContext();
    auto *vehicle = ctx.create<Vehicle>(QStringLiteral("Ford"), QStringLiteral("Focus"), QString(), 2019, QString(), 0,
                                        QString(), QString(), Transmission::manual, QString(), FuelType::petrol, 1000,
                                        MileageUnit::miles, Clock::now().addYears(-2), 0, Decimal(0),
                                        QStringLiteral("GBP"));
    const auto newItem = [&](int i) {
        auto *item = ctx.create<InventoryItem>(QStringLiteral("Part %1").arg((i * 7919) % count), QStringLiteral("Bosch"),
                                               QStringLiteral("PN-%1").arg(i), InventoryCategory(i % 6), 4,
                                               InventoryUnit::piece, *Decimal::parse("12.34"), QStringLiteral("GBP"),
                                               Clock::now().addDays(-(i % 3000)), QString(), QString(), 0, 1);
        vehicle->appendInventoryItem(item);
        return item;
    };
    for (int i = 0; i < count; ++i)
        newItem(i);
    ctx.save();
    std::printf("inventory tab, %d items, sorted by name\n", count);

    InventoryView view(ctx, errors, defaults);
    view.resize(1000, 800);
    view.setVehicle(vehicle);
    view.show();
    while (view.shownItems().size() != std::size_t(count))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const auto measure = [&](const char *what, const std::function<void(int)> &change) {
        Figures f, tab;
        for (int run = 0; run < 10; ++run) {
            const qint64 startWall = clockNs(CLOCK_MONOTONIC), startCpu = clockNs(CLOCK_THREAD_CPUTIME_ID);
            change(run);
            ctx.save();
            const qint64 savedCpu = clockNs(CLOCK_THREAD_CPUTIME_ID);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            const qint64 endWall = clockNs(CLOCK_MONOTONIC), endCpu = clockNs(CLOCK_THREAD_CPUTIME_ID);
            f.wallMs.push_back(double(endWall - startWall) / 1e6);
            f.cpuMs.push_back(double(endCpu - startCpu) / 1e6);
            tab.cpuMs.push_back(double(endCpu - savedCpu) / 1e6);
        }
        std::printf("  %-22s processor %7.2f ms median, %7.2f ms most; wall %7.2f ms median  (target <= 16 ms: %s)\n",
                    what, Figures::median(f.cpuMs), Figures::most(f.cpuMs), Figures::median(f.wallMs),
                    Figures::median(f.cpuMs) <= 16 ? "met" : "MISSED");
        std::printf("  %-22s processor %7.2f ms median after the save (the tab's part)\n", "", Figures::median(tab.cpuMs));
    };
    std::vector<InventoryItem *> items = vehicle->inventoryItems();
    measure("rename an item", [&](int run) { items[std::size_t(run * 1013) % items.size()]->setName(QStringLiteral("Renamed %1").arg(run)); });
    measure("change a quantity", [&](int run) { items[std::size_t(run * 2027) % items.size()]->setQuantity(run + 1); });
    measure("add an item", [&](int run) { newItem(count + run); });
    measure("delete an item", [&](int run) { ctx.deleteCascading(items[std::size_t(run * 3041 + 5) % items.size()]); });
    std::fflush(stdout);
    return 0;
}
