// The health tab as the user reads it: the overall card and the nine
// component rows of an empty car, of a car with records of every kind, and
// after a change to the store.

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Views/Health/HealthComponentRow.h"
#include "Views/Health/HealthOverallCard.h"
#include "Views/Health/HealthScoreView.h"
#include "Views/Style/ToneColours.h"
#include "support/StoreFixture.h"

#include <QApplication>
#include <QTimeZone>

using namespace dulvo;
using namespace dulvo::test;

namespace {

// Checks what the health tab displays by building a car in the fixture's store, showing a
// HealthScoreView on it and comparing the card and the rows with literal texts, scores and
// colours. A table drives the comparison for a car without records and for one filled by fillCar,
// and further tests change the store or the selection and read the view again. After a store
// change on a visible view, pending events are processed before anything is read; selecting a
// vehicle or showing the tab again needs no such step. Rows are addressed by position, so the
// order in the tables is part of what is checked.
const QTimeZone kLondon("Europe/London");

struct RowText {
    const char *title;
    const char *pill;
    const char *detail;
    const char *score;
    StatusTone tone;
};

class HealthTabTest : public StoreTest {
protected:
    // The base fixture comes first because it supplies the store that ctx() returns. The zone is
    // set before the view exists, so the dates in the rows and those made by localNow use the same
    // calendar day.
    void SetUp() override
    {
        StoreTest::SetUp();
        Clock::setTimeZone(kLondon);
        car = Build::vehicle(ctx());
        view = std::make_unique<HealthScoreView>(ctx());
        view->resize(760, 1100);
        view->setVehicle(car);
        view->show();
    }
    void TearDown() override
    {
        // The view was built on the store's context, so it goes before the base class takes the
        // store down.
        view.reset();
        StoreTest::TearDown();
    }
    // Adding months to a date in the London zone keeps the local time of day across a clock
    // change, so eight months before 1 March 2024 is still 1 July 2023 on the row.
    static QDateTime localNow() { return kTestNow.toTimeZone(kLondon); }
    void expectRows(const std::vector<RowText> &expected)
    {
        // A differing count ends this helper before any row is indexed out of range, but the
        // calling test carries on.
        ASSERT_EQ(expected.size(), view->rows().size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const HealthComponentRow *row = view->rows()[i];
            EXPECT_EQ(row->title(), expected[i].title) << i;
            EXPECT_EQ(row->pillText(), expected[i].pill) << i;
            EXPECT_EQ(row->detail(), QString::fromUtf8(expected[i].detail)) << i;
            EXPECT_EQ(row->scoreText(), expected[i].score) << i;
            // The expected colour is worked out from the row's own palette, so the check does not
            // depend on the light or dark scheme of the desktop.
            EXPECT_EQ(row->statusColour(), viewstyle::toneColour(expected[i].tone, row->palette())) << i;
        }
    }
    // A fixture car with records of most kinds.
    void fillCar()
    {
        const QDateTime now = localNow();
        Build::compliance(*car, ComplianceType::mot, now.addDays(200));
        // The nearest of the three expiries is the one the Compliance row names: ten days after 1
        // March gives the expected 11 Mar 2024.
        Build::compliance(*car, ComplianceType::roadTax, now.addDays(10));
        Build::compliance(*car, ComplianceType::insurance, now.addDays(300));
        // The mileages are set back from the car's own: with 40,000 on the clock, these two
        // records read 34,000 and 31,000.
        Build::maintenance(*car, now.addMonths(-8), car->mileage() - 6000, "Oil change");
        Build::maintenance(*car, now.addMonths(-13), car->mileage() - 9000, "Full service");
        using K = DiagnosticReadingKind;
        using P = DiagnosticComponent;
        for (P corner : {P::tireFrontLeft, P::tireFrontRight, P::tireRearLeft, P::tireRearRight})
            Build::reading(*car, K::tirePressure, corner, 32, DiagnosticUnit::psi, now.addDays(-3));
        for (P lamp : {P::lampBrakeLeft, P::lampBrakeRight, P::lampReverseLeft, P::lampReverseRight})
            Build::reading(*car, K::lampCheck, lamp, std::nullopt, DiagnosticUnit::none, now.addDays(-20));
        // This must follow the lamp loop directly, since the last reading is then a lamp. After
        // the battery reading is added, back() would mark that one instead and the Lamps row would
        // lose its "1 faulty · 3/4 OK".
        car->diagnosticReadings().back()->setStatus(DiagnosticStatus::faulty);
        Build::reading(*car, K::batteryVoltage, P::battery, 12.5, DiagnosticUnit::volts, now.addDays(-10));
    }

    Vehicle *car = nullptr;
    std::unique_ptr<HealthScoreView> view;
};

// The overall card and the nine rows, for a car without records and for the
// fixture car.
struct TabCase {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char *name;
    bool filled;
    int score;
    const char *verdict;
    StatusTone band;
    std::vector<RowText> rows;
    const char *lampSymbol; // nullptr: not checked
};

class HealthTabCases : public HealthTabTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(HealthTabCases, CardAndRowsReadEveryComponent)
{
    const TabCase &c = GetParam();
    if (c.filled) {
        fillCar();
        QApplication::processEvents();
    }
    EXPECT_EQ(view->overallCard()->score(), c.score);
    EXPECT_EQ(view->overallCard()->verdictText(), c.verdict);
    EXPECT_EQ(view->overallCard()->bandColour(), viewstyle::toneColour(c.band, view->palette()));
    expectRows(c.rows);
    if (c.lampSymbol) {
        // Index 6 is the Lamps row in both tables.
        EXPECT_EQ(view->rows()[6]->symbol(), c.lampSymbol);
    }
}

using T = StatusTone;
INSTANTIATE_TEST_SUITE_P(
    Cars, HealthTabCases,
    ::testing::Values(
        TabCase{"empty", false, 50, "Attention needed", T::orange,
                {
                    {"Compliance", "Due soon", "No MOT, No Road Tax, No Insurance", "25", T::orange},
                    {"Oil change", "No record", "No record", "55", T::gray},
                    {"Brakes", "No record", "No record", "55", T::gray},
                    {"Tires", "No record", "No record", "55", T::gray},
                    {"General service", "No record", "No record", "55", T::gray},
                    {"Tire pressure", "No record", "No pressure readings", "65", T::gray},
                    {"Lamps", "No record", "No lamp checks", "65", T::gray},
                    {"Battery", "No record", "No voltage readings", "65", T::gray},
                    {"A/C", "No record", "No A/C readings", "65", T::gray},
                },
                "lightbulb.fill"},
        // 0.28·88 + 0.16·89 + 0.10·55 + 0.06·55 + 0.06·52 + 0.10·100 + 0.10·45 + 0.08·80 + 0.06·65 = 75.6
        TabCase{"rich", true, 76, "Healthy", T::yellow,
                {
                    {"Compliance", "Fair", "Next expiry: 11 Mar 2024", "88", T::yellow},
                    {"Oil change", "Good", "Last: 1 Jul 2023 · 34,000 mi", "89", T::green},
                    {"Brakes", "No record", "No record", "55", T::gray},
                    {"Tires", "No record", "No record", "55", T::gray},
                    {"General service", "Due soon", "Last: 1 Feb 2023 · 31,000 mi", "52", T::orange},
                    {"Tire pressure", "Good", "4/4 corners · 3d ago", "100", T::green},
                    {"Lamps", "Due soon", "1 faulty · 3/4 OK", "45", T::orange},
                    {"Battery", "Good", "12.50 V · 10d ago", "80", T::green},
                    {"A/C", "No record", "No A/C readings", "65", T::gray},
                },
                nullptr}),
    [](const ::testing::TestParamInfo<TabCase> &info) { return std::string(info.param.name); });

TEST_F(HealthTabTest, MileagesShowTheCarsOwnUnit)
{
    fillCar();
    QApplication::processEvents();
    EXPECT_EQ(view->rows()[1]->detail(), QString::fromUtf8("Last: 1 Jul 2023 · 34,000 mi"));
    // A car kept in kilometres hands "km" to the lines.
    car->setMileageUnit(MileageUnit::kilometers);
    QApplication::processEvents();
    // Only the unit's name changes; the figure stays 34,000 because the stored mileage is not
    // converted.
    EXPECT_EQ(view->rows()[1]->detail(), QString::fromUtf8("Last: 1 Jul 2023 · 34,000 km"));
}

TEST_F(HealthTabTest, FollowsTheStoreAndTheSelectedVehicle)
{
    // Changes while hidden show when the tab is shown again.
    view->hide();
    // A single low side reading is enough to lift the A/C row from the 65 of no readings to 80,
    // with a text saying that the other port is missing.
    Build::reading(*car, DiagnosticReadingKind::acPressure, DiagnosticComponent::acLowSide, 30, DiagnosticUnit::psi,
                   localNow().addMonths(-3));
    QApplication::processEvents();
    view->show();
    EXPECT_EQ(view->rows()[8]->detail(), "Only one port tested");
    EXPECT_EQ(view->rows()[8]->scoreText(), "80");

    Vehicle *other = Build::vehicle(ctx(), "Fiat", "Panda");
    view->setVehicle(other);
    EXPECT_EQ(view->rows()[8]->detail(), "No A/C readings");
    // Without a vehicle there is nothing to score, so the content is hidden rather than left
    // showing the last car.
    view->setVehicle(nullptr);
    EXPECT_FALSE(view->content()->isVisible());
}

// Needs no store: the card takes a bare score. The two ends of the range pin the scale, with 100 a
// full circle of 360 degrees and 0 no arc at all.
TEST(HealthRing, ArcFollowsTheScore)
{
    HealthOverallCard card;
    card.setScore(100);
    EXPECT_EQ(card.ring()->sweepDegrees(), 360.0);
    EXPECT_EQ(card.verdictText(), "Excellent");
    card.setScore(0);
    EXPECT_EQ(card.ring()->sweepDegrees(), 0.0);
    EXPECT_EQ(card.verdictText(), "Critical");
}

} // namespace
