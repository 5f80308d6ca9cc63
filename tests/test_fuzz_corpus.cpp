// Replays the fuzz corpora (fuzz/corpus/<target>/*) through the same code the
// libFuzzer targets run, so every input that once found a fault keeps being
// checked in the ordinary build.

#include "../fuzz/fuzz_targets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using Target = bool (*)(const uint8_t *, size_t);

QString corpusDir(const char *target)
{
    // This file lives in tests/; the corpora beside it in fuzz/corpus.
    // QT_TESTCASE_SOURCEDIR is absolute; __FILE__ may be relative to the build.
    return QStringLiteral(QT_TESTCASE_SOURCEDIR "/../fuzz/corpus/") + QLatin1String(target);
}

void replay(const char *target, Target run)
{
    const QDir dir(corpusDir(target));
    ASSERT_TRUE(dir.exists()) << dir.path().toStdString();
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    EXPECT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray data = f.readAll();
        EXPECT_TRUE(run(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size())))
            << target << "/" << name.toStdString();
    }
}

TEST(FuzzCorpus, CsvReader) { replay("csv_reader", dulvo::fuzz::csvReader); }
TEST(FuzzCorpus, MaintenanceCsv) { replay("maintenance_csv", dulvo::fuzz::maintenanceCsv); }
TEST(FuzzCorpus, MaintenanceJson) { replay("maintenance_json", dulvo::fuzz::maintenanceJson); }

} // namespace
