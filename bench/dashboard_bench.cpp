// Dashboard benchmark: one car with ten years of records (the same shape as
// store_bench's vehicles: 120 maintenance records with 300 part usages, 520
// fill-ups, 60 compliance records, 300 tyre pressures plus lamp, battery and
// A/C checks, 60 OBD sessions, 150 stock items), saved and reopened, then
// timed: a health evaluation (the first one also reads the records in) and a
// full recompute of the dashboard (every figure and text of every card), in
// processor time of the thread beside wall time; the targets are on
// processor time.
//
// Usage: dashboard_bench [rounds]

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Dashboard/DashboardContent.h"
#include "Services/Health/HealthCalculator.h"
#include "Platform/MemoryAdvice.h"
#include "support/ProcessFigures.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace dulvo;
using namespace dulvo::bench;

namespace {

// A negative count gives a date in the future, which the compliance records below rely on.
QDateTime daysAgo(int d) { return Clock::now().addDays(-d); }

// Fills the unsaved context with one vehicle and its records; the caller has to save. Each series
// steps back from today by a fixed interval chosen to stay within the 3,650 days and above zero
// miles: the last maintenance record is 119 * 30 = 3,570 days old at 100000 - 119 * 800 = 4,800
// miles.
void buildCar(ModelContext &ctx)
{
    // The fixed seed makes every run link the same stock items to the same usages, so timings
    // compare between runs.
    std::mt19937 rng(7);
    auto *v = ctx.create<Vehicle>("Make", "Model", "Trim", 2015, "ENG", 1598, "VIN1", "AB12 CDE",
                                  Transmission::manual, "Blue", FuelType::petrol, 100000, MileageUnit::miles,
                                  daysAgo(3650), 0, Decimal(12000), "GBP");
    std::vector<InventoryItem *> items;
    for (int i = 0; i < 150; ++i) {
        auto *it = ctx.create<InventoryItem>(QStringLiteral("Item %1").arg(i), "Brand", "PN-" + QString::number(i),
                                             InventoryCategory::parts, 10, InventoryUnit::piece,
                                             *Decimal::parse("12.34"), "GBP", daysAgo(i * 20), "Supplier", "", 2, 0);
        v->appendInventoryItem(it);
        items.push_back(it);
    }
    const char *jobs[] = {"Oil change", "Front brake pads replacement", "Full service", "All 4 tires replacement"};
    for (int i = 0; i < 120; ++i) {
        auto *e = ctx.create<MaintenanceEvent>(daysAgo(i * 30), 100000 - i * 800, MaintenanceCategory::engine,
                                               "Oil change;Oil filter replacement", *Decimal::parse("149.99"),
                                               "GBP", PerformedBy::garage);
        e->setJobs({jobs[i % 4], "Oil filter replacement"});
        v->appendMaintenanceEvent(e);
        // 60 records with three usages and 60 with two make the 300 part usages.
        for (int u = 0; u < (i < 60 ? 3 : 2); ++u) {
            auto *us = ctx.create<InventoryUsage>(e->date(), 1, e->mileage(), "");
            // Picks with repetition, so one item can have several usages and another none.
            us->setItem(items[rng() % items.size()]);
            e->appendUsage(us);
        }
    }
    for (int i = 0; i < 520; ++i)
        v->appendFuelEntry(ctx.create<FuelEntry>(daysAgo(i * 7), 100000 - i * 190, 45.2, *Decimal::parse("68.40"),
                                                 "GBP", true));
    // A type comes round every 6 * 60 = 360 days with dates 365 days apart, so its successive
    // records overlap by five days. The second date is still ahead for i = 0 to 6 (i = 6 gives 360
    // - 365 = -5, five days from now) and past from i = 7 on.
    for (int i = 0; i < 60; ++i)
        v->appendComplianceRecord(ctx.create<ComplianceRecord>(ComplianceType(i % 6), "Provider", "POL-1",
                                                               Decimal(300), "GBP", daysAgo(i * 60),
                                                               daysAgo(i * 60 - 365), 30, ""));
    // Mileage follows from the day alone, so readings of one day share an odometer value: day
    // 3,588, the oldest used, gives 10,300.
    auto reading = [&](int day, DiagnosticReadingKind kind, DiagnosticComponent point, std::optional<double> value,
                       DiagnosticUnit unit, DiagnosticStatus status) {
        v->appendDiagnosticReading(ctx.create<DiagnosticReading>(daysAgo(day), 100000 - day * 25, kind, point,
                                                                 value, unit, std::nullopt, status, "",
                                                                 std::nullopt, "", std::nullopt));
    };
    for (int i = 0; i < 300; ++i)
        reading(i * 12, DiagnosticReadingKind::tirePressure, DiagnosticComponent(i % 4), 32.5, DiagnosticUnit::psi,
                DiagnosticStatus::notChecked);
    for (int i = 0; i < 40; ++i) {
        // Counts on 14 consecutive enumerators from lampFrontPositionLeft; reordering the enum
        // would change the points checked without a compile error. Lamps carry a status and no
        // value, the measured kinds a value and notChecked.
        for (int p = 0; p < 14; ++p)
            reading(i * 90, DiagnosticReadingKind::lampCheck,
                    DiagnosticComponent(int(DiagnosticComponent::lampFrontPositionLeft) + p), std::nullopt,
                    DiagnosticUnit::none, DiagnosticStatus::ok);
        reading(i * 90, DiagnosticReadingKind::batteryVoltage, DiagnosticComponent::battery, 12.5,
                DiagnosticUnit::volts, DiagnosticStatus::notChecked);
        reading(i * 90, DiagnosticReadingKind::acPressure, DiagnosticComponent(4 + i % 2), 30, DiagnosticUnit::psi,
                DiagnosticStatus::notChecked);
    }
    for (int i = 0; i < 60; ++i)
        v->appendOBDSession(ctx.create<OBDSession>(daysAgo(i * 60), 100000 - i * 1500, OBDAdapterType::elm327,
                                                   OBDConnectionType::bluetoothLE, "OBDII"));
}

} // namespace

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    // Declared before the containers, so it is destroyed after them and the directory goes only
    // once the store is closed.
    QTemporaryDir tmp;
    const QString path = QDir(tmp.path()).filePath("bench.sqlite");
    {
        // The scope ends this container before the store is opened again, so the timed code starts
        // from saved records and not from the objects just built.
        auto c = ModelContainer::open(path);
        buildCar(c->mainContext());
        c->mainContext().save();
    }
    auto c = ModelContainer::open(path);
    Vehicle *car = c->mainContext().fetch<Vehicle>().front();

    // Takes a result from every timed call, so that the compiler can't drop the work as unused.
    int sink = 0;
    // Must stay the first use of the car's records: anything that read them earlier would take the
    // loading out of this figure, and without this run it would fall into the first health round.
    const TimedRuns first = timeRuns(1, [&] { sink += HealthCalculator::evaluate(*car).overall; });
    const TimedRuns health = timeRuns(rounds, [&] { sink += HealthCalculator::evaluate(*car).overall; });
    const TimedRuns dashboard = timeRuns(rounds, [&] {
        const DashboardContent content = DashboardContent::compute(*car);
        sink += int(content.categories.size()) + content.health.overall;
    });

    // Printed after the timing because asking for the collections could itself read them in. The
    // readings come to 300 + 40 * 16 = 940.
    std::printf("records of the car: %zu maintenance, %zu fuel, %zu compliance, %zu readings\n",
                car->maintenanceEvents().size(), car->fuelEntries().size(), car->complianceRecords().size(),
                car->diagnosticReadings().size());
    std::printf("first health evaluation (reads the records): %.2f ms processor, %.2f ms wall\n",
                first.processor.median, first.wall.median);
    // Judges the processor median, strictly: a median equal to the target counts as MISSED. The
    // verdict is only printed and leaves the exit status alone.
    const auto print = [rounds](const char *what, const TimedRuns &t, double target) {
        std::printf("%s: processor min %.2f / median %.2f / max %.2f ms, wall median %.2f ms over %d rounds "
                    "(target < %.0f ms processor: %s)\n",
                    what, t.processor.min, t.processor.median, t.processor.max, t.wall.median, rounds, target,
                    t.processor.median < target ? "met" : "MISSED");
    };
    print("health evaluation", health, 20);
    print("full dashboard recompute", dashboard, 50);
    return sink == -1;
}
