// The error reporter behind the main window's alert.

#include "Models/ModelContext.h"
#include "Services/Common/ErrorReporter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace dulvo;

TEST(ErrorReporterTest, LatestFailureWinsAndDismissClears)
{
    ErrorReporter reporter;
    // The spy is attached before the first report, so its count covers each change signal in this
    // test.
    QSignalSpy changed(&reporter, &ErrorReporter::currentChanged);
    EXPECT_FALSE(reporter.current());
    EXPECT_EQ(reporter.title(), QStringLiteral("Error"));

    reporter.report(QStringLiteral("save vehicle"), QStringLiteral("disk full"));
    // Copied by value, because the next report replaces the current one.
    const QUuid first = reporter.current()->id;
    reporter.report(QStringLiteral("save vehicle"), StoreError("database is locked"));
    ASSERT_TRUE(reporter.current());
    // The action is the same both times, so only a fresh id tells a repeated failure from the
    // first.
    EXPECT_NE(reporter.current()->id, first);
    EXPECT_EQ(reporter.title(), QStringLiteral("Couldn't save vehicle"));
    EXPECT_EQ(reporter.current()->message, QStringLiteral("database is locked"));
    EXPECT_EQ(changed.count(), 2);

    reporter.dismiss();
    EXPECT_FALSE(reporter.current());
    reporter.dismiss(); // nothing left to clear
    // Two reports and one effective dismissal make 3; dismissing with nothing shown must not
    // signal.
    EXPECT_EQ(changed.count(), 3);

    reporter.report(QStringLiteral("delete vehicles"), QStringLiteral("x"));
    EXPECT_EQ(reporter.title(), QStringLiteral("Couldn't delete vehicles"));
}

TEST(ErrorReporterTest, ActionIsTakenLiterally)
{
    ErrorReporter reporter;
    reporter.report(QString(), QStringLiteral("m"));
    EXPECT_EQ(reporter.title(), QStringLiteral("Couldn't "));
    // Placeholders and markup must come through unchanged, so neither text may be treated as a
    // format string.
    reporter.report(QStringLiteral("export %1 <b>CSV</b>"), QStringLiteral("%2"));
    EXPECT_EQ(reporter.title(), QStringLiteral("Couldn't export %1 <b>CSV</b>"));
    EXPECT_EQ(reporter.current()->message, QStringLiteral("%2"));
}

TEST(ErrorReporterTest, AttemptReportsWhatTheWorkThrows)
{
    ErrorReporter reporter;
    int runs = 0;
    EXPECT_TRUE(reporter.attempt(QStringLiteral("save item"), [&] { ++runs; }));
    EXPECT_FALSE(reporter.hasReport());

    EXPECT_FALSE(reporter.attempt(QStringLiteral("save item"), [] { throw StoreError("disk full"); }));
    // Fatal on failure, since the lines below dereference the current report.
    ASSERT_TRUE(reporter.hasReport());
    EXPECT_EQ(reporter.current()->action, QStringLiteral("save item"));
    EXPECT_EQ(reporter.current()->message, QStringLiteral("disk full"));

    // An int carries no message, so attempt has to catch any thrown type and fall back to a fixed
    // text.
    EXPECT_FALSE(reporter.attempt(QStringLiteral("delete item"), [] { throw 42; }));
    EXPECT_EQ(reporter.current()->message, QStringLiteral("Unknown error"));
    // Only the first lambda increments this, so 1 means attempt ran it exactly once.
    EXPECT_EQ(runs, 1);
}
