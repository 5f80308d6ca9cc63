// What the dashboard's health, diagnostics, upcoming-renewals, inventory-alerts
// and recent-activity cards select from a vehicle's records, and how each of
// their lines reads.

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Dashboard/HealthWidgetData.h"
#include "Services/Dashboard/InventoryAlerts.h"
#include "Services/Dashboard/RecentActivity.h"
#include "Services/Dashboard/SpendingFigures.h"
#include "Services/Dashboard/UpcomingRenewals.h"
#include "Services/Health/HealthPresentation.h"
#include "support/StoreFixture.h"

#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace dulvo;
using namespace dulvo::test;

namespace {

using Kind = HealthComponent::Kind;
// Day boundaries and printed dates depend on the zone, so the expected texts below hold for
// London, where the test clock reads 1 Mar 2024.
const QTimeZone kLondon("Europe/London");

// Keeps the order of the rows, so comparing the result checks both which rows were chosen and how
// they were sorted.
QStringList titles(const std::vector<DashboardRow> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.title;
    return out;
}

// Gives each test a fresh store with one car in it and a clock set to London time. The tests add
// their own records to the car through Build.
class DashboardWidgetsTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first because the car is built in its ctx(). The zone is set
        // before any test body works out a date.
        StoreTest::SetUp();
        Clock::setTimeZone(kLondon);
        car = Build::vehicle(ctx());
    }
    // The same instant as kTestNow, only expressed in London time. addDays and addMonths on it
    // therefore move by London calendar days and keep the wall-clock time.
    static QDateTime localNow() { return kTestNow.toTimeZone(kLondon); }
    // Nothing in this fixture deletes the car. The pointer is set again for each test, since
    // GoogleTest makes a new fixture object every time.
    Vehicle *car = nullptr;
};

// Builds a report by hand, with no vehicle or store behind it. The overall score stays 0 and is
// not worked out from the scores, so a test that cares about it must set it.
HealthReport reportWithScores(const std::vector<int> &scores)
{
    HealthReport r;
    r.overall = 0;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        HealthComponent c;
        // The position in the list becomes the enumerator, so this relies on Kind counting up from
        // 0 without gaps. Position 0 reads as Compliance, 1 as Oil change and 2 as Brakes;
        // reordering the enum changes the titles expected below.
        c.kind = Kind(i);
        c.score = scores[i];
        // The note carries the position, so a row on the card can be traced back to the component
        // it came from.
        c.extraNote = QStringLiteral("note %1").arg(i);
        r.components.push_back(c);
    }
    return r;
}

// ---------------------------------------------------------------- health card

TEST(DashboardHealthCard, PillAndColourFollowTheOverallScore)
{
    // Each pair holds the top and bottom score of one band, so the cuts at 80, 60 and 40 are
    // tested from both sides: 80 is still Good, 79 is already Fair.
    const struct {
        int overall;
        const char *pill;
        StatusTone tone;
    } cases[] = {
        {100, "Good", StatusTone::green},     {80, "Good", StatusTone::green},
        {79, "Fair", StatusTone::yellow},     {60, "Fair", StatusTone::yellow},
        {59, "Due soon", StatusTone::orange}, {40, "Due soon", StatusTone::orange},
        {39, "Overdue", StatusTone::red},     {0, "Overdue", StatusTone::red},
    };
    for (const auto &c : cases) {
        // All components stay at 100 while the overall score changes. A card that judged by its
        // components would read Good even at 39, where Overdue is expected.
        HealthReport r = reportWithScores({100, 100, 100, 100, 100, 100, 100, 100, 100});
        r.overall = c.overall;
        const HealthCardContent card = healthCardContent(r, MileageUnit::miles);
        // The streamed score names the failing case, as the loop carries on after a failed EXPECT.
        EXPECT_EQ(card.pillText, c.pill) << c.overall;
        EXPECT_EQ(card.tone, c.tone) << c.overall;
        EXPECT_EQ(card.overall, c.overall);
    }
}

TEST(DashboardHealthCard, ThreeWeakestInReportOrderAmongEquals)
{
    // All at 100: the first three of the report.
    HealthCardContent card = healthCardContent(reportWithScores({100, 100, 100, 100, 100, 100, 100, 100, 100}),
                                               MileageUnit::miles);
    // ASSERT ends the test here if rows are missing, because the lines below index the vector
    // without a check.
    ASSERT_EQ(card.weakest.size(), 3u);
    // The fields of a row are icon, title, detail and trailing text. The component's extra note
    // lands in the detail and its score in the trailing text.
    EXPECT_EQ(card.weakest[0], (DashboardRow{"checkmark.seal.fill", "Compliance", "note 0", "100"}));
    EXPECT_EQ(card.weakest[1].title, "Oil change");
    EXPECT_EQ(card.weakest[2], (DashboardRow{"car.side.rear.and.collision.and.car.side.front", "Brakes",
                                                 "note 2", "100"}));

    // Lowest first; the lamps and the A/C tie at 30 and keep their order.
    card = healthCardContent(reportWithScores({90, 80, 70, 60, 50, 40, 30, 45, 30}), MileageUnit::miles);
    // The 30s stand at positions 6 and 8, followed by the 40 at position 5; the 45 at position 7
    // just misses. A sort that does not keep the order of equals could swap Lamps and A/C.
    EXPECT_EQ(titles(card.weakest), QStringList({"Lamps", "A/C", "Tire pressure"}));
}

TEST_F(DashboardWidgetsTest, HealthCardOfAnEmptyCarAndTheVehiclesUnit)
{
    // This overload takes the vehicle and works out both the report and the unit from it. A car
    // without records scores 50 overall, which falls in the Due soon band from 40 to 59.
    HealthCardContent card = healthCardContent(*car);
    EXPECT_EQ(card.overall, 50);
    EXPECT_EQ(card.pillText, "Due soon");
    ASSERT_EQ(card.weakest.size(), 3u);
    // All the missing documents are joined into one detail line, and Compliance comes first
    // because its 25 is below the 55 of the oil change.
    EXPECT_EQ(card.weakest[0], (DashboardRow{"checkmark.seal.fill", "Compliance",
                                                 "No MOT, No Road Tax, No Insurance", "25"}));
    EXPECT_EQ(card.weakest[1], (DashboardRow{"drop.fill", "Oil change", "No record", "55"}));

    // A service-interval line names the vehicle's own unit.
    car->setMileageUnit(MileageUnit::kilometers);
    // Fifteen months before 1 Mar 2024 is 1 Dec 2022. The old service pulls the oil change down
    // from 55 to 20, below the 25 of Compliance, so it moves to the top of the card.
    Build::maintenance(*car, localNow().addMonths(-15), 12345, "Oil change");
    card = healthCardContent(*car);
    EXPECT_EQ(titles(card.weakest), QStringList({"Oil change", "Compliance", "Brakes"}));
    EXPECT_EQ(card.weakest[0].detail, QString::fromUtf8("Last: 1 Dec 2022 · 12,345 km"));
    EXPECT_EQ(card.weakest[0].trailing, "20");
}

// ---------------------------------------------------------------- diagnostics card

TEST_F(DashboardWidgetsTest, DiagnosticsCardWithoutSessionOrReadings)
{
    // The OBD row is present even without a session: a fixed text fills the detail and a dash
    // takes the place of the date. The readings list, in contrast, is simply empty.
    const DiagnosticsCardContent card = diagnosticsCardContent(*car);
    EXPECT_EQ(card.obdRow, (DashboardRow{"waveform.path", "Latest OBD", "No OBD session", "—"}));
    EXPECT_TRUE(card.readings.empty());
    EXPECT_EQ(emptyReadingsText(), "No diagnostic readings.");
}

TEST_F(DashboardWidgetsTest, ObdDetailLeavesOutOnlyMissingValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    using V = std::optional<double>;
    // An empty optional drops its part of the line, but a real zero stays, as in "0 km/h". Halves
    // round away from zero: 99.5 gives 100, -5.5 gives -6 and 42.5 gives 43. Only the rpm is
    // grouped, so 1234 reads "1,234 rpm" but "1234 C coolant". With no value left, the line falls
    // back to the adapter name, followed by the VIN if there is one.
    const struct {
        V volts, rpm, coolant, speed;
        const char *vin;
        const char *text;
    } cases[] = {
        {12.6, 2500, 88.4, 0, "", "12.60 V · 2,500 rpm · 88 C coolant · 0 km/h"},
        {{}, 99.5, -5.5, {}, "", "100 rpm · -6 C coolant"},
        {{}, 1234, 1234, {}, "", "1,234 rpm · 1234 C coolant"},
        {{}, {}, {}, {}, "", "ELM327"},
        {{}, {}, {}, {}, "WVW123", "ELM327 - WVW123"},
        // Values without a whole number count as missing.
        {nan, inf, -inf, 1e300, "", "ELM327"},
        {12.0, nan, {}, 42.5, "", "12.00 V · 43 km/h"},
    };
    for (const auto &c : cases) {
        // Each case adds another session to the same car. They do not disturb each other, because
        // obdDetail is given the session itself and does not look for the latest.
        OBDSession *s = Build::obd(*car);
        s->setControlModuleVoltage(c.volts);
        s->setRpm(c.rpm);
        s->setCoolantTemperatureC(c.coolant);
        s->setVehicleSpeedKPH(c.speed);
        s->setVin(c.vin);
        EXPECT_EQ(obdDetail(*s), QString::fromUtf8(c.text));
    }

    // The voltage keeps its point in every locale; the rpm follows the locale's grouping.
    Clock::setLocale(QLocale(QLocale::German, QLocale::Germany));
    // The table above has already run under the earlier locale, so its comma grouping is not
    // affected by the switch to German.
    OBDSession *s = Build::obd(*car);
    s->setControlModuleVoltage(12.6);
    s->setRpm(2500);
    EXPECT_EQ(obdDetail(*s), QString::fromUtf8("12.60 V · 2.500 rpm"));
}

TEST_F(DashboardWidgetsTest, DiagnosticsCardTakesTheNewestSessionAndFourNewestReadings)
{
    // The first session and its twin share one timestamp, and the different rpm values show which
    // of them reaches the card.
    OBDSession *older = Build::obd(*car, localNow().addDays(-3));
    OBDSession *first = Build::obd(*car, localNow().addDays(-1));
    OBDSession *twin = Build::obd(*car, localNow().addDays(-1));
    older->setRpm(800);
    first->setRpm(900);
    twin->setRpm(1000);
    // On equal times the session built first wins, so a later one replaces it only when it is
    // strictly newer.
    EXPECT_EQ(latestOBDSession(*car), first);

    using K = DiagnosticReadingKind;
    using P = DiagnosticComponent;
    // Six readings are built out of date order. The two tire readings from 9 and 8 days ago are
    // the oldest and must fall outside the four that are kept.
    Build::reading(*car, K::tirePressure, P::tireFrontLeft, 32, DiagnosticUnit::psi, localNow().addDays(-9));
    auto *battery = Build::reading(*car, K::batteryVoltage, P::battery, 12.5, DiagnosticUnit::volts,
                                   localNow().addDays(-1));
    auto *acLow = Build::reading(*car, K::acPressure, P::acLowSide, 30, DiagnosticUnit::psi, localNow().addDays(-2));
    // A lamp check has no number. Its missing value must not drop it from the list, and the card
    // shows "OK" for it instead. It also ties with the A/C reading on date.
    auto *lamp = Build::reading(*car, K::lampCheck, P::lampBrakeLeft, std::nullopt, DiagnosticUnit::none,
                                localNow().addDays(-2));
    Build::reading(*car, K::tirePressure, P::tireRearRight, 31, DiagnosticUnit::psi, localNow().addDays(-8));
    auto *rr = Build::reading(*car, K::tirePressure, P::tireRearLeft, 2.2, DiagnosticUnit::bar, localNow());
    // Comparing pointers checks the records themselves. The order is today, 1 day ago, then the
    // two from 2 days ago in the order they were built.
    EXPECT_EQ(latestDiagnosticReadings(*car), (std::vector<DiagnosticReading *>{rr, battery, acLow, lamp}));

    const DiagnosticsCardContent card = diagnosticsCardContent(*car);
    // The 900 rpm shows that the card uses the same session as latestOBDSession, and not the twin
    // with 1000.
    EXPECT_EQ(card.obdRow, (DashboardRow{"waveform.path", "Latest OBD", "900 rpm", "29 Feb 2024"}));
    ASSERT_EQ(card.readings.size(), 4u);
    // The reading keeps the unit it was taken in: 2.2 bar stays bar although the other tire
    // readings are in psi.
    EXPECT_EQ(card.readings[0], (DashboardRow{"circle.dotted", "RL", "2.2 bar", "1 Mar 2024"}));
    EXPECT_EQ(card.readings[1], (DashboardRow{"battery.100percent", "BAT", "12.5 V", "29 Feb 2024"}));
    EXPECT_EQ(card.readings[2].icon, "snowflake");
    EXPECT_EQ(card.readings[2].title, "LP");
    EXPECT_EQ(card.readings[3], (DashboardRow{"lightbulb.fill", "BL", "OK", "28 Feb 2024"}));
}

// ---------------------------------------------------------------- upcoming renewals

TEST_F(DashboardWidgetsTest, RenewalsEmptyWithoutRecords)
{
    // The list of rows is empty and the text for that case comes from a separate function, so a
    // caller has to test for an empty list itself.
    EXPECT_TRUE(renewalRows(*car).empty());
    EXPECT_EQ(noRenewalsText(), "No compliance records to track.");
}

TEST_F(DashboardWidgetsTest, RenewalsListTwoLatestExpiredThenThreeNearest)
{
    using T = ComplianceType;
    // Three records have expired, 1, 10 and 20 days ago, and the limit of two drops the warranty.
    // Four are still to come, in 0, 1, 400 and 500 days, and the limit of three drops the
    // breakdown cover.
    const QDateTime today = localNow();
    Build::compliance(*car, T::warranty, today.addDays(-20));
    ComplianceRecord *tax = Build::compliance(*car, T::roadTax, today.addDays(-1));
    Build::compliance(*car, T::other, today.addDays(-10));
    Build::compliance(*car, T::breakdown, today.addDays(500));
    ComplianceRecord *far = Build::compliance(*car, T::insurance, today.addDays(400));
    ComplianceRecord *tomorrow = Build::compliance(*car, T::mot, today.addDays(1));
    // Later today, whatever the hour, still expires today.
    ComplianceRecord *laterToday = Build::compliance(*car, T::other, Clock::startOfDay(today).addSecs(23 * 3600));
    // With a reminder of 0 days, a record that expires today must still turn orange. The
    // insurance, 400 days away with a reminder of 30, must stay green.
    laterToday->setReminderDays(0);
    far->setReminderDays(30);

    EXPECT_EQ(expiredCompliance(*car).size(), 2u);
    // Expired records run from the latest to the oldest, the opposite direction to the upcoming
    // ones, so both lists start with the date closest to today.
    EXPECT_EQ(expiredCompliance(*car).front(), tax);
    EXPECT_EQ(upcomingCompliance(*car), (std::vector<ComplianceRecord *>{laterToday, tomorrow, far}));

    const auto rows = renewalRows(*car);
    ASSERT_EQ(rows.size(), 5u);
    // Expired rows swap the symbol of their type for a warning and show the date; upcoming rows
    // keep their own symbol and count days, with "day" in the singular for 1. The two tones differ
    // only in the last row, where a distant renewal has a green symbol but a secondary trailing
    // text.
    const struct {
        const char *symbol;
        StatusTone symbolTone;
        const char *label;
        const char *trailing;
        StatusTone trailingTone;
    } expected[] = {
        {"exclamationmark.octagon.fill", StatusTone::red, "Road Tax expired", "29 Feb 2024", StatusTone::red},
        {"exclamationmark.octagon.fill", StatusTone::red, "Other expired", "20 Feb 2024", StatusTone::red},
        {"doc.text.fill", StatusTone::orange, "Other", "Expires today", StatusTone::orange},
        {"checkmark.seal.fill", StatusTone::orange, "MOT", "in 1 day", StatusTone::orange},
        {"shield.lefthalf.filled", StatusTone::green, "Insurance", "in 400 days", StatusTone::secondary},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].symbol, expected[i].symbol) << i;
        EXPECT_EQ(rows[i].symbolTone, expected[i].symbolTone) << i;
        EXPECT_EQ(rows[i].label, expected[i].label) << i;
        EXPECT_EQ(rows[i].trailing, expected[i].trailing) << i;
        EXPECT_EQ(rows[i].trailingTone, expected[i].trailingTone) << i;
    }
}

TEST_F(DashboardWidgetsTest, RenewalsWithEqualExpiryKeepCollectionOrderAndTimesOrderTheDay)
{
    // Starting from midnight keeps all three times on one calendar day, so only the hour can
    // separate them.
    const QDateTime day = Clock::startOfDay(localNow().addDays(60));
    ComplianceRecord *a = Build::compliance(*car, ComplianceType::mot, day.addSecs(15 * 3600));
    ComplianceRecord *b = Build::compliance(*car, ComplianceType::insurance, day.addSecs(15 * 3600));
    ComplianceRecord *early = Build::compliance(*car, ComplianceType::roadTax, day.addSecs(8 * 3600));
    // The 08:00 record was built last yet comes first, which a comparison by day alone would miss.
    // The two at 15:00 stay in the order they were built.
    EXPECT_EQ(upcomingCompliance(*car), (std::vector<ComplianceRecord *>{early, a, b}));

    // Only expired records: no upcoming rows and no empty text.
    for (ComplianceRecord *r : {a, b, early})
        r->setExpiryDate(localNow().addDays(-5));
    // Three records have now expired, but the limit of two still applies, and the unused upcoming
    // places are not filled with more expired ones.
    EXPECT_EQ(renewalRows(*car).size(), 2u);
    // All three expiries are now equal, so the order in which the records were built decides and
    // the one built last is left out.
    EXPECT_EQ(expiredCompliance(*car), (std::vector<ComplianceRecord *>{a, b}));
}

// ---------------------------------------------------------------- inventory alerts

TEST_F(DashboardWidgetsTest, InventoryAlertsPutOutOfStockFirstThenNamesWithoutCase)
{
    // Name, quantity and threshold are what the alerts turn on, so the helper fixes the price at
    // "1" and sets the threshold after building. A threshold of 0 stands for no alert level.
    auto item = [&](const char *name, double quantity, double threshold, InventoryUnit unit = InventoryUnit::piece) {
        InventoryItem *i = Build::item(*car, name, quantity, "1", unit);
        i->setLowStockThreshold(threshold);
        return i;
    };
    item("Brake pads", 1, 2);
    item("Wiper fluid", 2.5, 2, InventoryUnit::liter);   // above its threshold
    item("Bulbs", 5, 0);                                 // no alert level
    // The limit itself counts as low: 2 in stock against a threshold of 2 gives an alert.
    item("air filter", 2, 2);                            // at its threshold
    // An empty stock gives an alert even where no threshold is set, since the quantity alone
    // decides it.
    item("Spark plugs", 0, 0);                           // ran out, no alert level
    // A negative quantity counts as out of stock and is shown as it is, "-1.00", not raised to
    // zero.
    item("Fuses", -1, 3);                                // below nothing
    item("Oil", 1.5, 2, InventoryUnit::liter);
    // A quantity that is not a number must not pass for out of stock, or Coolant would stand ahead
    // of Fuses in the first row.
    item("Coolant", std::numeric_limits<double>::quiet_NaN(), 2, InventoryUnit::liter);

    const auto rows = inventoryAlertRows(*car);
    // Five items qualify: Fuses and Spark plugs have run out, while air filter, Brake pads and Oil
    // are low. The list stops at four, so Oil, the last by name, is left out.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (DashboardRow{icon(InventoryCategory::parts), "Fuses", "Out of stock", "-1.00 pz"}));
    EXPECT_EQ(rows[1], (DashboardRow{icon(InventoryCategory::parts), "Spark plugs", "Out of stock", "0.00 pz"}));
    // Ignoring case puts "air filter" before "Brake pads"; by character code the capital B would
    // come first.
    EXPECT_EQ(rows[2], (DashboardRow{icon(InventoryCategory::parts), "air filter", "Low stock", "2.00 pz"}));
    EXPECT_EQ(rows[3].title, "Brake pads");
    // This list is cut to four as well, so its size is not the total number of items in alert.
    EXPECT_EQ(lowStockItems(*car).size(), 4u);
}

TEST_F(DashboardWidgetsTest, InventorySummaryWhenNothingIsInAlert)
{
    using Pairs = std::vector<DashboardStat>;
    // With no items there is no item currency to go by, so the currency passed in is used for the
    // zero.
    EXPECT_EQ(inventorySummary(*car, inventoryValue(*car), "GBP"), (Pairs{{"Items", "0"}, {"Value", "£0.00"}}));

    InventoryItem *oil = Build::item(*car, "Oil", 1.5, "8", InventoryUnit::liter);
    oil->setLowStockThreshold(2);
    // No threshold is set here, so only the oil can give an alert. Once the oil is raised to 2.5,
    // the total value is 2.5 × 8 + 4 × 6.25 = 45.00.
    Build::item(*car, "Filter", 4, "6.25");
    EXPECT_EQ(inventoryAlertRows(*car).size(), 1u);
    // Raising the stock above the threshold resolves the last alert.
    oil->setQuantity(2.5);
    EXPECT_TRUE(inventoryAlertRows(*car).empty());
    // The value is in the items' own currency, whatever the dashboard's.
    EXPECT_EQ(inventorySummary(*car, inventoryValue(*car), "EUR"), (Pairs{{"Items", "2"}, {"Value", "£45.00"}}));
}

// ---------------------------------------------------------------- recent activity

TEST_F(DashboardWidgetsTest, RecentActivityEmpty)
{
    EXPECT_TRUE(recentActivity(*car).empty());
    EXPECT_EQ(noActivityText(), "No activity yet.");
}

TEST_F(DashboardWidgetsTest, RecentActivityLinesOfEachKind)
{
    const QDateTime now = localNow();
    // Builds a visit with an empty title and a cost of 100, so that the lines have to come from
    // the jobs, the status and the workshop. Counting up daysAgo makes the order of the calls the
    // newest-first order expected below.
    auto record = [&](int daysAgo, QStringList jobs, const char *status = nullptr, const char *workshop = "") {
        MaintenanceEvent *e = Build::maintenance(*car, now.addDays(-daysAgo), 39000, "", "100");
        e->setJobs(jobs);
        e->setWorkshopName(workshop);
        // Without a status the builder's own value must stay. Converting a null pointer would give
        // a null string and overwrite it.
        if (status)
            e->setStatusRawValue(QString::fromLatin1(status));
        return e;
    };
    // The first job becomes the title and the others are only counted, so three jobs read "+ 2
    // more". A single job leaves the subtitle to "Engine", and with no jobs that word fills the
    // title too.
    record(1, {"Oil change", "Air filter", "Cabin filter"});
    record(2, {"Oil change"});
    record(3, {});
    // Appointments get a fixed title, and the subtitle joins the workshop and the job. Without a
    // job the workshop stands alone, and without either the text is "Booked". The amount reads
    // "Planned" although each record has a cost of 100.
    record(4, {"Oil change"}, "appointment", "Kwik Fit");
    record(5, {}, "appointment", "Kwik Fit");
    record(6, {}, "appointment");

    const auto items = recentActivity(*car);
    // Six records exactly fill the list, so each kind of line can be checked without any being
    // cut.
    ASSERT_EQ(items.size(), 6u);
    const struct {
        const char *icon, *title, *subtitle, *amount;
    } expected[] = {
        {"wrench.and.screwdriver.fill", "Oil change", "+ 2 more", "£100.00"},
        {"wrench.and.screwdriver.fill", "Oil change", "Engine", "£100.00"},
        {"wrench.and.screwdriver.fill", "Engine", "Engine", "£100.00"},
        {"calendar.badge.clock", "Garage appointment", "Kwik Fit · Oil change", "Planned"},
        {"calendar.badge.clock", "Garage appointment", "Kwik Fit", "Planned"},
        {"calendar.badge.clock", "Garage appointment", "Booked", "Planned"},
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].icon, expected[i].icon) << i;
        EXPECT_EQ(items[i].title, expected[i].title) << i;
        EXPECT_EQ(items[i].subtitle, QString::fromUtf8(expected[i].subtitle)) << i;
        EXPECT_EQ(items[i].amountText, QString::fromUtf8(expected[i].amount)) << i;
    }
    EXPECT_EQ(items[0].date, now.addDays(-1));

    // Fill-ups and compliance renewals, on a car kept in kilometres.
    Vehicle *other = Build::vehicle(ctx(), "Fiat", "Panda", MileageUnit::kilometers);
    // Litres are rounded to one decimal, so 9.87 reads "9.9 L", while the cost is filled up to
    // two, so 15.5 reads "£15.50".
    Build::fuel(*other, now.addDays(-1), 812, 9.87, "15.5");
    // A volume that is not a number becomes a dash, and the rest of the line, with its 700 km, is
    // still shown.
    Build::fuel(*other, now.addDays(-2), 700, std::numeric_limits<double>::quiet_NaN(), "1");
    // The two renewals complement each other: this one has a cost but no provider, so its subtitle
    // falls back to a dash, and the insurance has a provider but no cost set here.
    ComplianceRecord *tax = Build::compliance(*other, ComplianceType::roadTax, now.addDays(10));
    tax->setCost(Decimal(180));
    ComplianceRecord *cover = Build::compliance(*other, ComplianceType::insurance, now.addDays(30));
    cover->setProvider("Aviva");
    const auto mixed = recentActivity(*other);
    ASSERT_EQ(mixed.size(), 4u);
    EXPECT_EQ(mixed[0].title, "Fill-up");
    EXPECT_EQ(mixed[0].icon, "fuelpump.fill");
    EXPECT_EQ(mixed[0].subtitle, QString::fromUtf8("9.9 L · 812 km"));
    EXPECT_EQ(mixed[0].amountText, "£15.50");
    EXPECT_EQ(mixed[1].subtitle, QString::fromUtf8("— L · 700 km"));
    // Renewals are dated by the start of their cover.
    EXPECT_EQ(mixed[2].date, cover->startDate());
    EXPECT_EQ(mixed[2].title, "Insurance renewal");
    EXPECT_EQ(mixed[2].subtitle, "Aviva");
    EXPECT_EQ(mixed[3].icon, "banknote.fill");
    EXPECT_EQ(mixed[3].title, "Road Tax renewal");
    EXPECT_EQ(mixed[3].subtitle, QString::fromUtf8("—"));
    EXPECT_EQ(mixed[3].amountText, "£180.00");
}

TEST_F(DashboardWidgetsTest, RecentActivityOrderTiesAndTheNewestOfEveryKind)
{
    const QDateTime now = localNow();
    // Records in the collection oldest first: the newest is the 25th.
    for (int i = 25; i >= 1; --i)
        Build::maintenance(*car, now.addDays(-i - 10), 39000, "Oil change");
    // Shares its date with the fill-up on the next line, so only the rule for ties can put one
    // before the other.
    MaintenanceEvent *same = Build::maintenance(*car, now.addDays(-2), 39000, "Oil change");
    Build::fuel(*car, now.addDays(-2));
    for (int i = 0; i < 25; ++i)
        Build::fuel(*car, now.addDays(-100 - i));
    // A booked appointment and a cover starting next month stand above today.
    MaintenanceEvent *booked = Build::maintenance(*car, now.addDays(7), 39000, "Oil change");
    // The date lies a week ahead, and the status marks the visit as booked. Future dates are not
    // filtered out of the list.
    booked->setStatusRawValue("appointment");
    // Thirteen months to the expiry less one year of cover gives a start one month from now, the
    // latest date of all.
    Build::compliance(*car, ComplianceType::mot, now.addMonths(13));

    const auto items = recentActivity(*car);
    // Of 54 records in three collections only six remain: the renewal, the appointment, the two
    // from 2 days ago and the two newest of the long run.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].date, now.addMonths(1));
    EXPECT_EQ(items[1].date, now.addDays(7));
    // Same date: the maintenance record before the fill-up.
    EXPECT_EQ(items[2].date, same->date());
    // The dates are equal, so the titles have to tell the two records apart.
    EXPECT_EQ(items[2].title, "Oil change");
    EXPECT_EQ(items[3].title, "Fill-up");
    // The newest records of the long collection are there.
    EXPECT_EQ(items[4].date, now.addDays(-11));
    // The long run was added from 35 days ago down to 11, so its newest visits sit at the end of
    // the collection. Taking only its first records would miss both 11 and 12 days ago.
    EXPECT_EQ(items[5].date, now.addDays(-12));
}

// ---------------------------------------------------------------- health tab texts

TEST(HealthPresentation, VerdictAndColourUseTheirOwnCutPoints)
{
    // The verdict changes at 90, 75, 60 and 40, the colour at 80, 60 and 40. Scores from 75 to 79
    // are therefore "Healthy" but already yellow, so neither value can be derived from the other.
    const struct {
        int score;
        const char *verdict;
        StatusTone tone;
    } cases[] = {
        {100, "Excellent", StatusTone::green},      {90, "Excellent", StatusTone::green},
        {89, "Healthy", StatusTone::green},         {85, "Healthy", StatusTone::green},
        {80, "Healthy", StatusTone::green},         {79, "Healthy", StatusTone::yellow},
        {75, "Healthy", StatusTone::yellow},        {74, "Fair", StatusTone::yellow},
        {60, "Fair", StatusTone::yellow},           {59, "Attention needed", StatusTone::orange},
        {40, "Attention needed", StatusTone::orange}, {39, "Critical", StatusTone::red},
        {0, "Critical", StatusTone::red},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(healthVerdict(c.score), c.verdict) << c.score;
        EXPECT_EQ(healthScoreTone(c.score), c.tone) << c.score;
    }
    // Here the status is given directly, without a score. A missing record has its own gray "No
    // record", which keeps it apart from the red of something overdue.
    const struct {
        HealthStatus status;
        const char *text;
        StatusTone tone;
    } pills[] = {
        {HealthStatus::good, "Good", StatusTone::green},      {HealthStatus::fair, "Fair", StatusTone::yellow},
        {HealthStatus::poor, "Due soon", StatusTone::orange}, {HealthStatus::overdue, "Overdue", StatusTone::red},
        {HealthStatus::missing, "No record", StatusTone::gray},
    };
    for (const auto &p : pills) {
        EXPECT_EQ(healthStatusText(p.status), p.text);
        EXPECT_EQ(healthStatusTone(p.status), p.tone);
    }
}

} // namespace
