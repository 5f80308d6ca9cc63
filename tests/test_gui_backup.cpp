// Export Backup… and Import Backup… after their panels: the alerts that report
// success and failure, over the presenting window, and a store left as it was
// when the file is no backup.

#include "Controllers/BackupController.h"
#include "Platform/DefaultsStore.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Settings/AppSettings.h"
#include "support/StoreFixture.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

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
        Qt::TextFormat informativeFormat = Qt::AutoText;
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
        if (auto *label = box->findChild<QLabel *>("qt_msgbox_informativelabel"))
            a.informativeFormat = label->textFormat();
        EXPECT_EQ(box->buttons().size(), 1);
        delete box;
        return a;
    }

    QWidget window;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppSettings> settings;
};

} // namespace

TEST_F(BackupPanelsTest, RestoreReportsItsSummaryAndASecondOneSkipsAll)
{
    Vehicle *v = Build::vehicle(ctx());
    Build::fuel(*v);
    Build::maintenance(*v);
    ctx().save();
    const QString path = dir.filePath("b.dulvoarchive.json");
    ASSERT_TRUE(BackupController::exportTo(ctx(), *settings, path, &window));
    EXPECT_TRUE(window.findChildren<QMessageBox *>().isEmpty()) << "no alert after an export";

    auto other = ModelContainer::open(dir.filePath("other.sqlite"));
    ASSERT_TRUE(BackupController::restoreFrom(other->mainContext(), path, &window, *settings));
    Alert a = takeAlert();
    EXPECT_EQ(a.title, "Backup restored");
    EXPECT_EQ(a.icon, QMessageBox::Information);
    EXPECT_EQ(a.text, "1 vehicle(s) added, 0 updated, 2 child record(s) inserted. 0 already present were skipped.");

    ASSERT_TRUE(BackupController::restoreFrom(other->mainContext(), path, &window, *settings));
    EXPECT_EQ(takeAlert().text,
              "0 vehicle(s) added, 1 updated, 0 child record(s) inserted. 2 already present were skipped.");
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

    EXPECT_FALSE(BackupController::restoreFrom(ctx(), bad, &window, *settings));
    Alert a = takeAlert();
    EXPECT_EQ(a.title, "Restore failed");
    EXPECT_EQ(a.icon, QMessageBox::Warning);
    EXPECT_EQ(a.informativeFormat, Qt::PlainText);
    EXPECT_FALSE(a.text.isEmpty());
    EXPECT_EQ(ctx().fetchCount<Vehicle>(), 1);
    EXPECT_FALSE(ctx().hasChanges());

    EXPECT_FALSE(BackupController::exportTo(ctx(), *settings, dir.filePath("missing/folder/x.json"), &window));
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
    for (int i = 0; i < 8; ++i) {
        Vehicle *v = Build::vehicle(ctx());
        for (int f = 0; f < 500; ++f)
            Build::fuel(*v, kTestNow.addDays(-f), 40000 - f);
    }
    ctx().save();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);

    const QString path = dir.filePath("large.dulvoarchive.json");
    ASSERT_TRUE(BackupController::exportTo(ctx(), *settings, path, &window));
    EXPECT_GT(ticks, 0) << "the event loop turned during the export";

    auto other = ModelContainer::open(dir.filePath("other.sqlite"));
    {
        WriteFailure refuse(WriteFailure::EveryConnection{}, *other, "FuelEntry");
        EXPECT_FALSE(BackupController::restoreFrom(other->mainContext(), path, &window, *settings));
        EXPECT_EQ(takeAlert().title, "Restore failed");
        EXPECT_EQ(other->mainContext().fetchCount<Vehicle>(), 0);
        EXPECT_EQ(other->mainContext().fetchCount<FuelEntry>(), 0);
    }
    ticks = 0;
    ASSERT_TRUE(BackupController::restoreFrom(other->mainContext(), path, &window, *settings));
    EXPECT_GT(ticks, 0) << "the event loop turned during the restore";
    EXPECT_EQ(takeAlert().title, "Backup restored");
    EXPECT_EQ(other->mainContext().fetchCount<FuelEntry>(), 8 * 500);
    EXPECT_TRUE(window.findChildren<QProgressDialog *>().isEmpty());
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
        EXPECT_FALSE(BackupController::restoreFrom(ctx(), path, &window, *settings));
        EXPECT_EQ(takeAlert().title, "Restore failed");
    }
    EXPECT_EQ(v->make(), "Mazda");
    EXPECT_EQ(v->fuelEntries().size(), 1u);
    EXPECT_EQ(ctx().fetch<Vehicle>().size(), 1u);
    EXPECT_EQ(rowCount("Vehicle"), 1);

    QSignalSpy changed(&ctx(), &ModelContext::changed);
    ASSERT_TRUE(BackupController::restoreFrom(ctx(), path, &window, *settings));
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
    ASSERT_TRUE(BackupController::restoreFrom(ctx(), path, &window, *settings));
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
    ASSERT_TRUE(BackupController::exportTo(ctx(), *settings, path, &window));

    // Another computer knows the main dealer under another name and a garage of its own.
    DefaultsStore otherDefaults(dir.filePath("other-defaults.json"));
    AppSettings otherSettings(otherDefaults);
    Garage own;
    own.name = "Own";
    otherSettings.setGarages({changed, own});
    auto other = ModelContainer::open(dir.filePath("other.sqlite"));
    ASSERT_TRUE(BackupController::restoreFrom(other->mainContext(), path, &window, otherSettings));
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
    ASSERT_TRUE(BackupController::restoreFrom(third->mainContext(), old, &window, *settings)) << bytes.left(300).data();
    takeAlert();
    EXPECT_EQ(third->mainContext().fetchCount<MaintenanceEvent>(), 1);
    EXPECT_EQ(settings->garages(), (QList<Garage>{kwik, main}));
}
