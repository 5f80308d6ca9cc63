// One running copy per user, checked with real second processes: a second
// start hands over to the first and exits; a lock left by a killed copy does
// not block the next start.

#include "Platform/SingleInstance.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

using namespace dulvo;

namespace {

constexpr int kHandedOver = 3, kPrimary = 4, kFailed = 5;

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
                                                       : kFailed);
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

TEST(SingleInstanceTest, ALockLeftByACrashDoesNotBlockTheNextStart)
{
    QTemporaryDir dir;
    EXPECT_EQ(runSecondStart(dir.path(), "crash"), -1) << "the first copy was killed";
    ASSERT_TRUE(QFile::exists(dir.filePath("dulvo.lock"))) << "it left its lock behind";

    SingleInstance next(dir.path());
    EXPECT_EQ(next.start(), SingleInstance::Role::Primary);
    EXPECT_EQ(runSecondStart(dir.path(), "plain"), kHandedOver);
}
