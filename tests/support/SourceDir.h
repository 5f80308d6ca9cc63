#pragma once

#include <QDir>

#include <gtest/gtest.h>

namespace dulvo::test {

// The source tree, as CTest hands it to every test. It is not compiled in, so
// a test's object file is the same in every checkout and the compiler cache
// serves them all.
inline QDir sourceDir()
{
    const QString dir = qEnvironmentVariable("DULVO_SOURCE_DIR");
    EXPECT_FALSE(dir.isEmpty()) << "DULVO_SOURCE_DIR is not set; run the tests through ctest";
    return QDir(dir);
}

} // namespace dulvo::test
