// The dashboard page as the user sees it: the three arrangements and the
// stored choice, the cards' frames, the spending, snapshot, fuel,
// appointments and category cards, and when the page computes its figures.

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Health/HealthCalculator.h"
#include "Views/Dashboard/AppointmentsCard.h"
#include "Views/Dashboard/CategoryCard.h"
#include "Views/Dashboard/DashboardBlocks.h"
#include "Views/Dashboard/DashboardView.h"
#include "Views/Dashboard/HealthCard.h"
#include "Views/Dashboard/RecentActivityCard.h"
#include "Views/Dashboard/SpendingCards.h"
#include "Views/Dashboard/UpcomingCard.h"
#include "Views/Health/HealthComponentRow.h"
#include "Views/Health/HealthOverallCard.h"
#include "Views/Health/HealthScoreView.h"
#include "Views/MainWindow.h"
#include "Services/Sync/CompanionImportStore.h"
#include "Services/Sync/CompanionMessages.h"
#include "support/LongWriters.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace dulvo;
using namespace dulvo::test;

namespace {

using W = DashboardWidget;

// Drives a real dashboard over a store and a preferences file of its own. A test puts records on
// the car, saves, calls open(), and after later changes calls settle() or waits on a condition
// before it reads texts, sizes and compute counts from the widgets. The figures arrive some time
// after a change, so a check made straight after save() could still read the old ones.
// Clock::setNow() moves the time where days and midnights matter.
class DashboardViewTest : public StoreTest {
protected:
    // The base class goes first because ctx() and the folder for the preferences come from it. The
    // car is saved here, so a test that adds nothing still opens on a stored vehicle.
    void SetUp() override
    {
        StoreTest::SetUp();
        defaults = std::make_unique<DefaultsStore>(dir.filePath("defaults.json"));
        car = Build::vehicle(ctx());
        ctx().save();
    }
    // The view works on the context it was given by reference, so it has to go before the base
    // class takes the store down.
    void TearDown() override
    {
        view.reset();
        StoreTest::TearDown();
    }
    // Can be called again within a test, with another width or clock. The new view is built before
    // the assignment destroys the old one, and every card or label pointer taken from the old view
    // is then dangling, so callers fetch theirs again after each call.
    DashboardView &open(int width = 1200)
    {
        view = std::make_unique<DashboardView>(ctx(), *defaults);
        view->resize(width, 900);
        view->show();
        view->setVehicle(car);
        settle();
        return *view;
    }
    // The change signals come round, and the figures they asked for are shown.
    void settle() const
    {
        // Several rounds, because handling one event can post another: a change signal may ask for
        // a refresh that is itself delivered by the event loop.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        // Without a view there is nothing to wait for, so settle() may also be called before
        // open(). A page still loading after 20 seconds is recorded as a failure, but the test
        // runs on.
        if (view) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isLoading(); }, 20000));
        }
        // One more round after loading, for layout and paint events caused by the figures just
        // filled in.
        QApplication::processEvents();
    }
    QString checkedMenuEntry() const
    {
        // Joins the texts of all the ticked entries instead of stopping at the first. Two ticks
        // would give "BalancedMaintenance focus" and none an empty string, so comparing with one
        // name also proves that exactly one entry is ticked.
        QString checked;
        for (QAction *a : view->arrangeMenu()->actions())
            if (a->property("symbol").toString() == "checkmark")
                checked += a->text();
        return checked;
    }
    // Gives null when the card's content is of another type, which is why several tests assert the
    // result before using it. It needs an open view.
    template <class T> T *contentOf(W widget) const { return qobject_cast<T *>(view->card(widget)->content()); }

    // Declared before the view so that it outlives it: members are destroyed in reverse order, and
    // the view holds a reference to this store.
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<DashboardView> view;
    Vehicle *car = nullptr;
};

// Chooses entries through the button's menu as a user would, then checks the columns, the tick, a
// second dashboard and the file on disk after each choice.
TEST_F(DashboardViewTest, ArrangementMenuRearrangesTheColumnsAndStoresTheChoice)
{
    open();
    EXPECT_EQ(checkedMenuEntry(), "Balanced");
    EXPECT_EQ(view->arrangeButton()->text(), "Arrange sections");
    QStringList titles;
    for (QAction *a : view->arrangeMenu()->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"Balanced", "Maintenance focus", "Diagnostics focus"}));

    // Never shown and given no vehicle, so what it reports about its columns can come only from
    // the shared preference.
    DashboardView second(ctx(), *defaults); // another dashboard follows the one preference
    struct Case {
        int entry;
        const char *raw;
        std::vector<W> left, right;
    };
    // The entry is the index in the menu: 0 Balanced, 1 Maintenance focus, 2 Diagnostics focus.
    // Balanced comes last because it is the starting arrangement; as the first case it would pass
    // without anything having moved.
    const Case cases[] = {
        {1, "maintenance", {W::maintenanceCategories, W::appointments, W::inventory, W::fuel},
         {W::health, W::upcoming, W::diagnostics, W::snapshot}},
        {2, "diagnostics", {W::health, W::diagnostics, W::upcoming, W::appointments},
         {W::snapshot, W::maintenanceCategories, W::inventory, W::fuel}},
        {2, "diagnostics", {W::health, W::diagnostics, W::upcoming, W::appointments}, // the current one again
         {W::snapshot, W::maintenanceCategories, W::inventory, W::fuel}},
        {0, "balanced", {W::snapshot, W::health, W::fuel, W::maintenanceCategories},
         {W::upcoming, W::appointments, W::diagnostics, W::inventory}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        // The action's text is read again after the choice, so this relies on the menu keeping its
        // actions when the arrangement changes.
        QAction *entry = view->arrangeMenu()->actions().at(c.entry);
        ASSERT_TRUE(test::chooseFromMenu(view->arrangeButton(), entry->text()));
        settle();
        EXPECT_EQ(view->leftColumn(), c.left);
        EXPECT_EQ(view->rightColumn(), c.right);
        EXPECT_EQ(second.leftColumn(), c.left);
        EXPECT_EQ(checkedMenuEntry(), entry->text());
        // A new store is opened on the same file, so the value has to have been written to disk
        // and not merely kept in the memory of the store in use.
        EXPECT_EQ(DefaultsStore(defaults->filePath()).string(kDashboardSectionLayoutKey), QString(c.raw));
    }
    // The header and the recent activity are in neither column.
    for (W w : allCases<W>())
        EXPECT_NE(view->card(w), view->spendingCard());
    EXPECT_EQ(view->spendingCard()->title(), "Spending");
    EXPECT_EQ(view->recentCard()->title(), "Recent activity");
}

// "compact" is none of the three values the menu stores. The page falls back to Balanced for
// display, and the stored text must survive opening, so falling back must not write the
// preference.
TEST_F(DashboardViewTest, UnknownStoredLayoutShowsBalancedAndIsLeftAlone)
{
    ASSERT_TRUE(defaults->setString(kDashboardSectionLayoutKey, "compact"));
    open();
    EXPECT_EQ(view->leftColumn(), (std::vector<W>{W::snapshot, W::health, W::fuel, W::maintenanceCategories}));
    EXPECT_EQ(checkedMenuEntry(), "Balanced");
    EXPECT_EQ(defaults->string(kDashboardSectionLayoutKey), QStringLiteral("compact"));
}

// The minimum height belongs to the slot around a card and not to the card itself. A slot may grow
// beyond it with its content, hence "at least", while the card stays at y 0 and keeps its own
// height.
TEST_F(DashboardViewTest, CardsKeepTheirMinimumHeightWithoutStretching)
{
    open();
    for (W w : allCases<W>()) {
        SCOPED_TRACE(rawValue(w).toStdString());
        const DashboardWidgetCard frame = widgetCard(w);
        EXPECT_EQ(view->card(w)->title(), frame.title);
        EXPECT_GE(view->slot(w)->height(), frame.minimumHeight);
        EXPECT_EQ(view->card(w)->y(), 0); // at the top of its frame
    }
    // The one-line appointments card leaves empty space under it.
    EXPECT_LT(view->card(W::appointments)->height(), view->slot(W::appointments)->height());
}

// Checks both sides of the width limit: a window wider than 1120, where the page stops growing and
// is centred, and a narrower one, where it shrinks with the window.
TEST_F(DashboardViewTest, PageIsAtMost1120WideCentredAndColumnsShareTheWidth)
{
    open(1600);
    const int viewport = view->scrollArea()->viewport()->width();
    EXPECT_EQ(view->page()->width(), 1120);
    // Half of the spare width lies to the left; a viewport of 1600 would put the page at 240. The
    // tolerance of 1 covers an odd remainder.
    EXPECT_NEAR(view->page()->x(), (viewport - 1120) / 2, 1);
    view->resize(760, 900);
    settle();
    EXPECT_LT(view->page()->width(), 760);
    // With no stored choice the arrangement is Balanced, where snapshot heads the left column and
    // upcoming the right. Comparing these two slots therefore compares the columns, and the next
    // check shows that they don't overlap.
    EXPECT_NEAR(view->slot(W::snapshot)->width(), view->slot(W::upcoming)->width(), 1);
    EXPECT_LT(view->slot(W::snapshot)->x() + view->slot(W::snapshot)->width(), view->slot(W::upcoming)->x());
}

TEST_F(DashboardViewTest, SpendingSnapshotAndFuelCardsShowTheFigures)
{
    // Gives the distance that the per-mile and pace figures divide by: the car stands at 40,000
    // miles, so 10,000 have been driven since purchase.
    car->setPurchaseMileage(30000);
    Build::maintenance(*car, kTestNow.addDays(-5), 39000, "Oil change", "100");
    Build::fuel(*car, kTestNow.addDays(-3), 39500, 40, "60");
    ctx().save();
    open();
    auto *header = qobject_cast<SpendingHeaderContent *>(view->spendingCard()->content());
    ASSERT_NE(header, nullptr);
    QStringList captions, values;
    for (DashStat *s : header->stats()) {
        captions << s->captionText();
        values << s->valueText();
    }
    EXPECT_EQ(captions, QStringList({"2024 YTD", "2023", "LIFETIME", "PER MI", "DAYS OWNED"}));
    // The lifetime total is 100 of maintenance plus 60 of fuel, both within 2024, so the year to
    // date is the same and 2023 is zero. Per mile it is 160 / 10,000 = 0.016.
    EXPECT_EQ(values, QStringList({"£160.00", "£0.00", "£160.00", "£0.016", "731"}));

    auto values_of = [](MetricGrid *grid) {
        QStringList out;
        for (DashStat *s : grid->stats())
            out << s->captionText() + "=" + s->valueText();
        return out;
    };
    // The pace is 10,000 miles over 731 days, scaled to 365 days: 10,000 / 731 × 365 = 4,993. The
    // mileage is the car's own, not the 39,500 of its latest record.
    EXPECT_EQ(values_of(contentOf<FigureGridContent>(W::snapshot)->grid()),
              QStringList({"MILEAGE=40,000 mi", "ANNUAL PACE=4,993 mi", "COMPLETED JOBS=1", "INVENTORY VALUE=£0.00"}));
    // A single fill-up still counts towards the number and the spend, but the two figures that
    // need a distance between fill-ups show a dash instead of a zero.
    EXPECT_EQ(values_of(contentOf<FigureGridContent>(W::fuel)->grid()),
              QStringList({"FILL-UPS=1", "AVG MPG (UK)=—", "FUEL SPEND=£60.00", "PER MI=—"}));
}

// Amounts in different currencies are listed side by side and not converted, which makes the text
// longer. This test guards against the label cutting off the second currency.
TEST_F(DashboardViewTest, EveryCurrencyOfATotalShowsAtTheDefaultWindowSizeAndAbove)
{
    Build::maintenance(*car, kTestNow.addDays(-5), 39000, "Oil change", "1506.20");
    Build::fuel(*car, kTestNow.addDays(-3), 39500, 40, "62.11")->setCurrency("EUR");
    Build::fuel(*car, kTestNow.addDays(-2), 39700, 40, "62.11");
    ctx().save();
    // The page at the window's default width (less the sidebar), and wider.
    for (const int width : {MainWindow::preferredWidth() - MainWindow::kSidebarShare, 1400}) {
        SCOPED_TRACE(width);
        open(width);
        auto *header = qobject_cast<SpendingHeaderContent *>(view->spendingCard()->content());
        ASSERT_NE(header, nullptr);
        // Pounds are added up across record types, 1,506.20 + 62.11 = 1,568.31, while the 62.11 in
        // euros stays a separate part.
        EXPECT_EQ(header->stats()[0]->valueText(), QString::fromUtf8("£1,568.31 + €62.11"));
        // valueText() is the full figure and shownText() what the label has room to draw, so the
        // two are equal only when nothing is cut.
        for (DashStat *s : header->stats())
            EXPECT_EQ(s->valueLabel()->shownText(), s->valueText()) << s->captionText().toStdString();
    }
}

// Totals in two and in four currencies: each figure of the header, caption
// and value, shows whole at the window's default size and on a 1366×768
// screen; figures that do not fit on one line go on to the next.
TEST_F(DashboardViewTest, EveryHeaderFigureShowsWholeWithTotalsInSeveralCurrencies)
{
    const char *currencies[] = {"GBP", "EUR", "USD", "JPY"};
    // Records from the first pass stay in the store, so the second adds to the pounds and euros
    // and brings in dollars and yen. Amounts grow between passes, but the number of currencies is
    // still exactly count.
    for (const int count : {2, 4}) {
        for (int i = 0; i < count; ++i) {
            Build::maintenance(*car, kTestNow.addDays(-5 - i), 39000, "Oil change", "1506.20")
                ->setCurrency(currencies[i]);
            // The same day a year earlier, so that the figure for last year also carries several
            // currencies.
            Build::maintenance(*car, kTestNow.addYears(-1).addDays(-i), 38000, "Brake pads", "962.11")
                ->setCurrency(currencies[i]);
        }
        ctx().save();
        const int sidebar = MainWindow::kSidebarShare;
        for (const int width : {MainWindow::preferredWidth() - sidebar, 1366 - sidebar}) {
            SCOPED_TRACE(testing::Message() << count << " currencies, " << width << " wide");
            open(width);
            auto *header = qobject_cast<SpendingHeaderContent *>(view->spendingCard()->content());
            ASSERT_NE(header, nullptr);
            // Parts are joined by " + ", so n currencies give n - 1 separators: 1 for two
            // currencies, 3 for four. This makes sure the header really holds the long texts
            // before their fit is judged.
            EXPECT_EQ(header->stats()[0]->valueText().count(" + "), count - 1);
            // True when each figure has its full text, a real width, is visible and ends inside
            // the header. It is polled because moving figures to another line takes further layout
            // passes.
            auto whole = [&] {
                for (DashStat *s : header->stats())
                    if (s->valueLabel()->shownText() != s->valueText() || s->valueLabel()->width() <= 0
                        || !s->isVisibleTo(view.get()) || s->geometry().right() > header->width())
                        return false;
                return true;
            };
            EXPECT_TRUE(QTest::qWaitFor(whole, 2000));
            for (DashStat *s : header->stats()) {
                EXPECT_EQ(s->valueLabel()->shownText(), s->valueText()) << s->captionText().toStdString();
                // The text check covers the value label alone; a width of at least the size hint
                // shows that the caption fits as well.
                EXPECT_GE(s->width(), s->sizeHint().width()) << s->captionText().toStdString() << ": caption cut";
            }
        }
    }
}

TEST_F(DashboardViewTest, AppointmentsAndCategoryCardsListTheirRowsOrTheirEmptyText)
{
    open();
    // The pointers are taken while the cards are empty and used again after the records arrive, so
    // the cards must update in place and not be replaced.
    auto *appointments = contentOf<AppointmentsCard>(W::appointments);
    auto *categories = contentOf<CategoryCard>(W::maintenanceCategories);
    ASSERT_TRUE(appointments && categories);
    EXPECT_TRUE(appointments->emptyLabel()->isVisibleTo(view.get()));
    EXPECT_EQ(appointments->emptyLabel()->text(), "No appointments booked.");
    EXPECT_TRUE(categories->emptyLabel()->isVisibleTo(view.get()));
    EXPECT_EQ(categories->emptyLabel()->text(), "No maintenance recorded yet.");

    // Dates run backwards: i = 0 is ten days ahead and i = 4 six days ahead. The last one booked
    // is therefore the soonest, and it is also the one without a workshop.
    for (int i = 0; i < 5; ++i) {
        auto *e = Build::maintenance(*car, kTestNow.addDays(10 - i), 40000, "Coolant flush", "80");
        e->setStatusRawValue(QStringLiteral("appointment"));
        e->setWorkshopName(i == 4 ? QString() : QStringLiteral("Garage %1").arg(i));
    }
    auto *brakes = Build::maintenance(*car, kTestNow.addDays(-40), 38000, "Rear discs", "200");
    brakes->setCategory(MaintenanceCategory::brakes);
    Build::maintenance(*car, kTestNow.addDays(-30), 38500, "Oil change", "50");
    ctx().save();
    settle();

    EXPECT_FALSE(appointments->emptyLabel()->isVisibleTo(view.get()));
    QStringList shown;
    // rows() may include hidden rows, so the test collects just those the user would see.
    for (CompactRow *row : appointments->rows())
        if (row->isVisibleTo(view.get()))
            shown << row->titleText() + " / " + row->detailText();
    // Soonest first and at most four: i = 4, 3, 2, 1, with "Garage 0" in ten days left out. An
    // appointment without a workshop name gets the title "Garage appointment".
    EXPECT_EQ(shown, QStringList({"Garage appointment / Coolant flush", "Garage 3 / Coolant flush",
                                  "Garage 2 / Coolant flush", "Garage 1 / Coolant flush"}));

    EXPECT_FALSE(categories->emptyLabel()->isVisibleTo(view.get()));
    QStringList lines;
    std::vector<double> bars;
    for (CategoryRowView *row : categories->rows())
        if (row->isVisibleTo(view.get())) {
            lines << row->labelText() + " " + row->amountText();
            // Taken as a share of the bar's full width, so the expected values hold for any card
            // size.
            bars.push_back(row->bar()->barWidth() / row->bar()->width());
        }
    // The five appointments at £80 each add nothing here, since booked work is not yet spending.
    // The oil change falls under Engine without a category being set by the test.
    EXPECT_EQ(lines, QStringList({"Brakes £200.00", "Engine £50.00"}));
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_DOUBLE_EQ(bars[0], 1.0);
    // The largest category fills its bar and the others are measured against it: 50 / 200 = 0.25.
    // The tolerance leaves room for rounding to pixels.
    EXPECT_NEAR(bars[1], 0.25, 0.01);
}

// A bar measures pounds against pounds only: a category paid in euros, or
// in euros and pounds, has none, and the card says why.
TEST_F(DashboardViewTest, CategoryBarsCompareOneCurrencyAndSaySoOtherwise)
{
    Build::maintenance(*car, kTestNow.addDays(-40), 38000, "Rear discs", "200")
        ->setCategory(MaintenanceCategory::brakes);
    Build::maintenance(*car, kTestNow.addDays(-30), 38500, "Oil change", "50");
    ctx().save();
    open();
    auto *categories = contentOf<CategoryCard>(W::maintenanceCategories);
    ASSERT_TRUE(categories);
    EXPECT_FALSE(categories->noteLabel()->isVisibleTo(view.get()));

    // The second brakes record turns a pounds-only category into a mixed one, which is what takes
    // its bar away and brings up the note.
    auto *euros = Build::maintenance(*car, kTestNow.addDays(-20), 38700, "Odd job", "5000");
    euros->setCategory(MaintenanceCategory::brakes);
    euros->setCurrency("EUR");
    Build::maintenance(*car, kTestNow.addDays(-10), 38800, "Odd job", "90")->setCategory(MaintenanceCategory::bodywork);
    ctx().save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return categories->noteLabel()->isVisibleTo(view.get()); }, 2000));
    QStringList lines;
    for (CategoryRowView *row : categories->rows())
        if (row->isVisibleTo(view.get()))
            lines << row->labelText() + " " + row->amountText() + " "
                         + QString::number(row->bar()->barWidth() / row->bar()->width(), 'f', 2);
    // The brakes' €5,000 make them first by euros, not the largest bar.
    EXPECT_EQ(lines, QStringList({QString::fromUtf8("Brakes €5,000.00 + £200.00 0.00"),
                                  QString::fromUtf8("Bodywork £90.00 1.00"),
                                  QString::fromUtf8("Engine £50.00 0.56")}));
    EXPECT_FALSE(categories->noteLabel()->text().isEmpty());
}

// Counts computations as well as checking figures, because a page that recomputed too often would
// still show the right totals. The count is read after open() has settled, so the first
// computation is not included.
TEST_F(DashboardViewTest, FiguresAreComputedOnceAfterChangesToTheVehicleOnly)
{
    auto *fill = Build::fuel(*car, kTestNow.addDays(-3), 39500, 40, "60");
    Vehicle *other = Build::vehicle(ctx(), "Ford", "Fiesta");
    ctx().save();
    open();
    const int before = view->recomputeCount();
    EXPECT_EQ(view->content().spending.lifetime.amountIn("GBP"), Decimal(60));

    // Another vehicle's records do not concern this dashboard.
    Build::fuel(*other, kTestNow, 1000, 30, "45");
    ctx().save();
    settle();
    EXPECT_EQ(view->recomputeCount(), before);

    // A burst of changes to this vehicle gives one recompute.
    fill->setCost(Decimal(70));
    Build::maintenance(*car, kTestNow.addDays(-1), 39900, "Oil change", "30");
    ctx().save();
    settle();
    EXPECT_EQ(view->recomputeCount(), before + 1);
    EXPECT_EQ(view->content().spending.lifetime.amountIn("GBP"), Decimal(100));

    // A change that is rolled back shows the saved figures again.
    fill->setCost(Decimal(500));
    settle();
    EXPECT_EQ(view->content().spending.lifetime.amountIn("GBP"), Decimal(530));
    ctx().rollback();
    settle();
    EXPECT_EQ(view->content().spending.lifetime.amountIn("GBP"), Decimal(100));

    // A hidden page catches up when shown, and only then.
    view->hide();
    // Read after hiding, so that any work done while the page is hidden shows up as a difference.
    const int hidden = view->recomputeCount();
    fill->setCost(Decimal(80));
    ctx().save();
    settle();
    EXPECT_EQ(view->recomputeCount(), hidden);
    view->show();
    settle();
    // The change made while hidden was not lost: 80 for fuel plus 30 for the oil change.
    EXPECT_EQ(view->content().spending.lifetime.amountIn("GBP"), Decimal(110));
}

// A companion's merge is written by a connection of its own and taken in:
// the page shows the figures with the new fill-ups, whatever the window
// had read of the car before.
TEST_F(DashboardViewTest, FiguresFollowFillUpsTakenInFromACompanion)
{
    Build::fuel(*car, kTestNow.addDays(-3), 39500, 40, "60");
    ctx().save();
    open();
    (void)car->fuelEntries(); // a collection the window has read in full
    auto *header = qobject_cast<SpendingHeaderContent *>(view->spendingCard()->content());
    auto *fuel = contentOf<FigureGridContent>(W::fuel);
    ASSERT_TRUE(header && fuel);
    // Finds a figure by its caption, ignoring case because captions are shown in capitals. An
    // unknown caption gives an empty string, which matches none of the expected values.
    auto figure = [](const std::vector<DashStat *> &stats, const QString &caption) {
        for (const DashStat *stat : stats)
            if (stat->captionText().compare(caption, Qt::CaseInsensitive) == 0)
                return stat->valueText();
        return QString();
    };
    EXPECT_EQ(figure(header->stats(), "Lifetime"), "£60.00");
    EXPECT_EQ(figure(fuel->grid()->stats(), "Fill-ups"), "1");

    DulvoSyncEnvelope envelope;
    envelope.exportedAt = kTestNow;
    // The message starts as a snapshot of the car as it stands and then gains two new fill-ups, so
    // the merge has to recognise the car and not create another.
    envelope.vehicles = {DulvoVehicleSnapshot::from(*car)};
    for (DulvoFuelEntrySnapshot &f : newFillUps(2))
        envelope.vehicles[0].fuelEntries.push_back(f);
    DefaultsStore deletions(dir.filePath("deletions.json"));
    // The order matters: prepareMerge() works out the deletions against the window's context
    // first, mergeIntoStore() then writes to the file with that result, and takeIn() brings what
    // was written back into the context.
    const QSet<QUuid> deleted = CompanionImportStore::prepareMerge(envelope, ctx(), deletions);
    ctx().takeIn(CompanionImportStore::mergeIntoStore(envelope, path, deleted));

    EXPECT_TRUE(QTest::qWaitFor([&] { return figure(header->stats(), "Lifetime") == "£180.00"; }, 20000))
        << figure(header->stats(), "Lifetime").toStdString();
    // One fill-up before and two new ones make 3, and the total goes from 60 to 180. The entry
    // list read in full earlier must be refreshed too, or the size below would still be 1.
    EXPECT_EQ(figure(fuel->grid()->stats(), "Fill-ups"), "3");
    EXPECT_EQ(car->fuelEntries().size(), 3u);
}

TEST_F(DashboardViewTest, FiguresTurnWithTheLocalDateThroughOneTimerToMidnight)
{
    const QTimeZone london("Europe/London");
    // 300 ms before midnight, so the page's wait for the new day ends within the test.
    Clock::setNow(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 700), london));
    car->setPurchaseDate(QDateTime(QDate(2020, 6, 1), QTime(0, 0), london));
    Build::fuel(*car, QDateTime(QDate(2024, 12, 20), QTime(12, 0), london), 39500, 40, "60");
    Build::compliance(*car, ComplianceType::roadTax, QDateTime(QDate(2025, 1, 10), QTime(12, 0), london));
    ctx().save();
    open();
    auto *header = qobject_cast<SpendingHeaderContent *>(view->spendingCard()->content());
    auto *upcoming = contentOf<UpcomingCard>(W::upcoming);
    ASSERT_TRUE(header && upcoming);
    EXPECT_EQ(header->stats()[0]->captionText() + " " + header->stats()[0]->valueText(), "2024 YTD £60.00");
    EXPECT_EQ(upcoming->lines()[0]->trailingText(), "in 10 days");
    // One single-shot wait for the next midnight, no polling.
    EXPECT_TRUE(view->clockTimer().isActive());
    EXPECT_TRUE(view->clockTimer().isSingleShot());
    // The wait is the exact distance to midnight: 24:00:00.000 less 23:59:59.700. After the turn
    // it is a full day less the 100 ms already gone.
    EXPECT_EQ(view->clockTimer().interval(), 300);

    // No record changes: the new day alone brings the new figures.
    const int before = view->recomputeCount();
    // Set before the timer fires, so that the page finds the new date when it wakes. The timer
    // itself runs in real time, whatever this clock says.
    Clock::setNow(QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 100), london));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->recomputeCount() > before; }, 3000));
    EXPECT_EQ(view->recomputeCount(), before + 1);
    EXPECT_EQ(header->stats()[0]->captionText() + " " + header->stats()[0]->valueText(), "2025 YTD £0.00");
    // The £60 spent in December moves to last year's figure as the year changes, and the tax due
    // on 10 January is 9 days off instead of 10.
    EXPECT_EQ(header->stats()[1]->captionText() + " " + header->stats()[1]->valueText(), "2024 £60.00");
    EXPECT_EQ(upcoming->lines()[0]->trailingText(), "in 9 days");
    EXPECT_EQ(view->clockTimer().interval(), 24 * 3600 * 1000 - 100);
}

// Both views are opened 150 ms before a moment when a figure may change, then the clock is moved
// onto it. Each must notice by itself, and they must agree with each other down to the description
// lines.
TEST_F(DashboardViewTest, HealthCardAgreesWithTheHealthTabAtEveryClockTime)
{
    // Each record's day or month count turns at the record's own time of day.
    const QTimeZone london("Europe/London");
    auto at = [&](int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), london); };
    car->setPurchaseDate(at(2020, 6, 1, 0, 0));
    // Logged at the car's present mileage, so no miles have passed since the oil change and its
    // age alone can move the figure.
    Build::maintenance(*car, at(2026, 2, 10, 9, 0), car->mileage(), "Oil change");
    Build::reading(*car, DiagnosticReadingKind::batteryVoltage, DiagnosticComponent::battery, 12.7,
                   DiagnosticUnit::volts, at(2026, 12, 11, 14, 30));
    for (DiagnosticComponent port : {DiagnosticComponent::acLowSide, DiagnosticComponent::acHighSide})
        Build::reading(*car, DiagnosticReadingKind::acPressure, port, 30, DiagnosticUnit::psi, at(2026, 7, 10, 18, 45));
    Build::compliance(*car, ComplianceType::mot, at(2027, 2, 10, 12, 0)); // due for renewal from 11 January
    ctx().save();

    // The two views' figures: the overall score, and per component shown on
    // the dashboard its score and description line.
    auto dashboardFigures = [&] {
        auto *card = contentOf<HealthCard>(W::health);
        QStringList out{card->scoreLabel()->text()};
        for (CompactRow *row : card->rows())
            out << row->titleText() + ": " + row->trailingText() + " " + row->detailText();
        return out;
    };
    // Walks the dashboard's rows and looks each title up in the tab. The two lists then have the
    // same order, and components the dashboard leaves out are ignored; a row the tab lacks makes
    // the lists differ.
    auto healthTabFigures = [&](const HealthScoreView &tab) {
        QStringList out{QString::number(tab.overallCard()->score())};
        for (CompactRow *shown : contentOf<HealthCard>(W::health)->rows())
            for (HealthComponentRow *row : tab.rows())
                if (row->title() == shown->titleText())
                    out << row->title() + ": " + row->scoreText() + " " + row->detail();
        return out;
    };
    // Asks the calculator directly for a given time, as a reference that depends on neither view.
    // The first entry is the overall score.
    auto calculated = [&](const QDateTime &t) {
        const HealthReport r = HealthCalculator::evaluate(*car, t);
        QStringList out{QString::number(r.overall)};
        for (const HealthComponent &c : r.components)
            out << QString::number(c.score) + " " + c.detail("mi");
        return out;
    };

    struct Row {
        const char *what;
        QDateTime now;
        bool turns; // the figures differ from a moment before
    } rows[] = {
        {"the oil change's monthly anniversary", at(2027, 1, 10, 9, 0), true},
        {"noon, when nothing turns", at(2027, 1, 10, 12, 0), false},
        {"the battery reading's time of day, 30 days on", at(2027, 1, 10, 14, 30), true},
        {"the A/C test's monthly anniversary", at(2027, 1, 10, 18, 45), true},
        {"midnight: the MOT due for renewal", at(2027, 1, 11, 0, 0), true},
        {"the battery reading's time of day again", at(2027, 1, 11, 14, 30), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const QDateTime before = row.now.addMSecs(-150);
        // Tests the test's own premise: if the calculator gave the same figures on both sides, the
        // waiting below would prove nothing about the views noticing the turn.
        EXPECT_EQ(calculated(before) != calculated(row.now), row.turns);
        Clock::setNow(before);
        open();
        HealthScoreView tab(ctx());
        tab.setVehicle(car);
        tab.show();
        // The clock alone moves on: both views catch up by themselves.
        Clock::setNow(row.now);
        const QString expected = calculated(row.now).first();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dashboardFigures().first() == expected && healthTabFigures(tab).first() == expected; },
            3000))
            << dashboardFigures().join(" | ").toStdString() << " / " << healthTabFigures(tab).join(" | ").toStdString();
        EXPECT_EQ(dashboardFigures(), healthTabFigures(tab));
    }
}

// The views' timers count on the monotonic clock. A resume from suspend or a
// change of the system clock moves the wall clock by hours at once: both
// views follow within seconds, forwards and back, shown or not.
TEST_F(DashboardViewTest, DashboardAndHealthTabFollowAJumpOfTheWallClock)
{
    const QTimeZone london("Europe/London");
    auto at = [&](int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), london); };
    car->setPurchaseDate(at(2020, 6, 1, 0, 0));
    Build::maintenance(*car, at(2026, 11, 20, 9, 0), car->mileage(), "Oil change");
    Build::compliance(*car, ComplianceType::mot, at(2027, 1, 10, 12, 0));
    ctx().save();
    auto overall = [&](const QDateTime &t) { return QString::number(HealthCalculator::evaluate(*car, t).overall); };
    const QDateTime evening = at(2027, 1, 10, 18, 0), nextMorning = at(2027, 1, 11, 8, 0);
    // The MOT is due on 10 January, between the two times in day count, and the scores must
    // differ. With equal scores the waits below would succeed at once without a view having
    // followed.
    ASSERT_NE(overall(evening), overall(nextMorning));

    struct Row {
        const char *what;
        QDateTime from, to;
    } rows[] = {
        {"suspended in the evening, resumed the next morning", evening, nextMorning},
        {"the clock put back", nextMorning, evening},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Clock::setNow(row.from);
        open();
        HealthScoreView tab(ctx());
        tab.setVehicle(car);
        tab.show();
        auto *health = contentOf<HealthCard>(W::health);
        auto *upcoming = contentOf<UpcomingCard>(W::upcoming);
        const QString initial = overall(row.from);
        // Both views must first show the score for the starting time; otherwise the later match
        // could come from a late first load and not from the jump.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return health->scoreLabel()->text() == initial && tab.overallCard()->score() == initial.toInt(); },
            3000));
        const QString upcomingBefore = upcoming->lines()[0]->trailingText();

        // In the evening the next midnight is six hours away, so a timer set for it cannot explain
        // an update within 8 seconds. The second row goes 10 hours back, where the day count has
        // to grow again.
        Clock::setNow(row.to);
        const QString expected = overall(row.to);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return health->scoreLabel()->text() == expected && tab.overallCard()->score() == expected.toInt(); },
            8000))
            << health->scoreLabel()->text().toStdString() << " / " << tab.overallCard()->score();
        EXPECT_NE(upcoming->lines()[0]->trailingText(), upcomingBefore);
    }

    // A hidden tab catches up as it is shown again, the watcher's next look or not.
    Clock::setNow(evening);
    HealthScoreView hidden(ctx());
    hidden.setVehicle(car);
    hidden.show();
    // Shown and hidden at once, so the clock changes while the tab is out of sight and showing it
    // again has to bring the new score.
    hidden.hide();
    Clock::setNow(nextMorning);
    hidden.show();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QString::number(hidden.overallCard()->score()) == overall(nextMorning); }, 10000));
}

// A new time zone moves the local day under the same instant: the page
// counts its days in the new zone within seconds.
TEST_F(DashboardViewTest, DashboardFollowsAChangeOfTimeZone)
{
    const QTimeZone london("Europe/London");
    Clock::setTimeZone(london);
    // 23:30 in London is 00:30 in Berlin. The tax date, noon on 10 January in London, is 13:00 the
    // same day in Berlin, so only today's date moves and the count drops from 10 to 9.
    Clock::setNow(QDateTime(QDate(2024, 12, 31), QTime(23, 30), london));
    Build::compliance(*car, ComplianceType::roadTax, QDateTime(QDate(2025, 1, 10), QTime(12, 0), london));
    ctx().save();
    open();
    auto *upcoming = contentOf<UpcomingCard>(W::upcoming);
    ASSERT_TRUE(upcoming);
    EXPECT_EQ(upcoming->lines()[0]->trailingText(), "in 10 days");
    Clock::setTimeZone(QTimeZone("Europe/Berlin")); // half past midnight on New Year's Day there
    EXPECT_TRUE(QTest::qWaitFor([&] { return upcoming->lines()[0]->trailingText() == "in 9 days"; }, 8000))
        << upcoming->lines()[0]->trailingText().toStdString();
}

// Uses a long workshop name and a very large amount in a narrow window, since either could force
// the page wider than its viewport and push the button out of sight.
TEST_F(DashboardViewTest, LongTextsAndHugeFiguresAreCutAndNeverWidenThePage)
{
    const QString workshop = QString("Northern Counties Prestige Vehicle Air Conditioning, Diagnostics and "
                                     "Performance Tuning Centre Ltd (Unit 14B, Leeds LS1)"); // 120 characters
    auto *booked = Build::maintenance(*car, kTestNow.addDays(2), 40000, "Cambelt");
    booked->setStatusRawValue(QStringLiteral("appointment"));
    booked->setWorkshopName(workshop);
    booked->setJobs({"Timing belt replacement"});
    const QString huge = QString::fromUtf8("£999,999,999,999.99"); // the largest amount a record holds
    auto *brakes = Build::maintenance(*car, kTestNow.addDays(-3), 39000, "Odd job", "999999999999.99");
    brakes->setCategory(MaintenanceCategory::brakes);
    ctx().save();
    open(760);

    // The page stays inside the window, "Arrange sections" with it.
    const int viewport = view->scrollArea()->viewport()->width();
    EXPECT_LE(view->page()->geometry().right(), viewport);
    // The button's right edge, converted to viewport coordinates so that it can be compared with
    // the viewport's width.
    const QPoint arrange = view->arrangeButton()->mapTo(view->scrollArea()->viewport(),
                                                        QPoint(view->arrangeButton()->width(), 0));
    EXPECT_LE(arrange.x(), viewport);

    // Each long text is cut with "…" and shown whole on hover.
    auto expectCut = [](OneLineLabel *label, const QString &whole) {
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->fullText(), whole);
        EXPECT_TRUE(label->shownText().endsWith(QString::fromUtf8("…"))) << label->shownText().toStdString();
        EXPECT_EQ(label->toolTip(), Qt::convertFromPlainText(whole, Qt::WhiteSpaceNormal));
    };
    auto *recent = qobject_cast<RecentActivityCard *>(view->recentCard()->content());
    ASSERT_TRUE(recent);
    // The booking two days ahead is the first line, before the odd job of three days ago. Workshop
    // and jobs are joined by " · ".
    expectCut(recent->lines()[0]->subtitleLabel(), workshop + QString::fromUtf8(" · Timing belt replacement"));
    auto *header = qobject_cast<SpendingHeaderContent *>(view->spendingCard()->content());
    // The header's figure goes on a line of its own rather than be cut.
    EXPECT_TRUE(QTest::qWaitFor([&] { return header->stats()[2]->valueLabel()->shownText() == huge; }, 2000));
    auto *categories = contentOf<CategoryCard>(W::maintenanceCategories);
    // Same amount, other treatment: a category row has no second line to move to, so here the
    // figure is cut.
    expectCut(categories->rows()[0]->amountLabel(), huge);
}

// Builds the small widgets directly, with no store or dashboard behind them.
TEST(DashboardBlocksTest, RowsGridsAndFiguresShowTheirTextsAsTheyShould)
{
    // The values are symbol, title, detail and right-hand text. An empty detail turns into a dash
    // while an empty title stays empty.
    CompactRow row({"calendar", "", "", "12 Mar"});
    EXPECT_EQ(row.titleText(), "");
    EXPECT_EQ(row.detailText(), "\u2014");
    EXPECT_EQ(row.trailingText(), "12 Mar");

    const QString longTitle(300, QLatin1Char('W'));
    CompactRow cut({"calendar", longTitle, "Detail", "29 May 2024, 11:15"});
    cut.resize(260, 40);
    cut.show();
    QApplication::processEvents();
    // If a title of 300 letters counted towards the row's minimum width, it would widen the card
    // and the page around it.
    EXPECT_LE(cut.minimumSizeHint().width(), 260);
    EXPECT_EQ(cut.titleText(), longTitle); // cut on screen only
    // The right-hand text keeps its whole width.
    auto *trailing = cut.findChildren<OneLineLabel *>().back();
    EXPECT_GE(trailing->width(), trailing->fontMetrics().horizontalAdvance(trailing->fullText()));

    DashStat stat({"Annual pace", "7,300 mi"});
    EXPECT_EQ(stat.captionText(), "ANNUAL PACE");
    EXPECT_EQ(stat.valueText(), "7,300 mi");
    EXPECT_EQ(stat.valueLabel()->toolTip(), Qt::convertFromPlainText("7,300 mi", Qt::WhiteSpaceNormal));
    // A figure that can't be given says why on hover.
    const QString why = "The amounts are in more than one currency (GBP, EUR), so they make no single figure.";
    DashStat perMile({"Per mi", "\u2014", why});
    // The reason takes the place of the value in the tooltip, since hovering over a dash to read a
    // dash would tell the user nothing.
    EXPECT_EQ(perMile.valueLabel()->toolTip(), Qt::convertFromPlainText(why, Qt::WhiteSpaceNormal));

    MetricGrid grid;
    // Three pairs in a grid of two columns leave the third alone below the first, so its x equals
    // that of the first and its y is greater.
    grid.setItems({{"A", "1"}, {"B", "2"}, {"A", "1"}});
    ASSERT_EQ(grid.stats().size(), 3u); // equal pairs are both shown
    grid.show();
    QApplication::processEvents();
    EXPECT_EQ(grid.stats()[2]->x(), grid.stats()[0]->x()); // third pair starts the second row
    EXPECT_GT(grid.stats()[2]->y(), grid.stats()[0]->y());
    // An empty list must clear the figures set before, not leave them standing. The old stat
    // pointers are not used after this call.
    grid.setItems({});
    EXPECT_TRUE(grid.stats().empty());
}

} // namespace
