// The maintenance log as a PDF: pages, their title block, repeated table
// header and footer, the row texts, and rows taller than a page. The text is
// read back with pdftotext (poppler-utils); the tests skip without it.

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Maintenance/MaintenanceExporter.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace dulvo;
using namespace Qt::StringLiterals;

// Builds maintenance events in memory, exports them with MaintenanceExporter::pdf and matches what
// an external text extractor reads back. A test fills the fixture's event list with add() or
// addRows(), then pages() calls render() to write the file and run() to extract it, giving one
// string per page. Both event vectors persist within a test, so a fresh document needs both
// cleared. render() always writes the same file name, which lets a later run() inspect the
// document that pages() has just produced.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class PdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in SetUp keeps the test body from running, but TearDown still
        // runs, so it must cope with a clock that was never pinned.
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        ASSERT_TRUE(dir.isValid());
        // Noon UTC on 1 June is 13:00 in London summer time, which is the hour the footer checks
        // expect.
        Clock::setNow(QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC));
        Clock::setTimeZone(QTimeZone("Europe/London"));
        Clock::setLocale(QLocale(u"en_GB"_s));
        // The purchase currency is EUR while add() uses GBP, so a total that falls back to the
        // vehicle's currency can be told apart.
        vehicle = std::make_unique<Vehicle>(u"Acme"_s, u"Road Star"_s, u""_s, 2019, u""_s, 1598, u""_s,
                                            u"AB12 CDE"_s, Transmission::manual, u""_s, FuelType::petrol, 42000,
                                            MileageUnit::miles, Clock::now(), 0, Decimal(0), u"EUR"_s);
    }
    void TearDown() override { Clock::reset(); }

    MaintenanceEvent *add(const QString &description, const char *cost = "10", PerformedBy by = PerformedBy::diy)
    {
        // The size is read before the push, so mileages run 1000, 1001, 1002 and row N carries
        // 1000 + N - 1. The cost string must parse, since the result is dereferenced unchecked.
        owned.push_back(std::make_unique<MaintenanceEvent>(
            QDateTime(QDate(2024, 3, 5), QTime(9, 0), Qt::UTC), 1000 + qint64(owned.size()),
            MaintenanceCategory::brakes, description, *Decimal::parse(cost), u"GBP"_s, by));
        // The exporter takes raw pointers; they stay valid while owned grows because only the
        // unique_ptrs move, not the events.
        events.push_back(owned.back().get());
        return events.back();
    }
    void addRows(int n)
    {
        for (int i = 0; i < n; ++i)
            add(u"Row %1"_s.arg(i + 1));
    }

    QString render()
    {
        // A missing result is recorded as a failure and an empty file is written, so the helper
        // itself does not dereference nothing.
        const std::optional<QByteArray> bytes = MaintenanceExporter::pdf(events, *vehicle);
        EXPECT_TRUE(bytes.has_value());
        const QString path = dir.filePath(u"log.pdf"_s);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.value_or(QByteArray()));
        // Closing flushes the data before another process opens the file.
        f.close();
        return path;
    }
    static QString run(const QStringList &args)
    {
        QProcess p;
        p.start(u"pdftotext"_s, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The text of each page, in reading order.
    QStringList pages()
    {
        // The -layout option keeps the cells of a row on one line, which the row patterns rely on.
        // A form feed ends each page, so three pages split into four pieces.
        QStringList out = run({u"-layout"_s, render(), u"-"_s}).split(QChar(u'\f'));
        // Only the one piece after the last form feed goes; a surplus blank page would still be
        // counted.
        if (!out.isEmpty() && out.back().trimmed().isEmpty())
            out.removeLast();
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<Vehicle> vehicle;
    std::vector<std::unique_ptr<MaintenanceEvent>> owned;
    std::vector<MaintenanceEvent *> events;
};

TEST_F(PdfTest, PagesHoldThirtySevenRowsFirstAndFortyOneAfter)
{
    const QString footer = u"Generated 1 Jun 2024, 13:00 · DULVO"_s;
    // Zero rows still make a page, 37 fill the first, 38 spill over, and 79 is 37 + 41 + 1, the
    // first count to need a third page.
    const std::pair<int, int> cases[] = {{0, 1}, {37, 1}, {38, 2}, {79, 3}};
    for (const auto &[rows, pageCount] : cases) {
        SCOPED_TRACE(rows);
        owned.clear();
        events.clear();
        addRows(rows);
        const QStringList text = pages();
        ASSERT_EQ(text.size(), pageCount);
        for (int p = 0; p < pageCount; ++p) {
            SCOPED_TRACE(p);
            EXPECT_TRUE(text[p].contains(footer)) << text[p].toStdString();
            EXPECT_TRUE(text[p].contains(QRegularExpression(u"Date +Mileage +Category +Jobs / description +By +Cost"_s)));
            EXPECT_EQ(text[p].contains(u"Acme Road Star"_s), p == 0);
        }
        EXPECT_TRUE(text[0].contains(u"2019 · AB12 CDE · 42,000 mi"_s));
        EXPECT_TRUE(text[0].contains(u"Maintenance log · %1 events · Total "_s.arg(rows)));
        if (rows > 0) {
            EXPECT_TRUE(text.back().contains(u"Row %1"_s.arg(rows)));
            // Mileages restart at 1000 for each case, so with 79 rows the last one reads 1,078.
            EXPECT_TRUE(text.back().contains(QLocale(u"en_GB"_s).toString(1000 + rows - 1)));
        }
    }
    // The split points: row 37 ends page 1, row 78 ends page 2.
    const QStringList text = pages();
    // The loop left its last case of 79 rows in the fixture, so this rendering has three pages.
    EXPECT_TRUE(text[0].contains(QRegularExpression(u"Row 37\\b"_s)));
    EXPECT_FALSE(text[0].contains(u"Row 38"_s));
    EXPECT_TRUE(text[1].contains(u"Row 38"_s));
    EXPECT_TRUE(text[1].contains(QRegularExpression(u"Row 78\\b"_s)));
    EXPECT_TRUE(text[2].contains(u"Row 79"_s));
}

TEST_F(PdfTest, RowTextsAndTheSummary)
{
    // Two documents are rendered in turn: text[0] before any event exists, text[1] with four.
    const QStringList text = [&] {
        QStringList t;
        // No records: the total in the vehicle's purchase currency.
        t.append(pages().join(QString()));
        add(u""_s, "12.5");
        // The padding must be trimmed and the job put before the description; with no workshop
        // name the By column falls back to Garage.
        auto *garage = add(u"  Front pads  "_s, "20", PerformedBy::garage);
        garage->setJobs({u"Front brake pads replacement"_s});
        add(u"Tyres"_s, "30", PerformedBy::garage)->setWorkshopName(u"Kwik Fit"_s);
        // An appointment counts among the 4 events but its 1000 stays out of the total, leaving 20
        // + 30 = 50 pounds.
        add(u"MOT prep"_s, "1000")->setStatusRawValue(u"appointment"_s);
        events.front()->setCurrency(u"EUR"_s);
        t.append(pages().join(QString()));
        return t;
    }();
    EXPECT_TRUE(text[0].contains(u"Maintenance log · 0 events · Total €0.00"_s)) << text[0].toStdString();
    // Completed costs only, each currency on its own, the largest first.
    EXPECT_TRUE(text[1].contains(u"Maintenance log · 4 events · Total £50.00 + €12.50"_s)) << text[1].toStdString();
    // Mileages grouped as the heading groups the vehicle's.
    EXPECT_TRUE(text[1].contains(QRegularExpression(u"5 Mar 2024 +1,000 +Brakes +— +DIY +€12.50"_s)));
    EXPECT_TRUE(text[1].contains(
        QRegularExpression(u"1,001 +Brakes +Front brake pads replacement — Front pads +Garage +£20.00"_s)));
    EXPECT_TRUE(text[1].contains(QRegularExpression(u"Tyres +Kwik Fit +£30.00"_s)));
    EXPECT_TRUE(text[1].contains(QRegularExpression(u"MOT prep +Booked +—"_s)));
}

TEST_F(PdfTest, ARowTallerThanAPageGoesOnOverTheNext)
{
    addRows(30);
    QStringList lines;
    for (int i = 1; i <= 70; ++i)
        lines.append(u"Line %1 of the long story"_s.arg(i));
    add(lines.join(u'\n'));
    add(u"After"_s);
    const QStringList text = pages();
    ASSERT_EQ(text.size(), 3);
    EXPECT_TRUE(text[0].contains(u"Row 30"_s));
    EXPECT_TRUE(text[0].contains(QRegularExpression(u"Line 1 of"_s)));
    EXPECT_FALSE(text[1].contains(u"Row 30"_s));
    for (int i = 1; i <= 70; ++i)
        EXPECT_EQ(int(std::count_if(text.begin(), text.end(), [&](const QString &p) {
                      return p.contains(QRegularExpression(u"Line %1 of"_s.arg(i)));
                  })),
                  1)
            << i;
    EXPECT_TRUE(text[2].contains(u"After"_s));

    // Every word lies inside its page; only the footer sits below the rows.
    const QString boxes = run({u"-bbox"_s, dir.filePath(u"log.pdf"_s), u"-"_s});
    const QStringList footerWords = u"Generated 1 Jun 2024, 13:00 · DULVO"_s.split(u' ');
    const QRegularExpression word(
        uR"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"_s);
    int words = 0;
    for (const auto &m : word.globalMatch(boxes)) {
        ++words;
        const QString w = m.captured(5);
        EXPECT_GE(m.captured(1).toDouble(), 40 - 1) << w.toStdString();
        EXPECT_LE(m.captured(3).toDouble(), 612 - 40) << w.toStdString();
        EXPECT_GE(m.captured(2).toDouble(), 40 - 1) << w.toStdString(); // below the top margin
        // Vertical positions grow downwards from the top of the page, so a word ending below 729
        // must be one of the footer's.
        if (m.captured(4).toDouble() > 792 - 64 + 1) {
            EXPECT_TRUE(footerWords.contains(w)) << w.toStdString();
        }
    }
    // Guards against a pattern that matches nothing, which would let the loop pass unchecked; the
    // long row alone has 70 × 6 = 420 words.
    EXPECT_GT(words, 300);
}

TEST_F(PdfTest, ColumnsFitTheirTextsAndWhatCannotFitWraps)
{
    // Long month names of en_GB, a long garage name, a wide category and a large amount.
    auto *september = add(u"Brake pads"_s, "12345.67", PerformedBy::garage);
    september->setDate(QDateTime(QDate(2024, 9, 10), QTime(9, 0), Qt::UTC));
    september->setWorkshopName(u"Kwik Fit Leamington Spa"_s);
    september->setCategory(MaintenanceCategory::airConditioning);
    const QString text = pages().join(QString());
    EXPECT_TRUE(text.contains(QRegularExpression(
        u"10 Sept 2024 +1,000 +Air Conditioning +Brake pads +Kwik Fit Leamington Spa +£12,345.67"_s)))
        << text.toStdString();
    // An ellipsis would mean that a cell was cut short.
    EXPECT_FALSE(text.contains(u'…'));

    // A garage name wider than any column could be: it wraps, every word kept.
    owned.clear();
    events.clear();
    const QString endless = u"The Leamington Spa and Warwick District Independent Tyre Exhaust Brake Clutch "
                            u"Battery and Servicing Specialists Garage Limited"_s;
    add(u"Tyres"_s, "30", PerformedBy::garage)->setWorkshopName(endless);
    // Wrapping breaks the name over several lines, so line breaks are collapsed and each word is
    // looked up on its own.
    const QString raw = run({render(), u"-"_s}).simplified();
    for (const QString &word : endless.split(u' '))
        EXPECT_TRUE(raw.contains(word)) << word.toStdString();
    EXPECT_FALSE(raw.contains(u'…')) << raw.toStdString();
}

} // namespace
