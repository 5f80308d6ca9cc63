// The fuel log's core: the figures every screen shows (FuelStats), the
// estimator that fills in missing readings from dates, applying its plan as
// one unit of work, the entry form's draft and service, and the texts of the
// banner, the confirmation and the rows.

#include "Models/ModelContext.h"
#include "Models/UserError.h"
#include "Platform/Clock.h"
#include "Services/Common/ValueBounds.h"
#include "Services/Fuel/FuelEntryDraft.h"
#include "Services/Fuel/FuelEntryService.h"
#include "Services/Fuel/FillUpTime.h"
#include "Services/Fuel/FuelLog.h"
#include "Services/Fuel/FuelMileageEstimator.h"
#include "Services/Fuel/FuelStats.h"
#include "support/StoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace dulvo;
using namespace dulvo::test;
using Source = FuelMileageEstimator::Source;

namespace {

const QString kDash = QStringLiteral("\u2014");

Decimal dec(const char *text) { return *Decimal::parse(text); }

// ---- FuelStats ---------------------------------------------------------------------

struct Fill {
    qint64 mileage;
    double liters;
    const char *cost;
    const char *currency = "GBP";
};

struct StatsCase {
    const char *name;
    std::vector<Fill> fills;
    MileageUnit unit;
    qint64 floor;
    QLocale locale;
    const char *currency; // of a sum of nothing
    qint64 distance;
    const char *totalCost; // as shown
    double totalLiters;
    double burnedLiters;
    const char *consumption; // nullptr: "—"
    const char *costPerDistance; // nullptr: "—"
    bool mixedCurrencies = false; // "—" per distance, with the reason as hover text
};

const QLocale kUK(QLocale::English, QLocale::UnitedKingdom);
const QLocale kGermany(QLocale::German, QLocale::Germany);

void expectLiters(double actual, double expected, const char *what)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what;
    else
        EXPECT_DOUBLE_EQ(actual, expected) << what;
}

class FuelStatsTest : public StoreTest, public ::testing::WithParamInterface<StatsCase> {};

TEST_P(FuelStatsTest, FiguresAndTexts)
{
    const StatsCase &c = GetParam();
    Clock::setLocale(c.locale);
    Vehicle *v = Build::vehicle(ctx(), "Mazda", "MX-5", c.unit);
    for (const Fill &f : c.fills) {
        FuelEntry *e = Build::fuel(*v, kTestNow, f.mileage, f.liters, f.cost);
        e->setCurrency(QString::fromLatin1(f.currency));
    }
    std::vector<FuelEntry *> entries = v->fuelEntries();
    const QString currency = QString::fromLatin1(c.currency);
    const FuelStats stats = FuelStats::compute(entries, c.unit, c.floor);
    EXPECT_EQ(stats.distance, c.distance);
    EXPECT_EQ(asCurrency(stats.totalCost, currency), QString::fromUtf8(c.totalCost));
    expectLiters(stats.totalLiters, c.totalLiters, "total");
    expectLiters(stats.burnedLiters, c.burnedLiters, "burned");
    EXPECT_EQ(stats.unit, c.unit);
    EXPECT_EQ(stats.consumptionValue(), c.consumption ? QString::fromUtf8(c.consumption) : kDash);
    const FigureText perDistance = stats.costPerDistance(currency);
    EXPECT_EQ(perDistance.text, c.costPerDistance ? QString::fromUtf8(c.costPerDistance) : kDash);
    EXPECT_EQ(perDistance.toolTip.isEmpty(), !c.mixedCurrencies) << perDistance.toolTip.toStdString();

    // The order of the entries changes nothing.
    for (int turn = 0; turn < 2 && entries.size() > 1; ++turn) {
        if (turn == 0)
            std::reverse(entries.begin(), entries.end());
        else
            std::rotate(entries.begin(), entries.begin() + 1, entries.end());
        const FuelStats other = FuelStats::compute(entries, c.unit, c.floor);
        EXPECT_EQ(other.distance, stats.distance);
        EXPECT_EQ(other.totalCost, stats.totalCost);
        EXPECT_EQ(other.burnedCost, stats.burnedCost);
        EXPECT_EQ(other.consumptionValue(), stats.consumptionValue());
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, FuelStatsTest,
    ::testing::Values(
        StatsCase{"NoEntries", {}, MileageUnit::miles, 0, kUK, "GBP", 0, "£0.00", 0, 0, nullptr, nullptr},
        StatsCase{"OneUsableReadingAmongSeveral",
                  {{0, 10, "5"}, {12000, 20, "10"}, {0, 5, "2.5"}},
                  MileageUnit::miles, 0, kUK, "GBP", 0, "£17.50", 35, 0, nullptr, nullptr},
        // 1,760 miles on 168.2 litres, of which the first 38.2 were burned
        // before the first reading: 130.0 litres over the distance.
        StatsCase{"TheFirstFillUpWasBurnedBeforeTheFirstReading",
                  {{10000, 38.2, "54.87"}, {10580, 43.1, "61.90"}, {11170, 44.0, "63.19"}, {11760, 42.9, "61.45"}},
                  MileageUnit::miles, 0, kUK, "GBP", 1760, "£241.41", 168.2, 130.0, "61.5", "£0.106"},
        StatsCase{"EveryFillUpAtTheLowestReadingIsLeftOut",
                  {{1000, 20, "30"}, {1600, 30, "42"}, {1000, 5, "7"}},
                  MileageUnit::miles, 0, kUK, "GBP", 600, "£79.00", 55, 30, "90.9", "£0.07"},
        StatsCase{"FloorLeavesOutEarlierReadings",
                  {{51000, 20, "30"}, {49000, 20, "30"}, {50000, 20, "30"}},
                  MileageUnit::miles, 50000, kUK, "GBP", 1000, "£90.00", 60, 40, "113.7", "£0.06"},
        StatsCase{"UKMilesPerGallon",
                  {{1500, 45.4609, "40"}, {1000, 20, "30"}},
                  MileageUnit::miles, 0, kUK, "GBP", 500, "£70.00", 65.4609, 45.4609, "50.0", "£0.08"},
        StatsCase{"LitresPer100kmUnderACommaLocale",
                  {{10000, 30, "45.60", "EUR"}, {0, 0, "0", "EUR"}, {11000, 65, "55", "EUR"}},
                  MileageUnit::kilometers, 0, kGermany, "EUR", 1000, "100,60\u00A0€", 95, 65, "6.50",
                  "0,055\u00A0€"},
        StatsCase{"EqualReadings", {{5000, 30, "40"}, {5000, 30, "40"}},
                  MileageUnit::miles, 0, kUK, "GBP", 0, "£80.00", 60, 0, nullptr, nullptr},
        StatsCase{"ZeroLitresStillShowsCostPerDistance", {{1000, 0, "10"}, {2000, 0, "20"}},
                  MileageUnit::miles, 0, kUK, "GBP", 1000, "£30.00", 0, 0, nullptr, "£0.02"},
        StatsCase{"LitresNotANumber", {{1000, 10, "10"}, {2000, kNaN, "20"}},
                  MileageUnit::miles, 0, kUK, "GBP", 1000, "£30.00", kNaN, kNaN, nullptr, "£0.02"},
        StatsCase{"CostPerDistanceThreeDigitsAtMost", {{1000, 40, "0"}, {2000, 40, "123.40"}},
                  MileageUnit::miles, 0, kUK, "GBP", 1000, "£123.40", 80, 40, "113.7", "£0.123"},
        StatsCase{"CostPerDistanceKeepsThePoundsTwoDigits", {{1000, 40, "0"}, {2000, 40, "100"}},
                  MileageUnit::miles, 0, kUK, "GBP", 1000, "£100.00", 80, 40, "113.7", "£0.10"},
        StatsCase{"CurrenciesAreSummedEachOnItsOwn",
                  {{1000, 10, "10", "EUR"}, {1100, 10, "20", "GBP"}, {1200, 10, "0.05", "USD"}},
                  MileageUnit::miles, 0, kUK, "GBP", 200, "£20.00 + €10.00 + US$0.05", 30, 20, "45.5", nullptr,
                  true},
        StatsCase{"AFirstFillUpInAnotherCurrencyLeavesOneForTheDistance",
                  {{1000, 30, "40", "EUR"}, {1500, 30, "45", "GBP"}},
                  MileageUnit::miles, 0, kUK, "EUR", 500, "£45.00 + €40.00", 60, 30, "75.8", "£0.09"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Estimator -----------------------------------------------------------------------

// Midnight UTC, `day` days after 2 January 2023 (no clock change nearby).
QDateTime day(double d)
{
    return QDateTime(QDate(2023, 1, 2), QTime(0, 0), Qt::UTC).addMSecs(qint64(d * 86400000.0));
}

class EstimatorTest : public StoreTest {
protected:
    Vehicle *car(qint64 purchaseMileage, const QDateTime &purchase, qint64 mileage)
    {
        Vehicle *v = Build::vehicle(ctx(), "Skoda", "Fabia", MileageUnit::miles, mileage);
        v->setPurchaseMileage(purchaseMileage);
        v->setPurchaseDate(purchase);
        return v;
    }
    static const FuelMileageEstimator::Estimate *find(const std::vector<FuelMileageEstimator::Estimate> &plan,
                                                      const FuelEntry *e)
    {
        for (const auto &est : plan)
            if (est.entryId == e->id())
                return &est;
        return nullptr;
    }
};

TEST_F(EstimatorTest, WorkedExample)
{
    Vehicle *v = car(10000, day(0), 11100);
    Build::fuel(*v, day(20), 11100);
    FuelEntry *late = Build::fuel(*v, day(25), 0);
    FuelEntry *early = Build::fuel(*v, day(4), 0);
    Build::fuel(*v, day(10), 10500);
    FuelEntry *onAnchor = Build::fuel(*v, day(10), 0);

    const auto plan = FuelMileageEstimator::plan(*v);
    ASSERT_EQ(plan.size(), 3u);
    // Oldest fill-up first.
    EXPECT_EQ(plan[0].entryId, early->id());
    EXPECT_EQ(plan[0].estimatedMileage, 10200);
    EXPECT_EQ(plan[0].source, Source::interpolated);
    EXPECT_EQ(plan[1].entryId, onAnchor->id());
    EXPECT_EQ(plan[1].estimatedMileage, 10500);
    EXPECT_EQ(plan[1].source, Source::interpolated);
    EXPECT_EQ(plan[2].entryId, late->id());
    EXPECT_EQ(plan[2].estimatedMileage, 11375); // 11100 + 55 × 5
    EXPECT_EQ(plan[2].source, Source::extrapolatedForward);
    // Planning reads only.
    EXPECT_EQ(late->mileage(), 0);
    EXPECT_FALSE(late->mileageEstimated());
}

TEST_F(EstimatorTest, WhoIsACandidate)
{
    Vehicle *v = car(5000, day(0), 9000);
    FuelEntry *none = Build::fuel(*v, day(1), 0);
    FuelEntry *flagged = Build::fuel(*v, day(2), 7000);
    flagged->setMileageEstimated(true);
    FuelEntry *belowPurchase = Build::fuel(*v, day(3), 4000);
    FuelEntry *known = Build::fuel(*v, day(4), 6000);
    const auto plan = FuelMileageEstimator::plan(*v);
    EXPECT_NE(find(plan, none), nullptr);
    EXPECT_NE(find(plan, flagged), nullptr);
    EXPECT_NE(find(plan, belowPurchase), nullptr);
    EXPECT_EQ(find(plan, known), nullptr);
    // A flagged value is not an anchor: day 2 is interpolated between the
    // purchase and day 4, not taken from its own 7000.
    EXPECT_EQ(find(plan, flagged)->estimatedMileage, 5500);

    // A reading of 1 with a purchase mileage of 0 is a known reading; with
    // every reading known the plan is empty.
    Vehicle *w = car(0, day(0), 100);
    Build::fuel(*w, day(1), 1);
    EXPECT_TRUE(FuelMileageEstimator::plan(*w).empty());
    EXPECT_TRUE(FuelMileageEstimator::plan(*car(0, day(0), 0)).empty());

    // A negative purchase mileage counts as 0 for the floor and the anchor.
    Vehicle *n = car(-500, day(0), 100);
    FuelEntry *before = Build::fuel(*n, day(-3), 0);
    const auto anchors = FuelMileageEstimator::mileageAnchors(*n, n->fuelEntries());
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0].mileage, 0);
    EXPECT_EQ(FuelMileageEstimator::plan(*n).at(0).entryId, before->id());
    EXPECT_EQ(FuelMileageEstimator::plan(*n).at(0).estimatedMileage, 0);
}

TEST_F(EstimatorTest, OnlyThePurchaseAnchor)
{
    // kTestNow is 100 days after the purchase; the odometer moved 1000.
    Vehicle *v = car(20000, kTestNow.addDays(-100), 21000);
    FuelEntry *e = Build::fuel(*v, kTestNow.addDays(-70), 0);
    auto plan = FuelMileageEstimator::plan(*v);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].estimatedMileage, 20300); // 10 a day for 30 days
    EXPECT_EQ(plan[0].source, Source::extrapolatedForward);
    EXPECT_DOUBLE_EQ(FuelMileageEstimator::vehicleFallbackRate(*v), 10.0);

    // An odometer that has not moved: 30 a day.
    v->setMileage(20000);
    plan = FuelMileageEstimator::plan(*v);
    EXPECT_EQ(plan.at(0).estimatedMileage, 20900);
    EXPECT_EQ(plan.at(0).entryId, e->id());

    // A purchase less than a day ago counts as one day.
    Vehicle *fresh = car(100, kTestNow.addSecs(-3600), 160);
    EXPECT_DOUBLE_EQ(FuelMileageEstimator::vehicleFallbackRate(*fresh), 60.0);
}

TEST_F(EstimatorTest, FillUpBeforeThePurchase)
{
    Vehicle *v = car(10000, day(0), 12000);
    FuelEntry *e = Build::fuel(*v, day(-5), 0);
    const auto plan = FuelMileageEstimator::plan(*v);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].entryId, e->id());
    EXPECT_EQ(plan[0].estimatedMileage, 10000); // projected below, raised to the floor
    EXPECT_EQ(plan[0].source, Source::extrapolatedBackward);

    // Before the first anchor when that is a reading dated before the purchase.
    Vehicle *w = car(0, day(10), 5000);
    Build::fuel(*w, day(0), 1000);
    Build::fuel(*w, day(4), 1400);
    FuelEntry *earliest = Build::fuel(*w, day(-2), 0);
    const auto p = FuelMileageEstimator::plan(*w);
    // Window from day 0 (1000) to day 10 (purchase, 0): no distance, so the
    // vehicle rate: 5000 over the days from day 10 to now.
    const double rate = FuelMileageEstimator::vehicleFallbackRate(*w);
    EXPECT_EQ(find(p, earliest)->estimatedMileage, std::llround(1000 - rate * 2));
    EXPECT_EQ(find(p, earliest)->source, Source::extrapolatedBackward);
}

TEST_F(EstimatorTest, SameInstantAsTheAnchors)
{
    Vehicle *v = car(10000, day(0), 11000);
    Build::fuel(*v, day(10), 10400);
    Build::fuel(*v, day(10), 10500);
    FuelEntry *exact = Build::fuel(*v, day(10), 0);
    FuelEntry *secondBefore = Build::fuel(*v, day(10).addSecs(-1), 0);
    FuelEntry *secondAfter = Build::fuel(*v, day(10).addSecs(1), 0);
    const auto plan = FuelMileageEstimator::plan(*v);
    ASSERT_EQ(plan.size(), 3u);
    // Exactly on the anchors: the largest of their readings.
    EXPECT_EQ(find(plan, exact)->estimatedMileage, 10500);
    EXPECT_EQ(find(plan, exact)->source, Source::interpolated);
    // One second early: between the purchase and the smaller reading.
    EXPECT_EQ(find(plan, secondBefore)->estimatedMileage, 10400);
    EXPECT_EQ(find(plan, secondBefore)->source, Source::interpolated);
    // One second late: past every anchor.
    EXPECT_EQ(find(plan, secondAfter)->estimatedMileage, 10500);
    EXPECT_EQ(find(plan, secondAfter)->source, Source::extrapolatedForward);
}

TEST_F(EstimatorTest, TheLocalWindowAndItsFallback)
{
    // Up to three anchors either side: the rate around the day-40 reading
    // runs from day 10, not from the purchase.
    Vehicle *v = car(0, day(0), 3100);
    Build::fuel(*v, day(10), 1000);
    Build::fuel(*v, day(20), 2000);
    Build::fuel(*v, day(30), 3000);
    Build::fuel(*v, day(40), 3100);
    FuelEntry *e = Build::fuel(*v, day(50), 0);
    auto plan = FuelMileageEstimator::plan(*v);
    EXPECT_EQ(find(plan, e)->estimatedMileage, 3800); // 70 a day from day 10 to day 40

    // A window whose first and last readings are equal has no rate; the
    // vehicle's rate since purchase stands in.
    Vehicle *flat = car(5000, kTestNow.addDays(-60), 5600);
    const QDateTime p = kTestNow.addDays(-60);
    Build::fuel(*flat, p.addDays(10), 5000);
    Build::fuel(*flat, p.addDays(20), 5000);
    FuelEntry *later = Build::fuel(*flat, p.addDays(30), 0);
    const auto anchors = FuelMileageEstimator::mileageAnchors(*flat, flat->fuelEntries());
    EXPECT_FALSE(FuelMileageEstimator::averageMilesPerDay(anchors.back(), anchors).has_value());
    plan = FuelMileageEstimator::plan(*flat);
    EXPECT_EQ(find(plan, later)->estimatedMileage, 5100); // 10 a day for 10 days
    EXPECT_EQ(find(plan, later)->source, Source::extrapolatedForward);
}

TEST_F(EstimatorTest, ADayOfClockChangeCountsByItsRealLength)
{
    // Europe/London moves to summer time on 31 March 2024: that day has 23 hours.
    const QTimeZone london("Europe/London");
    Clock::setTimeZone(london);
    const QDateTime purchase(QDate(2024, 3, 30), QTime(0, 0), london);
    Vehicle *v = car(1000, purchase, 1470);
    Build::fuel(*v, QDateTime(QDate(2024, 4, 1), QTime(0, 0), london), 1470);
    FuelEntry *e = Build::fuel(*v, QDateTime(QDate(2024, 3, 31), QTime(0, 0), london), 0);
    const auto plan = FuelMileageEstimator::plan(*v);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].entryId, e->id());
    // 24 of 47 elapsed hours, not half of two calendar days (1235).
    EXPECT_EQ(plan[0].estimatedMileage, 1240);
}

TEST_F(EstimatorTest, DownwardReadingsAndValuesBeyondRange)
{
    Vehicle *v = car(0, day(0), 3000);
    Build::fuel(*v, day(10), 3000);
    Build::fuel(*v, day(20), 2000); // a later reading lower than the earlier one
    FuelEntry *between = Build::fuel(*v, day(15), 0);
    EXPECT_EQ(find(FuelMileageEstimator::plan(*v), between)->estimatedMileage, 2500);

    // A projection past the 64-bit range, or past the largest mileage, is
    // left out and named, oldest first; the rest still plans.
    Vehicle *w = car(0, day(0), 100);
    Build::fuel(*w, day(1), std::numeric_limits<qint64>::max() - 10);
    FuelEntry *absurd = Build::fuel(*w, day(3), 0);
    FuelEntry *huge = Build::fuel(*w, day(0.5), 0);
    FuelEntry *fine = Build::fuel(*w, day(0), 0);
    std::vector<QUuid> unestimated;
    const auto plan = FuelMileageEstimator::plan(*w, &unestimated);
    EXPECT_EQ(find(plan, absurd), nullptr);
    EXPECT_EQ(find(plan, huge), nullptr);
    ASSERT_NE(find(plan, fine), nullptr);
    EXPECT_EQ(unestimated, (std::vector<QUuid>{huge->id(), absurd->id()}));
}

// A used car whose purchase mileage was left at 0, with two readings a day
// apart a week after the purchase: 18,800 a day, so a fill-up without a
// reading 690 days later would be 13,122,400, beyond what a mileage may be
// (and what a backup or a sync takes). It is not applied, and it is named;
// the fill-up that can be estimated is.
TEST_F(EstimatorTest, AnEstimateBeyondTheLargestMileageIsNamedAndNotApplied)
{
    Vehicle *v = car(0, day(0), 150400);
    Build::fuel(*v, day(7), 150000);
    Build::fuel(*v, day(8), 150400);
    FuelEntry *late = Build::fuel(*v, day(698), 0, 40, "60");
    FuelEntry *between = Build::fuel(*v, day(7.5), 0, 38, "57");
    ctx().save();

    std::vector<QUuid> unestimated;
    const auto plan = FuelMileageEstimator::plan(*v, &unestimated);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].entryId, between->id());
    EXPECT_EQ(plan[0].estimatedMileage, 150200);
    EXPECT_EQ(unestimated, std::vector<QUuid>{late->id()});
    const QString said = QStringLiteral("The mileage of the fill-up of 40.00 L on 30 Nov 2024 could not be "
                                        "estimated within 0 to 9,999,999 mi; it is left as it is.");
    EXPECT_EQ(FuelLog::unestimatedText(*v, unestimated), said);

    EXPECT_EQ(FuelMileageEstimator::apply(ctx(), *v, plan), 1);
    EXPECT_EQ(between->mileage(), 150200);
    EXPECT_EQ(late->mileage(), 0);
    EXPECT_FALSE(late->mileageEstimated());

    // A plan that holds such a value anyway is refused whole, naming the
    // entry: nothing of it is written.
    const QDateTime stamp = v->updatedDate();
    std::vector<FuelMileageEstimator::Estimate> forced = {
        {between->id(), 150201, Source::interpolated, fillUpMSecs(*between), 150200, true},
        {late->id(), 13122400, Source::extrapolatedForward, fillUpMSecs(*late), 0, false}};
    try {
        FuelMileageEstimator::apply(ctx(), *v, forced);
        ADD_FAILURE() << "applied";
    } catch (const UserError &e) {
        EXPECT_EQ(e.message(), said);
    }
    EXPECT_EQ(between->mileage(), 150200);
    EXPECT_EQ(late->mileage(), 0);
    EXPECT_EQ(v->updatedDate(), stamp);
    EXPECT_FALSE(ctx().hasChanges());

    // Several are counted, the first five named.
    std::vector<const FuelEntry *> many(7, late);
    EXPECT_EQ(FuelLog::unestimatedText(many, MileageUnit::kilometers),
              QStringLiteral("The mileage of 7 fill-ups could not be estimated within 0 to 9,999,999 km; they are "
                             "left as they are: ")
                  + QStringList(5, QStringLiteral("the fill-up of 40.00 L on 30 Nov 2024")).join(QStringLiteral(", "))
                  + QStringLiteral(" and 2 more."));

    // What the file holds: every mileage within the bounds, the late fill-up
    // still without one.
    const QUuid lateId = late->id();
    reopen();
    for (FuelEntry *f : ctx().fetch<FuelEntry>()) {
        EXPECT_TRUE(bounds::kMileage.contains(double(f->mileage())));
        if (f->id() == lateId) {
            EXPECT_EQ(f->mileage(), 0);
        }
    }
}

// ---- Applying a plan -----------------------------------------------------------------

TEST_F(EstimatorTest, ApplyChangesOnlyMileageAndFlag)
{
    Vehicle *v = car(10000, day(0), 11100);
    Build::fuel(*v, day(10), 10500);
    FuelEntry *e = Build::fuel(*v, day(4), 0, 38.5, "61.20");
    e->setStation("Shell");
    e->setFuelGrade("E10");
    e->setIsFullTank(false);
    e->setReceiptData(QByteArray("receipt"));
    e->setUpdatedDate(day(4));
    ctx().save();
    const QUuid id = e->id();

    Clock::setNow(kTestNow.addDays(1));
    const auto plan = FuelMileageEstimator::plan(*v);
    EXPECT_EQ(FuelMileageEstimator::apply(ctx(), *v, plan), 1);
    EXPECT_EQ(v->updatedDate(), kTestNow.addDays(1));
    EXPECT_EQ(v->mileage(), 11100); // the vehicle's odometer is not touched

    reopen();
    FuelEntry *r = nullptr;
    for (FuelEntry *f : ctx().fetch<FuelEntry>())
        if (f->id() == id)
            r = f;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mileage(), 10200);
    EXPECT_TRUE(r->mileageEstimated());
    EXPECT_EQ(r->date(), day(4));
    EXPECT_EQ(r->liters(), 38.5);
    EXPECT_EQ(r->cost(), dec("61.20"));
    EXPECT_EQ(r->currency(), "GBP");
    EXPECT_EQ(r->station(), "Shell");
    EXPECT_EQ(r->fuelGrade(), "E10");
    EXPECT_FALSE(r->isFullTank());
    EXPECT_EQ(r->receiptData(), QByteArray("receipt"));
    EXPECT_EQ(r->updatedDate(), day(4));
    EXPECT_EQ(r->createdDate(), kTestNow);

    // Planning again recomputes the estimated entry from known readings only.
    Vehicle *rv = r->vehicle();
    const auto again = FuelMileageEstimator::plan(*rv);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].estimatedMileage, 10200);
    EXPECT_EQ(FuelMileageEstimator::apply(ctx(), *rv, {}), 0);
}

TEST_F(EstimatorTest, ApplyLeavesEntriesChangedOrDeletedSinceThePlan)
{
    Vehicle *v = car(10000, day(0), 11100);
    Build::fuel(*v, day(10), 10500);
    FuelEntry *deleted = Build::fuel(*v, day(2), 0);
    FuelEntry *edited = Build::fuel(*v, day(4), 0);
    FuelEntry *untouched = Build::fuel(*v, day(6), 0);
    ctx().save();
    const auto plan = FuelMileageEstimator::plan(*v);
    ASSERT_EQ(plan.size(), 3u);

    FuelLog::deleteEntry(ctx(), *deleted);
    FuelEntryDraft draft = FuelEntryDraft::forEntry(*edited);
    draft.mileage = 10333;
    FuelEntryService::save(ctx(), *v, edited, draft);

    EXPECT_EQ(FuelMileageEstimator::apply(ctx(), *v, plan), 1);
    EXPECT_EQ(edited->mileage(), 10333);
    EXPECT_FALSE(edited->mileageEstimated());
    EXPECT_EQ(untouched->mileage(), 10300);
    EXPECT_TRUE(untouched->mileageEstimated());
    EXPECT_EQ(rowCount("FuelEntry"), 3);
}

TEST_F(EstimatorTest, FailedApplyLeavesEntriesAndRetryAppliesOnce)
{
    Vehicle *v = car(10000, day(0), 11100);
    Build::fuel(*v, day(10), 10500);
    FuelEntry *e = Build::fuel(*v, day(4), 0);
    ctx().save();
    const QDateTime stamp = v->updatedDate();
    const auto plan = FuelMileageEstimator::plan(*v);
    {
        WriteFailure refuse(*container, "FuelEntry", "UPDATE");
        EXPECT_THROW(FuelMileageEstimator::apply(ctx(), *v, plan), StoreError);
        EXPECT_EQ(e->mileage(), 0);
        EXPECT_FALSE(e->mileageEstimated());
        EXPECT_EQ(v->updatedDate(), stamp);
        EXPECT_FALSE(ctx().hasChanges());
    }
    EXPECT_EQ(FuelMileageEstimator::apply(ctx(), *v, plan), 1);
    EXPECT_EQ(e->mileage(), 10200);
    // The same plan again finds the entry changed and leaves it.
    EXPECT_EQ(FuelMileageEstimator::apply(ctx(), *v, plan), 0);
}

TEST_F(EstimatorTest, TwoFillUpsWithTheSameDateAndMileage)
{
    Vehicle *v = car(10000, day(0), 11000);
    FuelEntry *first = Build::fuel(*v, day(10), 10500, 30, "45");
    FuelEntry *second = Build::fuel(*v, day(10), 10500, 20, "30");
    FuelEntry *missing = Build::fuel(*v, day(5), 0);
    ctx().save();

    // Both count in the totals; the readings give no distance of their own.
    const FuelStats stats = FuelStats::of(*v);
    EXPECT_EQ(stats.totalCost.amountIn("GBP"), dec("135"));
    EXPECT_EQ(stats.distance, 0);
    // Both are anchors; the candidate interpolates against them.
    EXPECT_EQ(FuelMileageEstimator::mileageAnchors(*v, v->fuelEntries()).size(), 3u);
    EXPECT_EQ(FuelMileageEstimator::plan(*v).at(0).estimatedMileage, 10250);
    EXPECT_EQ(FuelMileageEstimator::plan(*v).at(0).entryId, missing->id());
    // The log keeps them in collection order under every order that ties them.
    for (FuelSort sort : {FuelSort::dateDesc, FuelSort::dateAsc, FuelSort::mileageDesc}) {
        const auto listed = FuelLog::sorted(v->fuelEntries(), sort);
        const auto a = std::find(listed.begin(), listed.end(), first);
        const auto b = std::find(listed.begin(), listed.end(), second);
        EXPECT_LT(a, b) << rawValue(sort).toStdString();
    }
    // Deleting one leaves the other.
    FuelLog::deleteEntry(ctx(), *first);
    EXPECT_EQ(v->fuelEntries().size(), 2u);
    EXPECT_FALSE(second->isDeleted());
    EXPECT_EQ(rowCount("FuelEntry"), 2);
}

// ---- Entry form: draft and service -----------------------------------------------------

TEST_F(StoreTest, FuelDraftEnablingRules)
{
    Vehicle *v = Build::vehicle(ctx(), "Mazda", "MX-5", MileageUnit::miles, 43210);
    FuelEntryDraft d = FuelEntryDraft::forNewEntry(*v, "EUR");
    EXPECT_EQ(d.mileage, 43210); // starts at the vehicle's reading, not 0
    EXPECT_EQ(d.date, kTestNow);
    EXPECT_EQ(d.currency, "EUR");
    EXPECT_TRUE(d.isFullTank);
    EXPECT_FALSE(d.isValid());

    struct Case { double liters; const char *cost; qint64 mileage; bool enabled; };
    const Case cases[] = {
        {40, "60", 43210, true}, {40, "60", 0, true},  {40, "60", -1, false},
        {0, "60", 43210, false}, {40, "0", 43210, false}, {-5, "60", 43210, false},
        {40, "-1", 43210, false}, {std::numeric_limits<double>::quiet_NaN(), "60", 1, false},
        {std::numeric_limits<double>::infinity(), "60", 1, false}, {0.01, "0.01", 0, true},
        {10000, "60", 9999999, true}, {1e308, "60", 43210, false}, {10000.5, "60", 43210, false},
        {40, "60", 10000000, false}, {40, "60", std::numeric_limits<qint64>::max(), false},
    };
    for (const Case &c : cases) {
        d.liters = c.liters;
        d.cost = dec(c.cost);
        d.mileage = c.mileage;
        EXPECT_EQ(d.isValid(), c.enabled) << c.liters << " L, " << c.cost << ", " << c.mileage;
    }

    d.currency = "GBP";
    d.liters = 40;
    d.cost = dec("60");
    EXPECT_EQ(d.pricePerLiter(), "£1.50");
    d.liters = 0;
    EXPECT_EQ(d.pricePerLiter(), kDash);
    d.liters = 3;
    d.cost = dec("4");
    EXPECT_EQ(d.pricePerLiter(), "£1.333");
}

TEST_F(StoreTest, FuelSaveRaisesTheOdometerAndKeepsTheEstimateFlagOfAnUnchangedReading)
{
    Vehicle *v = Build::vehicle(ctx(), "Mazda", "MX-5", MileageUnit::miles, 40000);
    ctx().save();
    Clock::setNow(kTestNow.addDays(1));
    FuelEntryDraft d = FuelEntryDraft::forNewEntry(*v, "GBP");
    d.mileage = 40500;
    d.liters = 40;
    d.cost = dec("60");
    d.station = " Shell ";
    FuelEntry *e = FuelEntryService::save(ctx(), *v, nullptr, d);
    EXPECT_EQ(v->mileage(), 40500);
    EXPECT_EQ(v->updatedDate(), kTestNow.addDays(1));
    EXPECT_EQ(e->station(), " Shell "); // stored as typed
    EXPECT_EQ(e->vehicle(), v);

    // A lower reading leaves the odometer but still stamps the vehicle.
    Clock::setNow(kTestNow.addDays(2));
    d.mileage = 100;
    FuelEntryService::save(ctx(), *v, nullptr, d);
    EXPECT_EQ(v->mileage(), 40500);
    EXPECT_EQ(v->updatedDate(), kTestNow.addDays(2));

    // Editing an estimated entry: an unchanged reading stays an estimate...
    e->setMileageEstimated(true);
    ctx().save();
    FuelEntryDraft edit = FuelEntryDraft::forEntry(*e);
    edit.station = "BP";
    FuelEntryService::save(ctx(), *v, e, edit);
    EXPECT_TRUE(e->mileageEstimated());
    EXPECT_EQ(e->updatedDate(), kTestNow.addDays(2));
    // ...any other reading, 0 included, is the user's own.
    edit.mileage = 0;
    FuelEntryService::save(ctx(), *v, e, edit);
    EXPECT_FALSE(e->mileageEstimated());
    // An old fill-up edited above the odometer raises it.
    edit.mileage = 41000;
    FuelEntryService::save(ctx(), *v, e, edit);
    EXPECT_EQ(v->mileage(), 41000);
    // A currency outside the offered codes is kept as it is.
    e->setCurrency("CHF");
    ctx().save();
    FuelEntryService::save(ctx(), *v, e, FuelEntryDraft::forEntry(*e));
    EXPECT_EQ(e->currency(), "CHF");
}

TEST_F(StoreTest, FuelFailedSaveThenRetryAppliesOnce)
{
    Vehicle *v = Build::vehicle(ctx(), "Mazda", "MX-5", MileageUnit::miles, 40000);
    ctx().save();
    const QDateTime stamp = v->updatedDate();
    FuelEntryDraft d = FuelEntryDraft::forNewEntry(*v, "GBP");
    d.mileage = 40800;
    d.liters = 35;
    d.cost = dec("52.40");
    {
        WriteFailure refuse(*container, "FuelEntry");
        EXPECT_THROW(FuelEntryService::save(ctx(), *v, nullptr, d), StoreError);
        EXPECT_TRUE(v->fuelEntries().empty());
        EXPECT_EQ(v->mileage(), 40000);
        EXPECT_EQ(v->updatedDate(), stamp);
        EXPECT_EQ(rowCount("FuelEntry"), 0);
    }
    FuelEntry *e = FuelEntryService::save(ctx(), *v, nullptr, d);
    EXPECT_EQ(rowCount("FuelEntry"), 1);
    EXPECT_EQ(v->fuelEntries().size(), 1u);
    EXPECT_EQ(v->mileage(), 40800);

    // An edit refused by the store leaves the stored values.
    FuelEntryDraft edit = FuelEntryDraft::forEntry(*e);
    edit.cost = dec("99");
    {
        WriteFailure refuse(*container, "FuelEntry", "UPDATE");
        EXPECT_THROW(FuelEntryService::save(ctx(), *v, e, edit), StoreError);
        EXPECT_EQ(e->cost(), dec("52.40"));
    }
    FuelEntryService::save(ctx(), *v, e, edit);
    reopen();
    EXPECT_EQ(ctx().fetch<FuelEntry>().at(0)->cost(), dec("99"));

    // A delete refused by the store keeps the entry.
    FuelEntry *stored = ctx().fetch<FuelEntry>().at(0);
    {
        WriteFailure refuse(*container, "FuelEntry", "DELETE");
        EXPECT_THROW(FuelLog::deleteEntry(ctx(), *stored), StoreError);
        EXPECT_FALSE(stored->isDeleted());
    }
    EXPECT_EQ(rowCount("FuelEntry"), 1);
}

TEST_F(StoreTest, FuelSuggestionsComeFromEveryVehicle)
{
    Vehicle *a = Build::vehicle(ctx());
    Vehicle *b = Build::vehicle(ctx(), "Fiat", "Panda");
    const char *stations[] = {"shell", "Esso", "", "Shell", "BP", "Esso", " "};
    int i = 0;
    for (const char *s : stations) {
        FuelEntry *e = Build::fuel(i++ % 2 ? *a : *b);
        e->setStation(s);
        e->setFuelGrade(i == 1 ? "E10" : "");
    }
    const QStringList got = stationSuggestions(ctx());
    ASSERT_EQ(got.size(), 5) << got.join('|').toStdString();
    EXPECT_EQ(got[0], " ");
    EXPECT_EQ(got[1], "BP");
    EXPECT_EQ(got[2], "Esso");
    EXPECT_TRUE((got[3] == "shell" && got[4] == "Shell") || (got[3] == "Shell" && got[4] == "shell"));
    EXPECT_EQ(fuelGradeSuggestions(ctx()), QStringList{"E10"});
}

// ---- Texts of the log ----------------------------------------------------------------

TEST(FuelLogTexts, BannerAndConfirmation)
{
    EXPECT_EQ(FuelLog::missingMileageText(1), "1 fill-up missing mileage");
    EXPECT_EQ(FuelLog::missingMileageText(3), "3 fill-ups missing mileage");

    using FuelMileageEstimator::Estimate;
    const auto est = [](qint64 m) { Estimate e; e.estimatedMileage = m; return e; };
    EXPECT_EQ(FuelLog::estimateSummary({}, MileageUnit::miles), "No entries can be estimated.");
    EXPECT_EQ(FuelLog::estimateSummary({est(12000)}, MileageUnit::miles),
              "DULVO will fill in 1 entries (range 12000 mi) by interpolating dates against known "
              "fill-ups. Each estimated entry is flagged.");
    EXPECT_EQ(FuelLog::estimateSummary({est(15000), est(14000)}, MileageUnit::kilometers),
              QString::fromUtf8("DULVO will fill in 2 entries (range 14000–15000 km) by interpolating "
                                "dates against known fill-ups. Each estimated entry is flagged."));
    // The range covers every estimate, not only the first and the last.
    EXPECT_TRUE(FuelLog::estimateSummary({est(14500), est(123456), est(9000), est(14000)}, MileageUnit::miles)
                    .contains(QString::fromUtf8("(range 9000–123456 mi)")));

    EXPECT_EQ(FuelLog::consumptionLabel(MileageUnit::miles), "Avg MPG (UK)");
    EXPECT_EQ(FuelLog::consumptionLabel(MileageUnit::kilometers), "L / 100 km");
    EXPECT_EQ(FuelLog::costPerDistanceLabel(MileageUnit::miles), "Cost / mi");
    EXPECT_EQ(FuelLog::costPerDistanceLabel(MileageUnit::kilometers), "Cost / km");
    EXPECT_EQ(label(FuelSort::litersDesc), QString::fromUtf8("Volume ↓"));
    EXPECT_EQ(label(FuelSort::costAsc), QString::fromUtf8("Cost ↑"));
}

TEST_F(StoreTest, FuelRowTextsAndCounts)
{
    Vehicle *v = Build::vehicle(ctx(), "Fiat", "Panda", MileageUnit::kilometers);
    FuelEntry *e = Build::fuel(*v, QDateTime(QDate(2024, 3, 14), QTime(10, 0), Qt::UTC), 12000, 42.5, "61.2");
    e->setCurrency("EUR");
    FuelRowContent c = FuelLog::rowContent(*e, MileageUnit::kilometers, true);
    EXPECT_EQ(c.headline, QString::fromUtf8("42.50 L · —"));
    EXPECT_EQ(c.dateText, "14 Mar 2024");
    EXPECT_EQ(c.mileageText, "12000 km");
    EXPECT_TRUE(c.fuelGrade.isEmpty());
    EXPECT_FALSE(c.showsMarker);
    EXPECT_TRUE(c.mileageHelp.isEmpty());
    EXPECT_EQ(c.amountText, QString::fromUtf8("€61.20"));

    e->setMileageEstimated(true);
    e->setStation("Esso");
    e->setFuelGrade("Diesel");
    c = FuelLog::rowContent(*e, MileageUnit::kilometers, true);
    EXPECT_EQ(c.headline, QString::fromUtf8("42.50 L · Esso"));
    EXPECT_TRUE(c.showsMarker);
    EXPECT_EQ(c.mileageHelp, "Mileage estimated from surrounding entries");
    EXPECT_EQ(c.fuelGrade, "Diesel");
    c = FuelLog::rowContent(*e, MileageUnit::kilometers, false);
    EXPECT_FALSE(c.showsMarker);
    EXPECT_EQ(c.mileageHelp, "Mileage estimated from surrounding entries");

    EXPECT_EQ(FuelLog::deleteConfirmationText(*e), "Permanently delete fill-up of 42.50 L on 14 Mar 2024?");

    Build::fuel(*v, kTestNow, 0, 10, "20");
    Build::fuel(*v, kTestNow, -4, 10, "20");
    EXPECT_EQ(FuelLog::missingMileageCount(v->fuelEntries()), 2);
    // The header's currency is the first listed entry's.
    EXPECT_EQ(FuelLog::currency(FuelLog::sorted(v->fuelEntries(), FuelSort::costDesc)), "EUR");
    EXPECT_EQ(FuelLog::currency(FuelLog::sorted(v->fuelEntries(), FuelSort::costAsc)), "GBP");
    EXPECT_EQ(FuelLog::currency({}), "GBP");
}

} // namespace
