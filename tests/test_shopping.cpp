// The shopping list: its sections, order, search and figures, the row texts,
// the form's defaults, validity and save with a failure and a retry, and
// marking entries purchased into a linked item (units converted, other units
// and currencies refused, a stock past its bound refused), into the
// vehicle's same part, or a new item.

#include "Models/UserError.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/ValueBounds.h"
#include "Services/Planning/ShoppingList.h"
#include "Services/Planning/ShoppingListItemService.h"
#include "support/StoreFixture.h"

using namespace dulvo;
using namespace dulvo::test;

// Defined in the global namespace, where QString lives, because GoogleTest finds PrintTo through
// the namespace of the argument's type. Inside the unnamed namespace below it would not be picked
// up.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The parse result is dereferenced without a check, so t must be a valid number. This is for
// literals in the tests only.
Decimal dec(const char *t) { return *Decimal::parse(t); }

// Adds two helpers to the vehicle store fixture: one builds entries for the shared vehicle, the
// other flattens a list of them for comparison.
class ShoppingTest : public VehicleStoreTest {
protected:
    // Makes an entry of quantity 1, so its total equals its price. The age is counted back from
    // kTestNow and decides the order within a priority. The entry is not saved here; tests that
    // need it stored call save themselves.
    ShoppingListItem *entry(const QString &name, ShoppingPriority p, int daysAgo, const char *price = "0")
    {
        ShoppingListItem *e = Build::shopping(*vehicle, name, 1, price);
        e->setPriority(p);
        e->setCreatedDate(kTestNow.addDays(-daysAgo));
        return e;
    }
    // One joined text checks membership, count and order in a single comparison, and a failure
    // prints the whole list.
    static QString names(const std::vector<ShoppingListItem *> &v)
    {
        QStringList out;
        for (auto *e : v)
            out << e->name();
        return out.join(",");
    }
};

TEST_F(ShoppingTest, SectionsOrderSearchAndFigures)
{
    // Entries are added out of order, so the expected sequence can only come from sorting.
    entry("Old normal", ShoppingPriority::normal, 30, "2");
    entry("High last year", ShoppingPriority::high, 365, "0.125");
    entry("Urgent today", ShoppingPriority::urgent, 0);
    entry("New normal", ShoppingPriority::normal, 1, "3")->setSupplier("Halfords");
    entry("Low", ShoppingPriority::low, 100);
    ShoppingListItem *bought = entry("Bought", ShoppingPriority::urgent, 5, "50");
    bought->setIsPurchased(true);
    bought->setPurchasedDate(kTestNow.addDays(-1));
    // Marked purchased but without a date, to fix where such an entry goes: after all dated ones.
    ShoppingListItem *undated = entry("Undated", ShoppingPriority::low, 5);
    undated->setIsPurchased(true);
    ShoppingListItem *recent = entry("Recent", ShoppingPriority::low, 5);
    recent->setIsPurchased(true);
    recent->setPurchasedDate(kTestNow);
    // The first entry is "Old normal", priced at 2. In EUR it makes the pending list hold two
    // currencies.
    vehicle->shoppingListItems().front()->setCurrency("EUR");

    const auto all = vehicle->shoppingListItems();
    ShoppingListSummary s = ShoppingList::summarize(all, {});
    // Higher priority comes first, and within one priority the older entry does: the normal one
    // from 30 days ago stands before yesterday's.
    EXPECT_EQ(names(s.pending), "Urgent today,High last year,Old normal,New normal,Low");
    // What was bought is sorted by purchase date, newest first. Priority no longer counts, or the
    // urgent "Bought" would lead. Its price of 50 is also missing from the totals below.
    EXPECT_EQ(names(s.purchased), "Recent,Bought,Undated");
    EXPECT_EQ(s.estimatedTotal.amountIn("GBP"), dec("3.13")); // the rows as they read: ~£0.13 and ~£3.00
    EXPECT_EQ(s.estimatedTotal.amountIn("EUR"), dec("2"));
    // The summary's currency follows the first entry of the list as given, although the first
    // pending one is in GBP.
    EXPECT_EQ(s.currency, "EUR");
    EXPECT_EQ(s.estimatedTotalText(), "£3.13 + €2.00"); // half away from zero, never added together

    // The search narrows what is to buy (name, brand, supplier), never what was bought.
    s = ShoppingList::summarize(all, "HALFORDS");
    // The supplier matches regardless of case, and the entry's name does not contain the search
    // text.
    EXPECT_EQ(names(s.pending), "New normal");
    EXPECT_EQ(s.purchased.size(), 3u);
    s = ShoppingList::summarize(all, "high");
    EXPECT_EQ(s.estimatedTotalText(), "£0.13"); // its own currency, not the list's first
    s = ShoppingList::summarize(all, "nothing like it");
    EXPECT_TRUE(s.pending.empty());
    // With no match there is no amount to show, so the zero is written in the currency of the full
    // list.
    EXPECT_EQ(s.estimatedTotalText(), "€0.00");
    EXPECT_TRUE(ShoppingList::pendingItems(all, "PN").empty());
}

TEST_F(ShoppingTest, RowTexts)
{
    ShoppingListItem *e = entry("Pads", ShoppingPriority::high, 0, "12.5");
    // The count is cut to whole pieces for display, not rounded, while the total uses the full
    // quantity: 2.7 times 12.5 is 33.75.
    e->setQuantity(2.7);
    ShoppingListRowContent r = ShoppingListRowContent::of(*e);
    EXPECT_EQ(r.mark, ShoppingListRowContent::Mark::high);
    EXPECT_EQ(r.quantityText, "2 pz");
    // With brand, part number and supplier all empty, a single fallback text fills the line.
    EXPECT_EQ(r.details, QStringList({"Parts"}));
    EXPECT_EQ(r.estimatedTotalText, QString("~£33.75"));
    e->setBrand("Brembo");
    // The dot is a detail of its own that follows the brand even when nothing comes after it.
    // Adding a part number and a supplier gives two dots, with none after the supplier.
    EXPECT_EQ(ShoppingListRowContent::of(*e).details, QStringList({"Brembo", "\u00B7"}));
    e->setPartNumber("P-1");
    e->setSupplier("Halfords");
    EXPECT_EQ(ShoppingListRowContent::of(*e).details, QStringList({"Brembo", "\u00B7", "P-1", "\u00B7", "Halfords"}));
    e->setUnit(InventoryUnit::milliliter);
    e->setQuantity(250);
    // 250 times 0.0005 is 0.125, which is rounded to £0.13 only once the total is formed. Rounding
    // the unit price to pence first would have made it zero.
    e->setEstimatedUnitPrice(dec("0.0005"));
    r = ShoppingListRowContent::of(*e);
    EXPECT_EQ(r.quantityText, "250.00 ml");
    EXPECT_EQ(r.estimatedTotalText, QString("~£0.13")); // a price keeps its digits, the money they make its currency's
    e->setEstimatedUnitPrice(Decimal(0));
    e->setPriority(ShoppingPriority::urgent);
    r = ShoppingListRowContent::of(*e);
    // Without a price there is no total at all, rather than one of zero.
    EXPECT_FALSE(r.estimatedTotalText);
    EXPECT_EQ(r.mark, ShoppingListRowContent::Mark::urgent);
}

TEST_F(ShoppingTest, FormDefaultsValidityAndSaveWithRetry)
{
    // Neither stored text is used by the new entry: the form starts in pieces whatever the default
    // unit is, and CHF is not an offered currency, so GBP takes its place.
    defaults->setString("settings.defaultInventoryUnit", "liter");
    defaults->setString("settings.defaultCurrency", "CHF");
    ShoppingListItemDraft d = ShoppingListItemDraft::forNewEntry(*defaults);
    EXPECT_EQ(d.currency, "GBP");
    EXPECT_EQ(d.unit, InventoryUnit::piece);
    EXPECT_EQ(d.category, InventoryCategory::consumables);
    EXPECT_EQ(d.priority, ShoppingPriority::normal);
    EXPECT_FALSE(d.linkedInventoryItemID);
    EXPECT_FALSE(d.isValid());
    defaults->setString("settings.defaultCurrency", "EUR");
    EXPECT_EQ(ShoppingListItemDraft::forNewEntry(*defaults).currency, "EUR");

    // The comma expression assigns first and validates second. A name of white space alone is
    // refused.
    for (const char *name : {" ", "\t"})
        EXPECT_FALSE((d.name = name, d.isValid()));
    d.name = " Wiper ";
    // The name is valid by now, so a failure here is due to the quantity. It must be a finite
    // number above zero; NaN and infinity are listed because a plain comparison with zero would
    // let infinity through.
    for (double q : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE((d.quantity = q, d.isValid())) << q;
    d.quantity = 2;
    EXPECT_TRUE(d.isValid());

    // Ten seconds on, so the vehicle's new stamp can be told from the time it was built at.
    Clock::setNow(kTestNow.addSecs(10));
    {
        // Writes to the table fail for as long as this object lives, so the retry after the block
        // goes through.
        WriteFailure refuse(*container, "ShoppingListItem");
        EXPECT_THROW(ShoppingListItemService::save(ctx(), *vehicle, nullptr, d), StoreError);
        // The failed save must take the new entry off the vehicle again. Otherwise the retry with
        // the same draft would leave two entries, and the row count below would not be 1.
        EXPECT_TRUE(vehicle->shoppingListItems().empty());
    }
    ShoppingListItem *saved = ShoppingListItemService::save(ctx(), *vehicle, nullptr, d);
    EXPECT_EQ(rowCount("ShoppingListItem"), 1);
    // Validation looks past the blanks, but the name is stored exactly as typed.
    EXPECT_EQ(saved->name(), " Wiper ");
    EXPECT_EQ(vehicle->updatedDate(), kTestNow.addSecs(10));

    // An edit keeps the link and the purchase.
    const QUuid link = QUuid::createUuid();
    // The link and the purchase are set directly on the entry, since they are what the edit must
    // not disturb. The id belongs to no item, and saving an edit does not look it up.
    saved->setLinkedInventoryItemID(link);
    saved->setIsPurchased(true);
    saved->setPurchasedDate(kTestNow);
    ctx().save();
    ShoppingListItemDraft edit = ShoppingListItemDraft::forEntry(*saved);
    edit.notes = "rear too";
    // An edit keeps a currency that is not among those offered; the restriction applies to the
    // default for a new entry.
    edit.currency = "CHF";
    {
        WriteFailure refuse(*container, "ShoppingListItem", "UPDATE");
        EXPECT_THROW(ShoppingListItemService::save(ctx(), *vehicle, saved, edit), StoreError);
        // After the failed update the entry in memory has its old text back, while the draft still
        // holds the edit and can be saved again.
        EXPECT_EQ(saved->notes(), "");
    }
    ShoppingListItemService::save(ctx(), *vehicle, saved, edit);
    reopen();
    // The entries are fetched anew after reopening, so the checks read the stored values and not
    // the object that was edited.
    const auto entries = container->mainContext().fetch<ShoppingListItem>();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]->notes(), "rear too");
    EXPECT_EQ(entries[0]->currency(), "CHF");
    EXPECT_EQ(entries[0]->linkedInventoryItemID(), link);
    EXPECT_TRUE(entries[0]->isPurchased());
}

TEST_F(ShoppingTest, MarkPurchasedIntoTheLinkedItem)
{
    InventoryItem *item = Build::item(*vehicle, "Oil", 2, "7", InventoryUnit::liter);
    item->setSupplier("Old shop");
    ShoppingListItem *e = entry("5W-30", ShoppingPriority::normal, 3, "6.5");
    e->setQuantity(5);
    e->setUnit(InventoryUnit::liter);
    e->setLinkedInventoryItemID(item->id());
    ctx().save();
    // The clock moves on so that the purchase date on both item and entry must come from the
    // moment of marking.
    Clock::setNow(kTestNow.addSecs(90));

    const Purchase p = ShoppingListItemService::markPurchased(ctx(), *vehicle, *e);
    EXPECT_EQ(p.item, item);
    EXPECT_EQ(p.text, "Added 5.00 L to Oil");
    // 2 L in stock plus 5 L bought. The item takes over the latest price of 6.5 as it is; no
    // average with the old price of 7 is formed.
    EXPECT_EQ(item->quantity(), 7);
    EXPECT_EQ(item->unitPrice(), dec("6.5"));
    EXPECT_EQ(item->supplier(), "Old shop"); // the entry names none
    EXPECT_EQ(item->purchaseDate(), kTestNow.addSecs(90));
    EXPECT_TRUE(e->isPurchased());
    EXPECT_EQ(e->purchasedDate(), kTestNow.addSecs(90));
    EXPECT_EQ(vehicle->inventoryItems().size(), 1u);

    // A second mark does nothing: the stock is added once.
    EXPECT_EQ(ShoppingListItemService::markPurchased(ctx(), *vehicle, *e).item, nullptr);
    EXPECT_EQ(item->quantity(), 7);

    // A price of 0 keeps the item's; a named supplier replaces it.
    ShoppingListItem *f = entry("More oil", ShoppingPriority::normal, 1, "0");
    f->setUnit(InventoryUnit::liter);
    f->setSupplier("New shop");
    f->setLinkedInventoryItemID(item->id());
    ShoppingListItemService::markPurchased(ctx(), *vehicle, *f);
    EXPECT_EQ(item->unitPrice(), dec("6.5"));
    EXPECT_EQ(item->supplier(), "New shop");
    EXPECT_EQ(item->quantity(), 8);
}

TEST_F(ShoppingTest, JoiningAnItemConvertsUnitsOfOneKindAndRefusesWhatCannotBeCompared)
{
    // Quantity and unit price convert in opposite directions: 500 ml become 0.5 L, so 2 grows to
    // 2.5, while 0.02 per ml becomes 20 per L. Currencies matter only if the entry has a price, so
    // a price of 0 in EUR is taken. Units of different kinds are refused even without a price, and
    // a pack does not convert to pieces.
    const struct {
        const char *name;
        InventoryUnit itemUnit;
        InventoryUnit entryUnit;
        double entryQuantity;
        const char *entryPrice;
        const char *entryCurrency;
        double quantityAfter; // the item started with 2
        const char *priceAfter; // the item's was 7, in GBP
        QString said;          // what the purchase says, or why it was refused
    } cases[] = {
        {"ml into L", InventoryUnit::liter, InventoryUnit::milliliter, 500, "0.02", "GBP", 2.5, "20",
         "Added 500.00 ml to Stock (0.50 L)"},
        {"L into ml", InventoryUnit::milliliter, InventoryUnit::liter, 1, "9", "GBP", 1002, "0.009",
         "Added 1.00 L to Stock (1000.00 ml)"},
        {"g into kg", InventoryUnit::kilogram, InventoryUnit::gram, 250, "0", "GBP", 2.25, "7",
         "Added 250.00 g to Stock (0.25 kg)"},
        {"kg into g", InventoryUnit::gram, InventoryUnit::kilogram, 2, "3", "GBP", 2002, "0.003",
         "Added 2.00 kg to Stock (2000.00 g)"},
        {"pieces", InventoryUnit::piece, InventoryUnit::piece, 2, "9.5", "GBP", 4, "9.5", "Added 2 to Stock"},
        {"no price in another currency", InventoryUnit::piece, InventoryUnit::piece, 1, "0", "EUR", 3, "7",
         "Added 1 to Stock"},
        {"a pack into pieces", InventoryUnit::piece, InventoryUnit::pack, 2, "0", "GBP", 2, "7",
         "Stock is counted in piece and this entry in pack, which cannot be converted. Nothing was added; the "
         "entry stays on the list."},
        {"kg into L", InventoryUnit::liter, InventoryUnit::kilogram, 1, "0", "GBP", 2, "7",
         "Stock is counted in liter and this entry in kilogram, which cannot be converted. Nothing was added; "
         "the entry stays on the list."},
        {"pieces into m", InventoryUnit::meter, InventoryUnit::piece, 1, "0", "GBP", 2, "7",
         "Stock is counted in meter and this entry in piece, which cannot be converted. Nothing was added; "
         "the entry stays on the list."},
        {"a price in EUR", InventoryUnit::piece, InventoryUnit::piece, 1, "9.5", "EUR", 2, "7",
         "Stock is priced in GBP and this entry in EUR. Nothing was added; the entry stays on the list."},
    };
    // Each round builds its own item and entry and deletes them at the end, so no stock is carried
    // over from one row to the next.
    for (const auto &c : cases) {
        InventoryItem *item = Build::item(*vehicle, "Stock", 2, "7", c.itemUnit);
        ShoppingListItem *e = entry("Refill", ShoppingPriority::normal, 1, c.entryPrice);
        e->setUnit(c.entryUnit);
        e->setQuantity(c.entryQuantity);
        e->setCurrency(c.entryCurrency);
        e->setLinkedInventoryItemID(item->id());
        ctx().save();

        // Holds either the success text or the refusal, so a single column covers both outcomes,
        // and an unexpected one shows up as the wrong text.
        QString said;
        try {
            said = ShoppingListItemService::markPurchased(ctx(), *vehicle, *e).text;
        } catch (const UserError &error) {
            said = error.message();
            // A refusal leaves the entry open and the context without pending changes, so a later
            // save cannot store half a purchase.
            EXPECT_FALSE(e->isPurchased()) << c.name;
            EXPECT_FALSE(ctx().hasChanges()) << c.name;
        }
        EXPECT_EQ(said, c.said) << c.name;
        EXPECT_DOUBLE_EQ(item->quantity(), c.quantityAfter) << c.name;
        EXPECT_EQ(item->unitPrice(), dec(c.priceAfter)) << c.name;
        // The item keeps its own unit and currency in every case; only the entry's figures are
        // converted.
        EXPECT_EQ(item->unit(), c.itemUnit) << c.name;
        EXPECT_EQ(item->currency(), "GBP") << c.name;
        ctx().deleteRecord(item);
        ctx().deleteRecord(e);
        ctx().save();
    }
}

// A purchase that would take an item's stock past the most an item holds
// (1,000,000) is refused with the item named, and nothing of it is stored;
// one that reaches the bound exactly is taken. Nothing is clamped.
TEST_F(ShoppingTest, APurchaseBeyondTheLargestStockIsRefusedWithTheItemNamed)
{
    // The common ending of the refusals, with its leading space, so that it can follow the
    // sentence naming the item.
    const QString untouched = QStringLiteral(" Nothing was added; the entry stays on the list.");
    // The two accepted rows land exactly on the bound: 999,998 plus 2, and 999,999.5 L plus 500
    // ml. The refused rows go just past it, and 600 ml show that the check is made after
    // conversion, at 1,000,000.1 L.
    const struct {
        const char *name;
        double stock;
        InventoryUnit itemUnit;
        double bought;
        InventoryUnit entryUnit;
        QString refusal; // empty: taken
    } cases[] = {
        {"pieces up to the bound", 999998, InventoryUnit::piece, 2, InventoryUnit::piece, {}},
        {"one piece past it", 999998, InventoryUnit::piece, 3, InventoryUnit::piece,
         "Oil filter would then hold 1,000,001 pz, outside 0 to 1,000,000." + untouched},
        {"ml up to the bound in L", 999999.5, InventoryUnit::liter, 500, InventoryUnit::milliliter, {}},
        {"ml just past it", 999999.5, InventoryUnit::liter, 600, InventoryUnit::milliliter,
         "Oil filter would then hold 1,000,000.1 L, outside 0 to 1,000,000." + untouched},
    };
    for (const auto &c : cases) {
        InventoryItem *item = Build::item(*vehicle, "Oil filter", c.stock, "7", c.itemUnit);
        ShoppingListItem *e = entry("Oil filter", ShoppingPriority::normal, 1);
        e->setUnit(c.entryUnit);
        e->setQuantity(c.bought);
        e->setLinkedInventoryItemID(item->id());
        ctx().save();
        // Recorded before the clock moves a day on, so an item touched by the purchase would carry
        // a different stamp.
        const QDateTime stamp = item->updatedDate();
        Clock::setNow(kTestNow.addDays(1));

        QString refused;
        try {
            ShoppingListItemService::markPurchased(ctx(), *vehicle, *e);
        } catch (const UserError &error) {
            refused = error.message();
        }
        EXPECT_EQ(refused, c.refusal) << c.name;
        // Accepted rows all end on the bound itself, refused ones on the stock they began with.
        const double after = c.refusal.isEmpty() ? bounds::kMaxQuantity : c.stock;
        EXPECT_DOUBLE_EQ(item->quantity(), after) << c.name;
        EXPECT_EQ(e->isPurchased(), c.refusal.isEmpty()) << c.name;
        // The stamp stays the same if, and only if, the purchase was refused.
        EXPECT_EQ(item->updatedDate() == stamp, !c.refusal.isEmpty()) << c.name;
        EXPECT_FALSE(ctx().hasChanges()) << c.name;
        {
            // What the file holds.
            auto other = ModelContainer::open(path);
            for (InventoryItem *stored : other->mainContext().fetch<InventoryItem>())
                if (stored->id() == item->id()) {
                    EXPECT_DOUBLE_EQ(stored->quantity(), after) << c.name;
                }
        }
        // Back to the base time, so that moving on by a day is a real step in the next round too.
        Clock::setNow(kTestNow);
        ctx().deleteRecord(item);
        ctx().deleteRecord(e);
        ctx().save();
    }
}

TEST_F(ShoppingTest, AnEntryWithoutALiveLinkJoinsTheSamePartOrMakesANewItem)
{
    InventoryItem *filter = Build::item(*vehicle, "Oil filter", 1);
    filter->setBrand("Bosch");
    filter->setPartNumber("F026407209");
    filter->setLowStockThreshold(2);
    InventoryItem *blades = Build::item(*vehicle, "Wiper blades", 1);
    // Saved and then deleted, which gives an id that was once valid but now leads to no item.
    InventoryItem *gone = Build::item(*vehicle, "Gone");
    ctx().save();
    ctx().deleteRecord(gone);
    ctx().save();

    // A part number decides first, trimmed and regardless of case, so "Filter" joins "Oil filter".
    // If both have one and they differ, equal names and brands do not help. Without one, name and
    // brand must both match, so a Bosch entry does not join blades that have no brand. A stale
    // link is ignored and the same matching applies.
    const struct {
        const char *name;
        QString entryName, brand, partNumber;
        bool staleLink;
        InventoryItem *joins; // nullptr: a new item
    } cases[] = {
        {"the same part number", "Filter", "", " f026407209 ", false, filter},
        {"no part number, same name and brand", " oil FILTER ", "bosch ", "", false, filter},
        {"another part number", "Oil filter", "Bosch", "F026407210", false, nullptr},
        {"another brand", "Wiper blades", "Bosch", "", false, nullptr},
        {"a link to a deleted item", "Wiper blades", "", "", true, blades},
    };
    for (const auto &c : cases) {
        ShoppingListItem *e = entry(c.entryName, ShoppingPriority::normal, 1, "0");
        e->setQuantity(2);
        e->setBrand(c.brand);
        e->setPartNumber(c.partNumber);
        e->setNotes("front pair");
        if (c.staleLink)
            e->setLinkedInventoryItemID(gone->id());
        ctx().save();
        // Read afresh in each round because nothing is cleaned up between them: the filter is
        // joined twice and goes from 1 to 3 to 5. The item count is taken here for the same
        // reason, as some rows add items that stay.
        const double before = c.joins ? c.joins->quantity() : 0;
        const size_t items = vehicle->inventoryItems().size();

        const Purchase p = ShoppingListItemService::markPurchased(ctx(), *vehicle, *e);
        ASSERT_TRUE(p.item) << c.name;
        // The entry ends up linked to whichever item took the stock, joined or new, and a stale
        // link is replaced.
        EXPECT_EQ(e->linkedInventoryItemID(), p.item->id()) << c.name;
        if (c.joins) {
            EXPECT_EQ(p.item, c.joins) << c.name;
            EXPECT_EQ(p.item->quantity(), before + 2) << c.name;
            EXPECT_EQ(vehicle->inventoryItems().size(), items) << c.name;
            EXPECT_EQ(p.text, "Added 2 to " + c.joins->name()) << c.name;
        } else {
            EXPECT_EQ(vehicle->inventoryItems().size(), items + 1) << c.name;
            // A new item takes its texts from the entry unchanged. The entry has no threshold or
            // pack size to give, so both start at 0.
            EXPECT_EQ(p.item->name(), c.entryName) << c.name;
            EXPECT_EQ(p.item->partNumber(), c.partNumber) << c.name;
            EXPECT_EQ(p.item->notes(), "front pair") << c.name;
            EXPECT_EQ(p.item->lowStockThreshold(), 0) << c.name;
            EXPECT_EQ(p.item->packSize(), 0) << c.name;
            EXPECT_EQ(p.text, "Added 2 to the inventory as a new item, " + c.entryName) << c.name;
        }
    }
    EXPECT_FALSE(filter->isLowStock()) << "3 in stock";
}

TEST_F(ShoppingTest, FailedMarkPurchasedRollsBackAndARetryAppliesOnce)
{
    // Three ways into the inventory: by link, by the same name in another case, and as a new item.
    // The first two change an existing row and the third adds one, so each kind needs its own
    // write failure.
    InventoryItem *item = Build::item(*vehicle, "Oil", 2);
    ShoppingListItem *linked = entry("Oil", ShoppingPriority::normal, 1);
    linked->setLinkedInventoryItemID(item->id());
    ShoppingListItem *same = entry("oil", ShoppingPriority::normal, 1);
    ShoppingListItem *unlinked = entry("Pads", ShoppingPriority::normal, 1);
    ctx().save();
    {
        WriteFailure refuse(*container, "InventoryItem", "UPDATE");
        for (ShoppingListItem *e : {linked, same}) {
            EXPECT_THROW(ShoppingListItemService::markPurchased(ctx(), *vehicle, *e), StoreError);
            // The stock must be back at 2 after each failure, or the second attempt would start
            // from a quantity that was never stored.
            EXPECT_EQ(item->quantity(), 2);
            EXPECT_FALSE(e->isPurchased());
        }
        // The purchase links the entry to the item it matched, and the rollback has to undo that
        // link as well.
        EXPECT_FALSE(same->linkedInventoryItemID());
    }
    {
        // Without a third argument the failure hits the adding of a row, which is what the
        // unmatched entry needs.
        WriteFailure refuse(*container, "InventoryItem");
        EXPECT_THROW(ShoppingListItemService::markPurchased(ctx(), *vehicle, *unlinked), StoreError);
        EXPECT_FALSE(unlinked->linkedInventoryItemID());
        EXPECT_EQ(vehicle->inventoryItems().size(), 1u);
    }
    // The same objects are used again after their failures. Oil goes from 2 to 4, one from each of
    // its two entries, and the pads become the second item; leftovers of a failed attempt would
    // show in either figure.
    for (ShoppingListItem *e : {linked, same, unlinked})
        ShoppingListItemService::markPurchased(ctx(), *vehicle, *e);
    reopen();
    EXPECT_EQ(rowCount("InventoryItem"), 2);
    for (InventoryItem *i : container->mainContext().fetch<InventoryItem>())
        if (i->name() == "Oil") {
            EXPECT_EQ(i->quantity(), 4);
        }
}

TEST_F(ShoppingTest, DeleteLeavesTheLinkedItem)
{
    InventoryItem *item = Build::item(*vehicle, "Oil", 2);
    ShoppingListItem *e = entry("Oil", ShoppingPriority::normal, 1);
    e->setLinkedInventoryItemID(item->id());
    ctx().save();
    // Asked for before the deletion, since the text is built from the live entry.
    EXPECT_EQ(ShoppingList::deleteConfirmationText(*e), "Remove Oil from the shopping list?");
    // The link is only an id held by the entry, so removing the entry leaves the item's row in
    // place.
    ShoppingListItemService::deleteEntry(ctx(), *e);
    EXPECT_EQ(rowCount("ShoppingListItem"), 0);
    EXPECT_EQ(rowCount("InventoryItem"), 1);
}

} // namespace
