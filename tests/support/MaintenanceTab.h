#pragma once

// Shared ground of the maintenance tab's tests: a vehicle's log in a tab as
// the window shows it, with import, export and delete started as the user
// starts them, and a maintenance CSV of many rows.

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

#include <QTimeZone>

namespace dulvo::test {

class MaintenanceTabTest : public ::testing::Test {
protected:
    static inline const QDateTime kBase{QDate(2024, 3, 14), QTime(10, 30), QTimeZone("Europe/London")};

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
        return answerFileDialogOpenedBy(
            [this] { return click(tab->importButton()) || click(tab->emptyStateImportButton()); }, path);
    }
    // Starts an export as the user does: its entry in the Export menu and
    // `path` chosen in the file dialog.
    bool startExport(MaintenanceLogTab::ExportFormat format, const QString &path)
    {
        const QString entry = format == MaintenanceLogTab::ExportFormat::csv ? QString::fromUtf8("Export CSV…")
                                                                             : QString::fromUtf8("Export PDF…");
        return answerFileDialogOpenedBy([&] { return chooseFromMenu(tab->exportButton(), entry); }, path);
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
            || !chooseFromContextMenu(list->viewport(), list->visualRect(row).center(), QStringLiteral("Delete")))
            return nullptr;
        return waitForQuestion();
    }

    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppSettings> settings;
    ErrorReporter errors;
    Vehicle *vehicle = nullptr;
    std::unique_ptr<MaintenanceLogTab> tab;
};

// A maintenance CSV of `rows` records.
inline void writeLog(const QString &path, int rows)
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

} // namespace dulvo::test
