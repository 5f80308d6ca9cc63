// The inventory item editor's rules (defaults, validity, packs and
// containers), its save with a failure and a retry, the usage history rows,
// a direct use of an item with and without a maintenance record, and the
// inventory list's filters, sorts, sections and figures.

#include "Models/EnumLabels.h"
#include "Platform/DefaultsStore.h"
#include "Services/Inventory/InventoryItemDraft.h"
#include "Services/Inventory/InventoryItemService.h"
#include "Services/Inventory/InventoryList.h"
#include "Services/Inventory/InventoryUseDraft.h"
#include "Services/Maintenance/InventoryUseService.h"
#include "Services/Inventory/UsageHistory.h"
#include "support/StoreFixture.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace dulvo;
using namespace dulvo::test;

// Checks inventory drafts, the services that store them and the list built from stored items,
// mostly by comparing exact values and display texts. The arithmetic tests fill a draft by hand
// and need no store; the others take a context, a vehicle and settings from the fixture, pass a
// draft to a service, then read back objects or row counts. Failure tests refuse a write inside a
// block and repeat the same call after it, so leftovers of the first attempt would show as extra
// rows or altered stock. Time and locale come from the global Clock. PrintTo stands in the global
// namespace, beside QString, because googletest finds it there by argument-dependent lookup when
// it prints a failed comparison.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Decimals are built from text so that values such as 0.0625 are exact. The parse result is
// dereferenced unchecked, so pass only well-formed numbers.
Decimal dec(const char *t) { return *Decimal::parse(t); }

// Adds nothing to the store fixture but a suite name. Googletest wants one fixture class per
// suite, so tests without a store use other suite names with plain TEST.
class InventoryTest : public VehicleStoreTest {
protected:
};

// ---- Packs and containers ------------------------------------------------------

TEST(PackArithmetic, PacksOfPieces)
{
    // The quantity is held in pieces, not packs: 10 pieces in packs of 4 are 2.5 packs.
    InventoryItemDraft d;
    d.unit = InventoryUnit::piece;
    d.isPack = true;
    d.packSize = 4;
    d.quantity = 10;
    EXPECT_DOUBLE_EQ(d.containersInStock(), 2.5);
    // Setting the count writes back to the quantity: 3 packs of 4 make 12 pieces.
    d.setContainersInStock(3);
    EXPECT_DOUBLE_EQ(d.quantity, 12);
    // The draft holds the price of one piece, 6.00 / 4 = 1.5; the pack price is worked out from it
    // again, 1.5 x 4 = 6.
    d.setPricePerPack(dec("6.00"));
    EXPECT_EQ(d.unitPrice, dec("1.5"));
    EXPECT_EQ(d.pricePerPack(), dec("6"));
    EXPECT_EQ(d.perUnitCaption(), QString("= £1.50 per pz"));
    // Pieces get the package wording and a size in whole numbers; the litre and pack units in the
    // next test get the container wording.
    EXPECT_EQ(d.packagingHeader(), "Package");
    EXPECT_EQ(d.packagingSizeLabel(), "Pieces per pack");
    EXPECT_EQ(d.packagingCountLabel(), "Packs in stock");
    EXPECT_TRUE(d.packagingFooter().contains("\"+1 pack\" shortcut"));
    EXPECT_EQ(d.packagingSizeDecimals(), 0);

    // Turning packs off keeps what the conversions made and clears the size.
    d.isPack = false;
    // The size field still holds 4 here; storedPackSize gives 0 because the mode is off, so the
    // stored value alone tells whether an item has packs.
    EXPECT_DOUBLE_EQ(d.quantity, 12);
    EXPECT_EQ(d.storedPackSize(), 0);
    EXPECT_TRUE(d.packagingFooter().startsWith("Turn on if you buy this item in multi-piece packs"));
}

// Same conversions for a measured unit, where sizes may have decimals and a price per unit may not
// end.
TEST(PackArithmetic, ContainersKeepExactPrices)
{
    InventoryItemDraft d;
    d.unit = InventoryUnit::liter;
    d.isPack = true;
    d.packSize = 5;
    d.quantity = 7;
    // 30 for 5 litres is 6 a litre. The total counts the litres in stock, 7 x 6 = 42, not the
    // containers.
    d.setPricePerPack(dec("30"));
    EXPECT_EQ(d.unitPrice, dec("6"));
    EXPECT_EQ(d.totalValue(), dec("42"));
    EXPECT_TRUE(d.perUnitCaption()->endsWith(" per L"));
    EXPECT_EQ(d.packagingSizeLabel(), "Container size (L)");
    EXPECT_EQ(d.packagingSizeDecimals(), 2);
    EXPECT_TRUE(d.packagingFooter().contains("stock in L. Enter the price you paid for one container \u2014 the per-L"));

    // A pack price of 10 for 3 is ten thirds, not cut to cents.
    d.packSize = 3;
    // Had the unit price been cut to 3.33, three of them would give 9.99 instead of the 10 typed.
    // The product is rounded to 20 places before comparing because a third has no exact decimal
    // form.
    d.setPricePerPack(dec("10"));
    EXPECT_EQ(d.unitPrice.toFixedString(6), "3.333333");
    EXPECT_NE(d.unitPrice, dec("3.33"));
    EXPECT_EQ(d.pricePerPack().rounded(20), dec("10"));

    // Prices below one unit show up to six digits.
    d.unitPrice = dec("0.25");
    // Changing the size leaves the unit price alone and moves the pack price: 0.25 x 4 = 1.
    d.packSize = 4;
    EXPECT_EQ(d.pricePerPack(), dec("1"));
    EXPECT_EQ(d.perUnitCaption(), QString("= £0.25 per L"));
    // At two digits this would read £0.13, which is not the price held.
    d.unitPrice = dec("0.125");
    EXPECT_EQ(d.perUnitCaption(), QString("= £0.125 per L"));

    // The pack unit itself takes the container wording, yet its size has no decimals, unlike
    // litres.
    d.unit = InventoryUnit::pack;
    EXPECT_EQ(d.packagingSizeLabel(), "Container size (pack)");
    EXPECT_EQ(d.packagingHeader(), "Container");
    EXPECT_EQ(d.packagingSizeDecimals(), 0);
}

TEST(PackArithmetic, SizeZeroDropsConversionsAndBlocksSaving)
{
    // A size of 0 would mean dividing by zero, so the getters answer 0 or nothing and the setters
    // leave the draft as it was.
    InventoryItemDraft d;
    d.name = "Plugs";
    d.isPack = true;
    d.packSize = 0;
    d.quantity = 5;
    d.unitPrice = dec("2");
    EXPECT_EQ(d.containersInStock(), 0);
    // 9 packs of size 0 would wipe out the stock; the quantity must stay 5, and the unit price 2
    // after the next call.
    d.setContainersInStock(9);
    d.setPricePerPack(dec("100"));
    EXPECT_EQ(d.quantity, 5);
    EXPECT_EQ(d.unitPrice, dec("2"));
    EXPECT_EQ(d.pricePerPack(), Decimal(0));
    // The caption is an optional, empty when there is no price per unit to derive.
    EXPECT_FALSE(d.perUnitCaption());
    EXPECT_FALSE(d.packRowsEnabled());
    EXPECT_FALSE(d.isValid());
    // Only the size changes here, which shows that it alone made the draft invalid.
    d.packSize = 2;
    EXPECT_TRUE(d.isValid());
    EXPECT_TRUE(d.perUnitCaption());
    // With packs off the size is not looked at, so 0 no longer blocks saving.
    d.packSize = 0;
    d.isPack = false;
    EXPECT_TRUE(d.isValid());
    EXPECT_EQ(d.storedPackSize(), 0);
    // A negative size never reaches the store.
    d.isPack = true;
    // Packs are on here, so it is the sign of the size, not the mode, that turns the stored value
    // into 0.
    d.packSize = -3;
    EXPECT_EQ(d.storedPackSize(), 0);
}

// ---- Item editor ----------------------------------------------------------------

TEST_F(InventoryTest, NewItemDefaultsAndTheNewestItemsBorrowedValues)
{
    InventoryItemDraft fresh = InventoryItemDraft::forNewItem(*defaults);
    EXPECT_EQ(fresh.purchaseDate, kTestNow);
    EXPECT_EQ(fresh.supplier, "");
    EXPECT_EQ(fresh.currency, "GBP");
    EXPECT_EQ(fresh.unit, InventoryUnit::piece);
    EXPECT_EQ(fresh.category, InventoryCategory::consumables);
    EXPECT_EQ(fresh.quantity, 1);
    EXPECT_TRUE(allItemsNewestFirst(ctx()).empty());

    // The stored text must match a raw value exactly, case included; a near miss such as "litre"
    // or "Liter" falls back to pieces. The last row leaves "Liter" in the settings for the rest of
    // the test.
    const struct {
        const char *stored;
        InventoryUnit unit;
    } units[] = {{"liter", InventoryUnit::liter}, {"litre", InventoryUnit::piece}, {"Liter", InventoryUnit::piece}};
    for (const auto &u : units) {
        defaults->setString("settings.defaultInventoryUnit", u.stored);
        EXPECT_EQ(InventoryItemDraft::forNewItem(*defaults).unit, u.unit) << u.stored;
    }

    // The most recently updated item of any vehicle lends its date, supplier and currency.
    defaults->setString("settings.defaultCurrency", "EUR");
    Vehicle *other = Build::vehicle(ctx(), "Fiat", "Panda");
    InventoryItem *old = Build::item(*vehicle, "Old");
    InventoryItem *newest = Build::item(*other, "Newest");
    // The two update dates decide which item comes first: one day ago goes before three days ago.
    old->setUpdatedDate(kTestNow.addDays(-3));
    newest->setUpdatedDate(kTestNow.addDays(-1));
    newest->setPurchaseDate(kTestNow.addDays(-40));
    newest->setSupplier("Halfords");
    newest->setCurrency("USD");
    ctx().save();
    ASSERT_EQ(allItemsNewestFirst(ctx()).front(), newest);

    // A new draft starts with the settings' currency, EUR. Since it still holds that value when
    // borrowFrom runs, the item's USD replaces it.
    InventoryItemDraft d = InventoryItemDraft::forNewItem(*defaults);
    EXPECT_EQ(d.currency, "EUR");
    d.borrowFrom(*newest, *defaults);
    EXPECT_EQ(d.purchaseDate, kTestNow.addDays(-40));
    EXPECT_EQ(d.supplier, "Halfords");
    EXPECT_EQ(d.currency, "USD");
    EXPECT_EQ(d.unit, InventoryUnit::piece); // never borrowed ("Liter" is no raw value)

    // A supplier of one space is not empty; a currency the user chose stays.
    InventoryItemDraft typed = InventoryItemDraft::forNewItem(*defaults);
    typed.supplier = " ";
    // GBP differs from the EUR in the settings, so it counts as a choice and is not overwritten.
    typed.currency = "GBP";
    typed.borrowFrom(*newest, *defaults);
    EXPECT_EQ(typed.supplier, " ");
    EXPECT_EQ(typed.currency, "GBP");
}

// Pack mode is not read from a flag of the item: a positive stored size switches it on, and an
// item with no size set opens with it off.
TEST_F(InventoryTest, EditedItemOpensWithItsPackMode)
{
    InventoryItem *plain = Build::item(*vehicle);
    InventoryItem *packed = Build::item(*vehicle, "Plugs");
    packed->setPackSize(4);
    EXPECT_FALSE(InventoryItemDraft::forItem(*plain).isPack);
    const InventoryItemDraft d = InventoryItemDraft::forItem(*packed);
    EXPECT_TRUE(d.isPack);
    EXPECT_EQ(d.packSize, 4);
}

// Checks both ends of each limit, and values no one can type but that arithmetic can produce.
TEST(ItemEditor, Validity)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Comparisons with NaN are false, so a check that only rejects values below 0 or above the
    // limit would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both ends of the quantity range are allowed, 0 and 1,000,000. The pack size counts only in
    // rows where packs are on, as the last row shows.
    const struct {
        const char *why;
        QString name;
        double quantity;
        double threshold;
        bool isPack;
        double packSize;
        bool valid;
    } cases[] = {
        {"plain", "Oil", 1, 0, false, 0, true},
        {"spaces around the name", "  Oil ", 1, 0, false, 0, true},
        {"name of spaces and tabs", " \t ", 1, 0, false, 0, false},
        {"quantity 0", "Oil", 0, 0, false, 0, true},
        {"negative quantity", "Oil", -1, 0, false, 0, false},
        {"quantity not a number", "Oil", nan, 0, false, 0, false},
        {"infinite quantity", "Oil", inf, 0, false, 0, false},
        {"infinite low-stock level", "Oil", 1, inf, false, 0, false},
        {"negative low-stock level is accepted", "Oil", 1, -2, false, 0, true},
        {"quantity 1,000,000", "Oil", 1000000, 0, false, 0, true},
        {"quantity beyond 1,000,000", "Oil", 1000000.5, 0, false, 0, false},
        {"packs with size 0", "Oil", 1, 0, true, 0, false},
        {"packs with infinite size", "Oil", 1, 0, true, inf, false},
        {"packs with size 4", "Oil", 1, 0, true, 4, true},
        {"size 0 but packs off", "Oil", 1, 0, false, 0, true},
    };
    for (const auto &c : cases) {
        // A new draft for each row, so no value carries over from the row before.
        InventoryItemDraft d;
        d.name = c.name;
        d.quantity = c.quantity;
        d.lowStockThreshold = c.threshold;
        d.isPack = c.isPack;
        d.packSize = c.packSize;
        EXPECT_EQ(d.isValid(), c.valid) << c.why;
    }
}

TEST(ItemEditor, TotalValueDigitsAndSuggestions)
{
    // The expected texts depend on the locale for the pound sign and the decimal point, so it is
    // fixed here rather than left to the machine.
    Clock::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // 0.5 x 0.25 = 0.125 shows as £0.13, the half going up; a negative total puts its sign before
    // the currency.
    const struct {
        const char *price;
        double quantity;
        QString text;
    } cases[] = {{"0.5", 0.25, "£0.13"}, {"2.5", 3, "£7.50"}, {"0", 4, "£0.00"}, {"-0.5", 0.5, "-£0.25"}};
    for (const auto &c : cases) {
        InventoryItemDraft d;
        d.unitPrice = dec(c.price);
        d.quantity = c.quantity;
        EXPECT_EQ(d.totalValueText(), c.text) << c.price;
    }
    // The locale is global and this plain TEST has no fixture to restore it, so it is put back
    // here. The EXPECT checks above do not end the test when they fail, so this line is still
    // reached.
    Clock::reset();
}

TEST_F(InventoryTest, SuggestionsDropEmptyAndExactDuplicates)
{
    // Five brands give three suggestions: the empty one and the second "Alpha" go, while "alpha"
    // stays because case counts as a difference.
    const char *brands[] = {"Alpha", "alpha", "", "Alpha", "Beta"};
    std::vector<InventoryItem *> items;
    for (const char *b : brands) {
        items.push_back(Build::item(*vehicle));
        items.back()->setBrand(b);
    }
    QStringList got = inventorySuggestions(items, InventoryTextField::brand);
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got.last(), "Beta");
    // Beta's place at the end is checked first; the order of the two spellings of Alpha is left
    // open, so they are sorted before comparing.
    got.removeLast();
    got.sort();
    EXPECT_EQ(got, QStringList({"Alpha", "alpha"}));
}

TEST_F(InventoryTest, FailedSaveThenRetryWritesTheItemOnce)
{
    InventoryItemDraft d = InventoryItemDraft::forNewItem(*defaults);
    d.name = " Brake pads ";
    d.quantity = 4;
    {
        // Writes to this table are refused until the block ends, which is what lets the retry
        // below it succeed.
        WriteFailure refuse(*container, "InventoryItem");
        EXPECT_THROW(InventoryItemService::save(ctx(), *vehicle, nullptr, d), StoreError);
        // The failed item must be gone from the vehicle and from the pending changes; if it
        // lingered, the retry would write two rows instead of one.
        EXPECT_TRUE(vehicle->inventoryItems().empty());
        EXPECT_FALSE(ctx().hasChanges());
    }
    // Passing null for the item asks for a new one; the same unchanged draft is used again.
    InventoryItem *item = InventoryItemService::save(ctx(), *vehicle, nullptr, d);
    EXPECT_EQ(rowCount("InventoryItem"), 1);
    EXPECT_EQ(item->name(), " Brake pads "); // stored as typed

    // An edit that fails leaves the stored item as it was.
    InventoryItemDraft edit = InventoryItemDraft::forItem(*item);
    edit.quantity = 9;
    edit.isPack = true;
    edit.packSize = 3;
    {
        // Refuses updates this time, since the row already exists. The service has put the draft's
        // 9 and 3 onto the item by then or not at all; either way the item must read 4 and 0 after
        // the exception.
        WriteFailure refuse(*container, "InventoryItem", "UPDATE");
        EXPECT_THROW(InventoryItemService::save(ctx(), *vehicle, item, edit), StoreError);
        EXPECT_EQ(item->quantity(), 4);
        EXPECT_EQ(item->packSize(), 0);
    }
    // The clock moves on a minute so that the update date checked below can only come from this
    // save.
    Clock::setNow(kTestNow.addSecs(60));
    InventoryItemService::save(ctx(), *vehicle, item, edit);
    // Reads back from the reopened store, so the values come from disk and not from objects still
    // in memory. The items are fetched anew instead of using the earlier pointer.
    reopen();
    const auto items = container->mainContext().fetch<InventoryItem>();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->quantity(), 9);
    EXPECT_EQ(items[0]->packSize(), 3);
    EXPECT_EQ(items[0]->updatedDate(), kTestNow.addSecs(60));
}

// A blank name is turned down with a UserError, not a StoreError, and leaves nothing pending that
// a later save could write.
TEST_F(InventoryTest, SaveRefusesAnInvalidDraft)
{
    InventoryItemDraft d;
    d.name = "  ";
    EXPECT_THROW(InventoryItemService::save(ctx(), *vehicle, nullptr, d), UserError);
    EXPECT_FALSE(ctx().hasChanges());
}

// ---- Usage history --------------------------------------------------------------

TEST_F(InventoryTest, UsageHistoryRows)
{
    InventoryItem *item = Build::item(*vehicle, "Oil", 10, "5", InventoryUnit::piece);
    // Creates a usage and ties it to the item; the row texts later reach the vehicle through that
    // tie.
    auto use = [&](double q, const QDateTime &when, qint64 mileage, const QString &note) {
        auto *u = ctx().create<InventoryUsage>(when, q, mileage, note);
        u->setItem(item);
        return u;
    };
    InventoryUsage *a = use(1.5, kTestNow.addDays(-2), 0, "  left side\n");
    InventoryUsage *b = use(1, kTestNow, 12500, " ");
    InventoryUsage *c = use(2, kTestNow.addDays(-2), 0, "second of the day");
    ctx().save();
    // Newest first. The first and third uses share one time, so they keep the order in which they
    // were added.
    EXPECT_EQ(sortedUsages(*item), (std::vector<InventoryUsage *>{b, a, c}));

    UsageHistoryRow ra = usageHistoryRow(*a, item->unit());
    // A note serves as the summary once its leading spaces are dropped; the line break at its end
    // stays.
    EXPECT_EQ(ra.summary, "left side\n");
    EXPECT_EQ(ra.icon, "minus.circle");
    // Pieces show whole, so 1.5 reads as 1, with a true minus sign (U+2212) rather than a hyphen.
    // Litres, below, show two digits.
    EXPECT_EQ(ra.quantityText, "\u22121 pz");
    // A mileage of 0 means none was noted and gives an empty text.
    EXPECT_EQ(ra.mileageText, "");
    UsageHistoryRow rb = usageHistoryRow(*b, item->unit());
    // A note of blanks counts as no note, so the fixed wording steps in.
    EXPECT_EQ(rb.summary, "Manual use");
    EXPECT_EQ(rb.mileageText, "\u00B7 12500 mi");
    EXPECT_EQ(usageHistoryRow(*a, InventoryUnit::liter).quantityText, "\u22121.50 L");
    EXPECT_EQ(usageHistoryRow(*a, InventoryUnit::pack).quantityText, "\u22121 pack");
    // A quarter of a pack shows as 0, since packs have no decimals either.
    b->setQuantityUsed(0.25);
    EXPECT_EQ(usageHistoryRow(*b, InventoryUnit::pack).quantityText, "\u22120 pack");
    // Converting infinity to an integer is undefined in C++, so the text must be made without it.
    // Only the presence of some text is required, not its wording.
    b->setQuantityUsed(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(usageHistoryRow(*b, InventoryUnit::piece).quantityText.isEmpty());

    // Mileages carry the vehicle's own unit.
    vehicle->setMileageUnit(MileageUnit::kilometers);
    // The row is given no vehicle, so the unit has to be found through the usage's item; a usage
    // without that tie could not show it.
    EXPECT_EQ(usageHistoryRow(*b, item->unit()).mileageText, "\u00B7 12500 km");

    // Linked records: first job, else the description's first catalog job or
    // the description itself, else the category's label.
    MaintenanceEvent *event = Build::maintenance(*vehicle, kTestNow, 100, "Topped up");
    event->setCategory(MaintenanceCategory::fluids);
    // Once a record is linked it decides the summary, ahead of the usage's own note "second of the
    // day".
    c->setMaintenanceEvent(event);
    EXPECT_EQ(usageHistoryRow(*c, item->unit()).summary, "Topped up");
    EXPECT_EQ(usageHistoryRow(*c, item->unit()).icon, icon(MaintenanceCategory::fluids));
    event->setEventDescription("Oil change; Oil filter replacement");
    EXPECT_EQ(usageHistoryRow(*c, item->unit()).summary, "Oil change");
    // The job list outranks the description, and its first entry is taken as it stands, here the
    // air filter.
    event->setJobs({"Air filter replacement", "Oil change"});
    EXPECT_EQ(usageHistoryRow(*c, item->unit()).summary, "Air filter replacement");
    event->setJobs({});
    // Blanks and tabs count as an empty description, which leaves only the category to name the
    // row.
    event->setEventDescription(" \t");
    EXPECT_EQ(usageHistoryRow(*c, item->unit()).summary, "Fluids");
}

// ---- Direct use -----------------------------------------------------------------

TEST_F(InventoryTest, UseSheetStartsFromTheItem)
{
    // The suggested amount is 1, or the whole stock when less is left: 3 gives 1, 0.5 gives 0.5.
    // With nothing in stock it is 0, and the draft starts out invalid.
    const struct {
        const char *name;
        InventoryCategory category;
        double stock;
        double quantity;
        bool valid;
        bool linked;
    } cases[] = {
        {"Brake pads", InventoryCategory::wearParts, 3, 1, true, true},
        {"Top-up oil", InventoryCategory::fluids, 0.5, 0.5, true, true},
        {"Torque wrench", InventoryCategory::tools, 0, 0, false, false},
        {"Washer fluid", InventoryCategory::fluids, 2, 1, true, true},
    };
    for (const auto &c : cases) {
        InventoryItem *item = Build::item(*vehicle, c.name, c.stock);
        item->setCategory(c.category);
        const InventoryUseDraft d = InventoryUseDraft::forItem(*vehicle, *item);
        EXPECT_EQ(d.quantityUsed, c.quantity) << c.name;
        EXPECT_EQ(d.isValid(*item), c.valid) << c.name;
        EXPECT_EQ(d.logAsMaintenance, c.linked) << c.name;
        EXPECT_EQ(d.mileage, vehicle->mileage());
        EXPECT_EQ(d.maintenanceDescription, c.name);
    }
    InventoryItem *item = Build::item(*vehicle, "Pads", 3);
    InventoryUseDraft d = InventoryUseDraft::forItem(*vehicle, *item);
    // The comma expression sets the amount and then checks it; the second pair of parentheses
    // keeps the macro from reading the comma as a separator. Using up the whole stock of 3 is
    // allowed.
    for (double q : {3.0, 0.001})
        EXPECT_TRUE((d.quantityUsed = q, d.isValid(*item))) << q;
    // Each of these must fail: more than the stock, zero, a negative amount, and the two values
    // that are not finite.
    for (double q : {3.5, 0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE((d.quantityUsed = q, d.isValid(*item))) << q;
    d.quantityUsed = 3;
    EXPECT_EQ(d.remaining(*item), 0);
}

// Follows one use through everything it touches: the usage, the new record, the item's stock and
// the vehicle.
TEST_F(InventoryTest, LinkedUseLogsADiyRecordWithCostDescriptionAndJobs)
{
    InventoryItem *item = Build::item(*vehicle, "Brake pads", 5, "12.5");
    item->setCurrency("EUR");
    item->setCategory(InventoryCategory::wearParts);
    ctx().save();
    InventoryUseDraft d = InventoryUseDraft::forItem(*vehicle, *item);
    ASSERT_TRUE(d.logAsMaintenance);
    d.quantityUsed = 2;
    d.mileage = 39000; // below the vehicle's 40000
    d.note = "front axle";
    // The use is dated a day back while the clock stands 30 seconds ahead, so the checks can tell
    // the record's date from the vehicle's update date.
    d.date = kTestNow.addDays(-1);
    d.maintenanceCategory = MaintenanceCategory::suspension;
    Clock::setNow(kTestNow.addSecs(30));

    InventoryUsage *usage = InventoryUseService::performUse(ctx(), *vehicle, *item, d);
    ASSERT_EQ(vehicle->maintenanceEvents().size(), 1u);
    MaintenanceEvent *event = vehicle->maintenanceEvents().front();
    EXPECT_EQ(usage->maintenanceEvent(), event);
    EXPECT_EQ(usage->note(), "front axle");
    EXPECT_EQ(usage->quantityUsed(), 2);
    // The cost is the amount times the unit price, 2 x 12.5 = 25, in the item's currency and not
    // the default one.
    EXPECT_EQ(event->cost(), dec("25"));
    EXPECT_EQ(event->currency(), "EUR");
    EXPECT_EQ(event->performedBy(), PerformedBy::diy);
    EXPECT_EQ(event->status(), MaintenanceEventStatus::completed);
    EXPECT_EQ(event->eventDescription(), "Brake pads");
    EXPECT_EQ(event->jobs(), d.inferredJobs);
    EXPECT_EQ(event->category(), MaintenanceCategory::suspension);
    EXPECT_EQ(event->notes(), "front axle");
    EXPECT_EQ(event->date(), kTestNow.addDays(-1));
    EXPECT_EQ(event->mileage(), 39000);
    EXPECT_EQ(item->quantity(), 3);
    // The record keeps the 39000 entered, but a lower reading never winds the vehicle's mileage
    // back from 40000.
    EXPECT_EQ(vehicle->mileage(), 40000);
    EXPECT_EQ(vehicle->updatedDate(), kTestNow.addSecs(30));
    EXPECT_EQ(rowCount("MaintenanceEvent"), 1);

    // A blank description falls back to the name and the amount.
    d.maintenanceDescription = "  ";
    // This reading is above 40000, so this time the vehicle takes it over.
    d.mileage = 41000;
    InventoryUseService::performUse(ctx(), *vehicle, *item, d);
    EXPECT_EQ(vehicle->mileage(), 41000);
    // The vehicle now has two records; the loop looks for the new one by its text so that the test
    // does not depend on their order.
    bool found = false;
    for (MaintenanceEvent *e : vehicle->maintenanceEvents())
        found = found || e->eventDescription() == "Brake pads \u2014 2 pz";
    EXPECT_TRUE(found);
    // Two uses of 2 from a stock of 5 leave 1.
    EXPECT_EQ(item->quantity(), 1);
}

TEST_F(InventoryTest, UnlinkedUseOnlyLowersStockAndNeverBelowZero)
{
    InventoryItem *item = Build::item(*vehicle, "Cloth", 0.3, "1", InventoryUnit::meter);
    item->setCategory(InventoryCategory::detailing);
    ctx().save();
    InventoryUseDraft d = InventoryUseDraft::forItem(*vehicle, *item);
    d.logAsMaintenance = false;
    // Uses up all 0.3 m, so the rest must be exactly 0, with no trace of rounding.
    d.quantityUsed = 0.3;
    InventoryUseService::performUse(ctx(), *vehicle, *item, d);
    EXPECT_TRUE(vehicle->maintenanceEvents().empty());
    EXPECT_EQ(item->quantity(), 0);
    EXPECT_EQ(item->usages().size(), 1u);

    // Nothing left: the service refuses rather than going below zero.
    d.quantityUsed = 0.1;
    // The refusal comes as a UserError and adds no usage row: the count below stays at the 1 from
    // the first use.
    EXPECT_THROW(InventoryUseService::performUse(ctx(), *vehicle, *item, d), UserError);
    EXPECT_EQ(item->quantity(), 0);
    EXPECT_EQ(rowCount("InventoryUsage"), 1);
}

TEST_F(InventoryTest, FailedUseThenRetryRecordsItOnce)
{
    InventoryItem *item = Build::item(*vehicle, "Brake pads", 4, "10");
    ctx().save();
    InventoryUseDraft d = InventoryUseDraft::forItem(*vehicle, *item);
    d.quantityUsed = 2;
    {
        // Only the usage row is refused, yet the stock and the maintenance record must go back
        // too, because one use changes all three together.
        WriteFailure refuse(*container, "InventoryUsage");
        EXPECT_THROW(InventoryUseService::performUse(ctx(), *vehicle, *item, d), StoreError);
        EXPECT_EQ(item->quantity(), 4);
        EXPECT_TRUE(item->usages().empty());
        EXPECT_TRUE(vehicle->maintenanceEvents().empty());
    }
    // The draft was not altered by the failure, so it can be used again. One row of each kind and
    // a stock of 4 - 2 = 2 show that the first try left nothing behind.
    InventoryUseService::performUse(ctx(), *vehicle, *item, d);
    reopen();
    EXPECT_EQ(rowCount("InventoryUsage"), 1);
    EXPECT_EQ(rowCount("MaintenanceEvent"), 1);
    EXPECT_EQ(container->mainContext().fetch<InventoryItem>().front()->quantity(), 2);
}

// ---- Inventory list -------------------------------------------------------------

TEST_F(InventoryTest, ListFiltersSortsAndSections)
{
    struct Stocked {
        const char *name;
        const char *brand;
        InventoryCategory category;
        double quantity;
        const char *price;
        int daysAgo;
    };
    // The rows hold deliberate ties: two names that differ only in case, two prices of 8 and two
    // quantities of 2. They show whether equal items keep the order of this table.
    const Stocked stocked[] = {
        {"wiper", "Bosch", InventoryCategory::other, 2, "8", 5},
        {"Oil", "Castrol", InventoryCategory::fluids, 4, "8", 1},
        {"Pads", "Brembo", InventoryCategory::parts, 0, "40", 9},
        {"Disc", "", InventoryCategory::parts, 2, "60", 3},
        {"WIPER", "", InventoryCategory::other, 1, "2", 7},
    };
    std::vector<InventoryItem *> items;
    for (const Stocked &s : stocked) {
        InventoryItem *i = Build::item(*vehicle, s.name, s.quantity, s.price);
        i->setBrand(s.brand);
        i->setCategory(s.category);
        i->setPurchaseDate(kTestNow.addDays(-s.daysAgo));
        // The part numbers share a prefix, so the "PN-" search below would find all five items if
        // that field were searched.
        i->setPartNumber("PN-" + QString(s.name));
        items.push_back(i);
    }
    // The defaults are what the first case relies on, in stock and by name; the other cases pass
    // only what they vary and the arguments before it.
    auto f = [](std::optional<InventoryCategory> c = {}, InventoryStockFilter stock = InventoryStockFilter::inStock,
                InventorySort sort = InventorySort::nameAsc, const QString &search = {}) {
        InventoryListFilter out;
        out.category = c;
        out.stock = stock;
        out.sort = sort;
        out.search = search;
        return out;
    };
    auto names = [](const std::vector<InventoryItem *> &v) {
        QStringList out;
        for (auto *i : v)
            out << i->name();
        return out.join(",");
    };
    // Names compare without regard to case: a plain comparison of codes would put WIPER before
    // Disc. Among equal quantities wiper precedes Disc, as in the table.
    const struct {
        const char *why;
        InventoryListFilter filter;
        const char *expected;
    } cases[] = {
        {"in stock by name; equal names keep their order", f(), "Disc,Oil,wiper,WIPER"},
        {"all", f(std::nullopt, InventoryStockFilter::all), "Disc,Oil,Pads,wiper,WIPER"},
        {"out of stock", f(std::nullopt, InventoryStockFilter::outOfStock), "Pads"},
        {"category", f(InventoryCategory::parts, InventoryStockFilter::all), "Disc,Pads"},
        {"price, equal prices keep their order",
         f(std::nullopt, InventoryStockFilter::all, InventorySort::priceDesc), "Disc,Pads,wiper,Oil,WIPER"},
        {"quantity", f(std::nullopt, InventoryStockFilter::all, InventorySort::quantityDesc), "Oil,wiper,Disc,WIPER,Pads"},
        {"newest", f(std::nullopt, InventoryStockFilter::all, InventorySort::purchaseDesc), "Oil,Disc,wiper,WIPER,Pads"},
        {"oldest", f(std::nullopt, InventoryStockFilter::all, InventorySort::purchaseAsc), "Pads,WIPER,wiper,Disc,Oil"},
        {"search in brand, any case", f(std::nullopt, InventoryStockFilter::all, InventorySort::nameAsc, "BREM"), "Pads"},
        {"leading space is searched", f(std::nullopt, InventoryStockFilter::all, InventorySort::nameAsc, " Oil"), ""},
        {"part number is not searched", f(std::nullopt, InventoryStockFilter::all, InventorySort::nameAsc, "PN-"), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(InventoryList::filtered(items, c.filter)), c.expected) << c.why;

    // Sections follow the category order whatever the sort.
    const auto all = InventoryList::filtered(items, f(std::nullopt, InventoryStockFilter::all, InventorySort::priceDesc));
    // Within a section the incoming order stays: by price, Disc at 60 comes before Pads at 40.
    const auto sections = InventoryList::grouped(all);
    // Stops the test on a wrong count, since the lines below index the sections.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].category, InventoryCategory::parts);
    EXPECT_EQ(names(sections[0].items), "Disc,Pads");
    EXPECT_EQ(sections[1].category, InventoryCategory::fluids);
    EXPECT_EQ(sections[2].category, InventoryCategory::other);
    EXPECT_EQ(names(sections[2].items), "wiper,WIPER");
}

// The order by name and the figures are kept between changes: after any
// change they are what sorting and summing every item afresh gives, equal
// names in the collection's order.
TEST_F(InventoryTest, TheKeptOrderAndFiguresFollowEachChangeAsMadeAfresh)
{
    std::vector<InventoryItem *> all;
    for (int i = 0; i < 200; ++i) {
        // 37 and 50 share no factor, so the numbers run through all 50 names in a scattered order
        // and, over 200 items, use each name four times. That gives plenty of ties to place.
        all.push_back(Build::item(*vehicle, QStringLiteral("Part %1").arg((i * 37) % 50)));
        all.back()->setPartNumber(QString::number(i)); // tells equal names apart in a failure
    }
    // Made once and then carried through the cases below, so a mistake in following one change
    // would also show in later ones.
    InventoryList::Prepared kept = InventoryList::prepare(all);
    const auto names = [](const std::vector<InventoryItem *> &v) {
        QStringList out;
        for (const InventoryItem *i : v)
            out << i->name() + u'#' + i->partNumber();
        return out;
    };

    // The order of the cases matters: each changes the same list and builds on the ones before.
    // The item made EUR at index 62 is the one taken out at index 62 later, after which the
    // running total must no longer hold a euro part.
    const struct {
        const char *what;
        std::function<void()> change;
        bool followed; // false: so much changed that it is sorted afresh
    } cases[] = {
        {"nothing changed", [] {}, true},
        {"renamed to the front", [&] { all[120]->setName(QStringLiteral("Aa")); }, true},
        {"renamed to a name others have, placed by its place", [&] { all[3]->setName(QStringLiteral("Part 7")); }, true},
        {"renamed at the end of the collection", [&] { all.back()->setName(QStringLiteral("part 7")); }, true},
        {"added at the end", [&] { all.push_back(Build::item(*vehicle, QStringLiteral("Part 7"))); }, true},
        {"added in the middle", [&] { all.insert(all.begin() + 50, Build::item(*vehicle, QStringLiteral("Part 1"))); }, true},
        {"taken out", [&] { all.erase(all.begin() + 10, all.begin() + 13); }, true},
        {"two swapped", [&] { std::swap(all[20], all[140]); }, true},
        {"a quantity changed", [&] { all[60]->setQuantity(0); }, true},
        {"a price and a currency changed",
         [&] {
             // A price finer than a penny, so a running sum that rounded along the way could drift
             // from the fresh one.
             all[61]->setUnitPrice(dec("0.125"));
             all[62]->setCurrency(QStringLiteral("EUR"));
         },
         true},
        {"low on stock", [&] { all[63]->setLowStockThreshold(1000); }, true},
        {"the only euro item taken out", [&] { all.erase(all.begin() + 62); }, true},
        {"every item renamed",
         [&] {
             for (InventoryItem *i : all)
                 i->setName(u'x' + i->name());
         },
         false},
        {"the order reversed", [&] { std::reverse(all.begin(), all.end()); }, false},
    };
    for (const auto &c : cases) {
        c.change();
        // Brings the kept state in line with the list, or returns false when it gives up; the
        // caller must then prepare it again before reading it.
        const bool followed = kept.follow(all);
        EXPECT_EQ(followed, c.followed) << c.what;
        if (!followed)
            kept = InventoryList::prepare(all);
        EXPECT_EQ(names(kept.byName), names(InventoryList::prepare(all).byName)) << c.what;
        // The figures kept as running sums are those summed afresh.
        const InventorySummary afresh = InventoryList::summarize(all);
        EXPECT_EQ(kept.summary.itemCount, int(all.size())) << c.what;
        EXPECT_EQ(kept.summary.stockValueText(), afresh.stockValueText()) << c.what;
        EXPECT_EQ(kept.summary.totalValue.parts(), afresh.totalValue.parts()) << c.what;
        EXPECT_EQ(kept.summary.lowStockCount, afresh.lowStockCount) << c.what;
        EXPECT_EQ(kept.summary.outOfStockCount, afresh.outOfStockCount) << c.what;
        EXPECT_TRUE(kept.holds(all)) << c.what;
    }
}

TEST_F(InventoryTest, ListFigures)
{
    // One item for each state: A has 0 and is out, not low; B has 2 with a level of 2 and is low,
    // so the level itself counts; C has 7 with a level of 0 and is neither.
    InventoryItem *a = Build::item(*vehicle, "A", 0, "5");
    a->setLowStockThreshold(2);
    InventoryItem *b = Build::item(*vehicle, "B", 2, "0.0625");
    b->setLowStockThreshold(2);
    b->setCurrency("EUR");
    InventoryItem *c = Build::item(*vehicle, "C", 7, "0");
    c->setLowStockThreshold(0);
    InventorySummary s = InventoryList::summarize({b, a, c});
    EXPECT_EQ(s.itemCount, 3);
    EXPECT_EQ(s.outOfStockCount, 1);
    EXPECT_EQ(s.lowStockCount, 1);
    EXPECT_EQ(s.totalValue.amountIn("EUR"), dec("0.13")); // 0.125, as the item's value shows
    EXPECT_EQ(s.currency, "EUR");
    // Only euros appear, because the pound items are worth nothing: 0 x 5 and 7 x 0.
    EXPECT_EQ(s.stockValueText(), "€0.13"); // in the currency's own digits, half away from zero
    // Pounds are never added to euros: each currency shows with its own digits.
    a->setQuantity(2);
    // A is now worth 2 x 5 = 10 pounds. The pounds come first although the euro item leads the
    // list.
    EXPECT_EQ(InventoryList::summarize({b, a, c}).stockValueText(), "£10.00 + €0.13");
    a->setQuantity(0);
    EXPECT_EQ(InventoryList::summarize({}).stockValueText(), "£0.00");
    // 7 x 1.775 = 12.425; rounding halves to the even digit would give 12.42.
    c->setUnitPrice(dec("1.775"));
    EXPECT_EQ(InventoryList::summarize({c}).stockValueText(), "£12.43"); // 12.425, half away from zero
}

TEST_F(InventoryTest, RowTexts)
{
    InventoryItem *item = Build::item(*vehicle, "Plugs", 4, "0.1234");
    item->setBrand("NGK");
    item->setPackSize(6);
    item->setLowStockThreshold(5);
    // The row is a snapshot of the item, which is why it is made again below once the quantity
    // changes.
    InventoryRowContent r = InventoryRowContent::of(*item);
    EXPECT_EQ(r.quantityText, "4 pz");
    EXPECT_EQ(r.packBadge, QString("6-pack"));
    EXPECT_EQ(r.priceText, "£0.1234");
    // 4 in stock is below the level of 5.
    EXPECT_EQ(r.stock, InventoryRowContent::Stock::low);
    EXPECT_EQ(r.details, QStringList({"NGK", "1 Mar 2024"}));
    item->setQuantity(0);
    r = InventoryRowContent::of(*item);
    // A quantity of 0 is below the level too, but out of stock takes precedence over low.
    EXPECT_EQ(r.stock, InventoryRowContent::Stock::out);
    EXPECT_TRUE(r.dimmed);
    EXPECT_FALSE(r.canUse);

    // Pieces get the short badge with a whole number, so 2.5 shows as 2; other units name the
    // container with its size and unit. A size of 0 gives no badge.
    const struct {
        double size;
        InventoryUnit unit;
        std::optional<QString> badge;
    } badges[] = {{2.5, InventoryUnit::piece, "2-pack"},
                  {0.75, InventoryUnit::liter, "0.75 L container"},
                  {500, InventoryUnit::milliliter, "500 ml container"},
                  {2, InventoryUnit::pack, "2 pack container"},
                  {0, InventoryUnit::liter, std::nullopt}};
    for (const auto &b : badges)
        EXPECT_EQ(packBadgeText(b.size, b.unit), b.badge) << b.size;
}

TEST_F(InventoryTest, DeleteTakesTheUsageHistoryAndFailsWhole)
{
    InventoryItem *item = Build::item(*vehicle, "Oil", 3);
    auto *u = ctx().create<InventoryUsage>(kTestNow, 1.0, 0, QString());
    u->setItem(item);
    ctx().save();
    {
        // The refusal hits the item's own row, so the usage row must survive with it: the two are
        // deleted together or not at all.
        WriteFailure refuse(*container, "InventoryItem", "DELETE");
        EXPECT_THROW(InventoryItemService::deleteItem(ctx(), *item), StoreError);
        // The object must not stay marked as deleted, since the retry below uses the same item.
        EXPECT_FALSE(item->isDeleted());
        EXPECT_EQ(rowCount("InventoryUsage"), 1);
    }
    InventoryItemService::deleteItem(ctx(), *item);
    EXPECT_EQ(rowCount("InventoryItem"), 0);
    EXPECT_EQ(rowCount("InventoryUsage"), 0);
}

} // namespace
