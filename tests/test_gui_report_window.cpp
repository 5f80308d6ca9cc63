// The "Export Vehicle Report" window: the vehicle list and its selection, the
// parts toggle feeding the saved PDF, a failed save and its retry, the window's
// life (one window, a beep without a store, Cancel and Escape drop it), and the
// File menu command that opens it.

#include "Controllers/MenuCommands.h"
#include "Controllers/VehicleReportWindowController.h"
#include "Models/BackgroundCollectionRead.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Session/AppSession.h"
#include "Views/Components/Behaviours/FileDialogs.h"
#include "Views/Components/Sheets/JobProgressDialog.h"
#include "Views/Report/VehicleReportPickerView.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace dulvo;
using namespace dulvo::test;
using namespace Qt::StringLiterals;

namespace {

class ReportWindowTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        FileDialogs::reset();
        controller().setErrorReporter(&errors);
        controller().setPathChooser([this](QWidget *, const QString &proposed) {
            proposals.append(proposed);
            return nextPath;
        });
    }
    void TearDown() override
    {
        controller().dismiss();
        controller().setPathChooser({});
        controller().setErrorReporter(nullptr);
        QCoreApplication::processEvents();
        StoreTest::TearDown();
    }
    static VehicleReportWindowController &controller() { return VehicleReportWindowController::shared(); }
    static void activate(QWidget *window)
    {
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    Vehicle *car(const QString &make, const QString &model, int daysAgoUpdated)
    {
        Vehicle *v = Build::vehicle(ctx(), make, model);
        v->setYear(2019);
        v->setUpdatedDate(kTestNow.addDays(-daysAgoUpdated));
        ctx().save();
        return v;
    }
    static QString pdfText(const QString &path)
    {
        QProcess p;
        p.start(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Waits for the save under way to end; whether it wrote the file.
    static bool saved()
    {
        if (!controller().progressDialog())
            return false;
        QSignalSpy finished(&controller(), &VehicleReportWindowController::saveFinished);
        EXPECT_TRUE(finished.wait(20'000));
        return !finished.isEmpty() && finished.at(0).at(0).toBool();
    }

    ErrorReporter errors;
    QStringList proposals;
    QString nextPath;
};

TEST_F(ReportWindowTest, ListIsNewestUpdatedFirstAndTheChosenCarAndToggleMakeTheReport)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    car(u"Alder"_s, u"One"_s, 30);
    Vehicle *birch = car(u"Birch"_s, u"Two"_s, 1);
    Vehicle *cedar = car(u"Cedar"_s, u"Three"_s, 10);
    cedar->setRegistrationPlate(u"CD34 EFG"_s);
    Build::item(*cedar, u"Spare alternator"_s);
    ctx().save();

    controller().show(container.get());
    VehicleReportPickerView *picker = controller().window();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->windowTitle(), u"Export Vehicle Report"_s);
    EXPECT_GE(picker->width(), 460);
    EXPECT_GE(picker->height(), 360);
    QStringList entries;
    for (int i = 0; i < picker->vehicleBox()->count(); ++i)
        entries << picker->vehicleBox()->itemText(i);
    EXPECT_EQ(entries, (QStringList{u"2019 Birch Two"_s, u"2019 Cedar Three · CD34 EFG"_s, u"2019 Alder One"_s}));
    EXPECT_EQ(picker->selectedID(), birch->id()); // the first is chosen from the start
    EXPECT_FALSE(picker->partsToggle()->isChecked());

    // The user picks the Cedar and asks for its parts.
    ASSERT_TRUE(chooseEntry(picker->vehicleBox(), entries[1]));
    EXPECT_EQ(picker->effectiveVehicle(), cedar);
    ASSERT_TRUE(click(picker->partsToggle()));
    nextPath = dir.filePath(u"cedar.pdf"_s);
    ASSERT_TRUE(click(picker->saveButton()));
    ASSERT_TRUE(saved());

    ASSERT_EQ(proposals.size(), 1);
    EXPECT_TRUE(proposals[0].endsWith(u"/Dulvo-Report-2019-Cedar-Three-CD34 EFG-2024-03-01.pdf"_s)) << proposals[0].toStdString();
    const QString text = pdfText(nextPath);
    EXPECT_TRUE(text.contains(u"Cedar Three"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Birch"_s));
    EXPECT_TRUE(text.contains(u"Spare alternator"_s));
    // A saved report closes the window for good: the next request builds a new one.
    QCoreApplication::processEvents();
    EXPECT_EQ(controller().window(), nullptr);
    controller().show(container.get());
    ASSERT_NE(controller().window(), nullptr);
    EXPECT_FALSE(controller().window()->partsToggle()->isChecked());
    EXPECT_EQ(controller().window()->selectedID(), birch->id());
}

TEST_F(ReportWindowTest, FailedSaveKeepsTheWindowWithItsLineAndARetrySaves)
{
    Vehicle *only = car(u"Alder"_s, u"One"_s, 0);
    controller().show(container.get());
    VehicleReportPickerView *picker = controller().window();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->errorLabel()->isVisible());

    nextPath = dir.filePath(u"no-such-folder/report.pdf"_s);
    activate(picker);
    QTest::keyClick(picker, Qt::Key_Return); // Return saves
    EXPECT_FALSE(saved());
    EXPECT_EQ(picker->lastError(), u"Failed to save: Could not create PDF context"_s);
    EXPECT_TRUE(picker->errorLabel()->isVisible());
    EXPECT_EQ(picker->errorLabel()->textFormat(), Qt::PlainText);
    ASSERT_TRUE(errors.hasReport());
    EXPECT_EQ(errors.current()->action, u"export vehicle report"_s);
    EXPECT_FALSE(QFile::exists(nextPath));

    // Closed with its close button and asked for again: the same window, line and all.
    picker->close();
    controller().show(container.get());
    EXPECT_EQ(controller().window(), picker);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->lastError(), u"Failed to save: Could not create PDF context"_s);
    EXPECT_EQ(picker->effectiveVehicle(), only);

    // The user cancels the save dialog: nothing changes.
    nextPath.clear();
    ASSERT_TRUE(click(picker->saveButton()));
    EXPECT_EQ(controller().window(), picker);

    nextPath = dir.filePath(u"report.pdf"_s);
    ASSERT_TRUE(click(picker->saveButton()));
    EXPECT_TRUE(saved());
    EXPECT_TRUE(QFile::exists(nextPath));
    EXPECT_EQ(controller().window(), nullptr);
}

// The records are read and their rows made on a worker, from the store: the
// window's own context reads none of the vehicle's records for the report.
TEST_F(ReportWindowTest, TheReportIsMadeFromTheStoreWithoutTheWindowReadingTheRecords)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    Vehicle *made = car(u"Alder"_s, u"One"_s, 0);
    for (int i = 0; i < 300; ++i)
        Build::maintenance(*made, kTestNow.addDays(-i), 39000 - i, u"Service %1"_s.arg(i));
    ctx().save();
    reopen();
    controller().show(container.get());
    VehicleReportPickerView *picker = controller().window();
    ASSERT_NE(picker, nullptr);
    Vehicle *vehicle = picker->effectiveVehicle();
    ASSERT_NE(vehicle, nullptr);
    nextPath = dir.filePath(u"alder.pdf"_s);
    ASSERT_TRUE(click(picker->saveButton()));
    ASSERT_TRUE(saved());
    const QString text = pdfText(nextPath);
    EXPECT_TRUE(text.contains(u"Service 0"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Service 299"_s));
    EXPECT_FALSE(BackgroundCollectionRead::isRead(*vehicle, Vehicle::C_maintenanceEvents));
}

// The page is drawn and written off the GUI thread under a progress dialog
// over the window; Cancel leaves no file and the window as it was.
TEST_F(ReportWindowTest, ACancelledSaveWritesNoFileAndKeepsTheWindow)
{
    car(u"Alder"_s, u"One"_s, 0);
    controller().show(container.get());
    VehicleReportPickerView *picker = controller().window();
    ASSERT_NE(picker, nullptr);
    nextPath = dir.filePath(u"cancelled.pdf"_s);
    QSignalSpy finished(&controller(), &VehicleReportWindowController::saveFinished);
    ASSERT_TRUE(click(picker->saveButton()));
    JobProgressDialog *dialog = controller().progressDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), picker);
    QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(20'000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(QFile::exists(nextPath));
    EXPECT_EQ(controller().window(), picker);
    EXPECT_TRUE(picker->lastError().isEmpty());
    EXPECT_FALSE(errors.hasReport());
    EXPECT_TRUE(QTest::qWaitFor([] { return controller().progressDialog() == nullptr; }, 2000));

    // Saved again, it goes through.
    ASSERT_TRUE(click(picker->saveButton()));
    EXPECT_TRUE(saved());
    EXPECT_TRUE(QFile::exists(nextPath));
}

TEST_F(ReportWindowTest, OneWindowABeepWithoutAStoreAndCancelOrEscapeDropIt)
{
    const int beeps = controller().beeps();
    controller().show(nullptr);
    EXPECT_EQ(controller().beeps(), beeps + 1);
    EXPECT_EQ(controller().window(), nullptr);

    // No vehicles: the text instead of the form, and nothing to save.
    controller().show(container.get());
    VehicleReportPickerView *picker = controller().window();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->showsNoVehiclesText());
    EXPECT_FALSE(picker->saveButton()->isEnabled());
    // The list follows the store.
    Vehicle *added = car(u"Alder"_s, u"One"_s, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(picker->showsNoVehiclesText());
    EXPECT_TRUE(picker->saveButton()->isEnabled());
    EXPECT_EQ(picker->effectiveVehicle(), added);

    // A second request only brings the window forward; without a store it beeps, window or not.
    controller().show(container.get());
    EXPECT_EQ(controller().window(), picker);
    controller().show(nullptr);
    EXPECT_EQ(controller().beeps(), beeps + 2);
    EXPECT_EQ(controller().window(), picker);

    ASSERT_TRUE(click(picker->cancelButton()));
    EXPECT_EQ(controller().window(), nullptr);
    controller().show(container.get());
    ASSERT_NE(controller().window(), nullptr);
    activate(controller().window());
    QTest::keyClick(controller().window(), Qt::Key_Escape);
    EXPECT_EQ(controller().window(), nullptr);
    EXPECT_TRUE(proposals.isEmpty());
}

TEST(ReportMenuCommand, WaitsForTheStoreAndOpensTheWindow)
{
    QTemporaryDir dir;
    DefaultsStore::setStandardPath(dir.filePath(u"standard.json"_s));
    DefaultsStore defaults(dir.filePath(u"prefs.json"_s));
    AppSession session(defaults);
    QMainWindow window;
    int calls = 0;
    MenuCommands::Hooks hooks;
    hooks.exportVehicleReport = [&] { ++calls; };
    MenuCommands menus(*window.menuBar(), session, hooks);
    QAction *report = menus.exportVehicleReportAction();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->iconText(), u"Export Vehicle Report…"_s);
    EXPECT_EQ(report->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    EXPECT_TRUE(menus.fileMenu()->actions().contains(report));

    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(report->isEnabled());
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calls, 0); // greyed out, and so is its shortcut

    session.adoptStore(ModelContainer::open(dir.filePath(u"m.sqlite"_s)));
    EXPECT_TRUE(report->isEnabled());
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calls, 1);
}

} // namespace
