// Replays the inventory import fuzz corpus (fuzz/corpus/inventory_import/*)
// through the same code the libFuzzer target runs, so every input that once
// found a fault keeps being checked in the ordinary build.

#include "../fuzz/inventory_import_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

TEST(FuzzCorpus, InventoryImport)
{
    // This file lives in tests/, the corpus beside it in fuzz/corpus. The
    // compiler may have recorded this file's path relative to the build
    // folder, so it is tried from the working folder and its parents.
    const QString relative = QFileInfo(QStringLiteral(__FILE__)).path() + QStringLiteral("/../fuzz/corpus/inventory_import");
    QDir dir(relative);
    for (const char *up : {".", "..", "../.."}) {
        if (dir.exists())
            break;
        dir = QDir(QDir::current().filePath(QLatin1String(up) + QLatin1Char('/') + relative));
    }
    ASSERT_TRUE(dir.exists()) << dir.path().toStdString();
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    EXPECT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray data = f.readAll();
        EXPECT_TRUE(dulvo::fuzz::inventoryImport(reinterpret_cast<const uint8_t *>(data.constData()),
                                                 size_t(data.size())))
            << name.toStdString();
    }
}

} // namespace
