// Pictures of the dashboard of a well-used car in each of its three
// arrangements, and of a car whose records hold long texts, huge figures and
// two currencies ("dashboard-long-texts-1280.png", "...-760.png", with that
// car's vehicle report "report-long-texts.pdf" to read with pdftotext
// -layout), for a look by eye: dashboard_screenshots_tool <folder> (run
// offscreen or under Xvfb). Uses a store in a temporary folder; never the
// user's data.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Dashboard/DashboardLayout.h"
#include "Services/Report/VehicleReportRenderer.h"
#include "Views/Dashboard/DashboardView.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using namespace dulvo;

namespace {

// Runs the event loop in ten passes because handling one event can post another: a layout request
// moves up one parent per turn, so a single pass could leave outer widgets at their old geometry
// when the picture is grabbed.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

// Gives the car a history dated backwards and forwards from the clock, so main() must pin the time
// before calling this. Objects are created in the context and then attached to the vehicle; main()
// saves them afterwards.
void fillCar(ModelContext &ctx, Vehicle *v)
{
    const QDateTime now = Clock::now();
    struct Job {
        // Days before now; a negative value lies ahead. With the clock at 1 June 2024, -9 gives 10
        // June and 3 gives 29 May.
        int daysAgo;
        const char *description;
        QStringList jobs;
        MaintenanceCategory category;
        const char *cost;
        const char *workshop;
        bool booked;
    };
    // The three booked entries cover two dates ahead and one already past, so an appointment whose
    // day has gone by is in the picture too. Entries with named jobs leave the description empty,
    // and the others do the reverse.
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
        // Mileage falls by 20 for each day back from 61000, the figure main() gives the car: 900
        // days ago reads 43000, and the booking nine days ahead reads 61180. The parsed cost is
        // dereferenced unchecked, so each cost in the table must be a valid decimal.
        auto *e = ctx.create<MaintenanceEvent>(now.addDays(-j.daysAgo), 61000 - j.daysAgo * 20, j.category,
                                               QString::fromUtf8(j.description), *Decimal::parse(j.cost), "GBP",
                                               PerformedBy::garage);
        e->setJobs(j.jobs);
        e->setWorkshopName(QString::fromUtf8(j.workshop));
        if (j.booked)
            e->setStatusRawValue(QStringLiteral("appointment"));
        v->appendMaintenanceEvent(e);
    }
    // Sixty fills, 12 days and 420 miles apart, run from 61000 today back to 36220, 708 days ago.
    for (int i = 0; i < 60; ++i)
        v->appendFuelEntry(ctx.create<FuelEntry>(now.addDays(-i * 12), 61000 - i * 420, 41.3,
                                                 *Decimal::parse("62.10"), "GBP", true));
    // Both compliance records span 365 days around now: the insurance runs to 13 November 2024,
    // the MOT only to 26 June, 25 days ahead.
    v->appendComplianceRecord(ctx.create<ComplianceRecord>(ComplianceType::insurance, "Admiral", "P-1",
                                                           Decimal(540), "GBP", now.addDays(-200),
                                                           now.addDays(165), 30, ""));
    v->appendComplianceRecord(ctx.create<ComplianceRecord>(ComplianceType::mot, "", "", Decimal(55), "GBP",
                                                           now.addDays(-340), now.addDays(25), 30, ""));
    auto item = [&](const char *name, double quantity, const char *price, InventoryUnit unit, double low) {
        v->appendInventoryItem(ctx.create<InventoryItem>(name, "", "", InventoryCategory::parts, quantity, unit,
                                                         *Decimal::parse(price), "GBP", now, "", "", low, 0));
    };
    // The three quantities fall on different sides of their last argument: 1.5 is below 2, 2 is
    // above 1, and 0 equals 0.
    item("Engine oil 5W-30", 1.5, "9.50", InventoryUnit::liter, 2);
    item("Oil filter", 2, "7.25", InventoryUnit::piece, 1);
    item("Wiper blades", 0, "18.00", InventoryUnit::pack, 0);
}

const QString kLongWorkshop = QStringLiteral(
    "Northern Counties Prestige Vehicle Air Conditioning, Diagnostics and Performance Tuning Centre Ltd (Unit 14B)");

// The result is dereferenced without a check, so pass only literals that parse as a decimal.
Decimal dec(const char *text) { return *Decimal::parse(text); }

// Maintenance dates hang on a fixed day in December 2024, while fuel, compliance and stock dates
// follow the clock. The two agree only if main() has moved the clock to January 2025 first. Pounds
// and euros both occur in maintenance, compliance and stock; the fuel is all in pounds.
void fillLongTextsCar(ModelContext &ctx, Vehicle *v)
{
    const QDateTime appointment(QDate(2024, 12, 19), QTime(9, 30), Qt::UTC);
    // Returns the event, already attached to the vehicle, so that a caller can chain the one
    // setter its record needs, such as a status or a list of jobs.
    auto record = [&](const QDateTime &date, qint64 mileage, MaintenanceCategory category, const char *description,
                      const char *cost, const char *currency, const QString &workshop) {
        auto *e = ctx.create<MaintenanceEvent>(date, mileage, category, QString::fromUtf8(description), dec(cost),
                                               QString::fromLatin1(currency), PerformedBy::garage);
        e->setWorkshopName(workshop);
        v->appendMaintenanceEvent(e);
        return e;
    };
    // Thirty days after 19 December is 18 January 2025, eight days past the clock main() sets, so
    // this one is still to come and gets the appointment status. The other records lie in the
    // past.
    record(appointment.addDays(30), 149500, MaintenanceCategory::engine, "Cambelt and water pump", "950", "GBP",
           kLongWorkshop)
        ->setStatusRawValue(QStringLiteral("appointment"));
    record(appointment, 148000, MaintenanceCategory::airConditioning,
           "Compressor, condenser and receiver drier replaced after a leak was found at the front of the condenser",
           "12345.67", "GBP", kLongWorkshop)
        ->setJobs({QStringLiteral("A/C regas"), QStringLiteral("A/C compressor replacement")});
    record(appointment.addDays(-20), 147200, MaintenanceCategory::brakes, "Pads and discs all round", "98765432.10",
           "GBP", QString());
    record(appointment.addDays(-40), 146900, MaintenanceCategory::tires, "Winter tyres fitted in Calais", "640",
           "EUR", QStringLiteral("Pneus Côte d'Opale"));

    // 1,760 miles on 168.2 litres, of which the first 38.2 were burned before
    // the first reading.
    struct Fill {
        int daysAgo;
        qint64 mileage;
        double liters;
        const char *cost;
    };
    // Without the first fill, 130.0 litres remain for the 1,760 miles, about 13.5 miles a litre;
    // counting it would give about 10.5. Changing a fill changes the figures to expect in the
    // pictures and the report.
    const Fill fills[] = {{60, 146000, 38.2, "54.87"}, {45, 146580, 43.1, "61.90"},
                          {30, 147170, 44.0, "63.19"}, {15, 147760, 42.9, "61.45"}};
    for (const Fill &f : fills)
        v->appendFuelEntry(ctx.create<FuelEntry>(Clock::now().addDays(-f.daysAgo), f.mileage, f.liters,
                                                 dec(f.cost), QStringLiteral("GBP"), true));

    v->appendComplianceRecord(ctx.create<ComplianceRecord>(
        ComplianceType::insurance, QStringLiteral("Consolidated Motor & General Insurance Underwriters (Europe) plc"),
        QStringLiteral("POL-2024-000123456789-ABCDEF-XYZ"), dec("10250.99"), QStringLiteral("GBP"),
        Clock::now().addDays(-20), Clock::now().addDays(345), 30, QString()));
    // A second currency and a short span: 5 to 12 January 2025, ending two days after the clock's
    // date.
    v->appendComplianceRecord(ctx.create<ComplianceRecord>(ComplianceType::other, QStringLiteral("Eurotunnel"),
                                                           QString(), dec("15"), QStringLiteral("EUR"),
                                                           Clock::now().addDays(-5), Clock::now().addDays(2), 1,
                                                           QString()));

    auto item = [&](const char *name, const char *brand, double quantity, const char *price, const char *currency,
                    double low) {
        v->appendInventoryItem(ctx.create<InventoryItem>(
            QString::fromUtf8(name), QString::fromUtf8(brand), QStringLiteral("0 986 494 XXX-LONG-PART-NUMBER"),
            InventoryCategory::parts, quantity, InventoryUnit::piece, dec(price), QString::fromLatin1(currency),
            Clock::now().addDays(-100), QString(), QString(), low, 0));
    };
    item("Front brake caliper assembly, left hand side, remanufactured with new seals and bleed nipple",
         "Bosch Automotive Aftermarket Division", 2, "10500", "GBP", 0);
    item("Oil filter", "Mann", 1, "38.99", "GBP", 1);
    item("Cabin filter", "Valeo", 3, "21.50", "EUR", 0);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Checked after QApplication is built, since that removes the options Qt knows, such as
    // -platform offscreen, from argc and argv; what remains is the folder.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Declared before the preferences, the store and the view, so it is destroyed after them and
    // the folder outlasts whatever uses its files.
    QTemporaryDir dir;
    Clock::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The clock is pinned before any data is made, because fillCar() and the vehicle's own date
    // count from it; the pictures then do not depend on the day of the run.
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
    // Balanced appears twice, at 1280 and at 760, to show the same arrangement when space is
    // short.
    const Shot shots[] = {{DashboardSectionLayout::balanced, 1280, "dashboard-balanced.png"},
                          {DashboardSectionLayout::maintenance, 1280, "dashboard-maintenance.png"},
                          {DashboardSectionLayout::diagnostics, 1280, "dashboard-diagnostics.png"},
                          {DashboardSectionLayout::balanced, 760, "dashboard-narrow.png"}};
    // Layout and size are set before settling and the grab comes last, so each picture shows the
    // finished arrangement. One view serves all the shots and stays shown afterwards.
    for (const Shot &s : shots) {
        view.chooseLayout(s.layout);
        view.resize(s.width, 1250);
        view.show();
        settle();
        view.grab().save(folder.filePath(QString::fromLatin1(s.name)));
    }

    // Its records date from the winter of 2024.
    Clock::setNow(QDateTime(QDate(2025, 1, 10), QTime(10, 15), Qt::UTC));
    // Created after the clock has moved, so its date six years back is 10 January 2019. Its
    // mileage of 148000 matches the record of 19 December.
    Vehicle *stretched = ctx.create<Vehicle>("Volkswagen", "Golf", "Match Edition Estate", 2016, "CZCA", 1395, "",
                                             "AB16 CDE", Transmission::manual, "Blue", FuelType::petrol, 148000,
                                             MileageUnit::miles, Clock::now().addYears(-6), 14000, Decimal(13500),
                                             "GBP");
    fillLongTextsCar(ctx, stretched);
    ctx.save();
    VehicleReportRenderer::writePDF(*stretched, {true, Clock::now()},
                                    folder.filePath(QStringLiteral("report-long-texts.pdf")));
    // Set explicitly so that these pictures do not depend on which layout the last shot above left
    // chosen.
    view.chooseLayout(DashboardSectionLayout::balanced);
    view.setVehicle(stretched);
    // The view is still visible from the first loop, so resizing and settling are enough; the
    // width also goes into the file name.
    for (int width : {1280, 760}) {
        view.resize(width, 1250);
        settle();
        view.grab().save(folder.filePath(QStringLiteral("dashboard-long-texts-%1.png").arg(width)));
    }
    return 0;
}
