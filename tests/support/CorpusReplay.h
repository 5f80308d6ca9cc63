#pragma once

// Replays a fuzz corpus (fuzz/corpus/<target>/*) through the same entry
// function its libFuzzer target runs, so every input that once found a fault
// keeps being checked in the ordinary build. Each file must pass.

#include "support/SourceDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace dulvo::test {

// The corpora live in fuzz/corpus of the source tree.
inline QDir corpusDir(const char *target)
{
    return QDir(sourceDir().filePath(QStringLiteral("fuzz/corpus/")) + QLatin1String(target));
}

// One seed of a corpus, for checks on what a seed reaches; empty when it cannot be read.
inline QByteArray corpusFile(const char *target, const QString &name)
{
    QFile f(corpusDir(target).filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void replayCorpus(const char *target, bool (*run)(const uint8_t *, size_t))
{
    const QDir dir = corpusDir(target);
    ASSERT_TRUE(dir.exists()) << dir.path().toStdString();
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    EXPECT_FALSE(files.isEmpty());
    QElapsedTimer clock;
    clock.start();
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray data = f.readAll();
        EXPECT_TRUE(run(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size())))
            << target << "/" << name.toStdString();
    }
    // How fast the target runs, for whoever tunes it; nothing is checked.
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("[   rate   ] %s: %lld inputs in %.3f s, %.0f inputs/s\n", target, static_cast<long long>(files.size()),
                seconds, seconds > 0 ? double(files.size()) / seconds : 0.0);
}

} // namespace dulvo::test
