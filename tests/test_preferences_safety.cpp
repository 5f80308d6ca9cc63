// Preferences lose nothing: a write that fails part-way leaves the file and
// the value as they were and says so; a damaged file is moved aside, never
// overwritten; garages that cannot be read are never overwritten before a
// copy of them is kept.

#include "Platform/DefaultsStore.h"
#include "Services/Session/StartupNotices.h"
#include "Services/Settings/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace dulvo;

namespace {

// Runs DefaultsStore, AppSettings and startupNotices on real files in temporary directories and
// makes their writes fail through a size limit on the process. After a failure the tests compare
// the bytes on disk, the value still answered and the signals sent. Damaged files are planted, and
// results read, past the store, so the checks do not lean on the code under test. A file is judged
// when a store is constructed on it, so it must be planted first. A path that cannot be opened
// reads as empty bytes, just like an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the test
// goes on with the failure recorded. QFile's destructor closes the file, so the bytes are written
// out by the time this returns.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// While alive, no file of this process may grow past `bytes`: writes beyond
// fail as they do on a full disk or over a quota.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default this signal ends the process when a write passes the limit. Ignored, the
        // write returns an error instead, which is what the tests need.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Only the soft limit is lowered. A lowered hard limit could not be raised again without
        // privileges, and lift() would fail.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { lift(); }
    // May be called early to let writes succeed in mid-test. The destructor then sets the same old
    // limit once more, which changes nothing.
    void lift() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

} // namespace

TEST(PreferencesSafety, AWriteThatFailsPartWayKeepsFileAndValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    DefaultsStore store(path);
    ASSERT_TRUE(store.setString("settings.defaultCurrency", "EUR"));
    const QByteArray before = readAll(path);
    ASSERT_FALSE(before.isEmpty());

    QSignalSpy failed(&store, &DefaultsStore::writeFailed);
    QSignalSpy changed(&store, &DefaultsStore::valueChanged);
    {
        // The old size plus 8 bytes leaves room to begin a file, while each value below adds at
        // least 400 characters, so a write breaks off part-way rather than at its first byte.
        FileSizeLimit limit(before.size() + 8); // the next file is larger than this
        // First a new key, then one that already has a value: after the failure the first must be
        // absent and the second must be back at EUR.
        EXPECT_FALSE(store.setString("settings.garage.notes", QString(400, u'x')));
        EXPECT_FALSE(store.setString("settings.defaultCurrency", "USD" + QString(400, u'y')));
    }
    EXPECT_EQ(failed.count(), 2);
    EXPECT_FALSE(failed.first().first().toString().isEmpty()) << "the reason is given";
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(readAll(path), before) << "the file on disk is untouched";
    EXPECT_FALSE(store.contains("settings.garage.notes")) << "the failed value is not kept";
    EXPECT_EQ(store.string("settings.defaultCurrency"), "EUR");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"defaults.json"})
        << "no temporary file is left behind";

    // A second store has only the file to go by, so this shows that EUR is on disk and not just in
    // the first store's memory.
    DefaultsStore again(path);
    EXPECT_EQ(again.string("settings.defaultCurrency"), "EUR");
}

TEST(PreferencesSafety, SettingsKeepTheStoredValueWhenAWriteFails)
{
    QTemporaryDir dir;
    DefaultsStore store(dir.filePath("defaults.json"));
    AppSettings settings(store);
    settings.setDefaultCurrency("EUR");
    Garage g;
    g.name = "Kwik Fit";
    settings.setGarages({g});

    QSignalSpy changed(&settings, &AppSettings::settingsChanged);
    {
        // 16 bytes hold less than the key of either setting, so both writes below must fail.
        FileSizeLimit limit(16);
        settings.setDefaultCurrency("USD");
        Garage h;
        h.name = "Second";
        settings.setGarages({g, h});
    }
    EXPECT_EQ(settings.defaultCurrency(), "EUR");
    EXPECT_EQ(settings.garages(), QList<Garage>{g});
    EXPECT_EQ(changed.count(), 2) << "views are told to show the stored values again";
}

TEST(PreferencesSafety, AnUnreadableFileIsMovedAsideAndNeverOverwritten)
{
    // In turn: two closing braces missing; a lone byte E9, which UTF-8 does not allow before a
    // quote; valid JSON that is no object; and a file of no bytes. The last counts as damaged
    // because it exists, unlike the missing file at the end of the test.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"not json", "{\"settings.defaultCurrency\": {\"type\": \"text\", \"value\": \"EUR\""},
        {"not utf-8", "{\"a\": {\"type\": \"text\", \"value\": \"caf\xe9\"}}"},
        {"array at the top", "[1, 2, 3]"},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.json");
        writeAll(path, c.bytes);

        DefaultsStore store(path);
        EXPECT_FALSE(store.movedAsidePath().isEmpty()) << c.name;
        EXPECT_TRUE(store.movedAsidePath().contains("unreadable")) << c.name;
        EXPECT_EQ(readAll(store.movedAsidePath()), c.bytes) << c.name;
        EXPECT_FALSE(store.contains("settings.defaultCurrency")) << c.name;

        // Writing starts a new file; the one put aside stays as it was.
        EXPECT_TRUE(store.setString("settings.defaultCurrency", "USD"));
        EXPECT_EQ(readAll(store.movedAsidePath()), c.bytes) << c.name;

        // A second damaged file a moment later gets a name of its own.
        writeAll(path, c.bytes);
        // Made right after the first, so a name built from a coarse time alone would clash and
        // cost the first copy.
        DefaultsStore second(path);
        EXPECT_NE(second.movedAsidePath(), store.movedAsidePath()) << c.name;
        EXPECT_EQ(readAll(store.movedAsidePath()), c.bytes) << c.name;
        EXPECT_EQ(readAll(second.movedAsidePath()), c.bytes) << c.name;
    }

    QTemporaryDir dir;
    DefaultsStore fresh(dir.filePath("defaults.json"));
    EXPECT_TRUE(fresh.movedAsidePath().isEmpty()) << "a missing file is no damage";
}

TEST(PreferencesSafety, EntriesOfAnUnknownTypeAreWrittenBackAsFound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    writeAll(path, R"({"future.key": {"type": "colour", "value": "#ff0000"},
                      "settings.defaultCurrency": {"type": "text", "value": "EUR"}})");
    DefaultsStore store(path);
    // Setting another key makes the store write its file anew, and the entry it does not
    // understand has to survive that.
    ASSERT_TRUE(store.setBool("settings.showSplashAtLaunch", false));
    DefaultsStore again(path);
    EXPECT_TRUE(readAll(path).contains("\"colour\""));
    EXPECT_EQ(again.string("settings.defaultCurrency"), "EUR");
}

TEST(PreferencesSafety, GaragesThatCannotBeKeptAsideAreNeverOverwritten)
{
    QTemporaryDir dir;
    DefaultsStore store(dir.filePath("defaults.json"));
    // Garages are stored as data, so plain text under their key is there but cannot be read as
    // garages.
    store.setString("settings.garages", "Kwik Fit, High Street " + QString(200, u'x'));
    const QByteArray stored = readAll(store.filePath());
    QSignalSpy failed(&store, &DefaultsStore::writeFailed);
    Garage g;
    g.name = "Added";
    {
        // The copy needs 224 bytes: 22 of text, 200 of filling and two quotes.
        FileSizeLimit limit(64); // the copy cannot be written
        AppSettings settings(store);
        EXPECT_TRUE(settings.garages().isEmpty());
        EXPECT_TRUE(settings.garagesUnsafe());
        EXPECT_TRUE(settings.garagesKeptAside().isEmpty());
        settings.setGarages({g});
        EXPECT_TRUE(settings.garages().isEmpty());
        EXPECT_EQ(readAll(store.filePath()), stored) << "the unreadable value stays";
        EXPECT_GE(failed.count(), 2) << "each refusal is told";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"defaults.json"}) << "no copy cut short";

        // Once the copy can be made, the garages are written.
        limit.lift();
        // The same AppSettings object tries the copy again on this call; no restart is needed.
        settings.setGarages({g});
        EXPECT_EQ(settings.garages(), QList<Garage>{g});
        EXPECT_EQ(readAll(settings.garagesKeptAside()), "\"Kwik Fit, High Street " + QByteArray(200, 'x') + '"');
    }
    EXPECT_EQ(decodeGarages(*DefaultsStore(store.filePath()).data("settings.garages")).garages, QList<Garage>{g});
}

TEST(PreferencesSafety, WhatCouldNotBeReadIsToldOnceWithWhereItWasKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    // The file as a whole is valid JSON, so it stays in place; only the garages entry is bad and
    // gets copied.
    writeAll(path, "{\"settings.garages\": [1, 2]}");
    {
        DefaultsStore store(path);
        AppSettings settings(store);
        const QList<StartupNotice> notices = startupNotices(settings, "The pending reminders could not be read.");
        ASSERT_EQ(notices.size(), 2);
        EXPECT_EQ(notices[0].title, "Garages Not Read");
        EXPECT_TRUE(notices[0].text.endsWith(QDir::toNativeSeparators(settings.garagesKeptAside())));
        EXPECT_EQ(notices[1].text, "The pending reminders could not be read.");
    }
    {
        DefaultsStore store(path);
        EXPECT_TRUE(startupNotices(AppSettings(store), {}).isEmpty()) << "the next start tells nothing";
    }
    writeAll(path, "not json");
    DefaultsStore store(path);
    // Here the whole file was put aside, so there is one notice for it and none for the garages.
    const QList<StartupNotice> notices = startupNotices(AppSettings(store), {});
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].title, "Preferences Reset");
    EXPECT_TRUE(notices[0].text.endsWith(QDir::toNativeSeparators(store.movedAsidePath())));
}
