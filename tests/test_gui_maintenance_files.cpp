// The maintenance tab's files as the user sees them: import (its progress,
// its question, Cancel), export and its notices, and a restore or an import
// reaching the open log.

#include "Views/Components/Sheets/ImportQuestion.h"
#include "support/MaintenanceTab.h"

#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace dulvo;

namespace {

using test::MaintenanceTabTest;
using test::writeLog;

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
            "21/09/2023,93000,tires,\"Rotation, balance\",30\n");
    f.close();
    // The row whose date does not read is named before anything is stored;
    // as it is left out whatever the answer, the question offers only to
    // import the others.
    QSignalSpy done(tab.get(), &MaintenanceLogTab::importFinished);
    ASSERT_TRUE(startImport(csv));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->importQuestion() && tab->importQuestion()->isVisible(); }, 20000));
    EXPECT_EQ(tab->importQuestion()->text(), "1 row of this file is named below; it will be left out.");
    EXPECT_EQ(test::listedRows(tab->importQuestion()->notesView()),
              QStringList{QString::fromUtf8("Line 3: date \u201csomeday\u201d is in none of yyyy-MM-dd, dd/MM/yyyy and "
                                            "MM/dd/yyyy; it will be left out")});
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
                                                             "Line 3: date \u201csomeday\u201d is in none of "
                                                             "yyyy-MM-dd, dd/MM/yyyy and MM/dd/yyyy; it was left "
                                                             "out"));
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
        ImportQuestion *question = tab->importQuestion();
        if (!question)
            return QStringLiteral("(no question)");
        EXPECT_EQ(question->text(),
                  QString::fromUtf8("1 column of this file will not be read. The columns read are: date (or Datum), "
                                    "mileage, category, status, jobs, description (or notes_short), cost, currency, "
                                    "performedBy (or performer), workshopName (or workshop, garage), laborHours (or "
                                    "labourHours, labour), notes. 1 row of this file is named below. \u201cImport "
                                    "the Others\u201d leaves it out; \u201cImport All\u201d imports it as described."));
        EXPECT_EQ(test::listedRows(question->notesView()),
                  (QStringList{QString::fromUtf8("Column \u201cWork done\u201d will not be read"),
                               QString::fromUtf8("Line 2: mileage \u201c91,00\u201d is not a number; 0 will be used")}));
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

// A question that names many rows lists every one of them, and the user
// reaches the last by scrolling; nothing is stored that it did not list.
TEST_F(MaintenanceTabTest, TheQuestionListsEveryRowItNames)
{
    // Sixty dates that read two ways, in a file whose dates show no order:
    // day first, the first number, and its month never the same.
    const auto day = [](int i) { return 1 + i % 12; };
    const auto month = [&day](int i) { return 1 + (i / 12 + day(i)) % 12; };
    const auto written = [&](int i) { return QStringLiteral("%1/%2/2023").arg(day(i)).arg(month(i)); };
    const QString csv = dir.filePath("sixty.csv");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("date,description,cost\n");
    for (int i = 0; i < 60; ++i)
        f.write(QStringLiteral("%1,Wash %2,5.00\n").arg(written(i)).arg(i).toUtf8());
    f.close();
    QSignalSpy done(tab.get(), &MaintenanceLogTab::importFinished);
    ASSERT_TRUE(startImport(csv));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->importQuestion() && tab->importQuestion()->isVisible(); }, 20000));
    ImportQuestion *question = tab->importQuestion();
    EXPECT_TRUE(question->text().startsWith("60 rows of this file are named below."));
    QListView *list = question->notesView();
    ASSERT_EQ(list->model()->rowCount(), 60);

    // The user clicks the first row and pages down until the list is at
    // its end; every row comes into view on the way.
    QSet<int> seen;
    const auto look = [&] {
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->viewport()->rect().intersects(list->visualRect(list->model()->index(r, 0))))
                seen.insert(r);
    };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    look();
    for (int pages = 0; pages < 200 && list->currentIndex().row() < 59; ++pages) {
        const int before = list->currentIndex().row();
        QTest::keyClick(list, Qt::Key_PageDown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentIndex().row() > before; }, 5000)) << "the list pages";
        look();
    }
    EXPECT_EQ(seen.size(), 60);
    const QStringList rows = test::listedRows(list);
    for (int r = 0; r < 60; ++r)
        EXPECT_TRUE(rows.value(r).startsWith(QStringLiteral("Line %1: date \u201c%2\u201d may be ").arg(r + 2).arg(written(r))))
            << rows.value(r).toStdString();
    EXPECT_EQ(storedEvents(*container), 0) << "nothing stored while the user is asked";

    // Import All stores each row as its note said.
    for (QAbstractButton *b : question->buttons())
        if (b->text() == "Import All")
            QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(!done.isEmpty() || done.wait(20000));
    EXPECT_EQ(storedEvents(*container), 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->shownEvents().size() == 60u; }, 10000));
    for (const MaintenanceEvent *e : tab->shownEvents()) {
        const int i = e->eventDescription().mid(5).toInt();
        EXPECT_EQ(Clock::localDate(e->date()), QDate(2023, month(i), day(i))) << i;
    }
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

