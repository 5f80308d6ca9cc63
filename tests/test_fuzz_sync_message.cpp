// Replays the sync message fuzz corpus (fuzz/corpus/sync_message/*) through
// the code the libFuzzer target runs.

#include "../fuzz/sync_message_target.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(FuzzCorpus, SyncMessage)
{
    // The tests' source folder as the build knows it, whatever the working folder.
    const QDir dir(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../fuzz/corpus/sync_message"));
    ASSERT_TRUE(dir.exists()) << dir.path().toStdString();
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    EXPECT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray data = f.readAll();
        EXPECT_TRUE(dulvo::fuzz::syncMessage(reinterpret_cast<const uint8_t *>(data.constData()),
                                             size_t(data.size())))
            << name.toStdString();
    }
    // The seeds reach past the reader's refusals.
    QFile full(dir.filePath(QStringLiteral("message_envelope.json")));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const dulvo::SyncDatum d = dulvo::recognizeSyncDatum(full.readAll());
    ASSERT_TRUE(d.envelope) << d.error.toStdString();
    EXPECT_EQ(d.envelope->vehicles.size(), 1u);
}
