// One running copy per user, checked with real second processes: a second
// start hands over to the first and exits, or waits for a first that is
// ending and runs; a lock left by a killed copy does not block the next
// start; the app itself, started beside a copy it cannot reach, exits with a
// message instead of running.

#include "Platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace dulvo;

namespace {

constexpr int kHandedOver = 3, kPrimary = 4, kRefused = 5;

// Runs this test program again as "another start" of the app.
int runSecondStart(const QString &folder, const char *mode)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DULVO_SECOND_START_FOLDER", folder);
    env.insert("DULVO_SECOND_START_MODE", QString::fromLatin1(mode));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SecondStart.Run")});
    EXPECT_TRUE(child.waitForStarted(5000));
    // Keep serving the local socket while the child talks to us.
    for (int i = 0; i < 1000 && child.state() != QProcess::NotRunning; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        child.waitForFinished(10);
    }
    return child.exitStatus() == QProcess::CrashExit ? -1 : child.exitCode();
}

} // namespace

// The body of the second process; does nothing in a normal test run.
TEST(SecondStart, Run)
{
    const QString folder = qEnvironmentVariable("DULVO_SECOND_START_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "only runs as a second start";
    SingleInstance instance(folder);
    const SingleInstance::Role role = instance.start();
    if (qEnvironmentVariable("DULVO_SECOND_START_MODE") == "crash" && role == SingleInstance::Role::Primary)
        std::raise(SIGKILL); // dies holding the lock
    std::_Exit(role == SingleInstance::Role::HandedOver ? kHandedOver
               : role == SingleInstance::Role::Primary ? kPrimary
                                                       : kRefused);
}

TEST(SingleInstanceTest, ASecondStartHandsOverAndExits)
{
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_EQ(first.start(), SingleInstance::Role::Primary);
    QSignalSpy activated(&first, &SingleInstance::activationRequested);

    EXPECT_EQ(runSecondStart(dir.path(), "plain"), kHandedOver);
    QCoreApplication::processEvents();
    EXPECT_EQ(activated.count(), 1) << "the running copy is asked to come to the front";

    EXPECT_EQ(runSecondStart(dir.path(), "plain"), kHandedOver);
    QCoreApplication::processEvents();
    EXPECT_EQ(activated.count(), 2);
}

// A start while the running copy is ending (it listens no more; its lock
// goes with it a moment later) waits for it and runs, rather than handing
// over to a copy about to go.
TEST(SingleInstanceTest, AStartWhileTheRunningCopyEndsWaitsForItAndRuns)
{
    QTemporaryDir dir;
    auto first = std::make_unique<SingleInstance>(dir.path());
    ASSERT_EQ(first->start(), SingleInstance::Role::Primary);
    int activated = 0;
    QObject::connect(first.get(), &SingleInstance::activationRequested, [&] { ++activated; });
    first->stopListening();
    QTimer::singleShot(SingleInstance::kWaitForEndingMs / 10, [&] { first.reset(); });

    EXPECT_EQ(runSecondStart(dir.path(), "plain"), kPrimary);
    EXPECT_EQ(activated, 0);
}

TEST(SingleInstanceTest, ALockLeftByACrashDoesNotBlockTheNextStart)
{
    QTemporaryDir dir;
    EXPECT_EQ(runSecondStart(dir.path(), "crash"), -1) << "the first copy was killed";
    ASSERT_TRUE(QFile::exists(dir.filePath("dulvo.lock"))) << "its lock file stays behind, unlocked";

    SingleInstance next(dir.path());
    EXPECT_EQ(next.start(), SingleInstance::Role::Primary);
    EXPECT_EQ(runSecondStart(dir.path(), "plain"), kHandedOver);
}

namespace {

struct AppRun {
    bool exited = false; // by itself, within the time allowed
    int exitCode = -1;
    QString errors;      // what it wrote to stderr
};

// Starts the app with its data, preferences and temp files under `home`
// (its data folder is `home`/data/Dulvo) and TMPDIR `tmp`, and serves this
// process's events while it runs.
AppRun runApp(const QString &home, const QString &tmp)
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("TMPDIR", tmp);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "/no-bus");
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(DULVO_APP), {});
    EXPECT_TRUE(app.waitForStarted(5000));
    AppRun run;
    for (int i = 0; i < 800 && app.state() != QProcess::NotRunning; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        app.waitForFinished(10);
    }
    run.exited = app.state() == QProcess::NotRunning && app.exitStatus() == QProcess::NormalExit;
    if (!run.exited) {
        app.kill();
        app.waitForFinished(5000);
    }
    run.exitCode = app.exitCode();
    run.errors = QString::fromLocal8Bit(app.readAllStandardError());
    return run;
}

} // namespace

TEST(SingleInstanceTest, TheAppExitsWithAMessageWhenItCannotReachTheRunningCopy)
{
    QTemporaryDir home, otherTmp;
    const QString folder = home.filePath("data/Dulvo"); // the app's data folder under that home
    SingleInstance first(folder);
    ASSERT_EQ(first.start(), SingleInstance::Role::Primary);
    QSignalSpy activated(&first, &SingleInstance::activationRequested);
    const QString socketFile = QDir(QDir::tempPath()).filePath(first.serverName());
    ASSERT_TRUE(QFile::exists(socketFile));

    // Reachable: the app hands over and exits.
    AppRun run = runApp(home.path(), QDir::tempPath());
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(activated.count(), 1);

    const struct {
        const char *name;
        std::function<QString()> tmpdir; // prepares the case, gives the app's TMPDIR
    } cases[] = {
        {"started with another TMPDIR", [&] { return otherTmp.path(); }},
        {"socket file removed by a temp cleaner",
         [&] {
             EXPECT_TRUE(QFile::remove(socketFile));
             return QDir::tempPath();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        run = runApp(home.path(), c.tmpdir());
        EXPECT_TRUE(run.exited) << "it must not run beside the first copy";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains("Dulvo is already running")) << run.errors.toStdString();
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath("dulvo.sqlite"))) << "the store was never opened";
    }
    EXPECT_EQ(activated.count(), 1);
}
