// The maintenance record editor as the user meets it: its states, its sheets
// (job picker, inventory picker, new garage), the garage menu and contact
// row, the parts section, saving with a failure and a retry, and the flow
// layout.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Common/ErrorReporter.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Sheets/FlowLayout.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Sheets/JobPickerView.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Components/Sheets/GarageDetailView.h"
#include "Views/Maintenance/GaragePicker.h"
#include "Views/Maintenance/InventoryPickerView.h"
#include "Views/Maintenance/MaintenanceEditorSheet.h"
#include "Views/Maintenance/StagedPartsView.h"
#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Fields/SegmentedPicker.h"
#include "support/StoreFixture.h"
#include "support/JobPicking.h"
#include "support/PartPicking.h"
#include "support/WidgetSupport.h"
#include "support/WindowKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>

using namespace dulvo;
using dulvo::test::attachPart;
using dulvo::test::buttonNamed;
using dulvo::test::buttonShowing;
using dulvo::test::chooseFromMenu;
using dulvo::test::click;
using dulvo::test::pickJobs;
using dulvo::test::typeInto;

namespace {

// Drives the real editor sheet and its pickers with simulated mouse and keyboard input against a
// fresh SQLite store, and reads back widget texts, the sheet's draft, the model objects and, in
// one test, the database table itself. SetUp fixes locale, time and zone and creates one vehicle.
// Tests then add stock with addItem and open the editor with sheet(), which works on the same main
// context, settings and error reporter. The vehicle is kept in euros while addItem prices in
// pounds, a difference several subtotal tests rest on. The flow layout tests at the end need none
// of this state.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The expected texts are written in the British form, with a point for decimals and commas
        // for groups, as in "1,234.75", so the locale must not come from the machine.
        Clock::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        Clock::setNow(QDateTime(QDate(2024, 6, 1), QTime(10, 15), Qt::UTC));
        // The zone differs from UTC in summer, so a test can tell a stored time from a shown one:
        // 08:30 UTC in July reads 09:30 here.
        Clock::setTimeZone(QTimeZone("Europe/London"));
        defaults = std::make_unique<DefaultsStore>(dir.filePath("defaults.json"));
        // Stored before AppSettings is built over the defaults, so the setting is already there
        // when a sheet asks for the currency of a new record.
        defaults->setString("settings.defaultCurrency", "EUR");
        settings = std::make_unique<AppSettings>(*defaults);
        container = ModelContainer::open(dir.filePath("dulvo.sqlite"));
        // The 81000 km are what a new record's mileage field starts from, and what the vehicle
        // must still have after a save that failed.
        vehicle = ctx().create<Vehicle>("Fiat", "Panda", "", 2015, "", 1242, "", "", Transmission::manual,
                                        "", FuelType::petrol, 81000, MileageUnit::kilometers,
                                        Clock::now(), 0, Decimal(0), "EUR");
        ctx().save();
    }
    void TearDown() override
    {
        // The opener is set on the class, not on one widget, so it would outlive the test that set
        // it. That test's lambda holds a local list by reference, which is gone by now.
        GarageQuickContact::setUrlOpener({});
        // The clock is shared by the whole process too, so the fixed time, zone and locale are
        // dropped before another test runs.
        Clock::reset();
    }

    ModelContext &ctx() { return container->mainContext(); }

    // Puts one item, priced in pounds, into the vehicle's stock and saves at once. The price text
    // must parse, because the result is dereferenced without a check. A pack above zero is the
    // number of pieces that the row's pack button adds.
    InventoryItem *addItem(const QString &name, double stock, const char *price,
                           InventoryUnit unit = InventoryUnit::piece, double pack = 0,
                           const QString &brand = {})
    {
        auto *item = ctx().create<InventoryItem>(name, brand, "", InventoryCategory::parts, stock, unit,
                                                 *Decimal::parse(price), "GBP", Clock::now(), "", "", 0,
                                                 pack);
        // The item joins the vehicle before the save, so both the item and its link to the vehicle
        // are written together.
        vehicle->appendInventoryItem(item);
        ctx().save();
        return item;
    }

    // Without an event the sheet starts a new record, with one it edits that record. It is opened
    // with show(), which returns at once, so the test can go on to drive it, and it has to be on
    // screen for the isVisible() checks to mean anything. The caller owns it, and as a local of
    // the test it goes before the fixture's members it refers to.
    std::unique_ptr<MaintenanceEditorSheet> sheet(MaintenanceEvent *event = nullptr)
    {
        auto s = std::make_unique<MaintenanceEditorSheet>(ctx(), *settings, errors, vehicle, event);
        s->show();
        return s;
    }

    // Declared first and therefore destroyed last, after the container and the defaults store
    // whose files lie in it.
    QTemporaryDir dir;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<ModelContainer> container;
    // Passed to every sheet that sheet() makes; the failed save test reads the reported error from
    // here.
    ErrorReporter errors;
    Vehicle *vehicle = nullptr;
};

// Walks one sheet from completed work (segment 0) to an appointment (segment 1) and back, checking
// which changes are undone on the way back and which stay.
TEST_F(EditorTest, NewRecordStartsEmptyAndFollowsTheStatus)
{
    auto s = sheet();
    EXPECT_EQ(s->windowTitle(), "New Maintenance");
    EXPECT_EQ(s->confirmButton()->text(), "Save");
    // The mileage and the currency are filled in already, but such starting values don't count as
    // something to save.
    EXPECT_FALSE(s->confirmButton()->isEnabled());
    EXPECT_EQ(s->draft().currency, "EUR");
    EXPECT_EQ(s->currencyPicker()->currentText(), "EUR");
    EXPECT_EQ(s->mileageField()->value(), 81000);
    EXPECT_EQ(s->mileageUnitLabel()->text(), "km");
    EXPECT_EQ(s->performerPicker()->currentIndex(), 0);
    EXPECT_FALSE(s->isRowShown(s->timeField()));
    EXPECT_FALSE(s->isRowShown(s->garagePicker()));
    EXPECT_TRUE(s->noJobsLabel()->isVisible());
    EXPECT_EQ(s->descriptionField()->placeholderText(), "Extra notes about this job (optional)");

    // An appointment is always with a garage here: the performer moves to index 1 by itself and is
    // locked there, which in turn brings up the garage row.
    ASSERT_TRUE(test::clickSegment(s->statusPicker(), 1));
    EXPECT_EQ(s->windowTitle(), "New Garage Appointment");
    EXPECT_TRUE(s->isRowShown(s->timeField()));
    EXPECT_EQ(s->performerPicker()->currentIndex(), 1);
    EXPECT_FALSE(s->performerPicker()->isEnabled());
    EXPECT_TRUE(s->isRowShown(s->garagePicker()));
    EXPECT_EQ(s->workshopRowLabel(), "Place");
    EXPECT_EQ(s->descriptionField()->placeholderText(), "What should be done at this appointment");
    EXPECT_EQ(s->partsView()->headerLabel()->text(), "Parts planned");

    // Going back restores the title, the row label and the free choice of performer, but not the
    // earlier performer. With the garage still chosen, the workshop row is shown.
    ASSERT_TRUE(test::clickSegment(s->statusPicker(), 0));
    EXPECT_EQ(s->windowTitle(), "New Maintenance");
    EXPECT_EQ(s->performerPicker()->currentIndex(), 1); // the garage stays
    EXPECT_TRUE(s->performerPicker()->isEnabled());
    EXPECT_TRUE(s->isRowShown(s->workshopField()));
    EXPECT_EQ(s->workshopRowLabel(), "Workshop");
}

// A description of a space and a tab leaves Save off, a line break alone turns it on, and so does
// a cost without any description.
TEST_F(EditorTest, ConfirmFollowsWhatWasEntered)
{
    auto s = sheet();
    QTextEdit *description = s->descriptionField();
    // Replaces the description with what `keys` type (a paste for what no key types).
    const auto describe = [&](const std::function<void()> &keys) {
        dulvo::test::activate(description);
        // A text edit takes its mouse events in the viewport, so the click goes there. Ctrl+A then
        // selects the old text, and whatever `keys` sends replaces it.
        QTest::mouseClick(description->viewport(), Qt::LeftButton);
        QTest::keyClick(description, Qt::Key_A, Qt::ControlModifier);
        keys();
    };
    describe([&] {
        QApplication::clipboard()->setText(" \t");
        QTest::keyClick(description, Qt::Key_V, Qt::ControlModifier);
    });
    EXPECT_EQ(description->toPlainText(), " \t");
    EXPECT_FALSE(s->confirmButton()->isEnabled());
    describe([&] { QTest::keyClick(description, Qt::Key_Return); });
    EXPECT_EQ(description->toPlainText(), "\n");
    EXPECT_TRUE(s->confirmButton()->isEnabled());
    // Delete on the selected text empties the description again, so that the next check shows the
    // cost alone turning Save on.
    describe([&] { QTest::keyClick(description, Qt::Key_Delete); });
    EXPECT_EQ(description->toPlainText(), "");
    typeInto(s->costField(), "12.50");
    EXPECT_TRUE(s->confirmButton()->isEnabled());
}

// The record is made to disagree with the form on purpose: an appointment stored as done by the
// owner, a currency the picker doesn't offer and a job the catalog doesn't know.
TEST_F(EditorTest, EditingAnAppointmentShowsItsState)
{
    // 08:30 UTC on a July day, which the time field has to show as 09:30 in London.
    auto *e = ctx().create<MaintenanceEvent>(QDateTime(QDate(2024, 7, 2), QTime(8, 30), Qt::UTC), 82000,
                                             MaintenanceCategory::brakes, "Check brakes", Decimal(0), "CHF",
                                             PerformedBy::diy);
    // The status is set as its stored text, before the sheet is opened, since the title, the time
    // row and the confirm button's text all follow from it.
    e->setStatusRawValue(QStringLiteral("appointment"));
    e->setJobs({"Front brake pads replacement", "Polish the badge"});
    vehicle->appendMaintenanceEvent(e);
    ctx().save();

    auto s = sheet(e);
    EXPECT_EQ(s->windowTitle(), "Edit Appointment");
    EXPECT_EQ(s->confirmButton()->text(), "Done");
    EXPECT_TRUE(s->isRowShown(s->timeField()));
    EXPECT_EQ(s->timeField()->time(), QTime(9, 30)); // London summer time
    // The record was created with PerformedBy::diy, yet the sheet shows the garage, because the
    // appointment state decides the performer.
    EXPECT_EQ(s->performerPicker()->currentIndex(), 1);
    EXPECT_EQ(s->currencyPicker()->currentText(), "CHF"); // a code not offered is shown and kept
    EXPECT_EQ(s->draft().currency, "CHF");
    ASSERT_EQ(s->jobLabels().size(), 2);
    EXPECT_EQ(s->jobLabels()[1]->text(), "Polish the badge");
    EXPECT_EQ(s->categoryIcons().size(), 1); // the unknown job adds none
    EXPECT_EQ(s->categoryIcons()[0]->toolTip(), "Brakes");

    // The brake job was the one job with a known category. Once it is gone, the unknown job leaves
    // no icon to show and the whole row goes.
    ASSERT_TRUE(click(buttonNamed(s.get(), "Remove Front brake pads replacement")));
    EXPECT_FALSE(s->isRowShown(s->categoriesRow()));
    // The picker offers the jobs of every record once they are read (on a worker).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->jobHistory().isEmpty(); }, 10000));
    ASSERT_TRUE(pickJobs(buttonShowing(s.get(), "Add jobs from catalog"), {"Polish the badge", "Oil change"}));
    // The unknown job was picked again although the record already had it. It is kept once and in
    // its place, and the new job follows it.
    EXPECT_EQ(s->draft().selectedJobs, QStringList({"Polish the badge", "Oil change"}));
}

// The parts are in pounds and the record starts in euros, so the subtotal is first shown but not
// offered for adding, and becomes addable when the record's currency is changed.
TEST_F(EditorTest, PartsSubtotalAddsToTheCost)
{
    InventoryItem *a = addItem("Pads", 4, "2.50");
    InventoryItem *b = addItem("Disc", 4, "10");
    // A price of zero gives a subtotal of zero, for which the sheet shows no button at all.
    InventoryItem *free = addItem("Clip", 4, "0");
    auto s = sheet();
    StagedPartsView *parts = s->partsView();
    EXPECT_TRUE(parts->emptyLabel()->isVisible());
    EXPECT_FALSE(parts->subtotalRow()->isVisible());

    attachPart(parts, free);
    EXPECT_FALSE(s->isRowShown(s->subtotalButton()));
    EXPECT_TRUE(s->confirmButton()->isEnabled()); // one part alone is enough
    // Takes the free part out again, so that the pads attached next are row 0.
    ASSERT_TRUE(click(parts->rows()[0]->removeButton()));

    // An attached part starts with a quantity of 1. With the pads then set to 2, the rows come to
    // 2 × 2.50 = 5 and 1 × 10 = 10, together 15.
    attachPart(parts, a);
    attachPart(parts, b);
    QLineEdit *quantity = parts->rows()[0]->quantityField();
    typeInto(quantity, "2");
    // The parts were bought in pounds: their prices stay in pounds in a
    // record kept in euros, and their subtotal is no euro amount to add.
    EXPECT_EQ(parts->rows()[0]->subtotalLabel()->text(), QString::fromUtf8("£5.00"));
    EXPECT_EQ(parts->subtotalLabel()->text(), QString::fromUtf8("£15.00"));
    EXPECT_TRUE(s->isRowShown(s->subtotalButton()));
    EXPECT_EQ(s->subtotalButton()->text(), QString::fromUtf8("Add parts subtotal to cost (£15.00)"));
    // The button stays in view with its amount but disabled, and its tooltip gives the reason.
    EXPECT_FALSE(s->subtotalButton()->isEnabled());
    EXPECT_EQ(s->subtotalButton()->toolTip(),
              "The parts are not priced in EUR alone, so their subtotal can't be added to a cost in EUR.");

    // In pounds it can.
    QComboBox *currency = s->currencyPicker();
    // One step up from EUR has to land on GBP; the assertion after it stops the test if the
    // picker's order ever changes.
    currency->setFocus();
    QTest::keyClick(currency, Qt::Key_Up);
    ASSERT_EQ(currency->currentText(), "GBP");
    EXPECT_TRUE(s->subtotalButton()->isEnabled());
    typeInto(s->costField(), "5");
    // Clicked twice on purpose. Every click adds the subtotal to whatever the cost is by then: 5 +
    // 15 + 15 = 35.
    QTest::mouseClick(s->subtotalButton(), Qt::LeftButton);
    QTest::mouseClick(s->subtotalButton(), Qt::LeftButton);
    EXPECT_EQ(s->draft().cost, Decimal(35));
}

// The subtotal goes into the cost as it is shown, in the currency's digits.
TEST_F(EditorTest, PartsSubtotalGoesInAsShown)
{
    // At 5 litres the exact product is 5 × 9.515 = 47.575, half a penny beyond what pounds can
    // show, so the shown and the exact subtotal differ.
    InventoryItem *oil = addItem("Engine oil", 10, "9.515", InventoryUnit::liter);
    auto s = sheet();
    QComboBox *currency = s->currencyPicker();
    currency->setFocus();
    QTest::keyClick(currency, Qt::Key_Up);
    ASSERT_EQ(currency->currentText(), "GBP");
    attachPart(s->partsView(), oil);
    typeInto(s->partsView()->rows()[0]->quantityField(), "5");
    EXPECT_EQ(s->subtotalButton()->text(), QString::fromUtf8("Add parts subtotal to cost (£47.58)"));
    ASSERT_TRUE(click(s->subtotalButton()));
    // The draft takes the rounded 47.58 and not 47.575, so the cost agrees with the amount the
    // button promised.
    EXPECT_EQ(s->draft().cost, *Decimal::parse("47.58"));
    EXPECT_EQ(s->costField()->text(), "47.58");
    // With its two decimals the new cost is also a text the field itself accepts, so Save isn't
    // blocked by a value the sheet put there.
    EXPECT_TRUE(s->costField()->isAcceptable());
}

// The subtotal button works from the cost: while the cost refuses its text
// it is held back, and never adds to the start of that text.
TEST_F(EditorTest, PartsSubtotalIsHeldBackWhileTheCostRefusesItsText)
{
    // One clip costs 0.25, small enough to tell the sums apart: adding it to a misread 1234 would
    // give 1234.25, and the right result further down is 1234.75.
    InventoryItem *clip = addItem("Clip", 4, "0.25");
    auto s = sheet();
    QComboBox *currency = s->currencyPicker();
    currency->setFocus();
    QTest::keyClick(currency, Qt::Key_Up);
    ASSERT_EQ(currency->currentText(), "GBP");
    attachPart(s->partsView(), clip);
    ASSERT_TRUE(s->subtotalButton()->isEnabled());

    typeInto(s->costField(), "1234,5");
    ASSERT_EQ(s->costField()->problem(), "Use a point for decimals");
    EXPECT_FALSE(s->subtotalButton()->isEnabled());
    // The tooltip names the field as well as its problem, since the reason lies outside the
    // button's own section.
    EXPECT_EQ(s->subtotalButton()->toolTip(), "Total cost: Use a point for decimals");
    // The click helper returns false for a button that can't be clicked, so a false result is what
    // is wanted here.
    EXPECT_FALSE(click(s->subtotalButton()));
    EXPECT_EQ(s->costField()->text(), "1234,5");
    EXPECT_FALSE(s->confirmButton()->isEnabled());

    // With a text the field accepts, the button works again: 1234.5 + 0.25 = 1234.75, shown with a
    // group comma that the typed text didn't have.
    typeInto(s->costField(), "1234.5");
    ASSERT_TRUE(click(s->subtotalButton()));
    EXPECT_EQ(s->draft().cost, *Decimal::parse("1234.75"));
    EXPECT_EQ(s->costField()->text(), "1,234.75");
}

// A record kept in Bahraini dinars or yen: the cost is shown, typed, added
// to and saved in the currency's own digits, and the picker shows the code.
TEST_F(EditorTest, TheCostKeepsItsCurrencysDigits)
{
    // In each case the sum is the stored cost plus one part: 12.345 + 1.234 = 13.579 with three
    // decimals, and 1200 + 35 = 1235 with none. The typed text then tries the limit: 20.125 fits
    // dinars, 20.5 doesn't fit yen.
    const struct {
        const char *code;
        const char *stored, *shown;
        const char *price; // of one part
        const char *sum, *sumShown;
        const char *typed, *reason; // reason empty: taken
    } cases[] = {
        {"BHD", "12.345", "12.345", "1.234", "13.579", "13.579", "20.125", ""},
        {"JPY", "1200", "1,200", "35", "1235", "1,235", "20.5", "Whole numbers only"},
    };
    // Both rounds use the same vehicle, so records and parts of the first are still there in the
    // second. The trace tells which currency a failure belongs to.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        auto *e = ctx().create<MaintenanceEvent>(Clock::now(), 81000, MaintenanceCategory::other, "Service",
                                                 *Decimal::parse(c.stored), c.code, PerformedBy::diy);
        vehicle->appendMaintenanceEvent(e);
        // Built by hand because addItem prices in pounds. The part has to share the record's
        // currency, or its subtotal couldn't be added.
        auto *part = ctx().create<InventoryItem>("Filter", "", "", InventoryCategory::parts, 4, InventoryUnit::piece,
                                                 *Decimal::parse(c.price), c.code, Clock::now(), "", "", 0, 0);
        vehicle->appendInventoryItem(part);
        ctx().save();

        auto s = sheet(e);
        EXPECT_EQ(s->costField()->text(), c.shown);
        EXPECT_EQ(s->currencyPicker()->currentText(), c.code);
        attachPart(s->partsView(), part);
        EXPECT_EQ(s->subtotalButton()->text(),
                  "Add parts subtotal to cost (" + asCurrency(*Decimal::parse(c.price), c.code) + ")");
        ASSERT_TRUE(click(s->subtotalButton()));
        EXPECT_EQ(s->draft().cost, *Decimal::parse(c.sum));
        EXPECT_EQ(s->costField()->text(), c.sumShown);
        ASSERT_TRUE(click(s->confirmButton()));
        // Read from the record and not from the draft, to show that the save carried all the
        // digits over.
        EXPECT_EQ(e->cost(), *Decimal::parse(c.sum));

        // A second sheet on the saved record, so the typed text is judged in an editor that was
        // loaded from it.
        auto again = sheet(e);
        typeInto(again->costField(), c.typed);
        EXPECT_EQ(again->costField()->problem(), c.reason);
        // Compares the draft only when the text is taken; for a refused text the reason is all
        // that is checked.
        if (!*c.reason) {
            EXPECT_EQ(again->draft().cost, *Decimal::parse(c.typed));
        }
    }
}

// Follows one part through the section: no stock at all, a pack added, more than the stock, the
// same amount as a plan, and the part removed.
TEST_F(EditorTest, PartsSectionTextsAndStockCheck)
{
    // Opened before any item exists. It is closed before stock is added, so the later checks are
    // made on a sheet that found stock when it opened.
    auto empty = sheet();
    EXPECT_FALSE(empty->partsView()->addButton()->isEnabled());
    EXPECT_EQ(empty->partsView()->footerLabel()->text(),
              "No stock available. Add items in the Inventory tab first.");
    empty.reset();

    // Ten in stock and six to a pack leave room for one pack on top of the first piece, but not
    // for two.
    InventoryItem *plugs = addItem("Spark plug", 10, "3", InventoryUnit::piece, 6, "NGK");
    auto s = sheet();
    StagedPartsView *parts = s->partsView();
    EXPECT_EQ(parts->footerLabel()->text(), "Quantities are deducted from inventory when you save.");
    attachPart(parts, plugs);
    StagedUsageRow *row = parts->rows()[0];
    EXPECT_EQ(row->detailLabel()->text(), "NGK");
    EXPECT_EQ(row->stockLabel()->text(), QString::fromUtf8("Stock: 10 pz · £3.00 each"));
    EXPECT_EQ(row->packButton()->text(), "+1 pack (6 pcs)");
    ASSERT_TRUE(click(row->packButton()));
    // 1 + 6 = 7. A second pack would make 13 of the 10 in stock, so the button is disabled.
    EXPECT_EQ(row->quantityField()->text(), "7");
    EXPECT_FALSE(row->packButton()->isEnabled());
    EXPECT_FALSE(parts->addButton()->isEnabled()); // the only item is staged

    // One more than the stock. It blocks Save for completed work, and the same quantity passes
    // once the record is an appointment.
    typeInto(row->quantityField(), "11");
    EXPECT_FALSE(s->confirmButton()->isEnabled());
    ASSERT_TRUE(test::clickSegment(s->statusPicker(), 1));
    EXPECT_TRUE(s->confirmButton()->isEnabled()); // planned parts are not held to stock
    EXPECT_EQ(parts->footerLabel()->text(),
              "Planned parts are not deducted from inventory until this appointment is marked "
              "completed and paid.");

    // The row may be destroyed from here on, so `row` isn't used again.
    ASSERT_TRUE(click(row->removeButton()));
    // Lets whatever the removal left in the event queue run before the section's visibility is
    // checked.
    QApplication::processEvents();
    EXPECT_TRUE(parts->emptyLabel()->isVisible());
    EXPECT_FALSE(parts->subtotalRow()->isVisible());
    EXPECT_TRUE(parts->addButton()->isEnabled());
}

// A planned part is held to the bound of every quantity, as a used one is,
// and named when refused; what is stored is what was typed.
TEST_F(EditorTest, AnAppointmentsPartQuantityIsBounded)
{
    // Reads the table directly and not through the model objects, so it shows what reached the
    // store. If the query can't be prepared it returns "?", which equals no expected list and so
    // can't pass for "nothing stored".
    const auto storedQuantities = [this] {
        QStringList out;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(container->nativeHandle(), "SELECT quantityUsed FROM InventoryUsage", -1, &st,
                               nullptr) != SQLITE_OK)
            return QStringList{"?"};
        // Format 'f' without decimals is needed because the default would write a million as
        // "1e+06".
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::number(sqlite3_column_double(st, 0), 'f', 0);
        // The statement is released before the sheet writes again through the same container.
        sqlite3_finalize(st);
        return out;
    };
    struct Case {
        const char *typed;
        const char *problem; // the footer's; "" when Save stores
    };
    // The case that stores comes last: the refused ones check that the table is empty, which would
    // fail after a successful save.
    const Case cases[] = {
        {"2,000,000", "Quantity of Spark plug: At most 1,000,000"},
        {"", "Quantity of Spark plug: Enter a value"},
        {"0", "Quantity of Spark plug: Enter a quantity above zero"},
        {"1,000,000", ""},
    };
    // With 10 in stock, the accepted million shows that a planned quantity is held to the general
    // bound and not to the stock.
    InventoryItem *plugs = addItem("Spark plug", 10, "3");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        auto s = sheet();
        ASSERT_TRUE(test::clickSegment(s->statusPicker(), 1));
        attachPart(s->partsView(), plugs);
        QuantityField *quantity = s->partsView()->rows()[0]->quantityField();
        typeInto(quantity, QString::fromUtf8(c.typed));
        // The field keeps what was typed even when it refuses it, so the user can correct the
        // text.
        EXPECT_EQ(quantity->text(), QString::fromUtf8(c.typed));
        auto *footer = s->findChild<FormFooter *>();
        ASSERT_TRUE(footer);
        // A refused quantity has to show its reason in the footer and disable Save; the rest of
        // the loop body is for the quantity that is accepted.
        if (*c.problem) {
            EXPECT_EQ(footer->problem(), QString::fromUtf8(c.problem));
            EXPECT_FALSE(s->confirmButton()->isEnabled());
            // Sent straight to the disabled button, to show that even a click on it writes
            // nothing.
            QTest::mouseClick(s->confirmButton(), Qt::LeftButton);
            EXPECT_EQ(storedQuantities(), QStringList()) << "nothing is stored";
            continue;
        }
        ASSERT_TRUE(click(s->confirmButton()));
        EXPECT_EQ(storedQuantities(), QStringList{"1000000"});
        EXPECT_EQ(plugs->quantity(), 10); // planned, not taken from stock
    }
}

// A used part's quantity that is no amount to take is refused with the
// part's name and the reason that fits it.
TEST_F(EditorTest, AUsedPartsQuantityIsRefusedForWhatItIs)
{
    struct Case {
        const char *typed;
        const char *problem;
    };
    // Each text fails for a different reason, and the message has to be the fitting one. 11 is
    // just one above the stock, and in "1,23" the comma can't be a group separator, so the advice
    // is about the decimal point.
    const Case cases[] = {
        {"0", "Quantity of Spark plug: Enter a quantity above zero"},
        {"", "Quantity of Spark plug: Enter a value"},
        {"11", "Quantity of Spark plug: More than the 10 pz in stock"},
        {"1,23", "Quantity of Spark plug: Use a point for decimals"},
    };
    InventoryItem *plugs = addItem("Spark plug", 10, "3");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        auto s = sheet();
        attachPart(s->partsView(), plugs);
        typeInto(s->partsView()->rows()[0]->quantityField(), QString::fromUtf8(c.typed));
        // The footer has no accessor on the sheet and is looked up by type. The assertion comes
        // first because the pointer is used right after it.
        auto *footer = s->findChild<FormFooter *>();
        ASSERT_TRUE(footer);
        EXPECT_EQ(footer->problem(), QString::fromUtf8(c.problem));
        EXPECT_FALSE(s->confirmButton()->isEnabled());
    }
}

// The figures worked out from a part's quantity show "—" while its text is
// refused, and come back once it is taken.
TEST_F(EditorTest, FiguresFromARefusedQuantityAreUnknown)
{
    // 5000 litres in stock leave room for the 1,234.5 typed below, so the format of the text is
    // the one thing that can be wrong with it.
    InventoryItem *oil = addItem("Oil", 5000, "17", InventoryUnit::liter);
    auto s = sheet();
    StagedPartsView *parts = s->partsView();
    attachPart(parts, oil);
    StagedUsageRow *row = parts->rows()[0];
    const QString dash = QString::fromUtf8("\u2014");

    // Read up to the comma, this would be 1234 litres and £20,978.00, a believable but wrong
    // figure. The dash has to reach the row, the section's subtotal and the button's text alike.
    typeInto(row->quantityField(), "1234,5");
    EXPECT_EQ(row->quantityField()->text(), "1234,5");
    EXPECT_EQ(row->subtotalLabel()->text(), dash);
    EXPECT_EQ(parts->subtotalLabel()->text(), dash);
    EXPECT_EQ(s->subtotalButton()->text(), QString::fromUtf8("Add parts subtotal to cost (\u2014)"));
    EXPECT_FALSE(s->subtotalButton()->isEnabled());

    // Here the comma separates thousands, so the text is accepted: 1234.5 × 17 = 20986.5.
    typeInto(row->quantityField(), "1,234.5");
    EXPECT_EQ(row->subtotalLabel()->text(), QString::fromUtf8("£20,986.50"));
    EXPECT_EQ(parts->subtotalLabel()->text(), QString::fromUtf8("£20,986.50"));
}

// The quantity field shows the widest quantity it takes whole, refused or
// not, and keeps its place in the row whatever the unit or the subtotal
// beside it shows.
TEST_F(EditorTest, PartRowsKeepTheirColumns)
{
    // The stock equals the largest quantity allowed, and the odd price makes the subtotal grow
    // from £11,111.04 for 9 pieces to more than a billion pounds, which would push the field aside
    // if the columns weren't fixed.
    InventoryItem *pads = addItem("Pads", 1000000, "1234.56");
    InventoryItem *oil = addItem("Oil", 1000000, "0.5", InventoryUnit::milliliter);
    auto s = sheet();
    // Sets the width once, so that any later shift comes from the row's contents and not from the
    // sheet growing.
    s->resize(900, s->height());
    StagedPartsView *parts = s->partsView();
    attachPart(parts, pads);
    attachPart(parts, oil);
    QuantityField *first = parts->rows()[0]->quantityField();
    QuantityField *second = parts->rows()[1]->quantityField();
    // Where a widget is once the layouts have taken in what changed.
    const auto x = [&](QWidget *w) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Measured from the sheet's left edge, so fields in different rows can be compared
        // directly.
        return w->mapTo(s.get(), QPoint()).x();
    };
    const int at = x(first);
    EXPECT_EQ(x(second), at) << "units of different widths";

    // A text shown whole: its cursor travels the text's width from its start
    // to its end, both within the field (a text too wide scrolls, and the
    // field scrolls as it paints).
    const auto shownWhole = [](QLineEdit *field) {
        const auto cursorAt = [field](Qt::Key key) {
            QTest::keyClick(field, key);
            field->repaint();
            return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        };
        field->setFocus();
        // End is tried before Home, so the field is left scrolled to its start. In a text too wide
        // for the field the scrolling would bring the two cursor positions closer together than
        // the text is wide.
        const int end = cursorAt(Qt::Key_End);
        const int start = cursorAt(Qt::Key_Home);
        return start >= 0 && end < field->width()
            && end - start == field->fontMetrics().horizontalAdvance(field->text());
    };
    // Runs from the narrowest text to the largest allowed quantity and one beyond it. The last is
    // refused, so the subtotal shrinks to a dash, and still neither field may move.
    for (const char *typed : {"9", "999,999.99", "1,000,000", "1,000,001"}) {
        SCOPED_TRACE(typed);
        typeInto(first, typed);
        EXPECT_EQ(first->text(), typed);
        EXPECT_TRUE(shownWhole(first));
        EXPECT_EQ(x(first), at) << parts->rows()[0]->subtotalLabel()->text().toStdString();
        EXPECT_EQ(x(second), at);
    }
}

// Tab goes from a part row on to the section's add button and then to the
// total cost, and Shift+Tab back the same way.
TEST_F(EditorTest, TabRunsThroughThePartRowsInTheirPlace)
{
    InventoryItem *pads = addItem("Pads", 4, "20");
    // A second item that isn't staged keeps the add button enabled. With the pads alone it would
    // be disabled, and Tab would pass over it.
    addItem("Disc", 4, "10");
    auto s = sheet();
    StagedPartsView *parts = s->partsView();
    attachPart(parts, pads);
    StagedUsageRow *row = parts->rows()[0];
    ASSERT_TRUE(click(row->quantityField()));
    // Focus arrives only when the window is active, which can take a moment, and the Tab count
    // below starts from this field.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->quantityField()->hasFocus(); }, 5000));

    test::WindowKeys keys(s.get());
    // The part is in pounds and the record in euros, so the subtotal button is disabled and is no
    // stop on the way to the cost.
    const std::vector<QWidget *> forward = {row->removeButton(), parts->addButton(), s->costField()};
    for (QWidget *next : forward) {
        keys.tab();
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
    // The casts give all the entries one pointer type, without which the loop couldn't deduce the
    // type of the braced list.
    for (QWidget *back : {static_cast<QWidget *>(parts->addButton()), static_cast<QWidget *>(row->removeButton()),
                          static_cast<QWidget *>(row->quantityField())}) {
        keys.backtab();
        EXPECT_EQ(QApplication::focusWidget(), back) << back->metaObject()->className();
    }
}

// The picker is used on its own here, without a sheet; the callback counts its calls, so a second
// pick would be noticed even if it gave the same item.
TEST_F(EditorTest, InventoryPickerSearchesAndPicksOnce)
{
    InventoryItem *filter = addItem("Air filter", 3, "0.25", InventoryUnit::piece, 0, "Bosch");
    InventoryItem *oil = addItem("Engine oil", 4.5, "12.5", InventoryUnit::liter, 0, "Castrol");
    int picks = 0;
    InventoryItem *picked = nullptr;
    InventoryPickerView picker({filter, oil}, [&](InventoryItem *i) { ++picks; picked = i; });
    picker.show();

    // A row reads as it shows: the name, brand and stock, the unit price.
    QAbstractItemModel *rows = picker.list()->model();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->index(0, 0).data().toString(), QString::fromUtf8("Air filter\nBosch · 3.00 pz in stock\n£0.25"));

    // Searching ignores case, finds the brand as well as the name and takes a lone space as no
    // search. The empty text comes after "xyz" to show that the list recovers from having no
    // matches.
    struct Case { const char *search; std::vector<InventoryItem *> shown; };
    for (const Case &c : {Case{"FILTER", {filter}}, Case{"castrol", {oil}}, Case{" ", {filter, oil}},
                          Case{"xyz", {}}, Case{"", {filter, oil}}}) {
        typeInto(picker.searchField(), c.search);
        EXPECT_EQ(picker.filtered(), c.shown) << c.search;
        EXPECT_EQ(picker.emptyState()->isVisible(), c.shown.empty()) << c.search;
    }

    // A double click: the first click picks, the activation after it does not again.
    test::doubleClick(picker.list()->viewport(), picker.list()->visualRect(rows->index(1, 0)).center());
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(picked, oil);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
}

// Moves between the search and the list with the arrow keys and picks with Return, without
// touching the mouse.
TEST_F(EditorTest, InventoryPickerFromTheKeyboard)
{
    InventoryItem *filter = addItem("Air filter", 3, "0.25", InventoryUnit::piece, 0, "Bosch");
    InventoryItem *oil = addItem("Engine oil", 4.5, "12.5", InventoryUnit::liter, 0, "Castrol");
    InventoryItem *picked = nullptr;
    InventoryPickerView picker({filter, oil}, [&](InventoryItem *i) { picked = i; });
    picker.show();
    // The keys go to whatever has the focus in the active window, so the test can't begin before
    // the picker is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    ASSERT_TRUE(picker.searchField()->hasFocus());
    test::WindowKeys keys(&picker);

    keys.key(Qt::Key_Down);
    EXPECT_TRUE(picker.list()->hasFocus());
    EXPECT_EQ(picker.list()->currentIndex().row(), 0);
    // Up from the first row leaves the list, so the search can be reached again without Tab.
    keys.key(Qt::Key_Up);
    EXPECT_TRUE(picker.searchField()->hasFocus());
    // The first Down enters the list on row 0 and the second moves to row 1, the oil.
    keys.key(Qt::Key_Down);
    keys.key(Qt::Key_Down);
    EXPECT_EQ(picker.list()->currentIndex().row(), 1);
    keys.key(Qt::Key_Return);
    EXPECT_EQ(picked, oil);
    EXPECT_EQ(picker.result(), QDialog::Accepted);

    // Return in the search picks the one row it leaves.
    picked = nullptr;
    // A new picker is needed because the first was closed by its pick.
    InventoryPickerView again({filter, oil}, [&](InventoryItem *i) { picked = i; });
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
    test::WindowKeys keysAgain(&again);
    // Nothing is clicked first: the search has the focus from the start, so typing filters at
    // once, here by the brand.
    keysAgain.type("bosch");
    ASSERT_EQ(again.list()->model()->rowCount(), 1);
    keysAgain.key(Qt::Key_Return);
    EXPECT_EQ(picked, filter);
    EXPECT_EQ(again.result(), QDialog::Accepted);
}

// Ticks a row that is also highlighted and looks at the pixels of its icon, since a tick in the
// highlight's own color would be there but not be seen.
TEST_F(EditorTest, TheHighlightedJobRowShowsItsTick)
{
    JobPickerView picker(std::nullopt, {}, [](const QStringList &) {});
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    test::WindowKeys keys(&picker);
    keys.key(Qt::Key_Down);
    // The space is sent with its text, as a real key press has it, so it would end up in the
    // search if the list didn't have the focus.
    keys.key(Qt::Key_Space, Qt::NoModifier, " ");
    ASSERT_EQ(picker.selected().size(), 1);
    QListWidgetItem *row = picker.list()->currentItem();
    ASSERT_TRUE(row && row->isSelected());
    // Drawn on the highlight, the tick's pixels stand out from it.
    const QColor highlight = picker.palette().color(QPalette::Highlight);
    // The icon is asked for its Selected variant at the list's own size, because the row is
    // selected.
    const QImage tick = row->icon().pixmap(picker.list()->iconSize(), QIcon::Selected).toImage();
    int shown = 0;
    for (int y = 0; y < tick.height(); ++y)
        for (int x = 0; x < tick.width(); ++x) {
            const QColor c = tick.pixelColor(x, y);
            // Counts pixels that are at least half opaque and differ from the highlight by more
            // than 60 of 255 steps of lightness, which leaves out the faint edges of the drawing.
            if (c.alpha() > 128 && std::abs(c.lightness() - highlight.lightness()) > 60)
                ++shown;
        }
    EXPECT_GT(shown, 0);
}

// Ticks belong to the picker and not to the visible list: they have to survive a change of scope
// and of search, and be handed over in the order they were made.
TEST_F(EditorTest, JobPickerKeepsTicksAcrossScopes)
{
    QStringList added;
    int calls = 0;
    JobPickerView picker(std::nullopt, {"Wash", "Oil change"}, [&](const QStringList &jobs) {
        added = jobs;
        ++calls;
    });
    picker.show();
    // Without a category there is no Category segment, so here 0 is All and 1 is Recent.
    EXPECT_EQ(picker.scopePicker()->titles(), QStringList({"All", "Recent"}));
    EXPECT_EQ(picker.scope(), JobPickerView::Scope::all);
    EXPECT_FALSE(picker.addButton()->isEnabled());
    EXPECT_FALSE(picker.footer()->isVisible());

    // Pasted because it contains a tab. The blanks around the word and its capitals must not
    // affect the result.
    test::pasteInto(picker.searchField(), "  BRAKE\t");
    const QStringList brakes = picker.filtered();
    EXPECT_TRUE(brakes.contains("Brake fluid flush"));
    EXPECT_TRUE(brakes.contains("Front brake pads replacement"));
    for (const QString &job : brakes)
        EXPECT_TRUE(job.contains("brake", Qt::CaseInsensitive));
    const QString a = brakes.first();
    ASSERT_TRUE(test::clickRow(picker.list(), a));
    ASSERT_TRUE(test::clickSegment(picker.scopePicker(), 1));
    // The search was left at the brake text, which would hide "Wash" in the Recent list.
    typeInto(picker.searchField(), "");
    ASSERT_TRUE(test::clickRow(picker.list(), "Wash"));
    ASSERT_TRUE(test::clickSegment(picker.scopePicker(), 0));
    typeInto(picker.searchField(), "brake");
    // The two clicks untick the job and tick it again, which moves it behind "Wash". Had the first
    // tick kept its place, the order handed over would begin with the brake job.
    ASSERT_TRUE(test::clickRow(picker.list(), a));
    ASSERT_TRUE(test::clickRow(picker.list(), a));

    ASSERT_TRUE(test::clickSegment(picker.scopePicker(), 1));
    EXPECT_EQ(picker.scope(), JobPickerView::Scope::history);
    typeInto(picker.searchField(), "");
    // Recent keeps the order in which the history was passed in; it isn't sorted.
    EXPECT_EQ(picker.filtered(), QStringList({"Wash", "Oil change"}));
    EXPECT_EQ(picker.footerLabel()->text(), "2 selected"); // `a` is not listed here but counts

    ASSERT_TRUE(click(picker.addButton()));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(added, QStringList({"Wash", a}));
    EXPECT_EQ(picker.result(), QDialog::Accepted);
}

// With a category the picker has three scopes and opens on the category's own jobs, so Recent is
// segment 2 here and All is segment 1.
TEST_F(EditorTest, JobPickerScopesAndEmptyStates)
{
    // The history is empty, to reach the empty Recent scope. The callback is empty as well, since
    // this test doesn't press the add button.
    JobPickerView withCategory(MaintenanceCategory::brakes, {}, {});
    withCategory.show();
    EXPECT_EQ(withCategory.scopePicker()->titles(), QStringList({"Category", "All", "Recent"}));
    EXPECT_EQ(withCategory.filtered(), MaintenanceJobCatalog::jobs(MaintenanceCategory::brakes));
    typeInto(withCategory.searchField(), "no such job");
    EXPECT_TRUE(withCategory.emptyState()->isVisible());
    EXPECT_EQ(withCategory.emptyState()->title(), "No matches");
    typeInto(withCategory.searchField(), "");
    ASSERT_TRUE(test::clickSegment(withCategory.scopePicker(), 2));
    // An empty scope has its own title: nothing was searched, so "No matches" would mislead.
    EXPECT_EQ(withCategory.emptyState()->title(), "No history yet");
    EXPECT_TRUE(withCategory.scopePicker()->isEnabled()) << "an empty Recent scope is no trap";
    ASSERT_TRUE(test::clickSegment(withCategory.scopePicker(), 1));
    EXPECT_EQ(withCategory.scope(), JobPickerView::Scope::all);

    // The first tick brings up the footer with its clear button; clearing hides it and disables
    // the add button again.
    ASSERT_TRUE(test::clickRow(withCategory.list(), MaintenanceJobCatalog::all().first()));
    EXPECT_TRUE(withCategory.footer()->isVisible());
    ASSERT_TRUE(click(withCategory.clearButton()));
    EXPECT_FALSE(withCategory.footer()->isVisible());
    EXPECT_FALSE(withCategory.addButton()->isEnabled());
}

// The job picker from the keyboard alone: Down from the search enters the
// list, Space ticks the current row, Return adds; Up from the first row
// goes back to the search.
TEST_F(EditorTest, JobPickerFromTheKeyboard)
{
    QStringList added;
    JobPickerView picker(std::nullopt, {}, [&](const QStringList &jobs) { added = jobs; });
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&picker));
    ASSERT_TRUE(picker.searchField()->hasFocus());
    test::WindowKeys keys(&picker);
    keys.type("brake");
    const QStringList brakes = picker.filtered();
    // The test goes on to tick the second match, brakes[1], which has to exist.
    ASSERT_GE(brakes.size(), 2);

    keys.key(Qt::Key_Down);
    EXPECT_TRUE(picker.list()->hasFocus());
    EXPECT_EQ(picker.list()->currentIndex().row(), 0);
    keys.key(Qt::Key_Up);
    EXPECT_TRUE(picker.searchField()->hasFocus());
    // Again one Down to enter the list and one to reach row 1.
    keys.key(Qt::Key_Down);
    keys.key(Qt::Key_Down);
    EXPECT_EQ(picker.list()->currentIndex().row(), 1);
    keys.key(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(picker.selected(), QStringList{brakes[1]});
    EXPECT_EQ(picker.search(), "brake") << "Space ticks, it types nothing";
    // Return in the list hands over the ticked jobs and closes the picker; the focus needn't go to
    // the add button.
    keys.key(Qt::Key_Return);
    EXPECT_EQ(added, QStringList{brakes[1]});
    EXPECT_EQ(picker.result(), QDialog::Accepted);

    // With nothing ticked, Return adds the current row.
    added.clear();
    JobPickerView again(std::nullopt, {}, [&](const QStringList &jobs) { added = jobs; });
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
    test::WindowKeys keysAgain(&again);
    // Nothing is typed this time, so the first row is the first job of the whole catalog.
    keysAgain.key(Qt::Key_Down);
    keysAgain.key(Qt::Key_Return);
    EXPECT_EQ(added, QStringList{MaintenanceJobCatalog::all().first()});
    EXPECT_EQ(again.result(), QDialog::Accepted);
}

// Discard, chosen by its mnemonic, closes the sheet, and the focus is back
// where it was before the sheet opened, even when the window manager hands
// it to nothing as the sheet goes: typing reaches the window at once.
TEST_F(EditorTest, DiscardGivesTheFocusBackToWhatHadIt)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    layout->addWidget(field);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(click(field));
    // The sheet has to find the field focused when it opens, because that is the widget the focus
    // must come back to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 5000));

    // Built by hand and not with sheet(): it needs the window as its parent, and it deletes itself
    // on closing, which an owning pointer would do a second time.
    auto *s = new MaintenanceEditorSheet(ctx(), *settings, errors, vehicle, nullptr, &window);
    s->setAttribute(Qt::WA_DeleteOnClose);
    // Becomes null when the sheet is destroyed, which is how the test learns that it has really
    // gone.
    QPointer<QDialog> alive(s);
    s->open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s));
    // An entered cost makes the sheet hold a change, so Escape asks before closing.
    typeInto(s->costField(), "5");
    test::WindowKeys(s).key(Qt::Key_Escape);
    QMessageBox *question = nullptr;
    // Waits until the question is both open and active. A mnemonic sent earlier wouldn't reach it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        return question && question->isActiveWindow();
    }, 5000));
    test::WindowKeys(question).key(Qt::Key_D, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alive; }, 5000));

    // Tells Qt that no window is active, as a window manager may do when the sheet goes. The
    // window has to become active again by itself, with the focus in the field.
    QWindowSystemInterface::handleWindowActivated(nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow() && QApplication::focusWidget() == field; },
                                5000));
    // Sent to the window without a click, so the letter arrives in the field only if the focus is
    // really there.
    test::WindowKeys(&window).type("n");
    EXPECT_EQ(field->text(), "n");
}

// Follows one garage from the book into the record and out again: chosen from the menu, contacted,
// removed from the book and at last replaced by typed text.
TEST_F(EditorTest, GarageMenuAndQuickContact)
{
    auto s = sheet();
    ASSERT_TRUE(test::clickSegment(s->performerPicker(), 1));
    GaragePicker *picker = s->garagePicker();
    // Writes the menu as a list of texts, read anew at each call. Any icon counts as "✓", so the
    // entry for adding a garage carries the mark too, by its own icon and not because it is
    // chosen.
    auto entries = [&] {
        QStringList out;
        for (QAction *a : picker->garageMenu()->actions())
            out << (a->isSeparator() ? QStringLiteral("--") : a->text() + (a->icon().isNull() ? "" : " ✓"));
        return out;
    };
    EXPECT_EQ(entries(), QStringList({"None (type below) ✓", "--", QString::fromUtf8("Add new garage… ✓")}));
    EXPECT_EQ(picker->labelText(), "None");

    Garage smith;
    smith.name = "Smith & Sons";
    smith.phone = "+44 (0)1632 960 123";
    smith.website = "smith.example";
    // A garage without a name, which the menu lists as "Untitled garage".
    Garage blank;
    settings->setGarages({smith, blank});
    // Typed first to show that choosing a garage replaces the workshop name entered by hand.
    typeInto(s->workshopField()->lineEdit(), "Typed");
    ASSERT_TRUE(chooseFromMenu(picker, "Smith & Sons"));
    EXPECT_EQ(s->draft().workshopName, "Smith & Sons");
    EXPECT_EQ(picker->labelText(), "Smith & Sons");
    // A single ampersand in a button's text marks a mnemonic and wouldn't be seen, so it is
    // doubled there; labelText() gives the plain name.
    EXPECT_EQ(picker->text(), "Smith && Sons");
    EXPECT_FALSE(s->isRowShown(s->workshopField()));
    ASSERT_TRUE(s->isRowShown(s->quickContact()));
    GarageQuickContact *contact = s->quickContact();
    // The garage has no email address, so that button alone is hidden.
    EXPECT_FALSE(contact->phoneButton()->isHidden());
    EXPECT_TRUE(contact->emailButton()->isHidden());
    EXPECT_FALSE(contact->websiteButton()->isHidden());

    QList<QUrl> opened;
    // Catches the links in a list, so that no phone or browser program is started by the test.
    GarageQuickContact::setUrlOpener([&](const QUrl &url) { opened << url; });
    ASSERT_TRUE(click(contact->phoneButton()));
    ASSERT_TRUE(click(contact->websiteButton()));
    // Spaces and brackets are dropped from the phone number and the plus is kept; a website
    // without a scheme gets https.
    EXPECT_EQ(opened, QList<QUrl>({QUrl("tel:+4401632960123"), QUrl("https://smith.example")}));

    // The garage leaves the book: no contact row, no tick anywhere.
    settings->setGarages({blank});
    EXPECT_EQ(picker->labelText(), "None");
    EXPECT_FALSE(s->isRowShown(s->quickContact()));
    // The workshop field doesn't come back by itself when the garage leaves the book; that takes
    // the choice of None, made below.
    EXPECT_FALSE(s->isRowShown(s->workshopField()));
    EXPECT_EQ(entries(), QStringList({"None (type below)", "--", "Untitled garage", "--",
                                      QString::fromUtf8("Add new garage… ✓")}));

    ASSERT_TRUE(chooseFromMenu(picker, "None (type below)"));
    // The name outlives the link: the draft keeps it as plain text, and the field that now appears
    // is filled with it.
    EXPECT_EQ(s->draft().workshopName, "Smith & Sons");
    EXPECT_TRUE(s->isRowShown(s->workshopField()));
    EXPECT_EQ(s->workshopField()->text(), "Smith & Sons");
}

TEST_F(EditorTest, NewGarageJoinsTheBookAndIsLinked)
{
    auto s = sheet();
    ASSERT_TRUE(test::clickSegment(s->statusPicker(), 1));
    ASSERT_TRUE(chooseFromMenu(s->garagePicker(), QString::fromUtf8("Add new garage…")));
    // The editor for the new garage opens as a child of the sheet, so it is found there once the
    // menu entry has been chosen.
    auto *editor = s->findChild<GarageDetailView *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isNew());
    typeInto(editor->nameField(), "Corner Garage");
    ASSERT_TRUE(click(editor->saveButton()));

    ASSERT_EQ(settings->garages().size(), 1);
    EXPECT_EQ(settings->garages()[0].name, "Corner Garage");
    // The record is linked by the garage's id and takes over its name as well, so no second choice
    // in the menu is needed.
    EXPECT_EQ(s->draft().garageID, settings->garages()[0].id);
    EXPECT_EQ(s->draft().workshopName, "Corner Garage");
    EXPECT_TRUE(s->isRowShown(s->quickContact()));
    EXPECT_FALSE(s->isRowShown(s->workshopField()));
}

// A failed save must change nothing, neither in the store nor in the objects in memory, or the
// retry would take the parts from stock twice.
TEST_F(EditorTest, FailedSaveStaysOpenAndRetryAppliesOnce)
{
    InventoryItem *pads = addItem("Pads", 4, "20");
    auto s = sheet();
    ASSERT_TRUE(pickJobs(buttonShowing(s.get(), "Add jobs from catalog"), {"Front brake pads replacement"}));
    attachPart(s->partsView(), pads);
    typeInto(s->mileageField(), "82,500");

    // From here until allow(), writes to the record's table fail with the message checked below.
    test::WriteFailure refuse(*container, "MaintenanceEvent");
    ASSERT_TRUE(click(s->confirmButton()));
    ASSERT_TRUE(errors.current().has_value());
    EXPECT_EQ(errors.current()->action, "save maintenance record");
    EXPECT_TRUE(errors.current()->message.contains("disk says no"));
    EXPECT_TRUE(s->isVisible());
    EXPECT_NE(s->result(), QDialog::Accepted);
    // Stock and mileage are changed by the same save, so both have to be back at their old values
    // although it was the record that failed.
    EXPECT_DOUBLE_EQ(pads->quantity(), 4);
    EXPECT_EQ(vehicle->mileage(), 81000);
    // The entered part and job are still in the sheet, so the user can retry without entering them
    // again.
    EXPECT_EQ(s->partsView()->rows().size(), 1);
    EXPECT_EQ(s->jobLabels().size(), 1);

    refuse.allow();
    ASSERT_TRUE(click(s->confirmButton()));
    EXPECT_EQ(s->result(), QDialog::Accepted);
    EXPECT_FALSE(s->isVisible());
    // The failed attempt must leave no record behind; a leftover would make this 2.
    EXPECT_EQ(ctx().fetchCount<MaintenanceEvent>(), 1);
    // One piece is taken once: 4 − 1 = 3. A first attempt that was kept would show here as 2.
    EXPECT_DOUBLE_EQ(pads->quantity(), 3);
    EXPECT_EQ(vehicle->mileage(), 82500);
    // No category was chosen in the sheet; it comes from the brake job.
    EXPECT_EQ(vehicle->maintenanceEvents().at(0)->category(), MaintenanceCategory::brakes);
}

// The sheet is opened before the record exists, so the suggestions have to reach an editor that is
// already open.
TEST_F(EditorTest, SuggestionsFollowTheStore)
{
    auto s = sheet();
    EXPECT_TRUE(s->workshopSuggestions().isEmpty());
    // A vehicle other than the sheet's, which shows that suggestions are drawn from the whole
    // store.
    auto *other = ctx().create<Vehicle>();
    auto *e = ctx().create<MaintenanceEvent>(Clock::now(), 0, MaintenanceCategory::other, "Oil change",
                                             Decimal(0), "GBP", PerformedBy::garage);
    e->setWorkshopName("ATS Euromaster");
    other->appendMaintenanceEvent(e);
    ctx().save();
    // Made on a worker after the change signal, then offered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->workshopField()->suggestions().isEmpty(); }, 10000));
    EXPECT_EQ(s->workshopField()->suggestions(), QStringList({"ATS Euromaster"}));
    // Read without waiting again, so the job history has to arrive no later than the workshop
    // suggestions.
    EXPECT_EQ(s->jobHistory(), QStringList({"Oil change"}));
}

// ---- flow layout ------------------------------------------------------------------------

TEST(FlowLayoutTest, RowBreaking)
{
    // Gives the item sizes and a width, and expects the indices in each row and the total size. No
    // width means no limit.
    struct Case {
        const char *name;
        std::vector<QSize> sizes;
        std::optional<int> width;
        std::vector<std::vector<int>> rows; // indices per row
        QSize size;
    };
    // With gaps of 6, 50 + 6 + 60 = 116 fits into 120, and a further 6 + 40 would make 162, so the
    // third item starts a new row. 50 + 6 + 64 = 120 still fits. An item wider than the limit gets
    // a row of its own, and the reported width is cut to the limit. Without items the result is
    // one empty row, not none.
    const Case cases[] = {
        {"nothing", {}, 100, {{}}, {0, 0}},
        {"nothing, no width", {}, std::nullopt, {{}}, {0, 0}},
        {"no width: one row", {{50, 10}, {60, 20}, {40, 15}}, std::nullopt, {{0, 1, 2}}, {162, 20}},
        {"breaks after 116", {{50, 10}, {60, 20}, {40, 15}}, 120, {{0, 1}, {2}}, {116, 20 + 6 + 15}},
        {"exact fit stays", {{50, 10}, {64, 10}}, 120, {{0, 1}}, {120, 10}},
        {"too wide sits alone", {{30, 10}, {200, 12}, {30, 10}}, 100, {{0}, {1}, {2}}, {100, 10 + 12 + 10 + 12}},
        {"too wide first", {{200, 12}, {30, 10}}, 100, {{0}, {1}}, {100, 12 + 6 + 10}},
        {"zero width", {{10, 5}, {10, 5}}, 0, {{0}, {1}}, {0, 16}},
    };
    for (const Case &c : cases) {
        const auto rows = FlowLayout::arrange(c.sizes, 6, c.width);
        std::vector<std::vector<int>> got;
        for (const auto &row : rows) {
            // Starts a list for the row even if it has no entries, so an empty row is compared as
            // one.
            got.emplace_back();
            for (const auto &e : row.entries)
                got.back().push_back(e.index);
        }
        EXPECT_EQ(got, c.rows) << c.name;
        EXPECT_EQ(FlowLayout::sizeThatFits(c.sizes, 6, 6, c.width), c.size) << c.name;
    }
}

// Uses the sizes of the "breaks after 116" case on real widgets, so placing and measuring are held
// to the same numbers.
TEST(FlowLayoutTest, PlacesItemsLikeItMeasures)
{
    QWidget host;
    auto *flow = new FlowLayout(6, 6, &host);
    const QList<QSize> sizes = {{50, 10}, {60, 20}, {40, 15}};
    QList<QWidget *> chips;
    for (QSize size : sizes) {
        auto *chip = new QWidget(&host);
        chip->setFixedSize(size);
        flow->addWidget(chip);
        chips << chip;
    }
    // A hidden widget must take no room. Counted, it would widen the one-row size from 162 to 198
    // and raise its height from 20 to 30.
    auto *hidden = new QWidget(&host);
    hidden->setFixedSize(30, 30);
    flow->addWidget(hidden);
    hidden->hide();

    // The geometry is set directly, so the host needn't be shown and no event loop has to run.
    flow->setGeometry(QRect(0, 0, 120, 100));
    EXPECT_EQ(chips[0]->geometry(), QRect(0, 0, 50, 10));
    EXPECT_EQ(chips[1]->geometry(), QRect(56, 0, 60, 20)); // shares the row's top
    // The second row starts below the tallest item of the first: 20 + 6 = 26. The height for this
    // width is then 26 + 15 = 41.
    EXPECT_EQ(chips[2]->geometry(), QRect(0, 26, 40, 15));
    EXPECT_EQ(flow->heightForWidth(120), 41);
    // The size hint knows no width and therefore measures everything in one row: 50 + 6 + 60 + 6 +
    // 40 = 162.
    EXPECT_EQ(flow->sizeHint(), QSize(162, 20));
}

} // namespace
