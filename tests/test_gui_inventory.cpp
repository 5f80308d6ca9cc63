// The inventory tab, its item editor and use sheet, and the shopping list as
// the user meets them: sections and figures, the pack rows of the editor, a
// failed save followed by a retry in each sheet, marking an entry purchased.

#include "Models/BackgroundCollectionRead.h"
#include "Platform/DefaultsStore.h"
#include "Services/Inventory/InventoryItemService.h"
#include "Services/Common/ErrorReporter.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Behaviours/FileDialogs.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Components/Lists/ListHeader.h"
#include "Views/Components/Lists/SectionedList.h"
#include "Views/Components/Lists/SectionedListPage.h"
#include "Views/Components/Lists/StatCard.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Inventory/InventoryFormView.h"
#include "Views/Inventory/InventoryUseView.h"
#include "Views/Inventory/InventoryView.h"
#include "Views/Inventory/UsageHistoryView.h"
#include "Views/Planning/ShoppingListFormView.h"
#include "Views/Planning/ShoppingListView.h"
#include "support/InventoryTab.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace dulvo;
using namespace dulvo::test;

namespace {

// Drives the inventory and shopping list widgets as a user would, by typing and clicking, then
// compares the displayed texts, the sheets' drafts and the stored rows. A sheet turns typed text
// into a draft, names the field at fault in its footer and enables its confirm button once the
// draft can be saved. Failed saves are provoked by a WriteFailure that lasts for one block, so the
// same sheet can be confirmed again afterwards. The item editor tests on a reopened store also
// follow suggestions that arrive asynchronously, and therefore wait for them before reading.
Decimal dec(const char *t) { return *Decimal::parse(t); }

TEST_F(InventoryGuiTest, TabShowsSectionsFiguresAndLowStock)
{
    InventoryView view(ctx(), errors, *defaults);
    view.setVehicle(vehicle);
    EXPECT_EQ(view.page()->currentContent(), view.page()->emptyState());
    // The view has not been shown yet, so isVisible would be false for every child. isVisibleTo
    // asks whether the header would appear once the view does.
    EXPECT_FALSE(view.page()->header()->isVisibleTo(&view));

    stock();
    QApplication::processEvents();
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.page()->currentContent(), view.page()->listView());
    EXPECT_EQ(view.sectionTitles(), QStringList({"Parts", "Wear Parts", "Fluids", "Detailing"}));
    EXPECT_EQ(view.itemsCard()->value(), "5");
    EXPECT_EQ(view.lowStockCard()->value(), "1");
    EXPECT_EQ(view.outOfStockCard()->value(), "1");
    // The cards describe the whole stock, while the list below starts without the item that has
    // run out: five items are counted and four are shown.
    EXPECT_EQ(view.valueCard()->value(), "£122.00");
    EXPECT_EQ(view.shownItems().size(), 4u); // the coolant is out of stock

    ASSERT_TRUE(chooseEntry(view.stockPicker(), label(InventoryStockFilter::outOfStock)));
    EXPECT_EQ(view.sectionTitles(), QStringList({"Fluids"}));
    // The search works on top of the stock filter still in force. The card keeps its 5 because
    // neither of them narrows the figures.
    typeInto(view.searchField(), "zzz");
    EXPECT_EQ(view.page()->currentContent(), view.page()->noMatchesState());
    EXPECT_EQ(view.itemsCard()->value(), "5");
}

TEST_F(InventoryGuiTest, ItemEditorPackRowsAndFailedSaveThenRetry)
{
    InventoryFormView sheet(ctx(), errors, *defaults, vehicle, nullptr);
    EXPECT_EQ(sheet.windowTitle(), "New Item");
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    EXPECT_FALSE(sheet.usageHistorySection()->isVisibleTo(&sheet));
    typeInto(sheet.nameField()->lineEdit(), "Spark plug");
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());

    ASSERT_TRUE(click(sheet.packToggle()));
    EXPECT_FALSE(sheet.confirmButton()->isEnabled()); // no size yet
    // Until a pack has a size, a number of packs cannot be turned into pieces, so the count stays
    // locked.
    EXPECT_FALSE(sheet.packCountField()->isEnabled());
    typeInto(sheet.packSizeField(), "4");
    typeInto(sheet.packCountField(), "3");
    // The pack rows feed the single figures: 3 packs of 4 make 12 pieces, a pack price of 10 makes
    // 10 / 4 = 2.50 each, and the total is 12 · 2.50 = 30.00.
    EXPECT_EQ(sheet.draft().quantity, 12);
    EXPECT_EQ(sheet.quantityField()->text(), "12");
    typeInto(sheet.packPriceField(), "10");
    EXPECT_EQ(sheet.draft().unitPrice, dec("2.5"));
    EXPECT_EQ(sheet.unitPriceField()->text(), "2.50");
    EXPECT_EQ(sheet.perUnitCaption()->text(), "= £2.50 per pz");
    EXPECT_EQ(sheet.totalValueLabel()->text(), "£30.00");
    EXPECT_EQ(sheet.packagingHeader()->text(), "Package");
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());

    {
        // Writes to this table are refused until the block closes. The second click comes after it
        // and must succeed with the same draft, without anything typed again.
        WriteFailure refuse(*container, "InventoryItem");
        ASSERT_TRUE(click(sheet.confirmButton()));
    }
    ASSERT_TRUE(errors.current());
    EXPECT_EQ(errors.current()->action, "save inventory item");
    // A dialog's result is 0 until it is accepted, so the failed save has not closed the sheet as
    // a success.
    EXPECT_EQ(sheet.result(), 0);
    EXPECT_EQ(sheet.draft().quantity, 12); // everything typed is still there
    ASSERT_TRUE(click(sheet.confirmButton()));
    // One row after two clicks: the refused attempt left nothing behind to be saved along with the
    // retry.
    EXPECT_EQ(rowCount("InventoryItem"), 1);
    EXPECT_EQ(vehicle->inventoryItems().front()->packSize(), 4);
}

TEST_F(InventoryGuiTest, TheItemEditorNamesTheFieldAtFault)
{
    // An item stored with a quantity below zero: the editor says so, not
    // that a name is wanted.
    item("Coolant G13 1L", InventoryCategory::fluids, 1, "9.99");
    // The row has to be in the database before the statement below can change it.
    ctx().save();
    exec("UPDATE InventoryItem SET quantity = -1"); // as a store written before saves were checked
    // The context still holds the item with its old quantity, so the store is opened again to read
    // the changed row. The vehicle is fetched anew because the earlier pointer belongs to the
    // context that was replaced.
    reopen();
    vehicle = ctx().fetch<Vehicle>().front();
    InventoryItem *coolant = vehicle->inventoryItems().front();
    InventoryFormView sheet(ctx(), errors, *defaults, vehicle, coolant);
    sheet.show();
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    auto *footer = sheet.findChild<FormFooter *>();
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->problem(), "Quantity: Cannot be negative");
    // One corrected figure clears the footer and frees the button, which shows that the quantity
    // was the only fault in the stored item.
    typeInto(sheet.quantityField(), "1");
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    EXPECT_EQ(footer->problem(), "");

    typeInto(sheet.nameField()->lineEdit(), "");
    EXPECT_EQ(footer->problem(), "Name: Enter a name");
}

TEST_F(InventoryGuiTest, UseSheetFailedSaveThenRetry)
{
    // Three pieces in stock with one earlier use already logged: the figures below count from
    // here, and that earlier use is the older entry in the history.
    InventoryItem *pads = item("Brake pads", InventoryCategory::wearParts, 3, "12.5");
    auto *u = ctx().create<InventoryUsage>(kTestNow.addDays(-3), 1.0, 39000, QStringLiteral("rear"));
    u->setItem(pads);
    ctx().save();

    InventoryUseView sheet(ctx(), errors, vehicle, pads);
    EXPECT_EQ(sheet.windowTitle(), "Use Brake pads");
    EXPECT_EQ(sheet.onHandLabel()->text(), "3 pz");
    // The sheet opens with a use of one piece, hence 3 - 1 = 2 before anything is typed.
    EXPECT_EQ(sheet.afterUseLabel()->text(), "2 pz");
    // With the link on, a use also writes a maintenance event, and that is the write refused
    // below.
    EXPECT_TRUE(sheet.linkToggle()->isChecked());
    typeInto(sheet.quantityField(), "3.5");
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    typeInto(sheet.quantityField(), "2");
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    {
        // Refusing the event rather than the usage shows that the use is saved as a whole. The
        // stock must be back at 3 even though its own table accepts writes.
        WriteFailure refuse(*container, "MaintenanceEvent");
        EXPECT_FALSE(sheet.performUse());
    }
    ASSERT_TRUE(errors.current());
    EXPECT_EQ(errors.current()->action, "log inventory usage");
    EXPECT_EQ(pads->quantity(), 3);
    EXPECT_TRUE(sheet.performUse());
    // The retry takes 2 from 3. One event and two usages, the second being the one logged in the
    // setup, show that the failed attempt left no rows.
    EXPECT_EQ(pads->quantity(), 1);
    EXPECT_EQ(rowCount("MaintenanceEvent"), 1);
    EXPECT_EQ(rowCount("InventoryUsage"), 2);

    // The editor of a used item ends with its history, newest first.
    InventoryFormView editor(ctx(), errors, *defaults, vehicle, pads);
    EXPECT_EQ(editor.windowTitle(), "Edit Item");
    EXPECT_TRUE(editor.usageHistorySection()->isVisibleTo(&editor));
    EXPECT_EQ(editor.usageHistory()->historyModel()->rows().size(), 2u);
    // With the newest first, the last row is the use from three days earlier, recognised by its
    // note.
    EXPECT_EQ(editor.usageHistory()->historyModel()->rows().back().summary, "rear");
}

TEST_F(InventoryGuiTest, ShoppingListSectionsPurchaseAndFormRetry)
{
    ShoppingListView view(ctx(), errors, *defaults);
    view.setVehicle(vehicle);
    EXPECT_EQ(view.page()->currentContent(), view.page()->emptyState());

    InventoryItem *oil = item("5W-30 engine oil", InventoryCategory::fluids, 1, "6", InventoryUnit::liter);
    ShoppingListItem *refill = Build::shopping(*vehicle, "5W-30 engine oil", 5, "6.5");
    // The link is what lets a purchase add to the oil's stock; the entry's equal name is not
    // relied on here. Both sides are counted in litres, so no conversion is needed.
    refill->setLinkedInventoryItemID(oil->id());
    refill->setUnit(InventoryUnit::liter);
    refill->setBrand("Castrol");
    ShoppingListItem *wrench = Build::shopping(*vehicle, "Torque wrench", 1, "49.99");
    wrench->setPriority(ShoppingPriority::urgent);
    wrench->setCategory(InventoryCategory::tools);
    wrench->setSupplier("Halfords");
    ShoppingListItem *blades = Build::shopping(*vehicle, "Wiper blades", 2, "0");
    blades->setPriority(ShoppingPriority::high);
    ShoppingListItem *bought = Build::shopping(*vehicle, "Air freshener", 3, "1.2");
    bought->setIsPurchased(true);
    bought->setPurchasedDate(kTestNow.addDays(-2));
    ctx().save();
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.sectionTitles(), QStringList({"To buy"}));
    EXPECT_EQ(view.toBuyCard()->value(), "3");
    // Only entries still to buy are summed: 5 · 6.50 + 1 · 49.99 + 2 · 0 = 82.49. The bought air
    // freshener, 3 · 1.20, is left out.
    EXPECT_EQ(view.totalCard()->value(), "£82.49");
    EXPECT_EQ(view.purchasedCard()->value(), "1");
    // The urgent wrench comes before the refill, which was created first, so priority outranks the
    // order of entry.
    EXPECT_EQ(view.shownEntries().front(), wrench);
    view.setShowPurchased(true);
    EXPECT_EQ(view.sectionTitles(), QStringList({"To buy", "Purchased"}));

    // The row's check button buys it; a line says what the purchase did.
    EXPECT_FALSE(view.purchaseNote()->isVisible());
    // Clicks the first of the three action areas painted in an entry's row. These are not widgets,
    // so the position is worked out from the row's rectangle, which is in viewport coordinates;
    // the click therefore goes to the viewport. The entry must already be listed in a view that
    // has been laid out.
    const auto clickPurchase = [&](ShoppingListItem *entry) {
        QListView *list = view.page()->listView();
        const QRect row = list->visualRect(view.page()->model()->index(view.page()->model()->rowOf(entry)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rowpaint::actionRects(row, 3)[0].center());
    };
    clickPurchase(refill);
    // The linked item had 1 litre and the entry brings 5.
    EXPECT_EQ(oil->quantity(), 6);
    EXPECT_EQ(view.purchasedCard()->value(), "2");
    EXPECT_TRUE(view.purchaseNote()->isVisible());
    EXPECT_EQ(view.purchaseNote()->text(), "Added 5.00 L to 5W-30 engine oil");

    // A unit the item cannot take is refused with both units named; the entry stays to buy.
    ShoppingListItem *pack = Build::shopping(*vehicle, "Oil pack", 2, "0");
    pack->setUnit(InventoryUnit::pack);
    pack->setLinkedInventoryItemID(oil->id());
    ctx().save();
    // The new entry must have reached the list before its row can be looked up and clicked.
    QApplication::processEvents();
    clickPurchase(pack);
    ASSERT_TRUE(errors.hasReport());
    EXPECT_EQ(errors.current()->message, "5W-30 engine oil is counted in liter and this entry in pack, which cannot be "
                                         "converted. Nothing was added; the entry stays on the list.");
    // Clears this report so that the one read after the form's failed save can only come from that
    // save.
    errors.dismiss();
    EXPECT_FALSE(pack->isPurchased());
    EXPECT_EQ(oil->quantity(), 6);

    ShoppingListFormView sheet(ctx(), errors, *defaults, vehicle, nullptr);
    EXPECT_EQ(sheet.windowTitle(), "New Shopping Item");
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    typeInto(sheet.nameField(), "Brake fluid");
    // The name is already valid here, so the zero quantity is what keeps the button disabled.
    typeInto(sheet.quantityField(), "0");
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    // The line names the field at fault, not the first of the editor's rules.
    ASSERT_TRUE(sheet.findChild<FormFooter *>());
    EXPECT_EQ(sheet.findChild<FormFooter *>()->problem(), "Quantity: Enter a quantity above zero");
    typeInto(sheet.quantityField(), "2");
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    {
        WriteFailure refuse(*container, "ShoppingListItem");
        ASSERT_TRUE(click(sheet.confirmButton()));
    }
    ASSERT_TRUE(errors.current());
    EXPECT_EQ(errors.current()->action, "save shopping list item");
    ASSERT_TRUE(click(sheet.confirmButton()));
    // The list held five entries, counting the refused pack, which stayed. The form adds one, and
    // its failed first attempt adds none.
    EXPECT_EQ(rowCount("ShoppingListItem"), 6);
}

} // namespace

// ---- What the item editor offers from the store ------------------------------------

class ItemEditorStoreTest : public InventoryGuiTest {
protected:
    // Two vehicles' items, saved and read back by a fresh context (what a
    // restart sees): the newest, of the other vehicle, lends its values.
    void SetUp() override
    {
        // Everything below needs the store and the first vehicle that the base fixture makes.
        InventoryGuiTest::SetUp();
        item("Brake pads", InventoryCategory::wearParts, 2, "34.5", InventoryUnit::piece, 0, 0, "Brembo")
            ->setUpdatedDate(kTestNow.addDays(-3));
        Vehicle *other = Build::vehicle(ctx(), "Fiat", "Panda");
        InventoryItem *wipers = Build::item(*other, "Wiper blades", 1, "12");
        wipers->setBrand("Bosch");
        wipers->setPartNumber("AR601S");
        wipers->setSupplier("Halfords");
        wipers->setCurrency("USD");
        wipers->setPurchaseDate(kTestNow.addDays(-40));
        // Updated one day before the test's present against three for the brake pads, which makes
        // this the newest item. Its supplier, currency and purchase date all differ from a new
        // item's defaults, so a borrowed value can be told from a default one.
        wipers->setUpdatedDate(kTestNow.addDays(-1));
        ctx().save();
        reopen();
        // Reopening replaces the context, so both vehicle pointers are set again from what it
        // fetches. The make decides which is which, since the order of the fetch is not relied on.
        for (Vehicle *v : ctx().fetch<Vehicle>())
            (v->make() == "Fiat" ? otherVehicle : vehicle) = v;
    }
    // Nothing of either vehicle's items is held by the window's context.
    bool noItemHeld() const
    {
        // Both vehicles are looked at because each owns one of the two items. A test that reads
        // inventoryItems itself loads that vehicle's items and cannot use this check.
        return BackgroundCollectionRead::held(*vehicle, Vehicle::C_inventoryItems).empty()
            && BackgroundCollectionRead::held(*otherVehicle, Vehicle::C_inventoryItems).empty();
    }
    // What the list F4 opens under the field offers for the text typed so far.
    static QStringList offered(ComboField *field)
    {
        // The key goes to the line edit, where the user's focus would be, and the menu it opens is
        // read while it is up.
        QTest::keyClick(field->lineEdit(), Qt::Key_F4);
        QStringList texts;
        for (QAction *a : field->menu()->actions())
            if (!a->isSeparator() && a->text() != "Clear")
                texts << a->text();
        // Closed again so that the next call starts from a closed menu and a list made for the
        // text typed by then.
        field->menu()->hide();
        return texts;
    }
    Vehicle *otherVehicle = nullptr;
};

TEST_F(ItemEditorStoreTest, ANewItemOffersTheStoresTextsAndBorrowsFromTheNewestItemReadOnAWorker)
{
    InventoryFormView sheet(ctx(), errors, *defaults, vehicle, nullptr);
    sheet.open();
    // The suggestions come from a worker, so they are not there when open returns. The wait runs
    // the event loop until they arrive and gives up after ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.nameField()->suggestions().isEmpty(); }, 10000));
    // Both vehicles contribute, in alphabetical order: Bosch is on the other car's wipers and
    // Brembo on this car's pads.
    EXPECT_EQ(sheet.brandField()->suggestions(), QStringList({"Bosch", "Brembo"}));
    EXPECT_EQ(sheet.partNumberField()->suggestions(), QStringList({"AR601S"}));
    EXPECT_EQ(sheet.supplierField()->suggestions(), QStringList({"Halfords"}));
    click(sheet.nameField()->lineEdit());
    EXPECT_EQ(offered(sheet.nameField()), QStringList({"Brake pads", "Wiper blades"}));
    // The typed text narrows the list by its letters regardless of case, so "wip" finds "Wiper
    // blades" and drops "Brake pads".
    QTest::keyClicks(sheet.nameField()->lineEdit(), "wip");
    EXPECT_EQ(offered(sheet.nameField()), QStringList({"Wiper blades"}));

    // The newest item of the store lends its purchase date, supplier and currency.
    EXPECT_EQ(sheet.draft().purchaseDate, kTestNow.addDays(-40));
    EXPECT_EQ(sheet.dateField()->text(), kTestNow.addDays(-40).toString("dd/MM/yyyy"));
    EXPECT_EQ(sheet.supplierField()->lineEdit()->text(), "Halfords");
    EXPECT_EQ(sheet.currencyPicker()->currentText(), "USD");
    EXPECT_EQ(sheet.draft().currency, "USD");
    // Made from the saved store on a worker: the window's context read no item for them.
    EXPECT_TRUE(noItemHeld());

    // Only "wip" was typed: what was borrowed is where the sheet started.
    QTest::keyClick(sheet.nameField()->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(sheet.nameField()->lineEdit(), Qt::Key_Delete);
    EXPECT_FALSE(sheet.hasChanges());
}

TEST_F(ItemEditorStoreTest, WhatIsTypedFirstStaysAndTheSuggestionsFollowASave)
{
    InventoryFormView sheet(ctx(), errors, *defaults, vehicle, nullptr);
    // Typed before the store's answer comes: nothing is borrowed over it.
    QTest::keyClicks(sheet.nameField()->lineEdit(), "Air filter");
    sheet.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.nameField()->suggestions().isEmpty(); }, 10000));
    EXPECT_EQ(sheet.draft().name, "Air filter");
    EXPECT_EQ(sheet.draft().purchaseDate, kTestNow);
    EXPECT_EQ(sheet.draft().supplier, "");
    EXPECT_EQ(sheet.draft().currency, "GBP");

    // Another item saved meanwhile (as its own sheet saves it) is offered once saved.
    InventoryItemDraft oil = InventoryItemDraft::forNewItem(*defaults);
    oil.name = "5W-30 engine oil";
    oil.brand = "Castrol";
    oil.supplier = "Euro Car Parts";
    // Passing no existing item makes this a new one. It goes to the other vehicle, which shows
    // that an open sheet follows saves anywhere in the store.
    InventoryItemService::save(ctx(), *otherVehicle, nullptr, oil);
    // The list is already filled, so waiting for it to be non-empty would pass at once. Three
    // names can only mean that the save has been taken in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.nameField()->suggestions().size() == 3; }, 10000));
    EXPECT_EQ(sheet.nameField()->suggestions(), QStringList({"5W-30 engine oil", "Brake pads", "Wiper blades"}));
    EXPECT_EQ(sheet.brandField()->suggestions(), QStringList({"Bosch", "Brembo", "Castrol"}));
    EXPECT_EQ(sheet.supplierField()->suggestions(), QStringList({"Euro Car Parts", "Halfords"}));
    EXPECT_EQ(sheet.draft().supplier, ""); // borrowed once, when the sheet opened, if at all
    // Only this vehicle is checked, because the save above worked on the other one through the
    // same context.
    EXPECT_TRUE(BackgroundCollectionRead::held(*vehicle, Vehicle::C_inventoryItems).empty());
}

TEST_F(ItemEditorStoreTest, AnEditedItemIsOfferedTheStoresTextsAndKeepsItsOwn)
{
    // Reading the item here loads this vehicle's collection into the context. That is why the
    // check further down covers the other vehicle alone.
    InventoryItem *pads = vehicle->inventoryItems().front();
    InventoryFormView sheet(ctx(), errors, *defaults, vehicle, pads);
    sheet.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.nameField()->suggestions().isEmpty(); }, 10000));
    EXPECT_EQ(sheet.nameField()->suggestions(), QStringList({"Brake pads", "Wiper blades"}));
    // The newest item offers Halfords and USD, but an item being edited keeps its empty supplier
    // and its pounds.
    EXPECT_EQ(sheet.draft().supplier, "");
    EXPECT_EQ(sheet.draft().currency, "GBP");
    EXPECT_TRUE(BackgroundCollectionRead::held(*otherVehicle, Vehicle::C_inventoryItems).empty());
    // Receiving suggestions is not an edit, so closing the sheet now would lose nothing.
    EXPECT_FALSE(sheet.hasChanges());
}

TEST_F(InventoryGuiTest, TheItemEditorAsksForAValueInAnEmptyRequiredNumber)
{
    InventoryFormView sheet(ctx(), errors, *defaults, vehicle, nullptr);
    auto *footer = sheet.findChild<FormFooter *>();
    typeInto(sheet.nameField()->lineEdit(), "Spark plug");
    typeInto(sheet.quantityField(), "3");
    typeInto(sheet.unitPriceField(), "2.50");
    typeInto(sheet.thresholdField(), "1");
    // The loop needs a sheet that is valid to begin with, so that each message can be put down to
    // the one field emptied.
    ASSERT_TRUE(sheet.confirmButton()->isEnabled()) << footer->problem().toStdString();
    const struct {
        const char *label;
        NumberField *field;
        const char *value;
    } fields[] = {{"Quantity", sheet.quantityField(), "3"},
                  {"Unit price", sheet.unitPriceField(), "2.50"},
                  {"Low-stock alert at", sheet.thresholdField(), "1"}};
    for (const auto &f : fields) {
        SCOPED_TRACE(f.label);
        typeInto(f.field, "");
        EXPECT_EQ(footer->problem(), QString::fromLatin1(f.label) + ": Enter a value");
        EXPECT_FALSE(sheet.confirmButton()->isEnabled());
        // An empty field does not write zero into the draft: the last accepted figures stay, while
        // the footer and the button hold the save back.
        EXPECT_EQ(sheet.draft().quantity, 3);
        EXPECT_EQ(sheet.draft().unitPrice, dec("2.5"));
        EXPECT_EQ(sheet.draft().lowStockThreshold, 1);
        // Putting the value back makes the sheet valid again for the next field.
        typeInto(f.field, f.value);
        EXPECT_TRUE(sheet.confirmButton()->isEnabled()) << footer->problem().toStdString();
    }
}

TEST_F(InventoryGuiTest, PackFiguresWorkedOutFromARefusedFieldShowADash)
{
    InventoryFormView sheet(ctx(), errors, *defaults, vehicle, nullptr);
    auto *footer = sheet.findChild<FormFooter *>();
    typeInto(sheet.nameField()->lineEdit(), "Spark plug");
    typeInto(sheet.quantityField(), "8");
    typeInto(sheet.unitPriceField(), "1234.50");
    ASSERT_TRUE(click(sheet.packToggle()));
    // Switching the pack on makes its size required at once, before anything is typed there.
    EXPECT_EQ(footer->problem(), "Pieces per pack: Enter a value above zero");

    typeInto(sheet.packSizeField(), "1000001");
    EXPECT_EQ(footer->problem(), "Pieces per pack: At most 1,000,000");
    // A size outside the bound gives nothing to multiply or divide by, so both derived rows show a
    // dash instead of a figure left from earlier text.
    EXPECT_EQ(sheet.packPriceField()->text(), "\u2014");
    EXPECT_EQ(sheet.packCountField()->text(), "\u2014");
    EXPECT_FALSE(sheet.perUnitCaption()->isVisible());
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());

    typeInto(sheet.packSizeField(), "4");
    // Here the figures run the other way, from the single ones to the pack: 4 · 1234.50 =
    // 4,938.00, and 8 pieces make 8 / 4 = 2 packs.
    EXPECT_EQ(sheet.packPriceField()->text(), "4,938.00");
    EXPECT_EQ(sheet.packCountField()->text(), "2");
    EXPECT_TRUE(sheet.confirmButton()->isEnabled()) << footer->problem().toStdString();

    // Refused text in the pack's rows leaves the single figures unknown.
    typeInto(sheet.packCountField(), "two");
    EXPECT_EQ(sheet.quantityField()->text(), "\u2014");
    EXPECT_EQ(sheet.totalValueLabel()->text(), "\u2014");
    // A number that is accepted again brings the derived figure back: 3 packs of 4 are 12 pieces.
    typeInto(sheet.packCountField(), "3");
    EXPECT_EQ(sheet.quantityField()->text(), "12");
    // A comma before the decimals is refused rather than read as 10 or 1000, so the price of a
    // single piece is unknown until the text is corrected.
    typeInto(sheet.packPriceField(), "10,00");
    EXPECT_EQ(sheet.unitPriceField()->text(), "\u2014");
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    typeInto(sheet.packPriceField(), "10");
    EXPECT_EQ(sheet.unitPriceField()->text(), "2.50");
    EXPECT_EQ(sheet.totalValueLabel()->text(), "£30.00");
    EXPECT_TRUE(sheet.confirmButton()->isEnabled()) << footer->problem().toStdString();

    // Packs past the bound of the stock are named as packs.
    typeInto(sheet.packCountField(), "300000");
    // 300,000 packs of 4 would be 1,200,000 pieces. The count itself is below the bound, so the
    // message speaks of the quantity it leads to but names the row the user typed in.
    EXPECT_EQ(footer->problem(), "Packs in stock: the quantity would be outside 0 to 1,000,000");
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
}

// A pack row that refuses its text leaves the stock and the unit price as
// they were before it was typed into: once the pack is switched off, the
// sheet shows them again and saves what it shows, never a figure worked out
// from the refused text's start.
TEST_F(InventoryGuiTest, ARefusedPackFigureNeverReachesTheItem)
{
    struct Case {
        const char *name;
        // The fields are reached through functions because each case builds its own sheet, and its
        // widgets do not exist when the table is made. One picks the pack row to type into, the
        // other the single figure derived from it.
        std::function<NumberField *(InventoryFormView &)> row;
        std::function<NumberField *(InventoryFormView &)> single;
        const char *shownAfter;
        std::function<void(InventoryItem &)> check;
    };
    const Case cases[] = {
        {"price per pack", [](InventoryFormView &s) -> NumberField * { return s.packPriceField(); },
         [](InventoryFormView &s) -> NumberField * { return s.unitPriceField(); }, "5.00",
         [](InventoryItem &i) { EXPECT_EQ(i.unitPrice(), dec("5")); }},
        {"packs in stock", [](InventoryFormView &s) -> NumberField * { return s.packCountField(); },
         [](InventoryFormView &s) -> NumberField * { return s.quantityField(); }, "10",
         [](InventoryItem &i) { EXPECT_EQ(i.quantity(), 10); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InventoryFormView sheet(ctx(), errors, *defaults, vehicle, nullptr);
        typeInto(sheet.nameField()->lineEdit(), "Spark plug");
        typeInto(sheet.quantityField(), "10");
        typeInto(sheet.unitPriceField(), "5");
        ASSERT_TRUE(click(sheet.packToggle()));
        typeInto(sheet.packSizeField(), "4");
        NumberField *row = c.row(sheet);
        // On the way, the accepted "1" would give a unit price of 1 / 4 = 0.25 or a stock of 1 · 4
        // = 4. Neither may survive once the comma makes the text unacceptable.
        typeInto(row, "1,5"); // "1" taken on the way, then refused
        EXPECT_FALSE(row->isAcceptable());
        EXPECT_EQ(c.single(sheet)->text(), "\u2014");
        EXPECT_FALSE(sheet.confirmButton()->isEnabled());

        // The second click switches the pack off, which brings back the figures typed before it
        // was used.
        ASSERT_TRUE(click(sheet.packToggle()));
        EXPECT_EQ(c.single(sheet)->text(), c.shownAfter);
        // Both cases end on the same total, 10 · 5.00, since whichever figure was disturbed has
        // been restored.
        EXPECT_EQ(sheet.totalValueLabel()->text(), "£50.00");
        ASSERT_TRUE(sheet.confirmButton()->isEnabled());
        ASSERT_TRUE(click(sheet.confirmButton()));
        // Ends the test before front is called if the save did not leave exactly one item.
        ASSERT_EQ(vehicle->inventoryItems().size(), 1u);
        InventoryItem &saved = *vehicle->inventoryItems().front();
        c.check(saved);
        // The size of 4 typed while the pack was on is not saved once the pack is off; zero stands
        // for an item without a pack.
        EXPECT_EQ(saved.packSize(), 0);
        // The next case expects to find only its own item, so this one is removed from the store
        // as well as from the vehicle.
        ctx().deleteRecord(&saved);
        ctx().save();
    }
}

TEST_F(InventoryGuiTest, TheUseSheetSaysWhyAQuantityIsRefused)
{
    InventoryItem *pads = item("Brake pads", InventoryCategory::wearParts, 3, "12.5");
    ctx().save();
    InventoryUseView sheet(ctx(), errors, vehicle, pads);
    auto *footer = sheet.findChild<FormFooter *>();
    // One sheet goes through all the rows, so the accepted 3 after the refused 3.5 also shows that
    // the message clears. Using exactly the stock is allowed and leaves 0, while anything above it
    // has no remainder to show.
    const struct {
        const char *typed;
        const char *problem;
        const char *afterUse; // no figure once more than the stock is used
    } cases[] = {
        {"0", "Quantity used: Enter a quantity above zero", "3 pz"},
        {"3.5", "Quantity used: More than the 3 pz in stock", "\u2014"},
        {"3", "", "0 pz"},
        {"2", "", "1 pz"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        typeInto(sheet.quantityField(), c.typed);
        EXPECT_EQ(footer->problem(), QString::fromUtf8(c.problem));
        // An empty problem text in the table stands for a quantity that can be confirmed, so the
        // button's expected state follows from it and needs no column of its own.
        EXPECT_EQ(sheet.confirmButton()->isEnabled(), !*c.problem);
        EXPECT_EQ(sheet.afterUseLabel()->text(), QString::fromUtf8(c.afterUse));
    }
}
