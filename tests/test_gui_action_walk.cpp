// Every action of the app's window (DulvoApp, as main makes it), found by
// walking it (support/ActionWalk.h) on a large store: one vehicle of 200,000
// fill-ups and 200,000 maintenance records among small ones. What an action
// does on the window's thread must not grow with the store: the longest
// stretch of the GUI thread's work during each action, its work on workers
// and its answers included, stays under a bound in processor time (a loaded
// machine does not lengthen it).
//
// The bound: an action whose work on the window's thread grows with the
// records takes far longer at this size (a vehicle report made there about
// a second, an export's copy of the log half a second, the fuel tab's whole
// log read and sorted there most of a second); one that does not takes a
// few milliseconds in a release build. 150 ms lies between, with room for a
// cold cache on a loaded machine; the instrumented build widens it
// (processorTimeBoundMs).

#include "DulvoApp.h"
#include "Models/ModelContext.h"
#include "Platform/DefaultsStore.h"
#include "Services/Session/AppSession.h"
#include "Services/Session/StartupTask.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/AppState.h"
#include "Views/ContentView.h"
#include "Views/MainWindow.h"
#include "support/ActionWalk.h"
#include "support/Heartbeat.h"
#include "support/StoreFixture.h"

#include <QAbstractItemView>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace dulvo;
using namespace dulvo::test;

namespace {

// The instrumented build (DULVO_TIMING_SCALE set) walks a tenth of the
// records: it is there for the memory faults along every action, which do not
// need the size; the release build judges what grows with the store.
int recordCount(int releaseCount)
{
    return processorTimeBoundMs(1) > 1 ? releaseCount / 10 : releaseCount;
}
const int kFillUps = recordCount(200'000);
const int kMaintenance = recordCount(200'000);
constexpr int kPiece = 20'000; // records made and saved at a time

// The store at `path`: a small vehicle, listed first (the newest bought),
// and the large vehicle with every kind of record, a few of its fill-ups
// without a mileage, the last updated (what the report window offers first).
void makeStore(const QString &path)
{
    auto container = ModelContainer::open(path);
    ModelContext &ctx = container->mainContext();
    Vehicle *small = Build::vehicle(ctx, QStringLiteral("Skoda"), QStringLiteral("Fabia"));
    small->setPurchaseDate(kTestNow.addDays(-1));
    small->setUpdatedDate(kTestNow.addDays(-1));
    Build::fuel(*small, kTestNow.addDays(-3), 39000);
    Build::maintenance(*small);
    Vehicle *big = Build::vehicle(ctx, QStringLiteral("Largest"), QStringLiteral("Tourer"));
    big->setPurchaseMileage(1000);
    Build::item(*big);
    Build::compliance(*big);
    Build::reading(*big, DiagnosticReadingKind::tirePressure, DiagnosticComponent::tireFrontLeft, 32.5,
                   DiagnosticUnit::psi);
    Build::obd(*big);
    Build::shopping(*big);
    Build::planned(*big);
    ctx.save();
    const QDateTime first = kTestNow.addYears(-20);
    for (int i = 0; i < kFillUps; ++i) {
        // One in fifty thousand without a mileage: the banner and its estimate.
        Build::fuel(*big, first.addSecs(qint64(i) * 3000), i % 50'000 == 7 ? 0 : 1000 + i, 40,
                    i % 2 ? "61.20" : "58.75");
        if (i < kMaintenance)
            Build::maintenance(*big, first.addSecs(qint64(i) * 3000 + 1500), 1000 + i * 5,
                               QStringLiteral("Service %1").arg(i % 1000));
        if (i % kPiece == kPiece - 1) {
            ctx.save();
            for (RecordType type : {RecordType::FuelEntry, RecordType::MaintenanceEvent})
                ctx.releaseSaved(type);
        }
    }
    // Later than any save the walk stamps (the clock stands still).
    big->setUpdatedDate(kTestNow.addSecs(1));
    ctx.save();
}

// Shows the vehicle whose row reads `name` in the sidebar, with a click on its row.
bool selectVehicle(QWidget *window, const QString &name)
{
    for (QAbstractItemView *list : window->findChildren<QAbstractItemView *>()) {
        if (list->accessibleName() != QStringLiteral("Vehicles"))
            continue;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data(Qt::AccessibleTextRole).toString().contains(name)
                || index.data(Qt::DisplayRole).toString().contains(name))
                return click(list->viewport(), list->visualRect(index).center());
        }
    }
    return false;
}

TEST(ActionWalk, NoActionKeepsTheWindowsThreadBusyLongerOnALargeStore)
{
    // The app's own files (preferences, store, reminders) under a home of the test's.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("HOME", home.path().toLocal8Bit());
    // A desktop without a session bus: nothing answers a file's reveal or a
    // notification, and no bus is launched for them.
    qputenv("DBUS_SESSION_BUS_ADDRESS", home.filePath(QStringLiteral("no-bus")).prepend(u"unix:path=").toLocal8Bit());
    DefaultsStore::setStandardPath(home.filePath(QStringLiteral("defaults.json")));
    DulvoApp::configure(*qApp);
    Clock::setNow(kTestNow);
    const QString store = ModelContainer::defaultStorePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store).absolutePath()));
    makeStore(store);
    AppSettings(DefaultsStore::standard()).setShowSplashAtLaunch(false);

    DulvoApp app;
    bool ready = false;
    QObject::connect(&app.startupTask(), &StartupTask::finished, [&] { ready = true; });
    app.launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready && app.window().contentView(); }, 120'000));
    // The large vehicle is chosen as the user chooses it; its records were
    // not read ahead as the first listed vehicle's are.
    ASSERT_TRUE(selectVehicle(&app.window(), QStringLiteral("Largest")));

    const double bound = processorTimeBoundMs(150);
    ActionWalk walk(app.window(), [&](const QString &name, const std::function<void()> &act) {
        Heartbeat beat;
        QElapsedTimer took;
        took.start();
        act();
        const double longest = beat.longestStallMs();
        std::printf("  %7.1f ms  %s  (%lld ms in all)\n", longest, qPrintable(name), took.elapsed());
        std::fflush(stdout);
        EXPECT_LE(longest, bound) << qPrintable(name);
    });
    QTemporaryDir saved;
    walk.setSaveFolder(saved.path());
    walk.run();

    EXPECT_TRUE(walk.problems().isEmpty()) << qPrintable(walk.problems().join(u'\n'));
    // Every save was written: the exports and the report were done, not given up.
    EXPECT_FALSE(walk.savedFiles().isEmpty());
    for (const QString &file : walk.savedFiles())
        EXPECT_GT(QFileInfo(file).size(), 0) << qPrintable(file);
    Clock::reset();
}

} // namespace
