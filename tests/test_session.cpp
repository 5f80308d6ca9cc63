// The session that owns the store for the life of the process, and the one
// start-up task that runs after the window is up.

#include "Models/MaintenanceJobCatalog.h"
#include "Platform/DefaultsStore.h"
#include "Services/Maintenance/MaintenanceBackfill.h"
#include "Services/Session/AppSession.h"
#include "Services/Session/StartupTask.h"
#include "support/StoreFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace dulvo::test {
namespace {

// Fixture with a fresh directory per test, holding the standard store file, the defaults file and
// the SQLite store. The session starts without a store; each test that needs one opens it and
// hands it over with adoptStore.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DefaultsStore::setStandardPath(dir.filePath(QStringLiteral("standard.json")));
        defaults = std::make_unique<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
        session = std::make_unique<AppSession>(*defaults);
    }
    QString storePath() const { return dir.filePath(QStringLiteral("dulvo.sqlite")); }

    // Members are destroyed in reverse order: the session goes before the defaults it was given by
    // reference, and the directory goes last.
    QTemporaryDir dir;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppSession> session;
};

TEST_F(SessionTest, StoreOpenedOnAWorkerIsUsedOnTheCallersThread)
{
    QThread *gui = QThread::currentThread();
    std::unique_ptr<ModelContainer> opened;
    // The lambda writes opened on the worker, so this thread may read it only after wait() has
    // returned true. Passing gui is what ties the main context to the caller's thread instead of
    // the worker's.
    QThread *worker = QThread::create([&] { opened = AppSession::openStore(storePath(), gui); });
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->mainContext().thread(), gui);

    QSignalSpy ready(session.get(), &AppSession::storeReady);
    EXPECT_EQ(session->context(), nullptr);
    // Taken before the move, which leaves opened empty; the pointer is then used to show that the
    // very same container was adopted.
    ModelContainer *raw = opened.get();
    session->adoptStore(std::move(opened));
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(session->container(), raw);

    // Coalesced change signals are delivered here, so the context's timers run
    // on this thread.
    QSignalSpy changed(session->context(), &ModelContext::changed);
    Build::vehicle(*session->context());
    session->context()->save();
    // wait() only sees signals that arrive after it is called, so the count covers one that came
    // earlier.
    ASSERT_TRUE(changed.wait(2000) || changed.count() > 0);

    // The store is kept for good: a second one is refused.
    session->adoptStore(ModelContainer::open(dir.filePath(QStringLiteral("other.sqlite"))));
    EXPECT_EQ(session->container(), raw);
    EXPECT_EQ(ready.count(), 1);
}

TEST_F(SessionTest, StartupStepsAreListedInOnePlaceInOrder)
{
    QStringList names;
    for (const StartupTask::Step &step : StartupTask::steps()) {
        names << step.name;
        // Exactly one of the two callables is set per step; both or neither fails.
        EXPECT_NE(bool(step.run), bool(step.runUntilDone)) << step.name.toStdString();
    }
    EXPECT_EQ(names, QStringList({QStringLiteral("maintenance backfill"),
                                  QStringLiteral("ask notification permission"),
                                  QStringLiteral("reschedule compliance reminders"),
                                  QStringLiteral("start companion sync")}));
}

TEST_F(SessionTest, StartupTaskWaitsForTheStoreThenRunsTheBackfillOnce)
{
    StartupTask task(*session);
    QSignalSpy finished(&task, &StartupTask::finished);
    task.start(); // no store yet: nothing runs
    // Runs the event loop briefly, so that anything start() had queued would show up in the count.
    QTest::qWait(10);
    EXPECT_EQ(finished.count(), 0);

    session->adoptStore(ModelContainer::open(storePath()));
    ModelContext &ctx = *session->context();
    Vehicle *car = Build::vehicle(ctx);
    InventoryItem *filter = Build::item(*car, QStringLiteral("Oil filter"));
    MaintenanceEvent *event = Build::maintenance(*car, kTestNow, 39000, QString());
    // The usage ties the part to the event. The backfill is expected to leave that event with at
    // least one job.
    auto *usage = ctx.create<InventoryUsage>(kTestNow, 1, 39000, QString());
    usage->setItem(filter);
    usage->setMaintenanceEvent(event);
    ctx.save();

    task.start();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(task.isFinished());
    EXPECT_FALSE(event->jobs().isEmpty());
    // The marker lands in the defaults the session was built on.
    EXPECT_EQ(defaults->integer(MaintenanceBackfill::markerKey()), MaintenanceBackfill::currentVersion);

    task.start(); // once only
    QTest::qWait(10);
    EXPECT_EQ(finished.count(), 1);
}

} // namespace
} // namespace dulvo::test
