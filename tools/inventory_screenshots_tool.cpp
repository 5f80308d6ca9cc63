// Pictures of the inventory tab with a few sections of stock, of the item
// editor filled in by packs, and of the shopping list before and after an
// entry linked to an item is bought, for a look by eye:
// inventory_screenshots_tool <folder> (run offscreen or under Xvfb). Writes
// inventory-tab.png, item-editor-pack.png, shopping-list.png and
// shopping-list-purchased.png. Uses a store in a temporary folder; never the
// user's data.

#include "ToolSession.h"

#include "Services/Common/ErrorReporter.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Inventory/InventoryFormView.h"
#include "Views/Inventory/InventoryView.h"
#include "Views/Planning/ShoppingListView.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"

#include <QCheckBox>

using namespace dulvo;
using namespace dulvo::tools;
using dulvo::test::Build;
using dulvo::test::kTestNow;
using dulvo::test::typeInto;

namespace {

void stock(Vehicle &v)
{
    auto item = [&](const char *name, InventoryCategory c, double q, const char *price, InventoryUnit unit,
                    double threshold, double pack, const char *brand) {
        InventoryItem *i = Build::item(v, QString::fromUtf8(name), q, price, unit);
        i->setCategory(c);
        i->setLowStockThreshold(threshold);
        i->setPackSize(pack);
        i->setBrand(QString::fromUtf8(brand));
    };
    item("Brake pads", InventoryCategory::wearParts, 2, "34.5", InventoryUnit::piece, 2, 0, "Brembo");
    item("Spark plug", InventoryCategory::parts, 8, "2.5", InventoryUnit::piece, 0, 4, "NGK");
    item("5W-30 engine oil", InventoryCategory::fluids, 4.5, "6.2", InventoryUnit::liter, 1, 5, "Castrol");
    item("Coolant", InventoryCategory::fluids, 0, "9", InventoryUnit::liter, 0, 0, "");
    item("Microfibre cloth", InventoryCategory::detailing, 6, "0.85", InventoryUnit::piece, 0, 0, "");
}

// An oil refill linked to the oil in stock, an urgent wrench, wiper blades
// and an air freshener already bought; the refill.
ShoppingListItem *shoppingList(Vehicle &v)
{
    InventoryItem *oil = Build::item(v, QStringLiteral("5W-30 engine oil"), 1, "6", InventoryUnit::liter);
    oil->setCategory(InventoryCategory::fluids);
    ShoppingListItem *refill = Build::shopping(v, QStringLiteral("5W-30 engine oil"), 5, "6.5");
    refill->setLinkedInventoryItemID(oil->id());
    refill->setUnit(InventoryUnit::liter);
    refill->setBrand(QStringLiteral("Castrol"));
    ShoppingListItem *wrench = Build::shopping(v, QStringLiteral("Torque wrench"), 1, "49.99");
    wrench->setPriority(ShoppingPriority::urgent);
    wrench->setCategory(InventoryCategory::tools);
    wrench->setSupplier(QStringLiteral("Halfords"));
    Build::shopping(v, QStringLiteral("Wiper blades"), 2, "0")->setPriority(ShoppingPriority::high);
    ShoppingListItem *bought = Build::shopping(v, QStringLiteral("Air freshener"), 3, "1.2");
    bought->setIsPurchased(true);
    bought->setPurchasedDate(Clock::now().addDays(-2));
    return refill;
}

bool takePictures(ToolSession &tool, const QString &folder)
{
    ModelContext &ctx = tool.ctx();
    ErrorReporter &errors = tool.session.errors();
    Clock::setNow(kTestNow);
    Vehicle *stocked = Build::vehicle(ctx);
    stock(*stocked);
    Vehicle *shopper = Build::vehicle(ctx, QStringLiteral("Fiat"), QStringLiteral("Panda"));
    ShoppingListItem *refill = shoppingList(*shopper);
    ctx.save();

    bool ok = true;
    {
        InventoryView view(ctx, errors, tool.defaults);
        view.setVehicle(stocked);
        ok &= shoot(&view, folder, "inventory-tab", QSize(1100, 760));
    }
    {
        // A new item bought as three packs of four for 10 each.
        InventoryFormView sheet(ctx, errors, tool.defaults, stocked, nullptr);
        sheet.resize(620, 1000);
        sheet.show();
        typeInto(sheet.nameField()->lineEdit(), QStringLiteral("Spark plug"));
        sheet.packToggle()->setChecked(true);
        typeInto(sheet.packSizeField(), QStringLiteral("4"));
        typeInto(sheet.packCountField(), QStringLiteral("3"));
        typeInto(sheet.packPriceField(), QStringLiteral("10"));
        ok &= shoot(&sheet, folder, "item-editor-pack", QSize(620, 1000));
    }
    ShoppingListView view(ctx, errors, tool.defaults);
    view.setVehicle(shopper);
    view.setShowPurchased(true);
    ok &= shoot(&view, folder, "shopping-list", QSize(1000, 520));
    view.markPurchased(refill);
    ok &= shoot(&view, folder, "shopping-list-purchased", QSize(1000, 520));
    return ok;
}

} // namespace

int main(int argc, char **argv) { return runTool(argc, argv, takePictures); }
