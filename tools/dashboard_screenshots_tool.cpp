// Pictures of the dashboard of a well-used car in each of its three
// arrangements, for a look by eye: dashboard_screenshots_tool <folder> (run
// offscreen or under Xvfb). Uses a store in a temporary folder; never the
// user's data.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Dashboard/DashboardLayout.h"
#include "Views/Dashboard/DashboardView.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using namespace dulvo;

namespace {

void settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

void fillCar(ModelContext &ctx, Vehicle *v)
{
    const QDateTime now = Clock::now();
    struct Job {
        int daysAgo;
        const char *description;
        QStringList jobs;
        MaintenanceCategory category;
        const char *cost;
        const char *workshop;
        bool booked;
    };
    const Job jobs[] = {
        {-9, "", {"Timing belt replacement", "Water pump replacement"}, MaintenanceCategory::engine, "0",
         "Halfords Autocentre Wimbledon", true},
        {-21, "Annual service", {}, MaintenanceCategory::other, "0", "", true},
        {3, "Rattle from the rear on rough roads", {}, MaintenanceCategory::suspension, "0", "Smith & Sons", true},
        {40, "", {"Oil change", "Oil filter replacement"}, MaintenanceCategory::engine, "129.90", "Kwik Fit", false},
        {120, "", {"Front brake pads replacement", "Front brake discs replacement"}, MaintenanceCategory::brakes,
         "342.00", "", false},
        {200, "", {"Coolant flush"}, MaintenanceCategory::cooling, "89.00", "", false},
        {320, "", {"All 4 tires replacement"}, MaintenanceCategory::tires, "480.00", "", false},
        {400, "Air con regas", {}, MaintenanceCategory::airConditioning, "75.00", "", false},
        {500, "Battery swap", {}, MaintenanceCategory::electrical, "139.99", "", false},
        {700, "Paint touch-up on the rear bumper", {}, MaintenanceCategory::bodywork, "60.00", "", false},
        {900, "", {"Full service"}, MaintenanceCategory::other, "260.00", "", false},
    };
    for (const Job &j : jobs) {
        auto *e = ctx.create<MaintenanceEvent>(now.addDays(-j.daysAgo), 61000 - j.daysAgo * 20, j.category,
                                               QString::fromUtf8(j.description), *Decimal::parse(j.cost), "GBP",
                                               PerformedBy::garage);
        e->setJobs(j.jobs);
        e->setWorkshopName(QString::fromUtf8(j.workshop));
        if (j.booked)
            e->setStatusRawValue(QStringLiteral("appointment"));
        v->appendMaintenanceEvent(e);
    }
    for (int i = 0; i < 60; ++i)
        v->appendFuelEntry(ctx.create<FuelEntry>(now.addDays(-i * 12), 61000 - i * 420, 41.3,
                                                 *Decimal::parse("62.10"), "GBP", true));
    v->appendComplianceRecord(ctx.create<ComplianceRecord>(ComplianceType::insurance, "Admiral", "P-1",
                                                           Decimal(540), "GBP", now.addDays(-200),
                                                           now.addDays(165), 30, ""));
    v->appendComplianceRecord(ctx.create<ComplianceRecord>(ComplianceType::mot, "", "", Decimal(55), "GBP",
                                                           now.addDays(-340), now.addDays(25), 30, ""));
    auto item = [&](const char *name, double quantity, const char *price, InventoryUnit unit, double low) {
        v->appendInventoryItem(ctx.create<InventoryItem>(name, "", "", InventoryCategory::parts, quantity, unit,
                                                         *Decimal::parse(price), "GBP", now, "", "", low, 0));
    };
    item("Engine oil 5W-30", 1.5, "9.50", InventoryUnit::liter, 2);
    item("Oil filter", 2, "7.25", InventoryUnit::piece, 1);
    item("Wiper blades", 0, "18.00", InventoryUnit::pack, 0);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir dir;
    Clock::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    Clock::setNow(QDateTime(QDate(2024, 6, 1), QTime(10, 15), Qt::UTC));
    Clock::setTimeZone(QTimeZone("Europe/London"));
    DefaultsStore defaults(dir.filePath(QStringLiteral("defaults.json")));
    auto container = ModelContainer::open(dir.filePath(QStringLiteral("dulvo.sqlite")));
    ModelContext &ctx = container->mainContext();
    Vehicle *car = ctx.create<Vehicle>("Volkswagen", "Golf", "Match", 2016, "CZCA", 1395, "", "AB16 CDE",
                                       Transmission::manual, "Blue", FuelType::petrol, 61000, MileageUnit::miles,
                                       Clock::now().addYears(-6), 14000, Decimal(13500), "GBP");
    fillCar(ctx, car);
    ctx.save();

    DashboardView view(ctx, defaults);
    view.setVehicle(car);
    struct Shot {
        DashboardSectionLayout layout;
        int width;
        const char *name;
    };
    const Shot shots[] = {{DashboardSectionLayout::balanced, 1280, "dashboard-balanced.png"},
                          {DashboardSectionLayout::maintenance, 1280, "dashboard-maintenance.png"},
                          {DashboardSectionLayout::diagnostics, 1280, "dashboard-diagnostics.png"},
                          {DashboardSectionLayout::balanced, 760, "dashboard-narrow.png"}};
    for (const Shot &s : shots) {
        view.chooseLayout(s.layout);
        view.resize(s.width, 1250);
        view.show();
        settle();
        view.grab().save(folder.filePath(QString::fromLatin1(s.name)));
    }
    return 0;
}
