// The shopping list: its sections, order, search and figures, the row texts,
// the form's defaults, validity and save with a failure and a retry, and
// marking entries purchased into a linked item, a stale link and no link.

#include "Platform/DefaultsStore.h"
#include "Services/Inventory/ShoppingList.h"
#include "support/StoreFixture.h"

using namespace dulvo;
using namespace dulvo::test;

void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

Decimal dec(const char *t) { return *Decimal::parse(t); }

class ShoppingTest : public VehicleStoreTest {
protected:
    ShoppingListItem *entry(const QString &name, ShoppingPriority p, int daysAgo, const char *price = "0")
    {
        ShoppingListItem *e = Build::shopping(*vehicle, name, 1, price);
        e->setPriority(p);
        e->setCreatedDate(kTestNow.addDays(-daysAgo));
        return e;
    }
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
    entry("Old normal", ShoppingPriority::normal, 30, "2");
    entry("High last year", ShoppingPriority::high, 365, "0.125");
    entry("Urgent today", ShoppingPriority::urgent, 0);
    entry("New normal", ShoppingPriority::normal, 1, "3")->setSupplier("Halfords");
    entry("Low", ShoppingPriority::low, 100);
    ShoppingListItem *bought = entry("Bought", ShoppingPriority::urgent, 5, "50");
    bought->setIsPurchased(true);
    bought->setPurchasedDate(kTestNow.addDays(-1));
    ShoppingListItem *undated = entry("Undated", ShoppingPriority::low, 5);
    undated->setIsPurchased(true);
    ShoppingListItem *recent = entry("Recent", ShoppingPriority::low, 5);
    recent->setIsPurchased(true);
    recent->setPurchasedDate(kTestNow);
    vehicle->shoppingListItems().front()->setCurrency("EUR");

    const auto all = vehicle->shoppingListItems();
    ShoppingListSummary s = ShoppingList::summarize(all, {});
    EXPECT_EQ(names(s.pending), "Urgent today,High last year,Old normal,New normal,Low");
    EXPECT_EQ(names(s.purchased), "Recent,Bought,Undated");
    EXPECT_EQ(s.estimatedTotal.amountIn("GBP"), dec("3.125"));
    EXPECT_EQ(s.estimatedTotal.amountIn("EUR"), dec("2"));
    EXPECT_EQ(s.currency, "EUR");
    EXPECT_EQ(s.estimatedTotalText(), "£3.12 + €2.00"); // half-even, never added together

    // The search narrows what is to buy (name, brand, supplier), never what was bought.
    s = ShoppingList::summarize(all, "HALFORDS");
    EXPECT_EQ(names(s.pending), "New normal");
    EXPECT_EQ(s.purchased.size(), 3u);
    s = ShoppingList::summarize(all, "high");
    EXPECT_EQ(s.estimatedTotalText(), "£0.125"); // its own currency, not the list's first
    s = ShoppingList::summarize(all, "nothing like it");
    EXPECT_TRUE(s.pending.empty());
    EXPECT_EQ(s.estimatedTotalText(), "€0.00");
    EXPECT_TRUE(ShoppingList::pendingItems(all, "PN").empty());
}

TEST_F(ShoppingTest, RowTexts)
{
    ShoppingListItem *e = entry("Pads", ShoppingPriority::high, 0, "12.5");
    e->setQuantity(2.7);
    ShoppingRowContent r = ShoppingRowContent::of(*e);
    EXPECT_EQ(r.mark, ShoppingRowContent::Mark::high);
    EXPECT_EQ(r.quantityText, "2 pz");
    EXPECT_EQ(r.details, QStringList({"Parts"}));
    EXPECT_EQ(r.estimatedTotalText, QString("~£33.75"));
    e->setBrand("Brembo");
    EXPECT_EQ(ShoppingRowContent::of(*e).details, QStringList({"Brembo", "\u00B7"}));
    e->setPartNumber("P-1");
    e->setSupplier("Halfords");
    EXPECT_EQ(ShoppingRowContent::of(*e).details, QStringList({"Brembo", "\u00B7", "P-1", "\u00B7", "Halfords"}));
    e->setUnit(InventoryUnit::milliliter);
    e->setQuantity(250);
    e->setEstimatedUnitPrice(dec("0.0005"));
    r = ShoppingRowContent::of(*e);
    EXPECT_EQ(r.quantityText, "250.00 ml");
    EXPECT_EQ(r.estimatedTotalText, QString("~£0.125"));
    e->setEstimatedUnitPrice(Decimal(0));
    e->setPriority(ShoppingPriority::urgent);
    r = ShoppingRowContent::of(*e);
    EXPECT_FALSE(r.estimatedTotalText);
    EXPECT_EQ(r.mark, ShoppingRowContent::Mark::urgent);
}

TEST_F(ShoppingTest, FormDefaultsValidityAndSaveWithRetry)
{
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

    for (const char *name : {" ", "\t"})
        EXPECT_FALSE((d.name = name, d.isValid()));
    d.name = " Wiper ";
    for (double q : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE((d.quantity = q, d.isValid())) << q;
    d.quantity = 2;
    EXPECT_TRUE(d.isValid());

    Clock::setNow(kTestNow.addSecs(10));
    {
        WriteFailure refuse(*container, "ShoppingListItem");
        EXPECT_THROW(ShoppingListService::save(ctx(), *vehicle, nullptr, d), StoreError);
        EXPECT_TRUE(vehicle->shoppingListItems().empty());
    }
    ShoppingListItem *saved = ShoppingListService::save(ctx(), *vehicle, nullptr, d);
    EXPECT_EQ(rowCount("ShoppingListItem"), 1);
    EXPECT_EQ(saved->name(), " Wiper ");
    EXPECT_EQ(vehicle->updatedDate(), kTestNow.addSecs(10));

    // An edit keeps the link and the purchase.
    const QUuid link = QUuid::createUuid();
    saved->setLinkedInventoryItemID(link);
    saved->setIsPurchased(true);
    saved->setPurchasedDate(kTestNow);
    ctx().save();
    ShoppingListItemDraft edit = ShoppingListItemDraft::forEntry(*saved);
    edit.notes = "rear too";
    edit.currency = "CHF";
    {
        WriteFailure refuse(*container, "ShoppingListItem", "UPDATE");
        EXPECT_THROW(ShoppingListService::save(ctx(), *vehicle, saved, edit), StoreError);
        EXPECT_EQ(saved->notes(), "");
    }
    ShoppingListService::save(ctx(), *vehicle, saved, edit);
    reopen();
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
    item->setCurrency("EUR");
    ShoppingListItem *e = entry("5W-30", ShoppingPriority::normal, 3, "6.5");
    e->setQuantity(5);
    e->setUnit(InventoryUnit::piece);
    e->setLinkedInventoryItemID(item->id());
    ctx().save();
    Clock::setNow(kTestNow.addSecs(90));

    EXPECT_EQ(ShoppingListService::markPurchased(ctx(), *vehicle, *e), item);
    EXPECT_EQ(item->quantity(), 7);
    EXPECT_EQ(item->unitPrice(), dec("6.5"));
    EXPECT_EQ(item->supplier(), "Old shop"); // the entry names none
    EXPECT_EQ(item->unit(), InventoryUnit::liter);
    EXPECT_EQ(item->currency(), "EUR");
    EXPECT_EQ(item->purchaseDate(), kTestNow.addSecs(90));
    EXPECT_TRUE(e->isPurchased());
    EXPECT_EQ(e->purchasedDate(), kTestNow.addSecs(90));
    EXPECT_EQ(vehicle->inventoryItems().size(), 1u);

    // A second mark does nothing: the stock is added once.
    EXPECT_EQ(ShoppingListService::markPurchased(ctx(), *vehicle, *e), nullptr);
    EXPECT_EQ(item->quantity(), 7);

    // A price of 0 keeps the item's; a named supplier replaces it.
    ShoppingListItem *f = entry("More oil", ShoppingPriority::normal, 1, "0");
    f->setSupplier("New shop");
    f->setLinkedInventoryItemID(item->id());
    ShoppingListService::markPurchased(ctx(), *vehicle, *f);
    EXPECT_EQ(item->unitPrice(), dec("6.5"));
    EXPECT_EQ(item->supplier(), "New shop");
    EXPECT_EQ(item->quantity(), 8);
}

TEST_F(ShoppingTest, MarkPurchasedWithAStaleLinkOrNoneMakesANewItem)
{
    InventoryItem *gone = Build::item(*vehicle, "Gone");
    InventoryItem *twin = Build::item(*vehicle, "Wiper blades");
    ShoppingListItem *stale = entry("Wiper blades", ShoppingPriority::urgent, 1, "0");
    stale->setLinkedInventoryItemID(gone->id());
    stale->setNotes("front pair");
    ShoppingListItem *unlinked = entry("Wiper blades", ShoppingPriority::normal, 1, "9");
    ctx().save();
    ctx().deleteRecord(gone);
    ctx().save();

    InventoryItem *made = ShoppingListService::markPurchased(ctx(), *vehicle, *stale);
    ASSERT_TRUE(made);
    EXPECT_NE(made, twin);
    EXPECT_EQ(stale->linkedInventoryItemID(), made->id());
    EXPECT_EQ(made->unitPrice(), Decimal(0));
    EXPECT_EQ(made->notes(), "front pair");
    EXPECT_EQ(made->lowStockThreshold(), 0);
    EXPECT_EQ(made->packSize(), 0);
    EXPECT_EQ(made->category(), InventoryCategory::parts);

    // Items are matched by the link alone, never by name.
    InventoryItem *second = ShoppingListService::markPurchased(ctx(), *vehicle, *unlinked);
    EXPECT_NE(second, twin);
    EXPECT_EQ(second->unitPrice(), dec("9"));
    EXPECT_EQ(rowCount("InventoryItem"), 3);
}

TEST_F(ShoppingTest, FailedMarkPurchasedRollsBackAndARetryAppliesOnce)
{
    InventoryItem *item = Build::item(*vehicle, "Oil", 2);
    ShoppingListItem *linked = entry("Oil", ShoppingPriority::normal, 1);
    linked->setLinkedInventoryItemID(item->id());
    ShoppingListItem *unlinked = entry("Pads", ShoppingPriority::normal, 1);
    ctx().save();
    {
        WriteFailure refuse(*container, "InventoryItem", "UPDATE");
        EXPECT_THROW(ShoppingListService::markPurchased(ctx(), *vehicle, *linked), StoreError);
        EXPECT_EQ(item->quantity(), 2);
        EXPECT_FALSE(linked->isPurchased());
    }
    {
        WriteFailure refuse(*container, "InventoryItem");
        EXPECT_THROW(ShoppingListService::markPurchased(ctx(), *vehicle, *unlinked), StoreError);
        EXPECT_FALSE(unlinked->linkedInventoryItemID());
        EXPECT_EQ(vehicle->inventoryItems().size(), 1u);
    }
    ShoppingListService::markPurchased(ctx(), *vehicle, *linked);
    ShoppingListService::markPurchased(ctx(), *vehicle, *unlinked);
    reopen();
    EXPECT_EQ(rowCount("InventoryItem"), 2);
    for (InventoryItem *i : container->mainContext().fetch<InventoryItem>())
        if (i->name() == "Oil") {
            EXPECT_EQ(i->quantity(), 3);
        }
}

TEST_F(ShoppingTest, DeleteLeavesTheLinkedItem)
{
    InventoryItem *item = Build::item(*vehicle, "Oil", 2);
    ShoppingListItem *e = entry("Oil", ShoppingPriority::normal, 1);
    e->setLinkedInventoryItemID(item->id());
    ctx().save();
    EXPECT_EQ(ShoppingList::deleteConfirmationText(*e), "Remove Oil from the shopping list?");
    ShoppingListService::deleteEntry(ctx(), *e);
    EXPECT_EQ(rowCount("ShoppingListItem"), 0);
    EXPECT_EQ(rowCount("InventoryItem"), 1);
}

} // namespace
