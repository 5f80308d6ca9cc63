// The health calculator: the overall score, the compliance and service-interval
// components and the four diagnostic components, at their boundaries.

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Health/HealthCalculator.h"
#include "support/StoreFixture.h"

#include <cmath>
#include <limits>

using namespace dulvo;
using namespace dulvo::test;

namespace {

using Kind = HealthComponent::Kind;

// Fixture with one vehicle per test. Tests add records to it, then grade it afresh through
// component(), so a change to a record shows up in the next call without any refresh.
class HealthTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the vehicle is built in the context it provides.
        StoreTest::SetUp();
        car = Build::vehicle(ctx()); // 40000 miles
    }
    // Runs a full evaluation on each call and picks out one component. The kind doubles as the
    // index, so this holds only while the report lists components in enum order, which
    // EmptyVehicleScoresFiftyWithEveryFallback checks.
    HealthComponent component(Kind kind) const
    {
        const HealthReport r = HealthCalculator::evaluate(*car);
        return r.components.at(static_cast<std::size_t>(kind));
    }
    // Mileage is counted back from the current odometer, so set the car's mileage before calling
    // this. On the 40000 mile car, oilChange(6000, 8) gives a record at 34000 dated eight months
    // ago.
    MaintenanceEvent *oilChange(qint64 milesAgo, int monthsAgo)
    {
        return Build::maintenance(*car, localNow().addMonths(-monthsAgo), car->mileage() - milesAgo,
                                  QStringLiteral("Oil change"));
    }
    // Adds a reading the given number of days old; a negative daysAgo puts it in the future. The
    // value is optional because lamp checks carry only a status, and the status is set after
    // building.
    DiagnosticReading *reading(DiagnosticReadingKind kind, DiagnosticComponent point, int daysAgo,
                               std::optional<double> value = std::nullopt,
                               DiagnosticStatus status = DiagnosticStatus::ok)
    {
        auto *r = Build::reading(*car, kind, point, value, DiagnosticUnit::none, localNow().addDays(-daysAgo));
        r->setStatus(status);
        return r;
    }
    // Now as local wall time, so that "n days/months ago" keeps the time of
    // day across a change of summer time.
    static QDateTime localNow() { return kTestNow.toTimeZone(Clock::timeZone()); }
    // Rebuilt by SetUp for each test, so no record leaks from one test to another. Within a test,
    // records pile up unless they are deleted.
    Vehicle *car = nullptr;
};

// ---------------------------------------------------------------- overall

TEST_F(HealthTest, EmptyVehicleScoresFiftyWithEveryFallback)
{
    const HealthReport r = HealthCalculator::evaluate(*car);
    // Must be an ASSERT: the checks below index up to 8, so a shorter list has to stop the test
    // here.
    ASSERT_EQ(r.components.size(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(r.components[i].kind, Kind(i));
    // Compliance brings 25 x 0.28 = 7 points. The other eight components share the remaining 0.72
    // of the weight at scores of 55 or 65, which makes up the rest of the 50.
    EXPECT_EQ(r.overall, 50);

    // Each missing required document costs 25, so 100 - 3 x 25 = 25. The status is poor although
    // the general bands would call 25 overdue: compliance picks its status by its own rules.
    EXPECT_EQ(r.components[0].score, 25);
    EXPECT_EQ(r.components[0].status, HealthStatus::poor);
    EXPECT_EQ(r.components[0].detail("mi"), "No MOT, No Road Tax, No Insurance");
    // Maintenance components without a record get a neutral 55 and the status missing, where the
    // score bands alone would say poor. The interval is still reported, so it can be shown before
    // there is any history.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(r.components[i].score, 55);
        EXPECT_EQ(r.components[i].status, HealthStatus::missing);
        EXPECT_EQ(r.components[i].detail("mi"), "No record");
        EXPECT_TRUE(r.components[i].intervalMonths);
    }
    EXPECT_EQ(r.components[1].intervalMiles, 10000);
    EXPECT_EQ(r.components[2].intervalMonths, 36);
    EXPECT_EQ(r.components[3].intervalMiles, 40000);
    // The fourth maintenance component has no distance limit, only months;
    // GeneralServiceUsesMonthsOnly relies on that.
    EXPECT_FALSE(r.components[4].intervalMiles);
    const char *notes[] = {"No pressure readings", "No lamp checks", "No voltage readings", "No A/C readings"};
    // Diagnostics without readings fall back to 65, not 55, and each has its own note in place of
    // "No record".
    for (int i = 5; i < 9; ++i) {
        EXPECT_EQ(r.components[i].score, 65);
        EXPECT_EQ(r.components[i].status, HealthStatus::missing);
        EXPECT_EQ(r.components[i].detail("mi"), notes[i - 5]);
        EXPECT_FALSE(r.components[i].lastDate);
    }

    // A fresh evaluation gives the same grades under new identifiers.
    const HealthReport again = HealthCalculator::evaluate(*car);
    // Identifiers are made anew on each evaluation, so components of two reports must be matched
    // by kind, never by id.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(again.components[i].score, r.components[i].score);
        EXPECT_NE(again.components[i].id, r.components[i].id);
    }
}

TEST(HealthWeights, AddUpToOneInKindOrder)
{
    // The tolerance is needed because decimal fractions such as 0.28 have no exact binary form, so
    // their sum may miss 1.0 by a rounding error. The single weights below can be compared
    // exactly.
    double sum = 0;
    for (int i = 0; i < kHealthComponentCount; ++i)
        sum += healthWeight(Kind(i));
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_EQ(healthWeight(Kind::compliance), 0.28);
    EXPECT_EQ(healthWeight(Kind::acPressure), 0.06);
}

// Each band includes its lower limit: 80 is good, 60 fair and 40 poor, and one point less falls
// into the band below.
TEST(HealthStatusBands, Boundaries)
{
    EXPECT_EQ(healthStatusForScore(80), HealthStatus::good);
    EXPECT_EQ(healthStatusForScore(79), HealthStatus::fair);
    EXPECT_EQ(healthStatusForScore(60), HealthStatus::fair);
    EXPECT_EQ(healthStatusForScore(59), HealthStatus::poor);
    EXPECT_EQ(healthStatusForScore(40), HealthStatus::poor);
    EXPECT_EQ(healthStatusForScore(39), HealthStatus::overdue);
}

TEST(HealthDetail, NoteWinsThenDateAndGroupedMileage)
{
    // This test has no fixture, so it sets the locale and time zone itself: the month name, the
    // digit grouping and the local date depend on them.
    Clock::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    Clock::setTimeZone(QTimeZone("Europe/London"));
    HealthComponent c;
    c.lastDate = QDateTime(QDate(2024, 3, 14), QTime(12, 0), Qt::UTC);
    c.lastMileage = 34000;
    EXPECT_EQ(c.detail("km"), QString::fromUtf8("Last: 14 Mar 2024 · 34,000 km"));
    // Once a note is set it replaces the whole text; date and mileage are not appended.
    c.extraNote = "4/4 corners · 3d ago";
    EXPECT_EQ(c.detail("km"), c.extraNote);
    // The clock settings are global. The checks above are EXPECTs, which do not leave the test on
    // failure, so this reset is still reached.
    Clock::reset();
}

// ---------------------------------------------------------------- compliance

TEST_F(HealthTest, ComplianceTable)
{
    struct Case {
        const char *name;
        // One vehicle may hold several documents of one type. A negative number of days means
        // already expired, and 0 means expiring today.
        std::vector<std::pair<ComplianceType, int>> docs; // type, days until expiry
        int score;
        HealthStatus status;
        QString note;
    };
    const QString far = "All valid";
    // Builds the expected note from the test clock, so the dates in the table are relative to it.
    // The note names the earliest expiry: with 20, 5 and 200 days left it is next(5).
    const auto next = [](int days) {
        return QStringLiteral("Next expiry: ") + QLocale(QLocale::English, QLocale::UnitedKingdom)
                                                     .toString(kTestNow.date().addDays(days), "d MMM yyyy");
    };
    using T = ComplianceType;
    // Points come off 100: 12 for a required document that is due, 25 for a missing one, 30 for an
    // expired one and 5 for each expired record of another type. An expired MOT with no insurance
    // gives 100 - 30 - 25 = 45. Only the latest MOT counts, while both expired warranties do.
    // Status follows the findings, not the score: any expiry means overdue, even at 90, and three
    // due documents mean poor at 64.
    const std::vector<Case> cases = {
        {"all valid", {{T::mot, 200}, {T::roadTax, 200}, {T::insurance, 200}}, 100, HealthStatus::good, far},
        {"one due", {{T::mot, 10}, {T::roadTax, 200}, {T::insurance, 200}}, 88, HealthStatus::fair, next(10)},
        {"two due", {{T::mot, 20}, {T::roadTax, 5}, {T::insurance, 200}}, 76, HealthStatus::fair, next(5)},
        {"three due", {{T::mot, 20}, {T::roadTax, 15}, {T::insurance, 2}}, 64, HealthStatus::poor, next(2)},
        {"expiring today is due", {{T::mot, 0}, {T::roadTax, 200}, {T::insurance, 200}}, 88, HealthStatus::fair, next(0)},
        {"expired yesterday", {{T::mot, -1}, {T::roadTax, 200}, {T::insurance, 200}}, 70, HealthStatus::overdue, "1 expired record"},
        {"renewed MOT hides the old one", {{T::mot, -300}, {T::mot, 200}, {T::roadTax, 200}, {T::insurance, 200}}, 100, HealthStatus::good, far},
        {"expired and missing", {{T::mot, -10}, {T::roadTax, 200}}, 45, HealthStatus::overdue, "1 expired record"},
        {"two expired warranties", {{T::mot, 200}, {T::roadTax, 200}, {T::insurance, 200}, {T::warranty, -3}, {T::warranty, -400}}, 90, HealthStatus::overdue, "2 expired records"},
        {"due breakdown cover changes nothing", {{T::mot, 200}, {T::roadTax, 200}, {T::insurance, 200}, {T::breakdown, 3}}, 100, HealthStatus::good, far},
        {"below zero clamps", {{T::mot, -1}, {T::roadTax, -1}, {T::insurance, -1}, {T::other, -1}, {T::warranty, -1}}, 0, HealthStatus::overdue, "5 expired records"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one vehicle, so the previous row's documents must go first, or they would
        // count in this one.
        for (ComplianceRecord *r : car->complianceRecords())
            ctx().deleteRecord(r);
        for (const auto &[type, days] : c.docs)
            Build::compliance(*car, type, kTestNow.addDays(days));
        const HealthComponent h = component(Kind::compliance);
        EXPECT_EQ(h.score, c.score);
        EXPECT_EQ(h.status, c.status);
        EXPECT_EQ(h.detail("mi"), c.note);
        EXPECT_FALSE(h.lastDate);
    }
}

// ---------------------------------------------------------------- intervals

TEST_F(HealthTest, IntervalCurveAtItsBoundaries)
{
    struct Case {
        qint64 milesAgo;
        int score;
        HealthStatus status;
    };
    // With a 10000 mile interval the ratio is miles / 10000. The score stays at 100 up to 0.5,
    // falls evenly to 80 at 0.8, to 60 at 1.0 and on towards 30 just below 1.3, then drops to 20
    // and stays there. For 6000 miles: 100 - 20 x (0.1 / 0.3) = 93.3, rounded to 93.
    const Case cases[] = {
        {4999, 100, HealthStatus::good},  {5000, 100, HealthStatus::good},  {6000, 93, HealthStatus::good},
        {8000, 80, HealthStatus::good},   {10000, 60, HealthStatus::fair}, {12000, 40, HealthStatus::poor},
        {12500, 35, HealthStatus::overdue}, {12999, 30, HealthStatus::overdue},
        {13000, 20, HealthStatus::overdue}, {30000, 20, HealthStatus::overdue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.milesAgo);
        for (MaintenanceEvent *e : car->maintenanceEvents())
            ctx().deleteRecord(e);
        // One month of twelve is a ratio of about 0.08, well below the mileage ratio in each row,
        // so mileage alone decides the score.
        oilChange(c.milesAgo, 1);
        const HealthComponent h = component(Kind::oil);
        EXPECT_EQ(h.score, c.score);
        EXPECT_EQ(h.status, c.status);
    }
}

TEST_F(HealthTest, IntervalTakesTheLargerRatioAndShowsTheRecord)
{
    // The months win with 0.667, which gives 100 - 20 x (0.167 / 0.3) = 88.9, rounded to 89.
    // Mileage alone would have given 93.
    MaintenanceEvent *e = oilChange(6000, 8); // 0.6 and 8/12
    const HealthComponent h = component(Kind::oil);
    EXPECT_EQ(h.score, 89);
    EXPECT_EQ(h.status, HealthStatus::good);
    EXPECT_EQ(h.lastDate, e->date());
    EXPECT_EQ(h.lastMileage, 34000);
    EXPECT_EQ(h.detail("mi"), QString::fromUtf8("Last: 1 Jul 2023 · 34,000 mi"));
}

TEST_F(HealthTest, GeneralServiceUsesMonthsOnly)
{
    // Mileage 0 puts the record 40000 miles back, which must not matter here. Thirteen months of
    // twelve is a ratio of 1.083, so the score is 60 - 8.3 = 51.7, rounded to 52.
    Build::maintenance(*car, localNow().addMonths(-13), 0, QStringLiteral("Full service"));
    const HealthComponent h = component(Kind::service);
    EXPECT_EQ(h.score, 52);
    EXPECT_EQ(h.status, HealthStatus::poor);
}

TEST_F(HealthTest, AppointmentsNeverCountAndFutureRecordsAreFresh)
{
    // As a completed job this would be the freshest possible oil change. Marked as an appointment
    // it is ignored, and the component counts as having no record.
    MaintenanceEvent *booked = oilChange(0, 0);
    booked->setStatusRawValue(QStringLiteral("appointment"));
    EXPECT_EQ(component(Kind::oil).status, HealthStatus::missing);
    EXPECT_EQ(component(Kind::oil).detail("mi"), "No record");

    // Dated next month at a mileage above the odometer: no distance, negative months.
    Build::maintenance(*car, kTestNow.addMonths(1), 99000, QStringLiteral("Front brake pads replacement"));
    EXPECT_EQ(component(Kind::brakes).score, 100);
    EXPECT_EQ(component(Kind::brakes).status, HealthStatus::good);
}

TEST_F(HealthTest, IntervalSameDateKeepsCollectionOrderAndExtremeMileagesDoNotOverflow)
{
    Build::maintenance(*car, kTestNow.addDays(-3), 39500, QStringLiteral("Oil change"));
    Build::maintenance(*car, kTestNow.addDays(-3), 39900, QStringLiteral("Oil change"));
    // Both records have the same date, so the one added first is kept, even though the second has
    // the higher mileage.
    EXPECT_EQ(component(Kind::oil).lastMileage, 39500);

    // The distance from the lowest to the highest qint64 is 2^64 - 1, which does not fit in a
    // qint64. It has to be graded as a very long distance, not wrap round to a small or negative
    // one.
    car->setMileage(std::numeric_limits<qint64>::max());
    Build::maintenance(*car, kTestNow, std::numeric_limits<qint64>::min(), QStringLiteral("Rear tires replacement"));
    const HealthComponent t = component(Kind::tires);
    EXPECT_EQ(t.score, 20);
    EXPECT_EQ(t.status, HealthStatus::overdue);
}

// The interval number is read in the vehicle's own unit: 10000 km of 10000 is a ratio of 1.0 and
// scores 60. Converted to about 6214 miles it would score 92.
TEST_F(HealthTest, KilometresUseTheSameIntervalNumbers)
{
    car->setMileageUnit(MileageUnit::kilometers);
    oilChange(10000, 1);
    EXPECT_EQ(component(Kind::oil).score, 60);
}

// ---------------------------------------------------------------- diagnostics

TEST_F(HealthTest, TyrePressureCornersAndAge)
{
    using P = DiagnosticComponent;
    const auto tp = DiagnosticReadingKind::tirePressure;
    struct Case {
        int corners;
        int days;
        int score;
        HealthStatus status;
        const char *note;
    };
    // The pressure is 32 in each row, so only the number of corners and the age vary. Both lower
    // the score, and here the status does follow the general bands: 59 is poor, 63 is fair.
    const Case cases[] = {
        {4, 3, 100, HealthStatus::good, "4/4 corners · 3d ago"},
        {4, 7, 85, HealthStatus::good, "4/4 corners · 7d ago"},
        {4, 180, 35, HealthStatus::overdue, "4/4 corners · 180d ago"},
        {1, 10, 59, HealthStatus::poor, "1/4 corners · 10d ago"},
        {1, 200, 25, HealthStatus::overdue, "1/4 corners · 200d ago"},
        {3, 30, 63, HealthStatus::fair, "3/4 corners · 30d ago"},
    };
    const P corners[] = {P::tireFrontLeft, P::tireFrontRight, P::tireRearLeft, P::tireRearRight};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        for (DiagnosticReading *r : car->diagnosticReadings())
            ctx().deleteRecord(r);
        for (int i = 0; i < c.corners; ++i)
            reading(tp, corners[i], c.days, 32);
        const HealthComponent h = component(Kind::tirePressure);
        EXPECT_EQ(h.score, c.score);
        EXPECT_EQ(h.status, c.status);
        EXPECT_EQ(h.detail("mi"), QString::fromUtf8(c.note));
    }
}

TEST_F(HealthTest, TyrePressureKeepsLatestPerCornerAndCountsOnlyTyrePoints)
{
    using P = DiagnosticComponent;
    const auto tp = DiagnosticReadingKind::tirePressure;
    // Superseded by the newer readings of the same corner, so its 300 days must not affect the
    // score or the age shown.
    reading(tp, P::tireFrontLeft, 300, 30);
    DiagnosticReading *first = reading(tp, P::tireFrontLeft, 2, 31);
    // Same corner and same day as the reading before it: this must not add a corner.
    reading(tp, P::tireFrontLeft, 2, 33)->setMileage(99999);
    for (P p : {P::tireFrontRight, P::tireRearLeft, P::tireRearRight})
        reading(tp, p, 2, 32);
    // A pressure filed against a lamp or A/C point is not a fifth corner.
    reading(tp, P::lampBrakeLeft, 1, 32);
    // These two stray readings are a day newer than the real ones, so if they counted, the note
    // would show more than four corners or an age of 1d.
    reading(tp, P::acLowSide, 1, 32);
    const HealthComponent h = component(Kind::tirePressure);
    EXPECT_EQ(h.score, 100);
    EXPECT_EQ(h.detail("mi"), QString::fromUtf8("4/4 corners · 2d ago"));
    EXPECT_EQ(h.lastDate, first->date());
}

TEST_F(HealthTest, LampsFaultsAndAges)
{
    using P = DiagnosticComponent;
    using S = DiagnosticStatus;
    const auto lc = DiagnosticReadingKind::lampCheck;
    const P four[] = {P::lampBrakeLeft, P::lampBrakeRight, P::lampReverseLeft, P::lampReverseRight};

    reading(lc, four[0], 5, std::nullopt, S::faulty);
    // A replaced lamp counts as OK, hence 3/4 with one ok, one ok and one replaced beside the
    // faulty lamp.
    for (int i = 1; i < 4; ++i)
        reading(lc, four[i], 5, std::nullopt, i == 3 ? S::replaced : S::ok);
    EXPECT_EQ(component(Kind::lamps).score, 45);
    EXPECT_EQ(component(Kind::lamps).status, HealthStatus::poor);
    EXPECT_EQ(component(Kind::lamps).detail("mi"), QString::fromUtf8("1 faulty · 3/4 OK"));

    // Newer checks of the same four lamps replace the earlier results, so all four are now faulty
    // and the total stays at four.
    for (P p : four)
        reading(lc, p, 1, std::nullopt, S::faulty);
    EXPECT_EQ(component(Kind::lamps).score, 20);
    EXPECT_EQ(component(Kind::lamps).status, HealthStatus::overdue);

    for (DiagnosticReading *r : car->diagnosticReadings())
        ctx().deleteRecord(r);
    // Walks the enum by number, which needs the 14 lamp points to be consecutive from
    // lampFrontPositionLeft. The two unchecked lamps are in the total of 14 but are not reported
    // as faulty.
    for (int i = 0; i < 14; ++i)
        reading(lc, P(int(P::lampFrontPositionLeft) + i), 40, std::nullopt, i < 12 ? S::ok : S::notChecked);
    EXPECT_EQ(component(Kind::lamps).score, 90);
    EXPECT_EQ(component(Kind::lamps).status, HealthStatus::good);
    EXPECT_EQ(component(Kind::lamps).detail("mi"), "12/14 lamps OK");
}

TEST_F(HealthTest, BatteryVoltageAndAge)
{
    struct Case {
        double volts;
        int days;
        int score;
        HealthStatus status;
        const char *note;
    };
    // Voltage and age both count: 12.5 V scores 80 after 10 days but 60 after 100. The note gives
    // the voltage to two decimals.
    const Case cases[] = {
        {12.5, 10, 80, HealthStatus::good, "12.50 V · 10d ago"},
        {12.5, 100, 60, HealthStatus::fair, "12.50 V · 100d ago"},
        {11.9, 0, 20, HealthStatus::overdue, "11.90 V · 0d ago"},
        {12.7, 200, 60, HealthStatus::fair, "12.70 V · 200d ago"},
        {12.4, 45, 72, HealthStatus::fair, "12.40 V · 45d ago"},
        {9.8, 5, 20, HealthStatus::overdue, "9.80 V · 5d ago"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.note);
        for (DiagnosticReading *r : car->diagnosticReadings())
            ctx().deleteRecord(r);
        reading(DiagnosticReadingKind::batteryVoltage, DiagnosticComponent::battery, c.days, c.volts);
        const HealthComponent h = component(Kind::battery);
        EXPECT_EQ(h.score, c.score);
        EXPECT_EQ(h.status, c.status);
        EXPECT_EQ(h.detail("mi"), QString::fromUtf8(c.note));
    }
}

// The newest reading decides alone. If it has no usable value there is no falling back to the
// older 12.7 V, and NaN and infinity are treated like an absent value.
TEST_F(HealthTest, BatteryNewestWithoutFiniteValueIsMissing)
{
    const auto bv = DiagnosticReadingKind::batteryVoltage;
    reading(bv, DiagnosticComponent::battery, 30, 12.7);
    DiagnosticReading *newest = reading(bv, DiagnosticComponent::battery, 1, std::nullopt);
    EXPECT_EQ(component(Kind::battery).status, HealthStatus::missing);
    EXPECT_EQ(component(Kind::battery).detail("mi"), "No voltage readings");
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        newest->setValue(bad);
        EXPECT_EQ(component(Kind::battery).score, 65);
        EXPECT_EQ(component(Kind::battery).status, HealthStatus::missing);
    }
}

TEST_F(HealthTest, AcPressurePortsAndAge)
{
    using P = DiagnosticComponent;
    const auto ac = DiagnosticReadingKind::acPressure;
    // One port is enough for a score, but it is held at 80 and the note asks for the other port
    // instead of showing the age.
    reading(ac, P::acLowSide, 92, 30);
    EXPECT_EQ(component(Kind::acPressure).score, 80);
    EXPECT_EQ(component(Kind::acPressure).status, HealthStatus::good);
    EXPECT_EQ(component(Kind::acPressure).detail("mi"), "Only one port tested");

    reading(ac, P::acHighSide, 730, 200); // two years ago still counts as a port
    EXPECT_EQ(component(Kind::acPressure).score, 100);
    // The age comes from the newest reading of either port: 92 days shows as 3mo, although the
    // other port was tested 730 days ago.
    EXPECT_EQ(component(Kind::acPressure).detail("mi"), "Last test: 3mo ago");

    for (DiagnosticReading *r : car->diagnosticReadings())
        ctx().deleteRecord(r);
    reading(ac, P::acLowSide, 427, 30);
    reading(ac, P::acHighSide, 427, 200);
    EXPECT_EQ(component(Kind::acPressure).score, 65);
    EXPECT_EQ(component(Kind::acPressure).status, HealthStatus::fair);

    // Only the low side is renewed; the high side stays 427 days old. The newest reading sets the
    // age, and a negative age counts as fresh, so the score returns to 100.
    reading(ac, P::acLowSide, -30, 30); // dated in the future: fresh
    EXPECT_EQ(component(Kind::acPressure).score, 100);
}

TEST_F(HealthTest, AllComponentsAtTopGiveHundred)
{
    using P = DiagnosticComponent;
    for (ComplianceType t : {ComplianceType::mot, ComplianceType::roadTax, ComplianceType::insurance})
        Build::compliance(*car, t, kTestNow.addDays(200));
    // One event serves all four maintenance components, because its title lists several jobs
    // separated by semicolons.
    Build::maintenance(*car, kTestNow, 40000,
                       "Oil change;Front brake pads replacement;All 4 tires replacement;Full service");
    for (P p : {P::tireFrontLeft, P::tireFrontRight, P::tireRearLeft, P::tireRearRight})
        reading(DiagnosticReadingKind::tirePressure, p, 1, 32);
    // A single lamp that is OK is enough for full marks; unlike tyre corners, lamps without any
    // reading cost nothing.
    reading(DiagnosticReadingKind::lampCheck, P::lampBrakeLeft, 1);
    reading(DiagnosticReadingKind::batteryVoltage, P::battery, 1, 12.8);
    reading(DiagnosticReadingKind::acPressure, P::acLowSide, 1, 30);
    reading(DiagnosticReadingKind::acPressure, P::acHighSide, 1, 200);
    const HealthReport r = HealthCalculator::evaluate(*car);
    // The kind is printed on failure, as the loop would not otherwise show which component fell
    // short.
    for (const HealthComponent &c : r.components)
        EXPECT_EQ(c.score, 100) << int(c.kind);
    EXPECT_EQ(r.overall, 100);
}

} // namespace
