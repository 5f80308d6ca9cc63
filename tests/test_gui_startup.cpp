// The start of the application: the start-up sequence behind the splash,
// its stages and pauses against a clock the test moves, and the splash
// window and view.

#include "Controllers/SplashController.h"
#include "Controllers/StartupSequence.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Session/SplashState.h"
#include "Services/Settings/AppSettings.h"
#include "Views/SplashView.h"
#include "support/ShellFixture.h"
#include "support/WidgetSupport.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace dulvo;
using namespace dulvo::test;
using namespace Qt::StringLiterals;

namespace {

// Pauses that run only when the test says so, against a clock it moves.
class FakeStartupTimer : public StartupTimer {
public:
    // Milliseconds. Running a pause moves it forward, and a test may also write to it directly to
    // make the clock disagree with the pauses.
    qint64 now = 0;

    qint64 elapsedMs() const override { return now; }
    void singleShot(qint64 ms, QObject *context, std::function<void()> fn) override
    {
        // The due time is fixed at scheduling, so a 150 ms pause asked for at 120 is due at 270
        // whatever happens to the clock later. The sequence number keeps pauses with equal due
        // times in the order they were asked for.
        m_pending.push_back({now + ms, m_seq++, context, std::move(fn)});
    }
    // Runs the one pause that is due first and returns false when none is left.
    bool runNext()
    {
        if (m_pending.empty())
            return false;
        auto next = std::min_element(m_pending.begin(), m_pending.end(), [](auto &a, auto &b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        // The entry is moved out and erased before its function runs, because that function may
        // schedule the next pause, and the push_back would invalidate the iterator.
        Pending p = std::move(*next);
        m_pending.erase(next);
        // The clock jumps to the due time but does not go back: a pause due at 120 that runs when
        // the clock reads 400 leaves it at 400.
        now = std::max(now, p.due);
        // The QPointer is null once the context object is destroyed, and the function is then
        // dropped. The result is still true, so runAll goes on with the rest.
        if (p.context)
            p.fn();
        return true;
    }
    void runAll()
    {
        // Pauses scheduled by the functions themselves are run too, so a single call takes a chain
        // of pauses to its end.
        while (runNext()) {
        }
    }

private:
    struct Pending {
        qint64 due;
        int seq;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    // Kept in order of scheduling; runNext searches for the earliest entry each time.
    std::vector<Pending> m_pending;
    int m_seq = 0;
};

// One line of the splash's log: the fake clock's reading in milliseconds and the state's values at
// that moment.
struct Shown {
    qint64 at;
    QString stage;
    double progress;
    qint64 files;
};

// A store file with some vehicles and maintenance records.
QString makeStore(const QTemporaryDir &dir, int vehicles, int maintenance)
{
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    auto container = ModelContainer::open(path);
    ModelContext &ctx = container->mainContext();
    Vehicle *first = nullptr;
    for (int i = 0; i < vehicles; ++i) {
        auto *v = ctx.create<Vehicle>();
        if (!first)
            first = v;
    }
    // The maintenance records all go to the first vehicle, so asking for any needs at least one
    // vehicle.
    for (int i = 0; i < maintenance; ++i)
        first->appendMaintenanceEvent(ctx.create<MaintenanceEvent>());
    // Saved before the container is closed on return, since the sequence under test opens the file
    // afresh and sees just what was written.
    ctx.save();
    return path;
}

class StartupSequenceTest : public ::testing::Test {
protected:
    // Runs the whole sequence and returns what the splash showed, one entry
    // per stage text as it stood when the next stage came.
    std::vector<Shown> run(StartupSequence::StoreOpener opener, bool splashShown)
    {
        StartupSequence seq(state, timer, std::move(opener));
        seq.setSplashShown(splashShown);
        std::vector<Shown> shown;
        QObject::connect(&state, &SplashState::changed, [&] {
            Shown s{timer.now, state.stage(), state.progress(), state.filesAnalyzed()};
            // A stage's entry holds what was shown when it came up.
            if (!shown.empty() && shown.back().stage == s.stage) {
                // Changes at the same clock reading update the entry; later ones under the same
                // text are left out. With 3 vehicles "Loading vehicles…" therefore keeps the 0
                // files it had at 120, although the count becomes 3 before the next stage.
                if (shown.back().at == s.at)
                    shown.back() = s;
            } else
                shown.push_back(s);
        });
        // The store moves into the fixture, so it outlives the local sequence and the test can
        // still query it after run returns.
        seq.setStoreHandover([&](std::unique_ptr<ModelContainer> store) {
            publishedAt = timer.now;
            published = std::move(store);
        });
        QObject::connect(&seq, &StartupSequence::fadeRequested, [&] { fadeAt = timer.now; });
        QObject::connect(&seq, &StartupSequence::finished, [&](bool ok) {
            finishedAt = timer.now;
            succeeded = ok;
        });
        // Everything is connected before the start, so signals sent from within start are recorded
        // as well.
        seq.start();
        timer.runAll();
        return shown;
    }

    // Declared before the published store, so it is destroyed after it: the store closes before
    // its directory is removed.
    QTemporaryDir dir;
    SplashState state;
    FakeStartupTimer timer;
    std::unique_ptr<ModelContainer> published; // what the sequence handed over
    // Written by the opener on the thread it runs on, and read by the test after the sequence has
    // finished.
    QThread *openedOn = nullptr;
    // -1 means the event never came.
    qint64 publishedAt = -1, fadeAt = -1, finishedAt = -1;
    bool succeeded = false;
};

} // namespace

// ---------------------------------------------------------------------------
// Start-up sequence

TEST_F(StartupSequenceTest, ShowsEveryStageInOrderAndPublishesTheStoreAfterTheMinimumDisplay)
{
    const QString path = makeStore(dir, 3, 12);
    EXPECT_EQ(state.stage(), QStringLiteral("Starting DULVO…"));
    const auto shown = run([path] { return ModelContainer::open(path); }, true);

    // The times add up from the pauses: 120 first, 150 after the vehicles (270), 130 after each of
    // the five kinds (400 up to 920), then 180 to reach 1100. Progress rises by 0.09 per kind,
    // from 0.49 to 0.85. The count 15 is 3 vehicles plus 12 maintenance records.
    const std::vector<Shown> expected = {
        {120, "Preparing database…", 0.1, 0},
        {120, "Loading vehicles…", 0.3, 0},
        {270, "Analyzing 12 maintenance events…", 0.49, 15},
        {400, "Analyzing 0 fuel entries…", 0.58, 15},
        {530, "Analyzing 0 inventory parts…", 0.67, 15},
        {660, "Analyzing 0 compliance records…", 0.76, 15},
        {790, "Analyzing 0 diagnostic readings…", 0.85, 15},
        {920, "Preparing interface…", 0.92, 15},
        {1100, "Ready", 1.0, 15},
    };
    // Fatal on a mismatch, because the loop below indexes both lists by the expected size.
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[i].at, expected[i].at) << i;
        EXPECT_EQ(shown[i].stage, expected[i].stage) << i;
        EXPECT_NEAR(shown[i].progress, expected[i].progress, 1e-12) << i;
        EXPECT_EQ(shown[i].files, expected[i].files) << i;
    }
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->mainContext().fetchCount<Vehicle>(), 3);
    // A QObject belongs to one thread, so the context must have been moved to the receiving thread
    // by the time it is handed over.
    EXPECT_EQ(published->mainContext().thread(), QThread::currentThread());
    EXPECT_EQ(publishedAt, 1100);
    // The pauses alone already last as long as the minimum display, so the fade needs no extra
    // wait.
    EXPECT_EQ(fadeAt, 1100);
    EXPECT_EQ(finishedAt, 1100);
    EXPECT_TRUE(succeeded);
}

TEST_F(StartupSequenceTest, VehiclesAreCountedBeforeTheFirstKind)
{
    // The vehicle count shows while the first kind is being announced.
    const QString path = makeStore(dir, 3, 12);
    // The sequence is driven by hand here because run keeps one entry per stage text, which would
    // hide the count of 3.
    StartupSequence seq(state, timer, [path] { return ModelContainer::open(path); });
    std::vector<std::pair<qint64, QString>> filesWithStage;
    QObject::connect(&state, &SplashState::changed,
                     [&] { filesWithStage.emplace_back(state.filesAnalyzed(), state.stage()); });
    seq.start();
    timer.runAll();
    // Looks for the first change with exactly 3 files; the count after it would already include
    // the 12 records.
    const auto three = std::find_if(filesWithStage.begin(), filesWithStage.end(),
                                    [](auto &p) { return p.first == 3; });
    ASSERT_NE(three, filesWithStage.end());
    EXPECT_EQ(three->second, QStringLiteral("Loading vehicles…"));
}

TEST_F(StartupSequenceTest, WithoutASplashNothingFadesButTheStoreStillWaitsForThePauses)
{
    const QString path = makeStore(dir, 0, 0);
    const auto shown = run([path] { return ModelContainer::open(path); }, false);
    QStringList stages;
    for (const Shown &s : shown)
        stages << s.stage;
    // A kind without records still gets its stage and its pause, so an empty store takes the same
    // 1100 ms.
    EXPECT_TRUE(stages.contains(QStringLiteral("Analyzing 0 maintenance events…")));
    EXPECT_TRUE(stages.contains(QStringLiteral("Analyzing 0 diagnostic readings…")));
    EXPECT_EQ(state.filesAnalyzed(), 0);
    EXPECT_EQ(publishedAt, 1100);
    EXPECT_EQ(fadeAt, -1);
    EXPECT_EQ(finishedAt, 1100);
}

TEST_F(StartupSequenceTest, AStoreThatCannotBeOpenedShowsFailedForAMomentAndPublishesNothing)
{
    // The return type is spelled out because a lambda that only throws would be deduced as void
    // and not fit the opener.
    const auto shown = run([]() -> std::unique_ptr<ModelContainer> {
        throw StoreError("disk I/O error");
    }, true);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].stage, QStringLiteral("Preparing database…"));
    // The exception's own message follows the prefix unchanged.
    EXPECT_EQ(shown[1].stage, QStringLiteral("Failed: disk I/O error"));
    EXPECT_EQ(shown[1].at, 120);
    EXPECT_DOUBLE_EQ(shown[1].progress, 1.0);
    EXPECT_EQ(published, nullptr);
    EXPECT_EQ(publishedAt, -1);
    // 1.5 s of "Failed: " (already past the minimum display), then the fade.
    EXPECT_EQ(fadeAt, 1620);
    EXPECT_EQ(finishedAt, 1620);
    EXPECT_FALSE(succeeded);
}

TEST_F(StartupSequenceTest, TheFadeNeverComesBeforeTheMinimumDisplay)
{
    // A clock that already reads later than the pauses (a slow store open)
    // fades at once; one that reads earlier waits for the rest.
    const QString path = makeStore(dir, 1, 0);
    // The opener turns the clock back by 400, so the pauses that end at 1100 elsewhere end at 700
    // here. The store is ready then, but the fade has to wait until the clock reaches the minimum.
    StartupSequence seq(state, timer, [&, path] {
        timer.now -= 400; // the pauses ran faster than the wall clock
        return ModelContainer::open(path);
    });
    seq.setSplashShown(true);
    QObject::connect(&seq, &StartupSequence::fadeRequested, [&] { fadeAt = timer.now; });
    QObject::connect(&seq, &StartupSequence::storeReady, [&] { publishedAt = timer.now; });
    seq.start();
    timer.runAll();
    EXPECT_EQ(publishedAt, 700);
    EXPECT_EQ(fadeAt, StartupSequence::kMinimumDisplayMs);
}

TEST_F(StartupSequenceTest, TheStoreOpensOffTheGuiThreadAndItsContextComesBack)
{
    const QString path = makeStore(dir, 2, 0);
    // With real pauses nothing advances by hand: qWaitFor has to run the event loop until the
    // sequence is finished.
    SystemStartupTimer realTimer;
    StartupSequence seq(state, realTimer, [this, path] {
        openedOn = QThread::currentThread();
        return ModelContainer::open(path);
    });
    seq.setStoreHandover([&](std::unique_ptr<ModelContainer> store) { published = std::move(store); });
    int repaints = 0;
    QObject::connect(&state, &SplashState::changed, [&] { ++repaints; });
    seq.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seq.isFinished(); }, 10000));
    ASSERT_NE(published, nullptr);
    EXPECT_NE(openedOn, QThread::currentThread());
    ModelContext &ctx = published->mainContext();
    EXPECT_EQ(ctx.thread(), QThread::currentThread());
    // A lower bound is enough; it shows that changes arrived one by one and not as a single final
    // one.
    EXPECT_GT(repaints, 5);
    // The context works from here: its change signals come on this thread.
    int changes = 0;
    // Connected after loading, so it counts the one save below.
    QObject::connect(&ctx, &ModelContext::saved, [&] { ++changes; });
    ctx.create<Vehicle>();
    ctx.save();
    EXPECT_EQ(changes, 1);
    // Two vehicles from the file plus the one just created.
    EXPECT_EQ(ctx.fetchCount<Vehicle>(), 3);
}

// ---------------------------------------------------------------------------
// Splash window and view

TEST_F(ShellFixture, SplashWindowFollowsThePreferenceAndFadesAway)
{
    for (bool show : {false, true}) {
        DefaultsStore::standard().setBool(SettingsKey::showSplashAtLaunch, show);
        // The controller takes ownership; the raw pointer stays usable for driving the pauses as
        // long as the controller lives.
        auto *timer = new FakeStartupTimer;
        const QString path = dir.filePath(QStringLiteral("s%1.sqlite").arg(show));
        SplashController splash(std::unique_ptr<StartupTimer>(timer),
                                [path] { return ModelContainer::open(path); });
        // The window must exist after this first call, before the second one sets the sequence
        // going.
        splash.applicationWillFinishLaunching();
        EXPECT_EQ(splash.didShowSplash(), show);
        EXPECT_EQ(splash.window() != nullptr, show);
        if (show) {
            EXPECT_EQ(splash.window()->size(), QSize(720, 480));
            EXPECT_TRUE(splash.window()->windowFlags() & Qt::FramelessWindowHint);
            EXPECT_TRUE(splash.window()->windowFlags() & Qt::WindowStaysOnTopHint);
        }
        splash.applicationDidFinishLaunching();
        // Pauses are run again at each poll, since new ones may be scheduled while the event loop
        // turns.
        ASSERT_TRUE(waitFor([&] { timer->runAll(); return splash.sequence().isFinished(); }));
        // No handover is set, so the sequence itself still holds the store.
        EXPECT_NE(splash.sequence().store(), nullptr);
        // The fade takes 0.4 s, then the window is gone.
        ASSERT_TRUE(waitFor([&] { return splash.window() == nullptr; }));
    }
}

TEST_F(ShellFixture, SplashPreferenceThatIsNotABoolCountsAsOn)
{
    // The text reads as a refusal but has the wrong type, so it is ignored and the splash shows.
    DefaultsStore::standard().setString(SettingsKey::showSplashAtLaunch, QStringLiteral("NO"));
    // The opener may return null because the launch stops before the sequence is started.
    SplashController splash(std::make_unique<FakeStartupTimer>(), [] { return nullptr; });
    splash.applicationWillFinishLaunching();
    EXPECT_TRUE(splash.didShowSplash());
}

TEST(SplashGeometry, CentredOnTheScreenOrOnTheFallbackFrame)
{
    // Half of the space left over on each axis: (1920 - 720) / 2 = 600 and (1080 - 480) / 2 = 300.
    EXPECT_EQ(SplashController::splashFrame(QRect(0, 0, 1920, 1080)), QRect(600, 300, 720, 480));
    // An empty screen rectangle gives the position that centring in a 1440 by 900 frame would
    // give.
    EXPECT_EQ(SplashController::splashFrame(QRect()), QRect(360, 210, 720, 480));
}

TEST_F(ShellFixture, SplashViewTexts)
{
    // The bar keeps a width of 3 at zero progress, so it stays visible.
    EXPECT_EQ(SplashView::fillWidth(0.0, 648), 3.0);
    EXPECT_EQ(SplashView::fillWidth(1.0, 648), 648.0);
    EXPECT_EQ(SplashView::countText(0), QStringLiteral("0 files analyzed"));
    EXPECT_EQ(SplashView::countText(12345), QStringLiteral("12345 files analyzed"));
    // Checked before a version is set: the application version is process-wide and stays set
    // afterwards.
    EXPECT_EQ(SplashView::versionText(), QStringLiteral("v0.0"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    EXPECT_EQ(SplashView::versionText(), QStringLiteral("v1.2.3"));

    // A stage too long for its row is shortened in the middle, on one line.
    SplashState state;
    SplashView view(state, 18, QSize(720, 480));
    // 8 + 300 + 8 = 316 characters, with recognisable text at both ends to show that the cut falls
    // in the middle.
    const QString longStage = QStringLiteral("Failed: ") + QString(300, QLatin1Char('x')) +
                              QStringLiteral(" the end");
    state.setStage(longStage);
    const QString drawn = view.displayedStage(720);
    EXPECT_LT(drawn.size(), longStage.size());
    EXPECT_TRUE(drawn.startsWith(QStringLiteral("Failed: ")));
    EXPECT_TRUE(drawn.endsWith(QStringLiteral("the end")));
    EXPECT_TRUE(drawn.contains(QChar(0x2026)));
    state.setStage(QStringLiteral("Ready"));
    EXPECT_EQ(view.displayedStage(720), QStringLiteral("Ready"));

    // The bar eases towards a new value.
    state.setProgress(1.0);
    // Read before the event loop has run, so the animation cannot have arrived yet. It must later
    // end on exactly 1.0, not just near it.
    EXPECT_LT(view.displayedProgress(), 1.0);
    ASSERT_TRUE(waitFor([&] { return view.displayedProgress() == 1.0; }));
}
