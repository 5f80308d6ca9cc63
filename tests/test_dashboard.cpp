// The dashboard's figures: the layouts and their stored preference, the
// spending and ownership figures, the garage appointments and the
// maintenance-by-category breakdown.

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Platform/IconProvider.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Dashboard/CategoryBreakdown.h"
#include "Services/Dashboard/RecentActivity.h"
#include "Services/Dashboard/DashboardContent.h"
#include "Services/Dashboard/DashboardLayout.h"
#include "Services/Dashboard/GarageAppointments.h"
#include "Services/Dashboard/SpendingFigures.h"
#include "support/StoreFixture.h"

#include <QJsonArray>

#include <functional>
#include <limits>
#include <optional>
#include <set>

using namespace dulvo;
using namespace dulvo::test;

namespace dulvo {
// Readable failures.
void PrintTo(const DashboardStat &s, std::ostream *os)
{
    *os << '{' << s.label.toStdString() << ", " << s.value.toStdString() << ", " << s.toolTip.toStdString() << '}';
}
} // namespace dulvo

namespace {

// What a figure reads when it cannot be worked out, as opposed to a zero, which is a real result.
const QString kDash = QStringLiteral("\u2014");

// Times are built in the clock's own zone, so that the years, days and midnights expected below
// fall where the figures see them. The default of noon keeps a date well away from either
// midnight.
QDateTime local(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0), Clock::timeZone()); }

// The parse result is dereferenced unchecked, so the text must be a valid decimal.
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
        // The set drops duplicates, so its size matches the number of widgets only if none of the
        // eight places repeats one and none is left out. A widget added to the enum without a
        // place fails here.
        std::set<W> all(cols.left.begin(), cols.left.end());
        all.insert(cols.right.begin(), cols.right.end());
        EXPECT_EQ(all.size(), enumCount<W>());
    }
}

TEST(DashboardLayoutTest, EverySymbolOfThePageHasAGlyph)
{
    // Symbols listed by hand because no enum yields them; the loops below add those of the widgets
    // and the layouts. A symbol newly used by the page outside those enums has to be added here.
    QStringList symbols{"chart.bar.fill", "rectangle.3.group", "checkmark", "clock.arrow.circlepath", "calendar"};
    for (DashboardWidget w : allCases<DashboardWidget>())
        symbols << widgetCard(w).icon;
    for (DashboardSectionLayout l : allCases<DashboardSectionLayout>())
        symbols << menuIcon(l);
    // A code point of 0 stands for a symbol without a glyph.
    for (const QString &s : symbols)
        EXPECT_NE(IconProvider::glyphCodepoint(s), 0u) << s.toStdString();
}

class DashboardPreferenceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The path stays the same for the whole test, so a second store opened on it reads what the
    // first one wrote; the directory is new for each test.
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
    // The match is exact and case-sensitive: "Diagnostics" with a capital falls back to balanced
    // just as the unknown "compact" does.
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
        // The inner scope destroys this store before the next one opens the file, so the values
        // checked below come from disk and not from memory.
        DefaultsStore defaults(file());
        ASSERT_TRUE(storeDashboardLayout(defaults, DashboardSectionLayout::diagnostics));
    }
    DefaultsStore reopened(file());
    // The type is checked besides the value because the layout is kept as text; an integer under
    // this key reads as balanced.
    EXPECT_EQ(reopened.typeOf(kDashboardSectionLayoutKey), DefaultsStore::Type::Text);
    EXPECT_EQ(reopened.string(kDashboardSectionLayoutKey), QStringLiteral("diagnostics"));
    EXPECT_EQ(storedDashboardLayout(reopened), DashboardSectionLayout::diagnostics);
}

// --- spending and ownership ----------------------------------------------------

class SpendingFiguresTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the vehicle is created in the context it
        // prepares.
        StoreTest::SetUp();
        car = Build::vehicle(ctx()); // 40000 mi, GBP, bought two years before now
    }
    // Computes afresh on each call, so a test can change records between two calls and see the
    // effect.
    std::vector<DashboardStat> header() const { return SpendingFigures::compute(*car).spendingHeader(); }
    Vehicle *car = nullptr;
};

TEST_F(SpendingFiguresTest, VehicleWithoutRecordsShowsZeroesInItsPurchaseCurrency)
{
    car->setPurchaseCurrency(QStringLiteral("EUR"));
    // Equal to the vehicle's mileage, so the distance driven is zero: the pace is a true 0 mi,
    // while the cost per mile has nothing to divide by and shows a dash.
    car->setPurchaseMileage(40000);
    const SpendingFigures f = SpendingFigures::compute(*car);
    // The two years owned include 29 February 2024, hence 365 + 366 = 731 days. With no records at
    // all, the currency falls back to that of the purchase.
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

// One set of records is followed through every figure. Pounds and euros are summed side by side
// and never converted, so each expected text can be added up by hand from the records below.
TEST_F(SpendingFiguresTest, FixtureOfMixedRecordsAddsUpByYearPerCurrency)
{
    // 10,000 miles driven over 731 days gives the annual pace: 10,000 * 365 / 731 = 4,993.2, shown
    // as 4,993 mi.
    car->setPurchaseMileage(30000);
    car->setPurchasePrice(Decimal(12000));
    // The first maintenance record decides the dashboard currency.
    Build::maintenance(*car, local(2024, 1, 10), 39500, "Oil change", "100");
    auto *euro = Build::maintenance(*car, local(2023, 6, 1), 36000, "Brake pads", "50");
    euro->setCurrency(QStringLiteral("EUR"));
    // Only the exact status "appointment" keeps a record out of the sums and the job count. If it
    // slipped in, its 999 would show in both the 2024 and the lifetime totals.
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
    // The stock is worth 2.5 * 8.00 + 4 * 6.25 = 20 + 25 = 45 pounds.
    Build::item(*car, "Engine oil", 2.5, "8.00", InventoryUnit::liter);
    Build::item(*car, "Oil filter", 4, "6.25");

    const SpendingFigures f = SpendingFigures::compute(*car);
    EXPECT_EQ(f.currency, "GBP");
    auto text = [](const CurrencySum &sum) { return asCurrency(sum, QStringLiteral("GBP")); };
    // The oil change gives the pounds and the newer fill-up the euros.
    EXPECT_EQ(text(totalsForYear(*car, 2024)), "£100.00 + €60.00");
    // Pounds are 20 for the wipers and 300 for the insurance; euros are 50 for the brake pads and
    // 40 for the older fill-up.
    EXPECT_EQ(text(totalsForYear(*car, 2023)), "£320.00 + €90.00");
    EXPECT_TRUE(totalsForYear(*car, 2022).isZero());
    EXPECT_EQ(text(lifetimeTotal(*car)), "£420.00 + €150.00"); // no purchase price, no appointment
    EXPECT_EQ(text(inventoryValue(*car)), "£45.00");
    // The tooltip explains the dash: there is distance to divide by, but a total in two currencies
    // gives no single cost per mile.
    const QString mixed = "The amounts are in more than one currency (GBP, EUR), so they make no single figure.";
    EXPECT_EQ(f.spendingHeader(), (std::vector<DashboardStat>{{"2024 YTD", "£100.00 + €60.00"},
                                                              {"2023", "£320.00 + €90.00"},
                                                              {"Lifetime", "£420.00 + €150.00"},
                                                              {"Per mi", kDash, mixed},
                                                              {"Days owned", "731"}}));
    // Completed jobs are the oil change, the brake pads and the wipers, whose status "booked" is
    // not the appointment text.
    EXPECT_EQ(f.snapshot(), (std::vector<DashboardStat>{{"Mileage", "40,000 mi"},
                                                        {"Annual pace", "4,993 mi"},
                                                        {"Completed jobs", "3"},
                                                        {"Inventory value", "£45.00"}}));
    // The fuel card speaks in the fill-ups' own currency; the fill-up at the
    // first reading paid for fuel burned before it.
    EXPECT_EQ(f.fuel(), (std::vector<DashboardStat>{{"Fill-ups", "2"},
                                                    {"Avg MPG (UK)", "113.7"},
                                                    {"Fuel spend", "€100.00"},
                                                    {"Per mi", "€0.06"}}));
}

// Every amount on the page keeps its currency's own digits: none for yen,
// three for Bahraini dinars.
TEST_F(SpendingFiguresTest, AmountsShowTheirCurrencysOwnDigits)
{
    car->setPurchaseCurrency(QStringLiteral("JPY"));
    Build::maintenance(*car, local(2024, 1, 10), 39500, "Oil change", "10000")->setCurrency(QStringLiteral("JPY"));
    Build::fuel(*car, local(2024, 1, 20), 39600, 20, "12.345")->setCurrency(QStringLiteral("BHD"));
    const SpendingFigures f = SpendingFigures::compute(*car);
    // The expected text has a no-break space (U+00A0) between BHD and the digits; an ordinary
    // space would not compare equal.
    EXPECT_EQ(f.spendingHeader()[0].value, QString::fromUtf8("JP¥10,000 + BHD\u00A012.345"));
    EXPECT_EQ(f.fuel()[2].value, QString::fromUtf8("BHD\u00A012.345"));
    QStringList amounts;
    for (const RecentItem &item : recentActivity(*car))
        amounts << item.amountText;
    // Newest first: the fill-up of 20 January comes before the oil change of 10 January, and each
    // amount keeps its own currency.
    EXPECT_EQ(amounts, QStringList({QString::fromUtf8("BHD\u00A012.345"), QString::fromUtf8("JP¥10,000")}));
}

// The currency is looked for in the first maintenance record, whatever its status, then in the
// first fill-up. The appointment therefore names the currency although its 999 dollars are in no
// sum.
TEST_F(SpendingFiguresTest, AppointmentFirstInTheCollectionStillDecidesTheCurrency)
{
    auto *booked = Build::maintenance(*car, local(2024, 2, 1), 39800, "Cambelt", "999");
    booked->setStatusRawValue(QStringLiteral("appointment"));
    booked->setCurrency(QStringLiteral("USD"));
    Build::fuel(*car, local(2024, 2, 1), 39000, 40, "60")->setCurrency(QStringLiteral("EUR"));
    EXPECT_EQ(dashboardCurrency(*car), "USD");
    EXPECT_EQ(header()[0].value, "€60.00");  // the one currency of the sum
    EXPECT_EQ(header()[1].value, "US$0.00"); // nothing: the dashboard currency
    // With the appointment gone there is no maintenance record left, so the search moves on to the
    // fill-up. The booked pointer must not be used after this.
    ctx().deleteRecord(booked);
    EXPECT_EQ(dashboardCurrency(*car), "EUR"); // then the first fill-up's
}

// Days owned are whole 24-hour spans and may be zero or negative. The pace needs at least one full
// day, while the cost per mile depends on the distance alone, so either can be a dash without the
// other.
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
    // First row: 10,000 * 365 / 500 = 7,300 miles a year and 100 / 10,000 = £0.01 a mile. Second
    // row: 1 mile in 2 days is 182.5 a year, rounded to 183, and the whole £100 falls on that
    // mile. A mileage below the purchase reading gives a pace of 0, not a negative one. In the
    // last row the subtraction would overflow 64 bits, so both figures are dashes although ten
    // days have passed.
    const Case cases[] = {
        {"10,000 miles in 500 days", now.addDays(-500), 30000, 40000, 500, "7,300 mi", "£0.01"},
        {"a pace on a half rounds away from zero", now.addDays(-2), 39999, 40000, 2, "183 mi", "£100.00"},
        {"mileage below purchase", now.addDays(-10), 41000, 40000, 10, "0 mi", kDash},
        // 100 over 40,000 miles is 0.0025 a mile: shown half away from zero.
        {"bought twelve hours ago", now.addSecs(-12 * 3600), 0, 40000, 0, kDash, "£0.003"},
        {"yesterday evening is not a whole day", now.addDays(-1).addSecs(9 * 3600), 0, 40000, 0, kDash, "£0.003"},
        {"bought three days ahead", now.addDays(3), 0, 40000, -3, kDash, "£0.003"},
        {"difference beyond range", now.addDays(-10), kMin, kMax, 10, kDash, kDash},
    };
    // The only cost in this test, so each expected cost per mile is £100 divided by the distance.
    Build::maintenance(*car, now.addDays(-1), 39000, "Oil change", "100");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        car->setPurchaseDate(c.purchase);
        car->setPurchaseMileage(c.purchaseMileage);
        car->setMileage(c.mileage);
        const SpendingFigures f = SpendingFigures::compute(*car);
        EXPECT_EQ(f.daysOwned, c.days);
        EXPECT_EQ(f.annualMileage, c.pace);
        EXPECT_EQ(f.costPerDistance.text, c.perMile);
    }
}

TEST_F(SpendingFiguresTest, KilometreCarAndUnreadableQuantities)
{
    // The unit switches the fuel card from miles per gallon to litres per 100 km, and its labels
    // with it.
    car->setMileageUnit(MileageUnit::kilometers);
    car->setPurchaseMileage(1000);
    Build::fuel(*car, local(2024, 1, 1), 2000, 30, "50");
    // 35 litres over the 500 km since the first fill-up make 7.00 L / 100 km, and 55 / 500 is
    // £0.11 a kilometre. The first fill-up's 30 litres and £50 count in neither, only in the £105
    // spent.
    Build::fuel(*car, local(2024, 2, 1), 2500, 35, "55");
    // Left unguarded, one NaN would turn the whole inventory sum into NaN.
    Build::item(*car, "Broken count", std::numeric_limits<double>::quiet_NaN(), "5");
    Build::item(*car, "Polish", 1, "7.5");
    const SpendingFigures f = SpendingFigures::compute(*car);
    EXPECT_EQ(f.fuel(), (std::vector<DashboardStat>{
                            {"Fill-ups", "2"}, {"L / 100 km", "7.00"}, {"Fuel spend", "£105.00"}, {"Per km", "£0.11"}}));
    EXPECT_EQ(f.snapshot()[0].value, "40,000 km");
    EXPECT_EQ(f.inventoryValue.amountIn("GBP"), dec("7.5")); // a quantity that is no number adds nothing
    // Each item's value as it reads (£1.00 and £36.13), as the inventory tab adds them.
    Build::item(*car, "Wiper", 3, "0.333");
    Build::item(*car, "Engine oil", 4.25, "8.50", InventoryUnit::liter);
    // Each line is rounded before adding: 7.50 + 1.00 + 36.13 = 44.63. Rounding only the total,
    // 7.5 + 0.999 + 36.125 = 44.624, would show £44.62.
    EXPECT_EQ(SpendingFigures::compute(*car).snapshot()[3].value, "\u00a344.63");
}

// --- when the figures are computed again --------------------------------------

TEST_F(SpendingFiguresTest, ContentIsCurrentUntilARecordItReadsOrTheDateChanges)
{
    // 20:00 local; the car was bought at 09:00, so its days owned turn then.
    Clock::setNow(local(2024, 3, 1, 20));
    auto *record = Build::maintenance(*car, local(2024, 2, 1), 39000, "Oil change", "80");
    auto *item = Build::item(*car, "Oil filter", 3, "7.25");
    // The usage reaches the vehicle only through the item and the maintenance record it links, so
    // its row below checks that a change to such an indirect record is noticed too.
    auto *usage = ctx().create<InventoryUsage>(local(2024, 2, 1), 1.0, 39000, QString());
    usage->setItem(item);
    usage->setMaintenanceEvent(record);
    auto *fill = Build::fuel(*car, local(2024, 2, 10), 39200, 40, "60");
    auto *cover = Build::compliance(*car);
    auto *reading = Build::reading(*car, DiagnosticReadingKind::batteryVoltage, DiagnosticComponent::battery, 12.6,
                                   DiagnosticUnit::volts, local(2024, 2, 20));
    auto *session = Build::obd(*car, local(2024, 2, 20));
    auto *wish = Build::shopping(*car, "Wiper blades", 1, "18");
    ctx().save();

    struct Row {
        const char *what;
        std::function<void()> change;
        bool recompute;
    };
    // The rows run in order on the same records and clock, and their changes add up. The last two
    // depend on each other: from 20:00 the first advance reaches 22:00, the second exactly
    // midnight. Moving or removing one changes what the other tests.
    const Row rows[] = {
        {"the vehicle", [&] { car->setMileage(car->mileage() + 1); }, true},
        {"a maintenance record", [&] { record->setCost(Decimal(99)); }, true},
        {"a part it used", [&] { usage->setQuantityUsed(2); }, true},
        {"an inventory item", [&] { item->setQuantity(1); }, true},
        {"a fill-up", [&] { fill->setLiters(41); }, true},
        {"a new fill-up", [&] { Build::fuel(*car, local(2024, 2, 25), 39400, 30, "45"); }, true},
        {"a compliance record", [&] { cover->setCost(Decimal(5)); }, true},
        {"a diagnostic reading", [&] { reading->setValue(12.1); }, true},
        {"an OBD session", [&] { session->setMileage(39300); }, true},
        {"a shopping entry, which it does not read", [&] { wish->setQuantity(3); }, false},
        {"two hours later, the same day", [&] { Clock::advance(2 * 3600 * 1000); }, false},
        {"past midnight: the next day", [&] { Clock::advance(2 * 3600 * 1000); }, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Computed anew for each row, so a change made by an earlier row cannot be what makes this
        // content stale.
        const DashboardContent content = DashboardContent::compute(*car);
        ASSERT_TRUE(content.isCurrentFor(*car));
        row.change();
        EXPECT_EQ(!content.isCurrentFor(*car), row.recompute);
    }
}

// The next change is the earlier of the coming midnight and the moment the count of owned days
// turns, which happens at the purchase's time of day.
TEST_F(SpendingFiguresTest, TheClockNextChangesTheFiguresAtMidnightOrWhenADayOfOwnershipTurns)
{
    const QDateTime evening = local(2024, 3, 1, 20);
    const QDateTime morning = local(2024, 3, 1, 8);
    const QDateTime nextMidnight(QDate(2024, 3, 2), QTime(0, 0), Clock::timeZone());
    struct Case {
        const char *name;
        QDateTime now;
        std::optional<QDateTime> purchase; // none: no valid date
        // The expected moment is the first one at which the figures differ, not the last at which
        // they still hold.
        QDateTime expected;
    } cases[] = {
        {"evening, bought at 09:00", evening, local(2022, 3, 1, 9), nextMidnight},
        {"morning, bought at 09:00", morning, local(2022, 3, 1, 9), local(2024, 3, 1, 9)},
        {"bought ahead at 09:00: just after it", morning, local(2024, 3, 5, 9), local(2024, 3, 1, 9).addMSecs(1)},
        {"bought at midnight", morning, local(2022, 3, 1, 0), nextMidnight},
        {"no purchase date", morning, std::nullopt, nextMidnight},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A row without a purchase sets an invalid date, which must leave midnight as the only
        // candidate.
        car->setPurchaseDate(c.purchase.value_or(QDateTime()));
        EXPECT_EQ(DashboardInputs::nextClockChange(*car, c.now), c.expected);
    }
}

TEST_F(SpendingFiguresTest, ARecordsMonthlyAnniversaryChangesTheFiguresAtItsOwnTimeOfDay)
{
    // Bought at midnight, so nothing but the oil change turns during the day:
    // its months go from 10 to 11 at 09:00 on the 10th.
    car->setPurchaseDate(local(2020, 6, 1, 0));
    // Recorded at the car's current mileage, so no distance has been driven since and the score
    // can move with the months alone. From 10 February 2026, eleven months are complete on 10
    // January 2027.
    Build::maintenance(*car, local(2026, 2, 10, 9), car->mileage(), "Oil change");
    ctx().save();
    const QDateTime anniversary = local(2027, 1, 10, 9);
    Clock::setNow(anniversary.addSecs(-3600));
    const DashboardContent before = DashboardContent::compute(*car);
    // The content keeps the moment it goes stale, and it must equal what a fresh search from the
    // same time finds.
    EXPECT_EQ(before.inputs.changesAt, anniversary);
    EXPECT_EQ(DashboardInputs::nextClockChange(*car, Clock::now()), anniversary);
    EXPECT_EQ(before.health.components.at(1).score, 77);

    // The content holds up to the last millisecond before that moment and is stale at the moment
    // itself.
    Clock::setNow(anniversary.addMSecs(-1));
    EXPECT_TRUE(before.isCurrentFor(*car));
    Clock::setNow(anniversary);
    EXPECT_FALSE(before.isCurrentFor(*car));
    const DashboardContent after = DashboardContent::compute(*car);
    EXPECT_EQ(after.health.components.at(1).score, 68);
    EXPECT_LT(after.health.overall, before.health.overall);
    // The recomputed content must agree with a direct evaluation at the same time; otherwise the
    // dashboard would show a different health score from the calculator's.
    EXPECT_EQ(after.health.overall, HealthCalculator::evaluate(*car).overall);
}

// --- garage appointments -----------------------------------------------------

class GarageAppointmentsTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        car = Build::vehicle(ctx());
    }
    // A booking is an ordinary maintenance record whose status text is "appointment"; the record
    // is returned so that a test can change it further.
    MaintenanceEvent *appointment(const QDateTime &date, const QString &description = QStringLiteral("Oil change"))
    {
        auto *e = Build::maintenance(*car, date, 40000, description, "0");
        e->setStatusRawValue(QStringLiteral("appointment"));
        return e;
    }
    Vehicle *car = nullptr;
};

// Bookings are sorted by date with no cut at today, so one whose date has passed stays at the top
// until it is completed. The list stops at four.
TEST_F(GarageAppointmentsTest, ListsTheFourEarliestBookingsPastOnesFirst)
{
    EXPECT_TRUE(GarageAppointments::booked(*car).empty());
    const QDateTime now = Clock::now();
    auto *nextWeek = appointment(now.addDays(7));
    auto *lastWeek = appointment(now.addDays(-7));
    // Two bookings at the same moment keep the order in which they were created.
    auto *sameA = appointment(now.addDays(10));
    auto *sameB = appointment(now.addDays(10));
    auto *later = appointment(now.addDays(30));
    appointment(now.addDays(40));
    Build::maintenance(*car, now.addDays(-30)); // completed: never listed
    // The status is compared with its case: a capital A makes this a completed record, so it is
    // not listed although its date is the earliest but one.
    Build::maintenance(*car, now.addDays(-20))->setStatusRawValue(QStringLiteral("Appointment"));

    EXPECT_EQ(GarageAppointments::booked(*car), (std::vector<MaintenanceEvent *>{lastWeek, nextWeek, sameA, sameB}));
    // Completing one lets the fifth move up.
    lastWeek->setStatusRawValue(QStringLiteral("completed"));
    // Five bookings remain; the one 40 days ahead is now fifth and still left out.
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
    // The title is the workshop or, without one, a general text. The detail is the first job, else
    // the description up to its first semicolon, else "Booked work": "Coolant flush;Check the
    // rattle" reads as "Coolant flush".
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
        // The trailing text is compared with the shared formatter and then with a literal date, so
        // a mistake in the formatter itself cannot pass unnoticed.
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
    // With no jobs given, the cost goes to the category set here; given jobs decide the categories
    // instead. All records share one date, so that only cost, currency and status tell them apart.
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
    // The three jobs belong to engine, cooling and fluids, so the £90 is split into £30 each
    // although the record itself is filed under engine.
    record(C::engine, "90", {"Spark plug replacement", "Coolant flush", "Engine oil top-up"});
    record(C::bodywork, "45.50");
    record(C::tires, "10")->setStatusRawValue(QStringLiteral("waiting")); // counts as completed
    // Neither this appointment nor the zero cost on the next line may produce a row; at £500 the
    // brakes would otherwise lead the list.
    record(C::brakes, "500")->setStatusRawValue(QStringLiteral("appointment"));
    record(C::electrical, "0");
    auto *euro = record(C::suspension, "5");
    euro->setCurrency(QStringLiteral("EUR"));

    const std::vector<CategoryTotal> totals = CategoryBreakdown::totals(*car);
    const auto rows = CategoryBreakdown::rows(totals, dashboardCurrency(*car));
    QStringList lines;
    for (const CategoryBreakdownRow &r : rows)
        lines << r.label + " " + r.amount;
    // Euros are never added to pounds: a category paid in euros alone comes
    // after those paid in pounds, the breakdown's main currency.
    EXPECT_EQ(lines, QStringList({"Bodywork £45.50", "Engine £30.00", "Cooling £30.00", "Fluids £30.00",
                                  "Tires £10.00", "Suspension €5.00"}));
    EXPECT_EQ(rows[0].icon, "car.side");
    // Bars measure pounds against pounds; euros have none, and the card says so.
    EXPECT_EQ(rows[0].ratio, 1.0);
    // The ratio is optional, so it is checked before being dereferenced on the next line.
    ASSERT_TRUE(rows[1].ratio);
    // Bars are scaled to the largest amount in pounds, so £30 against £45.50 is about 0.66.
    EXPECT_NEAR(*rows[1].ratio, 30 / 45.5, 1e-12);
    EXPECT_EQ(rows[5].ratio, std::nullopt);
    EXPECT_FALSE(CategoryBreakdown::barsNote(rows).isEmpty());
    // The first five rows are in pounds alone and each has a bar, so no note is needed; it is the
    // sixth, in euros, that calls for one.
    EXPECT_TRUE(CategoryBreakdown::barsNote({rows.begin(), rows.begin() + 5}).isEmpty());

    // A category paid in both shows both; pounds still rank it, but its
    // euros make it no bar: it is neither larger nor smaller than the others.
    record(C::tires, "100")->setCurrency(QStringLiteral("EUR"));
    const auto mixed = CategoryBreakdown::rows(CategoryBreakdown::totals(*car), "GBP");
    ASSERT_EQ(mixed.size(), 6u);
    // Tires stay fifth because only their £10 counts for the order, below the three rows of £30.
    // The main currency need not come first in the text: here the euros do.
    EXPECT_EQ(mixed[4].label + " " + mixed[4].amount, "Tires €100.00 + £10.00");
    EXPECT_EQ(mixed[4].ratio, std::nullopt);
    EXPECT_EQ(mixed[0].ratio, 1.0);
}

TEST_F(CategoryBreakdownTest, OnlyTheSixLargestOfSevenAreShown)
{
    using C = MaintenanceCategory;
    // Seven different amounts, so the cut is unambiguous: electrical at £20 is the sixth and last
    // shown, and bodywork at £10 drops out.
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
    // A completed record without cost and an appointment with one: each fails a different
    // condition for being counted, so no category is left and the dashboard's own list is empty
    // too.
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
    // The width is the largest of area * ratio, 2% of the area, and 4. At 1000 and 0.01 the ratio
    // gives 10 but 2% gives 20; at 100 and 0.01 they give 1 and 2, so the floor of 4 applies, as
    // it does for a ratio of 0.
    const Case cases[] = {{300, 1.0, 300}, {300, 0.5, 150}, {1000, 0.01, 20}, {300, 0.01, 6}, {100, 0.01, 4},
                          {100, 0, 4}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(CategoryBreakdown::barWidth(c.area, c.ratio), c.width) << c.area << " " << c.ratio;
}

} // namespace
