// The maintenance tab as the user sees it: empty state, header and figures,
// "No matches", the vehicle's own unit in rows, and deleting through the
// confirmation, also when the store refuses.

#include "support/MaintenanceTab.h"
#include "Models/BackgroundCollectionRead.h"
#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Backup/BackupArchive.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Common/AmountFormatter.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/SegmentedPicker.h"
#include "Views/Components/Lists/StatCard.h"
#include "Views/Components/Lists/UnavailableView.h"
#include "Views/Components/Sheets/JobProgressDialog.h"
#include "Views/Maintenance/MaintenanceEditorSheet.h"
#include "Views/Maintenance/MaintenanceLogTab.h"
#include "Views/Maintenance/MaintenanceRow.h"
#include "support/StoreFixture.h"
#include "support/TypeAheadProbe.h"
#include "support/WidgetSupport.h"
#include "support/WindowKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>

#include <set>
#include <sqlite3.h>

using namespace dulvo;

namespace {

using test::MaintenanceTabTest;
using test::writeLog;

TEST_F(MaintenanceTabTest, EmptyStateHeaderAndNoMatches)
{
    EXPECT_TRUE(tab->header()->isHidden());
    EXPECT_EQ(tab->currentContent(), tab->emptyState());

    add(0, "45.5");
    add(-30, "100", PerformedBy::garage);
    ctx().save();
    settle();
    EXPECT_FALSE(tab->header()->isHidden());
    EXPECT_EQ(tab->currentContent(), tab->listView());
    EXPECT_EQ(tab->eventsCard()->value(), "2");
    EXPECT_EQ(tab->totalCard()->value(), QString::fromUtf8("£145.50"));
    EXPECT_EQ(tab->lastEventCard()->value(), "14 Mar 2024");
    EXPECT_EQ(tab->eventsCard()->captionText(), "EVENTS");

    // Rows carry the vehicle's own unit, grouped as the header groups it.
    const QString row = tab->listModel()->index(0).data().toString();
    EXPECT_TRUE(row.contains("98,000 km")) << row.toStdString();

    // Filters that exclude everything: figures of nothing, "No matches".
    test::typeInto(tab->searchField(), "brake disc");
    EXPECT_EQ(tab->currentContent(), tab->noMatchesState());
    EXPECT_FALSE(tab->header()->isHidden());
    EXPECT_EQ(tab->eventsCard()->value(), "0");
    EXPECT_EQ(tab->totalCard()->value(), QString::fromUtf8("£0.00"));
    EXPECT_EQ(tab->lastEventCard()->value(), QString::fromUtf8("—"));

    // Filters survive the last record going away and coming back.
    for (MaintenanceEvent *e : vehicle->maintenanceEvents())
        ctx().deleteCascading(e);
    ctx().save();
    settle();
    EXPECT_TRUE(tab->header()->isHidden());
    EXPECT_EQ(tab->currentContent(), tab->emptyState());
    EXPECT_EQ(tab->filter().search, "brake disc");
}

TEST_F(MaintenanceTabTest, DeleteThroughConfirmation)
{
    auto *keep = add(-1, "10");
    auto *doomed = add(0, "20");
    ctx().save();
    settle();

    QMessageBox *box = askToDelete(doomed);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box, tab->deleteConfirmation());
    EXPECT_EQ(box->text(), "Permanently delete Engine record from 14 Mar 2024?");
    // Cancel leaves it.
    ASSERT_TRUE(test::answer(box, "Cancel"));
    settle();
    EXPECT_EQ(vehicle->maintenanceEvents().size(), 2u);

    box = askToDelete(doomed);
    ASSERT_NE(box, nullptr);
    QAbstractButton *remove = nullptr;
    for (QAbstractButton *b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::DestructiveRole)
            remove = b;
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), "Delete");
    ASSERT_TRUE(test::click(remove));
    settle();
    EXPECT_EQ(tab->shownEvents(), std::vector<MaintenanceEvent *>{keep});
    EXPECT_FALSE(errors.hasReport());
}

TEST_F(MaintenanceTabTest, FailedDeleteIsReportedAndTheRecordStays)
{
    auto *e = add(0, "20");
    ctx().save();
    settle();
    test::WriteFailure refuse(*container, "MaintenanceEvent", "DELETE");
    ASSERT_TRUE(test::deleteThroughContextMenu(tab->listView(), tab->listModel()->index(0)));
    settle();
    ASSERT_TRUE(errors.hasReport());
    EXPECT_EQ(errors.current()->action, "delete maintenance record");
    EXPECT_TRUE(errors.current()->message.contains("disk says no")) << errors.current()->message.toStdString();
    EXPECT_EQ(tab->shownEvents(), std::vector<MaintenanceEvent *>{e});
    EXPECT_FALSE(e->isDeleted());
}

} // namespace

// The first visit of a log the window has not read yet shows it whole once
// read, never an empty log meanwhile.
TEST_F(MaintenanceTabTest, AFirstVisitShowsTheWholeLogOnceRead)
{
    const QString csv = dir.filePath("log.csv");
    writeLog(csv, 3000);
    EXPECT_EQ(importAndWait(csv), "Imported 3,000 events");
    auto other = ModelContainer::open(container->path());
    Vehicle *same = other->mainContext().fetch<Vehicle>().front();
    MaintenanceLogTab fresh(other->mainContext(), *settings, errors);
    fresh.resize(900, 600);
    fresh.show();
    fresh.setVehicle(same);
    std::vector<std::size_t> sizes;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        sizes.push_back(fresh.shownEvents().size());
        EXPECT_NE(fresh.currentContent(), fresh.emptyState()) << "a log being read is not shown as empty";
    });
    watch.start(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.shownEvents().size() == 3000u; }, 20000));
    watch.stop();
    for (std::size_t n : sizes)
        EXPECT_TRUE(n == 0u || n == 3000u) << n;
    EXPECT_EQ(fresh.eventsCard()->value(), "3000");
    EXPECT_FALSE(fresh.header()->isHidden());
}

// Records the window held before its first visit stay its own objects once
// the log is read on the worker: the list and its figures are those of the
// records here, as the ordinary build makes them, and an edit right after
// the visit shows at once.
TEST_F(MaintenanceTabTest, AFirstVisitOverRecordsHeldAlreadyShowsTheWindowsOwnRecords)
{
    const QString csv = dir.filePath("log.csv");
    writeLog(csv, 3000);
    EXPECT_EQ(importAndWait(csv), "Imported 3,000 events");
    auto other = ModelContainer::open(container->path());
    ModelContext &otherCtx = other->mainContext();
    Vehicle *same = otherCtx.fetch<Vehicle>().front();
    const std::vector<MaintenanceEvent *> held = otherCtx.fetch<MaintenanceEvent>();
    ASSERT_EQ(held.size(), 3000u);
    ASSERT_FALSE(BackgroundCollectionRead::isRead(*same, Vehicle::C_maintenanceEvents));
    MaintenanceLogTab fresh(otherCtx, *settings, errors);
    fresh.resize(900, 600);
    fresh.show();
    fresh.setVehicle(same);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.shownEvents().size() == 3000u; }, 20000));

    const std::set<const MaintenanceEvent *> own(held.begin(), held.end());
    for (const MaintenanceEvent *e : fresh.shownEvents())
        ASSERT_TRUE(own.count(e)) << "a record shown is not the window's own";
    const MaintenanceLogSummary expected = MaintenanceLog::build(same->maintenanceEvents(), MaintenanceLogFilter());
    EXPECT_EQ(fresh.shownEvents(), expected.events);
    EXPECT_EQ(fresh.eventsCard()->value(), "3000");
    EXPECT_EQ(fresh.totalCard()->value(), QString::fromUtf8("£149,970.00"));

    // Edited from its row: the list and the total follow.
    const QModelIndex row = fresh.listModel()->index(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.listView()->visualRect(row).isValid(); }, 5000));
    test::doubleClick(fresh.listView()->viewport(), fresh.listView()->visualRect(row).center());
    MaintenanceEditorSheet *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = fresh.findChild<MaintenanceEditorSheet *>()) != nullptr; },
                                5000));
    test::typeInto(sheet->costField(), "60.00");
    ASSERT_TRUE(test::click(sheet->confirmButton()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fresh.totalCard()->value() == QString::fromUtf8("£149,980.01"); }, 5000))
        << fresh.totalCard()->value().toStdString();
}
TEST_F(MaintenanceTabTest, SearchFiltersAndSortStartAfreshForEachVehicleAndVisit)
{
    add(0, "45.5");
    Vehicle *other = ctx().create<Vehicle>("Acme", "Town", "", 2020, "", 999, "", "",
                                           Transmission::manual, "", FuelType::petrol, 10,
                                           MileageUnit::miles, kBase, 0, Decimal(0), "GBP");
    ctx().save();
    settle();

    const auto narrow = [this] {
        test::typeInto(tab->searchField(), "oil");
        ASSERT_TRUE(test::chooseEntry(tab->categoryPicker(), label(MaintenanceCategory::engine)));
        ASSERT_TRUE(test::chooseEntry(tab->performerPicker(), label(PerformerFilter::diy)));
        ASSERT_TRUE(test::chooseEntry(tab->sortPicker(), label(MaintenanceSort::costDesc)));
    };
    const auto expectFresh = [this](const char *when) {
        const MaintenanceLogFilter fresh;
        EXPECT_EQ(tab->filter().search, QString()) << when;
        EXPECT_EQ(tab->filter().category, fresh.category) << when;
        EXPECT_EQ(tab->filter().performer, fresh.performer) << when;
        EXPECT_EQ(tab->filter().sort, fresh.sort) << when;
    };

    narrow();
    tab->setVehicle(other);
    expectFresh("another vehicle");

    tab->setVehicle(vehicle);
    narrow();
    tab->hide(); // the user moves to another tab
    tab->show();
    settle();
    expectFresh("a new visit");
    EXPECT_EQ(tab->shownEvents().size(), 1u);
}

// The rows begin with dates: keys typed in the list (letters, digits, a
// space) ask no more rows for their text than a screen shows, however long
// the log.
TEST_F(MaintenanceTabTest, AKeyTypedInALongLogCostsNoMoreThanAScreenOfRows)
{
    constexpr int kRecords = 3000;
    for (int i = 0; i < kRecords; ++i)
        add(-i, "10.00");
    ctx().save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->listView()->model()->rowCount() == kRecords; }, 20000));
    const std::size_t screen = test::rowsOnAScreen(tab->listView());
    ASSERT_GT(screen, 0u);
    EXPECT_LE(test::mostRowsAskedByAKey(tab->listView(), 40, 80), screen);
}

TEST_F(MaintenanceTabTest, ReturnOpensARowAndDeleteAsksToDeleteIt)
{
    MaintenanceEvent *e = add(0, "10");
    ctx().save();
    settle();
    // A click on the row selects it.
    const QModelIndex row = tab->listModel()->index(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->listView()->visualRect(row).isValid(); }, 5000));
    ASSERT_TRUE(test::click(tab->listView()->viewport(), tab->listView()->visualRect(row).center()));

    QTest::keyClick(tab->listView(), Qt::Key_Delete);
    settle();
    ASSERT_NE(tab->deleteConfirmation(), nullptr) << "Delete asks first";
    EXPECT_FALSE(e->isDeleted());
    ASSERT_TRUE(test::answer(tab->deleteConfirmation(), "Cancel"));
    settle();

    QTest::keyClick(tab->listView(), Qt::Key_Return);
    settle();
    EXPECT_NE(tab->findChild<MaintenanceEditorSheet *>(), nullptr) << "Return opens the record";
}

namespace {

// What the list's model told its views, by kind.
struct ModelSignals {
    explicit ModelSignals(QAbstractItemModel *model)
        : reset(model, &QAbstractItemModel::modelReset), inserted(model, &QAbstractItemModel::rowsInserted),
          removed(model, &QAbstractItemModel::rowsRemoved), moved(model, &QAbstractItemModel::rowsMoved),
          changed(model, &QAbstractItemModel::dataChanged)
    {
    }
    QSignalSpy reset, inserted, removed, moved, changed;
};

} // namespace

// A save of one record, a new one, an edit or a deletion, moves its row
// alone: the list is told of the row that comes, goes, moves or changes,
// never made again, and shows what a fresh build of the log shows, with the
// same figures, whatever the filters.
TEST_F(MaintenanceTabTest, ASaveMovesTheRowOfItsRecordAndTheListIsAsAFreshBuild)
{
    // Records two to a day (same date: their order is the collection's),
    // engine and brakes work, some at a garage.
    for (int i = 0; i < 40; ++i) {
        auto *e = ctx().create<MaintenanceEvent>(kBase.addDays(-(i / 2) * 3), 90000 + i * 100,
                                                 i % 3 ? MaintenanceCategory::engine : MaintenanceCategory::brakes,
                                                 i % 3 ? "Oil change" : "Brake pads", Decimal(qint64(20 + i % 7)), "GBP",
                                                 i % 4 ? PerformedBy::diy : PerformedBy::garage);
        vehicle->appendMaintenanceEvent(e);
    }
    ctx().save();
    settle();
    ASSERT_EQ(tab->shownEvents().size(), 40u);

    const auto fresh = [&] { return MaintenanceLog::build(vehicle->maintenanceEvents(), tab->filter()); };
    const auto asFresh = [&] {
        const MaintenanceLogSummary f = fresh();
        return tab->shownEvents() == f.events && tab->eventsCard()->value() == QString::number(f.events.size())
            && tab->totalCard()->value() == asCurrency(f.totalCost, f.currency)
            && tab->lastEventCard()->value()
            == (f.lastEventDate ? MaintenanceLog::abbreviatedDate(*f.lastEventDate) : QString::fromUtf8("—"));
    };
    // The editor of the record at `row`, opened as the user does.
    const auto editRow = [&](int row) -> MaintenanceEditorSheet * {
        const QModelIndex index = tab->listModel()->index(row);
        tab->listView()->scrollTo(index);
        if (!QTest::qWaitFor([&] { return tab->listView()->visualRect(index).isValid(); }, 5000))
            return nullptr;
        test::doubleClick(tab->listView()->viewport(), tab->listView()->visualRect(index).center());
        MaintenanceEditorSheet *sheet = nullptr;
        return QTest::qWaitFor([&] { return (sheet = tab->findChild<MaintenanceEditorSheet *>()) != nullptr; }, 5000)
            ? sheet
            : nullptr;
    };
    const auto describe = [](MaintenanceEditorSheet *sheet, const QString &text) {
        QTextEdit *description = sheet->descriptionField();
        test::activate(description);
        QTest::mouseClick(description->viewport(), Qt::LeftButton);
        QTest::keyClick(description, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(description, text);
    };
    const auto newRecord = [&](const QString &text) {
        tab->openAddForm();
        auto *sheet = tab->findChild<MaintenanceEditorSheet *>();
        ASSERT_NE(sheet, nullptr);
        describe(sheet, text);
        test::typeInto(sheet->costField(), "80");
        ASSERT_TRUE(test::click(sheet->confirmButton()));
    };

    enum class Row { in, out, moved, changed, none };
    struct Case {
        const char *name;
        const char *search;
        MaintenanceSort sort;
        std::function<void()> edit;
        Row told;
        PerformerFilter performer = PerformerFilter::all;
    } cases[] = {
        {"a new record", "", MaintenanceSort::dateDesc, [&] { newRecord("Brake pads front"); }, Row::in},
        {"a new record the search leaves out", "oil", MaintenanceSort::dateDesc,
         [&] { newRecord("Brake pads rear"); }, Row::none},
        {"a date moved", "", MaintenanceSort::dateAsc,
         [&] {
             MaintenanceEditorSheet *sheet = editRow(0); // the oldest
             ASSERT_NE(sheet, nullptr);
             // A click on its day, then the new date typed.
             AutoAdvanceDateField *date = sheet->dateField();
             const int y = date->height() / 2;
             int x = 0;
             while (x < date->width() && date->cursorPositionAt(QPoint(x, y)) != 1)
                 ++x;
             QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(x, y));
             test::WindowKeys(date).type(QStringLiteral("01032024"));
             ASSERT_TRUE(test::click(sheet->confirmButton()));
         },
         Row::moved},
        {"a cost changed in place", "", MaintenanceSort::dateDesc,
         [&] {
             MaintenanceEditorSheet *sheet = editRow(5);
             ASSERT_NE(sheet, nullptr);
             test::typeInto(sheet->costField(), "99.99");
             ASSERT_TRUE(test::click(sheet->confirmButton()));
         },
         Row::changed},
        {"an edit the filter now leaves out", "", MaintenanceSort::costDesc,
         [&] {
             MaintenanceEditorSheet *sheet = editRow(3); // done at home
             ASSERT_NE(sheet, nullptr);
             ASSERT_TRUE(test::clickSegment(sheet->performerPicker(), 1));
             ASSERT_TRUE(test::click(sheet->confirmButton()));
         },
         Row::out, PerformerFilter::diy},
        {"a deletion", "", MaintenanceSort::mileageAsc,
         [&] {
             QMessageBox *box = askToDelete(tab->shownEvents()[7]);
             ASSERT_NE(box, nullptr);
             ASSERT_TRUE(test::answer(box, "Delete"));
         },
         Row::out},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::typeInto(tab->searchField(), QString::fromLatin1(c.search));
        ASSERT_TRUE(test::chooseEntry(tab->sortPicker(), label(c.sort)));
        ASSERT_TRUE(test::chooseEntry(tab->performerPicker(), label(c.performer)));
        ASSERT_TRUE(QTest::qWaitFor(asFresh, 5000));
        const std::size_t shown = tab->shownEvents().size();
        const QString total = tab->totalCard()->value();

        ModelSignals told(tab->listModel());
        c.edit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab->findChild<MaintenanceEditorSheet *>() == nullptr; }, 5000));
        settle(); // the store's change signal, queued by the save
        ASSERT_TRUE(QTest::qWaitFor(asFresh, 5000)) << tab->totalCard()->value().toStdString();
        EXPECT_FALSE(ctx().hasChanges());
        EXPECT_EQ(told.reset.size(), 0) << "the list made again";
        EXPECT_EQ(told.inserted.size(), c.told == Row::in ? 1 : 0);
        EXPECT_EQ(told.removed.size(), c.told == Row::out ? 1 : 0);
        EXPECT_EQ(told.moved.size(), c.told == Row::moved ? 1 : 0);
        EXPECT_EQ(told.changed.size(), c.told == Row::changed ? 1 : 0);
        const int change = c.told == Row::in ? 1 : c.told == Row::out ? -1 : 0;
        EXPECT_EQ(tab->shownEvents().size(), shown + std::size_t(change));
        if (c.told == Row::none) {
            EXPECT_EQ(tab->totalCard()->value(), total);
        }
    }
}

// A log longer than the tab works out in place has its views made on a
// worker: a search (once the typing pauses, the typed text kept), an order
// and a category show what a fresh build shows, a save moves its one row in
// the view the worker made, and a move to another vehicle and back shows the
// log again, never as empty meanwhile.
TEST_F(MaintenanceTabTest, ALongLogsViewsAreMadeOnAWorkerAndFollowASave)
{
    const int records = int(MaintenanceLogTab::kLongLog) + 50;
    for (int i = 0; i < records; ++i) {
        auto *e = ctx().create<MaintenanceEvent>(kBase.addSecs(-qint64(i) * 3600), 1000 + (i * 7919) % 90000,
                                                 i % 5 ? MaintenanceCategory::engine : MaintenanceCategory::brakes,
                                                 i % 5 ? "Oil change" : "Brake pads", Decimal(qint64(10 + i % 300)), "GBP",
                                                 i % 3 ? PerformedBy::diy : PerformedBy::garage);
        vehicle->appendMaintenanceEvent(e);
    }
    ctx().save();
    const auto shownAsFresh = [&](const char *when) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab->isUpToDate(); }, 20000)) << when;
        const MaintenanceLogSummary fresh = MaintenanceLog::build(tab->vehicle()->maintenanceEvents(), tab->filter());
        EXPECT_EQ(tab->shownEvents(), fresh.events) << when;
        EXPECT_EQ(tab->eventsCard()->value(), QString::number(fresh.events.size())) << when;
        EXPECT_EQ(tab->totalCard()->value(), asCurrency(fresh.totalCost, fresh.currency)) << when;
    };
    shownAsFresh("the whole log");
    ASSERT_EQ(tab->shownEvents().size(), std::size_t(records));

    // Typing goes on after the pause while the view of what was typed first
    // is worked out: the field keeps every key, and the list ends on the whole text.
    QLineEdit *search = tab->searchField();
    test::activate(search);
    QTest::mouseClick(search, Qt::LeftButton);
    QTest::keyClicks(search, "bra");
    QTest::qWait(MaintenanceLogTab::kSearchDelayMs + 20);
    QTest::keyClicks(search, "ke");
    shownAsFresh("a search typed on");
    EXPECT_EQ(search->text(), "brake");
    EXPECT_EQ(search->cursorPosition(), 5);
    EXPECT_EQ(tab->filter().search, "brake");

    test::typeInto(tab->searchField(), "brake");
    EXPECT_EQ(tab->searchField()->text(), "brake");
    shownAsFresh("a search");
    EXPECT_EQ(tab->shownEvents().size(), std::size_t(records / 5));
    ASSERT_TRUE(test::chooseEntry(tab->sortPicker(), label(MaintenanceSort::costAsc)));
    shownAsFresh("another order");
    ASSERT_TRUE(test::chooseEntry(tab->performerPicker(), label(PerformerFilter::garage)));
    shownAsFresh("a performer");

    // A record saved into that view: its row comes in alone.
    ModelSignals told(tab->listModel());
    tab->openAddForm();
    auto *sheet = tab->findChild<MaintenanceEditorSheet *>();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->descriptionField(), "Brake discs");
    test::typeInto(sheet->costField(), "12.34");
    ASSERT_TRUE(test::clickSegment(sheet->performerPicker(), 1));
    ASSERT_TRUE(test::click(sheet->confirmButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.inserted.size() == 1; }, 5000));
    EXPECT_EQ(told.reset.size(), 0);
    shownAsFresh("a record saved");

    Vehicle *other = ctx().create<Vehicle>("Acme", "Town", "", 2020, "", 999, "", "", Transmission::manual, "",
                                           FuelType::petrol, 10, MileageUnit::miles, kBase, 0, Decimal(0), "GBP");
    ctx().save();
    tab->setVehicle(other);
    shownAsFresh("another vehicle");
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { EXPECT_NE(tab->currentContent(), tab->emptyState()) << "a long log shown as empty"; });
    watch.start(1);
    tab->setVehicle(vehicle);
    shownAsFresh("back to the long log");
    watch.stop();
    EXPECT_EQ(tab->shownEvents().size(), std::size_t(records + 1));
}
