// The maintenance tab as the user sees it: empty state, header and figures,
// "No matches", the vehicle's own unit in rows, and deleting through the
// confirmation, also when the store refuses.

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

const QDateTime kBase(QDate(2024, 3, 14), QTime(10, 30), QTimeZone("Europe/London"));

class MaintenanceTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setNow(kBase);
        Clock::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        ASSERT_TRUE(dir.isValid());
        container = ModelContainer::open(dir.filePath("dulvo.sqlite"));
        defaults = std::make_unique<DefaultsStore>(dir.filePath("defaults.json"));
        settings = std::make_unique<AppSettings>(*defaults);
        vehicle = ctx().create<Vehicle>("Acme", "Road Star", "", 2019, "", 1598, "", "", Transmission::manual, "",
                                        FuelType::petrol, 1000, MileageUnit::kilometers, kBase.addYears(-3), 0,
                                        Decimal(0), "GBP");
        ctx().save();
        tab = std::make_unique<MaintenanceLogTab>(ctx(), *settings, errors);
        tab->resize(900, 600);
        tab->show();
        tab->setVehicle(vehicle);
    }
    void TearDown() override
    {
        tab.reset();
        Clock::reset();
    }

    ModelContext &ctx() { return container->mainContext(); }
    MaintenanceEvent *add(int day, const char *cost, PerformedBy by = PerformedBy::diy)
    {
        auto *e = ctx().create<MaintenanceEvent>(kBase.addDays(day), 98000, MaintenanceCategory::engine, "Oil change",
                                                 *Decimal::parse(cost), "GBP", by);
        vehicle->appendMaintenanceEvent(e);
        return e;
    }
    void settle() { QApplication::processEvents(); }
    // Starts an import as the user does: Import (in the header, or in the
    // empty state) and `path` chosen in the file dialog.
    bool startImport(const QString &path)
    {
        return test::answerFileDialogOpenedBy(
            [this] { return test::click(tab->importButton()) || test::click(tab->emptyStateImportButton()); }, path);
    }
    // Starts an export as the user does: its entry in the Export menu and
    // `path` chosen in the file dialog.
    bool startExport(MaintenanceLogTab::ExportFormat format, const QString &path)
    {
        const QString entry = format == MaintenanceLogTab::ExportFormat::csv ? QString::fromUtf8("Export CSV…")
                                                                             : QString::fromUtf8("Export PDF…");
        return test::answerFileDialogOpenedBy([&] { return test::chooseFromMenu(tab->exportButton(), entry); }, path);
    }
    // Runs an import or export to its end and returns what it reported.
    QString importAndWait(const QString &path)
    {
        QSignalSpy done(tab.get(), &MaintenanceLogTab::importFinished);
        if (!startImport(path))
            return QStringLiteral("(no file chosen)");
        if (done.isEmpty() && !done.wait(20000))
            return QStringLiteral("(still running)");
        return done.at(0).at(0).toString();
    }
    bool exportAndWait(MaintenanceLogTab::ExportFormat format, const QString &path)
    {
        QSignalSpy done(tab.get(), &MaintenanceLogTab::exportFinished);
        if (!startExport(format, path))
            return false;
        return (!done.isEmpty() || done.wait(20000)) && done.at(0).at(0).toBool();
    }
    // Asks to delete `event` from its row's menu; the question it opens.
    QMessageBox *askToDelete(MaintenanceEvent *event)
    {
        const auto shown = tab->shownEvents();
        const auto at = std::find(shown.begin(), shown.end(), event);
        if (at == shown.end())
            return nullptr;
        const QModelIndex row = tab->listModel()->index(int(at - shown.begin()));
        QListView *list = tab->listView();
        list->scrollTo(row);
        if (!QTest::qWaitFor([&] { return list->visualRect(row).isValid(); }, 5000)
            || !test::chooseFromContextMenu(list->viewport(), list->visualRect(row).center(), QStringLiteral("Delete")))
            return nullptr;
        return test::waitForQuestion();
    }

    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppSettings> settings;
    ErrorReporter errors;
    Vehicle *vehicle = nullptr;
    std::unique_ptr<MaintenanceLogTab> tab;
};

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

TEST_F(MaintenanceTabTest, ImportFillsAnEmptyLogAndReportsTheCounts)
{
    // An empty log offers import too.
    ASSERT_EQ(tab->currentContent(), tab->emptyState());
    EXPECT_TRUE(tab->emptyStateImportButton()->isEnabled());

    const QString csv = dir.filePath("old.csv");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("date,mileage,category,description,cost\n"
            "2023-05-01,91000,engine,Oil change,49.99\n"
            "someday,92000,brakes,Pads,80\n"
            "01/09/2023,93000,tires,\"Rotation, balance\",30\n");
    f.close();
    // The row whose date does not read is named before anything is stored;
    // as it is left out whatever the answer, the question offers only to
    // import the others.
    QSignalSpy done(tab.get(), &MaintenanceLogTab::importFinished);
    ASSERT_TRUE(startImport(csv));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->importQuestion() && tab->importQuestion()->isVisible(); }, 20000));
    EXPECT_EQ(tab->importQuestion()->text(),
              QString::fromUtf8("1 row of this file is named below; it will be left out.\n\n"
                                "Line 3: date \u201csomeday\u201d is in neither yyyy-MM-dd nor dd/MM/yyyy; it will be "
                                "left out"));
    QStringList buttons;
    for (QAbstractButton *b : tab->importQuestion()->buttons())
        buttons.append(b->text());
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Cancel", "Import the Others"}));
    EXPECT_TRUE(tab->shownEvents().empty()) << "nothing stored while the user is asked";
    for (QAbstractButton *b : tab->importQuestion()->buttons())
        if (b->text() == "Import the Others")
            QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(!done.isEmpty() || done.wait(20000));
    EXPECT_EQ(done.at(0).at(0).toString(), QString::fromUtf8("Imported 2 events \u00b7 Skipped 1\n"
                                                             "Line 3: date \u201csomeday\u201d is in neither "
                                                             "yyyy-MM-dd nor dd/MM/yyyy; it was left out"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->shownEvents().size() == 2u; }, 10000));
    EXPECT_FALSE(tab->header()->isHidden());

    // A file that is no maintenance file: reported, nothing stored.
    const QString notALog = dir.filePath("notes.json");
    QFile notes(notALog);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not JSON at all");
    notes.close();
    EXPECT_TRUE(importAndWait(notALog).startsWith("Import failed: "));
    EXPECT_EQ(tab->shownEvents().size(), 2u);
}

TEST_F(MaintenanceTabTest, ExportWritesTheShownRecordsAndReportsFailures)
{
    add(-2, "10", PerformedBy::diy);
    // The job the description names is its own: the file gives it back as it is.
    add(-1, "20", PerformedBy::garage)->setJobs({"Oil change"});
    ctx().save();
    settle();
    ASSERT_TRUE(test::chooseEntry(tab->performerPicker(), label(PerformerFilter::garage)));
    settle();
    ASSERT_EQ(tab->shownEvents().size(), 1u);
    EXPECT_TRUE(tab->exportButton()->isEnabled());

    const QString out = dir.filePath("log.csv");
    ASSERT_TRUE(exportAndWait(MaintenanceLogTab::ExportFormat::csv, out));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains(",20,")) << lines[1].toStdString();
    EXPECT_EQ(tab->exportNotice(), nullptr) << "every record comes back from the file: nothing to tell";

    // The PDF is laid out on a worker thread too.
    ASSERT_TRUE(exportAndWait(MaintenanceLogTab::ExportFormat::pdf, dir.filePath("log.pdf")));
    QFile pdf(dir.filePath("log.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_GT(pdf.size(), 1000);
    EXPECT_FALSE(errors.hasReport());

    EXPECT_FALSE(exportAndWait(MaintenanceLogTab::ExportFormat::pdf, dir.filePath("no/such/dir/log.pdf")));
    ASSERT_TRUE(errors.hasReport());
    EXPECT_EQ(errors.title(), "Couldn't export maintenance PDF");

    test::typeInto(tab->searchField(), "nothing matches this");
    settle();
    EXPECT_FALSE(tab->exportButton()->isEnabled());
}

TEST_F(MaintenanceTabTest, ACsvExportNamesTheRecordsAnImportWouldLeaveOutOrChange)
{
    // A record whose only entry is a part, as the editor saves it, beside
    // one whose description names a job: the file's jobs column gives it
    // that job as its own.
    add(-2, "10");
    auto *item = ctx().create<InventoryItem>("Wiper blade", "", "", InventoryCategory::parts, 3,
                                             InventoryUnit::piece, Decimal(8), "GBP", kBase, "", "", 0, 0);
    vehicle->appendInventoryItem(item);
    auto *partsOnly = ctx().create<MaintenanceEvent>(QDateTime(QDate(2024, 3, 1), QTime(9, 0), QTimeZone("Europe/London")),
                                                     40000, MaintenanceCategory::other, "", Decimal(0), "GBP",
                                                     PerformedBy::diy);
    vehicle->appendMaintenanceEvent(partsOnly);
    auto *usage = ctx().create<InventoryUsage>(kBase, 1, 40000, "");
    usage->setItem(item);
    usage->setMaintenanceEvent(partsOnly);
    ctx().save();
    settle();

    const QString out = dir.filePath("log.csv");
    ASSERT_TRUE(exportAndWait(MaintenanceLogTab::ExportFormat::csv, out));
    EXPECT_TRUE(QFile::exists(out)) << "the file is written all the same";
    QMessageBox *notice = test::waitForQuestion();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice, tab->exportNotice());
    EXPECT_EQ(notice->windowTitle(), "Export");
    EXPECT_EQ(notice->text(), "An import of this file would leave out 1 and change 1 of its 2 events");
    EXPECT_EQ(notice->informativeText(),
              "2024-03-12, 98000 km: the additional description \u201cOil change\u201d would also be read as the "
              "job \u201cOil change\u201d\n"
              "2024-03-01, 40000 km: no job, description or cost (its part is not in the file)");
    ASSERT_TRUE(test::answer(notice, "OK"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return tab->exportNotice() == nullptr; }, 5000));
    EXPECT_FALSE(errors.hasReport());
}

namespace {

// A maintenance CSV of `rows` records.
void writeLog(const QString &path, int rows)
{
    QByteArray text = "date,mileage,category,description,cost\n";
    text.reserve(rows * 48);
    for (int i = 0; i < rows; ++i)
        text += "2023-05-01," + QByteArray::number(90000 + i) + ",engine,Oil change " + QByteArray::number(i)
                + ",49.99\n";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// As the user does it.
void pressCancel(QProgressDialog *dialog)
{
    ASSERT_NE(dialog, nullptr);
    auto *button = dialog->findChild<QPushButton *>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

qint64 storedEvents(ModelContainer &container)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(container.nativeHandle(), "SELECT COUNT(*) FROM MaintenanceEvent", -1, &st, nullptr);
    sqlite3_step(st);
    const qint64 n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

} // namespace

TEST_F(MaintenanceTabTest, ALargeImportRunsOffTheGuiThreadWithProgress)
{
    const QString csv = dir.filePath("large.csv");
    writeLog(csv, 100000);

    QSignalSpy done(tab.get(), &MaintenanceLogTab::importFinished);
    ASSERT_TRUE(startImport(csv));
    JobProgressDialog *dialog = tab->progressDialog();
    ASSERT_NE(dialog, nullptr);
    std::vector<double> progress;
    QObject::connect(&dialog->job(), &BackgroundJob::progressChanged, [&](double f) { progress.push_back(f); });
    // The GUI thread keeps turning while the file is read.
    int ticksWhileReading = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (tab->progressDialog() && tab->progressDialog()->job().isRunning())
            ++ticksWhileReading;
    });
    tick.start(2);
    ASSERT_TRUE(done.wait(60000));
    EXPECT_GT(ticksWhileReading, 2);
    EXPECT_EQ(done.at(0).at(0).toString(), "Imported 100,000 events");
    ASSERT_GE(progress.size(), 3u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << ::testing::PrintToString(progress);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_EQ(storedEvents(*container), 100000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->progressDialog() == nullptr; }, 2000))
        << "the dialog goes with the work";
}

TEST_F(MaintenanceTabTest, AnImportSavedOnItsOwnConnectionReachesThisContextOnce)
{
    MaintenanceEvent *kept = add(-1, "10");
    ctx().save();
    settle();
    ASSERT_EQ(vehicle->maintenanceEvents().size(), 1u);
    const QString csv = dir.filePath("three.csv");
    writeLog(csv, 3);
    const QDateTime stamped = vehicle->updatedDate();
    Clock::setNow(kBase.addDays(1));

    // The store refuses the worker's writes: nothing changes here.
    {
        test::WriteFailure refuse(test::WriteFailure::EveryConnection{}, *container, "MaintenanceEvent");
        int grew = 0;
        const auto watch = QObject::connect(&ctx(), &ModelContext::collectionChanged, [&] { ++grew; });
        const QString message = importAndWait(csv);
        QObject::disconnect(watch);
        EXPECT_TRUE(message.startsWith("Import failed: ")) << message.toStdString();
        EXPECT_TRUE(message.contains("disk says no")) << message.toStdString();
        EXPECT_EQ(storedEvents(*container), 1);
        EXPECT_EQ(grew, 0);
        EXPECT_EQ(vehicle->maintenanceEvents(), std::vector<MaintenanceEvent *>{kept});
        EXPECT_EQ(vehicle->updatedDate(), stamped);
        EXPECT_FALSE(ctx().hasChanges());
    }
    // The context is still usable: its own save goes through.
    add(-2, "20");
    ctx().save();
    settle();
    ASSERT_EQ(tab->shownEvents().size(), 2u);

    // The retry applies once and the records join the vehicle's collection
    // held here, with the change signals the views follow.
    bool vehicleGrew = false;
    QObject::connect(&ctx(), &ModelContext::collectionChanged, tab.get(), [&](Record *owner, int collection) {
        vehicleGrew |= owner == vehicle && collection == Vehicle::C_maintenanceEvents;
    });
    QSignalSpy changed(&ctx(), &ModelContext::changed);
    EXPECT_EQ(importAndWait(csv), "Imported 3 events");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->shownEvents().size() == 5u; }, 10000));
    EXPECT_EQ(storedEvents(*container), 5);
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_NE(std::find(events.begin(), events.end(), kept), events.end());
    EXPECT_TRUE(vehicleGrew);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(vehicle->updatedDate(), kBase.addDays(1));
    EXPECT_EQ(tab->shownEvents().size(), 5u);
    EXPECT_FALSE(ctx().hasChanges());
}

// What a restore brings shows in the open log: a change of the vehicle's
// unit when it brings no maintenance record, then a record it adds, in the
// list and its figures.
TEST_F(MaintenanceTabTest, ARestoreShowsInTheOpenLog)
{
    add(-1, "10");
    ctx().save();
    auto firstRow = [&] { return tab->listModel()->index(0).data(Qt::AccessibleTextRole).toString(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->shownEvents().size() == 1u; }, 5000));
    ASSERT_TRUE(firstRow().contains("98,000 km")) << firstRow().toStdString();

    DulvoBackupVehicleSnapshot newer(*vehicle);
    newer.updatedDate = kBase.addDays(1);
    newer.mileageUnit = MileageUnit::miles;
    BackupManager::apply(DulvoBackupEnvelope{1, kBase, "?", {newer}}, ctx(), *settings);
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstRow().contains("98,000 mi"); }, 5000)) << firstRow().toStdString();

    DulvoBackupVehicleSnapshot more(*vehicle);
    DulvoMaintenanceSnapshot added = more.maintenance.front();
    added.id = QUuid::createUuid();
    added.cost = *Decimal::parse("5");
    more.maintenance.push_back(added);
    BackupManager::apply(DulvoBackupEnvelope{1, kBase, "?", {more}}, ctx(), *settings);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->shownEvents().size() == 2u; }, 5000));
    EXPECT_EQ(tab->eventsCard()->value(), "2");
    EXPECT_EQ(tab->totalCard()->value(), "£15.00");
}

// The records an import wrote reach the open log whole: the list, its
// figures and the order, search and filter over them; a record of the import
// edited right after keeps the edit.
TEST_F(MaintenanceTabTest, AnImportReachesTheOpenLogWholeAndCanBeEditedRightAfter)
{
    add(-10, "10.00", PerformedBy::garage);
    ctx().save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->shownEvents().size() == 1u; }, 5000));
    const QString csv = dir.filePath("log.csv");
    writeLog(csv, 2000);

    // While the window reads what the import wrote, it shows the log as it
    // was or the whole of it, never a part.
    std::vector<std::size_t> sizes;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { sizes.push_back(tab->shownEvents().size()); });
    watch.start(1);
    EXPECT_EQ(importAndWait(csv), "Imported 2,000 events");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->shownEvents().size() == 2001u; }, 20000));
    watch.stop();
    for (std::size_t n : sizes)
        EXPECT_TRUE(n == 1u || n == 2001u) << n;
    EXPECT_EQ(tab->eventsCard()->value(), "2001");
    EXPECT_EQ(tab->totalCard()->value(), QString::fromUtf8("£99,990.00"));
    EXPECT_EQ(vehicle->maintenanceEvents().size(), 2001u);

    struct Case {
        const char *search;
        std::size_t shown;
    } cases[] = {{"oil change 1999", 1}, {"oil change 19", 111}, {"", 2001}};
    for (const Case &c : cases) {
        test::typeInto(tab->searchField(), QString::fromLatin1(c.search));
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab->shownEvents().size() == c.shown; }, 5000)) << c.search;
    }
    ASSERT_TRUE(test::chooseEntry(tab->sortPicker(), QString::fromUtf8("Mileage \u2191")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->filter().sort == MaintenanceSort::mileageAsc; }, 5000));
    MaintenanceEvent *top = tab->shownEvents().front();
    EXPECT_EQ(top->mileage(), 90000);
    EXPECT_EQ(top->eventDescription(), "Oil change 0");

    // Edited from its row as the user does: the edit is kept and shown.
    const QModelIndex row = tab->listModel()->index(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->listView()->visualRect(row).isValid(); }, 5000));
    test::doubleClick(tab->listView()->viewport(), tab->listView()->visualRect(row).center());
    MaintenanceEditorSheet *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = tab->findChild<MaintenanceEditorSheet *>()) != nullptr; }, 5000));
    test::typeInto(sheet->costField(), "60.00");
    ASSERT_TRUE(test::click(sheet->confirmButton()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->totalCard()->value() == QString::fromUtf8("£100,000.01"); }, 5000))
        << tab->totalCard()->value().toStdString();
    EXPECT_EQ(top->cost(), *Decimal::parse("60.00"));
    EXPECT_FALSE(ctx().hasChanges());
    auto again = ModelContainer::open(container->path());
    const auto stored = again->mainContext().fetch<MaintenanceEvent>();
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const MaintenanceEvent *e) {
                  return e->eventDescription() == "Oil change 0" && e->cost() == *Decimal::parse("60.00");
              }), 1);
}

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

TEST_F(MaintenanceTabTest, RowsNamedInTheQuestionAreStoredAsTheUserAnswers)
{
    const QString csv = dir.filePath("sheet.csv");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Date,Mileage,Work done,Cost\n"
            "2023-05-01,\"91,00\",Oil change,£49.99\n"
            "2023-06-01,92000,Pads,£80.00\n");
    f.close();
    const QString notes = QString::fromUtf8("Column \u201cWork done\u201d was not read\n"
                                            "Line 2: mileage \u201c91,00\u201d is not a number; used 0");
    const auto answer = [&](const QString &button) {
        const qint64 before = storedEvents(*container);
        QSignalSpy done(tab.get(), &MaintenanceLogTab::importFinished);
        EXPECT_TRUE(startImport(csv));
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab->importQuestion() && tab->importQuestion()->isVisible(); }, 20000));
        QMessageBox *question = tab->importQuestion();
        if (!question)
            return QStringLiteral("(no question)");
        EXPECT_EQ(question->text(),
                  QString::fromUtf8("1 column of this file will not be read. The columns read are: date, mileage, "
                                    "category, status, jobs, description (or notes_short), cost, currency, "
                                    "performedBy (or performer), workshopName (or workshop, garage), laborHours, "
                                    "notes. 1 row of this file is named below. \u201cImport the Others\u201d leaves "
                                    "it out; \u201cImport All\u201d imports it as described.\n\n"
                                    "Column \u201cWork done\u201d will not be read\n"
                                    "Line 2: mileage \u201c91,00\u201d is not a number; 0 will be used"));
        EXPECT_EQ(question->defaultButton()->text(), "Cancel");
        QStringList buttons;
        for (QAbstractButton *b : question->buttons())
            buttons.append(b->text());
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Cancel", "Import All", "Import the Others"}));
        EXPECT_EQ(storedEvents(*container), before) << "nothing stored while the user is asked";
        for (QAbstractButton *b : question->buttons())
            if (b->text() == button)
                QTest::mouseClick(b, Qt::LeftButton);
        if (done.isEmpty() && !done.wait(20000))
            return QStringLiteral("(still running)");
        return done.at(0).at(0).toString();
    };

    EXPECT_EQ(answer("Cancel"), QString());
    EXPECT_EQ(storedEvents(*container), 0);
    EXPECT_EQ(tab->importResult(), nullptr);

    // The others: the row named is left out.
    EXPECT_EQ(answer("Import the Others"),
              QString::fromUtf8("Imported 1 event \u00b7 Skipped 1\n"
                                "Column \u201cWork done\u201d was not read\n"
                                "Line 2: mileage \u201c91,00\u201d is not a number; it was left out"));
    EXPECT_EQ(storedEvents(*container), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->shownEvents().size() == 1u; }, 10000));
    delete tab->importResult();

    // All: the row named is stored as the question said.
    EXPECT_EQ(answer("Import All"), "Imported 2 events\n" + notes);
    EXPECT_EQ(storedEvents(*container), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->shownEvents().size() == 3u; }, 10000));
    delete tab->importResult();

    // Only a column not read: no row to leave out, two answers.
    const QString columns = dir.filePath("columns.csv");
    QFile c(columns);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write("Date,Mileage,Work done,Cost\n2023-07-01,93000,Wipers,9.00\n");
    c.close();
    QSignalSpy done(tab.get(), &MaintenanceLogTab::importFinished);
    ASSERT_TRUE(startImport(columns));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->importQuestion() && tab->importQuestion()->isVisible(); }, 20000));
    QStringList buttons;
    for (QAbstractButton *b : tab->importQuestion()->buttons())
        buttons.append(b->text());
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Cancel", "Import Anyway"}));
    for (QAbstractButton *b : tab->importQuestion()->buttons())
        if (b->text() == "Import Anyway")
            QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(!done.isEmpty() || done.wait(20000));
    EXPECT_EQ(storedEvents(*container), 4);
}

TEST_F(MaintenanceTabTest, CancelLeavesTheStoreAndTheFolderAsTheyWere)
{
    // How long the work may take to end on a loaded machine under the
    // sanitizers: what is checked is how it ends, not how soon.
    constexpr int kLoadedMachineMs = 180000;
    add(-1, "10");
    ctx().save();
    settle();
    // A file large enough that no machine reads it before the click, so
    // the cancel always comes while the import is running.
    const QString large = dir.filePath("large.csv");
    writeLog(large, 100000);

    const struct {
        const char *name;
        const QString &file;
        bool midway; // after the first progress, else at once
    } cases[] = {{"at once", large, false}, {"midway through a large file", large, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy done(tab.get(), &MaintenanceLogTab::importFinished);
        ASSERT_TRUE(startImport(c.file));
        ASSERT_NE(tab->progressDialog(), nullptr);
        if (c.midway) {
            QSignalSpy progress(&tab->progressDialog()->job(), &BackgroundJob::progressChanged);
            ASSERT_TRUE(progress.wait(kLoadedMachineMs));
        }
        pressCancel(tab->progressDialog());
        ASSERT_TRUE(done.wait(kLoadedMachineMs));
        EXPECT_EQ(done.at(0).at(0).toString(), QString()) << "no alert after a cancel";
        EXPECT_EQ(tab->importResult(), nullptr);
        // What it wrote is taken out after its end.
        EXPECT_TRUE(QTest::qWaitFor([&] { return storedEvents(*container) == 1; }, kLoadedMachineMs))
            << storedEvents(*container);
        EXPECT_EQ(tab->shownEvents().size(), 1u);
        EXPECT_FALSE(ctx().hasChanges());
    }

    // A cancelled export writes no file and reports nothing. A log long
    // enough that no machine writes it before the click, so the cancel
    // always comes while the export is running.
    for (int day = 0; day < 5000; ++day)
        add(-2 - day, "10");
    ctx().save();
    settle();
    const QString out = dir.filePath("log.pdf");
    QSignalSpy exported(tab.get(), &MaintenanceLogTab::exportFinished);
    ASSERT_TRUE(startExport(MaintenanceLogTab::ExportFormat::pdf, out));
    ASSERT_NE(tab->progressDialog(), nullptr);
    pressCancel(tab->progressDialog());
    ASSERT_TRUE(exported.wait(kLoadedMachineMs));
    EXPECT_FALSE(exported.at(0).at(0).toBool());
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(errors.hasReport());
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
