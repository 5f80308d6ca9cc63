#pragma once

// Shared ground of the shell's window tests: a preferences file of the
// test's own in a temporary folder, the real clock, and a wait for a
// condition with a bound.

#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace dulvo::test {

inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DefaultsStore::setStandardPath(dir.filePath(QStringLiteral("defaults.json")));
        defaults = std::make_unique<DefaultsStore>(dir.filePath(QStringLiteral("prefs.json")));
        Clock::reset();
    }
    void TearDown() override { QCoreApplication::setApplicationVersion(QString()); }

    QTemporaryDir dir;
    std::unique_ptr<DefaultsStore> defaults;
};

} // namespace dulvo::test
