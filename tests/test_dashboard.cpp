// The dashboard's figures: the layouts and their stored preference, the
// spending and ownership figures, the garage appointments and the
// maintenance-by-category breakdown.

#include "Models/Records.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Platform/IconProvider.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Dashboard/CategoryBreakdown.h"
#include "Services/Dashboard/DashboardContent.h"
#include "Services/Dashboard/DashboardLayout.h"
#include "Services/Dashboard/GarageAppointments.h"
#include "Services/Dashboard/SpendingFigures.h"
#include "support/StoreFixture.h"

#include <QJsonArray>

#include <limits>
#include <set>

using namespace dulvo;
using namespace dulvo::test;

namespace dulvo {
// Readable failures.
void PrintTo(const DashboardStat &s, std::ostream *os) { *os << '{' << s.label.toStdString() << ", " << s.value.toStdString() << '}'; }
} // namespace dulvo

namespace {

const QString kDash = QStringLiteral("\u2014");

QDateTime local(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0), Clock::timeZone()); }

Decimal dec(const char *text) { return *Decimal::parse(text); }

// --- layouts and the stored preference ---------------------------------------

TEST(DashboardLayoutTest, EveryLayoutPlacesEachWidgetOnceFourPerColumn)
{
    using W = DashboardWidget;
    struct Case {
        DashboardSectionLayout layout;
        std::array<W, 4> left, right;
    };
    const Case cases[] = {
        {DashboardSectionLayout::balanced,
         {W::snapshot, W::health, W::fuel, W::maintenanceCategories},
         {W::upcoming, W::appointments, W::diagnostics, W::inventory}},
        {DashboardSectionLayout::maintenance,
         {W::maintenanceCategories, W::appointments, W::inventory, W::fuel},
         {W::health, W::upcoming, W::diagnostics, W::snapshot}},
        {DashboardSectionLayout::diagnostics,
         {W::health, W::diagnostics, W::upcoming, W::appointments},
         {W::snapshot, W::maintenanceCategories, W::inventory, W::fuel}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.layout).toStdString());
        const DashboardColumns cols = columns(c.layout);
        EXPECT_EQ(cols.left, c.left);
        EXPECT_EQ(cols.right, c.right);
        std::set<W> all(cols.left.begin(), cols.left.end());
        all.insert(cols.right.begin(), cols.right.end());
        EXPECT_EQ(all.size(), enumCount<W>());
    }
}

TEST(DashboardLayoutTest, EverySymbolOfThePageHasAGlyph)
{
    QStringList symbols{"chart.bar.fill", "rectangle.3.group", "checkmark", "clock.arrow.circlepath", "calendar"};
    for (DashboardWidget w : allCases<DashboardWidget>())
        symbols << widgetCard(w).icon;
    for (DashboardSectionLayout l : allCases<DashboardSectionLayout>())
        symbols << menuIcon(l);
    for (const QString &s : symbols)
        EXPECT_NE(IconProvider::glyphCodepoint(s), 0u) << s.toStdString();
}

class DashboardPreferenceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath("defaults.json"); }
};

TEST_F(DashboardPreferenceTest, StoredTextReadsAsLayoutAndAnythingElseAsBalanced)
{
    DefaultsStore defaults(file());
    EXPECT_EQ(storedDashboardLayout(defaults), DashboardSectionLayout::balanced); // absent

    struct Case {
        const char *stored;
        DashboardSectionLayout shown;
    };
    const Case cases[] = {
        {"balanced", DashboardSectionLayout::balanced},
        {"maintenance", DashboardSectionLayout::maintenance},
        {"diagnostics", DashboardSectionLayout::diagnostics},
        {"Diagnostics", DashboardSectionLayout::balanced},
        {"compact", DashboardSectionLayout::balanced},
        {"", DashboardSectionLayout::balanced},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(defaults.setString(kDashboardSectionLayoutKey, QString::fromLatin1(c.stored)));
        EXPECT_EQ(storedDashboardLayout(defaults), c.shown);
        // Reading never rewrites an unknown value.
        EXPECT_EQ(defaults.string(kDashboardSectionLayoutKey), QString::fromLatin1(c.stored));
    }
    // A value of another type is no layout either.
    ASSERT_TRUE(defaults.setInteger(kDashboardSectionLayoutKey, 2));
    EXPECT_EQ(storedDashboardLayout(defaults), DashboardSectionLayout::balanced);
}

TEST_F(DashboardPreferenceTest, ChosenLayoutIsWrittenAsItsRawValueAndSurvivesARestart)
{
    {
        DefaultsStore defaults(file());
        ASSERT_TRUE(storeDashboardLayout(defaults, DashboardSectionLayout::diagnostics));
    }
    DefaultsStore reopened(file());
    EXPECT_EQ(reopened.typeOf(kDashboardSectionLayoutKey), DefaultsStore::Type::Text);
    EXPECT_EQ(reopened.string(kDashboardSectionLayoutKey), QStringLiteral("diagnostics"));
    EXPECT_EQ(storedDashboardLayout(reopened), DashboardSectionLayout::diagnostics);
}

// --- spending and ownership ----------------------------------------------------

class SpendingFiguresTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        car = Build::vehicle(ctx()); // 40000 mi, GBP, bought two years before now
    }
    std::vector<DashboardStat> header() const { return SpendingFigures::compute(*car).spendingHeader(); }
    Vehicle *car = nullptr;
};

TEST_F(SpendingFiguresTest, VehicleWithoutRecordsShowsZeroesInItsPurchaseCurrency)
{
    car->setPurchaseCurrency(QStringLiteral("EUR"));
    car->setPurchaseMileage(40000);
    const SpendingFigures f = SpendingFigures::compute(*car);
    EXPECT_EQ(f.spendingHeader(), (std::vector<DashboardStat>{{"2024 YTD", "€0.00"},
                                                              {"2023", "€0.00"},
                                                              {"Lifetime", "€0.00"},
                                                              {"Per mi", kDash},
                                                              {"Days owned", "731"}}));
    EXPECT_EQ(f.snapshot(), (std::vector<DashboardStat>{{"Mileage", "40,000 mi"},
                                                        {"Annual pace", "0 mi"},
                                                        {"Completed jobs", "0"},
                                                        {"Inventory value", "€0.00"}}));
    EXPECT_EQ(f.fuel(), (std::vector<DashboardStat>{
                            {"Fill-ups", "0"}, {"Avg MPG (UK)", kDash}, {"Fuel spend", "€0.00"}, {"Per mi", kDash}}));
}

TEST_F(SpendingFiguresTest, FixtureOfMixedRecordsAddsUpByYearWithOneCurrency)
{
    car->setPurchaseMileage(30000);
    car->setPurchasePrice(Decimal(12000));
    // The first maintenance record decides the dashboard currency.
    Build::maintenance(*car, local(2024, 1, 10), 39500, "Oil change", "100");
    auto *euro = Build::maintenance(*car, local(2023, 6, 1), 36000, "Brake pads", "50");
    euro->setCurrency(QStringLiteral("EUR"));
    auto *booked = Build::maintenance(*car, local(2024, 2, 1), 39800, "Cambelt", "999");
    booked->setStatusRawValue(QStringLiteral("appointment"));
    auto *odd = Build::maintenance(*car, local(2023, 3, 1), 35000, "Wipers", "20");
    odd->setStatusRawValue(QStringLiteral("booked")); // any other text counts as completed
    auto *fuelNew = Build::fuel(*car, local(2024, 2, 15), 39000, 40, "60");
    auto *fuelOld = Build::fuel(*car, local(2023, 12, 20), 38000, 30, "40");
    for (FuelEntry *f : {fuelNew, fuelOld})
        f->setCurrency(QStringLiteral("EUR"));
    // Starts in December last year: the whole cost counts for last year.
    auto *cover = Build::compliance(*car, ComplianceType::insurance, local(2025, 1, 5));
    cover->setStartDate(local(2023, 12, 1));
    cover->setCost(Decimal(300));
    Build::item(*car, "Engine oil", 2.5, "8.00", InventoryUnit::liter);
    Build::item(*car, "Oil filter", 4, "6.25");

    const SpendingFigures f = SpendingFigures::compute(*car);
    EXPECT_EQ(f.currency, "GBP");
    EXPECT_EQ(totalsForYear(*car, 2024), Decimal(160));
    EXPECT_EQ(totalsForYear(*car, 2023), Decimal(410));
    EXPECT_EQ(totalsForYear(*car, 2022), Decimal(0));
    EXPECT_EQ(lifetimeTotal(*car), Decimal(570)); // no purchase price, no appointment
    EXPECT_EQ(inventoryValue(*car), Decimal(45));
    EXPECT_EQ(f.spendingHeader(), (std::vector<DashboardStat>{{"2024 YTD", "£160.00"},
                                                              {"2023", "£410.00"},
                                                              {"Lifetime", "£570.00"},
                                                              {"Per mi", "£0.057"},
                                                              {"Days owned", "731"}}));
    EXPECT_EQ(f.snapshot(), (std::vector<DashboardStat>{{"Mileage", "40,000 mi"},
                                                        {"Annual pace", "4,993 mi"},
                                                        {"Completed jobs", "3"},
                                                        {"Inventory value", "£45.00"}}));
    // The fuel card speaks in the fill-ups' own currency.
    EXPECT_EQ(f.fuel(), (std::vector<DashboardStat>{
                            {"Fill-ups", "2"}, {"Avg MPG (UK)", "64.9"}, {"Fuel spend", "€100.00"}, {"Per mi", "€0.10"}}));
}

TEST_F(SpendingFiguresTest, AppointmentFirstInTheCollectionStillDecidesTheCurrency)
{
    auto *booked = Build::maintenance(*car, local(2024, 2, 1), 39800, "Cambelt", "999");
    booked->setStatusRawValue(QStringLiteral("appointment"));
    booked->setCurrency(QStringLiteral("USD"));
    Build::fuel(*car, local(2024, 2, 1), 39000, 40, "60")->setCurrency(QStringLiteral("EUR"));
    EXPECT_EQ(dashboardCurrency(*car), "USD");
    EXPECT_EQ(header()[0].value, "US$60.00");
    ctx().deleteRecord(booked);
    EXPECT_EQ(dashboardCurrency(*car), "EUR"); // then the first fill-up's
}

TEST_F(SpendingFiguresTest, OwnershipAndPaceFollowTheCalendarAndRangeChecks)
{
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const QDateTime now = Clock::now();
    struct Case {
        const char *name;
        QDateTime purchase;
        qint64 purchaseMileage, mileage;
        qint64 days;
        QString pace, perMile;
    };
    const Case cases[] = {
        {"10,000 miles in 500 days", now.addDays(-500), 30000, 40000, 500, "7,300 mi", "£0.01"},
        {"a pace on a half rounds away from zero", now.addDays(-2), 39999, 40000, 2, "183 mi", "£100.00"},
        {"mileage below purchase", now.addDays(-10), 41000, 40000, 10, "0 mi", kDash},
        {"bought twelve hours ago", now.addSecs(-12 * 3600), 0, 40000, 0, kDash, "£0.002"},
        {"yesterday evening is not a whole day", now.addDays(-1).addSecs(9 * 3600), 0, 40000, 0, kDash, "£0.002"},
        {"bought three days ahead", now.addDays(3), 0, 40000, -3, kDash, "£0.002"},
        {"difference beyond range", now.addDays(-10), kMin, kMax, 10, kDash, kDash},
    };
    Build::maintenance(*car, now.addDays(-1), 39000, "Oil change", "100");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        car->setPurchaseDate(c.purchase);
        car->setPurchaseMileage(c.purchaseMileage);
        car->setMileage(c.mileage);
        const SpendingFigures f = SpendingFigures::compute(*car);
        EXPECT_EQ(f.daysOwned, c.days);
        EXPECT_EQ(f.annualMileage, c.pace);
        EXPECT_EQ(f.costPerDistance, c.perMile);
    }
}

TEST_F(SpendingFiguresTest, KilometreCarAndUnreadableQuantities)
{
    car->setMileageUnit(MileageUnit::kilometers);
    car->setPurchaseMileage(1000);
    Build::fuel(*car, local(2024, 1, 1), 2000, 30, "50");
    Build::fuel(*car, local(2024, 2, 1), 2500, 35, "55");
    Build::item(*car, "Broken count", std::numeric_limits<double>::quiet_NaN(), "5");
    Build::item(*car, "Polish", 1, "7.5");
    const SpendingFigures f = SpendingFigures::compute(*car);
    EXPECT_EQ(f.fuel(), (std::vector<DashboardStat>{
                            {"Fill-ups", "2"}, {"L / 100 km", "13.00"}, {"Fuel spend", "£105.00"}, {"Per km", "£0.21"}}));
    EXPECT_EQ(f.snapshot()[0].value, "40,000 km");
    EXPECT_EQ(f.inventoryValue, dec("7.5")); // a quantity that is no number adds nothing
}

// --- garage appointments -----------------------------------------------------

class GarageAppointmentsTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        car = Build::vehicle(ctx());
    }
    MaintenanceEvent *appointment(const QDateTime &date, const QString &description = QStringLiteral("Oil change"))
    {
        auto *e = Build::maintenance(*car, date, 40000, description, "0");
        e->setStatusRawValue(QStringLiteral("appointment"));
        return e;
    }
    Vehicle *car = nullptr;
};

TEST_F(GarageAppointmentsTest, ListsTheFourEarliestBookingsPastOnesFirst)
{
    EXPECT_TRUE(GarageAppointments::booked(*car).empty());
    const QDateTime now = Clock::now();
    auto *nextWeek = appointment(now.addDays(7));
    auto *lastWeek = appointment(now.addDays(-7));
    auto *sameA = appointment(now.addDays(10));
    auto *sameB = appointment(now.addDays(10));
    auto *later = appointment(now.addDays(30));
    appointment(now.addDays(40));
    Build::maintenance(*car, now.addDays(-30)); // completed: never listed
    Build::maintenance(*car, now.addDays(-20))->setStatusRawValue(QStringLiteral("Appointment"));

    EXPECT_EQ(GarageAppointments::booked(*car), (std::vector<MaintenanceEvent *>{lastWeek, nextWeek, sameA, sameB}));
    // Completing one lets the fifth move up.
    lastWeek->setStatusRawValue(QStringLiteral("completed"));
    EXPECT_EQ(GarageAppointments::booked(*car), (std::vector<MaintenanceEvent *>{nextWeek, sameA, sameB, later}));
}

TEST_F(GarageAppointmentsTest, EachBookingReadsAsWorkshopFirstJobAndDate)
{
    const QDateTime when = local(2024, 3, 14, 10);
    struct Case {
        const char *workshop;
        QStringList jobs;
        const char *description;
        const char *title;
        const char *detail;
    };
    const Case cases[] = {
        {"Kwik Fit", {"Oil change", "Oil filter replacement"}, "", "Kwik Fit", "Oil change"},
        {"", {}, "", "Garage appointment", "Booked work"},
        {"", {}, "Rattle from the rear", "Garage appointment", "Rattle from the rear"},
        {"Smith & Sons", {}, "Coolant flush;Check the rattle", "Smith & Sons", "Coolant flush"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.detail);
        auto *e = appointment(when, QString::fromUtf8(c.description));
        e->setWorkshopName(QString::fromUtf8(c.workshop));
        e->setJobs(c.jobs);
        const DashboardRow row = GarageAppointments::row(*e);
        EXPECT_EQ(row.icon, "calendar");
        EXPECT_EQ(row.title, QString::fromUtf8(c.title));
        EXPECT_EQ(row.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(row.trailing, abbreviatedDate(when, true));
        EXPECT_TRUE(row.trailing.contains("14 Mar 2024")) << row.trailing.toStdString();
    }
}

// --- maintenance by category ---------------------------------------------------

class CategoryBreakdownTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        car = Build::vehicle(ctx());
    }
    MaintenanceEvent *record(MaintenanceCategory category, const char *cost, QStringList jobs = {},
                             const QString &description = QStringLiteral("Odd job"))
    {
        auto *e = Build::maintenance(*car, kTestNow.addDays(-10), 39000, description, cost);
        e->setCategory(category);
        e->setJobs(jobs);
        return e;
    }
    Vehicle *car = nullptr;
};

TEST_F(CategoryBreakdownTest, CostsAreSharedAmongDerivedCategoriesAndSortedLargestFirst)
{
    using C = MaintenanceCategory;
    record(C::engine, "90", {"Spark plug replacement", "Coolant flush", "Engine oil top-up"});
    record(C::bodywork, "45.50");
    record(C::tires, "10")->setStatusRawValue(QStringLiteral("waiting")); // counts as completed
    record(C::brakes, "500")->setStatusRawValue(QStringLiteral("appointment"));
    record(C::electrical, "0");
    auto *euro = record(C::suspension, "5");
    euro->setCurrency(QStringLiteral("EUR"));

    const std::vector<CategoryTotal> totals = CategoryBreakdown::totals(*car);
    EXPECT_EQ(totals, (std::vector<CategoryTotal>{{C::bodywork, dec("45.50")},
                                                  {C::engine, Decimal(30)},
                                                  {C::cooling, Decimal(30)},
                                                  {C::fluids, Decimal(30)},
                                                  {C::tires, Decimal(10)},
                                                  {C::suspension, Decimal(5)}}));
    const auto rows = CategoryBreakdown::rows(totals, dashboardCurrency(*car));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].label, "Bodywork");
    EXPECT_EQ(rows[0].icon, "car.side");
    EXPECT_EQ(rows[0].amount, "£45.50");
    EXPECT_DOUBLE_EQ(rows[0].ratio, 1.0);
    EXPECT_EQ(rows[5].amount, "£5.00"); // euros added and shown as pounds
    EXPECT_NEAR(rows[1].ratio, 30 / 45.5, 1e-12);
}

TEST_F(CategoryBreakdownTest, OnlyTheSixLargestOfSevenAreShown)
{
    using C = MaintenanceCategory;
    const std::pair<C, const char *> spend[] = {{C::engine, "70"},     {C::transmission, "60"}, {C::cooling, "50"},
                                                {C::brakes, "40"},     {C::suspension, "30"},   {C::electrical, "20"},
                                                {C::bodywork, "10"}};
    for (const auto &[category, cost] : spend)
        record(category, cost);
    const auto rows = CategoryBreakdown::rows(CategoryBreakdown::totals(*car), "GBP");
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows.back().category, C::electrical);
}

TEST_F(CategoryBreakdownTest, NothingToShowWithoutCompletedSpending)
{
    record(MaintenanceCategory::engine, "0");
    record(MaintenanceCategory::brakes, "80")->setStatusRawValue(QStringLiteral("appointment"));
    EXPECT_TRUE(CategoryBreakdown::totals(*car).empty());
    EXPECT_TRUE(DashboardContent::compute(*car).categories.empty());
}

TEST(CategoryBarTest, BarIsTheRatioOfItsAreaButAtLeastTwoPercentAndFourPoints)
{
    struct Case {
        double area, ratio, width;
    };
    const Case cases[] = {{300, 1.0, 300}, {300, 0.5, 150}, {1000, 0.01, 20}, {300, 0.01, 6}, {100, 0.01, 4},
                          {100, 0, 4}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(CategoryBreakdown::barWidth(c.area, c.ratio), c.width) << c.area << " " << c.ratio;
}

} // namespace
