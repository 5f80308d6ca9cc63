// Renders the report of a car with ten years of records to a PDF file, several
// times, and prints min / median / max in milliseconds of processor time of
// the thread, and the median wall time. Target: under 300 ms of processor
// time.

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Report/VehicleReportRenderer.h"
#include "Platform/MemoryAdvice.h"
#include "support/ProcessFigures.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace dulvo;

// Builds one car and its history in a temporary store, saves it, then times repeated PDF renders
// of that car. All setup comes before the timed part, so the figures cover only the writePDF
// calls. The process exits with 0 whether the target is met or missed, so a script has to read the
// printed verdict.
int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    // Has to be set before the application object exists, because Qt picks its platform plugin in
    // that constructor. It lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Declared before the container, so it is destroyed after it: the store closes before its
    // folder is removed.
    QTemporaryDir dir;
    auto container = ModelContainer::open(dir.filePath(QStringLiteral("dulvo.sqlite")));
    ModelContext &ctx = container->mainContext();
    Vehicle &car = *ctx.create<Vehicle>(QStringLiteral("North Star"), QStringLiteral("Tourer 2"), QStringLiteral("SE"), 2016,
                QStringLiteral("B47"), 1995, QStringLiteral("WVWZZZ1JZXW000001"), QStringLiteral("AB12 CDE"),
                Transmission::manual, QStringLiteral("Blue"), FuelType::diesel, 120000, MileageUnit::miles,
                QDateTime(QDate(2016, 1, 1), QTime(12, 0), Qt::UTC), 10, Decimal(15000), QStringLiteral("GBP"));
    const QDateTime start(QDate(2016, 1, 1), QTime(12, 0), Qt::UTC);
    // Ten years: a fill-up a week, a service every two months, yearly compliance,
    // monthly tyre and battery readings, a shelf of parts.
    for (int i = 0; i < 520; ++i) {
        // The last fill-up, i = 519, falls on day 3633 at 10 + 230 * 519 = 119380, just under the
        // car's 120000.
        auto *f = ctx.create<FuelEntry>(start.addDays(7 * i), 10 + 230 * i, 45, Decimal(70), QStringLiteral("GBP"), true);
        car.appendFuelEntry(f);
    }
    for (int i = 0; i < 60; ++i) {
        auto *m = ctx.create<MaintenanceEvent>(start.addDays(61 * i), 2000 * i, MaintenanceCategory::engine,
                                       QStringLiteral("Service %1").arg(i), Decimal(180), QStringLiteral("GBP"),
                                       i % 2 ? PerformedBy::garage : PerformedBy::diy);
        m->setJobs({QStringLiteral("Oil"), QStringLiteral("Filter"), QStringLiteral("Plugs"), QStringLiteral("Belt")});
        car.appendMaintenanceEvent(m);
    }
    for (int i = 0; i < 40; ++i) {
        // Four consecutive records share a start year and take the types 0 to 3. For example, i =
        // 39 gives type 3, starting in year 9 and ending in year 10.
        auto *c = ctx.create<ComplianceRecord>(ComplianceType(i % 4), QStringLiteral("Provider"), QStringLiteral("P-%1").arg(i),
                                       Decimal(300), QStringLiteral("GBP"), start.addYears(i / 4),
                                       start.addYears(i / 4 + 1), 30, QString());
        car.appendComplianceRecord(c);
    }
    for (int i = 0; i < 600; ++i) {
        // Every fifth reading is for the battery, the others take component i % 4: i = 4 gives the
        // battery, i = 5 gives component 1.
        auto *r = ctx.create<DiagnosticReading>(start.addDays(6 * i), 1000 * i, DiagnosticReadingKind::tirePressure,
                                        DiagnosticComponent(i % 5 == 4 ? int(DiagnosticComponent::battery) : i % 4),
                                        32, DiagnosticUnit::psi, std::nullopt, DiagnosticStatus::ok, QString(),
                                        std::nullopt, QString(), std::nullopt);
        car.appendDiagnosticReading(r);
    }
    for (int i = 0; i < 40; ++i) {
        auto *item = ctx.create<InventoryItem>(QStringLiteral("Part %1").arg(i), QStringLiteral("Brand"), QStringLiteral("N%1").arg(i),
                                       InventoryCategory::parts, 2, InventoryUnit::piece, Decimal(25),
                                       QStringLiteral("GBP"), start.addDays(90 * i), QString(), QString(), 0, 0);
        car.appendInventoryItem(item);
    }
    ctx.save();
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    constexpr int kRuns = 9;
    // Each run writes to the same path, so files do not pile up between runs.
    const bench::TimedRuns t =
        bench::timeRuns(kRuns, [&] { VehicleReportRenderer::writePDF(car, {true, Clock::now()}, path); });
    // Runs after the timing, so this extra render is not in the figures. QGuiApplication has
    // already removed the options it recognises from argc and argv.
    if (argc > 1) // keep a copy to look at: report_bench out.pdf
        VehicleReportRenderer::writePDF(car, {true, Clock::now()}, QString::fromLocal8Bit(argv[1]));
    // The counts are typed in by hand and have to change together with the loop bounds above.
    std::printf("report_bench: %zu fuel, 60 maintenance, 40 compliance, 600 readings, 40 parts; %d runs\n",
                size_t(520), kRuns);
    // The verdict compares the median processor time strictly, so exactly 300 ms prints MISSED.
    std::printf("render+write: processor min %.1f  median %.1f  max %.1f ms, wall median %.1f ms  "
                "(target < 300 ms processor: %s)\n",
                t.processor.min, t.processor.median, t.processor.max, t.wall.median,
                t.processor.median < 300 ? "met" : "MISSED");
    return 0;
}
