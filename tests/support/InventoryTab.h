#pragma once

// Shared ground of the inventory tab's tests: a vehicle's items of every
// category, and an import started from the tab as the user starts it.

#include "Services/Common/ErrorReporter.h"
#include "Views/Inventory/InventoryView.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace dulvo::test {

class InventoryGuiTest : public VehicleStoreTest {
protected:
    InventoryItem *item(const QString &name, InventoryCategory c, double q, const char *price,
                        InventoryUnit unit = InventoryUnit::piece, double threshold = 0, double pack = 0,
                        const QString &brand = {})
    {
        InventoryItem *i = Build::item(*vehicle, name, q, price, unit);
        i->setCategory(c);
        i->setLowStockThreshold(threshold);
        i->setPackSize(pack);
        i->setBrand(brand);
        return i;
    }
    void stock()
    {
        item("Brake pads", InventoryCategory::wearParts, 2, "34.5", InventoryUnit::piece, 2, 0, "Brembo");
        item("Spark plug", InventoryCategory::parts, 8, "2.5", InventoryUnit::piece, 0, 4, "NGK");
        item("5W-30 engine oil", InventoryCategory::fluids, 4.5, "6.2", InventoryUnit::liter, 1, 5, "Castrol");
        item("Coolant", InventoryCategory::fluids, 0, "9", InventoryUnit::liter);
        item("Microfibre cloth", InventoryCategory::detailing, 6, "0.85");
        ctx().save();
    }
    // Starts an import as the user does: the tab's Import button (in the
    // header, or in the empty state) and `path` chosen in the file dialog.
    static bool startImport(InventoryView &view, const QString &path)
    {
        activate(&view);
        return answerFileDialogOpenedBy(
            [&] {
                for (QPushButton *b : view.findChildren<QPushButton *>())
                    if (b->isVisible() && b->text().startsWith(QStringLiteral("Import")))
                        return click(b);
                return false;
            },
            path);
    }
    // Imports a file from the tab to its alert (deleted after) and returns the alert's text.
    static QString importAndWait(InventoryView &view, const QString &path)
    {
        EXPECT_TRUE(startImport(view, path));
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.importResult() != nullptr; }, 10000));
        const QString text = view.importResult() ? view.importResult()->text() : QString();
        delete view.importResult();
        return text;
    }
    ErrorReporter errors;
};

} // namespace dulvo::test
