// A store that cannot be opened, met as the user meets it: the main window
// shows why, the file's path, Retry, Open Folder and Quit (never an empty
// window, with the splash or without), the file stays as it was, and Retry
// opens it once the cause is gone. A store another program holds is waited
// for with a message on the splash.

#include "Controllers/SplashController.h"
#include "Controllers/StartupSequence.h"
#include "Controllers/StoreProblemController.h"
#include "Models/ModelContext.h"
#include "Platform/DefaultsStore.h"
#include "Services/Session/AppSession.h"
#include "Services/Session/SplashState.h"
#include "Services/Settings/AppSettings.h"
#include "Views/MainWindow.h"
#include "Views/StoreProblemView.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>
#include <thread>

using namespace dulvo;
using dulvo::test::Build;

namespace {

// Hashes the file's bytes without going through SQLite, so taking the digest cannot change the
// file. A file that cannot be read gives an empty array, which differs from the hash of an empty
// file.
QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A connection of another program.
struct OtherProgram {
    // A separate SQLite connection in the same process; its locks hold back the application's
    // connection as another program's would.
    explicit OtherProgram(const QString &path) { sqlite3_open(path.toUtf8().constData(), &db); }
    // Closing releases the locks. A temporary such as OtherProgram(p).exec(...) is closed at the
    // end of its statement and leaves nothing held.
    ~OtherProgram() { sqlite3_close(db); }
    int exec(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    sqlite3 *db = nullptr;
};

// Puts all records on one vehicle, then saves and closes the store, so the caller may alter the
// file afterwards.
void makeStore(const QString &path, int records)
{
    auto c = ModelContainer::open(path);
    Vehicle *v = Build::vehicle(c->mainContext());
    for (int i = 0; i < records; ++i)
        Build::maintenance(*v);
    c->mainContext().save();
}

// A file nobody may write to. File modes do not hold back the superuser, so
// then the file is made immutable instead.
bool setWritable(const QString &path, bool writable)
{
    if (::geteuid() != 0)
        return QFile::setPermissions(path, writable ? QFile::ReadOwner | QFile::WriteOwner : QFile::ReadOwner);
    // Read access is enough for the flag calls, and it still works while the file is immutable.
    const int fd = ::open(path.toUtf8().constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The flags are read first and a single bit is changed, so the file's other attributes
    // survive. If reading fails, nothing is set and the result is false, as on a file system
    // without such flags.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = writable ? (flags & ~FS_IMMUTABLE_FL) : (flags | FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// Takes over the opening of file URLs for as long as it lives, so a click is recorded and no file
// manager starts. The handler is called by its slot name, which is why the class needs Q_OBJECT.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// The application as DulvoApp puts it together, over a store at `path`.
class Launch {
public:
    // Members are built in the order they are declared: the window needs the session's parts, and
    // the problem controller needs the sequence, the state and the window.
    Launch(const QString &path, bool splash, int maxLockWaitMs)
        : session(DefaultsStore::standard()),
          window(session.appState(), session.settings(), session.errors(), nullptr),
          controller([path, maxLockWaitMs](const ModelContainer::OpenOptions &given) {
              // The options given by the sequence are kept and just the lock wait is replaced, so
              // each test decides how soon a held store counts as a failure.
              ModelContainer::OpenOptions options = given;
              options.maxLockWaitMs = maxLockWaitMs;
              return ModelContainer::open(path, options);
          }),
          problems(controller.sequence(), controller.state(), window, path, [this] { ++quits; })
    {
        // Must be set before applicationWillFinishLaunching, where the splash is decided on.
        DefaultsStore::standard().setBool(SettingsKey::showSplashAtLaunch, splash);
        // A store that opens goes from the sequence to the session, whose storeReady then makes
        // the window show its content.
        controller.sequence().setStoreHandover(
            [this](std::unique_ptr<ModelContainer> store) { session.adoptStore(std::move(store)); });
        QObject::connect(&session, &AppSession::storeReady, &window,
                         [this](ModelContainer *c) { window.showContent(*c); });
        QObject::connect(&controller.state(), &SplashState::changed, [this] {
            // Repeated texts are dropped, so neighbours in the list are different stages and a
            // test can check what came directly before or after one.
            if (stages.isEmpty() || stages.back() != controller.state().stage())
                stages << controller.state().stage();
        });
        // The splash comes first, then the main window, and the sequence starts last, when both
        // can already show its outcome.
        controller.applicationWillFinishLaunching();
        window.show();
        controller.applicationDidFinishLaunching();
    }

    // Returns the page only while it is the current one and visible; a page that merely exists
    // gives null, so waiting on it means waiting until the user can see it.
    StoreProblemView *problem() const
    {
        auto *root = qobject_cast<QStackedWidget *>(window.centralWidget());
        StoreProblemView *view = window.storeProblemView();
        return view && root && root->currentWidget() == view && view->isVisible() ? view : nullptr;
    }

    AppSession session;
    MainWindow window;
    SplashController controller;
    StoreProblemController problems;
    QStringList stages;
    int quits = 0;
};

class StoreProblemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Keeps the preferences in the temporary directory, so the tests leave the user's own
        // settings alone.
        DefaultsStore::setStandardPath(dir.filePath("defaults.json"));
        // The folder does not exist yet; each test creates it before writing the file.
        path = dir.filePath("Dulvo/dulvo.sqlite");
    }
    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(StoreProblemTest, AStoreThatCannotBeOpenedIsExplainedUntouchedAndRetried)
{
    // Shared by the two lambdas of the locked case: one opens the connection and the other, run
    // after the launch, lets it go.
    std::unique_ptr<OtherProgram> holder;
    // Each case makes the file unusable, names a part of the expected reason, and removes the
    // cause again before the retry.
    const struct {
        const char *name;
        bool splash;
        std::function<void(const QString &)> spoil;
        const char *reason;
        std::function<void(const QString &)> mend;
    } cases[] = {
        {"not a database", true,
         [](const QString &p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // Filled with one letter, the file lacks the header of an SQLite database. The cure
             // is to delete it, so the retry starts with a new store.
             f.write(QByteArray(8192, 'x'));
         },
         "not a Dulvo store or is damaged", [](const QString &p) { QFile::remove(p); }},
        {"damaged", false,
         [](const QString &p) {
             // 300 records make the file long enough that halving it loses pages while the header
             // at its start remains.
             makeStore(p, 300);
             QFile::copy(p, p + ".good");
             QFile f(p);
             f.resize(f.size() / 2);
         },
         "damaged",
         [](const QString &p) {
             QFile::remove(p);
             // QFile::rename does not overwrite, so the damaged file has to be removed first.
             QFile::rename(p + ".good", p);
         }},
        {"newer format", true,
         [](const QString &p) {
             makeStore(p, 2);
             // The format number is kept in user_version; 9 is beyond what the application
             // accepts, and the mend puts back 1.
             OtherProgram(p).exec("PRAGMA user_version=9");
         },
         "newer version of Dulvo", [](const QString &p) { OtherProgram(p).exec("PRAGMA user_version=1"); }},
        {"read-only", false,
         [](const QString &p) {
             makeStore(p, 2);
             ASSERT_TRUE(setWritable(p, false));
         },
         "read-only", [](const QString &p) { ASSERT_TRUE(setWritable(p, true)); }},
        {"locked by another program", true,
         [&holder](const QString &p) {
             makeStore(p, 2);
             holder = std::make_unique<OtherProgram>(p);
             // In WAL mode BEGIN EXCLUSIVE alone still admits readers, so the exclusive locking
             // mode is set first to shut them out as well.
             ASSERT_EQ(holder->exec("PRAGMA locking_mode=EXCLUSIVE"), SQLITE_OK);
             ASSERT_EQ(holder->exec("BEGIN EXCLUSIVE"), SQLITE_OK);
             ASSERT_EQ(holder->exec("UPDATE Vehicle SET model = 'held'"), SQLITE_OK);
         },
         "another program is using the store",
         [&holder](const QString &) {
             holder->exec("ROLLBACK");
             // In exclusive locking mode the end of the transaction does not give up the file
             // lock; closing the connection does.
             holder.reset();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        c.spoil(path);
        // Taken after the spoiling, so it is the unusable file that must stay as it is.
        const QByteArray before = digest(path);

        Launch app(path, c.splash, 1500);
        EXPECT_EQ(app.controller.didShowSplash(), c.splash);
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.problem() != nullptr; }, 20000));
        StoreProblemView *view = app.problem();
        EXPECT_TRUE(view->reason().contains(QString::fromLatin1(c.reason))) << view->reason().toStdString();
        EXPECT_EQ(view->path(), path);
        EXPECT_EQ(app.window.contentView(), nullptr);
        EXPECT_TRUE(view->retryButton()->isEnabled());
        EXPECT_EQ(digest(path), before) << "the file is never changed";

        c.mend(path);
        ASSERT_TRUE(test::click(view->retryButton()));
        // Checked before the event loop runs again, while the retry is still under way.
        EXPECT_FALSE(view->retryButton()->isEnabled()) << "one retry at a time";
        // From here on the page may be deleted, so the view pointer is not used again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.window.contentView() != nullptr; }, 20000));
        EXPECT_NE(app.session.container(), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return app.window.storeProblemView() == nullptr; }, 2000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return app.controller.window() == nullptr; }, 5000))
            << "the splash is gone";

        // The next case uses the same path, and SQLite would take a leftover -wal file as
        // belonging to the new database.
        QFile::remove(path);
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
    }
}

TEST_F(StoreProblemTest, OpenFolderShowsTheStoresFolderAndQuitQuits)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The inner scope closes the file, so its bytes are on disk before the launch reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a store");
    }
    Launch app(path, false, 1500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.problem() != nullptr; }, 20000));
    // The platform's button order: Retry accepts, Quit rejects, Open Folder acts.
    auto *box = qobject_cast<QDialogButtonBox *>(app.problem()->retryButton()->parentWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttonRole(app.problem()->retryButton()), QDialogButtonBox::AcceptRole);
    EXPECT_EQ(box->buttonRole(app.problem()->quitButton()), QDialogButtonBox::RejectRole);
    EXPECT_EQ(box->buttonRole(app.problem()->openFolderButton()), QDialogButtonBox::ActionRole);
    UrlCatcher urls;
    ASSERT_TRUE(test::click(app.problem()->openFolderButton()));
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.front(), QUrl::fromLocalFile(QFileInfo(path).absolutePath()));

    // A second failure shows its own reason on the same page.
    ASSERT_TRUE(test::click(app.problem()->retryButton()));
    // The page is already up from the first failure, so its presence proves nothing; the button
    // becoming enabled again marks the end of the retry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.problem() && app.problem()->retryButton()->isEnabled(); }, 20000));
    EXPECT_TRUE(app.problem()->reason().contains("not a Dulvo store"));

    ASSERT_TRUE(test::click(app.problem()->quitButton()));
    // Quit reaches the callback given to the controller, which counts here and does not end the
    // test program.
    EXPECT_EQ(app.quits, 1);
    EXPECT_EQ(digest(path), QCryptographicHash::hash("not a store", QCryptographicHash::Sha256));
}

TEST_F(StoreProblemTest, AStoreHeldByAnotherProgramIsWaitedForOnTheSplash)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    makeStore(path, 3);
    auto holder = std::make_unique<OtherProgram>(path);
    ASSERT_EQ(holder->exec("PRAGMA locking_mode=EXCLUSIVE"), SQLITE_OK);
    ASSERT_EQ(holder->exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    ASSERT_EQ(holder->exec("UPDATE Vehicle SET model = 'held'"), SQLITE_OK);

    // The wait of 20 s is far longer than the lock is held, so the opening must succeed by waiting
    // and not end on the problem page.
    Launch app(path, true, 20000);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app.controller.state().stage() == StartupSequence::lockWaitText(); }, 10000));
    EXPECT_NE(app.controller.window(), nullptr) << "the splash stays up while it waits";
    EXPECT_EQ(app.window.contentView(), nullptr);

    // The other program lets go: opening goes on where it stood.
    holder->exec("COMMIT");
    // COMMIT writes the change, but only closing the connection frees the lock.
    holder.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.window.contentView() != nullptr; }, 20000));
    EXPECT_EQ(app.window.storeProblemView(), nullptr);
    const qsizetype waited = app.stages.indexOf(StartupSequence::lockWaitText());
    // indexOf gives -1 for a missing text; at least 1 also makes the look at the entry before it
    // valid.
    ASSERT_GE(waited, 1);
    EXPECT_EQ(app.stages[waited - 1], QStringLiteral("Preparing database…"));
    // The next stage follows directly, without "Preparing database…" again: the opening was not
    // restarted.
    EXPECT_EQ(app.stages[waited + 1], QStringLiteral("Loading vehicles…"));
    // The value committed by the other connection is there, so the store was read after the lock
    // was released.
    EXPECT_EQ(app.session.container()->mainContext().fetch<Vehicle>().front()->model(), "held");
}

#include "test_gui_store_problem.moc"
