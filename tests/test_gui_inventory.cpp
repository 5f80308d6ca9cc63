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
#include "support/Heartbeat.h"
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

Decimal dec(const char *t) { return *Decimal::parse(t); }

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

TEST_F(InventoryGuiTest, TabShowsSectionsFiguresAndLowStock)
{
    InventoryView view(ctx(), errors, *defaults);
    view.setVehicle(vehicle);
    EXPECT_EQ(view.page()->currentContent(), view.page()->emptyState());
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
    EXPECT_EQ(view.valueCard()->value(), "£122.00");
    EXPECT_EQ(view.shownItems().size(), 4u); // the coolant is out of stock

    ASSERT_TRUE(chooseEntry(view.stockPicker(), label(InventoryStockFilter::outOfStock)));
    EXPECT_EQ(view.sectionTitles(), QStringList({"Fluids"}));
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
    EXPECT_FALSE(sheet.packCountField()->isEnabled());
    typeInto(sheet.packSizeField(), "4");
    typeInto(sheet.packCountField(), "3");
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
        WriteFailure refuse(*container, "InventoryItem");
        ASSERT_TRUE(click(sheet.confirmButton()));
    }
    ASSERT_TRUE(errors.current());
    EXPECT_EQ(errors.current()->action, "save inventory item");
    EXPECT_EQ(sheet.result(), 0);
    EXPECT_EQ(sheet.draft().quantity, 12); // everything typed is still there
    ASSERT_TRUE(click(sheet.confirmButton()));
    EXPECT_EQ(rowCount("InventoryItem"), 1);
    EXPECT_EQ(vehicle->inventoryItems().front()->packSize(), 4);
}

TEST_F(InventoryGuiTest, TheItemEditorNamesTheFieldAtFault)
{
    // An item stored with a quantity below zero: the editor says so, not
    // that a name is wanted.
    item("Coolant G13 1L", InventoryCategory::fluids, 1, "9.99");
    ctx().save();
    exec("UPDATE InventoryItem SET quantity = -1"); // as a store written before saves were checked
    reopen();
    vehicle = ctx().fetch<Vehicle>().front();
    InventoryItem *coolant = vehicle->inventoryItems().front();
    InventoryFormView sheet(ctx(), errors, *defaults, vehicle, coolant);
    sheet.show();
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    auto *footer = sheet.findChild<FormFooter *>();
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->problem(), "Quantity: Cannot be negative");
    typeInto(sheet.quantityField(), "1");
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    EXPECT_EQ(footer->problem(), "");

    typeInto(sheet.nameField()->lineEdit(), "");
    EXPECT_EQ(footer->problem(), "Name: Enter a name");
}

TEST_F(InventoryGuiTest, UseSheetFailedSaveThenRetry)
{
    InventoryItem *pads = item("Brake pads", InventoryCategory::wearParts, 3, "12.5");
    auto *u = ctx().create<InventoryUsage>(kTestNow.addDays(-3), 1.0, 39000, QStringLiteral("rear"));
    u->setItem(pads);
    ctx().save();

    InventoryUseView sheet(ctx(), errors, vehicle, pads);
    EXPECT_EQ(sheet.windowTitle(), "Use Brake pads");
    EXPECT_EQ(sheet.onHandLabel()->text(), "3 pz");
    EXPECT_EQ(sheet.afterUseLabel()->text(), "2 pz");
    EXPECT_TRUE(sheet.linkToggle()->isChecked());
    typeInto(sheet.quantityField(), "3.5");
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    typeInto(sheet.quantityField(), "2");
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
    {
        WriteFailure refuse(*container, "MaintenanceEvent");
        EXPECT_FALSE(sheet.performUse());
    }
    ASSERT_TRUE(errors.current());
    EXPECT_EQ(errors.current()->action, "log inventory usage");
    EXPECT_EQ(pads->quantity(), 3);
    EXPECT_TRUE(sheet.performUse());
    EXPECT_EQ(pads->quantity(), 1);
    EXPECT_EQ(rowCount("MaintenanceEvent"), 1);
    EXPECT_EQ(rowCount("InventoryUsage"), 2);

    // The editor of a used item ends with its history, newest first.
    InventoryFormView editor(ctx(), errors, *defaults, vehicle, pads);
    EXPECT_EQ(editor.windowTitle(), "Edit Item");
    EXPECT_TRUE(editor.usageHistorySection()->isVisibleTo(&editor));
    EXPECT_EQ(editor.usageHistory()->historyModel()->rows().size(), 2u);
    EXPECT_EQ(editor.usageHistory()->historyModel()->rows().back().summary, "rear");
}

TEST_F(InventoryGuiTest, AFileWithRowsNamedIsStoredAsTheUserAnswers)
{
    InventoryView view(ctx(), errors, *defaults);
    view.setVehicle(vehicle);
    view.show();
    const QString path = dir.filePath("items.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("name,quantity,unit,unitPrice\nOil,2,litre,£4.99\n,3\n");
    f.close();
    const QString notes = "Line 2 (\u201COil\u201D): unit \u201Clitre\u201D is not known; used Piece\n"
                          "Line 3: no name; it was left out";
    // Asked before anything is stored, the notes say what will happen.
    const QString ahead = "Line 2 (\u201COil\u201D): unit \u201Clitre\u201D is not known; Piece will be used\n"
                          "Line 3: no name; it will be left out";
    const auto askedAbout = [&] {
        EXPECT_TRUE(startImport(view, path));
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.importQuestion() && view.importQuestion()->isVisible(); }, 10000));
        return view.importQuestion();
    };
    const auto press = [](QMessageBox *box, const QString &text) {
        for (QAbstractButton *b : box->buttons())
            if (b->text() == text)
                QTest::mouseClick(b, Qt::LeftButton);
    };

    // Cancel (also the default button): nothing stored, no alert.
    QMessageBox *question = askedAbout();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), "2 rows of this file are named below. \u201CImport the Others\u201D leaves them out; "
                                "\u201CImport All\u201D imports them as described (1 of them will be left out either "
                                "way).\n\n" + ahead);
    EXPECT_EQ(question->defaultButton()->text(), "Cancel");
    EXPECT_EQ(rowCount("InventoryItem"), 0);
    press(question, "Cancel");
    EXPECT_FALSE(question->isVisible());
    EXPECT_EQ(view.importResult(), nullptr);
    EXPECT_EQ(rowCount("InventoryItem"), 0);

    // Import the Others: the row named is left out.
    press(askedAbout(), "Import the Others");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.importResult() != nullptr; }, 10000));
    EXPECT_EQ(view.importResult()->text(), "Imported 0 items \u00B7 Skipped 2\n"
                                           "Line 2 (\u201COil\u201D): unit \u201Clitre\u201D is not known; it was "
                                           "left out\nLine 3: no name; it was left out");
    EXPECT_EQ(rowCount("InventoryItem"), 0);
    delete view.importResult();

    // Import All: stored, and the alert names what was read in its place.
    press(askedAbout(), "Import All");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.importResult() != nullptr; }, 10000));
    EXPECT_EQ(view.importResult()->text(), "Imported 1 item \u00B7 Skipped 1\n" + notes);
    EXPECT_EQ(rowCount("InventoryItem"), 1);
    ASSERT_EQ(vehicle->inventoryItems().size(), 1u);
    EXPECT_EQ(vehicle->inventoryItems().front()->unitPrice(), *Decimal::parse("4.99"));
    EXPECT_EQ(vehicle->inventoryItems().front()->currency(), "GBP");
    delete view.importResult();

    // A file that cannot be read asks nothing.
    QFile text(dir.filePath("items.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("A shopping note, not a list of items");
    text.close();
    ASSERT_TRUE(startImport(view, text.fileName()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.importResult() != nullptr; }, 10000));
    EXPECT_TRUE(view.importResult()->text().startsWith("Import failed:"));
}

// The import's file dialog starts in the folder a file was last chosen in
// (by any import or export), else in the usual start folder; never in the
// folder the program was started from.
TEST_F(InventoryGuiTest, ImportDialogStartsInTheLastFolderUsed)
{
    FileDialogs::reset();
    const QString started = QDir::currentPath();
    QDir::setCurrent(dir.path());
    InventoryView view(ctx(), errors, *defaults);
    view.setVehicle(vehicle);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QDir(dir.path()).mkpath(QStringLiteral("exports"));
    const QString chosen = dir.filePath(QStringLiteral("exports/items.csv"));
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("name,quantity\nOil,2\n");
    f.close();

    // Opens the dialog with the Import button, notes where it starts, and
    // types `file` and Return (or presses Escape).
    const auto importThroughDialog = [&](const QString &file) {
        QString startFolder;
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            if (startFolder.isEmpty()) {
                startFolder = dialog->directory().absolutePath();
                QApplication::setActiveWindow(dialog);
                if (!file.isEmpty()) {
                    for (QChar ch : file)
                        QTest::keyClick(dialog->windowHandle(), ch.toLatin1());
                }
            }
            // The first Return may only close the name's completion list.
            QTest::keyClick(dialog->windowHandle(), file.isEmpty() ? Qt::Key_Escape : Qt::Key_Return);
        });
        answer.start();
        QPushButton *import = nullptr;
        for (QPushButton *b : view.findChildren<QPushButton *>())
            if (b->isVisible() && b->text().startsWith(QStringLiteral("Import")))
                import = b;
        if (import)
            QTest::mouseClick(import, Qt::LeftButton);
        return startFolder;
    };

    const QString usual = QDir(FileDialogs::startFolder()).absolutePath(); // Documents, else home
    EXPECT_EQ(importThroughDialog(chosen), usual);
    EXPECT_NE(usual, QDir(dir.path()).absolutePath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.importResult() != nullptr; }, 10000));
    view.importResult()->close();
    EXPECT_EQ(importThroughDialog(QString()), QDir(dir.filePath("exports")).absolutePath());

    QDir::setCurrent(started);
    FileDialogs::reset();
}

TEST_F(InventoryGuiTest, ImportOffTheGuiThreadReportsOrCancelsWithoutStoring)
{
    InventoryView view(ctx(), errors, *defaults);
    view.setVehicle(vehicle);
    const QString path = dir.filePath("items.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("name,quantity,unit\nOil,2,liter\nFilter,1,piece\n");
    f.close();

    // Cancelled: nothing stored, no alert. The file is large enough that
    // no machine reads it before the click.
    const QString large = dir.filePath("many.csv");
    QFile many(large);
    ASSERT_TRUE(many.open(QIODevice::WriteOnly));
    many.write("name,quantity,unit\n");
    for (int i = 0; i < 200000; ++i)
        many.write("Oil " + QByteArray::number(i) + ",2,liter\n");
    many.close();
    ASSERT_TRUE(startImport(view, large));
    ASSERT_NE(view.progressDialog(), nullptr);
    QTest::mouseClick(view.progressDialog()->findChild<QPushButton *>(), Qt::LeftButton); // Cancel
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.progressDialog() == nullptr; }, 10000));
    EXPECT_EQ(view.importResult(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowCount("InventoryItem") == 0; }, 10000)); // what it wrote goes after
    EXPECT_FALSE(ctx().hasChanges());

    // Run to its end: the items are stored and the alert says so.
    ASSERT_TRUE(startImport(view, path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.importResult() != nullptr; }, 10000));
    EXPECT_TRUE(view.importResult()->text().startsWith("Imported 2 items")) << view.importResult()->text().toStdString();
    EXPECT_EQ(rowCount("InventoryItem"), 2);
}

// An import writes a piece at a time: an entry saved in another window while
// it writes goes in between two pieces, at once and without the window's
// thread stalling, rather than after the whole file; and a cancel of an
// import that has written takes out what it wrote, and only that.
TEST_F(InventoryGuiTest, ASaveInTheWindowGoesInWhileAnImportWrites)
{
    InventoryView view(ctx(), errors, *defaults);
    view.setVehicle(vehicle);
    view.show();
    constexpr int kRows = 150000;
    const QString large = dir.filePath("many.csv");
    {
        QFile many(large);
        ASSERT_TRUE(many.open(QIODevice::WriteOnly));
        many.write("name,quantity,unit\n");
        for (int i = 0; i < kRows; ++i)
            many.write("Oil " + QByteArray::number(i) + ",2,liter\n");
    }
    // Writing has begun once more items are in the store than before.
    const auto startWriting = [&] {
        const int before = rowCount("InventoryItem");
        view.startImport(large);
        return QTest::qWaitFor([&] { return !view.progressDialog() || rowCount("InventoryItem") > before; }, 60000)
            && view.progressDialog();
    };
    ASSERT_TRUE(startWriting());

    ShoppingListFormView sheet(ctx(), errors, *defaults, vehicle, nullptr);
    sheet.show();
    QApplication::processEvents();
    Heartbeat heartbeat;
    typeInto(sheet.nameField(), "Brake fluid");
    ASSERT_TRUE(click(sheet.confirmButton()));
    // Stored before the import's last piece.
    EXPECT_EQ(rowCount("ShoppingListItem"), 1);
    EXPECT_LT(rowCount("InventoryItem"), kRows);
    const int beats = heartbeat.beats();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heartbeat.beats() > beats; }, 10000));
    EXPECT_FALSE(errors.hasReport()) << (errors.current() ? errors.current()->message.toStdString() : "");
    EXPECT_FALSE(sheet.isVisible()); // saved and closed

    ASSERT_TRUE(QTest::qWaitFor([&] { return view.importResult() != nullptr; }, 120000));
    EXPECT_TRUE(view.importResult()->text().startsWith("Imported 150,000 items"))
        << view.importResult()->text().toStdString();
    delete view.importResult();
    EXPECT_EQ(rowCount("InventoryItem"), kRows);
    EXPECT_EQ(vehicle->inventoryItems().size(), std::size_t(kRows));
    EXPECT_EQ(vehicle->shoppingListItems().size(), 1u);

    // Cancelled once it has written: what it wrote is taken out again.
    ASSERT_TRUE(startWriting());
    QTest::mouseClick(view.progressDialog()->findChild<QPushButton *>(), Qt::LeftButton); // Cancel
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.progressDialog() == nullptr; }, 60000));
    EXPECT_EQ(view.importResult(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowCount("InventoryItem") == kRows; }, 60000)) // taken out after the end
        << rowCount("InventoryItem");
    EXPECT_EQ(rowCount("ShoppingListItem"), 1);
}

TEST_F(InventoryGuiTest, AnImportSavedOnItsOwnConnectionReachesThisContextOnce)
{
    InventoryView view(ctx(), errors, *defaults);
    view.setVehicle(vehicle);
    InventoryItem *kept = Build::item(*vehicle, "Brake fluid");
    ctx().save();
    ASSERT_EQ(vehicle->inventoryItems().size(), 1u);
    const QString path = dir.filePath("items.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("name,quantity\nOil,2\nFilter,1\n");
    f.close();

    {
        WriteFailure refuse(WriteFailure::EveryConnection{}, *container, "InventoryItem");
        const QString message = importAndWait(view, path);
        EXPECT_TRUE(message.startsWith("Import failed: ")) << message.toStdString();
        EXPECT_TRUE(message.contains("disk says no")) << message.toStdString();
        EXPECT_EQ(rowCount("InventoryItem"), 1);
        EXPECT_EQ(vehicle->inventoryItems(), std::vector<InventoryItem *>{kept});
        EXPECT_FALSE(ctx().hasChanges());
    }
    Build::item(*vehicle, "Coolant");
    ctx().save(); // still usable

    bool vehicleGrew = false;
    QObject::connect(&ctx(), &ModelContext::collectionChanged, &view, [&](Record *owner, int collection) {
        vehicleGrew |= owner == vehicle && collection == Vehicle::C_inventoryItems;
    });
    EXPECT_TRUE(importAndWait(view, path).startsWith("Imported 2 items"));
    EXPECT_EQ(rowCount("InventoryItem"), 4);
    const auto items = vehicle->inventoryItems();
    EXPECT_EQ(items.size(), 4u);
    EXPECT_NE(std::find(items.begin(), items.end(), kept), items.end());
    EXPECT_TRUE(vehicleGrew);
    EXPECT_FALSE(ctx().hasChanges());
}

// The items a file of `rows` items names: "Oil 0", "Oil 1", … one of each
// at 2.00, parts and fluids in turn.
static void writeItems(const QString &path, int rows)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("name,category,quantity,unit,unitPrice,currency\n");
    for (int i = 0; i < rows; ++i)
        f.write("Oil " + QByteArray::number(i) + (i % 2 ? ",fluids" : ",parts") + ",1,piece,2.00,GBP\n");
}

// What the list shows, as made from the items the ordinary way: the prepared
// order and figures must not differ from it.
static std::vector<InventoryItem *> expectedShown(const std::vector<InventoryItem *> &all, const InventoryListFilter &filter)
{
    std::vector<InventoryItem *> out;
    for (InventorySection &s : InventoryList::grouped(InventoryList::filtered(all, filter)))
        out.insert(out.end(), s.items.begin(), s.items.end());
    return out;
}

// The items an import wrote reach the open tab whole: the list, its figures
// and the order, search and filter over them; an item of the import edited
// right after keeps the edit.
TEST_F(InventoryGuiTest, AnImportReachesTheOpenTabWholeAndCanBeEditedRightAfter)
{
    item("Brake fluid", InventoryCategory::fluids, 1, "1");
    ctx().save();
    InventoryView view(ctx(), errors, *defaults);
    view.resize(900, 600);
    view.setVehicle(vehicle);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.shownItems().size() == 1u; }, 5000));
    const QString csv = dir.filePath("items.csv");
    writeItems(csv, 2000);

    // While the window reads what the import wrote, it shows the items as
    // they were or all of them, never a part.
    std::vector<std::size_t> sizes;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { sizes.push_back(view.shownItems().size()); });
    watch.start(1);
    EXPECT_TRUE(importAndWait(view, csv).startsWith("Imported 2,000 items"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.shownItems().size() == 2001u; }, 20000));
    watch.stop();
    for (std::size_t n : sizes)
        EXPECT_TRUE(n == 1u || n == 2001u) << n;
    EXPECT_EQ(view.itemsCard()->value(), "2001");
    EXPECT_EQ(view.valueCard()->value(), QString::fromUtf8("£4,001.00"));
    EXPECT_EQ(view.sectionTitles(), QStringList({"Parts", "Fluids"}));
    EXPECT_EQ(view.shownItems(), expectedShown(vehicle->inventoryItems(), view.filter()));

    struct Case {
        const char *search;
        std::size_t shown;
    } cases[] = {{"oil 1999", 1}, {"oil 199", 11}, {"brake", 1}, {"", 2001}};
    for (const Case &c : cases) {
        typeInto(view.searchField(), QString::fromLatin1(c.search));
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.shownItems().size() == c.shown; }, 5000)) << c.search;
        EXPECT_EQ(view.shownItems(), expectedShown(vehicle->inventoryItems(), view.filter())) << c.search;
    }
    InventoryItem *top = view.shownItems().front();
    EXPECT_EQ(top->name(), "Oil 0");

    // Edited from its row as the user does: the edit is kept and shown.
    const QModelIndex row = view.page()->model()->index(view.page()->model()->rowOf(top));
    QListView *list = view.page()->listView();
    ASSERT_TRUE(QTest::qWaitFor([&] { list->scrollTo(row); return list->visualRect(row).isValid(); }, 5000));
    doubleClick(list->viewport(), list->visualRect(row).center());
    InventoryFormView *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = view.findChild<InventoryFormView *>()) != nullptr; }, 5000));
    typeInto(sheet->quantityField(), "5");
    ASSERT_TRUE(click(sheet->confirmButton()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.valueCard()->value() == QString::fromUtf8("£4,009.00"); }, 5000))
        << view.valueCard()->value().toStdString();
    EXPECT_FALSE(ctx().hasChanges());
    auto again = ModelContainer::open(container->path());
    const auto stored = again->mainContext().fetch<InventoryItem>();
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(),
                            [](const InventoryItem *i) { return i->name() == "Oil 0" && i->quantity() == 5; }),
              1);
}

// The first visit of items the window has not read yet shows them whole once
// read, never an empty tab meanwhile.
TEST_F(InventoryGuiTest, AFirstVisitShowsTheWholeInventoryOnceRead)
{
    const QString csv = dir.filePath("items.csv");
    writeItems(csv, 3000);
    {
        InventoryView importing(ctx(), errors, *defaults);
        importing.setVehicle(vehicle);
        EXPECT_TRUE(importAndWait(importing, csv).startsWith("Imported 3,000 items"));
    }
    auto other = ModelContainer::open(container->path());
    Vehicle *same = other->mainContext().fetch<Vehicle>().front();
    InventoryView fresh(other->mainContext(), errors, *defaults);
    fresh.resize(900, 600);
    fresh.show();
    fresh.setVehicle(same);
    std::vector<std::size_t> sizes;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        sizes.push_back(fresh.shownItems().size());
        EXPECT_NE(fresh.page()->currentContent(), fresh.page()->emptyState()) << "items being read are not shown as none";
    });
    watch.start(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.shownItems().size() == 3000u; }, 20000));
    watch.stop();
    for (std::size_t n : sizes)
        EXPECT_TRUE(n == 0u || n == 3000u) << n;
    EXPECT_EQ(fresh.itemsCard()->value(), "3000");
    EXPECT_EQ(fresh.valueCard()->value(), QString::fromUtf8("£6,000.00"));
    EXPECT_EQ(fresh.shownItems(), expectedShown(same->inventoryItems(), fresh.filter()));
}

// Each saved change reaches the open tab as a tab made afresh would show it
// (rows, sections, figures), the selected row staying selected.
TEST_F(InventoryGuiTest, TheTabFollowsEachChangeAsAFreshTabWouldAndKeepsTheSelection)
{
    const InventoryCategory categories[] = {InventoryCategory::parts, InventoryCategory::fluids,
                                            InventoryCategory::detailing};
    std::vector<InventoryItem *> made;
    for (int i = 0; i < 30; ++i)
        made.push_back(item(QStringLiteral("Part %1").arg((i * 7) % 30), categories[i % 3], i % 5, "2"));
    ctx().save();
    InventoryView view(ctx(), errors, *defaults);
    view.resize(900, 600);
    view.setVehicle(vehicle);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.shownItems().empty(); }, 5000));

    InventoryItem *selected = made[1]; // quantity 1: shown in stock
    QListView *list = view.page()->listView();
    const QModelIndex at = view.page()->model()->index(view.page()->model()->rowOf(selected));
    list->scrollTo(at);
    ASSERT_TRUE(click(list->viewport(), list->visualRect(at).topLeft() + QPoint(80, 20)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.page()->model()->recordAt(list->currentIndex().row()) == selected; }, 2000));

    const struct {
        const char *what;
        std::function<void()> change;
    } cases[] = {
        {"the selected item renamed to the front", [&] { selected->setName(QStringLiteral("Aa")); }},
        {"another renamed past it", [&] { made[4]->setName(QStringLiteral("Ab")); }},
        {"a quantity changed", [&] { made[2]->setQuantity(9); }},
        {"out of stock: leaves the list", [&] { made[3]->setQuantity(0); }},
        {"in stock again", [&] { made[5]->setQuantity(4); }},
        {"added", [&] { item(QStringLiteral("Part 3"), InventoryCategory::fluids, 2, "1.5"); }},
        {"added in a section not shown yet", [&] { item(QStringLiteral("Wax"), InventoryCategory::fragrances, 1, "3"); }},
        {"moved to another section", [&] { made[7]->setCategory(InventoryCategory::fragrances); }},
        {"deleted", [&] { ctx().deleteCascading(made[8]); }},
        {"the last of a section deleted",
         [&] {
             for (InventoryItem *i : vehicle->inventoryItems())
                 if (i->category() == InventoryCategory::fragrances)
                     ctx().deleteCascading(i);
         }},
    };
    for (const auto &c : cases) {
        c.change();
        ctx().save();
        const std::vector<InventoryItem *> all = vehicle->inventoryItems();
        const std::vector<InventoryItem *> expected = expectedShown(all, view.filter());
        const InventorySummary afresh = InventoryList::summarize(all);
        // The figures may be all that changes.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return view.shownItems() == expected && view.valueCard()->value() == afresh.stockValueText(); }, 2000))
            << c.what;
        QStringList titles;
        for (const InventorySection &s : InventoryList::grouped(expected))
            titles << label(s.category);
        EXPECT_EQ(view.sectionTitles(), titles) << c.what;
        EXPECT_EQ(view.itemsCard()->value(), QString::number(afresh.itemCount)) << c.what;
        EXPECT_EQ(view.valueCard()->value(), afresh.stockValueText()) << c.what;
        EXPECT_EQ(view.outOfStockCard()->value(), QString::number(afresh.outOfStockCount)) << c.what;
        EXPECT_EQ(view.page()->model()->recordAt(list->currentIndex().row()), selected) << c.what;
        EXPECT_TRUE(list->selectionModel()->isSelected(list->currentIndex())) << c.what;
    }
}

TEST_F(InventoryGuiTest, ShoppingListSectionsPurchaseAndFormRetry)
{
    ShoppingListView view(ctx(), errors, *defaults);
    view.setVehicle(vehicle);
    EXPECT_EQ(view.page()->currentContent(), view.page()->emptyState());

    InventoryItem *oil = item("5W-30 engine oil", InventoryCategory::fluids, 1, "6", InventoryUnit::liter);
    ShoppingListItem *refill = Build::shopping(*vehicle, "5W-30 engine oil", 5, "6.5");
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
    EXPECT_EQ(view.totalCard()->value(), "£82.49");
    EXPECT_EQ(view.purchasedCard()->value(), "1");
    EXPECT_EQ(view.shownEntries().front(), wrench);
    view.setShowPurchased(true);
    EXPECT_EQ(view.sectionTitles(), QStringList({"To buy", "Purchased"}));

    // The row's check button buys it; a line says what the purchase did.
    EXPECT_FALSE(view.purchaseNote()->isVisible());
    const auto clickPurchase = [&](ShoppingListItem *entry) {
        QListView *list = view.page()->listView();
        const QRect row = list->visualRect(view.page()->model()->index(view.page()->model()->rowOf(entry)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rowpaint::actionRects(row, 3)[0].center());
    };
    clickPurchase(refill);
    EXPECT_EQ(oil->quantity(), 6);
    EXPECT_EQ(view.purchasedCard()->value(), "2");
    EXPECT_TRUE(view.purchaseNote()->isVisible());
    EXPECT_EQ(view.purchaseNote()->text(), "Added 5.00 L to 5W-30 engine oil");

    // A unit the item cannot take is refused with both units named; the entry stays to buy.
    ShoppingListItem *pack = Build::shopping(*vehicle, "Oil pack", 2, "0");
    pack->setUnit(InventoryUnit::pack);
    pack->setLinkedInventoryItemID(oil->id());
    ctx().save();
    QApplication::processEvents();
    clickPurchase(pack);
    ASSERT_TRUE(errors.hasReport());
    EXPECT_EQ(errors.current()->message, "5W-30 engine oil is counted in liter and this entry in pack, which cannot be "
                                         "converted. Nothing was added; the entry stays on the list.");
    errors.dismiss();
    EXPECT_FALSE(pack->isPurchased());
    EXPECT_EQ(oil->quantity(), 6);

    ShoppingListFormView sheet(ctx(), errors, *defaults, vehicle, nullptr);
    EXPECT_EQ(sheet.windowTitle(), "New Shopping Item");
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    typeInto(sheet.nameField(), "Brake fluid");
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
        wipers->setUpdatedDate(kTestNow.addDays(-1));
        ctx().save();
        reopen();
        for (Vehicle *v : ctx().fetch<Vehicle>())
            (v->make() == "Fiat" ? otherVehicle : vehicle) = v;
    }
    // Nothing of either vehicle's items is held by the window's context.
    bool noItemHeld() const
    {
        return BackgroundCollectionRead::held(*vehicle, Vehicle::C_inventoryItems).empty()
            && BackgroundCollectionRead::held(*otherVehicle, Vehicle::C_inventoryItems).empty();
    }
    // What the list F4 opens under the field offers for the text typed so far.
    static QStringList offered(ComboField *field)
    {
        QTest::keyClick(field->lineEdit(), Qt::Key_F4);
        QStringList texts;
        for (QAction *a : field->menu()->actions())
            if (!a->isSeparator() && a->text() != "Clear")
                texts << a->text();
        field->menu()->hide();
        return texts;
    }
    Vehicle *otherVehicle = nullptr;
};

TEST_F(ItemEditorStoreTest, ANewItemOffersTheStoresTextsAndBorrowsFromTheNewestItemReadOnAWorker)
{
    InventoryFormView sheet(ctx(), errors, *defaults, vehicle, nullptr);
    sheet.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.nameField()->suggestions().isEmpty(); }, 10000));
    EXPECT_EQ(sheet.brandField()->suggestions(), QStringList({"Bosch", "Brembo"}));
    EXPECT_EQ(sheet.partNumberField()->suggestions(), QStringList({"AR601S"}));
    EXPECT_EQ(sheet.supplierField()->suggestions(), QStringList({"Halfords"}));
    click(sheet.nameField()->lineEdit());
    EXPECT_EQ(offered(sheet.nameField()), QStringList({"Brake pads", "Wiper blades"}));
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
    InventoryItemService::save(ctx(), *otherVehicle, nullptr, oil);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.nameField()->suggestions().size() == 3; }, 10000));
    EXPECT_EQ(sheet.nameField()->suggestions(), QStringList({"5W-30 engine oil", "Brake pads", "Wiper blades"}));
    EXPECT_EQ(sheet.brandField()->suggestions(), QStringList({"Bosch", "Brembo", "Castrol"}));
    EXPECT_EQ(sheet.supplierField()->suggestions(), QStringList({"Euro Car Parts", "Halfords"}));
    EXPECT_EQ(sheet.draft().supplier, ""); // borrowed once, when the sheet opened, if at all
    EXPECT_TRUE(BackgroundCollectionRead::held(*vehicle, Vehicle::C_inventoryItems).empty());
}

TEST_F(ItemEditorStoreTest, AnEditedItemIsOfferedTheStoresTextsAndKeepsItsOwn)
{
    InventoryItem *pads = vehicle->inventoryItems().front();
    InventoryFormView sheet(ctx(), errors, *defaults, vehicle, pads);
    sheet.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.nameField()->suggestions().isEmpty(); }, 10000));
    EXPECT_EQ(sheet.nameField()->suggestions(), QStringList({"Brake pads", "Wiper blades"}));
    EXPECT_EQ(sheet.draft().supplier, "");
    EXPECT_EQ(sheet.draft().currency, "GBP");
    EXPECT_TRUE(BackgroundCollectionRead::held(*otherVehicle, Vehicle::C_inventoryItems).empty());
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
        EXPECT_EQ(sheet.draft().quantity, 3);
        EXPECT_EQ(sheet.draft().unitPrice, dec("2.5"));
        EXPECT_EQ(sheet.draft().lowStockThreshold, 1);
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
    EXPECT_EQ(footer->problem(), "Pieces per pack: Enter a value above zero");

    typeInto(sheet.packSizeField(), "1000001");
    EXPECT_EQ(footer->problem(), "Pieces per pack: At most 1,000,000");
    EXPECT_EQ(sheet.packPriceField()->text(), "\u2014");
    EXPECT_EQ(sheet.packCountField()->text(), "\u2014");
    EXPECT_FALSE(sheet.perUnitCaption()->isVisible());
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());

    typeInto(sheet.packSizeField(), "4");
    EXPECT_EQ(sheet.packPriceField()->text(), "4,938.00");
    EXPECT_EQ(sheet.packCountField()->text(), "2");
    EXPECT_TRUE(sheet.confirmButton()->isEnabled()) << footer->problem().toStdString();

    // Refused text in the pack's rows leaves the single figures unknown.
    typeInto(sheet.packCountField(), "two");
    EXPECT_EQ(sheet.quantityField()->text(), "\u2014");
    EXPECT_EQ(sheet.totalValueLabel()->text(), "\u2014");
    typeInto(sheet.packCountField(), "3");
    EXPECT_EQ(sheet.quantityField()->text(), "12");
    typeInto(sheet.packPriceField(), "10,00");
    EXPECT_EQ(sheet.unitPriceField()->text(), "\u2014");
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    typeInto(sheet.packPriceField(), "10");
    EXPECT_EQ(sheet.unitPriceField()->text(), "2.50");
    EXPECT_EQ(sheet.totalValueLabel()->text(), "£30.00");
    EXPECT_TRUE(sheet.confirmButton()->isEnabled()) << footer->problem().toStdString();

    // Packs past the bound of the stock are named as packs.
    typeInto(sheet.packCountField(), "300000");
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
        typeInto(row, "1,5"); // "1" taken on the way, then refused
        EXPECT_FALSE(row->isAcceptable());
        EXPECT_EQ(c.single(sheet)->text(), "\u2014");
        EXPECT_FALSE(sheet.confirmButton()->isEnabled());

        ASSERT_TRUE(click(sheet.packToggle()));
        EXPECT_EQ(c.single(sheet)->text(), c.shownAfter);
        EXPECT_EQ(sheet.totalValueLabel()->text(), "£50.00");
        ASSERT_TRUE(sheet.confirmButton()->isEnabled());
        ASSERT_TRUE(click(sheet.confirmButton()));
        ASSERT_EQ(vehicle->inventoryItems().size(), 1u);
        InventoryItem &saved = *vehicle->inventoryItems().front();
        c.check(saved);
        EXPECT_EQ(saved.packSize(), 0);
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
        EXPECT_EQ(sheet.confirmButton()->isEnabled(), !*c.problem);
        EXPECT_EQ(sheet.afterUseLabel()->text(), QString::fromUtf8(c.afterUse));
    }
}
