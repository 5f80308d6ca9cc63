// Replays the adapter-log fuzz corpus (fuzz/corpus/obd_log/*) through the
// same checks the libFuzzer target runs.

#include "../fuzz/obd_log_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

TEST(FuzzCorpus, ObdLog)
{
    const QDir dir(QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(
        QStringLiteral("../fuzz/corpus/obd_log")));
    ASSERT_TRUE(dir.exists()) << dir.path().toStdString();
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    EXPECT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray data = f.readAll();
        EXPECT_TRUE(dulvo::fuzz::obdLog(reinterpret_cast<const uint8_t *>(data.constData()),
                                        size_t(data.size())))
            << name.toStdString();
    }
}

} // namespace
