// Fuel benchmark: one vehicle with 3,000 fill-ups over twelve years, 300 of
// them without an odometer reading. Times the fuel figures (FuelStats, as
// the fuel tab, the dashboard and the report compute them) and a full
// estimate plan for the 300 missing readings.
//
// Targets, in processor time of the thread (wall time is printed beside):
// FuelStats under 5 ms, an estimate plan under 20 ms.
//
// Usage: fuel_bench

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Fuel/FuelMileageEstimator.h"
#include "Services/Fuel/FuelStats.h"
#include "Platform/MemoryAdvice.h"
#include "support/ProcessFigures.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace dulvo;
using namespace dulvo::bench;

namespace {

constexpr int kFillUps = 3000;
constexpr int kMissingEvery = 10; // 300 without a reading
constexpr int kRuns = 30;

Vehicle *buildVehicle(ModelContext &ctx)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> litres(25, 55);
    std::uniform_int_distribution<int> cents(3000, 9000);
    std::uniform_int_distribution<int> miles(150, 450);
    const QDateTime now = Clock::now();
    const QDateTime purchase = now.addYears(-12);
    auto *v = ctx.create<Vehicle>("Acme", "Road Star", "", 2014, "", 1598, "", "", Transmission::manual, "",
                                  FuelType::petrol, 0, MileageUnit::miles, purchase, 12000, Decimal(9000), "GBP");
    qint64 odometer = 12000;
    std::vector<int> order(kFillUps);
    for (int i = 0; i < kFillUps; ++i)
        order[std::size_t(i)] = i;
    // The store's collection order is not the date order.
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<qint64> readings(kFillUps);
    for (int i = 0; i < kFillUps; ++i) {
        odometer += miles(rng);
        readings[std::size_t(i)] = odometer;
    }
    for (int i : order) {
        const QDateTime date = purchase.addSecs(qint64(i) * 126144); // ~1.46 days apart
        const qint64 mileage = i % kMissingEvery == 0 ? 0 : readings[std::size_t(i)];
        auto *e = ctx.create<FuelEntry>(date, mileage, litres(rng), Decimal(cents(rng)) / Decimal(100), "GBP", true);
        v->appendFuelEntry(e);
    }
    v->setMileage(odometer);
    ctx.save();
    return v;
}

void print(const char *what, const TimedRuns &t, double target)
{
    std::printf("%-28s processor min %7.3f ms  median %7.3f ms  max %7.3f ms, wall median %7.3f ms  "
                "(target < %.0f ms processor: %s)\n",
                what, t.processor.min, t.processor.median, t.processor.max, t.wall.median, target,
                t.processor.median < target ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    auto container = ModelContainer::open(dir.filePath("dulvo.sqlite"));
    Vehicle *v = buildVehicle(container->mainContext());
    std::printf("fuel_bench: %d fill-ups, %d without a reading, %d runs each\n", kFillUps, kFillUps / kMissingEvery,
                kRuns);

    std::size_t sink = 0;
    // The first call of a process also loads ICU's locale and currency data;
    // shown on its own so the runs below measure the figures themselves.
    const TimedRuns cold = timeRuns(1, [&] { sink += std::size_t(FuelStats::of(*v).costPerDistance("GBP").text.size()); });
    std::printf("%-28s processor %7.3f ms, wall %7.3f ms\n", "first FuelStats text (cold)", cold.processor.median,
                cold.wall.median);
    const TimedRuns stats = timeRuns(kRuns, [&] {
        const FuelStats s = FuelStats::of(*v);
        sink += std::size_t(s.distance) + std::size_t(s.consumptionValue().size())
                + std::size_t(s.costPerDistance("GBP").text.size());
    });
    std::size_t planned = 0;
    const TimedRuns plan = timeRuns(kRuns, [&] { planned = FuelMileageEstimator::plan(*v).size(); });
    print("FuelStats (with both texts)", stats, 5);
    print("estimate plan", plan, 20);
    std::printf("(%zu estimates planned; checksum %zu)\n", planned, sink);
    return planned == std::size_t(kFillUps / kMissingEvery) ? 0 : 1;
}
