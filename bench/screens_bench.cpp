// Every screen and sheet of the window over a large store: how long the GUI
// thread's longest event is while each is opened and filled in.
//
// Two stores, each made once and kept (under /tmp/dulvo-screens-bench unless
// --keep names another folder; each run works on a copy):
//  - large: one vehicle with 1,000,000 maintenance records and 100 vehicles
//    with 2,000 fill-ups each (200,000). Target: no step's longest event over
//    50 ms of processor time, the walk's included.
//  - realistic: 100 vehicles with 2,000 records each (1,000 maintenance
//    records, 800 fill-ups, 100 inventory items, 50 compliance records and 50
//    readings). Target: 16 ms, the walk's included.
// The window is the app's own (MainWindow with the app's pages, over an
// AppSession, in the app's style and palette). Each step is started in an
// event of its own and lasts until what it opens has filled in (a tab's
// list, the dashboard's figures, a sheet's suggestions) and the GUI thread
// has then had 300 ms to itself: every tab of the largest vehicle and of one
// with 2,000 fill-ups; the largest vehicle's maintenance log in use (a record
// saved new, one edited and one deleted, a search typed a key at a time and
// cleared, the sort and a category changed, a move to a small vehicle's log
// and back, a letter typed in its list, an import of 100,000 records into it
// taken in); every sheet, new and edit, the pickers, the report window,
// settings and the garages; then a companion merge of 200,000 fill-ups and a
// restore of 100,000 fill-ups from a file (BackupController's own), written
// on a worker as the app writes them and taken in while the window has read
// those records, each until the window shows them; what each read (the
// envelope, the archive) is let go of where the app lets go of it.
//
// Each event the GUI thread handles (outside any other) is timed in wall
// time and in the thread's processor time (CLOCK_THREAD_CPUTIME_ID); the
// verdict is on processor time. One line per step:
//   screen <name>: longest GUI event <p> ms processor, <w> ms wall; target <t> ms processor: met|over
//
// Last, the walk: every action the window offers (its menus, here as the app
// makes them, the buttons and row menus of each section, what they open),
// found by walking the window as the tests do (tests/support/ActionWalk.h)
// on the largest vehicle, each a step of its own, its work and what it
// opened answered and waited for. Menus and dialogs run event loops of their
// own inside an event, so a walk step's figure is the GUI thread's longest
// stretch of work between two turns of any event loop (support/Heartbeat.h,
// a timer due every 5 ms), in processor and wall time:
//   walk <name>: longest GUI stretch <p> ms processor, <w> ms wall; target <t> ms processor: met|over
//
// Usage: screens_bench [--size large|realistic|both] [--keep DIR]
//        DULVO_BENCH_SLOW_EVENTS=1 prints each event over 16 ms.

#include "Controllers/BackupController.h"
#include "Controllers/MenuCommands.h"
#include "DulvoApp.h"
#include "Controllers/VehicleReportWindowController.h"
#include "Models/BackgroundCollectionRead.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Platform/NotificationCenter.h"
#include "Services/Backup/BackupArchive.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Session/AppSession.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/AppState.h"
#include "Services/Sync/CompanionImportStore.h"
#include "Services/Sync/CompanionMessages.h"
#include "Services/Sync/CompanionVehicleSnapshot.h"
#include "Views/Compliance/ComplianceFormView.h"
#include "Views/Components/Behaviours/FileDialogs.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Sheets/GarageDetailView.h"
#include "Views/Components/Sheets/JobPickerView.h"
#include "Views/ContentView.h"
#include "Views/Dashboard/DashboardView.h"
#include "Views/DetailTabs.h"
#include "Views/Diagnostics/DiagnosticReadingForm.h"
#include "Views/Diagnostics/ObdSnapshotForm.h"
#include "Views/Fuel/FuelEntrySheet.h"
#include "Views/Garages/GaragesWindow.h"
#include "Views/Health/HealthScoreView.h"
#include "Views/Inventory/InventoryFormView.h"
#include "Views/MainWindow.h"
#include "Views/Maintenance/MaintenanceEditorSheet.h"
#include "Views/Maintenance/MaintenanceLogTab.h"
#include "Views/Pages.h"
#include "Views/Planning/ShoppingListFormView.h"
#include "Views/Planning/TodoFormView.h"
#include "Views/SettingsView.h"
#include "Views/Vehicles/VehicleFormSheet.h"
#include "support/ActionWalk.h"
#include "support/BroughtRecords.h"
#include "support/Heartbeat.h"
#include "support/ProcessFigures.h"
#include "support/TimedApplication.h"
#include "Platform/MemoryAdvice.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>

using namespace dulvo;
using bench::clockNs;
using bench::importCsv;
using bench::unknownVehicles;
using bench::TimedApplication;

namespace {

TimedApplication *g_app = nullptr;
double g_target = 50;
int g_over = 0;

// Runs the event loop until `done` (or `limitS` seconds), then 300 ms more.
bool runUntil(const std::function<bool()> &done, double limitS)
{
    QElapsedTimer t;
    t.start();
    bool ok = true;
    while (done && !done()) {
        if (double(t.elapsed()) / 1e3 > limitS) {
            ok = false;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return ok;
}

// One step: `action` runs in an event of its own; timed until `ready`.
void step(const QString &name, const std::function<void()> &action, const std::function<bool()> &ready = {},
          double limitS = 600)
{
    QCoreApplication::processEvents();
    g_app->reset();
    g_app->open = true;
    bool started = false;
    QTimer::singleShot(0, qApp, [&] {
        action();
        started = true;
    });
    const bool ok = runUntil([&] { return started && (!ready || ready()); }, limitS);
    g_app->open = false;
    const double cpu = double(g_app->longestCpuNs) / 1e6;
    if (cpu > g_target)
        ++g_over;
    std::printf("screen %s: longest GUI event %.1f ms processor, %.1f ms wall; target %.0f ms processor: %s%s\n",
                qPrintable(name), cpu, double(g_app->longestWallNs) / 1e6, g_target, cpu <= g_target ? "met" : "over",
                ok ? "" : "  (not ready within the limit)");
    std::fflush(stdout);
}

// ---- The stores -------------------------------------------------------------------

Vehicle *makeVehicle(ModelContext &ctx, const QString &make, int index)
{
    auto *v = ctx.create<Vehicle>(make, QStringLiteral("Model %1").arg(index), QString(), 2015, QString(), 1598,
                                  QString(), QStringLiteral("AB%1 CDE").arg(index % 100), Transmission::manual,
                                  QString(), FuelType::petrol, 200000, MileageUnit::miles,
                                  Clock::now().addDays(-4000), 0, Decimal(12000), QStringLiteral("GBP"));
    return v;
}

void addMaintenance(ModelContext &ctx, Vehicle &v, int count, int seed)
{
    static const char *const workshops[] = {"Kwik Fit", "ATS Euromaster", "", "Halfords Autocentre", "Smith Motors"};
    for (int i = 0; i < count; ++i) {
        const int n = seed + i;
        auto *e = ctx.create<MaintenanceEvent>(Clock::now().addSecs(-qint64(n % 3600000) * 60),
                                               qint64(1000 + (n % 190000)), MaintenanceCategory(n % 6),
                                               QStringLiteral("Routine service %1").arg(n % 1000),
                                               Decimal(qint64(20 + n % 400)), QStringLiteral("GBP"),
                                               n % 3 ? PerformedBy::diy : PerformedBy::garage);
        e->setJobs({n % 2 ? QStringLiteral("Oil change") : QStringLiteral("Front brake pads replacement")});
        if (n % 3 == 0)
            e->setWorkshopName(QString::fromLatin1(workshops[n % 5]));
        v.appendMaintenanceEvent(e);
    }
}

void addFillUps(ModelContext &ctx, Vehicle &v, int count, int seed)
{
    static const char *const stations[] = {"Shell", "Esso", "BP", "Tesco", "Sainsbury's", "Texaco"};
    static const char *const grades[] = {"E10", "E5", "Diesel", "Super Unleaded"};
    for (int i = 0; i < count; ++i) {
        const int n = seed + i;
        auto *f = ctx.create<FuelEntry>(Clock::now().addSecs(-qint64(n % 3000000) * 60), qint64(1000 + n % 190000),
                                        40.5, Decimal(qint64(55 + n % 30)), QStringLiteral("GBP"), n % 4 != 0);
        f->setStation(QStringLiteral("%1 %2").arg(QLatin1String(stations[n % 6])).arg(n % 40));
        f->setFuelGrade(QString::fromLatin1(grades[n % 4]));
        v.appendFuelEntry(f);
    }
}

void saveAndLetGo(ModelContext &ctx)
{
    ctx.save();
    for (int t = 1; t < kRecordTypeCount; ++t)
        ctx.releaseSaved(RecordType(t));
}

void buildLarge(const QString &path)
{
    auto container = ModelContainer::open(path);
    ModelContext &ctx = container->mainContext();
    Vehicle *big = makeVehicle(ctx, QStringLiteral("Largest"), 0);
    ctx.save();
    for (int chunk = 0; chunk < 50; ++chunk) {
        addMaintenance(ctx, *big, 20000, chunk * 20000);
        saveAndLetGo(ctx);
    }
    for (int i = 1; i <= 100; ++i) {
        Vehicle *v = makeVehicle(ctx, QStringLiteral("Fleet"), i);
        addFillUps(ctx, *v, 2000, i * 2000);
        saveAndLetGo(ctx);
    }
}

void buildRealistic(const QString &path)
{
    auto container = ModelContainer::open(path);
    ModelContext &ctx = container->mainContext();
    for (int i = 0; i < 100; ++i) {
        Vehicle *v = makeVehicle(ctx, i == 0 ? QStringLiteral("Largest") : QStringLiteral("Fleet"), i);
        addMaintenance(ctx, *v, 1000, i * 1000);
        addFillUps(ctx, *v, 800, i * 800);
        for (int k = 0; k < 100; ++k)
            v->appendInventoryItem(ctx.create<InventoryItem>(
                QStringLiteral("Item %1").arg(k), QStringLiteral("Brand"), QStringLiteral("PN-%1").arg(k),
                InventoryCategory::parts, 10, InventoryUnit::piece, Decimal(12), QStringLiteral("GBP"),
                Clock::now().addDays(-k), QStringLiteral("Supplier"), QString(), 2, 0));
        for (int k = 0; k < 50; ++k)
            v->appendComplianceRecord(ctx.create<ComplianceRecord>(
                ComplianceType(k % 6), QStringLiteral("Provider"), QStringLiteral("POL-1"), Decimal(300),
                QStringLiteral("GBP"), Clock::now().addDays(-k * 60), Clock::now().addDays(365 - k * 60), 30,
                QString()));
        for (int k = 0; k < 50; ++k)
            v->appendDiagnosticReading(ctx.create<DiagnosticReading>(
                Clock::now().addDays(-k * 12), 100000 - k * 300, DiagnosticReadingKind::tirePressure,
                DiagnosticComponent(k % 4), 32.5, DiagnosticUnit::psi, std::nullopt, DiagnosticStatus::notChecked,
                QString(), std::nullopt, QString(), std::nullopt));
        saveAndLetGo(ctx);
    }
}

// The store of `size`, made once under `dir`; a fresh copy of it to work on.
QString workingCopy(const QString &dir, const QString &size)
{
    const QString kept = dir + QStringLiteral("/screens-%1.sqlite").arg(size);
    const QString made = kept + QStringLiteral(".done");
    if (!QFile::exists(made)) {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(kept + QLatin1String(suffix));
        std::printf("making the %s store (once; kept in %s)\n", qPrintable(size), qPrintable(dir));
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        if (size == QLatin1String("large"))
            buildLarge(kept);
        else
            buildRealistic(kept);
        QFile(made).open(QIODevice::WriteOnly);
        std::printf("  made in %.0f s\n", double(t.elapsed()) / 1e3);
    }
    const QString copy = dir + QStringLiteral("/screens-run.sqlite");
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(copy + QLatin1String(suffix));
    QFile::copy(kept, copy);
    return copy;
}

template <class T> T *childOf(QWidget *w) { return w->findChild<T *>(); }

// ---- The maintenance log ----------------------------------------------------------

// Keys pressed and released in `widget` as events of their own, `gapMs` apart
// (faster than a pause in typing).
void typeKeys(QWidget *widget, const QList<std::pair<int, QString>> &keys, int gapMs = 80,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    int at = 0;
    for (const auto &[key, text] : keys) {
        QTimer::singleShot(at, widget, [widget, key, text, modifiers] {
            QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
            QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
        });
        at += gapMs;
    }
}

QList<std::pair<int, QString>> keysOf(const QString &text)
{
    QList<std::pair<int, QString>> keys;
    for (QChar c : text)
        keys.append({c == u' ' ? int(Qt::Key_Space) : c.isDigit() ? int(Qt::Key_0) + c.digitValue()
                                                                  : int(Qt::Key_A) + (c.toUpper().unicode() - 'A'),
                     QString(c)});
    return keys;
}

constexpr int kImported = 100000;

// The largest vehicle's maintenance log in use: a record saved new, edited
// and deleted, a search typed and cleared, the sort and a category changed,
// then a move to a small vehicle's log and back, and an import into it
// taken in. Each step lasts until the list shows the view of what was done.
void logSteps(const QString &dir, ModelContext &ctx, AppState &state, AppSettings &settings, ErrorReporter &errors,
              MainWindow &window, Vehicle &big, Vehicle &small)
{
    state.setSelectedVehicleID(big.id());
    state.setSelectedTab(DetailTab::maintenance);
    auto *tab = childOf<MaintenanceLogTab>(&window);
    runUntil([&] { return tab && tab->isVisible() && tab->vehicle() == &big && tab->isUpToDate(); }, 600);
    if (!tab || tab->shownEvents().empty())
        return;
    const auto upToDate = [&] { return !ctx.hasChanges() && tab->isUpToDate(); };
    const std::size_t before = tab->shownEvents().size();

    // Saved from the editor as the user saves: the sheet filled in first (not timed).
    auto saveFrom = [&](const QString &name, MaintenanceEvent *editing, const std::function<void(MaintenanceEditorSheet &)> &fill,
                        const std::function<bool()> &ready) {
        QPointer<MaintenanceEditorSheet> sheet = new MaintenanceEditorSheet(ctx, settings, errors, &big, editing, &window);
        sheet->open();
        runUntil({}, 0.5);
        fill(*sheet);
        step(name, [&] { sheet->confirmButton()->click(); }, [&] { return !sheet || !sheet->isVisible() ? ready() : false; }, 120);
        delete sheet.data();
    };
    saveFrom(QStringLiteral("save a new record (largest vehicle's log)"), nullptr, [](MaintenanceEditorSheet &sheet) {
        sheet.descriptionField()->setPlainText(QStringLiteral("Bench brake pads"));
        sheet.costField()->setText(QStringLiteral("80"));
    }, [&] { return upToDate() && tab->shownEvents().size() == before + 1; });
    MaintenanceEvent *edited = tab->shownEvents().size() > 10 ? tab->shownEvents()[10] : nullptr;
    if (edited)
        saveFrom(QStringLiteral("save an edited record (largest vehicle's log)"), edited,
                 [](MaintenanceEditorSheet &sheet) { sheet.costField()->setText(QStringLiteral("1234.56")); }, upToDate);
    MaintenanceEvent *doomed = tab->shownEvents().size() > 20 ? tab->shownEvents()[20] : nullptr;
    if (doomed)
        step(QStringLiteral("delete a record (largest vehicle's log)"), [&] { tab->deleteRecord(doomed); },
             [&] { return upToDate() && doomed->isDeleted(); });

    step(QStringLiteral("type a search (largest vehicle's log)"), [&] {
        tab->searchField()->setFocus();
        typeKeys(tab->searchField(), keysOf(QStringLiteral("service 12")));
    }, [&] { return tab->searchField()->text() == QLatin1String("service 12") && upToDate(); });
    step(QStringLiteral("clear the search (largest vehicle's log)"), [&] {
        typeKeys(tab->searchField(), {{int(Qt::Key_A), QString()}}, 0, Qt::ControlModifier);
        QTimer::singleShot(40, tab, [&] { typeKeys(tab->searchField(), {{int(Qt::Key_Backspace), QString()}}); });
    }, [&] { return tab->searchField()->text().isEmpty() && upToDate(); });
    step(QStringLiteral("sort by cost (largest vehicle's log)"), [&] { tab->setSort(MaintenanceSort::costDesc); },
         [&] { return tab->filter().sort == MaintenanceSort::costDesc && upToDate(); });
    step(QStringLiteral("sort by date again (largest vehicle's log)"), [&] { tab->setSort(MaintenanceSort::dateDesc); },
         [&] { return tab->filter().sort == MaintenanceSort::dateDesc && upToDate(); });
    step(QStringLiteral("category filter (largest vehicle's log)"),
         [&] { tab->setCategoryFilter(MaintenanceCategory::brakes); },
         [&] { return tab->filter().category == MaintenanceCategory::brakes && upToDate(); });
    step(QStringLiteral("switch to a small vehicle's log"), [&] { state.setSelectedVehicleID(small.id()); },
         [&] { return tab->vehicle() == &small && upToDate(); });
    step(QStringLiteral("switch back to the largest vehicle's log"), [&] { state.setSelectedVehicleID(big.id()); },
         [&] { return tab->vehicle() == &big && upToDate() && !tab->shownEvents().empty(); });

    // A letter key sent to the whole log's list with the focus in it, as a
    // user types by mistake; timed until the event loop is past it.
    bool typedPast = false;
    step(QStringLiteral("letter typed in the long log"), [&] {
        QListView *list = tab->listView();
        list->setFocus();
        QCoreApplication::postEvent(list, new QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, QStringLiteral("k")));
        QCoreApplication::postEvent(list, new QKeyEvent(QEvent::KeyRelease, Qt::Key_K, Qt::NoModifier, QStringLiteral("k")));
        QMetaObject::invokeMethod(qApp, [&] { typedPast = true; }, Qt::QueuedConnection);
    }, [&] { return typedPast; });

    // An import into the log on screen, read and stored on a worker as the tab
    // imports, then taken in: the records held already keep their objects.
    const QString csv = dir + QStringLiteral("/screens-import.csv");
    {
        QFile file(csv);
        if (file.open(QIODevice::WriteOnly))
            file.write(importCsv(kImported));
    }
    const std::size_t held = BackgroundCollectionRead::heldList(big, Vehicle::C_maintenanceEvents).size();
    bool imported = false;
    const QMetaObject::Connection done =
        QObject::connect(tab, &MaintenanceLogTab::importFinished, tab, [&] { imported = true; });
    step(QStringLiteral("import of 100,000 records into the largest vehicle's log, taken in"),
         [&] { tab->importFrom(csv); },
         [&] { return imported && upToDate() && tab->shownEvents().size() == held + std::size_t(kImported); }, 900);
    QObject::disconnect(done);
    if (QMessageBox *result = tab->importResult())
        result->close();
    QFile::remove(csv);
    state.setSelectedTab(DetailTab::dashboard);
    runUntil({}, 0.5);
}

// ---- The run ----------------------------------------------------------------------

void runSize(const QString &dir, const QString &size)
{
    g_target = size == QLatin1String("large") ? 50 : 16;
    g_over = 0;
    const QString path = workingCopy(dir, size);
    std::printf("%s store (target: every step at most %.0f ms processor)\n", qPrintable(size), g_target);
    std::fflush(stdout);

    DefaultsStore defaults(dir + QStringLiteral("/screens-defaults.json"));
    AppSession session(defaults);
    InMemoryNotificationCenter center;
    std::unique_ptr<MainWindow> window;
    // The app opens the store on a worker: not timed here.
    std::unique_ptr<ModelContainer> opened = ModelContainer::open(path);
    // As the app starts: the window is made and shown while the store opens,
    // and takes its content in a later event, when the store is handed over.
    step(QStringLiteral("window"), [&] {
        window = std::make_unique<MainWindow>(session.appState(), session.settings(), session.errors(), nullptr);
        window->resize(1280, 800);
        window->show();
    });
    step(QStringLiteral("window with the dashboard"), [&] {
        session.adoptStore(std::move(opened));
        window->showContent(*session.container(), mainWindowPages());
    }, [&] {
        auto *dash = window ? childOf<DashboardView>(window.get()) : nullptr;
        return dash && dash->content().inputs.computedAt.isValid() && !dash->isLoading();
    });
    ModelContext &ctx = session.container()->mainContext();
    AppState &state = session.appState();
    AppSettings &settings = session.settings();
    ErrorReporter &errors = session.errors();
    std::vector<Vehicle *> vehicles = ctx.fetch<Vehicle>();
    Vehicle *big = nullptr, *fleet = nullptr;
    for (Vehicle *v : vehicles) {
        if (!big && v->make() == QLatin1String("Largest"))
            big = v;
        else if (!fleet && v->make() == QLatin1String("Fleet"))
            fleet = v;
    }
    if (!big || !fleet) {
        std::printf("the store lacks its vehicles\n");
        return;
    }

    auto dashboardReady = [&] {
        auto *dash = childOf<DashboardView>(window.get());
        auto *health = childOf<HealthScoreView>(window.get());
        return (!dash || !dash->isVisible() || !dash->isLoading())
            && (!health || !health->isVisible() || !health->isLoading());
    };
    auto maintenanceReady = [&] {
        auto *tab = childOf<MaintenanceLogTab>(window.get());
        return !tab || !tab->isVisible() || !tab->vehicle() || !tab->shownEvents().empty()
            || BackgroundCollectionRead::isRead(*tab->vehicle(), Vehicle::C_maintenanceEvents);
    };
    for (Vehicle *v : {big, fleet}) {
        const QString who = v == big ? QStringLiteral("largest vehicle") : QStringLiteral("vehicle of 2,000 fill-ups");
        state.setSelectedTab(DetailTab::dashboard);
        step(QStringLiteral("select the %1").arg(who), [&] { state.setSelectedVehicleID(v->id()); }, dashboardReady);
        for (DetailTab tab : detailTabDisplayOrder())
            step(QStringLiteral("tab %1 (%2)").arg(title(tab), who), [&] { state.setSelectedTab(tab); },
                 [&] { return dashboardReady() && maintenanceReady(); });
    }

    logSteps(dir, ctx, state, settings, errors, *window, *big, *fleet);

    // The sheets, each opened as its screen opens it, filled in and closed.
    QPointer<QWidget> open;
    auto sheet = [&](const QString &name, const std::function<QWidget *()> &make,
                     const std::function<bool(QWidget *)> &ready = {}) {
        step(QStringLiteral("sheet %1").arg(name), [&] {
            open = make();
            if (auto *dialog = qobject_cast<QDialog *>(open.data()))
                dialog->open();
            else
                open->show();
        }, [&] { return !open || !ready || ready(open); }, 120);
        if (open) {
            // Gone before the next step, as a closed sheet is in the app: no
            // event loop runs here to take a deleteLater().
            open->close();
            delete open.data();
        }
    };
    MaintenanceEvent *event = big->maintenanceEvents().empty() ? nullptr : big->maintenanceEvents().back();
    FuelEntry *fill = fleet->fuelEntries().empty() ? nullptr : fleet->fuelEntries().back();
    auto suggested = [](ComboField *field) { return !field->suggestions().isEmpty(); };
    sheet(QStringLiteral("New Maintenance"), [&] { return new MaintenanceEditorSheet(ctx, settings, errors, big, nullptr, window.get()); },
          [&](QWidget *w) { return suggested(static_cast<MaintenanceEditorSheet *>(w)->workshopField()); });
    if (event)
        sheet(QStringLiteral("Edit Maintenance"),
              [&] { return new MaintenanceEditorSheet(ctx, settings, errors, big, event, window.get()); },
              [&](QWidget *w) { return suggested(static_cast<MaintenanceEditorSheet *>(w)->workshopField()); });
    sheet(QStringLiteral("New Fuel Entry"), [&] { return new FuelEntrySheet(ctx, settings, errors, fleet, nullptr, window.get()); },
          [&](QWidget *w) { return suggested(static_cast<FuelEntrySheet *>(w)->stationField()); });
    if (fill)
        sheet(QStringLiteral("Edit Fuel Entry"),
              [&] { return new FuelEntrySheet(ctx, settings, errors, fleet, fill, window.get()); },
              [&](QWidget *w) { return suggested(static_cast<FuelEntrySheet *>(w)->stationField()); });
    sheet(QStringLiteral("New Vehicle"), [&] { return new VehicleFormSheet(ctx, settings, errors, nullptr, window.get()); });
    sheet(QStringLiteral("Edit Vehicle"), [&] { return new VehicleFormSheet(ctx, settings, errors, big, window.get()); });
    sheet(QStringLiteral("New Compliance"), [&] {
        return new ComplianceFormView(ctx, center, errors, *big, nullptr, QStringLiteral("GBP"), window.get());
    });
    // A store without items offers none: the sheet is then ready as it opens.
    const bool stocked = ctx.fetchCount<InventoryItem>() > 0;
    sheet(QStringLiteral("New Item"), [&] { return new InventoryFormView(ctx, errors, defaults, big, nullptr, window.get()); },
          [&](QWidget *w) { return !stocked || suggested(static_cast<InventoryFormView *>(w)->nameField()); });
    if (InventoryItem *item = big->inventoryItems().empty() ? nullptr : big->inventoryItems().back())
        sheet(QStringLiteral("Edit Item"),
              [&] { return new InventoryFormView(ctx, errors, defaults, big, item, window.get()); },
              [&](QWidget *w) { return suggested(static_cast<InventoryFormView *>(w)->nameField()); });
    sheet(QStringLiteral("New Shopping Item"),
          [&] { return new ShoppingListFormView(ctx, errors, defaults, big, nullptr, window.get()); });
    sheet(QStringLiteral("New To-Do"), [&] { return new TodoFormView(ctx, errors, defaults, big, nullptr, window.get()); });
    sheet(QStringLiteral("Tyre Reading"), [&] {
        return new DiagnosticReadingForm(ctx, errors, big, DiagnosticComponent::tireFrontLeft, nullptr, window.get());
    });
    sheet(QStringLiteral("OBD Snapshot"), [&] { return new ObdSnapshotForm(ctx, errors, big, window.get()); });
    sheet(QStringLiteral("New Garage"),
          [&] { return new GarageDetailView(Garage(), true, [](const Garage &) {}, {}, window.get()); });
    sheet(QStringLiteral("Job Picker"),
          [&] { return new JobPickerView(std::nullopt, {}, [](const QStringList &) {}, window.get()); });
    sheet(QStringLiteral("Settings"), [&] { return new SettingsView(settings, nullptr, nullptr, window.get()); });
    sheet(QStringLiteral("Garages"), [&] { return new GaragesWindow(settings); });
    step(QStringLiteral("report window"), [&] { VehicleReportWindowController::shared().show(session.container()); },
         {}, 120);
    VehicleReportWindowController::shared().dismiss();

    // Long writes taken in while the window has read those records: the
    // largest vehicle's maintenance records, a fleet vehicle's fill-ups.
    state.setSelectedVehicleID(fleet->id());
    state.setSelectedTab(DetailTab::fuel);
    runUntil({}, 1);
    {
        // As the sync controller merges: the envelope is handed to the worker
        // whole, merged there and let go of there when the merge is over; the
        // window takes the changes in.
        auto made = std::make_shared<DulvoSyncEnvelope>();
        made->exportedAt = Clock::now();
        made->vehicles = unknownVehicles<DulvoVehicleSnapshot>(100, 2000);
        DefaultsStore deletions(dir + QStringLiteral("/screens-deletions.json"));
        const QSet<QUuid> deleted = CompanionImportStore::prepareMerge(*made, ctx, deletions);
        std::atomic<bool> merged{false};
        StoreChanges changes;
        std::thread worker([&merged, &changes, &path, deleted,
                            envelope = std::shared_ptr<const DulvoSyncEnvelope>(std::move(made))] {
            changes = CompanionImportStore::mergeIntoStore(*envelope, path, deleted);
            merged = true;
        });
        bool takenIn = false;
        step(QStringLiteral("companion merge of 200,000 fill-ups, taken in"), [&] {}, [&] {
            if (merged && !takenIn) {
                ctx.takeIn(changes);
                takenIn = true;
            }
            return takenIn && dashboardReady();
        });
        worker.join();
        step(QStringLiteral("tab fuel after the merge"), [&] { state.setSelectedTab(DetailTab::dashboard); state.setSelectedTab(DetailTab::fuel); });
    }
    state.setSelectedVehicleID(big->id());
    state.setSelectedTab(DetailTab::maintenance);
    runUntil(maintenanceReady, 600);
    {
        // As the app restores a file (BackupController): read, merged and let
        // go of on a worker under the progress sheet, then taken in here.
        const QString archive = dir + QStringLiteral("/screens-restore.dulvoarchive.json");
        BackupManager::writeArchiveFile(archive, unknownVehicles<DulvoBackupVehicleSnapshot>(50, 2000), Clock::now(),
                                        BackupManager::appVersion(), {});
        bool finished = false;
        step(QStringLiteral("restore of 100,000 fill-ups, taken in"), [&] {
            BackupController::restoreFrom(ctx, archive, window.get(), settings, [&](bool) { finished = true; });
        }, [&] { return finished && maintenanceReady(); });
        for (QMessageBox *box : window->findChildren<QMessageBox *>())
            box->close();
        QFile::remove(archive);
    }
    step(QStringLiteral("dashboard after the restore"), [&] { state.setSelectedTab(DetailTab::dashboard); },
         dashboardReady);

    // The walk, on the largest vehicle, with the menus the app makes; the
    // report window offers it first as the last updated.
    big->setUpdatedDate(Clock::now());
    ctx.save();
    state.setSelectedVehicleID(big->id());
    state.setSelectedTab(DetailTab::dashboard);
    runUntil(dashboardReady, 600);
    {
        MenuCommands menus(*window->menuBar(), session, appMenuHooks(session, *window));
        test::ActionWalk walk(*window, [&](const QString &name, const std::function<void()> &act) {
            test::Heartbeat beat;
            act();
            const double cpu = beat.longestStallMs();
            if (cpu > g_target)
                ++g_over;
            std::printf("walk %s: longest GUI stretch %.1f ms processor, %lld ms wall; target %.0f ms processor: %s\n",
                        qPrintable(name), cpu, beat.longestGapMs(), g_target, cpu <= g_target ? "met" : "over");
            std::fflush(stdout);
        });
        const QString saved = dir + QStringLiteral("/screens-walk");
        QDir(saved).removeRecursively();
        QDir().mkpath(saved);
        walk.setSaveFolder(saved);
        // The walk's folder is where the user last saved: the dialogs
        // start there, and the walk types a name into them.
        FileDialogs::remember(QDir(saved).filePath(QStringLiteral("walk")));
        walk.run();
        for (const QString &problem : walk.problems())
            std::printf("walk problem: %s\n", qPrintable(problem));
        std::printf("walk: %d actions, %lld files written\n", walk.actions(), qlonglong(walk.savedFiles().size()));
        QDir(saved).removeRecursively();
    }
    std::printf("%s store: %d step(s) over the target of %.0f ms processor\n\n", qPrintable(size), g_over, g_target);
    std::fflush(stdout);
    window.reset();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    bench::offscreenQuietly();
    TimedApplication app(argc, argv);
    g_app = &app;
    DulvoApp::configure(app); // the app's style and palette
    QCoreApplication::setApplicationName(QStringLiteral("DulvoScreensBench"));
    QStandardPaths::setTestModeEnabled(true);

    QString dir = QStringLiteral("/tmp/dulvo-screens-bench");
    QString size = QStringLiteral("both");
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--keep"))
            dir = args[i + 1];
        else if (args[i] == QLatin1String("--size"))
            size = args[i + 1];
    }
    QDir().mkpath(dir);
    DefaultsStore::setStandardPath(dir + QStringLiteral("/screens-standard.json"));
    for (const QString &s : {QStringLiteral("realistic"), QStringLiteral("large")})
        if (size == QLatin1String("both") || size == s)
            runSize(dir, s);
    return 0;
}
