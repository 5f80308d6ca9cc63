// Export Backup… and Import Backup… after their panels: the alerts that report
// success and failure, over the presenting window, and a store left as it was
// when the file is no backup.

#include "Controllers/BackupController.h"
#include "Models/UserError.h"
#include "Platform/DefaultsStore.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/Sheets/JobProgressDialog.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"

#include <sqlite3.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <optional>

using namespace dulvo;
using namespace dulvo::test;

namespace {

class BackupPanelsTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        defaults = std::make_unique<DefaultsStore>(dir.filePath("defaults.json"));
        settings = std::make_unique<AppSettings>(*defaults);
        window.resize(400, 300);
        window.show();
    }

    // The one alert open over the window; closes it.
    struct Alert {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList shown; // what its labels show
    };
    Alert takeAlert()
    {
        Alert a;
        const auto boxes = window.findChildren<QMessageBox *>();
        EXPECT_EQ(boxes.size(), 1);
        if (boxes.isEmpty())
            return a;
        QMessageBox *box = boxes.front();
        a.title = box->text();
        a.text = box->informativeText();
        a.icon = box->icon();
        a.shown = shownTexts(box);
        EXPECT_EQ(box->buttons().size(), 1);
        delete box;
        return a;
    }

    // Long enough to take the worker a while.
    void saveVehiclesWithFuel(int vehicles, int entries)
    {
        for (int i = 0; i < vehicles; ++i) {
            Vehicle *v = Build::vehicle(ctx());
            for (int f = 0; f < entries; ++f)
                Build::fuel(*v, kTestNow.addDays(-f), 40000 - f);
        }
        ctx().save();
    }

    // The work runs off the GUI thread: these wait for its end.
    bool exportTo(ModelContext &context, const QString &path)
    {
        return waitFor(BackupController::exportTo(context, *settings, path, &window, [this](bool ok) { m_result = ok; }));
    }
    bool restoreFrom(ModelContext &context, const QString &path) { return restoreFrom(context, path, *settings); }
    bool restoreFrom(ModelContext &context, const QString &path, AppSettings &into)
    {
        return waitFor(BackupController::restoreFrom(context, path, &window, into, [this](bool ok) { m_result = ok; }));
    }
    bool waitFor(JobProgressDialog *)
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_result.has_value(); }, 60'000));
        const bool ok = m_result.value_or(false);
        m_result.reset();
        return ok;
    }

    QWidget window;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppSettings> settings;
    std::optional<bool> m_result;
};

} // namespace

TEST_F(BackupPanelsTest, RestoreReportsItsSummaryAndASecondOneSkipsAll)
{
    Vehicle *v = Build::vehicle(ctx());
    Build::fuel(*v);
    Build::maintenance(*v);
    ctx().save();
    const QString path = dir.filePath("b.dulvoarchive.json");
    ASSERT_TRUE(exportTo(ctx(), path));
    EXPECT_TRUE(window.findChildren<QMessageBox *>().isEmpty()) << "no alert after an export";

    auto other = ModelContainer::open(dir.filePath("other.sqlite"));
    ASSERT_TRUE(restoreFrom(other->mainContext(), path));
    Alert a = takeAlert();
    EXPECT_EQ(a.title, "Backup restored");
    EXPECT_EQ(a.icon, QMessageBox::Information);
    EXPECT_EQ(a.text, "1 vehicle(s) added, 0 updated, 2 child record(s) inserted. 0 already present were skipped.");

    ASSERT_TRUE(restoreFrom(other->mainContext(), path));
    EXPECT_EQ(takeAlert().text,
              "0 vehicle(s) added, 1 updated, 0 child record(s) inserted. 2 already present were skipped.");
}

TEST_F(BackupPanelsTest, ExportBackupSaysWhereItWroteTheFile)
{
    Build::vehicle(ctx());
    ctx().save();
    const QString path = dir.filePath("saved.dulvoarchive.json");
    ASSERT_TRUE(waitFor(BackupController::exportAndShow(ctx(), *settings, path, &window,
                                                        [this](bool ok) { m_result = ok; })));
    const Alert a = takeAlert();
    EXPECT_EQ(a.title, "Backup saved");
    EXPECT_EQ(a.icon, QMessageBox::Information);
    EXPECT_EQ(a.text, "The backup was written to " + QDir::toNativeSeparators(path));
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(BackupPanelsTest, FailuresShowTheirAlertsAsPlainText)
{
    Build::vehicle(ctx());
    ctx().save();
    const QString bad = dir.filePath("<b>not<i>.json");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"vehicles\": [<b>]}");
    f.close();

    QString reason;
    try {
        BackupManager::readArchiveFile(bad);
    } catch (const UserError &e) {
        reason = e.message();
    }
    ASSERT_FALSE(reason.isEmpty());
    EXPECT_FALSE(restoreFrom(ctx(), bad));
    Alert a = takeAlert();
    EXPECT_EQ(a.title, "Restore failed");
    EXPECT_EQ(a.icon, QMessageBox::Warning);
    EXPECT_EQ(a.shown, (QStringList{QStringLiteral("Restore failed"), reason})); // as it is, never markup
    EXPECT_EQ(ctx().fetchCount<Vehicle>(), 1);
    EXPECT_FALSE(ctx().hasChanges());

    EXPECT_FALSE(exportTo(ctx(), dir.filePath("missing/folder/x.json")));
    a = takeAlert();
    EXPECT_EQ(a.title, "Backup failed");
    EXPECT_EQ(a.icon, QMessageBox::Warning);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/folder/x.json")));
}

// The window keeps turning while a large store is exported and restored (the
// reading, writing and decoding run on a worker; the merge paints its
// progress), and a restore whose save fails leaves the store as it was.
TEST_F(BackupPanelsTest, LargeExportAndRestoreKeepTheEventLoopTurning)
{
    saveVehiclesWithFuel(8, 500);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);

    const QString path = dir.filePath("large.dulvoarchive.json");
    ASSERT_TRUE(exportTo(ctx(), path));
    EXPECT_GT(ticks, 0) << "the event loop turned during the export";

    auto other = ModelContainer::open(dir.filePath("other.sqlite"));
    {
        WriteFailure refuse(WriteFailure::EveryConnection{}, *other, "FuelEntry");
        EXPECT_FALSE(restoreFrom(other->mainContext(), path));
        EXPECT_EQ(takeAlert().title, "Restore failed");
        EXPECT_EQ(other->mainContext().fetchCount<Vehicle>(), 0);
        EXPECT_EQ(other->mainContext().fetchCount<FuelEntry>(), 0);
    }
    ticks = 0;
    std::optional<bool> restored;
    JobProgressDialog *dialog = BackupController::restoreFrom(other->mainContext(), path, &window, *settings,
                                                              [&](bool ok) { restored = ok; });
    ASSERT_NE(dialog, nullptr);
    std::vector<double> progress;
    QObject::connect(&dialog->job(), &BackgroundJob::progressChanged, [&](double f) { progress.push_back(f); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return restored.has_value(); }, 60'000));
    EXPECT_TRUE(*restored);
    EXPECT_GT(ticks, 0) << "the event loop turned during the restore";
    ASSERT_GE(progress.size(), 3u) << "the bar follows the work";
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << ::testing::PrintToString(progress);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_EQ(takeAlert().title, "Backup restored");
    EXPECT_EQ(other->mainContext().fetchCount<FuelEntry>(), 8 * 500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.findChildren<QProgressDialog *>().isEmpty(); }, 2000))
        << "the dialog goes with the work";
}

// Cancel stops an export before its file is committed, and a restore before
// the store takes anything; neither shows an alert.
TEST_F(BackupPanelsTest, CancelLeavesNoFileAndNothingStored)
{
    saveVehiclesWithFuel(8, 300);
    const auto cancel = [](JobProgressDialog *dialog) {
        ASSERT_NE(dialog, nullptr);
        auto *button = dialog->findChild<QPushButton *>();
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    };

    // Cancelled at once: a file already at the place stays as it was.
    const QString path = dir.filePath("cancelled.dulvoarchive.json");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older");
    }
    std::optional<bool> result;
    cancel(BackupController::exportTo(ctx(), *settings, path, &window, [&](bool ok) { result = ok; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60'000));
    EXPECT_FALSE(*result);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("older"));
    kept.close();
    EXPECT_TRUE(window.findChildren<QMessageBox *>().isEmpty());

    // A restore waits while another program holds the store; the dialog has
    // come up with the file read, and the user cancels.
    const QString archive = dir.filePath("full.dulvoarchive.json");
    ASSERT_TRUE(exportTo(ctx(), archive));
    const QString otherPath = dir.filePath("other.sqlite");
    auto other = ModelContainer::open(otherPath);
    sqlite3 *holder = nullptr;
    ASSERT_EQ(sqlite3_open(otherPath.toUtf8().constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    result.reset();
    JobProgressDialog *dialog = BackupController::restoreFrom(other->mainContext(), archive, &window, *settings,
                                                              [&](bool ok) { result = ok; });
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 10'000)) << "a long restore shows its dialog";
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->findChild<QProgressBar *>()->value() > 0; }, 10'000))
        << "the file was read";
    cancel(dialog);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60'000));
    EXPECT_FALSE(*result);
    EXPECT_TRUE(window.findChildren<QMessageBox *>().isEmpty());
    EXPECT_EQ(other->mainContext().fetchCount<Vehicle>(), 0);
    EXPECT_EQ(other->mainContext().fetchCount<FuelEntry>(), 0);
}

// The restore runs on its own connection; the window's context then shows it:
// the vehicle a screen holds is the same object with the archive's newer
// values, the collections read before have the restored records, and the
// change signal that refreshes the screens comes. A restore whose save fails
// leaves that context as it was, and usable.
TEST_F(BackupPanelsTest, TheWindowsContextShowsWhatARestoreSaved)
{
    Vehicle *v = Build::vehicle(ctx(), "Mazda");
    Build::fuel(*v);
    ctx().save();
    DulvoBackupVehicleSnapshot snap(*v);
    snap.make = "Mazda Motor";
    snap.updatedDate = kTestNow.addDays(1);
    DulvoFuelEntrySnapshot fuel = snap.fuelEntries.front();
    fuel.id = QUuid::createUuid();
    fuel.mileage = 41000;
    snap.fuelEntries.push_back(fuel);
    DulvoBackupVehicleSnapshot other(*Build::vehicle(ctx(), "Honda", "Jazz"));
    ctx().rollback();
    const QString path = dir.filePath("newer.dulvoarchive.json");
    BackupManager::writeArchiveFile(path, {snap, other}, kTestNow, "?", {});

    ASSERT_EQ(v->fuelEntries().size(), 1u); // read by a screen before the restore
    {
        WriteFailure refuse(WriteFailure::EveryConnection{}, *container, "FuelEntry");
        EXPECT_FALSE(restoreFrom(ctx(), path));
        EXPECT_EQ(takeAlert().title, "Restore failed");
    }
    EXPECT_EQ(v->make(), "Mazda");
    EXPECT_EQ(v->fuelEntries().size(), 1u);
    EXPECT_EQ(ctx().fetch<Vehicle>().size(), 1u);
    EXPECT_EQ(rowCount("Vehicle"), 1);

    QSignalSpy changed(&ctx(), &ModelContext::changed);
    ASSERT_TRUE(restoreFrom(ctx(), path));
    EXPECT_EQ(takeAlert().text,
              "1 vehicle(s) added, 1 updated, 1 child record(s) inserted. 1 already present were skipped.");
    EXPECT_EQ(ctx().fetch<Vehicle>().front(), v);
    EXPECT_EQ(v->make(), "Mazda Motor");
    EXPECT_EQ(v->fuelEntries().size(), 2u);
    EXPECT_EQ(ctx().fetch<Vehicle>().size(), 2u);
    EXPECT_EQ(ctx().fetchCount<FuelEntry>(), 2);
    QCoreApplication::processEvents();
    EXPECT_GE(changed.size(), 1);

    // The context goes on: an edit saves, and a second restore skips all.
    v->setModel("MX-5 RF");
    ctx().save();
    ASSERT_TRUE(restoreFrom(ctx(), path));
    EXPECT_EQ(takeAlert().text,
              "0 vehicle(s) added, 2 updated, 0 child record(s) inserted. 2 already present were skipped.");
    reopen();
    EXPECT_EQ(rowCount("FuelEntry"), 2);
    EXPECT_EQ(ctx().fetch<Vehicle>().front()->model(), "MX-5 RF");
}

TEST_F(BackupPanelsTest, GaragesTravelWithTheBackupAndJoinTheBookByIdentifier)
{
    Garage kwik, main, changed;
    kwik.name = "Kwik Fit";
    kwik.services = {"Tyres"};
    main.name = "Main dealer";
    changed = main;
    changed.name = "Main dealer, renamed here";
    Vehicle *v = Build::vehicle(ctx());
    Build::maintenance(*v)->setGarageID(kwik.id);
    ctx().save();
    settings->setGarages({kwik, main});
    const QString path = dir.filePath("b.dulvoarchive.json");
    ASSERT_TRUE(exportTo(ctx(), path));

    // Another computer knows the main dealer under another name and a garage of its own.
    DefaultsStore otherDefaults(dir.filePath("other-defaults.json"));
    AppSettings otherSettings(otherDefaults);
    Garage own;
    own.name = "Own";
    otherSettings.setGarages({changed, own});
    auto other = ModelContainer::open(dir.filePath("other.sqlite"));
    ASSERT_TRUE(restoreFrom(other->mainContext(), path, otherSettings));
    takeAlert();
    EXPECT_EQ(otherSettings.garages(), (QList<Garage>{changed, own, kwik}));
    EXPECT_EQ(AppSettings(otherDefaults).garages(), otherSettings.garages()) << "stored";
    const auto restored = other->mainContext().fetch<MaintenanceEvent>();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored.front()->garageID(), kwik.id);

    // An archive of an earlier version has no garages and restores as before.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    const qsizetype from = bytes.indexOf("\"garages\"");
    bytes.remove(from, bytes.indexOf("\"schemaVersion\"") - from);
    const QString old = dir.filePath("old.dulvoarchive.json");
    QFile o(old);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write(bytes);
    o.close();
    auto third = ModelContainer::open(dir.filePath("third.sqlite"));
    ASSERT_TRUE(restoreFrom(third->mainContext(), old)) << bytes.left(300).data();
    takeAlert();
    EXPECT_EQ(third->mainContext().fetchCount<MaintenanceEvent>(), 1);
    EXPECT_EQ(settings->garages(), (QList<Garage>{kwik, main}));
}
