// Replays the backup archive fuzz corpus (fuzz/corpus/backup_archive/*)
// through the code the libFuzzer target runs.

#include "../fuzz/backup_archive_target.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(FuzzCorpus, BackupArchive)
{
    // The tests' source folder as the build knows it, whatever the working folder.
    const QDir dir(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../fuzz/corpus/backup_archive"));
    ASSERT_TRUE(dir.exists()) << dir.path().toStdString();
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    EXPECT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray data = f.readAll();
        EXPECT_TRUE(dulvo::fuzz::backupArchive(reinterpret_cast<const uint8_t *>(data.constData()),
                                               size_t(data.size())))
            << name.toStdString();
    }
    // The seeds reach past the reader's refusals.
    QFile full(dir.filePath(QStringLiteral("full.json")));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    EXPECT_EQ(dulvo::BackupArchive::read(full.readAll()).vehicles.size(), 1u);
}
