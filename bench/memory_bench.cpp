// Memory of the window's process over long jobs, round after round, on one
// store in one process: whether what each job frees goes back to the system,
// and whether what the window holds follows what it shows.
//
// The window is the app's own (MainWindow with the app's pages, over an
// AppSession); the store starts with a few vehicles of bench/support's
// history (about 1,600 records each). Each round, as the app does them:
//  - a restore of a backup archive of 200,000 fill-ups (100 vehicles of
//    2,000, new to the store), through BackupController's own restore;
//  - a companion merge of 100,000 fill-ups (50 vehicles of 2,000), decoded,
//    merged and let go of on a worker as the sync controller does, then
//    taken in;
//  - the deletion of those 150 vehicles, as a long write (VehicleService);
//  - an import of 1,000,000 maintenance rows into a vehicle of its own, from
//    its log, which the window then reads and shows whole; the window then
//    leaves it for a vehicle of the starting store.
// After each round the process's resident memory and what its heaps have in
// use are printed, with the round's processor time (every thread) beside its
// wall time, and the window's longest event (processor and wall) while it
// leaves the long vehicle and lets go of its records. After the last, a fresh start of the app on the same store,
// showing the same vehicle, is measured in a process of its own.
//
// Targets: every round's resident memory within 200 MB of the first round's,
// and the last within 200 MB of the fresh start's.
//
// Usage: memory_bench [--rounds N] [--restored N] [--merged N] [--imported N]
//        memory_bench --fresh STORE   (the fresh start; what the run runs)
//        memory_bench --archive FILE N (an archive of N fill-ups; what the run runs)

#include "Controllers/BackupController.h"
#include "Models/BackgroundCollectionRead.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Platform/MemoryAdvice.h"
#include "Platform/NotificationCenter.h"
#include "Platform/WorkerThread.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Session/AppSession.h"
#include "Services/Settings/AppState.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Sync/CompanionImportStore.h"
#include "Services/Sync/CompanionMessages.h"
#include "Services/Sync/CompanionVehicleSnapshot.h"
#include "Services/Backup/BackupArchive.h"
#include "Services/Vehicles/VehicleService.h"
#include "Views/ContentView.h"
#include "Views/DetailTabs.h"
#include "Views/MainWindow.h"
#include "Views/Maintenance/MaintenanceLogTab.h"
#include "Views/Pages.h"
#include "support/BenchStore.h"
#include "support/BroughtRecords.h"
#include "support/ProcessFigures.h"
#include "support/TimedApplication.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace dulvo;
using namespace dulvo::bench;

namespace {

constexpr int kFillUpsPerVehicle = 2000;
constexpr int kStartingVehicles = 4;
constexpr double kTargetMb = 200;
constexpr double kLimitS = 1800; // for any one job

// Until what the app left running on Qt's pool (reads, frees) has ended, and
// the window has had a moment to itself.
void settle()
{
    QThreadPool::globalInstance()->waitForDone();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    QThreadPool::globalInstance()->waitForDone();
}

// A process of its own runs `args` of this program; what it printed.
QString runSelf(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("%s failed", qPrintable(args.join(' ')));
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Window {
    explicit Window(const QString &store, const QString &dir)
        : defaults(dir + QStringLiteral("/memory-defaults.json")), session(defaults)
    {
        window = std::make_unique<MainWindow>(session.appState(), session.settings(), session.errors(), nullptr);
        window->resize(1280, 800);
        window->show();
        session.adoptStore(ModelContainer::open(store));
        window->showContent(*session.container(), mainWindowPages());
    }
    ModelContext &ctx() { return session.container()->mainContext(); }
    MaintenanceLogTab *log() { return window->findChild<MaintenanceLogTab *>(); }
    Vehicle *vehicle(const QString &make)
    {
        for (Vehicle *v : ctx().fetch<Vehicle>())
            if (v->make() == make)
                return v;
        return nullptr;
    }
    // The vehicle's maintenance log shown whole.
    void showLog(Vehicle &vehicle)
    {
        session.appState().setSelectedTab(DetailTab::maintenance);
        // In an event of its own, as a click in the list of vehicles.
        QTimer::singleShot(0, window.get(), [this, id = vehicle.id()] { session.appState().setSelectedVehicleID(id); });
        if (!runUntil([&] {
                MaintenanceLogTab *tab = log();
                return tab && tab->isVisible() && tab->vehicle() == &vehicle && tab->isUpToDate()
                    && BackgroundCollectionRead::isRead(vehicle, Vehicle::C_maintenanceEvents)
                    && tab->shownEvents().size()
                    == BackgroundCollectionRead::heldList(vehicle, Vehicle::C_maintenanceEvents).size();
            }, kLimitS))
            qFatal("the log of %s did not show", qPrintable(vehicle.make()));
    }

    DefaultsStore defaults;
    AppSession session;
    std::unique_ptr<MainWindow> window;
};

// The vehicle the window goes back to: one of the starting store's.
const QString kStayMake = QStringLiteral("Make 0");

int freshStart(const QString &store)
{
    QTemporaryDir dir;
    Window w(store, dir.path());
    Vehicle *stay = w.vehicle(kStayMake);
    if (!stay)
        qFatal("no vehicle to show");
    w.showLog(*stay);
    settle();
    std::printf("RESIDENT %.1f INUSE %.1f\n", residentMb(), inUseMb());
    return 0;
}

int makeArchive(const QString &path, int records)
{
    BackupManager::writeArchiveFile(path, unknownVehicles<DulvoBackupVehicleSnapshot>(records / kFillUpsPerVehicle, kFillUpsPerVehicle), Clock::now(),
                                    BackupManager::appVersion(), {});
    return 0;
}

// The vehicles of make "Brought", deleted as the app deletes large ones.
void deleteBrought(Window &w)
{
    QList<Vehicle *> doomed;
    for (Vehicle *v : w.ctx().fetch<Vehicle>())
        if (v->make() == QLatin1String("Brought"))
            doomed << v;
    if (doomed.isEmpty())
        return;
    const VehicleService::PendingDeletion pending = VehicleService::prepareDeletion(w.ctx(), doomed);
    StoreChanges changes;
    WorkerThread worker;
    const QString path = w.ctx().container()->path();
    worker.start([&](WorkerThread::Control &) {
        JobControl control;
        changes = VehicleService::deleteFromStore(path, pending, control);
    });
    runUntil([&] { return worker.ended(); }, kLimitS);
    worker.wait();
    InMemoryNotificationCenter reminders;
    VehicleService::finishDeletion(w.ctx(), w.defaults, reminders, pending, changes);
}

void mergeFromCompanion(Window &w, const QString &dir, int records)
{
    // As the sync controller: the envelope is decoded on a worker, merged
    // there and let go of there; the window takes the changes in.
    WorkerThread worker;
    auto envelope = std::make_shared<DulvoSyncEnvelope>();
    worker.start([&](WorkerThread::Control &) {
        envelope->exportedAt = Clock::now();
        envelope->vehicles = unknownVehicles<DulvoVehicleSnapshot>(records / kFillUpsPerVehicle, kFillUpsPerVehicle);
    });
    worker.wait();
    DefaultsStore deletions(dir + QStringLiteral("/memory-deletions.json"));
    const QSet<QUuid> deleted = CompanionImportStore::prepareMerge(*envelope, w.ctx(), deletions);
    StoreChanges changes;
    worker.start([&, path = w.ctx().container()->path(), envelope = std::move(envelope)](WorkerThread::Control &) mutable {
        changes = CompanionImportStore::mergeIntoStore(*envelope, path, deleted);
        envelope.reset();
    });
    runUntil([&] { return worker.ended(); }, kLimitS);
    worker.wait();
    w.ctx().takeIn(changes);
}

void closeMessages(Window &w)
{
    for (QMessageBox *box : w.window->findChildren<QMessageBox *>())
        box->close();
}

} // namespace

int main(int argc, char **argv)
{
    dulvo::MemoryAdvice::startWithLargePagesForLargeBlocks(argv); // as the app's process starts
    dulvo::MemoryAdvice::keepFreedMemory();
    offscreenQuietly();
    TimedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("DulvoMemoryBench"));
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--fresh"))
        return freshStart(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("--archive"))
        return makeArchive(args[2], args[3].toInt());
    int rounds = 5, restored = 200'000, merged = 100'000, imported = 1'000'000;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const int n = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--rounds"))
            rounds = n;
        else if (args[i] == QLatin1String("--restored"))
            restored = n;
        else if (args[i] == QLatin1String("--merged"))
            merged = n;
        else if (args[i] == QLatin1String("--imported"))
            imported = n;
    }

    QTemporaryDir tmp;
    const QString dir = tmp.path();
    DefaultsStore::setStandardPath(dir + QStringLiteral("/memory-standard.json"));
    const QString store = dir + QStringLiteral("/memory.sqlite");
    {
        auto container = ModelContainer::open(store);
        for (int v = 0; v < kStartingVehicles; ++v) {
            buildVehicle(container->mainContext(), v, false, false);
            container->mainContext().save();
        }
    }
    const QString csv = dir + QStringLiteral("/import.csv");
    {
        QFile file(csv);
        if (!file.open(QIODevice::WriteOnly) || file.write(importCsv(imported)) < 0)
            qFatal("cannot write %s", qPrintable(csv));
    }
    std::printf("memory over %d rounds: restore of %d fill-ups, companion merge of %d, their deletion, import of "
                "%d maintenance rows shown and left\n",
                rounds, restored, merged, imported);
    std::printf("%-6s %12s %12s %14s %10s %24s\n", "round", "resident MB", "in use MB", "processor s", "wall s",
                "leaving: longest event");
    std::fflush(stdout);

    std::vector<double> resident;
    {
        Window w(store, dir);
        Vehicle *stay = w.vehicle(kStayMake);
        w.showLog(*stay);
        for (int round = 1; round <= rounds; ++round) {
            const QString archive = dir + QStringLiteral("/restore.json");
            runSelf({QStringLiteral("--archive"), archive, QString::number(restored)});
            QElapsedTimer wall;
            wall.start();
            const double cpu0 = cpuSeconds();

            bool restoredDone = false, restoredOk = false;
            BackupController::restoreFrom(w.ctx(), archive, w.window.get(), w.session.settings(), [&](bool ok) {
                restoredDone = true;
                restoredOk = ok;
            });
            runUntil([&] { return restoredDone; }, kLimitS);
            closeMessages(w);
            if (!restoredOk)
                qFatal("the restore failed");
            QFile::remove(archive);

            mergeFromCompanion(w, dir, merged);
            deleteBrought(w);

            Vehicle *into = importVehicle(w.ctx());
            into->setMake(QStringLiteral("Long %1").arg(round));
            w.ctx().save();
            w.session.appState().setSelectedTab(DetailTab::maintenance);
            w.session.appState().setSelectedVehicleID(into->id());
            runUntil([&] { return w.log() && w.log()->vehicle() == into; }, kLimitS);
            bool importedDone = false;
            QObject::connect(w.log(), &MaintenanceLogTab::importFinished, w.log(), [&] { importedDone = true; },
                             Qt::SingleShotConnection);
            w.log()->importFrom(csv);
            runUntil([&] { return importedDone; }, kLimitS);
            closeMessages(w);
            w.showLog(*into);
            app.reset();
            app.open = true;
            w.showLog(*stay); // the long vehicle left
            settle();
            app.open = false;
            const double cpu = cpuSeconds() - cpu0;
            resident.push_back(residentMb());
            std::printf("%-6d %12.1f %12.1f %14.1f %10.1f %9.1f ms processor, %5.1f ms wall\n", round,
                        resident.back(), inUseMb(), cpu, seconds(wall), double(app.longestCpuNs) / 1e6,
                        double(app.longestWallNs) / 1e6);
            std::fflush(stdout);
        }
    }
    const QString fresh = runSelf({QStringLiteral("--fresh"), store});
    const double freshResident = fresh.section(' ', 1, 1).toDouble();
    std::printf("fresh start on the same store: %s", qPrintable(fresh));
    const double worstGrowth = *std::max_element(resident.begin(), resident.end()) - resident.front();
    const double overFresh = resident.back() - freshResident;
    std::printf("rounds over the first: at most %.1f MB; target %.0f MB: %s\n", worstGrowth, kTargetMb,
                worstGrowth <= kTargetMb ? "met" : "over");
    std::printf("last round over a fresh start: %.1f MB; target %.0f MB: %s\n", overFresh, kTargetMb,
                overFresh <= kTargetMb ? "met" : "over");
    return 0;
}
