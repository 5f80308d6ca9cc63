// The dashboard's health, diagnostics, upcoming-renewals, inventory-alerts and
// recent-activity cards as the user reads them: each card's empty state and
// its lines for a car with records.

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Dashboard/DashboardContent.h"
#include "Views/Dashboard/DashboardBlocks.h"
#include "Views/Dashboard/DiagnosticsCard.h"
#include "Views/Dashboard/HealthCard.h"
#include "Views/Dashboard/InventoryCard.h"
#include "Views/Dashboard/RecentActivityCard.h"
#include "Views/Dashboard/UpcomingCard.h"
#include "Views/Style/ToneColours.h"
#include "support/StoreFixture.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace dulvo;
using namespace dulvo::test;

namespace {

// Shared by the application clock and by localNow(), so the dates the cards print and the dates
// the tests expect are read in the same zone.
const QTimeZone kLondon("Europe/London");

// Stacks the five cards in one visible page, each wrapped in a DashboardCard as on the dashboard.
// A test adds records to `car`, calls showAll(), then reads the texts, colours and visibility of
// the widgets.
class DashboardCardsTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, because the vehicle below is built in the store context that
        // ctx() hands out.
        StoreTest::SetUp();
        Clock::setTimeZone(kLondon);
        car = Build::vehicle(ctx());
        page = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(page.get());
        health = new HealthCard(page.get());
        diagnostics = new DiagnosticsCard(page.get());
        upcoming = new UpcomingCard(page.get());
        inventory = new InventoryCard(page.get());
        recent = new RecentActivityCard(page.get());
        const std::pair<const char *, QWidget *> cards[] = {
            {"Health", health}, {"Diagnostics", diagnostics}, {"Upcoming & alerts", upcoming},
            {"Inventory alerts", inventory}, {"Recent activity", recent}};
        for (const auto &[title, content] : cards)
            column->addWidget(new DashboardCard(title, "", content, page.get()));
        column->addStretch(1);
        page->resize(520, 1300);
        // Qt's isVisible() is true only when the ancestors are shown too, so without this the
        // visibility checks would all see hidden widgets.
        page->show();
    }
    void TearDown() override
    {
        // The widgets were given the vehicle, so they go before the base class tears down. The
        // card pointers belong to the page's widget tree and dangle from here on.
        page.reset();
        StoreTest::TearDown();
    }
    // Computes the content once and hands the same result to the five cards. The content is worked
    // out at the call, so a test that changes a record calls this again before reading the cards.
    void showAll()
    {
        const DashboardContent content = DashboardContent::compute(*car);
        for (DashboardCardContent *card :
             std::initializer_list<DashboardCardContent *>{health, diagnostics, upcoming, inventory, recent})
            card->showContent(content, *car);
        QApplication::processEvents();
    }
    // The fixed test time in London's zone, so that addDays() steps whole local calendar days.
    static QDateTime localNow() { return kTestNow.toTimeZone(kLondon); }

    Vehicle *car = nullptr;
    std::unique_ptr<QWidget> page;
    HealthCard *health = nullptr;
    DiagnosticsCard *diagnostics = nullptr;
    UpcomingCard *upcoming = nullptr;
    InventoryCard *inventory = nullptr;
    RecentActivityCard *recent = nullptr;
};

// Counts the rows a user could see rather than the length of the vector, so a hidden row held by a
// card does not count.
template <class Row> int shown(const std::vector<Row *> &rows)
{
    int n = 0;
    for (const Row *r : rows)
        n += r->isVisible() ? 1 : 0;
    return n;
}

// With no records the health card still gives a score, and the inventory card shows zero figures
// instead of a message. The other three show their empty labels.
TEST_F(DashboardCardsTest, EmptyCarShowsEveryEmptyState)
{
    showAll();
    EXPECT_EQ(health->scoreLabel()->text(), "50");
    EXPECT_EQ(health->pill()->text(), "Due soon");
    EXPECT_EQ(health->pill()->color(), viewstyle::toneColour(StatusTone::orange, health->palette()));
    EXPECT_EQ(health->bar()->value(), 50);
    // Fatal on purpose: the next lines index the vector, which would be out of range if it were
    // empty.
    ASSERT_EQ(shown(health->rows()), 3);
    EXPECT_EQ(health->rows()[0]->titleText(), "Compliance");
    EXPECT_EQ(health->rows()[0]->trailingText(), "25");

    EXPECT_EQ(diagnostics->obdRow()->detailText(), "No OBD session");
    EXPECT_EQ(diagnostics->obdRow()->trailingText(), "—");
    EXPECT_TRUE(diagnostics->emptyLabel()->isVisible());
    EXPECT_EQ(diagnostics->emptyLabel()->text(), "No diagnostic readings.");
    EXPECT_EQ(shown(diagnostics->rows()), 0);

    EXPECT_TRUE(upcoming->emptyLabel()->isVisible());
    EXPECT_EQ(upcoming->emptyLabel()->text(), "No compliance records to track.");
    EXPECT_EQ(shown(upcoming->lines()), 0);

    EXPECT_TRUE(inventory->summary()->isVisible());
    EXPECT_EQ(inventory->summary()->items(),
              (std::vector<DashboardStat>{{"Items", "0"}, {"Value", "£0.00"}}));
    EXPECT_EQ(shown(inventory->rows()), 0);

    EXPECT_TRUE(recent->emptyLabel()->isVisible());
    EXPECT_EQ(recent->emptyLabel()->text(), "No activity yet.");
    EXPECT_EQ(shown(recent->lines()), 0);
}

TEST_F(DashboardCardsTest, CarWithRecordsFillsEveryCard)
{
    // The test day is 1 March 2024 in a leap year, so one day back reads 29 Feb, two days 28 Feb
    // and three days 27 Feb.
    const QDateTime now = localNow();
    // One expiry in the past, one a day ahead and one far ahead. They come out as a red line with
    // the date, an orange "in 1 day" and a plain "in 200 days".
    Build::compliance(*car, ComplianceType::roadTax, now.addDays(-1));
    Build::compliance(*car, ComplianceType::mot, now.addDays(1));
    Build::compliance(*car, ComplianceType::insurance, now.addDays(200))->setProvider("Aviva");
    Build::maintenance(*car, now.addDays(-3), 38000, "Oil change", "89.90");
    Build::fuel(*car, now.addDays(-2), 39500, 41.26, "62.10");
    InventoryItem *pads = Build::item(*car, "Brake pads", 0);
    // A quantity of 0 against a threshold of 1 raises the alert; the quantity of 5 set at the end
    // clears it.
    pads->setLowStockThreshold(1);
    Build::reading(*car, DiagnosticReadingKind::batteryVoltage, DiagnosticComponent::battery, 12.4,
                   DiagnosticUnit::volts, now.addDays(-1));
    OBDSession *obd = Build::obd(*car, now.addDays(-1));
    obd->setControlModuleVoltage(14.1);
    obd->setRpm(820);
    showAll();

    // Voltage is printed to two decimals here, so 14.1 reads 14.10, while the battery reading
    // below keeps one.
    EXPECT_EQ(diagnostics->obdRow()->detailText(), QString::fromUtf8("14.10 V · 820 rpm"));
    EXPECT_EQ(diagnostics->obdRow()->trailingText(), "29 Feb 2024");
    EXPECT_FALSE(diagnostics->emptyLabel()->isVisible());
    ASSERT_EQ(shown(diagnostics->rows()), 1);
    EXPECT_EQ(diagnostics->rows()[0]->titleText(), "BAT");
    EXPECT_EQ(diagnostics->rows()[0]->detailText(), "12.4 V");

    EXPECT_FALSE(upcoming->emptyLabel()->isVisible());
    ASSERT_EQ(shown(upcoming->lines()), 3);
    EXPECT_EQ(upcoming->lines()[0]->labelText(), "Road Tax expired");
    EXPECT_EQ(upcoming->lines()[0]->trailingText(), "29 Feb 2024");
    EXPECT_EQ(upcoming->lines()[0]->trailingColour(), viewstyle::toneColour(StatusTone::red, page->palette()));
    EXPECT_EQ(upcoming->lines()[1]->labelText(), "MOT");
    EXPECT_EQ(upcoming->lines()[1]->trailingText(), "in 1 day");
    EXPECT_EQ(upcoming->lines()[1]->symbolColour(), viewstyle::toneColour(StatusTone::orange, page->palette()));
    EXPECT_EQ(upcoming->lines()[2]->trailingText(), "in 200 days");

    // The figures and the alert rows take turns: one alert is enough to hide the summary.
    EXPECT_FALSE(inventory->summary()->isVisible());
    ASSERT_EQ(shown(inventory->rows()), 1);
    EXPECT_EQ(inventory->rows()[0]->titleText(), "Brake pads");
    EXPECT_EQ(inventory->rows()[0]->detailText(), "Out of stock");
    EXPECT_EQ(inventory->rows()[0]->trailingText(), "0.00 pz");

    EXPECT_FALSE(recent->emptyLabel()->isVisible());
    ASSERT_EQ(shown(recent->lines()), 5);
    // The newer fill-up comes before the older oil change, and 41.26 litres is rounded to 41.3.
    // The reading and the OBD session, both dated a day later than the fill-up, do not come ahead
    // of it.
    EXPECT_EQ(recent->lines()[0]->texts(), QStringList({"Fill-up", QString::fromUtf8("41.3 L · 39500 mi"),
                                                         "28 Feb 2024", "£62.10"}));
    EXPECT_EQ(recent->lines()[1]->texts(), QStringList({"Oil change", "Engine", "27 Feb 2024", "£89.90"}));
    EXPECT_EQ(recent->lines()[0]->symbol(), "fuelpump.fill");

    // Resolving the last alert gives way to the figures.
    pads->setQuantity(5);
    showAll();
    EXPECT_TRUE(inventory->summary()->isVisible());
    EXPECT_EQ(shown(inventory->rows()), 0);
}

} // namespace
