// Every file the app writes, written where the system refuses the bytes: on a
// full file system (a small tmpfs, where mounting one is permitted) and past
// the process's file size limit (everywhere). Each writer says the system's
// reason, never "Unknown error", and leaves the file it would replace as it
// was; so does the store opened at launch.

#include "Models/ModelContext.h"
#include "Platform/DefaultsStore.h"
#include "Platform/DesktopNotificationCenter.h"
#include "Platform/PeerTrustStore.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Interchange/FileOutput.h"
#include "Services/Report/VehicleReportRenderer.h"
#include "Views/StoreProblemView.h"
#include "support/StoreFixture.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace dulvo;
using namespace dulvo::test;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A tmpfs of `size` mounted in the test's folder for the test's length,
// where mounting one is permitted here.
class SmallDisk {
public:
    SmallDisk(const QString &at, const QString &size) : m_at(at)
    {
        QDir().mkpath(at);
        m_mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", at}) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute("umount", {m_at});
    }
    bool mounted() const { return m_mounted; }
    QString filePath(const QString &name) const { return QDir(m_at).filePath(name); }
    // Every free block taken by the file "filler".
    void fill() const
    {
        QFile f(filePath("filler"));
        if (!f.open(QIODevice::Append))
            return;
        const QByteArray block(4096, 'f');
        while (f.write(block) == block.size() && f.flush()) {
        }
    }
    void empty() const { QFile::remove(filePath("filler")); }

private:
    QString m_at;
    bool m_mounted = false;
};

// One writer of the app: writes `path` and returns what it tells the user
// (empty when it said nothing, which fails the test). `old` is a file it
// reads as its own.
struct Writer {
    const char *name;
    std::function<QString(const QString &path)> write;
    QByteArray old = "{}";
};

class FullDiskTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        car = Build::vehicle(ctx());
        Build::fuel(*car);
        ctx().save();
    }

    std::vector<Writer> writers()
    {
        const QByteArray bytes(40 * 1024, 'x'); // beyond Qt's write buffer
        const QByteArray small("a short CSV line\n");
        return {
            {"an export", [=](const QString &path) { return reason([&] { FileOutput::write(path, bytes); }); }},
            {"a small export", [=](const QString &path) { return reason([&] { FileOutput::write(path, small); }); }},
            {"a backup",
             [this](const QString &path) {
                 return reason([&] {
                     BackupManager::exportStore(container->path(), path, kTestNow, "1", {});
                 });
             }},
            {"a vehicle report",
             [this](const QString &path) {
                 return reason([&] { VehicleReportRenderer::writePDF(*car, {true, kTestNow}, path); });
             }},
            {"a preference",
             [](const QString &path) {
                 DefaultsStore store(path);
                 QSignalSpy failed(&store, &DefaultsStore::writeFailed);
                 store.setString("settings.defaultCurrency", "EUR");
                 return failed.isEmpty() ? QString() : failed.first().first().toString();
             }},
            {"the reminders",
             [](const QString &path) {
                 DesktopNotificationCenter center(path, QDBusConnection(QStringLiteral("none")));
                 NotificationRequest r;
                 r.identifier = "mot";
                 r.body = QString(200, u'b');
                 r.setTrigger(kTestNow.addDays(3));
                 return center.add(r) ? QString() : center.deliveryProblem();
             },
             R"({"authorization": "authorized", "pending": [], "version": 1})"},
            {"the admitted companions",
             [](const QString &path) {
                 PeerTrustStore trust(path);
                 return trust.remember(QString(64, u'A'), "Phone", kTestNow) ? QString() : trust.writeError();
             },
             "[]"},
        };
    }

    // The message of what `work` threw, or empty.
    static QString reason(const std::function<void()> &work)
    {
        try {
            work();
        } catch (const UserError &e) {
            return e.message();
        }
        return {};
    }

    // Each writer replaces a file already in `folder` while writing fails
    // through `refuse` (made before, undone after).
    void expectEveryWriterSays(const QString &folder, const QString &systemReason,
                               const std::function<void()> &refuse, const std::function<void()> &allow)
    {
        int n = 0;
        for (const Writer &w : writers()) {
            const QString path = QDir(folder).filePath(QStringLiteral("file-%1").arg(n++));
            {
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write(w.old);
            }
            refuse();
            const QString said = w.write(path);
            allow();
            EXPECT_TRUE(said.contains(systemReason)) << w.name << ": " << said.toStdString();
            EXPECT_FALSE(said.contains("Unknown error")) << w.name;
            EXPECT_EQ(readAll(path), w.old) << w.name << ": the old file stays";
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), n) << "no temporary file is left";
    }

    Vehicle *car = nullptr;
};

TEST_F(FullDiskTest, AFullFileSystemIsNamed)
{
    const SmallDisk disk(dir.filePath("small"), "64k");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here; the file size limit test covers the writers";
    expectEveryWriterSays(
        dir.filePath("small"), qt_error_string(ENOSPC), [&] { disk.fill(); }, [&] { disk.empty(); });
}

TEST_F(FullDiskTest, AFileSizeLimitIsNamed)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const QString folder = dir.filePath("limited");
    ASSERT_TRUE(QDir().mkpath(folder));
    expectEveryWriterSays(
        folder, qt_error_string(EFBIG),
        [&] {
            rlimit limit = old;
            limit.rlim_cur = 8; // smaller than anything a writer writes
            setrlimit(RLIMIT_FSIZE, &limit);
        },
        [&] { setrlimit(RLIMIT_FSIZE, &old); });
}

TEST_F(FullDiskTest, AStoreThatCannotGrowAtLaunchSaysWhy)
{
    const QString path = dir.filePath("launch/dulvo.sqlite");
    {
        auto store = ModelContainer::open(path);
        Build::vehicle(store->mainContext());
        store->mainContext().save();
    }
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = 8; // the store's shared-memory file cannot be sized
    setrlimit(RLIMIT_FSIZE, &limit);
    QString said;
    try {
        ModelContainer::open(path);
    } catch (const StoreError &e) {
        said = e.message();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(said.contains(qt_error_string(EFBIG))) << said.toStdString();
    EXPECT_FALSE(said.contains("disk I/O error")) << said.toStdString();
}

// The store says a full disk as every other writer does, with the system's
// reason, both when it is made and when a save finds no room; the window that
// explains a store it cannot open advises making room, not closing programs.
TEST_F(FullDiskTest, TheStoreSaysTheDiskIsFull)
{
    const SmallDisk disk(dir.filePath("small"), "1m");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here";
    const QString systemReason = qt_error_string(ENOSPC);
    auto expectFullDisk = [&](const QString &said) {
        EXPECT_TRUE(said.contains(systemReason)) << said.toStdString();
        EXPECT_FALSE(said.contains("database or disk is full")) << said.toStdString();
    };

    // A save that finds no room.
    {
        auto store = ModelContainer::open(disk.filePath("saved.sqlite"));
        ModelContext &c = store->mainContext();
        Vehicle *saved = Build::vehicle(c);
        c.save();
        disk.fill();
        QString said;
        try {
            for (int i = 0; i < 64; ++i) { // until the file must grow
                Build::maintenance(*saved)->setNotes(QString(50'000, u'n'));
                c.save();
            }
        } catch (const StoreError &e) {
            said = e.message();
        }
        expectFullDisk(said);
    }

    // A new store.
    QString said;
    try {
        ModelContainer::open(disk.filePath("new.sqlite"));
    } catch (const StoreError &e) {
        said = e.message();
    }
    expectFullDisk(said);
    StoreProblemView problem;
    problem.setProblem(said, disk.filePath("new.sqlite"));
    EXPECT_TRUE(problem.advice().contains("disk is full")) << problem.advice().toStdString();
    EXPECT_FALSE(problem.advice().contains("other program")) << problem.advice().toStdString();
}

// A store made on a disk that has filled up since: the launch reads it first,
// and the first read needs room for the store's shared-memory file. The
// message gives the system's reason, not the step that met it
// ("read: No space left on device").
TEST_F(FullDiskTest, AStoreOpenedOnAFullDiskSaysOnlyWhy)
{
    const SmallDisk disk(dir.filePath("small"), "1m");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs is not permitted here";
    const QString path = disk.filePath("dulvo.sqlite");
    {
        auto store = ModelContainer::open(path);
        Build::vehicle(store->mainContext());
        store->mainContext().save();
    }
    ASSERT_FALSE(QFile::exists(path + "-shm")) << "the store closed whole";
    disk.fill();
    QString said;
    try {
        ModelContainer::open(path);
    } catch (const StoreError &e) {
        said = e.message();
    }
    EXPECT_EQ(said.toStdString(),
              QStringLiteral("The store %1 could not be opened: %2").arg(path, qt_error_string(ENOSPC)).toStdString());
}

} // namespace
