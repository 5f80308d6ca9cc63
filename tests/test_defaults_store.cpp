// The typed preferences file itself: values keep their type across a reread,
// doubles come back bit for bit, and a write that cannot complete says so.

#include "Platform/DefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dulvo {
namespace {

class DefaultsStoreTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("defaults.json")); }
    QTemporaryDir dir;
};

TEST_F(DefaultsStoreTest, DoublesComeBackExactlyAndKeepTheirType)
{
    const double values[] = {0.1, -2.5e-10, 1e300, 1.0 / 3.0, 4.9e-324, 42.0,
                             std::numeric_limits<double>::max()};
    {
        DefaultsStore store(path());
        for (std::size_t i = 0; i < std::size(values); ++i)
            EXPECT_TRUE(store.setDouble(QStringLiteral("d%1").arg(i), values[i]));
        store.setInteger(QStringLiteral("whole"), 42);
    }
    DefaultsStore reread(path());
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const QString key = QStringLiteral("d%1").arg(i);
        ASSERT_EQ(reread.typeOf(key), DefaultsStore::Type::Double) << i;
        const std::optional<double> v = reread.doubleValue(key);
        ASSERT_TRUE(v.has_value()) << i;
        EXPECT_EQ(*v, values[i]) << i;
        EXPECT_EQ(reread.integer(key), std::nullopt) << i; // a double is no integer
    }
    // 42 stored as a whole number stays one, and is no double.
    EXPECT_EQ(reread.typeOf(QStringLiteral("whole")), DefaultsStore::Type::Integer);
    EXPECT_EQ(reread.doubleValue(QStringLiteral("whole")), std::nullopt);
}

TEST_F(DefaultsStoreTest, NonFiniteDoublesAreNoValue)
{
    DefaultsStore store(path());
    store.setDouble(QStringLiteral("x"), 1.5);
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        store.setDouble(QStringLiteral("x"), bad);
        EXPECT_FALSE(store.contains(QStringLiteral("x")));
    }
    DefaultsStore reread(path());
    EXPECT_FALSE(reread.contains(QStringLiteral("x")));
}

TEST_F(DefaultsStoreTest, AWriteThatCannotCompleteSaysSoAndLeavesTheFileAlone)
{
    // A folder where the file should go: the atomic write cannot be made.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("defaults.json")));
    DefaultsStore store(path());
    QSignalSpy failed(&store, &DefaultsStore::writeFailed);
    EXPECT_FALSE(store.setBool(QStringLiteral("flag"), true));
    EXPECT_FALSE(store.setDouble(QStringLiteral("ratio"), 0.5));
    // Each refusal is reported with a reason, and the value goes back to what
    // the file holds (nothing), so memory never claims what the disk lacks.
    ASSERT_EQ(failed.count(), 2);
    EXPECT_FALSE(failed.at(0).at(0).toString().isEmpty());
    EXPECT_FALSE(store.contains(QStringLiteral("flag")));
    EXPECT_EQ(store.doubleValue(QStringLiteral("ratio")), std::nullopt);
    EXPECT_TRUE(QFileInfo(path()).isDir());

    // A parent that is a plain file fails the same way.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DefaultsStore blocked(dir.filePath(QStringLiteral("blocker/defaults.json")));
    EXPECT_FALSE(blocked.setString(QStringLiteral("k"), QStringLiteral("v")));
}

} // namespace
} // namespace dulvo
