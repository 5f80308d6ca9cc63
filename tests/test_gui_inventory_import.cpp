// Items reaching the inventory tab: a file imported from the tab as the user
// answers it, off the window's thread, a piece at a time and cancelled; the
// imported items whole in the open tab; a first visit; each saved change
// shown as a fresh tab would show it.

#include "Platform/DefaultsStore.h"
#include "Services/Common/ErrorReporter.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Sheets/ImportQuestion.h"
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
    const auto press = [](ImportQuestion *box, const QString &text) {
        for (QAbstractButton *b : box->buttons())
            if (b->text() == text)
                QTest::mouseClick(b, Qt::LeftButton);
    };

    // Cancel (also the default button): nothing stored, no alert.
    ImportQuestion *question = askedAbout();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), "2 rows of this file are named below. \u201CImport the Others\u201D leaves them out; "
                                "\u201CImport All\u201D imports them as described (1 of them will be left out either "
                                "way).");
    EXPECT_EQ(listedRows(question->notesView()), ahead.split('\n'));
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

} // namespace
