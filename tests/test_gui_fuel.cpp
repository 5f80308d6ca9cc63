// The fuel tab as the user sees it: the empty state, the four figures, the
// missing-mileage banner and the estimate confirmation, the collapsed list,
// and the entry sheet's enabling rules and its failed save, then retry.

#include "Models/BackgroundCollectionRead.h"
#include "Models/ModelContext.h"
#include "Models/StoreReadConnection.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Fuel/FuelLog.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/AppState.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Lists/StatCard.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Fuel/FuelEntrySheet.h"
#include "Views/Fuel/FuelLogTab.h"
#include "Views/Fuel/FuelRow.h"
#include "Views/Vehicles/VehicleDetailView.h"
#include "support/StoreFixture.h"
#include "support/TypeAheadProbe.h"
#include "support/WidgetSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace dulvo;
using namespace dulvo::test;

namespace {

// A fuel tab over the test's store, showing `vehicle` once showTab() is called.
class FuelTabFixture : public StoreTest {
protected:
    // The base SetUp runs first because `dir`, where the defaults file goes, comes from StoreTest.
    // The settings are built over `*defaults`, so the defaults must exist before them.
    void SetUp() override
    {
        StoreTest::SetUp();
        defaults = std::make_unique<DefaultsStore>(dir.filePath("defaults.json"));
        settings = std::make_unique<AppSettings>(*defaults);
    }
    // The tab works on the context and settings of this fixture, so it goes before the base class
    // takes the store down.
    void TearDown() override
    {
        tab.reset();
        StoreTest::TearDown();
    }
    // Set `vehicle` before calling this. The window is really shown, because the isVisible()
    // checks in the tests are false for any child of a window that is not on screen.
    void showTab()
    {
        tab = std::make_unique<FuelLogTab>(ctx(), *settings, errors);
        tab->resize(900, 640);
        tab->show();
        tab->setVehicle(vehicle);
    }

    // Members are destroyed in reverse order, so the tab goes before the error reporter and
    // settings it was given, and the settings before the defaults they stand on. Keep this order
    // when adding a member.
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppSettings> settings;
    ErrorReporter errors;
    Vehicle *vehicle = nullptr;
    std::unique_ptr<FuelLogTab> tab;
};

class FuelTabTest : public FuelTabFixture {
protected:
    // The vehicle starts at 1600 mi with a purchase reading of 1000 mi forty days back, and has no
    // fill-ups. It is saved before showTab(), so each test begins with the tab in its empty state.
    void SetUp() override
    {
        FuelTabFixture::SetUp();
        vehicle = Build::vehicle(ctx(), "Skoda", "Fabia", MileageUnit::miles, 1600);
        vehicle->setPurchaseDate(kTestNow.addDays(-40));
        vehicle->setPurchaseMileage(1000);
        ctx().save();
        showTab();
    }
    // Runs the events already waiting and returns. Work that takes longer, such as a large log,
    // needs QTest::qWaitFor instead.
    void settle() { QApplication::processEvents(); }
    // The new entry sheet, opened with the empty tab's add button.
    FuelEntrySheet *newEntrySheet()
    {
        // Works only while the vehicle has no fill-ups, since it presses the button of the empty
        // state. A click that fails gives null, which the callers assert on before they touch the
        // sheet.
        return click(tab->emptyStateAddButton()) ? tab->editor() : nullptr;
    }
    // Replaces what the field holds by real key presses, so that validation runs as it would for a
    // user. Typing an empty string would press no key and leave the old text, so that case deletes
    // the selection with Backspace.
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }
};

TEST_F(FuelTabTest, EmptyStateOpensTheNewEntrySheet)
{
    EXPECT_TRUE(tab->header()->isHidden());
    EXPECT_EQ(tab->currentContent(), tab->emptyState());
    QTest::mouseClick(tab->emptyStateAddButton(), Qt::LeftButton);
    FuelEntrySheet *sheet = tab->editor();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "New Fuel Entry");
    EXPECT_EQ(sheet->confirmButton()->text(), "Save");
    // A new entry starts from the vehicle's own mileage, here the 1600 given in SetUp.
    EXPECT_EQ(sheet->draft().mileage, 1600);
    EXPECT_TRUE(leaveSheet(sheet));
}

TEST_F(FuelTabTest, TilesBannerAndTheEstimateFlow)
{
    // Two readings with one missing exactly halfway: 1100 mi thirty days back, none at
    // twenty-five, 1600 at twenty. The costs add up to 30 + 15 + 25.50 = 70.50.
    Build::fuel(*vehicle, kTestNow.addDays(-30), 1100, 20, "30");
    FuelEntry *missing = Build::fuel(*vehicle, kTestNow.addDays(-25), 0, 30, "15");
    Build::fuel(*vehicle, kTestNow.addDays(-20), 1600, 15.4609, "25.50");
    ctx().save();
    settle();

    EXPECT_FALSE(tab->header()->isHidden());
    EXPECT_EQ(tab->countCard()->value(), "3");
    EXPECT_EQ(tab->totalCard()->value(), QString::fromUtf8("£70.50"));
    EXPECT_EQ(tab->consumptionCard()->title(), "Avg MPG (UK)");
    // 500 mi on the ten UK gallons bought after the first reading.
    EXPECT_EQ(tab->consumptionCard()->value(), "50.0");
    EXPECT_EQ(tab->costPerDistanceCard()->title(), "Cost / mi");
    // The first fill-up only sets the starting point, so its £30 is left out: (15 + 25.50) / 500
    // mi = 0.081. The fill-up without a reading still counts in both litres and cost.
    EXPECT_EQ(tab->costPerDistanceCard()->value(), QString::fromUtf8("£0.081"));
    EXPECT_TRUE(tab->costPerDistanceCard()->toolTip().isEmpty());

    // A fill-up paid in euros joins the total on its own and leaves no one
    // figure per mile.
    Build::fuel(*vehicle, kTestNow.addDays(-10), 1700, 10, "15")->setCurrency("EUR");
    ctx().save();
    settle();
    EXPECT_EQ(tab->totalCard()->value(), QString::fromUtf8("£70.50 + €15.00"));
    EXPECT_EQ(tab->costPerDistanceCard()->value(), QString::fromUtf8("—"));
    EXPECT_TRUE(tab->costPerDistanceCard()->toolTip().contains("more than one currency (GBP, EUR)"));

    ASSERT_TRUE(tab->banner()->isVisible());
    EXPECT_EQ(tab->bannerText()->text(), "1 fill-up missing mileage");
    EXPECT_TRUE(tab->estimateButton()->isVisible());
    EXPECT_FALSE(tab->interpolationDisabledLabel()->isVisible());

    // Cancel changes nothing.
    QTest::mouseClick(tab->estimateButton(), Qt::LeftButton);
    // The plan is for one entry, so the range in the text is a single figure: day 25 is midway
    // between 1100 and 1600, which gives 1350.
    QMessageBox *box = tab->estimateConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Estimate missing mileage?");
    EXPECT_EQ(box->text(), "DULVO will fill in 1 entries (range 1350 mi) by interpolating dates against known "
                           "fill-ups. Each estimated entry is flagged.");
    ASSERT_TRUE(answer(box, "Cancel"));
    settle();
    // Answering Cancel must also drop the plan that was made for the question, or a later Apply
    // could work from old figures.
    EXPECT_TRUE(tab->pendingPlan().empty());
    EXPECT_EQ(missing->mileage(), 0);

    // Apply fills it in, flags it, and the banner goes.
    QTest::mouseClick(tab->estimateButton(), Qt::LeftButton);
    // The second press opens a new question, so the box is fetched again and the pointer to the
    // answered one is not reused.
    box = tab->estimateConfirmation();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(answer(box, "Apply"));
    settle();
    EXPECT_EQ(missing->mileage(), 1350);
    EXPECT_TRUE(missing->mileageEstimated());
    EXPECT_FALSE(tab->banner()->isVisible());
    // The row is looked up by entry, not assumed, and the check below stops the test before a
    // failed lookup is used as an index.
    const int row = tab->listModel()->rowOf(missing);
    ASSERT_GE(row, 0);
    const auto *content = tab->listModel()->index(row).data(FuelLogListModel::ContentRole).value<const FuelRowContent *>();
    EXPECT_TRUE(content->showsMarker);
    EXPECT_TRUE(tab->listModel()->index(row).data().toString().contains(QString::fromUtf8("≈1350 mi")));

    // The badge preference hides the marker but not the hover note.
    settings->setShowEstimatedMileageBadge(false);
    settle();
    // Asked of the model again, so that the checks see what it gives after the setting changed and
    // not the content held from before.
    content = tab->listModel()->index(row).data(FuelLogListModel::ContentRole).value<const FuelRowContent *>();
    EXPECT_FALSE(content->showsMarker);
    EXPECT_EQ(content->mileageHelp, "Mileage estimated from surrounding entries");
}

TEST_F(FuelTabTest, BannerWithoutInterpolationAndAFailedApply)
{
    // One known reading of 1100 mi, then three fill-ups without one on days 20, 19 and 18 back. No
    // fill-up with a reading follows them, so their estimates cannot lie between two known
    // fill-ups.
    Build::fuel(*vehicle, kTestNow.addDays(-30), 1100);
    for (int i = 0; i < 3; ++i)
        Build::fuel(*vehicle, kTestNow.addDays(-20 + i), 0);
    ctx().save();
    // Turning interpolation off keeps the banner and its count, but a note takes the place of the
    // button. Turning it on again below must bring the button back without the vehicle being set
    // again.
    settings->setFuelMileageInterpolationEnabled(false);
    settle();
    EXPECT_EQ(tab->bannerText()->text(), "3 fill-ups missing mileage");
    EXPECT_FALSE(tab->estimateButton()->isVisible());
    EXPECT_TRUE(tab->interpolationDisabledLabel()->isVisible());

    settings->setFuelMileageInterpolationEnabled(true);
    settle();
    ASSERT_TRUE(click(tab->estimateButton()));
    ASSERT_NE(tab->estimateConfirmation(), nullptr);
    {
        // Only updates of FuelEntry are refused, which is what Apply does to rows already stored.
        // The block bounds the failure, and settle() runs inside it so that work queued by the
        // answer meets the refusal too.
        WriteFailure refuse(*container, "FuelEntry", "UPDATE");
        ASSERT_TRUE(answer(tab->estimateConfirmation(), "Apply"));
        settle();
    }
    ASSERT_TRUE(errors.hasReport());
    EXPECT_EQ(errors.current()->action, "estimate fuel mileage");
    // A failed Apply drops its plan and leaves the entries as they were. The count is taken from
    // the vehicle's entries in memory as well as from the banner, so estimates left behind unsaved
    // would show here.
    EXPECT_TRUE(tab->pendingPlan().empty());
    EXPECT_EQ(tab->bannerText()->text(), "3 fill-ups missing mileage");
    EXPECT_EQ(FuelLog::missingMileageCount(vehicle->fuelEntries()), 3);
}

// Readings that make an estimate run past the largest mileage (0 to
// 9,999,999): the fill-up is named and keeps no value, alone or beside one
// that is estimated.
TEST_F(FuelTabTest, AnEstimateBeyondTheLargestMileageIsNamedAndNotApplied)
{
    // From 0 mi at purchase to 150,400 eight days later is 18,800 mi a day. At that pace the 690
    // days up to `late` would add nearly 13 million miles. The last two readings alone, 400 mi in
    // a day, would reach only 426,400, so the purchase reading matters to this test.
    vehicle->setPurchaseMileage(0);
    vehicle->setPurchaseDate(kTestNow.addDays(-700));
    Build::fuel(*vehicle, kTestNow.addDays(-693), 150000);
    Build::fuel(*vehicle, kTestNow.addDays(-692), 150400);
    FuelEntry *late = Build::fuel(*vehicle, kTestNow.addDays(-2), 0, 40, "60");
    ctx().save();
    settle();
    // The date is that of `late`, two days before kTestNow, across the end of a leap-year
    // February. A change to kTestNow or to the litres of `late` changes this text.
    const QString named = QStringLiteral("The mileage of the fill-up of 40.00 L on 28 Feb 2024 could not be "
                                         "estimated within 0 to 9,999,999 mi; it is left as it is.");

    // With nothing left to apply, the same button leads to a plain notice with OK in place of the
    // question with Apply and Cancel.
    ASSERT_TRUE(click(tab->estimateButton()));
    QMessageBox *box = tab->estimateConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Mileage not estimated");
    EXPECT_EQ(box->text(), "No missing mileage could be estimated.");
    EXPECT_EQ(box->informativeText(), named);
    ASSERT_TRUE(answer(box, "OK"));
    // The notice has to be gone before the second half starts, or the next call of
    // estimateConfirmation() could return this box again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->estimateConfirmation(); }, 5000));
    EXPECT_EQ(late->mileage(), 0);
    EXPECT_FALSE(late->mileageEstimated());
    EXPECT_FALSE(errors.hasReport());

    // Beside one that can be estimated: the question names it under the
    // summary, and Apply writes the other alone.
    FuelEntry *between = Build::fuel(*vehicle, kTestNow.addDays(-693).addSecs(12 * 3600), 0, 38, "57");
    ctx().save();
    settle();
    ASSERT_TRUE(click(tab->estimateButton()));
    box = tab->estimateConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Estimate missing mileage?");
    // The added fill-up is twelve hours after the 150,000 reading and twelve before the 150,400
    // one, so it gets the middle, 150,200. Only it is counted in the summary; `late` appears in
    // the informative text.
    EXPECT_TRUE(box->text().startsWith("DULVO will fill in 1 entries (range 150200 mi)"));
    EXPECT_EQ(box->informativeText(), named);
    ASSERT_TRUE(answer(box, "Apply"));
    settle();
    EXPECT_EQ(between->mileage(), 150200);
    EXPECT_TRUE(between->mileageEstimated());
    EXPECT_EQ(late->mileage(), 0);
    EXPECT_FALSE(late->mileageEstimated());
    EXPECT_FALSE(errors.hasReport());
    // `late` still has no reading, so the banner stays with one fill-up where two were missing
    // before.
    EXPECT_EQ(tab->bannerText()->text(), "1 fill-up missing mileage");
}

TEST_F(FuelTabTest, CollapsedListAndItsToggle)
{
    // Ten fill-ups, one a day back from kTestNow, are exactly what the collapsed list holds, so
    // there is nothing more to show and no button.
    for (int i = 0; i < 10; ++i)
        Build::fuel(*vehicle, kTestNow.addDays(-i), 1100 + i, 20, "30");
    ctx().save();
    settle();
    EXPECT_EQ(tab->shownEntries().size(), 10u);
    EXPECT_FALSE(tab->showAllButton()->isVisible());

    // The eleventh is both the oldest and the cheapest. The default order leaves it out of the ten
    // shown, so it can reach the front later only if sorting looks at the whole log.
    FuelEntry *cheapest = Build::fuel(*vehicle, kTestNow.addDays(-100), 1000, 5, "4");
    ctx().save();
    settle();
    EXPECT_EQ(tab->shownEntries().size(), 10u);
    EXPECT_TRUE(tab->showAllButton()->isVisible());
    EXPECT_EQ(tab->showAllButton()->text(), "See more entries");
    // Sorting comes before the cut to ten: the £4 entry moves to the front while the list stays
    // collapsed and its button keeps its text.
    ASSERT_TRUE(chooseEntry(tab->sortPicker(), label(FuelSort::costAsc)));
    EXPECT_EQ(tab->shownEntries().front(), cheapest);
    EXPECT_EQ(tab->showAllButton()->text(), "See more entries");
    QTest::mouseClick(tab->showAllButton(), Qt::LeftButton);
    EXPECT_EQ(tab->shownEntries().size(), 11u);
    EXPECT_EQ(tab->showAllButton()->text(), "Show latest 10");
}

// With every fill-up shown, keys typed in the list (its rows begin with a
// volume) ask no more rows for their text than a screen shows.
TEST_F(FuelTabTest, AKeyTypedInTheWholeLogCostsNoMoreThanAScreenOfRows)
{
    // Equal to FuelLogTab::kShortLog, which LongFuelLogTest exceeds by five to reach its 2005.
    // This test therefore covers a log that is not yet long in that sense.
    constexpr int kFillUps = 2000;
    for (int i = 0; i < kFillUps; ++i)
        Build::fuel(*vehicle, kTestNow.addSecs(-60 * i), 1100 + i, 20, "30");
    ctx().save();
    // Waited for with a time limit, since one round of events need not be enough for a log of this
    // size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->showAllButton()->isVisible(); }, 20000));
    QTest::mouseClick(tab->showAllButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->listView()->model()->rowCount() == kFillUps; }, 20000));
    // The limit comes from the list as it is laid out, so it follows window size and font. The
    // check that it is above zero makes sure that the list has rows on screen to measure by.
    const std::size_t screen = rowsOnAScreen(tab->listView());
    ASSERT_GT(screen, 0u);
    EXPECT_LE(mostRowsAskedByAKey(tab->listView(), 40, 60), screen);
}

// One sheet is used throughout and one field is changed at a time, so each change of the Save
// button can be put down to the field just typed in. The 40 litres stay valid to the end.
TEST_F(FuelTabTest, SheetEnablingRulesAndPricePerLitre)
{
    FuelEntrySheet *sheet = newEntrySheet();
    ASSERT_NE(sheet, nullptr);
    QPushButton *save = sheet->confirmButton();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(sheet->pricePerLiterLabel()->text(), QString::fromUtf8("—"));

    type(sheet->litersField(), "40");
    EXPECT_FALSE(save->isEnabled()); // no cost yet
    // Litres and cost are enough, because the mileage is already filled in from the vehicle. The
    // price shown is 60 / 40 = 1.50 a litre.
    type(sheet->costField(), "60");
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(sheet->pricePerLiterLabel()->text(), QString::fromUtf8("£1.50"));
    type(sheet->mileageField(), "-1");
    EXPECT_FALSE(save->isEnabled());
    type(sheet->mileageField(), "0"); // a fill-up without a reading
    EXPECT_TRUE(save->isEnabled());
    type(sheet->mileageField(), "12x");
    EXPECT_FALSE(save->isEnabled());
    // A thousands separator is accepted in a mileage and read as part of the number, so the draft
    // holds 1700.
    type(sheet->mileageField(), "1,700");
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(sheet->draft().mileage, 1700);
    // Zero is a valid mileage, meaning no reading, but not a valid cost.
    type(sheet->costField(), "0");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(leaveSheet(sheet));
}

TEST_F(FuelTabTest, TypedAmountsAreKeptAsTypedOrRefusedWithAReason)
{
    FuelEntrySheet *sheet = newEntrySheet();
    ASSERT_NE(sheet, nullptr);
    type(sheet->litersField(), "40");
    // The amounts are typed one after another into the same field, so a refused one is followed by
    // an accepted one that must clear its problem. Refused are an exponent, trailing letters and a
    // third decimal; a pound sign and a thousands separator are accepted.
    const struct {
        const char *typed;
        const char *cost;   // the draft's cost once accepted
        bool refused;
    } cases[] = {
        {"60", "60", false},
        {"1e5", "60", true},
        {"45abc", "60", true},
        {"\u00a345.00", "45", false},
        {"45.001", "45", true},
        {"1,234.56", "1234.56", false},
    };
    for (const auto &c : cases) {
        // Names the typed amount in any failure below, which the loop would otherwise hide.
        SCOPED_TRACE(c.typed);
        type(sheet->costField(), QString::fromUtf8(c.typed));
        // The draft's cost is compared only for an accepted amount, and as a Decimal, so
        // "1,234.56" must equal 1234.56 exactly.
        if (!c.refused) {
            EXPECT_EQ(sheet->draft().cost, *Decimal::parse(c.cost));
        }
        // The field keeps the user's own text in both cases: an accepted amount is not reformatted
        // and a refused one is not erased.
        EXPECT_EQ(sheet->costField()->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(sheet->confirmButton()->isEnabled(), !c.refused);
        EXPECT_EQ(sheet->footer()->problem().startsWith("Cost: "), c.refused);
    }
    // Negative mileage says why Save is held back.
    type(sheet->mileageField(), "-20");
    // The last cost typed was accepted, so the footer has only the mileage to complain about.
    EXPECT_EQ(sheet->footer()->problem(), "Mileage: Cannot be negative");
    EXPECT_TRUE(leaveSheet(sheet));
}

TEST_F(FuelTabTest, FailedSaveKeepsTheSheetOpenAndRetryAppliesOnce)
{
    FuelEntrySheet *sheet = newEntrySheet();
    ASSERT_NE(sheet, nullptr);
    type(sheet->mileageField(), "1750");
    type(sheet->litersField(), "38.5");
    type(sheet->costField(), "57.75");
    {
        // The refusal lasts for this block only. The retry after it uses the same sheet with
        // nothing typed again.
        WriteFailure refuse(*container, "FuelEntry");
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        settle();
        ASSERT_TRUE(errors.hasReport());
        EXPECT_EQ(errors.current()->action, "save fuel entry");
        EXPECT_EQ(errors.current()->title(), "Couldn't save fuel entry");
        // After the failure the sheet still holds what was typed, no row is stored, and the
        // vehicle keeps its 1600 mi. The new reading of 1750 must not reach the vehicle unless the
        // entry is saved with it.
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->costField()->text(), "57.75");
        EXPECT_EQ(sheet->draft().liters, 38.5);
        EXPECT_EQ(rowCount("FuelEntry"), 0);
        EXPECT_EQ(vehicle->mileage(), 1600);
    }
    // A successful save may delete the sheet as well as close it, so the raw pointer cannot be
    // used afterwards. The guard turns null on deletion, and either outcome counts as closed.
    QPointer<FuelEntrySheet> guard = sheet;
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(!guard || !guard->isVisible());
    // One row, not two: the refused attempt must leave no entry behind in the context for the
    // retry to save along with its own.
    EXPECT_EQ(rowCount("FuelEntry"), 1);
    EXPECT_EQ(vehicle->mileage(), 1750);
    EXPECT_EQ(tab->shownEntries().size(), 1u);
    EXPECT_EQ(tab->shownEntries().front()->cost(), *Decimal::parse("57.75"));
}

TEST_F(FuelTabTest, NewEntryOffersEveryVehiclesStationsAndGradesInTheChosenCurrency)
{
    // The fill-ups belong to another vehicle for two reasons: suggestions must come from the whole
    // store, and the shown vehicle must stay empty for newEntrySheet() to find its button.
    Vehicle *other = Build::vehicle(ctx(), "Fiat", "Panda");
    // Holds a repeated name, a blank and a lower-case one. The list expected below has each name
    // once, no blank, and ignores case in its order: a case-sensitive sort would put "esso" after
    // "Shell".
    const char *stations[] = {"Shell", "esso", "", "BP", "Shell"};
    const char *grades[] = {"E10", "", "Diesel", "E10", "Super"};
    for (int i = 0; i < 5; ++i) {
        FuelEntry *e = Build::fuel(*other, kTestNow.addDays(-i));
        e->setStation(stations[i]);
        e->setFuelGrade(grades[i]);
    }
    ctx().save();
    // Set before the sheet is opened, since the sheet takes the currency for its draft from the
    // settings.
    settings->setDefaultCurrency("EUR");

    FuelEntrySheet *sheet = newEntrySheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->currencyPicker()->currentText(), "EUR");
    EXPECT_EQ(sheet->draft().currency, "EUR");
    // The list F4 opens under each field offers them once they are ready.
    auto offered = [](ComboField *field) {
        click(field->lineEdit());
        QTest::keyClick(field->lineEdit(), Qt::Key_F4);
        QStringList texts;
        for (QAction *a : field->menu()->actions())
            texts << a->text();
        // An open menu would take the next click, which is meant for another field of the sheet.
        field->menu()->hide();
        return texts;
    };
    // Suggestions arrive some time after the sheet opens. Pressing F4 before they are there would
    // show a list without them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->stationField()->suggestions().isEmpty(); }, 10000));
    EXPECT_EQ(offered(sheet->stationField()), QStringList({"BP", "esso", "Shell"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->fuelGradeField()->suggestions().isEmpty(); }, 10000));
    EXPECT_EQ(offered(sheet->fuelGradeField()), QStringList({"Diesel", "E10", "Super"}));
    EXPECT_TRUE(leaveSheet(sheet));
}

TEST_F(FuelTabTest, NewRecordOnTheFuelSectionOpensTheEntrySheet)
{
    AppState state;
    // The section is chosen before the view is built, so the view starts on the fuel tab and its
    // add button reads accordingly.
    state.setSelectedTab(DetailTab::fuel);
    VehicleDetailView detail(ctx(), state);
    auto *page = new FuelLogTab(ctx(), *settings, errors);
    detail.setTabPage(DetailTab::fuel, page);
    detail.setVehicle(vehicle);
    detail.show();
    settle();
    EXPECT_EQ(detail.addButtonText(), "Add Fuel Entry");
    // A request to add is a change of this number, not a flag to be cleared, so the test raises it
    // by one. The sheet must open on `page`, the tab inside the detail view, not on the fixture's
    // own tab.
    state.setPendingAddToken(state.pendingAddToken() + 1);
    settle();
    ASSERT_NE(page->editor(), nullptr);
    EXPECT_TRUE(page->editor()->isNewEntry());
    EXPECT_TRUE(leaveSheet(page->editor()));
}

TEST_F(FuelTabTest, DeleteThroughTheConfirmation)
{
    // Fixed dates are used here because the confirmation spells the day out. Noon UTC is the same
    // calendar day in any zone less than twelve hours away.
    FuelEntry *keep = Build::fuel(*vehicle, QDateTime(QDate(2024, 2, 10), QTime(12, 0), Qt::UTC), 1200, 30, "45");
    FuelEntry *doomed = Build::fuel(*vehicle, QDateTime(QDate(2024, 2, 14), QTime(12, 0), Qt::UTC), 1300, 42.5, "61");
    ctx().save();
    settle();
    // Return on a row, selected with a click, opens it; Delete asks.
    const QModelIndex row = tab->listModel()->index(tab->listModel()->rowOf(doomed));
    // A row has a valid rectangle only once the list has laid it out, and the click needs its
    // centre.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->listView()->visualRect(row).isValid(); }, 5000));
    ASSERT_TRUE(click(tab->listView()->viewport(), tab->listView()->visualRect(row).center()));
    QTest::keyClick(tab->listView(), Qt::Key_Return);
    ASSERT_NE(tab->editor(), nullptr);
    EXPECT_EQ(tab->editor()->editing(), doomed);
    // Escape closes the untouched sheet. The row stays selected in the list, so the Delete key
    // that follows applies to the same entry.
    QTest::keyClick(tab->editor(), Qt::Key_Escape);
    settle();
    QTest::keyClick(tab->listView(), Qt::Key_Delete);
    QMessageBox *box = tab->deleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Delete fuel entry?");
    EXPECT_EQ(box->text(), "Permanently delete fill-up of 42.50 L on 14 Feb 2024?");
    // The stamp is read first and the clock then moved on three days, so a deletion that stamped
    // the vehicle would give a different time.
    const QDateTime stamp = vehicle->updatedDate();
    Clock::setNow(kTestNow.addDays(3));
    ASSERT_TRUE(answer(box, "Delete"));
    settle();
    EXPECT_TRUE(doomed->isDeleted());
    EXPECT_FALSE(keep->isDeleted());
    EXPECT_EQ(rowCount("FuelEntry"), 1);
    EXPECT_EQ(vehicle->updatedDate(), stamp); // a deletion does not stamp the vehicle
    EXPECT_EQ(tab->shownEntries(), std::vector<FuelEntry *>{keep});

    // Deleting the only entry returns the tab to its empty state.
    ASSERT_TRUE(deleteThroughContextMenu(tab->listView(), tab->listModel()->index(tab->listModel()->rowOf(keep))));
    EXPECT_EQ(tab->currentContent(), tab->emptyState());
    EXPECT_TRUE(tab->header()->isHidden());
}

TEST_F(FuelTabTest, HoverHelpOnlyOverAnEstimatedReading)
{
    FuelEntry *e = Build::fuel(*vehicle, kTestNow.addDays(-2), 1500);
    e->setMileageEstimated(true);
    ctx().save();
    settle();
    QStyleOptionViewItem option;
    option.initFrom(tab->listView()->viewport());
    // Set after initFrom(), which puts the widget's own rectangle into the option. The delegate is
    // asked directly, so no mouse has to hover over a drawn row.
    option.rect = QRect(0, 0, 700, FuelRowDelegate::rowHeight(option.font));
    const FuelRowContent estimated = FuelLog::rowContent(*e, MileageUnit::miles, true);
    // The areas come from the same layout the delegate uses, so the test points at the middle of
    // the mileage and of the headline without fixed coordinates.
    const auto g = FuelRowDelegate::layout(option, estimated);
    EXPECT_EQ(FuelRowDelegate::toolTipAt(option, estimated, g.mileageGroup.center()),
              "Mileage estimated from surrounding entries");
    EXPECT_TRUE(FuelRowDelegate::toolTipAt(option, estimated, g.headline.center()).isEmpty());
    // The same entry and reading, now as recorded. The layout is worked out anew, because its
    // areas depend on the content of the row.
    e->setMileageEstimated(false);
    const FuelRowContent recorded = FuelLog::rowContent(*e, MileageUnit::miles, true);
    EXPECT_TRUE(FuelRowDelegate::toolTipAt(option, recorded, FuelRowDelegate::layout(option, recorded).mileageGroup.center())
                    .isEmpty());
}

} // namespace

// A log longer than the window makes in place, in a store opened afresh (as
// the app finds a vehicle it has not shown yet): made on a worker, its rows
// read one by one as they are drawn. What it shows is the log, and the
// window holds no more of its fill-ups than a screen shows.
class LongFuelLogTest : public FuelTabFixture {
protected:
    // Tied to the tab's own limit, so the log stays just over it if the limit moves. The figures
    // written out in the tests, such as 2005 and the totals, would then have to be changed.
    static constexpr int kFillUps = int(FuelLogTab::kShortLog) + 5;

    void SetUp() override
    {
        FuelTabFixture::SetUp();
        Vehicle *made = Build::vehicle(ctx(), "Skoda", "Octavia", MileageUnit::miles, 1000);
        // The purchase lies one day before the first fill-up, and the last fill-up one day before
        // kTestNow.
        made->setPurchaseDate(kTestNow.addDays(-kFillUps - 1));
        made->setPurchaseMileage(1000);
        // A fill-up a day, 100 mi apart, 40 L for £60; one dearer and one
        // without a reading.
        for (int i = 0; i < kFillUps; ++i) {
            // Fill-up i reads 1000 + 100 * i miles, so the last one, 2004, stands at 201,400. The
            // station name carries i, which lets a test tell from a headline which fill-up a row
            // shows.
            FuelEntry *f = Build::fuel(*made, kTestNow.addDays(i - kFillUps), i == kNoReading ? 0 : 1000 + 100 * i,
                                       40, i == kDearest ? "99.99" : "60");
            f->setStation(QStringLiteral("S%1").arg(i));
        }
        ctx().save();
        // Opening the store again gives a context that has read none of the fill-ups. `made`
        // belongs to the earlier one, so the vehicle is fetched anew.
        reopen();
        vehicle = ctx().fetch<Vehicle>().front();
        showTab();
    }
    // Waits for content as well as for the tab being up to date, because a log of this length is
    // made on a worker. It returns false after thirty seconds, so callers must assert on it.
    bool shown() { return QTest::qWaitFor([&] { return tab->isUpToDate() && tab->currentContent() != nullptr; }, 30000); }
    QString headline(int row)
    {
        const auto *content =
            tab->listModel()->index(row).data(FuelLogListModel::ContentRole).value<const FuelRowContent *>();
        // A row without content gives an empty string, so a wait can ask for a headline repeatedly
        // until the row is ready.
        return content ? content->headline : QString();
    }
    // Counts the fill-ups this window's context holds for the vehicle, which is how the tests tell
    // rows read for drawing from a whole log read.
    std::size_t held() { return BackgroundCollectionRead::heldList(*vehicle, Vehicle::C_fuelEntries).size(); }

    static constexpr int kDearest = 3;
    static constexpr int kNoReading = 1000;
};

TEST_F(LongFuelLogTest, ShowsTheWholeLogWhileTheWindowReadsOnlyTheRowsItDraws)
{
    ASSERT_TRUE(shown());
    EXPECT_EQ(tab->countCard()->value(), "2005");
    // 2004 fill-ups at £60 are £120,240, and the dearest adds £99.99.
    EXPECT_EQ(tab->totalCard()->value(), QString::fromUtf8("£120,339.99"));
    EXPECT_EQ(tab->bannerText()->text(), "1 fill-up missing mileage");
    ASSERT_EQ(tab->listModel()->rowCount(), 10);
    // Newest first: the ten rows run from S2004 down to S1995.
    EXPECT_EQ(headline(0), QString::fromUtf8("40.00 L · S2004"));
    EXPECT_EQ(headline(9), QString::fromUtf8("40.00 L · S1995"));

    ASSERT_TRUE(click(tab->showAllButton()));
    ASSERT_TRUE(shown());
    ASSERT_EQ(tab->listModel()->rowCount(), kFillUps);
    EXPECT_EQ(headline(kFillUps - 1), QString::fromUtf8("40.00 L · S0"));
    ASSERT_TRUE(chooseEntry(tab->sortPicker(), label(FuelSort::costDesc)));
    // Only S3 costs £99.99. Waiting for it at the top, not just for an up-to-date tab, keeps the
    // list from before the new order from passing. Among the equal £60 entries the oldest comes
    // first, hence S0 in the next row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->isUpToDate() && headline(0).endsWith("S3"); }, 30000));
    // Equal costs keep the log's order.
    EXPECT_EQ(headline(1), QString::fromUtf8("40.00 L · S0"));
    tab->listView()->viewport()->repaint(); // the rows on screen drawn
    // The limit is loose on purpose: room for the rows drawn in several states of the list, yet
    // far below the 2005 that reading the whole log would give.
    EXPECT_LT(held(), 100u) << "the window read the whole log";
    EXPECT_FALSE(BackgroundCollectionRead::isRead(*vehicle, Vehicle::C_fuelEntries));
}

TEST_F(LongFuelLogTest, AFillUpSavedIntoItAndAnEstimateAppliedShowOnceMade)
{
    ASSERT_TRUE(shown());
    // The tab is not empty, so the empty state's button that newEntrySheet() uses is not available
    // here.
    tab->openAddForm(); // the detail column's add button
    FuelEntrySheet *sheet = tab->editor();
    ASSERT_NE(sheet, nullptr);
    // Above the log's highest reading of 201,400, so the new fill-up fits at the newest end of the
    // log.
    typeInto(sheet->mileageField(), "300000");
    typeInto(sheet->litersField(), "38.5");
    typeInto(sheet->costField(), "57.75");
    ASSERT_TRUE(click(sheet->confirmButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->isUpToDate() && tab->countCard()->value() == "2006"; }, 30000));
    // The new entry was given no station, so a dash stands in its place. The total grows by 57.75,
    // from 120,339.99 to 120,397.74.
    EXPECT_EQ(headline(0), QString::fromUtf8("38.50 L · —"));
    EXPECT_EQ(tab->totalCard()->value(), QString::fromUtf8("£120,397.74"));

    // Planned on a worker: the fill-up without a reading lies halfway between its neighbours.
    ASSERT_TRUE(click(tab->estimateButton()));
    // The neighbours are fill-ups 999 and 1001, at 100,900 and 101,100 mi and a day away on each
    // side, so the estimate is 101,000.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->estimateConfirmation() != nullptr; }, 30000));
    EXPECT_EQ(tab->estimateConfirmation()->text(),
              "DULVO will fill in 1 entries (range 101000 mi) by interpolating dates against known fill-ups. "
              "Each estimated entry is flagged.");
    ASSERT_TRUE(answer(tab->estimateConfirmation(), "Apply"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->isUpToDate() && !tab->banner()->isVisible(); }, 30000));
    EXPECT_FALSE(errors.hasReport());
    // The result is read from the file through a second connection. That proves it was saved, and
    // it keeps this walk over all fill-ups out of the window's context, where it would spoil the
    // held() check at the end.
    StoreReadConnection stored(path);
    const Vehicle *read = storedVehicle(stored.context(), vehicle->id());
    ASSERT_NE(read, nullptr);
    int estimated = 0;
    for (const FuelEntry *f : read->fuelEntries())
        if (f->mileageEstimated()) {
            ++estimated;
            EXPECT_EQ(f->station(), "S1000");
            EXPECT_EQ(f->mileage(), 101000);
        }
    // The loop checks only entries flagged as estimated and would pass with none, so the count
    // makes sure there is exactly one.
    EXPECT_EQ(estimated, 1);
    EXPECT_LT(held(), 100u) << "the window read the whole log";
}
