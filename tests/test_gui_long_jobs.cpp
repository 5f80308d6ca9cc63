// Long work under its progress dialog, met as the user meets it in the main
// window: the dialog holds the window as a sheet would, but closing the
// window or Quit (its shortcut) asks whether to stop the work; "Keep Running"
// leaves it running and the window open, "Stop and Quit" stops it as Cancel
// does, nothing of it is kept, and the app quits. A stop or a close gives up
// the work's reads of a large vehicle at once. An import that finds no
// thread fails with the reason, and nothing waits for it.

#include "Controllers/BackupController.h"
#include "Controllers/MenuCommands.h"
#include "Models/LongWrite.h"
#include "Models/StoreReadConnection.h"
#include "Models/StoreWriteGate.h"
#include "Platform/DefaultsStore.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "Services/Session/AppSession.h"
#include "Services/Settings/AppState.h"
#include "Views/Components/Sheets/JobProgressDialog.h"
#include "Views/ContentView.h"
#include "Views/Dashboard/DashboardView.h"
#include "Views/MainWindow.h"
#include "Views/Maintenance/MaintenanceLogTab.h"
#include "Views/Pages.h"
#include "Views/Vehicles/VehicleListView.h"
#include "support/LongWriters.h"
#include "support/NoThreads.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"
#include "support/WindowKeys.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using namespace dulvo;
using namespace dulvo::test;
using namespace std::chrono_literals;

namespace {

// The main window as the app puts it together, over a store with one
// vehicle and one maintenance record, its maintenance tab on screen.
class LongJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DefaultsStore::setStandardPath(dir.filePath(QStringLiteral("defaults.json")));
        defaults = std::make_unique<DefaultsStore>(dir.filePath(QStringLiteral("prefs.json")));
        session = std::make_unique<AppSession>(*defaults);
        path = dir.filePath(QStringLiteral("dulvo.sqlite"));
        session->adoptStore(ModelContainer::open(path));
        Vehicle *car = Build::vehicle(ctx());
        Build::maintenance(*car);
        ctx().save();
        window = std::make_unique<MainWindow>(session->appState(), session->settings(), session->errors(), nullptr);
        window->setQuit([this] { ++quits; });
        MenuCommands::Hooks hooks;
        hooks.quit = [this] { window->requestQuit(); };
        menus = std::make_unique<MenuCommands>(*window->menuBar(), *session, hooks);
        window->showContent(*session->container(), mainWindowPages());
        window->show();
        ASSERT_TRUE(activate(window.get()));
        session->appState().setSelectedVehicleID(car->id());
        session->appState().setSelectedTab(DetailTab::maintenance);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            tab = window->contentView()->findChild<MaintenanceLogTab *>();
            return tab && tab->isVisible();
        }, 10'000));
    }
    void TearDown() override
    {
        window.reset();
        LongWrite::finishUndoing();
    }

    ModelContext &ctx() { return session->container()->mainContext(); }
    // What readers of the store see (a long write's rows only once it is kept).
    int seen(RecordType type)
    {
        StoreReadConnection reader(path);
        return reader.context().fetchCount(type);
    }
    // Rows of `table` in the file, its long writes' included.
    int rowsInFile(const char *table)
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, (QByteArray("SELECT count(*) FROM ") + table).constData(), -1, &st, nullptr);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    }
    // A maintenance log of `rows` oil changes, to import.
    QString logFile(const QString &name, int rows)
    {
        QByteArray text = "date,mileage,description\n";
        for (int i = 0; i < rows; ++i)
            text += "2023-05-01," + QByteArray::number(90000 + i) + ",Oil change\n";
        const QString file = dir.filePath(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
        return file;
    }
    bool startImport(const QString &file)
    {
        return answerFileDialogOpenedBy([this] { return click(tab->importButton()); }, file);
    }
    // A vehicle of 200,000 maintenance records, saved.
    Vehicle *largeVehicle()
    {
        constexpr int kRecords = 200'000 / kWriterScale;
        Vehicle *large = Build::vehicle(ctx(), QStringLiteral("Large"));
        for (int i = 0; i < kRecords; ++i) {
            large->appendMaintenanceEvent(ctx().create<MaintenanceEvent>(
                kTestNow.addSecs(-qint64(i) * 600), 1000 + i, MaintenanceCategory(i % 6), QStringLiteral("Service"),
                Decimal(qint64(20 + i % 400)), QStringLiteral("GBP"), PerformedBy::diy));
            if (i % 20'000 == 19'999)
                ctx().save();
        }
        ctx().save();
        return large;
    }
    // The dialog of the work running, once it shows.
    JobProgressDialog *shownDialog()
    {
        JobProgressDialog *shown = nullptr;
        const bool up = QTest::qWaitFor([&] {
            const QList<JobProgressDialog *> running = JobProgressDialog::running();
            shown = running.isEmpty() || !running.front()->isVisible() ? nullptr : running.front();
            return shown != nullptr;
        }, 60'000);
        return up ? shown : nullptr;
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppSession> session;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MenuCommands> menus;
    MaintenanceLogTab *tab = nullptr;
    int quits = 0;
};

// The question to stop the work, once it shows.
QMessageBox *quitQuestion()
{
    QMessageBox *box = nullptr;
    const bool asked = QTest::qWaitFor([&] {
        box = qobject_cast<QMessageBox *>(JobProgressDialog::quitQuestion());
        return box && box->isVisible();
    }, 10'000);
    return asked ? box : nullptr;
}

} // namespace

TEST_F(LongJobTest, ClosingOrQuittingDuringLongWorkAsksAndStopKeepsNothingThenQuits)
{
    const QString csv = logFile(QStringLiteral("large.csv"), 200'000 / kWriterScale);
    const DulvoBackupVehicleSnapshot archived = unknownVehicle<DulvoBackupVehicleSnapshot>(200'000 / kWriterScale);
    const QString archive = dir.filePath(QStringLiteral("large.dulvoarchive.json"));
    BackupManager::writeArchiveFile(archive, {archived}, kTestNow, QStringLiteral("?"), {});
    auto *list = window->contentView()->findChild<VehicleListView *>();
    ASSERT_NE(list, nullptr);

    enum class Way { close, quitKey };
    const struct {
        const char *name;
        bool restore;      // else an import in the maintenance tab
        const char *table; // where it writes
        Way first;         // answered "Keep Running"
        Way then;          // answered "Stop and Quit"
    } cases[] = {{"an import", false, "MaintenanceEvent", Way::close, Way::quitKey},
                 {"a restore", true, "FuelEntry", Way::quitKey, Way::close}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        quits = 0;
        const int events = seen(RecordType::MaintenanceEvent), vehicles = seen(RecordType::Vehicle);
        const int inFile = rowsInFile(c.table);
        if (c.restore)
            ASSERT_NE(BackupController::restoreFrom(ctx(), archive, window.get(), session->settings()), nullptr);
        else
            ASSERT_TRUE(startImport(csv));
        // Once it has written a piece, the work waits for its next turn at
        // the store until the questions are answered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowsInFile(c.table) > inFile; }, 180'000));
        std::optional<StoreWriteGate::Hold> turn(std::in_place);
        JobProgressDialog *dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        // Held as a sheet holds it: a click on the sidebar's + opens nothing.
        QToolButton *add = list->addVehicleButton();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, add->mapTo(window.get(), add->rect().center()));
        EXPECT_EQ(list->addForm(), nullptr) << "the click reached the held window";
        // Its menus offer Quit alone meanwhile.
        EXPECT_FALSE(menus->newRecordAction()->isEnabled());
        EXPECT_FALSE(menus->importBackupAction()->isEnabled());
        EXPECT_TRUE(menus->quitAction()->isEnabled());

        const auto wayOut = [&](Way way) {
            if (way == Way::close)
                QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                    window->windowHandle());
            else if (activate(dialog)) // where the user types
                WindowKeys(dialog).key(Qt::Key_Q, Qt::ControlModifier);
        };
        wayOut(c.first);
        QMessageBox *question = quitQuestion();
        ASSERT_NE(question, nullptr) << "nothing asked";
        EXPECT_EQ(question->text(), "Stop the work in progress and quit?");
        EXPECT_TRUE(question->informativeText().startsWith(dialog->labelText()))
            << question->informativeText().toStdString();
        ASSERT_TRUE(answer(question, "Keep Running"));
        EXPECT_TRUE(QTest::qWaitFor([] { return JobProgressDialog::quitQuestion() == nullptr; }, 5000));
        EXPECT_TRUE(dialog->job().isRunning());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(quits, 0);

        wayOut(c.then);
        question = quitQuestion();
        ASSERT_NE(question, nullptr) << "nothing asked the second time";
        ASSERT_TRUE(answer(question, "Stop and Quit"));
        turn.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 300'000)) << "the app did not quit";
        EXPECT_TRUE(JobProgressDialog::running().isEmpty());
        EXPECT_TRUE(menus->newRecordAction()->isEnabled());
        EXPECT_TRUE(menus->importBackupAction()->isEnabled());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "an alert after the stop";
        EXPECT_EQ(seen(RecordType::MaintenanceEvent), events);
        EXPECT_EQ(seen(RecordType::Vehicle), vehicles);
        LongWrite::finishUndoing();
        EXPECT_EQ(rowsInFile(c.table), inFile) << "what it wrote is taken out";
    }
}

// The question to stop work and quit, left unanswered while the import it
// names ends: it goes, the import's result opens once it has gone (never
// over it), and the app runs on, as nobody chose to quit.
TEST_F(LongJobTest, AQuitQuestionLeftOpenGoesWhenTheWorkItNamesEnds)
{
    const QString csv = logFile(QStringLiteral("log.csv"), 20'000 / kWriterScale);
    const int events = seen(RecordType::MaintenanceEvent);
    const int inFile = rowsInFile("MaintenanceEvent");
    QSignalSpy finished(tab, &MaintenanceLogTab::importFinished);
    ASSERT_TRUE(startImport(csv));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowsInFile("MaintenanceEvent") > inFile; }, 180'000));
    std::optional<StoreWriteGate::Hold> turn(std::in_place); // the import waits for its next piece
    JobProgressDialog *dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(activate(dialog));
    WindowKeys(dialog).key(Qt::Key_Q, Qt::ControlModifier);
    ASSERT_NE(quitQuestion(), nullptr);

    turn.reset();
    bool overlaid = false;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const bool asked = JobProgressDialog::quitQuestion() != nullptr;
        const bool told = tab->importResult() && tab->importResult()->isVisible();
        overlaid = overlaid || (asked && told);
        return !asked && told;
    }, 180'000)) << "the question stayed, or no result came";
    EXPECT_FALSE(overlaid) << "the result opened over the question";
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(tab->importResult()->text(), finished.at(0).at(0).toString());
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(seen(RecordType::MaintenanceEvent), events + 20'000 / kWriterScale);
    ASSERT_TRUE(answer(tab->importResult(), "OK"));
}

// A restore of receipts of 400 KB stopped by its Cancel, and by Quit's "Stop
// and Quit": the dialog stays over the window saying "Stopping…" until the
// work has ended, the merge writes no piece after the one it had in hand
// (the old merge wrote the rest of the vehicle before it looked), the undo
// takes out what it wrote, and the app quits when asked to, with the store
// as it was. The test lets the work through the store's gate one turn at a
// time, so what it writes after the stop is seen whatever the machine's load.
TEST_F(LongJobTest, AStoppedRestoreOfLargeReceiptsEndsAtThePieceInHand)
{
    constexpr int kRecords = 40;
    constexpr qsizetype kReceipt = 400 * 1024;
    const QString archive = dir.filePath(QStringLiteral("receipts.dulvoarchive.json"));
    {
        DulvoBackupVehicleSnapshot archived = unknownVehicle<DulvoBackupVehicleSnapshot>(0);
        QTemporaryDir elsewhere;
        auto store = ModelContainer::open(elsewhere.filePath(QStringLiteral("elsewhere.sqlite")));
        Vehicle *v = Build::vehicle(store->mainContext());
        for (int i = 0; i < kRecords; ++i)
            Build::maintenance(*v, kTestNow.addDays(-i))->setReceiptData(QByteArray(kReceipt, char('a' + i % 26)));
        archived.maintenance = DulvoBackupVehicleSnapshot(*v).maintenance;
        BackupManager::writeArchiveFile(archive, {archived}, kTestNow, QStringLiteral("?"), {});
    }
    // A piece ends at the record that brings it to kPieceBytes.
    constexpr int kPerPiece = int(LongWrite::kPieceBytes / kReceipt) + 1;

    enum class Way { cancel, stopAndQuit };
    for (const Way way : {Way::cancel, Way::stopAndQuit}) {
        SCOPED_TRACE(way == Way::cancel ? "Cancel" : "Stop and Quit");
        quits = 0;
        const int events = seen(RecordType::MaintenanceEvent), vehicles = seen(RecordType::Vehicle);
        const int inFile = rowsInFile("MaintenanceEvent");
        std::optional<bool> restored;
        ASSERT_NE(BackupController::restoreFrom(ctx(), archive, window.get(), session->settings(),
                                                [&](bool ok) { restored = ok; }),
                  nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowsInFile("MaintenanceEvent") > inFile; }, 180'000));
        // The work waits at the gate with its next piece in hand.
        std::optional<StoreWriteGate::Hold> turn(std::in_place);
        const int atStop = rowsInFile("MaintenanceEvent");
        JobProgressDialog *dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        if (way == Way::cancel) {
            QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
        } else {
            ASSERT_TRUE(activate(dialog));
            WindowKeys(dialog).key(Qt::Key_Q, Qt::ControlModifier);
            QMessageBox *question = quitQuestion();
            ASSERT_NE(question, nullptr);
            ASSERT_TRUE(answer(question, "Stop and Quit"));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible() && dialog->labelText() == "Stopping\u2026"; },
                                    5000))
            << "nothing says the work is stopping";
        EXPECT_TRUE(window->isVisible());

        int most = atStop;
        const bool ended = QTest::qWaitFor([&] {
            turn.reset(); // one turn of the store for the work
            turn.emplace();
            most = std::max(most, rowsInFile("MaintenanceEvent"));
            return restored.has_value();
        }, 300'000);
        turn.reset();
        ASSERT_TRUE(ended) << "the restore never ended";
        EXPECT_FALSE(*restored);
        EXPECT_LE(most - atStop, kPerPiece) << "pieces were written after the stop";
        EXPECT_TRUE(QTest::qWaitFor([&] { return quits == (way == Way::stopAndQuit ? 1 : 0); }, 10'000));
        EXPECT_TRUE(QTest::qWaitFor([] { return JobProgressDialog::running().isEmpty(); }, 10'000));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "an alert after the stop";
        EXPECT_EQ(seen(RecordType::MaintenanceEvent), events);
        EXPECT_EQ(seen(RecordType::Vehicle), vehicles);
        EXPECT_EQ(rowsInFile("MaintenanceEvent"), inFile) << "what it wrote is taken out";
        EXPECT_EQ(rowsInFile("ProvisionalRows"), 0);
    }
}

// The window closed while the dashboard of a vehicle of 200,000 records
// reads them, and the app's end as main has it: the window goes, then the
// application object waits for Qt's pool, where the read runs. The read
// gives up at its next steps: that wait is a small part of a whole read's.
TEST_F(LongJobTest, ClosingWhileALargeDashboardLoadsEndsAtOnce)
{
    Vehicle *car = ctx().fetch<Vehicle>().front();
    Vehicle *large = largeVehicle();
    ctx().releaseSaved(RecordType::MaintenanceEvent); // the window holds none of them
    QThreadPool &pool = *QThreadPool::globalInstance();
    DashboardView *dashboard = nullptr;
    // Shows `v`'s dashboard; true once it reads its figures, or has them.
    const auto show = [&](Vehicle *v, bool reading) {
        session->appState().setSelectedTab(DetailTab::dashboard);
        session->appState().setSelectedVehicleID(v->id());
        return QTest::qWaitFor([&] {
            dashboard = window->contentView()->findChild<DashboardView *>();
            return dashboard && dashboard->vehicle() == v && dashboard->isLoading() == reading;
        }, 60'000);
    };
    // Once the read has begun on the pool and `then` has run, the wait for
    // the pool's end.
    const auto readEnds = [&](const std::function<void()> &then) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return pool.activeThreadCount() > 0; }, 60'000)) << "no read began";
        then();
        QElapsedTimer wait;
        wait.start();
        pool.waitForDone();
        return wait.elapsed();
    };

    ASSERT_TRUE(show(car, false));
    pool.waitForDone();
    ASSERT_TRUE(show(large, true));
    const qint64 whole = readEnds([] {});
    ASSERT_TRUE(show(car, false));
    pool.waitForDone();

    ASSERT_TRUE(show(large, true)); // read again
    const qint64 givenUp = readEnds([&] {
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window->windowHandle());
        EXPECT_FALSE(window->isVisible()) << "the close was refused";
        menus.reset();
        window.reset();
    });
    // Both timed here, in one run, under the same load (and the same
    // sanitizers): the read given up ends at its next thousand steps of
    // SQLite, in milliseconds, where a whole read takes seconds. The read
    // that ran on after the close took about `whole` again.
    EXPECT_LT(givenUp * 4, whole) << givenUp << " ms after the window went, against " << whole
                                  << " ms for a whole read";
}

// Export Backup of a store with a vehicle of 200,000 records, stopped with
// the dialog's button while it reads that vehicle's records: the reads give
// up at their next steps, where the archive's whole writing takes seconds,
// and no archive is left.
TEST_F(LongJobTest, AStoppedBackupExportEndsAtTheReadInHand)
{
    largeVehicle();
    // Ends once the export has ended; how long it ran after `then`.
    const auto exportRuns = [&](const QString &file, const std::function<void(JobProgressDialog &)> &then) {
        std::optional<bool> written;
        EXPECT_NE(BackupController::exportTo(ctx(), session->settings(), file, window.get(),
                                             [&](bool ok) { written = ok; }),
                  nullptr);
        JobProgressDialog *dialog = shownDialog();
        EXPECT_NE(dialog, nullptr);
        if (dialog)
            then(*dialog);
        QElapsedTimer ran;
        ran.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 300'000)) << "the export never ended";
        return std::pair(ran.elapsed(), written.value_or(false));
    };
    const QString whole = dir.filePath(QStringLiteral("whole.dulvoarchive.json"));
    const QString stopped = dir.filePath(QStringLiteral("stopped.dulvoarchive.json"));
    const auto [wholeMs, wholeWritten] = exportRuns(whole, [](JobProgressDialog &) {});
    ASSERT_TRUE(wholeWritten);
    const auto [stoppedMs, stoppedWritten] = exportRuns(stopped, [](JobProgressDialog &dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton *>(), Qt::LeftButton);
    });
    EXPECT_FALSE(stoppedWritten);
    EXPECT_FALSE(QFile::exists(stopped));
    // Both timed here, in one run, under the same load.
    EXPECT_LT(stoppedMs * 4, wholeMs) << stoppedMs << " ms after the stop, against " << wholeMs
                                      << " ms for a whole export";
}

TEST_F(LongJobTest, AnImportThatFindsNoThreadFailsWithTheReasonAndStoresNothing)
{
    Watchdog watchdog(300s, "an import waiting for work that never began");
    const QString csv = dir.filePath(QStringLiteral("log.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("date,mileage,description\n2023-05-01,90000,Oil change\n2023-06-01,91000,Tyres\n");
    }
    const int before = seen(RecordType::MaintenanceEvent);
    const QString expected =
        MaintenanceImporter::failureMessage(QString::fromUtf8(WorkerThread::NoThread().what()));
    // The job's own thread refused, then the reader's, then the deciding thread's.
    for (int granted : {0, 1, 2}) {
        SCOPED_TRACE(granted);
        QSignalSpy finished(tab, &MaintenanceLogTab::importFinished);
        {
            ThreadsRefused refused(granted);
            ASSERT_TRUE(startImport(csv));
            ASSERT_TRUE(!finished.isEmpty() || finished.wait(60'000)) << "the import never ended";
        }
        EXPECT_EQ(finished.at(0).at(0).toString(), expected);
        ASSERT_NE(tab->importResult(), nullptr);
        EXPECT_EQ(tab->importResult()->text(), expected);
        ASSERT_TRUE(answer(tab->importResult(), "OK"));
        EXPECT_TRUE(JobProgressDialog::running().isEmpty());
        EXPECT_EQ(seen(RecordType::MaintenanceEvent), before);
    }
}

// A job's end: the window's thread hears of it only once the work and what
// it held are gone (and its memory is back), so it never waits on the worker
// while that goes on. Here the last thing the work held asks the window's
// thread for an event of its own, and waits for it.
TEST(JobEnd, TheWindowRunsWhileWhatAJobHeldGoes)
{
    Watchdog watchdog(120s, "a job's end that never came");
    QObject window;
    std::atomic<bool> windowRan{false};
    struct Held {
        QObject *window = nullptr;
        std::atomic<bool> *ran = nullptr;
        bool *seen = nullptr;
        ~Held()
        {
            if (!window)
                return;
            QMetaObject::invokeMethod(window, [r = ran] { *r = true; }, Qt::QueuedConnection);
            const auto until = std::chrono::steady_clock::now() + 10s;
            while (!ran->load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
            *seen = ran->load();
        }
    };
    bool seen = false;
    BackgroundJob job;
    QSignalSpy finished(&job, &BackgroundJob::finished);
    {
        auto held = std::make_shared<Held>();
        held->window = &window;
        held->ran = &windowRan;
        held->seen = &seen;
        job.start([held = std::move(held)](JobControl &) {}); // the work holds the only one
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 60'000));
    EXPECT_EQ(job.outcome(), BackgroundJob::Outcome::succeeded);
    EXPECT_TRUE(seen) << "the window's thread was held up while the job's memory went";
}
