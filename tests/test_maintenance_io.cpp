// Maintenance records in and out of files: the CSV dialect, numbers and dates
// in imported cells, the JSON and CSV importers, the CSV export and its round
// trip, export file names, and the one-time backfill of jobs from parts.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Interchange/CsvCells.h"
#include "Services/Interchange/CsvImport.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Interchange/ImportError.h"
#include "Services/Interchange/ImportFile.h"
#include "Services/Interchange/JsonImport.h"
#include "Services/Maintenance/MaintenanceBackfill.h"
#include "Services/Maintenance/MaintenanceExporter.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "Services/Maintenance/MaintenanceRecordDraft.h"
#include "Services/Maintenance/MaintenanceRecordService.h"
#include "Services/Report/VehicleReport.h"
#include "support/StoreFixture.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <optional>

using namespace dulvo;
using namespace Qt::StringLiterals;

// Readable failures.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The start of a local calendar day, in the clock's time zone.
QDateTime localDay(int y, int m, int d) { return Clock::startOfDay(QDate(y, m, d)); }

std::string show(const QStringList &l) { return ("[" + l.join(u"|") + "]").toStdString(); }

// ---- CSV dialect ----------------------------------------------------------------

struct TableCase {
    const char *name;
    QByteArray input;
    QStringList header;
    std::vector<QStringList> rows;
};

const std::vector<TableCase> &dialectCases()
{
    static const std::vector<TableCase> cases = {
        {"plain", "a,b\n1,2\n", {"a", "b"}, {{"1", "2"}}},
        {"last row without line end", "a,b\n1,2", {"a", "b"}, {{"1", "2"}}},
        {"quoted comma, doubled quote, line break",
         "a,b\n\"x, \"\"y\"\"\nz\",2\n", {"a", "b"}, {{"x, \"y\"\nz", "2"}}},
        {"CR LF inside and outside quotes", "a,b\r\n\"1\r\n1\",2\r\n", {"a", "b"}, {{"1\r\n1", "2"}}},
        {"lone CR is dropped", "a,b\r1,2", {"a", "b1", "2"}, {}},
        {"trailing comma", "a,b\n1,2,\n", {"a", "b"}, {{"1", "2", ""}}},
        {"empty lines and blank rows", "a,b\n\n  \n\t\n1,2\n\n", {"a", "b"}, {{"1", "2"}}},
        {"cells holding nothing are a blank line", "a,b\n,,\n , \"\" ,\t\n\"\"\n1,2\n,,,,,,\n", {"a", "b"}, {{"1", "2"}}},
        {"short row keeps its fields", "a,b,c\n1\n", {"a", "b", "c"}, {{"1"}}},
        {"quoted part inside a field", "a\nab\"c,d\"e\n", {"a"}, {{"abc,de"}}},
        {"fields keep their spaces", "a,b\n 1 , 2\n", {"a", "b"}, {{" 1 ", " 2"}}},
        {"header normalised", " Part Number ,part_number,PARTNUMBER,Labor\tHours\n",
         {"partnumber", "partnumber", "partnumber", "labor\thours"}, {}},
        {"byte order mark dropped", "\xEF\xBB\xBF" "date,cost\n2024-01-01,5\n", {"date", "cost"},
         {{"2024-01-01", "5"}}},
        {"only the first byte order mark", "\xEF\xBB\xBF\xEF\xBB\xBF" "a\nx,\xEF\xBB\xBF\xEF\xBB\xBF" "b\n",
         {QString(QChar(0xFEFF)) + "a"}, {{"x", QString(2, QChar(0xFEFF)) + "b"}}},
    };
    return cases;
}

TEST(CsvReader, ReadsTheDialect)
{
    const std::vector<TableCase> &cases = dialectCases();
    for (const TableCase &c : cases) {
        SCOPED_TRACE(c.name);
        const CsvTable t = CsvReader::read(c.input);
        EXPECT_EQ(t.header, c.header) << show(t.header);
        ASSERT_EQ(t.rows.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(t.rows[i], c.rows[i]) << show(t.rows[i]);
    }
}

// A file saved in another encoding says how to save it again.
constexpr const char *kNotUtf8 =
    "File is not valid UTF-8 text. Save it again as \u201CCSV UTF-8\u201D from your spreadsheet program.";

struct RefusedCase {
    QByteArray input;
    CsvError::Kind kind;
    const char *message;
};

const std::vector<RefusedCase> &refusedCases()
{
    static const std::vector<RefusedCase> cases = {
        {"", CsvError::Kind::emptyFile, "File is empty"},
        {"\n\r\n\n", CsvError::Kind::emptyFile, "File is empty"},
        {"\xEF\xBB\xBF", CsvError::Kind::emptyFile, "File is empty"},
        {"date\n2024-01-01,\xC3\x28\n", CsvError::Kind::invalidEncoding, kNotUtf8},
        {"date\n\xFF\xFE", CsvError::Kind::invalidEncoding, kNotUtf8},
        {"date\n2024-01-01,\xE2\x82", CsvError::Kind::invalidEncoding, kNotUtf8},
        {"a,b\n1,\"ok\"\r\n2,\"open\n3,4\n5,6\n", CsvError::Kind::unclosedQuote,
         "CSV file has an unclosed quote starting on line 3"},
        {"\"", CsvError::Kind::unclosedQuote, "CSV file has an unclosed quote starting on line 1"},
        // A header of more columns than any spreadsheet has, refused before it is held whole.
        {"date" + QByteArray(16384, ',') + "\n2024-01-01\n", CsvError::Kind::headerTooLong,
         "The header row of this CSV file has more than 16,384 columns; is it the right file?"},
        {"a\n\"x\"\"\ny\n", CsvError::Kind::unclosedQuote, "CSV file has an unclosed quote starting on line 2"},
        {"a\n\"x\"\r\"y\n", CsvError::Kind::unclosedQuote, "CSV file has an unclosed quote starting on line 2"},
    };
    return cases;
}

TEST(CsvReader, RefusesFilesItCannotRead)
{
    const std::vector<RefusedCase> &cases = refusedCases();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        try {
            CsvReader::read(c.input);
            ADD_FAILURE() << "read";
        } catch (const CsvError &e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

// What a read hands on: the header, each row with its line, or the error.
struct Reading {
    QStringList header;
    std::vector<std::pair<int, QStringList>> rows;
    std::optional<CsvError::Kind> error;
    QString message;
    bool operator==(const Reading &) const = default;
};

template <class Read> Reading reading(Read read)
{
    Reading out;
    try {
        read([&](const QStringList &h) { out.header = h; },
             [&](const CsvRow &row) { out.rows.emplace_back(row.line(), row.toStringList()); });
    } catch (const CsvError &e) {
        out.error = e.kind();
        out.message = e.message();
    }
    return out;
}

TEST(CsvReader, ReadingAFileInBlocksOfAnySizeGivesWhatTheWholeBytesGive)
{
    std::vector<QByteArray> inputs = {
        // Quotes, line ends and characters of several bytes wherever a block may end.
        "a,b\n\"x\"\r\r\"y\",\"\"\r\n\"q\"\"\"\r\n\xC3\xA9\xE2\x82\xAC,\xF0\x9F\x9A\x97\r\r\n",
        "\xEF\xBB\xBF" "a\r\n\"1\"\r\n\"2\r\n3\"\r",
        "a\n\"x\"\r\r",
        "date\n\xF0\x9F\x9A",
    };
    for (const TableCase &c : dialectCases())
        inputs.push_back(c.input);
    for (const RefusedCase &c : refusedCases())
        inputs.push_back(c.input);

    for (const QByteArray &input : inputs) {
        SCOPED_TRACE(input.toStdString());
        const Reading whole = reading([&](const auto &onHeader, const auto &onRow) {
            CsvReader::readRowSlices(input, onHeader, onRow);
        });
        for (qint64 block = 1; block <= 9; ++block) {
            SCOPED_TRACE(block);
            QBuffer device;
            device.setData(input);
            ASSERT_TRUE(device.open(QIODevice::ReadOnly));
            const Reading blocks = reading([&](const auto &onHeader, const auto &onRow) {
                CsvReader::readRowSlices(device, onHeader, onRow, block);
            });
            EXPECT_EQ(blocks, whole) << show(blocks.header) << " " << blocks.rows.size() << " " << blocks.message.toStdString();

            // With a survey, every row is surveyed before any is handed on,
            // and a file that fails hands none on.
            std::vector<std::pair<int, QStringList>> surveyed;
            std::size_t surveyedBeforeFirst = 0;
            const Reading twice = reading([&](const auto &onHeader, const auto &onRow) {
                const auto handed = [&](const CsvRow &row) {
                    if (surveyedBeforeFirst == 0)
                        surveyedBeforeFirst = surveyed.size();
                    onRow(row);
                };
                const auto survey = [&](const CsvRow &row) { surveyed.emplace_back(row.line(), row.toStringList()); };
                CsvReader::readRowSlices(device, onHeader, handed, block, {}, survey);
            });
            EXPECT_EQ(twice.error, whole.error);
            EXPECT_EQ(twice.message, whole.message);
            if (whole.error) {
                EXPECT_TRUE(twice.rows.empty());
            } else {
                EXPECT_EQ(twice, whole);
                EXPECT_EQ(surveyed, whole.rows);
            }
            if (!twice.rows.empty()) {
                EXPECT_EQ(surveyedBeforeFirst, surveyed.size());
            }
        }
    }
}

TEST(CsvReader, ColumnsByNameWithFallbacksAndRepeats)
{
    // Looked up as the importers do, on each row while it is read.
    struct Cells {
        std::optional<QString> x, text, missing;
    };
    std::vector<Cells> cells;
    std::optional<CsvColumn> x, text, missing;
    auto textOf = [](const CsvColumn &column, const CsvRow &row) -> std::optional<QString> {
        const std::optional<QStringView> cell = column.view(row);
        return cell ? std::optional<QString>(cell->toString()) : std::nullopt;
    };
    CsvReader::readRowSlices(
        QByteArray("x,Notes_Short,x,description\n"
                   "a,\t short  ,b\n"
                   "c\n"
                   "d,,e, long \n"),
        [&](const QStringList &written) {
            QStringList header; // normalised, as CsvImport::readRows hands it on
            for (const QString &name : written)
                header.append(CsvReader::normaliseName(name));
            x.emplace(header, std::initializer_list<QStringView>{u"X"});
            text.emplace(header, std::initializer_list<QStringView>{u"description", u"notes_short"});
            missing.emplace(header, std::initializer_list<QStringView>{u"nothing"});
        },
        [&](const CsvRow &row) { cells.push_back({textOf(*x, row), textOf(*text, row), textOf(*missing, row)}); });
    ASSERT_EQ(cells.size(), 3u);

    // The later of two equal names when the row reaches it, else the earlier.
    EXPECT_EQ(cells[0].x, u"b"_s);
    EXPECT_EQ(cells[1].x, u"c"_s);
    // The first accepted name the row reaches, trimmed; an empty reached cell is empty.
    EXPECT_EQ(cells[0].text, u"short"_s);
    EXPECT_EQ(cells[1].text, std::nullopt);
    EXPECT_EQ(cells[2].text, u"long"_s);
    EXPECT_EQ(cells[2].missing, std::nullopt);
}

TEST(CsvReader, HeaderNamesAreNormalisedOnce)
{
    // Case, spaces and underscores do not count, nor horizontal space at the
    // edges however the underscores sit; a normalised name stays as it is.
    const std::pair<QString, QString> cases[] = {
        {u"Notes_Short"_s, u"notesshort"_s},
        {u" Work done\t"_s, u"workdone"_s},
        {u"\u2003x\u00A0___"_s, u"x"_s},
        {u"Cost_\u00A0_"_s, u"cost"_s},
        {u"\u00A0"_s, u""_s},
    };
    for (const auto &[written, normalised] : cases) {
        EXPECT_EQ(CsvReader::normaliseName(written), normalised) << written.toStdString();
        EXPECT_EQ(CsvReader::normaliseName(normalised), normalised) << written.toStdString();
    }
}

// ---- Numbers and dates -----------------------------------------------------------

TEST(CsvCells, ReadsNumbersOnlyWhenWholeAndFinite)
{
    const std::pair<QString, std::optional<double>> numbers[] = {
        {u"1,5"_s, 1.5},        {u"-2.5e1"_s, -25.0},   {u"+3"_s, 3.0},   {u".5"_s, 0.5},
        {u"7."_s, 7.0},         {u"1e-400"_s, 0.0},     {u"1.234,5"_s, {}}, {u"1,234.5"_s, {}},
        {u"nan"_s, {}},         {u"inf"_s, {}},         {u"-Infinity"_s, {}}, {u"1e400"_s, {}},
        {u"0x10"_s, {}},        {u""_s, {}},            {u" 3"_s, {}},     {u"3 kg"_s, {}},
        {u"٣"_s, {}},
    };
    for (const auto &[text, expected] : numbers)
        EXPECT_EQ(CsvCells::readNumber(text), expected) << text.toStdString();

    EXPECT_EQ(CsvCells::readAmount(u"12,50"_s), Decimal::parse("12.5"));
    EXPECT_EQ(CsvCells::readAmount(u"0.1"_s)->toStdString(), "0.1");
    EXPECT_EQ(CsvCells::readAmountText(u"12345678901234567.891"_s)->toStdString(), "12345678901234567.891");
    EXPECT_EQ(CsvCells::readAmount(u"1e400"_s), std::nullopt);
    EXPECT_EQ(CsvCells::readAmountText(u"1,5"_s), std::nullopt); // JSON text has no comma rule

    const std::pair<QString, std::optional<qint64>> whole[] = {
        {u"12500"_s, 12500}, {u"-7"_s, -7},   {u"+5"_s, 5},     {u"12,500"_s, {}},
        {u"1.0"_s, {}},      {u"+-5"_s, {}},  {u"-"_s, {}},     {u"9223372036854775807"_s, INT64_MAX},
        {u"9223372036854775808"_s, {}},
    };
    for (const auto &[text, expected] : whole)
        EXPECT_EQ(CsvCells::readWholeNumber(text), expected) << text.toStdString();
}

// Conventions as a file's number cells show them.
const NumberConvention pointFile{DecimalMark::point, false};
const NumberConvention commaFile{DecimalMark::comma, false};
const NumberConvention bothWays{DecimalMark::point, true};

TEST(CsvCells, ReadsMileagesAsSpreadsheetsWriteThem)
{
    // Digits grouped in threes, and the vehicle's own unit after them;
    // another unit is named and not read. A mark followed by three digits
    // groups thousands, and reads two ways where the file shows it as its
    // decimal mark.
    const struct {
        QString text;
        MileageUnit unit;
        std::optional<qint64> value;
        QString otherUnit = {};
        NumberConvention numbers = {};
        const char *other = nullptr; // the reading as a decimal number
    } cases[] = {
        {u"40,120"_s, MileageUnit::miles, 40120},
        {u"41 020 mi"_s, MileageUnit::miles, 41020},
        {u"1\u00A0234\u00A0567"_s, MileageUnit::miles, 1234567},
        {u"43'000"_s, MileageUnit::miles, 43000},
        {u"8,200km"_s, MileageUnit::kilometers, 8200},
        {u"8200 KM"_s, MileageUnit::kilometers, 8200},
        {u"12500 miles"_s, MileageUnit::miles, 12500},
        {u"-1,000"_s, MileageUnit::miles, -1000},
        {u"43.000"_s, MileageUnit::miles, 43000},
        {u"43.000"_s, MileageUnit::miles, 43000, {}, commaFile},
        {u"45.500"_s, MileageUnit::miles, 45500, {}, pointFile, "45.5"},
        {u"40,120"_s, MileageUnit::miles, 40120, {}, pointFile},
        {u"40,120"_s, MileageUnit::miles, 40120, {}, commaFile, "40.12"},
        {u"40,120"_s, MileageUnit::miles, 40120, {}, bothWays, "40.12"},
        {u"1.234.567"_s, MileageUnit::kilometers, 1234567, {}, pointFile},
        {u"41 020 km"_s, MileageUnit::miles, {}, u"km"_s},
        {u"5000 mi"_s, MileageUnit::kilometers, {}, u"mi"_s},
        {u"4,20"_s, MileageUnit::miles, {}},
        {u"45,5"_s, MileageUnit::miles, {}, {}, commaFile},
        {u"40,1200"_s, MileageUnit::miles, {}},
        {u"1234,567"_s, MileageUnit::miles, {}},
        {u"1,234 567"_s, MileageUnit::miles, {}},
        {u"1.234,00"_s, MileageUnit::miles, {}},
        {u"12 kg"_s, MileageUnit::miles, {}},
        {u"mi"_s, MileageUnit::miles, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString otherUnit;
        const std::optional<CsvMileage> got = CsvCells::readMileageCell(c.text, c.unit, c.numbers, &otherUnit);
        EXPECT_EQ(got ? std::optional<qint64>(got->value) : std::nullopt, c.value);
        EXPECT_EQ(got ? got->other : std::nullopt, c.other ? Decimal::parse(c.other) : std::nullopt);
        EXPECT_EQ(otherUnit, c.otherUnit);
    }
}

TEST(CsvCells, ReadsTheTwoDateFormats)
{
    const std::pair<QString, std::optional<QDateTime>> cases[] = {
        {u"2024-03-05"_s, localDay(2024, 3, 5)}, {u"05/03/2024"_s, localDay(2024, 3, 5)},
        {u"5/3/2024"_s, localDay(2024, 3, 5)},   {u"2024-3-5"_s, localDay(2024, 3, 5)},
        {u"31/12/2023"_s, localDay(2023, 12, 31)}, {u"5 March 2024"_s, {}},
        {u"05.03.2024"_s, {}},                 {u"2024-02-30"_s, {}},
        {u"2024-03-05x"_s, {}},                {u"24-03-05"_s, {}},
        {u"0000-01-01"_s, {}},                 {u""_s, {}},
        // Only the years 1900 to 2100.
        {u"01/01/1900"_s, localDay(1900, 1, 1)}, {u"2100-12-31"_s, localDay(2100, 12, 31)},
        {u"1899-12-31"_s, {}},                 {u"05/08/0021"_s, {}},
        {u"2101-01-01"_s, {}},
    };
    for (const auto &[text, expected] : cases) {
        const auto got = CsvCells::readDate(text);
        EXPECT_EQ(got, expected) << text.toStdString();
    }
}

TEST(CsvCells, DatesAreLocalCalendarDaysBothWays)
{
    Clock::setTimeZone(QTimeZone("America/New_York"));
    const auto imported = CsvCells::readDate(u"2024-03-05"_s);
    ASSERT_TRUE(imported);
    EXPECT_EQ(Clock::localDate(*imported), QDate(2024, 3, 5)) << "5 March in New York too";

    Clock::setTimeZone(QTimeZone("Europe/London"));
    MaintenanceEvent e(QDateTime(QDate(2024, 7, 5), QTime(0, 30), QTimeZone("Europe/London")), 0,
                       MaintenanceCategory::other, u"Wash"_s, Decimal(0), u"GBP"_s, PerformedBy::diy);
    const QString csv = MaintenanceExporter::csv({&e});
    EXPECT_TRUE(csv.contains(u"\n2024-07-05,"_s)) << "00:30 in London summer time is the 5th";
    Clock::reset();
}

TEST(CsvCells, ReadsAmountCellsAsSpreadsheetsWriteThem)
{
    struct Case {
        QString text;
        const char *value; // nullptr: not an amount
        const char *currency = "";
        const char *other = nullptr;       // the other reading of a cell that still reads two ways
        const char16_t *rowCurrency = u""; // the currency the row names
        NumberConvention numbers = {};     // the file's, as its number cells show it
    };
    const Case cases[] = {
        {u"89.00"_s, "89.00"},
        {u"£89.00"_s, "89.00", "GBP"},
        {u"89.00 €"_s, "89.00", "EUR"},
        {u"89€"_s, "89", "EUR"},
        {u"EUR 89"_s, "89", "EUR"},
        {u"eur 89"_s, "89", "EUR"},
        {u"89 USD"_s, "89", "USD"},
        {u"US$ 7.5"_s, "7.5", "USD"},
        {u"$7"_s, "7", "USD"},
        {u"-£5"_s, "-5", "GBP"},
        {u"£-5"_s, "-5", "GBP"},
        // Both marks: the last is the decimal mark, the other groups.
        {u"1,234.50"_s, "1234.50"},
        {u"£1,234.50"_s, "1234.50", "GBP"},
        {u"-1,234,567.5"_s, "-1234567.5"},
        {u"1.250,00"_s, "1250.00"},
        {u"€ 1.234.567,89"_s, "1234567.89", "EUR"},
        {u"1.234,50"_s, "1234.50", "", nullptr, u"", pointFile},
        // Spaces and apostrophes group; the mark after them is the decimal mark.
        {u"1 250,00"_s, "1250.00"},
        {u"1\u00A0250,00 €"_s, "1250.00", "EUR"},
        {u"1\u202F234\u202F567"_s, "1234567"},
        {u"1'234.50"_s, "1234.50"},
        {u"CHF 1\u2019234.50"_s, "1234.50", "CHF"},
        {u"1 250,000"_s, "1250.000"},
        // One mark followed by three digits: as the file's convention says,
        // else the decimal mark with the grouped reading beside it.
        {u"1,250"_s, "1.250", "", "1250"},
        {u"1.250"_s, "1.250", "", "1250"},
        {u"£1,250"_s, "1.250", "GBP", "1250"},
        {u"1,250"_s, "1250", "", nullptr, u"", pointFile},
        {u"-£5,000"_s, "-5000", "GBP", nullptr, u"", pointFile},
        {u"1,250"_s, "1.250", "", nullptr, u"", commaFile},
        {u"1.250"_s, "1250", "", nullptr, u"", commaFile},
        {u"1.250"_s, "1.250", "", nullptr, u"", pointFile},
        {u"1,000"_s, "1000", "", "1", u"", bothWays},
        {u"1.000"_s, "1", "", "1000", u"", bothWays},
        {u"1.000"_s, "1000", "", "1", u"", NumberConvention{DecimalMark::comma, true}},
        // A mark followed by other than three digits is a decimal mark.
        {u"12,50"_s, "12.50", "", nullptr, u"", pointFile},
        {u"0,125"_s, "0.125", "", nullptr, u"", pointFile},
        {u"1234,567"_s, "1234.567", "", nullptr, u"", pointFile},
        {u"12.5"_s, "12.5", "", nullptr, u"", commaFile},
        {u"1,234,567"_s, "1234567"}, // a mark between groups only groups
        {u"1.234.567"_s, "1234567"},
        {u"BHD 7.250"_s, "7.250", "BHD", "7250"},
        {u"7.250 bhd"_s, "7.250", "BHD", nullptr, u"", pointFile},
        {u"KWD1.5"_s, "1.5", "KWD"},
        {u"ABC 5"_s, nullptr},
        {u"12,50"_s, "12.50"},
        {u"1,5"_s, "1.5"},
        {u"1,5e3"_s, "1500"},
        {u"1,23.5"_s, nullptr},
        {u"1234,567.5"_s, nullptr},
        {u"1,234,56"_s, nullptr},
        {u"1.234.56"_s, nullptr},
        {u"1.234,5.0"_s, nullptr},
        {u"1 234'567"_s, nullptr},
        {u"12 50"_s, nullptr},
        {u"1 234.567,5"_s, nullptr},
        {u"-£-5"_s, nullptr},
        {u"£"_s, nullptr},
        {u"CHF 5"_s, "5", "CHF"},
        {u"10 CA$"_s, "10", "CAD"},
        {u"\u00A510,000"_s, "10000", "JPY"}, // the yen has no fractions: the mark groups
        {u"\u00A510.000"_s, "10000", "JPY"},
        {u"10,000"_s, "10000", "", nullptr, u"JPY"},
        {u"10,000"_s, "10.000", "", "10000", u"GBP"},
        {u"\u00A510,00"_s, "10.00", "JPY"},
        {u"5 £ 3"_s, nullptr},
        {u"£1e400"_s, nullptr},
        {u""_s, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<CsvAmount> got = CsvCells::readAmountCell(c.text, c.rowCurrency, c.numbers);
        ASSERT_EQ(got.has_value(), c.value != nullptr);
        if (!got)
            continue;
        EXPECT_EQ(got->value, *Decimal::parse(c.value));
        EXPECT_EQ(got->currency, QString::fromLatin1(c.currency));
        EXPECT_EQ(got->other, c.other ? Decimal::parse(c.other) : std::nullopt);
        // A number cell reads the same without a currency.
        if (QString::fromLatin1(c.currency).isEmpty() && QStringView(c.rowCurrency).isEmpty()) {
            const std::optional<CsvNumber> number = CsvCells::readNumberCell(c.text, c.numbers);
            ASSERT_TRUE(number);
            EXPECT_EQ(number->value, Decimal::parse(c.value)->toDouble());
        }
    }
}

// What a number cell shows of its file's convention, and the convention
// all of a file's cells show.
TEST(CsvCells, NumberCellsShowTheFilesConvention)
{
    const struct {
        const char16_t *text;
        DecimalMark mark;
        DecimalMark either = DecimalMark::unknown;
    } cases[] = {
        {u"12.50", DecimalMark::point},     {u"0.01", DecimalMark::point},     {u"£1,234.50", DecimalMark::point},
        {u"1,234,567", DecimalMark::point}, {u"1234.567", DecimalMark::point}, {u"0.125", DecimalMark::point},
        {u"1'234.50", DecimalMark::point},  {u"12,50", DecimalMark::comma},    {u"1,5", DecimalMark::comma},
        {u"0,125", DecimalMark::comma},     {u"€ 3,2", DecimalMark::comma},    {u"1.234,50", DecimalMark::comma},
        {u"1 234,50", DecimalMark::comma},  {u"1.234.567", DecimalMark::comma},
        {u"1,250", DecimalMark::unknown, DecimalMark::comma}, {u"£5,000", DecimalMark::unknown, DecimalMark::comma},
        {u"1.250", DecimalMark::unknown, DecimalMark::point}, {u"¥10,000", DecimalMark::unknown},
        {u"1 250", DecimalMark::unknown},   {u"45", DecimalMark::unknown},     {u"abc.5", DecimalMark::unknown},
        {u"", DecimalMark::unknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        const DecimalMarkShown shown = CsvCells::decimalMarkShown(QString::fromUtf16(c.text));
        EXPECT_EQ(shown.mark, c.mark);
        EXPECT_EQ(shown.either, c.either);
    }

    const struct {
        std::vector<const char16_t *> cells;
        NumberConvention numbers;
    } files[] = {
        {{u"45", u"1,250", u"1 250"}, {}},
        {{u"12.50", u"1,250", u"19.99"}, pointFile},
        {{u"12,50", u"1.250", u"3"}, commaFile},
        {{u"12,50", u"19.99", u"1,000"}, bothWays},
        {{u"12,50", u"1,5", u"19.99"}, NumberConvention{DecimalMark::comma, true}},
    };
    for (const auto &f : files) {
        CsvCells::NumberSurvey survey;
        for (const char16_t *cell : f.cells)
            survey.see(QString::fromUtf16(cell));
        EXPECT_EQ(survey.convention().mark, f.numbers.mark);
        EXPECT_EQ(survey.convention().both, f.numbers.both);
    }
}

// ---- Importer: what a file gives ---------------------------------------------------

// The records an import makes of a file's bytes, as the import reads them.
MaintenanceImporter::Prepared readFile(const QByteArray &bytes, ImportFile::Format format)
{
    return MaintenanceImporter::read(ImportFile::fromBytes(bytes, format));
}
MaintenanceImporter::Prepared readCsv(const QByteArray &bytes) { return readFile(bytes, ImportFile::Format::csv); }
MaintenanceImporter::Prepared readJson(const QByteArray &bytes) { return readFile(bytes, ImportFile::Format::json); }

TEST(MaintenanceImporter, ReadsEveryColumnAndItsOtherSpellings)
{
    const auto read = readCsv(
        "Date,Notes Short,Performer,Workshop,Labor_Hours,MILEAGE,Cost,jobs,category,status\n"
        "2024-03-05,  Front pads ,GARAGE,Kwik Fit,\"1,5\",12500,\"12,50\", Brake pad replacement ;|; x |,,\n"
        "05/03/2024,,,,,12500,1.234,,,\n");
    ASSERT_EQ(read.records.size(), 2u);
    const MaintenanceEvent &a = *read.records[0];
    EXPECT_EQ(a.date(), localDay(2024, 3, 5));
    EXPECT_EQ(a.eventDescription(), u"Front pads"_s);
    EXPECT_EQ(a.performedBy(), PerformedBy::garage);
    EXPECT_EQ(a.workshopName(), u"Kwik Fit"_s);
    EXPECT_EQ(a.laborHours(), 1.5);
    EXPECT_EQ(a.mileage(), 12500);
    EXPECT_EQ(a.cost(), Decimal::parse("12.5"));
    EXPECT_EQ(a.jobs(), (QStringList{u"Brake pad replacement"_s, u"x"_s}));
    EXPECT_EQ(a.currency(), u"GBP"_s); // no such column
    const MaintenanceEvent &b = *read.records[1];
    EXPECT_EQ(b.date(), localDay(2024, 3, 5));
    EXPECT_EQ(b.cost(), Decimal(1234)) << "the file writes decimals with a comma: the point groups";
    EXPECT_TRUE(b.jobs().isEmpty());
    EXPECT_EQ(b.category(), MaintenanceCategory::other);
    EXPECT_TRUE(read.result.notes.isEmpty()) << show(read.result.notes);
}

TEST(MaintenanceImporter, TurnsFieldsIntoARecord)
{
    struct Case {
        const char *name;
        const char *fields; // besides a date and a cost
        MaintenanceCategory category;
        PerformedBy performer;
        const char *status;
    };
    const Case cases[] = {
        {"defaults", "", MaintenanceCategory::other, PerformedBy::diy, "completed"},
        {"category in capitals", R"(, "category": "BRAKES")", MaintenanceCategory::brakes, PerformedBy::diy,
         "completed"},
        {"category with a space falls back to the jobs",
         R"(, "category": "air conditioning", "jobs": ["unknown job", "front brake pads replacement", "Oil change"])",
         MaintenanceCategory::brakes, PerformedBy::diy, "completed"},
        {"only unknown jobs", R"(, "jobs": ["Polish"])", MaintenanceCategory::other, PerformedBy::diy, "completed"},
        {"DIY with a workshop", R"(, "performedBy": "DIY", "workshopName": "Kwik Fit")", MaintenanceCategory::other,
         PerformedBy::diy, "completed"},
        {"no performer, a workshop", R"(, "workshopName": "Kwik Fit")", MaintenanceCategory::other,
         PerformedBy::garage, "completed"},
        {"a workshop of spaces", R"(, "workshopName": "  ")", MaintenanceCategory::other, PerformedBy::diy,
         "completed"},
        {"unknown performer, empty workshop", R"(, "performedBy": "me", "workshopName": "")",
         MaintenanceCategory::other, PerformedBy::diy, "completed"},
        {"appointment in any case", R"(, "status": " Appointment ")", MaintenanceCategory::other, PerformedBy::diy,
         "appointment"},
        {"unknown status", R"(, "status": "scheduled")", MaintenanceCategory::other, PerformedBy::diy, "completed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readJson(QByteArray(R"({"events": [{"date": "2024-03-05", "cost": 5)") + c.fields + "}]}");
        ASSERT_EQ(read.records.size(), 1u);
        const MaintenanceEvent &e = *read.records.front();
        EXPECT_EQ(e.category(), c.category);
        EXPECT_EQ(e.performedBy(), c.performer);
        EXPECT_EQ(e.statusRawValue(), QString::fromLatin1(c.status));
    }

    // Texts are trimmed as a CSV cell is, jobs of spaces dropped.
    const auto full = readJson(R"({"events": [{"date": "2024-03-05", "jobs": [" Oil change ", "", "  "],
        "description": "\n  Oil and filter \n", "currency": "", "mileage": 5, "workshopName": "Smith ",
        "notes": " first\nsecond\t"}]})");
    ASSERT_EQ(full.records.size(), 1u);
    const MaintenanceEvent &e = *full.records.front();
    EXPECT_EQ(e.date(), localDay(2024, 3, 5));
    EXPECT_EQ(e.jobs(), QStringList{u"Oil change"_s});
    EXPECT_EQ(e.eventDescription(), u"Oil and filter"_s);
    EXPECT_EQ(e.workshopName(), u"Smith"_s);
    EXPECT_EQ(e.notes(), u"first\nsecond"_s);
    EXPECT_EQ(e.currency(), u""_s); // as read; "GBP" only when absent
    EXPECT_EQ(e.mileage(), 5);
    EXPECT_EQ(e.cost(), Decimal());
    EXPECT_EQ(e.garageID(), std::nullopt);
}

TEST(MaintenanceImporter, CsvErrorsHaveTheirOwnMessages)
{
    const std::pair<QByteArray, const char *> cases[] = {
        {"", "File is empty"},
        {"mileage,cost\n100,5\n",
         "CSV file has no header row (expected: date, mileage, category, status, jobs, description, cost, "
         "currency, performedBy, workshopName, laborHours, notes)"},
        {"\xEF\xBB\xBF" "cost,mileage\n5,100\n", "CSV file has no header row (expected: date, mileage, category, "
                                                  "status, jobs, description, cost, currency, performedBy, "
                                                  "workshopName, laborHours, notes)"},
        {"date,notes\n2024-01-01,\"fine\"\n2024-01-02,\"never closed\n", "CSV file has an unclosed quote starting on line 3"},
        {"date\n\x80\n", kNotUtf8},
        {"date;mileage;cost\n2024-01-01;100;5\n",
         "CSV file is separated by semicolons; save it with commas between the columns and import it again"},
    };
    for (const auto &[input, message] : cases) {
        try {
            readCsv(input);
            ADD_FAILURE() << input.toStdString();
        } catch (const MaintenanceImportError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message));
        }
    }
}

TEST(MaintenanceImporter, JsonKeepsTheDigitsOfAmounts)
{
    const auto read = readJson(R"({"version": 3, "events": [
        {"date": "2024-03-05", "cost": 12.345678901234567890123, "laborHours": 1.5, "mileage": 12000,
         "jobs": ["Oil change", "Oil filter replacement"], "extra": {"deep": [1, {"x": null}]},
         "notes": null, "currency": "EUR"},
        {"date": "2024-03-06", "description": "b", "cost": 1e999, "mileage": null, "laborHours": 2E-1},
        {"date": "2024-03-07", "description": "c", "cost": -9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999, "laborHours": 1e309}
    ], "other": [[[]]]})");
    ASSERT_EQ(read.records.size(), 3u);
    EXPECT_EQ(read.records[0]->cost().toStdString(), "12.345678901234567890123");
    EXPECT_EQ(read.records[0]->laborHours(), 1.5);
    EXPECT_EQ(read.records[0]->mileage(), 12000);
    EXPECT_EQ(read.records[0]->jobs(), (QStringList{u"Oil change"_s, u"Oil filter replacement"_s}));
    EXPECT_EQ(read.records[0]->notes(), u""_s);
    EXPECT_EQ(read.records[0]->currency(), u"EUR"_s);
    EXPECT_EQ(read.records[1]->cost(), Decimal()); // not a finite number: none
    EXPECT_EQ(read.records[1]->mileage(), 0);
    EXPECT_EQ(read.records[1]->laborHours(), 0.2);
    EXPECT_EQ(read.records[2]->cost(), Decimal());
    EXPECT_EQ(read.records[2]->laborHours(), 0.0);
    EXPECT_EQ(read.result.namedRows, 2);
    EXPECT_EQ(read.result.notes, (QStringList{u"Event 2: cost is a number beyond range; used 0"_s,
                                              u"Event 3: cost is a number beyond range; used 0"_s,
                                              u"Event 3: labor hours is a number beyond range; used 0"_s}));
}

TEST(MaintenanceImporter, JsonThatDoesNotFitIsRefusedWhole)
{
    const std::pair<QByteArray, const char *> cases[] = {
        {R"({"items": []})", "the document has no \"events\" list"},
        {R"([])", "the document is not an object"},
        {R"({"events": {}})", "\"events\" is not a list"},
        {R"({"events": [{"date": "2024-01-01"}, {"cost": 5}]})", "event 2 has no \"date\""},
        {R"({"events": [{"date": null}]})", "event 1 has no \"date\""},
        {R"({"events": [{"date": "2024-01-01", "mileage": 5.5}]})", "\"mileage\" of event 1 is not a whole number"},
        {R"({"events": [{"date": "2024-01-01", "mileage": 1e3}]})", "\"mileage\" of event 1 is not a whole number"},
        {R"({"events": [{"date": "2024-01-01", "mileage": 1e400}]})", "\"mileage\" of event 1 is not a whole number"},
        {R"({"events": [{"date": "2024-01-01", "cost": 1e400, "x": "\"1e999"}, 0e999]})", "Number too big to be stored in double. (at byte 67)"},
        {R"({"events": [{"date": "2024-01-01", "cost": "12.50"}]})", "\"cost\" of event 1 is not a number"},
        {R"({"events": [{"date": 20240101}]})", "\"date\" of event 1 is not text"},
        {R"({"events": [{"date": "2024-01-01", "jobs": ["a", null]}]})", "\"jobs\" of event 1 holds something other than text"},
        {R"({"events": [3]})", "event 1 is not an object"},
        {R"({"events": [{"date": "2024-01-01"},]})", "Invalid value. (at byte 35)"},
        {QByteArray("{\"events\": []}\0junk", 19), "it holds a NUL byte"},
    };
    for (const auto &[input, why] : cases) {
        try {
            readJson(input);
            ADD_FAILURE() << input.toStdString();
        } catch (const MaintenanceImportError &e) {
            EXPECT_EQ(e.kind(), MaintenanceImportError::Kind::invalidJSON);
            EXPECT_EQ(e.message(), u"Invalid JSON file: "_s + QString::fromUtf8(why));
        }
    }
    // Text that is not UTF-8, also when it stops inside a character.
    for (const QByteArray &input : {QByteArray("{\"events\": [{\"date\": \"\xC3\x28\"}]}"), QByteArray("{\"a\":\"\xF0")}) {
        try {
            readJson(input);
            ADD_FAILURE() << input.toStdString();
        } catch (const MaintenanceImportError &e) {
            EXPECT_EQ(e.kind(), MaintenanceImportError::Kind::invalidEncoding);
            EXPECT_EQ(e.message(), u"File is not valid UTF-8 text. Save it again in the UTF-8 encoding."_s);
        }
    }
    // Deep nesting is skipped without recursion.
    const QByteArray deep = "{\"x\":" + QByteArray(200000, '[') + QByteArray(200000, ']') + ",\"events\":[]}";
    EXPECT_TRUE(readJson(deep).records.empty());
}

// ---- Importer against a store ------------------------------------------------------

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Clock::setNow(QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC));
        container = ModelContainer::open(dir.filePath(u"dulvo.sqlite"_s));
        vehicle = ctx().create<Vehicle>(u"Acme"_s, u"Road Star"_s, u""_s, 2019, u""_s, 1598, u""_s, u"AB12 CDE"_s,
                                        Transmission::manual, u""_s, FuelType::petrol, 42000, MileageUnit::miles,
                                        localDay(2019, 1, 1), 0, Decimal(0), u"GBP"_s);
        ctx().save();
        Clock::advance(60'000);
    }
    void TearDown() override { Clock::reset(); }

    ModelContext &ctx() { return container->mainContext(); }
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Rows of the table, counted by SQLite itself.
    int storedRows(const char *table)
    {
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table;
        sqlite3_prepare_v2(container->nativeHandle(), sql.constData(), -1, &st, nullptr);
        sqlite3_step(st);
        const int n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return n;
    }
    // Stores the file as the maintenance tab does (on this thread) and takes
    // in what was stored.
    MaintenanceImporter::Stored storeFile(const QString &path, ImportFallbacks fallbacks = ImportFallbacks::store)
    {
        MaintenanceImporter::Stored stored =
            MaintenanceImporter::store(path, vehicle->id(), vehicle->mileageUnit(), container->path(), nullptr, fallbacks);
        ctx().takeIn(stored.changes);
        return stored;
    }
    MaintenanceImporter::Result importFile(const QString &name, const QByteArray &bytes)
    {
        return storeFile(write(name, bytes)).result;
    }

    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    Vehicle *vehicle = nullptr;
};

using ImportTest = StoreFixture;

TEST_F(ImportTest, TheResultNamesWhatCouldNotBeRead)
{
    // Line numbers are the file's: a quoted cell spanning lines moves them on.
    QByteArray csv = "date,mileage,cost,laborHours,notes\n"
                     "2024-03-05,\"24,31\",£89.00,1.5,\"two\nlines\"\n"
                     "2024-13-40,100,10,0,x\n"
                     "2024-03-06,100,12..5,abc,y\n"
                     "05/08/0021,100,10,0,z\n";
    for (int i = 0; i < 25; ++i)
        csv += "bad,1,1,1,z\n";
    const auto r = importFile(u"log.csv"_s, csv);
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(r.skipped, 28);
    EXPECT_EQ(r.namedRows, 29); // every row but the one read whole
    ASSERT_EQ(r.notes.size(), MaintenanceImporter::maxNotes);
    EXPECT_EQ(r.moreNotes, 9); // 28 rows left out and 1 cell read as no value; 20 shown
    const QStringList first(r.notes.begin(), r.notes.begin() + 6);
    EXPECT_EQ(first, (QStringList{
                         u"Line 2: mileage “24,31” is not a number; used 0"_s,
                         u"Line 4: date “2024-13-40” is in neither yyyy-MM-dd nor dd/MM/yyyy; it was left out"_s,
                         u"Line 5: cost “12..5” is not a number; labor hours “abc” is not a number; no job, description "
                         "or cost; it was left out"_s,
                         u"Line 6: date “05/08/0021” is not from 1900 to 2100; it was left out"_s,
                         u"Line 7: date “bad” is in neither yyyy-MM-dd nor dd/MM/yyyy; it was left out"_s,
                         u"Line 8: date “bad” is in neither yyyy-MM-dd nor dd/MM/yyyy; it was left out"_s,
                     }))
        << show(r.notes);
    EXPECT_TRUE(MaintenanceImporter::resultMessage(r).endsWith(u"\n… and 9 more"_s));
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->mileage(), 0);
    EXPECT_EQ(events[0]->cost(), Decimal(89));
    EXPECT_EQ(events[0]->currency(), u"GBP"_s);

    // A JSON file names its entries.
    const auto j = importFile(u"log.json"_s, R"({"events": [{"date": "2024-01-01", "cost": 1}, {"date": "1.1.2024"},
                                                            {"date": "2024-01-02", "description": " "}]})");
    EXPECT_EQ(j.notes, (QStringList{u"Event 2: date “1.1.2024” is in neither yyyy-MM-dd nor dd/MM/yyyy; it was left out"_s,
                                    u"Event 3: no job, description or cost; it was left out"_s}));
}

// A day the zone skipped whole has no moment: a CSV row or JSON entry on it
// is named and left out, the days either side are imported.
TEST_F(ImportTest, ADayTheZoneSkippedIsNamedAndLeftOut)
{
    const struct {
        const char *zone;
        const char *before, *skipped, *after;
        QDate first, last; // the days imported
    } cases[] = {
        {"Pacific/Kiritimati", "30/12/1994", "31/12/1994", "1995-01-01", {1994, 12, 30}, {1995, 1, 1}},
        {"Pacific/Apia", "2011-12-29", "2011-12-30", "31/12/2011", {2011, 12, 29}, {2011, 12, 31}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zone);
        Clock::setTimeZone(QTimeZone(c.zone));
        const QString skipped = QStringLiteral("date \u201C%1\u201D is a day the clocks skipped in %2; it was left out")
                                    .arg(QString::fromLatin1(c.skipped), QString::fromLatin1(c.zone));
        const QByteArray csv = QStringLiteral("date,description\n%1,Before\n%2,Skipped\n%3,After\n")
                                   .arg(c.before, c.skipped, c.after)
                                   .toUtf8();
        const QByteArray json = QStringLiteral(R"({"events": [{"date": "%1", "description": "Before"},
                                                   {"date": "%2", "description": "Skipped"},
                                                   {"date": "%3", "description": "After"}]})")
                                    .arg(c.before, c.skipped, c.after)
                                    .toUtf8();
        for (const auto &[name, bytes, note] : {std::tuple{u"days.csv"_s, csv, u"Line 3: "_s + skipped},
                                                std::tuple{u"days.json"_s, json, u"Event 2: "_s + skipped}}) {
            SCOPED_TRACE(name.toStdString());
            const auto r = importFile(name, bytes);
            EXPECT_EQ(r.imported, 2);
            EXPECT_EQ(r.skipped, 1);
            EXPECT_EQ(r.notes, QStringList{note});
            QList<QDate> days;
            for (MaintenanceEvent *e : vehicle->maintenanceEvents()) {
                days.append(Clock::localDate(e->date()));
                ctx().deleteCascading(e);
            }
            ctx().save();
            std::sort(days.begin(), days.end());
            EXPECT_EQ(days, (QList<QDate>{c.first, c.last}));
        }
    }
}

TEST_F(ImportTest, ASpreadsheetExportIsReadAsTheUserMeantIt)
{
    // Columns named as a person names them, amounts as a spreadsheet shows
    // them (points for decimals, so "1,250" groups thousands), a comma left
    // unquoted and a total at the end.
    const auto r = importFile(u"sheet.csv"_s, "Date,Mileage,Work done,Cost,Garage,Notes\n"
                                              "2021-03-01,41000,Oil change,£89.00,Kwik Fit,\n"
                                              "2021-06-01,42000,Brakes,\"£1,234.50\",Smith & Co,front\n"
                                              "5/8/21,43000,Tyres,£300.00,,\n"
                                              "2021-09-01,73,400,Wipers,£12.00,Kwik Fit,blades\n"
                                              "2021-10-01,74000,Wash,,,\n"
                                              "2021-11-01,75000,Filter,\"1,250\",,\n"
                                              "2021-12-01,76000,Bulb,89.00 €,,\n"
                                              "Total,,,\"£1,635.50\",,\n");
    EXPECT_EQ(r.imported, 4);
    EXPECT_EQ(r.skipped, 4);
    EXPECT_EQ(r.namedRows, 4) << "every row left out";
    EXPECT_EQ(r.namedLeftOut, 4);
    EXPECT_EQ(r.notes, (QStringList{
                           u"Column “Work done” was not read"_s,
                           u"Line 4: date “5/8/21” is in neither yyyy-MM-dd nor dd/MM/yyyy; it was left out"_s,
                           u"Line 5 has 7 cells, the header 6 (a comma inside an unquoted value?); it was left out"_s,
                           u"Line 6: no job, description or cost; it was left out"_s,
                           u"Line 9: date “Total” looks like a total of the rows above; date “Total” is in neither "
                           "yyyy-MM-dd nor dd/MM/yyyy; it was left out"_s,
                       }))
        << show(r.notes);
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]->cost(), Decimal(89));
    EXPECT_EQ(events[0]->currency(), u"GBP"_s);
    EXPECT_EQ(events[0]->workshopName(), u"Kwik Fit"_s);
    EXPECT_EQ(events[1]->cost(), *Decimal::parse("1234.50"));
    EXPECT_EQ(events[1]->notes(), u"front"_s);
    EXPECT_EQ(events[2]->cost(), Decimal(1250));
    EXPECT_EQ(events[3]->cost(), Decimal(89));
    EXPECT_EQ(events[3]->currency(), u"EUR"_s);

    // A currency column says what the amounts are in; a cost marked with
    // another currency is not taken as one in the record's.
    const auto withCurrency = importFile(u"eur.csv"_s, "date,description,cost,currency\n"
                                                           "2022-01-01,Wash,£5,EUR\n2022-01-02,Wash,£6,\n");
    EXPECT_EQ(withCurrency.imported, 2);
    EXPECT_EQ(withCurrency.notes, QStringList{u"Line 2: cost “£5” is in GBP, not EUR; used 0"_s}) << show(withCurrency.notes);
    EXPECT_EQ(vehicle->maintenanceEvents()[4]->currency(), u"EUR"_s);
    EXPECT_EQ(vehicle->maintenanceEvents()[4]->cost(), Decimal(0));
    EXPECT_EQ(vehicle->maintenanceEvents()[5]->currency(), u"GBP"_s);
}

TEST_F(ImportTest, AFileWithCellsReadAsNoValueIsStoredOnlyOnceTheUserSaysSo)
{
    // Enough rows for several chunks, the cell that cannot be read in a
    // later chunk than the first: nothing of the file may stay behind.
    QByteArray csv = "date,mileage,description\n";
    for (int i = 1; i <= 4500; ++i)
        csv += "2024-01-01," + (i == 4200 ? QByteArray("4200 km") : QByteArray::number(i)) + ",Service\n";
    const QString path = write(u"log.csv"_s, csv);
    const QDateTime stamped = vehicle->updatedDate();

    const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(asked.result.namedRows, 1);
    EXPECT_EQ(asked.result.imported, 0);
    EXPECT_EQ(asked.result.notes,
              QStringList{u"Line 4201: mileage “4200 km” is in km, not in the vehicle's mi; used 0"_s});
    EXPECT_EQ(MaintenanceImporter::question(asked.result),
              u"1 row of this file is named below. “Import the Others” leaves it out; “Import All” imports it as "
              "described.\n\n"
              "Line 4201: mileage “4200 km” is in km, not in the vehicle's mi; 0 will be used"_s);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
    EXPECT_EQ(vehicle->updatedDate(), stamped);

    // Import the Others: every row but the one named.
    const MaintenanceImporter::Stored others = storeFile(path, ImportFallbacks::leaveOut);
    EXPECT_TRUE(others.stored);
    EXPECT_EQ(others.result.imported, 4499);
    EXPECT_EQ(others.result.skipped, 1);
    EXPECT_EQ(others.result.notes,
              QStringList{u"Line 4201: mileage “4200 km” is in km, not in the vehicle's mi; it was left out"_s});
    EXPECT_EQ(storedRows("MaintenanceEvent"), 4499);

    // Import All: every row, as the question said.
    const MaintenanceImporter::Stored anyway = storeFile(path, ImportFallbacks::store);
    EXPECT_TRUE(anyway.stored);
    EXPECT_EQ(anyway.result.imported, 4500);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 8999);
    EXPECT_EQ(vehicle->maintenanceEvents().back()->mileage(), 4500);

    // A file without such cells is stored at once.
    const MaintenanceImporter::Stored clean =
        storeFile(write(u"clean.csv"_s, "date,cost\n2024-02-01,10\n"), ImportFallbacks::ask);
    EXPECT_TRUE(clean.stored);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 9000);
}

TEST_F(ImportTest, ARecordTheEditorWouldRefuseIsLeftOutAndNamed)
{
    // One case per rule of the editor a file can break; the good records
    // around it are stored.
    const struct {
        const char *rule;
        QByteArray csvRow; // date,mileage,description,cost,laborHours
        const char *jsonFields;
        QString note;
    } cases[] = {
        {"something entered", "2024-01-02,100, ,,1", R"("mileage": 100, "description": " ")",
         u"no job, description or cost; it was left out"_s},
        {"mileage not below zero", "2024-01-02,-1,Service,,", R"("mileage": -1, "description": "Service")",
         u"mileage -1 is below zero; it was left out"_s},
        {"cost not below zero", "2024-01-02,100,Service,-5.50,", R"("description": "Service", "cost": -5.50)",
         u"cost -5.5 is below zero; it was left out"_s},
        {"labor hours not below zero", "2024-01-02,100,Service,,-2", R"("description": "Service", "laborHours": -2)",
         u"labor hours -2 is below zero; it was left out"_s},
    };
    int stored = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        const auto csv = importFile(u"log.csv"_s, "date,mileage,description,cost,laborHours\n"
                                                  "2024-01-01,10,Oil,,\n" + c.csvRow + "\n2024-01-03,20,Tyres,,\n");
        EXPECT_EQ(csv.imported, 2);
        EXPECT_EQ(csv.skipped, 1);
        EXPECT_EQ(csv.notes, QStringList{u"Line 3: "_s + c.note}) << show(csv.notes);

        const auto json = importFile(u"log.json"_s, R"({"events": [{"date": "2024-01-01", "description": "Oil"},
                                                                   {"date": "2024-01-02", )" + QByteArray(c.jsonFields)
                                                        + R"(}, {"date": "2024-01-03", "cost": 1}]})");
        EXPECT_EQ(json.imported, 2);
        EXPECT_EQ(json.skipped, 1);
        EXPECT_EQ(json.notes, QStringList{u"Event 2: "_s + c.note}) << show(json.notes);
        stored += 4;
        EXPECT_EQ(storedRows("MaintenanceEvent"), stored);
    }
    for (const MaintenanceEvent *e : vehicle->maintenanceEvents())
        EXPECT_TRUE(MaintenanceRecordDraft::forRecord(*e).isValid());
}

TEST_F(ImportTest, TheBoundsOfTheEditorLeaveARecordOutUnderTheFilesNames)
{
    // The bounds the editor checks, as the import names them; an
    // appointment's place is its workshop, whoever the file says did it.
    const QByteArray longText(1001, 'x');
    const QByteArray longNotes(100001, 'x');
    const struct {
        const char *rule;
        QByteArray row; // date,status,performedBy,workshopName,jobs,description,cost,currency,laborHours,notes
        QString note;   // empty: imported
    } cases[] = {
        {"an appointment's place", "2024-01-02,appointment,diy," + longText + ",,Visit,,,,",
         u"Workshop: longer than 1,000 characters"_s},
        {"a garage's workshop", "2024-01-02,,garage," + longText + ",,Visit,,,,",
         u"Workshop: longer than 1,000 characters"_s},
        // The editor keeps none for work done oneself; the import keeps the
        // file's, within the store's bound.
        {"a DIY record's workshop", "2024-01-02,,diy," + longText + ",,Visit,,,,",
         u"Workshop: longer than 1,000 characters"_s},
        {"description", "2024-01-02,,,,,\"" + longNotes + "\",,,,", u"Description: longer than 100,000 characters"_s},
        {"notes", "2024-01-02,,,,,Visit,,,,\"" + longNotes + "\"", u"Notes: longer than 100,000 characters"_s},
        {"a job's name", "2024-01-02,,,," + longText + ",,,,,", u"Jobs: longer than 1,000 characters"_s},
        {"labour hours", "2024-01-02,,,,,Visit,,,1000000000,", u"Labor hours: outside 0 to 10,000"_s},
        {"cost", "2024-01-02,,,,,Visit,1000000000000000000,GBP,,", u"Cost: outside 0 to 1,000,000,000,000"_s},
        {"cost just above", "2024-01-02,,,,,Visit,1000000000000.01,GBP,,", u"Cost: outside 0 to 1,000,000,000,000"_s},
        {"cost at the bound", "2024-01-02,,,,,Visit,1000000000000.00,GBP,,", QString()},
        {"jobs only in the description", "2024-01-02,,,,,Oil change,,GBP,,", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        const int before = storedRows("MaintenanceEvent");
        const auto r = importFile(u"log.csv"_s, "date,status,performedBy,workshopName,jobs,description,cost,currency,"
                                                "laborHours,notes\n" + c.row + "\n");
        EXPECT_EQ(r.imported, c.note.isEmpty() ? 1 : 0);
        EXPECT_EQ(r.notes, c.note.isEmpty() ? QStringList() : QStringList{u"Line 2: "_s + c.note + u"; it was left out"_s})
            << show(r.notes);
        EXPECT_EQ(storedRows("MaintenanceEvent"), before + r.imported);
    }
    for (const MaintenanceEvent *e : vehicle->maintenanceEvents())
        EXPECT_TRUE(MaintenanceRecordDraft::forRecord(*e).isValid());
}

TEST_F(ImportTest, MileagesWithGroupingAndTheVehiclesUnitAreRead)
{
    const auto r = importFile(u"log.csv"_s, "date,mileage,description\n"
                                            "2024-01-01,\"40,120\",Oil\n"
                                            "2024-02-01,41 020 mi,Tyres\n"
                                            "2024-03-01,42 000 km,Wipers\n");
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.namedRows, 1);
    EXPECT_EQ(r.notes, QStringList{u"Line 4: mileage “42 000 km” is in km, not in the vehicle's mi; used 0"_s});
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]->mileage(), 40120);
    EXPECT_EQ(events[1]->mileage(), 41020);
    EXPECT_EQ(events[2]->mileage(), 0);
}

// A CSV file of one header row of `columns` columns; it cancels `control`
// once the share `cancelAt` of it was read in the pass `cancelPass` (1: the
// encoding check, 2: the reading), and counts the bytes read after into
// `readAfterCancel`, which outlives the device the import lets go of.
class WideHeader : public QIODevice {
public:
    WideHeader(qint64 columns, JobControl &control, int cancelPass, double cancelAt, qint64 &readAfterCancel)
        : WideHeader(header(columns), control, cancelPass, cancelAt, readAfterCancel)
    {
    }
    // Any text; a file read once (JSON) has its only pass as pass 0.
    WideHeader(QByteArray text, JobControl &control, int cancelPass, double cancelAt, qint64 &readAfterCancel)
        : m_text(std::move(text)), m_control(control), m_cancelPass(cancelPass), m_readAfterCancel(readAfterCancel)
    {
        m_cancelAt = qint64(double(m_text.size()) * cancelAt);
        open(QIODevice::ReadOnly);
    }
    static QByteArray header(qint64 columns)
    {
        QByteArray text = "date";
        for (qint64 c = 0; c < columns; ++c)
            text += ",Column " + QByteArray::number(c);
        return text + "\n";
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_text.size(); }
    bool seek(qint64 pos) override
    {
        if (pos == 0)
            ++m_pass;
        return QIODevice::seek(pos);
    }
protected:
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = std::min(max, m_text.size() - pos());
        std::memcpy(data, m_text.constData() + pos(), size_t(n));
        if (m_control.isCancelled())
            m_readAfterCancel += n;
        else if (m_pass == m_cancelPass && pos() + n >= m_cancelAt)
            m_control.cancel();
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_text;
    JobControl &m_control;
    int m_pass = 0;
    int m_cancelPass;
    qint64 m_cancelAt;
    qint64 &m_readAfterCancel;
};

TEST(MaintenanceImporter, CancelStopsTheReadingOfAHeaderOfAnyWidth)
{
    // As many columns as a header may have, 200 KB in one row: a cancel
    // anywhere in it stops the reading within a block of the file,
    // whichever pass it falls in.
    const qint64 columns = CsvReader::kMaxHeaderColumns - 1;
    const struct {
        int pass;
        double at; // of the file
    } cases[] = {{1, 0.3}, {2, 0.3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pass);
        JobControl control;
        qint64 readAfterCancel = 0;
        auto header = std::make_unique<WideHeader>(columns, control, c.pass, c.at, readAfterCancel);
        ImportFile file;
        file.format = ImportFile::Format::csv;
        file.device = std::move(header);
        EXPECT_THROW(MaintenanceImporter::read(std::move(file), MileageUnit::miles, &control), JobCancelled);
        EXPECT_TRUE(control.isCancelled());
        EXPECT_LE(readAfterCancel, 64 * 1024) << "read on after the cancel";
    }
}

TEST(MaintenanceImporter, ACancelOrABadEndAfterManyRowsEndsTheReading)
{
    // Rows enough for many records read ahead of those made: a cancel in
    // the middle stops the reading within a block, and a quote left open
    // at the end fails the whole file.
    QByteArray rows = "date,mileage,description\n";
    for (int i = 0; i < 20000; ++i)
        rows += "2024-01-01," + QByteArray::number(i) + ",Service\n";
    {
        JobControl control;
        qint64 readAfterCancel = 0;
        ImportFile file;
        file.format = ImportFile::Format::csv;
        file.device = std::make_unique<WideHeader>(rows, control, 2, 0.5, readAfterCancel);
        EXPECT_THROW(MaintenanceImporter::read(std::move(file), MileageUnit::miles, &control), JobCancelled);
        EXPECT_LE(readAfterCancel, 64 * 1024) << "read on after the cancel";
    }
    try {
        MaintenanceImporter::read(ImportFile::fromBytes(rows + "2024-01-02,1,\"open\n", ImportFile::Format::csv));
        ADD_FAILURE();
    } catch (const MaintenanceImportError &e) {
        EXPECT_EQ(e.kind(), MaintenanceImportError::Kind::unclosedQuote);
        EXPECT_EQ(e.message(), u"CSV file has an unclosed quote starting on line 20002"_s);
    }
}

TEST(MaintenanceImporter, CancelStopsAJsonFileWithinABlock)
{
    // One entry of 8 MB: the cancel falls inside a single value.
    const QByteArray json = R"({"events": [{"date": "2024-01-01", "description": ")" + QByteArray(8 << 20, 'x')
                            + R"("}]})";
    JobControl control;
    qint64 readAfterCancel = 0;
    ImportFile file;
    file.format = ImportFile::Format::json;
    file.device = std::make_unique<WideHeader>(json, control, 0, 0.3, readAfterCancel);
    EXPECT_THROW(MaintenanceImporter::read(std::move(file), MileageUnit::miles, &control), JobCancelled);
    EXPECT_TRUE(control.isCancelled());
    EXPECT_LE(readAfterCancel, JsonFileStream::kBlock) << "read on after the cancel";
}

TEST(MaintenanceImporter, JsonReadInBlocksGivesWhatItsWholeTextSays)
{
    // The reader takes the file a block at a time: a number beyond double, an
    // escaped quote before digits inside a string and a character of
    // several bytes, wherever a block ends.
    const QByteArray head = R"({"events": [{"pad": ")";
    const QByteArray middle = "\", \"date\": \"2024-01-01\", \"description\": \"Oil\", \"notes\": \"a\\\"1e999\xC3\xA9\", \"cost\": ";
    for (qsizetype shift = -qsizetype(middle.size()); shift <= 2; ++shift) {
        SCOPED_TRACE(shift);
        const qsizetype fill = JsonFileStream::kBlock + shift - head.size() - middle.size();
        const auto read = readJson(head + QByteArray(fill, 'x') + middle + "-1e999}]}");
        ASSERT_EQ(read.records.size(), 1u);
        EXPECT_EQ(read.records[0]->notes(), u"a\"1e999é"_s);
        EXPECT_EQ(read.records[0]->cost(), Decimal());
        EXPECT_EQ(read.result.notes, QStringList{u"Event 1: cost is a number beyond range; used 0"_s});
    }
    // What is wrong after the first block is found there.
    const QByteArray big = R"({"events": [{"date": "2024-01-01", "cost": 1, "pad": ")" + QByteArray(3 << 20, 'x') + "\"}, ";
    const struct {
        QByteArray json;
        MaintenanceImportError::Kind kind;
        QString message;
    } cases[] = {
        {big + "{\"date\": \"\xC3\x28\"}]}", MaintenanceImportError::Kind::invalidEncoding,
         u"File is not valid UTF-8 text. Save it again in the UTF-8 encoding."_s},
        {big + QByteArray("{\"date\": \"\0\"}]}", 15), MaintenanceImportError::Kind::invalidJSON,
         u"Invalid JSON file: it holds a NUL byte"_s},
        {big + "{\"date\": 1}]}", MaintenanceImportError::Kind::invalidJSON,
         u"Invalid JSON file: \"date\" of event 2 is not text"_s},
    };
    for (const auto &c : cases) {
        try {
            readJson(c.json);
            ADD_FAILURE() << c.message.toStdString();
        } catch (const MaintenanceImportError &e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(MaintenanceImporter, AHeaderBeyondItsBoundsIsRefusedWithItsReason)
{
    const struct {
        QByteArray header;
        QString message;
    } cases[] = {
        {"date" + QByteArray(CsvReader::kMaxHeaderColumns, ','),
         u"The header row of this CSV file has more than 16,384 columns; is it the right file?"_s},
        {"date," + QByteArray(CsvReader::kMaxHeaderBytes, 'x'),
         u"The header row of this CSV file is longer than 1,048,576 bytes; is it the right file?"_s},
        {"date," + QByteArray(CsvReader::kMaxHeaderBytes - 4, 'x'), // one byte past
         u"The header row of this CSV file is longer than 1,048,576 bytes; is it the right file?"_s},
    };
    for (const auto &c : cases) {
        try {
            readCsv(c.header + "\n2024-01-01\n");
            ADD_FAILURE() << c.message.toStdString();
        } catch (const MaintenanceImportError &e) {
            EXPECT_EQ(e.kind(), MaintenanceImportError::Kind::headerTooLong);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // The widest header allowed is read, and the longest.
    EXPECT_EQ(readCsv("date" + QByteArray(CsvReader::kMaxHeaderColumns - 1, ',') + "\n2024-01-01,,,\n").records.size(),
              0u); // nothing entered: left out, but read
    EXPECT_NO_THROW(readCsv("date," + QByteArray(CsvReader::kMaxHeaderBytes - 5, 'x') + "\n2024-01-01\n"));
}

TEST_F(ImportTest, RowsAsSpreadsheetsWriteThem)
{
    // Rows of empty cells below the data are blank lines, not rows left out;
    // a row shifted by an unquoted comma is left out, whatever its cells hold.
    const auto r = importFile(u"log.csv"_s,
                              "date,mileage,category,status,jobs,description,cost,currency,performedBy,"
                              "workshopName,laborHours,notes\n"
                              "2024-01-01,1000,engine,completed,,Oil, filter and plug,50.00,GBP,diy,,,\n"
                              "2024-02-01,1100,engine,completed,,Oil and filter,50.00,GBP,diy,,,\n"
                              ",,,,,,,,,,,\n"
                              " , ,\"\",,,,,,,,,,,,,,,,\n"
                              ",,,,,,,,,,,\n");
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(r.notes,
              QStringList{u"Line 2 has 13 cells, the header 12 (a comma inside an unquoted value?); it was left out"_s})
        << show(r.notes);
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->currency(), u"GBP"_s);
    EXPECT_EQ(events[0]->eventDescription(), u"Oil and filter"_s);
}

// A header that ends in empty cells names no columns there: a row shifted by
// an unquoted comma is left out, not stored with its cells in the wrong fields.
TEST_F(ImportTest, EmptyCellsAtTheEndOfTheHeaderAreNoColumns)
{
    const QByteArray header = "Date,Mileage,Category,Status,Jobs,Description,Cost,Currency,PerformedBy,"
                              "WorkshopName,LaborHours,Notes,Receipt No,\n";
    const struct {
        const char *name;
        QByteArray rows;
        int imported;
        QString leftOut;
    } cases[] = {
        {"rows end at the last named column",
         "2022-09-01,43000,engine,completed,,Oil and filter,45.00,GBP,diy,,,,R1\n"
         "2022-10-01,43500,engine,completed,,Oil, filter and plug,50.00,GBP,diy,,,,\n"
         "2022-11-01,44000,engine,completed,,Plugs,30.00,GBP,diy,,,,R3\n",
         2, u"Line 3 has 14 cells, the header 13 (a comma inside an unquoted value?); it was left out"_s},
        {"rows as wide as the header",
         "2022-09-01,43000,engine,completed,,Oil and filter,45.00,GBP,diy,,,,R1,\n"
         "2022-10-01,43500,engine,completed,,Oil, filter and plug,50.00,GBP,diy,,,,,\n"
         "2022-11-01,44000,engine,completed,,Plugs,30.00,GBP,diy,,,,R3,\n",
         2, u"Line 3 has 15 cells, the header 13 (a comma inside an unquoted value?); it was left out"_s},
        {"a value beyond the last named column",
         "2022-09-01,43000,engine,completed,,Oil and filter,45.00,GBP,diy,,,,R1,\n"
         "2022-10-01,43500,engine,completed,,Oil, filter,50.00,GBP,diy,,,,R2\n"
         "2022-11-01,44000,engine,completed,,Plugs,30.00,GBP,diy,,,,R3,\n",
         2, u"Line 3 has 14 cells, the header 13 (a comma inside an unquoted value?); it was left out"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = storedRows("MaintenanceEvent");
        const auto r = importFile(u"log.csv"_s, header + c.rows);
        EXPECT_EQ(r.imported, c.imported);
        EXPECT_EQ(r.skipped, 1);
        EXPECT_EQ(r.notes, (QStringList{u"Column “Receipt No” was not read"_s, c.leftOut})) << show(r.notes);
        EXPECT_EQ(storedRows("MaintenanceEvent"), before + c.imported);
        for (MaintenanceEvent *e : vehicle->maintenanceEvents()) {
            EXPECT_EQ(e->currency(), u"GBP"_s);
            EXPECT_EQ(e->performedBy(), PerformedBy::diy);
            EXPECT_NE(e->cost(), Decimal(0));
        }
    }
}

// Amounts are read as the cost field reads them: a cost marked with another
// currency than the row's is named, and the yen has no fractions. A currency
// left empty is named too, and takes the vehicle's.
TEST_F(ImportTest, CostsAndCurrenciesAreReadAsTheEditorReadsThem)
{
    vehicle->setPurchaseCurrency(u"EUR"_s);
    ctx().save();
    const QString path = write(u"log.csv"_s, "date,description,cost,currency\n"
                                             "2024-01-01,Oil,45.00,\n"
                                             "2024-01-02,Filter,£45.00,EUR\n"
                                             "2024-01-03,Tyres,\"¥10,000\",\n"
                                             "2024-01-04,Wipers,\"10,000\",JPY\n"
                                             "2024-01-05,Bulb,£5,\n"
                                             "2024-01-06,Plugs,\"£1,568.31\",GBP\n");
    const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
    EXPECT_EQ(MaintenanceImporter::question(asked.result),
              u"2 rows of this file are named below. “Import the Others” leaves them out; “Import All” imports them "
              "as described.\n\n"
              "Line 2: currency is empty; the vehicle's currency will be used\n"
              "Line 3: cost “£45.00” is in GBP, not EUR; 0 will be used"_s);

    const MaintenanceImporter::Stored stored = storeFile(path, ImportFallbacks::store);
    EXPECT_EQ(stored.result.imported, 6);
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 6u);
    const struct {
        const char *cost;
        const char *currency;
    } expected[] = {{"45.00", "EUR"}, {"0", "EUR"}, {"10000", "JPY"}, {"10000", "JPY"}, {"5", "GBP"}, {"1568.31", "GBP"}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i]->cost(), *Decimal::parse(expected[i].cost)) << i;
        EXPECT_EQ(events[i]->currency(), QString::fromLatin1(expected[i].currency)) << i;
    }
}

// A spreadsheet program ends the header with an empty cell and pads every
// row to its width, so a row shifted by an unquoted comma has no value beyond
// the named columns; its cells do not read as their columns' types. It is
// named before anything is stored and left out whatever the answer, never
// stored with its values in the wrong fields.
TEST_F(ImportTest, AShiftedRowPaddedToTheHeadersWidthIsNamedAndNeverStored)
{
    const QString path = write(u"log.csv"_s, "Date,Mileage,Category,Status,Jobs,Description,Cost,Currency,PerformedBy,"
                                             "WorkshopName,LaborHours,Notes,Receipt No,\n"
                                             "2022-09-01,43000,engine,completed,,Oil and filter,45.00,GBP,diy,,,,R1,\n"
                                             "2022-10-01,43500,engine,completed,,Oil, filter and plug,50.00,GBP,diy,,,,\n"
                                             "2022-11-01,44000,engine,completed,,Plugs,30.00,GBP,diy,,,,R3,\n");
    const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
    EXPECT_EQ(asked.result.namedRows, 1);
    EXPECT_EQ(asked.result.notesAhead,
              (QStringList{u"Column “Receipt No” will not be read"_s,
                           u"Line 3: cost “filter and plug” is not a number; currency “50.00” is not a currency code; "
                           "performer “GBP” is neither diy nor garage; the cells from cost on stand one column to the "
                           "right (a comma inside an unquoted value?); it will be left out"_s}))
        << show(asked.result.notesAhead);
    for (const ImportFallbacks answer : {ImportFallbacks::leaveOut, ImportFallbacks::store}) {
        const MaintenanceImporter::Stored stored = storeFile(path, answer);
        EXPECT_TRUE(stored.stored);
        EXPECT_EQ(stored.result.imported, 2);
        EXPECT_EQ(stored.result.skipped, 1);
    }
    EXPECT_EQ(storedRows("MaintenanceEvent"), 4);
    for (MaintenanceEvent *e : vehicle->maintenanceEvents()) {
        EXPECT_EQ(e->currency(), u"GBP"_s);
        EXPECT_EQ(e->performedBy(), PerformedBy::diy);
        EXPECT_EQ(e->workshopName(), u""_s);
        EXPECT_NE(e->cost(), Decimal(0));
    }
}

// Each cell is read as its column's type. A row with one that does not read
// is named before anything is stored, with its line, its column and what the
// cell holds; "Import the Others" leaves it out and "Import All" stores what
// the note said: the field takes what an empty cell gives.
TEST_F(ImportTest, ARowWithACellThatDoesNotReadAsItsColumnsTypeIsNamedFirst)
{
    vehicle->setPurchaseCurrency(u"EUR"_s);
    ctx().save();
    const QByteArray header = "date,category,status,description,cost,currency,performedBy,workshopName,laborHours\n";
    const struct {
        const char *name;
        QByteArray row;
        QString named; // the note as the question shows it; empty: nothing named
        // Import All's record; nullptr currency: none stored.
        const char *currency;
        const char *cost = "0";
        MaintenanceCategory category = MaintenanceCategory::other;
        PerformedBy performer = PerformedBy::diy;
    } cases[] = {
        {"a category none of its values", "2022-12-01,Engine work,,Wash,5.00,GBP,,,",
         u"Line 2: category “Engine work” is not known; Other will be used"_s, "GBP", "5.00"},
        {"a status none of its values", "2022-12-01,,done,Wash,5.00,GBP,,,",
         u"Line 2: status “done” is neither completed nor appointment; Completed will be used"_s, "GBP", "5.00"},
        {"a performer none of its values", "2022-12-01,,,Wash,5.00,GBP,me,,",
         u"Line 2: performer “me” is neither diy nor garage; DIY will be used"_s, "GBP", "5.00"},
        {"a performer none of its values, a workshop", "2022-12-01,,,Wash,5.00,GBP,GBP,Kwik Fit,",
         u"Line 2: performer “GBP” is neither diy nor garage; Garage will be used"_s, "GBP", "5.00",
         MaintenanceCategory::other, PerformedBy::garage},
        {"a currency spelt out", "2022-12-01,,,Wash,20.00,Euro,,,",
         u"Line 2: currency “Euro” is not a currency code; the vehicle's currency will be used"_s, "EUR", "20.00"},
        // The cost is read as if the currency cell were empty.
        {"a currency symbol", "2022-12-01,,,Wash,£45.00,£,,,",
         u"Line 2: currency “£” is not a currency code; GBP will be used"_s, "GBP", "45.00"},
        {"a currency symbol beside a cost in another", "2022-12-01,,,Wash,£12.00,€,,,",
         u"Line 2: currency “€” is not a currency code; GBP will be used"_s, "GBP", "12.00"},
        {"a currency symbol beside a plain cost", "2022-12-01,,,Wash,7.00,€,,,",
         u"Line 2: currency “€” is not a currency code; the vehicle's currency will be used"_s, "EUR", "7.00"},
        {"a number as the currency", "2022-12-01,,,Wash,5,50.00,,,",
         u"Line 2: currency “50.00” is not a currency code; the vehicle's currency will be used"_s, "EUR", "5"},
        {"a cost that is no number", "2022-12-01,,,Wash,abc,GBP,,,",
         u"Line 2: cost “abc” is not a number; 0 will be used"_s, "GBP"},
        {"labour hours that are no number", "2022-12-01,,,Wash,5.00,GBP,,,two",
         u"Line 2: labor hours “two” is not a number; 0 will be used"_s, "GBP", "5.00"},
        {"a two-digit year", "03/04/22,,,Wash,5.00,GBP,,,",
         u"Line 2: date “03/04/22” is in neither yyyy-MM-dd nor dd/MM/yyyy; it will be left out"_s, nullptr},
        {"a time of day", "2022-04-03 10:30:00,,,Wash,5.00,GBP,,,",
         u"Line 2: date “2022-04-03 10:30:00” is in neither yyyy-MM-dd nor dd/MM/yyyy; it will be left out"_s,
         nullptr},
        {"dots", "03.04.2022,,,Wash,5.00,GBP,,,",
         u"Line 2: date “03.04.2022” is in neither yyyy-MM-dd nor dd/MM/yyyy; it will be left out"_s, nullptr},
        {"no date", ",,,Wash,5.00,GBP,,,", u"Line 2: no date; it will be left out"_s, nullptr},
        {"a grand total", "2022-12-31,,,Grand total:,1607.00,GBP,,,",
         u"Line 2: description “Grand total:” looks like a total of the rows above; it will be imported"_s, "GBP",
         "1607.00"},
        {"a total in capitals", "2022-12-31,,,TOTAL,1607.00,GBP,,,",
         u"Line 2: description “TOTAL” looks like a total of the rows above; it will be imported"_s, "GBP",
         "1607.00"},
        // A currency code in any letter case is kept in capitals, whether the
        // editor offers it or not; three letters that are no code are none.
        {"a code in small letters", "2022-12-01,,,Wash,5.00,usd,,,", QString(), "USD", "5.00"},
        {"a currency the editor does not offer", "2022-12-01,brakes,completed,Pads,5.00,XAU,garage,,", QString(),
         "XAU", "5.00", MaintenanceCategory::brakes, PerformedBy::garage},
        {"three letters that are no code", "2022-12-01,,,Wash,5.00,diy,,,",
         u"Line 2: currency “diy” is not a currency code; the vehicle's currency will be used"_s, "EUR", "5.00"},
        {"a dinar amount", "2022-12-01,,,Wash,BHD 1234.567,,,,", QString(), "BHD", "1234.567"},
        {"a dinar amount that reads two ways", "2022-12-01,,,Wash,BHD 7.250,,,,",
         u"Line 2: cost “BHD 7.250” may be 7.25 or 7250 (the file's other numbers do not show which); 7.25 will "
         "be used"_s, "BHD", "7.250"},
        // Cells that do not read in place are named; the row is not called
        // shifted unless its cells read as their columns' types off their places.
        {"a cost in brackets", "2022-12-01,,,Wash,(45.00),GBP,diy,,1.5",
         u"Line 2: cost “(45.00)” is not a number; 0 will be used"_s, "GBP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(u"log.csv"_s, header + c.row + '\n');
        const int before = storedRows("MaintenanceEvent");
        const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
        EXPECT_EQ(asked.stored, c.named.isEmpty());
        EXPECT_EQ(asked.result.notesAhead, c.named.isEmpty() ? QStringList() : QStringList{c.named})
            << show(asked.result.notesAhead);
        if (!c.named.isEmpty()) {
            EXPECT_EQ(storedRows("MaintenanceEvent"), before);
            EXPECT_EQ(storeFile(path, ImportFallbacks::leaveOut).result.imported, 0);
            EXPECT_EQ(storeFile(path, ImportFallbacks::store).result.imported, c.currency ? 1 : 0);
        }
        ASSERT_EQ(storedRows("MaintenanceEvent"), before + (c.currency ? 1 : 0));
        if (!c.currency)
            continue;
        const MaintenanceEvent *e = vehicle->maintenanceEvents().back();
        EXPECT_EQ(e->currency(), QString::fromLatin1(c.currency));
        EXPECT_EQ(e->cost(), *Decimal::parse(c.cost));
        EXPECT_EQ(e->category(), c.category);
        EXPECT_EQ(e->performedBy(), c.performer);
        EXPECT_EQ(e->status(), MaintenanceEventStatus::completed);
    }
}

// Number cells are read by the convention the file's number cells show,
// before or after them: a mark followed by three digits ("1,250", "1.250")
// is the decimal mark where the file shows it as one and groups thousands
// where it shows the other; a cell that still reads two ways (the file shows
// no decimal mark, or both) is named with the value it would take. A mark
// that can only be a decimal mark stays one; in a mileage the mark groups.
TEST_F(ImportTest, NumbersAreReadByTheFilesConvention)
{
    QByteArray farEvidence = "date,description,cost\n2024-01-01,Filter,\"1,250\"\n";
    for (int i = 0; i < 5000; ++i)
        farEvidence += "2024-01-02,Wash,5\n";
    farEvidence += "2024-01-03,Oil,12.50\n";
    const struct {
        const char *name;
        QByteArray csv;
        std::vector<const char *> costs; // in file order
        QStringList named;               // as the question shows them
        double hours = 0;
        std::vector<qint64> mileages = {};
    } cases[] = {
        {"points elsewhere, before", "date,description,cost\n2024-01-01,Oil,12.50\n2024-01-02,Filter,\"1,250\"\n",
         {"12.50", "1250"}, {}},
        {"a pound cost among points", "date,description,cost,currency\n2024-01-01,Oil,12.00,GBP\n"
                                      "2024-01-02,Filter,\"1,250\",GBP\n",
         {"12.00", "1250"}, {}},
        {"points elsewhere, after", "date,description,cost\n2024-01-01,Filter,\"1,250\"\n2024-01-02,Wash,5\n"
                                    "2024-01-03,Oil,\"£1,234.50\"\n",
         {"1250", "5", "1234.50"}, {}},
        {"points in the same row", "date,description,cost,laborHours\n2024-01-01,Filter,\"1,250\",1.5\n",
         {"1250"}, {}, 1.5},
        {"commas elsewhere", "date,description,cost\n2024-01-01,Filter,\"1,250\"\n2024-01-02,Oil,\"12,50\"\n",
         {"1.250", "12.50"}, {}},
        {"no other number shows", "date,description,cost,laborHours\n2024-01-01,Filter,\"1,250\",\"2,000\"\n"
                                  "2024-01-02,Wash,5,1\n",
         {"1.250", "5"},
         {u"Line 2: cost “1,250” may be 1.25 or 1250 (the file's other numbers do not show which); 1.25 will be "
          "used"_s,
          u"Line 2: labor hours “2,000” may be 2 or 2000 (the file's other numbers do not show which); 2 will be "
          "used"_s}, 2},
        {"a mark shown only after thousands of rows", farEvidence, {"1250"}, {}},
        {"a comma-decimal file", "date,mileage,description,cost,currency\n2024-01-01,43.000,Oil,\"12,50\",EUR\n"
                                 "2024-01-02,45.500,Filter,1.250,EUR\n2024-01-03,46000,Pads,\"1,250\",EUR\n"
                                 "2024-01-04,47000,Tyres,\"1.250,00\",EUR\n2024-01-05,48000,Discs,\"1 250,00\",EUR\n",
         {"12.50", "1250", "1.25", "1250", "1250"}, {}, 0, {43000, 45500, 46000, 47000, 48000}},
        {"a point-decimal file's mileages", "date,mileage,description,cost\n2024-01-01,43.000,Oil,12.50\n",
         {"12.50"},
         {u"Line 2: mileage “43.000” may be 43000 or 43 (the file writes decimals with a point); 43000 will be "
          "used"_s}, 0, {43000}},
        {"a file that writes decimals both ways", "date,description,cost\n2024-01-01,Oil,\"1,000\"\n"
                                                  "2024-01-02,Filter,\"12,50\"\n2024-01-03,Pads,19.99\n",
         {"1000", "12.50", "19.99"},
         {u"Line 2: cost “1,000” may be 1000 or 1 (the file writes decimals both with a point and with a comma); "
          "1000 will be used"_s}},
        {"a point that may group, no other number shows", "date,description,cost\n2024-01-01,Filter,1.250\n",
         {"1.25"},
         {u"Line 2: cost “1.250” may be 1.25 or 1250 (the file's other numbers do not show which); 1.25 will be "
          "used"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(u"log.csv"_s, c.csv);
        const int before = int(vehicle->maintenanceEvents().size());
        const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
        EXPECT_EQ(asked.stored, c.named.isEmpty());
        QStringList named = asked.result.notesAhead;
        named.removeIf([](const QString &n) { return !n.startsWith(u"Line 2:"_s); });
        EXPECT_EQ(named, c.named) << show(asked.result.notesAhead);
        if (!asked.stored)
            storeFile(path, ImportFallbacks::store);
        const auto events = vehicle->maintenanceEvents();
        for (std::size_t i = 0; i < c.costs.size(); ++i)
            EXPECT_EQ(events[std::size_t(before) + i]->cost(), *Decimal::parse(c.costs[i])) << i;
        if (c.hours > 0) {
            EXPECT_EQ(events[std::size_t(before)]->laborHours(), c.hours);
        }
        for (std::size_t i = 0; i < c.mileages.size(); ++i)
            EXPECT_EQ(events[std::size_t(before) + i]->mileage(), c.mileages[i]) << i;
    }
}

TEST(MaintenanceImporter, LargeCountsAreGroupedAsTheLocaleGroupsThem)
{
    MaintenanceImporter::Result r;
    r.imported = 1'000'000;
    r.skipped = 1234;
    EXPECT_EQ(MaintenanceImporter::resultMessage(r), u"Imported 1,000,000 events · Skipped 1,234"_s);
    r.namedRows = 2500;
    r.unreadColumns = 1500;
    EXPECT_EQ(MaintenanceImporter::question(r).section(u'.', 0, 0), u"1,500 columns of this file will not be read"_s);
    EXPECT_TRUE(MaintenanceImporter::question(r).contains(u"2,500 rows of this file are named below."_s));
}

TEST_F(ImportTest, AColumnNotReadIsAskedAboutBeforeAnythingIsStored)
{
    const QString path = write(u"log.csv"_s, "Date,Mileage,Work done,Cost\n"
                                             "2024-01-01,1000,Interim service,89.00\n"
                                             "2024-02-01,abc,Tyres,300.00\n"
                                             "2024-13-01,1200,Wipers,12.00\n");
    const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(asked.result.unreadColumns, 1);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
    // Before anything is stored, the notes say what will happen.
    EXPECT_EQ(MaintenanceImporter::question(asked.result),
              u"1 column of this file will not be read. The columns read are: date, mileage, category, status, jobs, "
              "description (or notes_short), cost, currency, performedBy (or performer), workshopName (or workshop, "
              "garage), laborHours, notes. 2 rows of this file are named below. “Import the Others” leaves them out; "
              "“Import All” imports them as described (1 of them will be left out "
              "either way).\n\n"
              "Column “Work done” will not be read\n"
              "Line 3: mileage “abc” is not a number; 0 will be used\n"
              "Line 4: date “2024-13-01” is in neither yyyy-MM-dd nor dd/MM/yyyy; it will be left out"_s);

    const MaintenanceImporter::Stored anyway = storeFile(path, ImportFallbacks::store);
    EXPECT_TRUE(anyway.stored);
    EXPECT_EQ(MaintenanceImporter::resultMessage(anyway.result),
              u"Imported 2 events · Skipped 1\n"
              "Column “Work done” was not read\n"
              "Line 3: mileage “abc” is not a number; used 0\n"
              "Line 4: date “2024-13-01” is in neither yyyy-MM-dd nor dd/MM/yyyy; it was left out"_s);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 2);
}

TEST(MaintenanceExporter, ADescriptionThatRepeatsAJobIsShownOnce)
{
    const struct {
        QStringList jobs;
        QString description;
        QString pdf;
        QString report;
    } cases[] = {
        {{u"Interim service"_s}, u"Interim service"_s, u"Interim service"_s, u"Interim service"_s},
        {{u"Interim service"_s}, u" interim SERVICE "_s, u"Interim service"_s, u" interim SERVICE "_s},
        {{u"Interim service"_s, u"Brake fluid change"_s}, u"Interim service"_s,
         u"Interim service · Brake fluid change"_s, u"Interim service — Brake fluid change"_s},
        {{u"Interim service"_s}, u"Front pads"_s, u"Interim service — Front pads"_s,
         u"Front pads — Interim service"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        MaintenanceEvent e(localDay(2024, 1, 1), 0, MaintenanceCategory::engine, c.description, Decimal(), u"GBP"_s,
                           PerformedBy::diy);
        e.setJobs(c.jobs);
        EXPECT_EQ(MaintenanceExporter::pdfDetail(e), c.pdf);
        EXPECT_EQ(ReportText::maintenanceDescriptionLine(e), c.report);
    }
}

TEST_F(ImportTest, AnImportWithNothingToWriteNeverWaitsForTheStore)
{
    // Another connection holds the store's write lock (a save in the window,
    // say): an import that has nothing to write yet does not wait for it.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(container->path().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QByteArray csv = "date,mileage,description\n2024-01-01,abc,Oil\n";
    for (int i = 0; i < 3000; ++i)
        csv += "2024-01-02,100,Service\n";
    const QString path = write(u"log.csv"_s, csv);
    const MaintenanceImporter::Stored asked = storeFile(path, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(asked.result.namedRows, 1);
    const MaintenanceImporter::Stored nothing = storeFile(write(u"none.csv"_s, "date,cost\n,5\n"));
    EXPECT_TRUE(nothing.stored);
    EXPECT_EQ(nothing.result.skipped, 1);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // Once the lock is free, the file is stored.
    EXPECT_EQ(storeFile(path).result.imported, 3001);
}

TEST_F(ImportTest, CountsImportedAndSkippedRecords)
{
    const auto r = importFile(u"log.csv"_s, "date,mileage,cost\n"
                                            "2024-03-05,100,10\n"
                                            "05.03.2024,200,20\n"
                                            ",300,30\n"
                                            "31/12/2023,400,40\n");
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(r.skipped, 2); // a row without a date is left out and counted
    EXPECT_EQ(MaintenanceImporter::resultMessage(r),
              u"Imported 2 events · Skipped 2\n"
              "Line 3: date “05.03.2024” is in neither yyyy-MM-dd nor dd/MM/yyyy; it was left out\n"
              "Line 4: no date; it was left out"_s);
    MaintenanceImporter::Result counted;
    counted.imported = 2;
    EXPECT_EQ(MaintenanceImporter::resultMessage(counted), u"Imported 2 events"_s);
    counted.imported = 1;
    EXPECT_EQ(MaintenanceImporter::resultMessage(counted), u"Imported 1 event"_s);
    EXPECT_EQ(MaintenanceImporter::failureMessage(u"File is empty"_s), u"Import failed: File is empty"_s);

    ASSERT_FALSE(ctx().hasChanges());
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]->date(), localDay(2023, 12, 31));
    EXPECT_EQ(vehicle->mileage(), 42000); // not raised by imported records
    EXPECT_EQ(vehicle->updatedDate(), Clock::now());
}

TEST_F(ImportTest, AFileWithNothingToStoreLeavesTheStoreAloneAndFormatsFollowTheExtension)
{
    const QDateTime stamped = vehicle->updatedDate();
    const MaintenanceImporter::Stored empty = storeFile(write(u"empty.CSV"_s, "Date,Cost\n"));
    EXPECT_TRUE(empty.stored);
    EXPECT_EQ(empty.result.imported, 0);
    EXPECT_TRUE(empty.changes.rewritten.empty());
    EXPECT_EQ(vehicle->updatedDate(), stamped); // nothing written: the store was never locked
    EXPECT_FALSE(ctx().hasChanges());

    EXPECT_EQ(importFile(u"log.Json"_s, R"({"events":[{"date":"2024-01-01","cost":5}]})").imported, 1);

    try {
        importFile(u"log.txt"_s, "date\n2024-01-01\n");
        ADD_FAILURE();
    } catch (const MaintenanceImportError &e) {
        EXPECT_EQ(e.message(), u"Unsupported file format. Use .json or .csv"_s);
    }
    try {
        storeFile(dir.filePath(u"missing.csv"_s));
        ADD_FAILURE();
    } catch (const MaintenanceImportError &e) {
        EXPECT_EQ(e.kind(), MaintenanceImportError::Kind::readFailed);
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_EQ(vehicle->maintenanceEvents().size(), 1u);
}

TEST_F(ImportTest, AFailedSaveLeavesNothingHalfImported)
{
    const QDateTime stamped = vehicle->updatedDate();
    const QString path = write(u"log.csv"_s, "date,mileage,cost\n2024-01-01,1,5\n2024-01-02,2,5\n2024-01-03,3,5\n");
    {
        test::WriteFailure refuse(test::WriteFailure::EveryConnection{}, *container, "MaintenanceEvent", "INSERT",
                                  "NEW.mileage = 2");
        try {
            storeFile(path);
            ADD_FAILURE();
        } catch (const MaintenanceImportError &e) {
            EXPECT_EQ(e.kind(), MaintenanceImportError::Kind::saveFailed);
            EXPECT_TRUE(e.message().contains(u"disk says no"_s)) << e.message().toStdString();
        }
    }
    EXPECT_TRUE(vehicle->maintenanceEvents().empty());
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
    EXPECT_EQ(vehicle->updatedDate(), stamped);

    // A retry once the store accepts it applies once.
    EXPECT_EQ(storeFile(path).result.imported, 3);
    container.reset();
    container = ModelContainer::open(dir.filePath(u"dulvo.sqlite"_s));
    EXPECT_EQ(ctx().fetchCount<MaintenanceEvent>(), 3);
}

TEST_F(ImportTest, StoringThroughAConnectionOfItsOwnIsAllOrNothingAcrossChunks)
{
    // Enough rows for several chunks, the refused one in a later chunk than
    // the first: chunks already written inside the transaction go too.
    QByteArray csv = "date,mileage,description\n";
    for (int i = 1; i <= 4500; ++i)
        csv += "2024-01-01," + QByteArray::number(i) + ",Service " + QByteArray::number(i) + "\n";
    csv += "bad,1,x\n";
    const QString path = write(u"log.csv"_s, csv);
    const QString store = container->path();
    ASSERT_TRUE(vehicle->maintenanceEvents().empty()); // the collection is read: it takes the rows in
    const QDateTime stamped = vehicle->updatedDate();
    {
        test::WriteFailure refuse(test::WriteFailure::EveryConnection{}, *container, "MaintenanceEvent", "INSERT",
                                  "NEW.mileage = 4200");
        try {
            MaintenanceImporter::store(path, vehicle->id(), vehicle->mileageUnit(), store, nullptr, ImportFallbacks::store);
            ADD_FAILURE();
        } catch (const MaintenanceImportError &e) {
            EXPECT_EQ(e.kind(), MaintenanceImportError::Kind::saveFailed);
            EXPECT_TRUE(e.message().contains(u"disk says no"_s)) << e.message().toStdString();
        }
    }
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
    try {
        MaintenanceImporter::store(path, QUuid::createUuid(), MileageUnit::miles, store, nullptr, ImportFallbacks::store);
        ADD_FAILURE();
    } catch (const MaintenanceImportError &e) {
        EXPECT_EQ(e.kind(), MaintenanceImportError::Kind::saveFailed);
    }

    // A retry applies once; this context takes in what was committed. (The
    // row without a date is named: each run is as after Import All.)
    MaintenanceImporter::Stored stored =
        MaintenanceImporter::store(path, vehicle->id(), vehicle->mileageUnit(), store, nullptr, ImportFallbacks::store);
    EXPECT_TRUE(stored.stored);
    EXPECT_EQ(stored.result.imported, 4500);
    EXPECT_EQ(stored.result.skipped, 1);
    EXPECT_EQ(stored.result.notes.size(), 1);
    Vehicle *const same = vehicle;
    ctx().takeIn(stored.changes);
    EXPECT_EQ(ctx().fetch<Vehicle>(), std::vector<Vehicle *>{same});
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 4500u);
    EXPECT_EQ(events[4199]->mileage(), 4200);
    EXPECT_EQ(events[4199]->eventDescription(), u"Service 4200"_s);
    EXPECT_EQ(vehicle->updatedDate(), Clock::now());
    EXPECT_NE(vehicle->updatedDate(), stamped);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 4500);
}

TEST_F(ImportTest, AFileIsReadBeforeTheStoreIsOpenedAndStoredOnlyInTheVehiclesOwnUnit)
{
    // Refused, or held back for a question, a file never opens the store:
    // a store that cannot be opened does not hide what is wrong with it.
    const QString notAStore = write(u"other.sqlite"_s, QByteArray(8192, 'x'));
    QString message;
    const auto refusal = [&](const QString &path, const QUuid &id, MileageUnit unit, const QString &store) {
        try {
            MaintenanceImporter::store(path, id, unit, store, nullptr, ImportFallbacks::ask);
        } catch (const MaintenanceImportError &e) {
            message = e.message();
            return std::make_optional(e.kind());
        }
        return std::optional<ImportError::Kind>();
    };
    const MileageUnit unit = vehicle->mileageUnit();
    EXPECT_EQ(refusal(write(u"bad.csv"_s, "when,what\n2024-01-01,x\n"), vehicle->id(), unit, notAStore),
              ImportError::Kind::missingHeader);
    const MaintenanceImporter::Stored held = MaintenanceImporter::store(
        write(u"held.csv"_s, "date,mileage,description\n2024-01-01,4200 km,Service\n"), vehicle->id(), unit,
        notAStore, nullptr, ImportFallbacks::ask);
    EXPECT_FALSE(held.stored);
    EXPECT_TRUE(held.result.needsAnswer());

    // Stored, it is: the store refuses, the vehicle is gone, or the file
    // was read in a unit the vehicle no longer has. Nothing is stored.
    const QString log = write(u"log.csv"_s, "date,mileage,description\n2024-01-01,4200,Service\n");
    EXPECT_EQ(refusal(log, vehicle->id(), unit, notAStore), ImportError::Kind::saveFailed);
    EXPECT_EQ(refusal(log, QUuid::createUuid(), unit, container->path()), ImportError::Kind::saveFailed);
    const MileageUnit other = unit == MileageUnit::miles ? MileageUnit::kilometers : MileageUnit::miles;
    EXPECT_EQ(refusal(log, vehicle->id(), other, container->path()), ImportError::Kind::saveFailed);
    EXPECT_EQ(message, u"The vehicle's mileage unit was changed while the file was read. Import it again."_s);
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
    EXPECT_EQ(storeFile(log).result.imported, 1);
    EXPECT_EQ(vehicle->maintenanceEvents().front()->mileage(), 4200);
}

TEST_F(ImportTest, ABadJsonFileAddsNothing)
{
    EXPECT_THROW(importFile(u"log.json"_s, R"({"events":[{"date":"2024-01-01","cost":1},{"date":"2024-01-02","cost":"x"}]})"),
                 MaintenanceImportError);
    EXPECT_TRUE(vehicle->maintenanceEvents().empty());
    EXPECT_FALSE(ctx().hasChanges());
    EXPECT_EQ(storedRows("MaintenanceEvent"), 0);
}

// ---- CSV export -----------------------------------------------------------------------

TEST_F(ImportTest, CsvExportWritesTheExactText)
{
    // Just after midnight in Rome is still the day before in UTC.
    const QDateTime rome(QDate(2024, 3, 5), QTime(0, 30), QTimeZone("Europe/Rome"));
    auto *a = ctx().create<MaintenanceEvent>(rome, 12500, MaintenanceCategory::airConditioning,
                                             u"oil, filter"_s, *Decimal::parse("12.345"), u"GBP"_s,
                                             PerformedBy::garage);
    a->setWorkshopName(u"  Kwik Fit  "_s);
    a->setNotes(u"said \"fine\""_s);
    a->setLaborHours(1.5);
    a->setJobs({u"AC regas"_s, u"Cabin air filter (pollen filter)"_s});
    auto *b = ctx().create<MaintenanceEvent>(localDay(2023, 12, 31), -3, MaintenanceCategory::engine,
                                             u"Oil filter replacement;Oil pump replacement"_s,
                                             *Decimal::parse("-12.345"), u"EUR"_s, PerformedBy::diy);
    b->setStatusRawValue(u""_s);
    auto *c = ctx().create<MaintenanceEvent>(localDay(2024, 1, 2), 0, MaintenanceCategory::other,
                                             u"line one\nline two"_s, Decimal(40), u"GBP"_s, PerformedBy::garage);
    c->setStatusRawValue(u"appointment"_s);
    auto *d = ctx().create<MaintenanceEvent>(localDay(2024, 1, 3), 1, MaintenanceCategory::tires, u""_s,
                                             *Decimal::parse("0.005"), u"GBP"_s, PerformedBy::diy);
    d->setStatusRawValue(std::nullopt);

    EXPECT_EQ(MaintenanceExporter::csv({}),
              u"date,mileage,category,status,jobs,description,cost,currency,performedBy,workshopName,laborHours,notes\n"_s);
    EXPECT_EQ(MaintenanceExporter::csv({a, b, c, d}),
              u"date,mileage,category,status,jobs,description,cost,currency,performedBy,workshopName,laborHours,notes\n"
              "2024-03-04,12500,air_conditioning,completed,AC regas|Cabin air filter (pollen filter),\"oil, filter\","
              "12.345,GBP,garage,  Kwik Fit  ,1.50,\"said \"\"fine\"\"\"\n"
              "2023-12-31,-3,engine,completed,Oil filter replacement|Oil pump replacement,"
              "Oil filter replacement;Oil pump replacement,-12.345,EUR,diy,,0.00,\n"
              "2024-01-02,0,other,appointment,,\"line one\nline two\",40,GBP,garage,,0.00,\n"
              "2024-01-03,1,tires,completed,,,0.005,GBP,diy,,0.00,\n"_s);
}

TEST_F(ImportTest, ExportedCsvImportsBack)
{
    // Records of no context, as an export's snapshot holds them.
    MaintenanceEvent first(localDay(2024, 3, 5), 12500, MaintenanceCategory::brakes,
                           u"Pads, discs and \"shims\"\nchecked, ok"_s, *Decimal::parse("249.99"), u"EUR"_s,
                           PerformedBy::garage);
    MaintenanceEvent *a = &first;
    a->setJobs({u"Front brake pads replacement"_s, u"Front brake discs replacement"_s});
    a->setWorkshopName(u"Smith, Jones & \"Co\""_s);
    a->setLaborHours(2.25);
    a->setNotes(u"Next time:\r\nrear, too"_s);
    MaintenanceEvent other(localDay(2024, 4, 1), 13000, MaintenanceCategory::engine, u"MOT booked"_s, Decimal(0),
                           u"GBP"_s, PerformedBy::diy);
    MaintenanceEvent *b = &other;
    b->setStatusRawValue(u"appointment"_s);
    const std::vector<MaintenanceEvent *> originals{a, b};
    const QByteArray file = MaintenanceExporter::csv(originals).toUtf8();

    const auto r = importFile(u"export.csv"_s, file);
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(r.skipped, 0);
    const auto events = vehicle->maintenanceEvents();
    ASSERT_EQ(events.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const MaintenanceEvent *o = originals[std::size_t(i)];
        const MaintenanceEvent *e = events[std::size_t(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(e->date(), o->date());
        EXPECT_EQ(e->mileage(), o->mileage());
        EXPECT_EQ(e->category(), o->category());
        EXPECT_EQ(e->status(), o->status());
        EXPECT_EQ(e->jobs(), o->jobs());
        EXPECT_EQ(e->eventDescription(), o->eventDescription());
        EXPECT_EQ(e->cost(), o->cost());
        EXPECT_EQ(e->currency(), o->currency());
        EXPECT_EQ(e->performedBy(), o->performedBy());
        EXPECT_EQ(e->workshopName(), o->workshopName());
        EXPECT_EQ(e->laborHours(), o->laborHours());
        EXPECT_EQ(e->notes(), o->notes());
    }
}

TEST_F(ImportTest, EveryRecordTheEditorSavesComesBackFromTheCsvExportOrTheExportNamesIt)
{
    // Records saved as the editor saves them, the log exported as the
    // maintenance tab exports it, and the file stored into a vehicle without
    // records as the tab imports it.
    const auto addItem = [&](const QString &name, const char *price, InventoryUnit unit) {
        auto *item = ctx().create<InventoryItem>(name, u""_s, u""_s, InventoryCategory::parts, 20, unit,
                                                 *Decimal::parse(price), u"GBP"_s, localDay(2024, 1, 1), u""_s,
                                                 u""_s, 0, 0);
        vehicle->appendInventoryItem(item);
        return item;
    };
    InventoryItem *filter = addItem(u"Oil filter"_s, "8.50", InventoryUnit::piece);
    InventoryItem *oil = addItem(u"Engine oil"_s, "9.00", InventoryUnit::liter);
    InventoryItem *washer = addItem(u"Sump washer"_s, "0.004", InventoryUnit::piece);
    ctx().save();

    const struct {
        const char *name;
        QStringList jobs;
        QString description;
        const char *cost;
        std::vector<std::pair<InventoryItem *, double>> parts;
        bool addPartsTotalToCost;
        QString namedAs; // the export's line for it; empty: it comes back
    } cases[] = {
        {"jobs, description and cost", {u"Oil change"_s}, u"Full service"_s, "120.50", {}, false, {}},
        {"jobs and parts", {u"Oil filter replacement"_s}, {}, "0", {{filter, 1}, {oil, 4.5}}, false, {}},
        {"description and parts, their total as the cost", {}, u"Top-up"_s, "0", {{oil, 1}}, true, {}},
        {"parts only", {}, {}, "0", {{filter, 1}, {oil, 4.5}}, false,
         u"2024-03-04, 40300 mi: no job, description or cost (its 2 parts are not in the file)"_s},
        {"parts only, and spaces for a description", {}, u"  "_s, "0", {{filter, 1}}, false,
         u"2024-03-05, 40400 mi: no job, description or cost (its part is not in the file)"_s},
        {"parts whose total as the cost rounds to nothing", {}, {}, "0", {{washer, 1}}, true,
         u"2024-03-06, 40500 mi: no job, description or cost (its part is not in the file)"_s},
    };
    QStringList named;
    std::vector<MaintenanceEvent *> carried;
    int day = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MaintenanceRecordDraft d = MaintenanceRecordDraft::forNewRecord(*vehicle, u"GBP"_s);
        d.date = localDay(2024, 3, day);
        d.mileage = 40000 + 100 * (day - 1);
        d.appendJobs(c.jobs);
        d.description = c.description;
        d.cost = *Decimal::parse(c.cost);
        for (const auto &[item, quantity] : c.parts) {
            d.attach(item);
            d.stagedUsages.back().quantity = quantity;
        }
        if (c.addPartsTotalToCost)
            d.addPartsTotalToCost();
        ASSERT_FALSE(d.problem()) << "the editor saves it";
        MaintenanceEvent *saved = MaintenanceRecordService::save(ctx(), *vehicle, nullptr, d);
        ASSERT_EQ(saved->usages().size(), c.parts.size());
        if (c.namedAs.isEmpty())
            carried.push_back(saved);
        else
            named.append(c.namedAs);
        ++day;
    }

    const auto exportOf = [&](const std::vector<MaintenanceEvent *> &events) {
        return MaintenanceExporter::csvFile(MaintenanceExporter::snapshot(events, *vehicle));
    };
    // A log whose every record comes back: the export says nothing.
    const MaintenanceExporter::CsvFile whole = exportOf(carried);
    EXPECT_EQ(whole.headline, QString());
    EXPECT_EQ(whole.details, QString());
    EXPECT_EQ(whole.text, MaintenanceExporter::csv(carried));

    const MaintenanceExporter::CsvFile file = exportOf(vehicle->maintenanceEvents());
    EXPECT_EQ(file.text, MaintenanceExporter::csv(vehicle->maintenanceEvents())) << "the format is unchanged";
    EXPECT_EQ(file.headline, u"An import of this file would leave out 3 of its 6 events"_s);
    EXPECT_EQ(file.details, named.join(u'\n'));

    Vehicle *empty = ctx().create<Vehicle>(u"Acme"_s, u"Other"_s, u""_s, 2020, u""_s, 1200, u""_s, u""_s,
                                           Transmission::manual, u""_s, FuelType::petrol, 0, MileageUnit::miles,
                                           localDay(2020, 1, 1), 0, Decimal(0), u"GBP"_s);
    ctx().save();
    // The rows it named are named again before anything is stored, and left
    // out whatever the answer.
    const QString exported = write(u"export.csv"_s, file.text.toUtf8());
    const MaintenanceImporter::Stored asked =
        MaintenanceImporter::store(exported, empty->id(), MileageUnit::miles, container->path(), nullptr,
                                   ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(asked.result.namedRows, named.size());
    EXPECT_EQ(asked.result.answers(), ImportAnswers::others);
    const MaintenanceImporter::Stored stored = MaintenanceImporter::store(
        exported, empty->id(), MileageUnit::miles, container->path(), nullptr, ImportFallbacks::leaveOut);
    ctx().takeIn(stored.changes);
    EXPECT_TRUE(stored.stored);
    EXPECT_EQ(stored.result.imported, int(carried.size()));
    EXPECT_EQ(stored.result.skipped, named.size()) << "what the export named, and nothing else";
    const auto back = empty->maintenanceEvents();
    ASSERT_EQ(back.size(), carried.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        const MaintenanceEvent *o = carried[i];
        const MaintenanceEvent *e = back[i];
        SCOPED_TRACE(o->eventDescription().toStdString());
        EXPECT_EQ(e->date(), o->date());
        EXPECT_EQ(e->mileage(), o->mileage());
        EXPECT_EQ(e->category(), o->category());
        EXPECT_EQ(e->status(), o->status());
        EXPECT_EQ(e->jobs(), o->effectiveJobs());
        EXPECT_EQ(e->eventDescription(), o->eventDescription());
        EXPECT_EQ(e->cost(), o->cost());
        EXPECT_EQ(e->currency(), o->currency());
        EXPECT_EQ(e->performedBy(), o->performedBy());
        EXPECT_EQ(e->workshopName(), o->workshopName());
        EXPECT_EQ(e->laborHours(), o->laborHours());
        EXPECT_EQ(e->notes(), o->notes());
        EXPECT_TRUE(e->usages().empty()) << "CSV carries no parts";
    }
}

TEST_F(ImportTest, TheCsvExportKeepsAmountsAndHoursExactlyOrNamesWhatAnImportWouldChange)
{
    // One record per case, exported alone and then in one log. A record
    // either comes back from the file field by field, or the export's alert
    // names it with every field that would change.
    const struct {
        const char *name;
        std::function<void(MaintenanceEvent &)> set;
        QString costCell, hoursCell; // as the file writes them
        QString named;               // the alert's reasons; empty: it comes back
    } cases[] = {
        {"an ordinary amount", [](MaintenanceEvent &e) { e.setCost(*Decimal::parse("45.00")); }, u"45"_s, u"0.00"_s, {}},
        {"dinars have three minor digits",
         [](MaintenanceEvent &e) {
             e.setCost(*Decimal::parse("12.345"));
             e.setCurrency(u"BHD"_s);
         },
         u"12.345"_s, u"0.00"_s, {}},
        {"a tenth of a cent is still an amount",
         [](MaintenanceEvent &e) {
             e.setEventDescription({});
             e.setCost(*Decimal::parse("0.001"));
         },
         u"0.001"_s, u"0.00"_s, {}},
        {"labour hours with a third decimal", [](MaintenanceEvent &e) { e.setLaborHours(1.255); }, u"10"_s, u"1.255"_s, {}},
        {"labour hours that are no short decimal", [](MaintenanceEvent &e) { e.setLaborHours(0.1 + 0.2); }, u"10"_s,
         u"0.30000000000000004"_s, {}},
        {"ordinary labour hours", [](MaintenanceEvent &e) { e.setLaborHours(1.5); }, u"10"_s, u"1.50"_s, {}},
        {"a job holding the separators",
         [](MaintenanceEvent &e) { e.setJobs({u"Brake; pads"_s, u"Oil change"_s, u"Wash|wax|polish"_s}); }, u"10"_s,
         u"0.00"_s,
         u"the job “Brake; pads” would be read as 2 jobs; the job “Wash|wax|polish” would be read as 3 jobs"_s},
        {"a job of separators alone", [](MaintenanceEvent &e) { e.setJobs({u"Oil change"_s, u" ; "_s}); }, u"10"_s,
         u"0.00"_s, u"the job “ ; ” would be left out"_s},
        {"a job with spaces at its ends", [](MaintenanceEvent &e) { e.setJobs({u" Oil change"_s}); }, u"10"_s,
         u"0.00"_s, u"the job “ Oil change” would lose the spaces at either end"_s},
        {"texts with spaces and line breaks at their ends",
         [](MaintenanceEvent &e) {
             e.setEventDescription(u"Top-up\n"_s);
             e.setWorkshopName(u"  Kwik Fit "_s);
             e.setNotes(u"\tchecked"_s);
         },
         u"10"_s, u"0.00"_s,
         u"the additional description “Top-up ” would lose the spaces and line breaks at either end; "
         "the workshop “  Kwik Fit ” would lose the spaces at either end; "
         "the notes “\tchecked” would lose the spaces at either end"_s},
        {"a description naming catalogue jobs",
         [](MaintenanceEvent &e) { e.setEventDescription(u"Oil change;Oil filter replacement"_s); }, u"10"_s,
         u"0.00"_s,
         u"the additional description “Oil change;Oil filter replacement” would also be read as the jobs "
         "“Oil change”, “Oil filter replacement”"_s},
    };

    std::vector<std::unique_ptr<MaintenanceEvent>> records;
    std::vector<MaintenanceEvent *> log;
    QStringList named;
    int day = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto record = std::make_unique<MaintenanceEvent>(localDay(2024, 3, day), 40000 + day, MaintenanceCategory::other,
                                                         u"Service"_s, Decimal(10), u"GBP"_s, PerformedBy::diy);
        c.set(*record);
        const MaintenanceExporter::CsvFile file = MaintenanceExporter::csvFile(MaintenanceExporter::snapshot({record.get()}, *vehicle));
        const CsvTable table = CsvReader::read(file.text.toUtf8());
        ASSERT_EQ(table.rows.size(), 1u);
        EXPECT_EQ(table.rows[0][6], c.costCell);
        EXPECT_EQ(table.rows[0][10], c.hoursCell);
        const QString line = u"2024-03-%1, %2 mi: "_s.arg(day, 2, 10, QLatin1Char('0')).arg(40000 + day) + c.named;
        if (c.named.isEmpty()) {
            EXPECT_EQ(file.headline, QString());
            EXPECT_EQ(file.details, QString());
            // The file reads back to the same record, as an import reads it.
            const auto back = readCsv(file.text.toUtf8());
            ASSERT_EQ(back.records.size(), 1u);
            const MaintenanceEvent &e = *back.records[0];
            EXPECT_EQ(e.cost(), record->cost());
            EXPECT_EQ(e.currency(), record->currency());
            EXPECT_EQ(e.laborHours(), record->laborHours());
            EXPECT_EQ(e.jobs(), record->jobs());
            EXPECT_EQ(e.eventDescription(), record->eventDescription());
        } else {
            EXPECT_EQ(file.headline, u"An import of this file would change 1 of its 1 event"_s);
            EXPECT_EQ(file.details, line);
            named.append(line);
        }
        log.push_back(record.get());
        records.push_back(std::move(record));
        ++day;
    }

    // The whole log, and a record the import leaves out among them.
    MaintenanceEvent empty(localDay(2024, 4, 1), 41000, MaintenanceCategory::other, u""_s, Decimal(0), u"GBP"_s,
                           PerformedBy::diy);
    log.insert(log.begin() + 1, &empty);
    named.insert(0, u"2024-04-01, 41000 mi: no job, description or cost"_s);
    const MaintenanceExporter::CsvFile file = MaintenanceExporter::csvFile(MaintenanceExporter::snapshot(log, *vehicle));
    EXPECT_EQ(file.headline, u"An import of this file would leave out 1 and change %1 of its %2 events"_s
                                 .arg(named.size() - 1)
                                 .arg(log.size()));
    EXPECT_EQ(file.details, named.join(u'\n'));
}

TEST_F(ImportTest, ProposedFileNamesStayInTheirFolder)
{
    Clock::setNow(QDateTime(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC));
    Clock::setTimeZone(QTimeZone("Europe/Rome")); // already the 6th there
    const struct {
        QString make, model, ext, expected;
    } cases[] = {
        {u"Acme"_s, u"Road Star"_s, u"csv"_s, u"acme-road-star-maintenance-20240306.csv"_s},
        {u""_s, u""_s, u"pdf"_s, u"--maintenance-20240306.pdf"_s},
        {u"../.."_s, u"etc/passwd"_s, u"csv"_s, u"-..-etc-passwd-maintenance-20240306.csv"_s},
        {u".hidden"_s, u"a\\b\tc\x01"_s, u"csv"_s, u"hidden-a-b-c--maintenance-20240306.csv"_s},
        {u"Mercedes<Benz>"_s, u"A:Class \"W176\" | 180? *"_s, u"csv"_s,
         u"mercedes-benz--a-class--w176----180----maintenance-20240306.csv"_s},
    };
    for (const auto &c : cases) {
        vehicle->setMake(c.make);
        vehicle->setModel(c.model);
        EXPECT_EQ(MaintenanceExporter::defaultExportName(*vehicle, c.ext), c.expected);
    }

    // Names too long for the file system are cut in the make and model, never
    // inside a character, and keep their date and extension.
    for (const QString &longPart : {QString(300, u'x'), QString(130, u'ü'),
                                    QString::fromUtf8("🚗").repeated(80)}) {
        vehicle->setMake(longPart);
        vehicle->setModel(u"Model"_s);
        const QString name = MaintenanceExporter::defaultExportName(*vehicle, u"pdf"_s);
        EXPECT_LE(name.toUtf8().size(), 255);
        EXPECT_GT(name.toUtf8().size(), 240);
        EXPECT_TRUE(name.endsWith(u"-maintenance-20240306.pdf"_s)) << name.toStdString();
        EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name) << "no character was split";
    }
}

// ---- Backfill --------------------------------------------------------------------------

class BackfillTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        defaults = std::make_unique<DefaultsStore>(dir.filePath(u"defaults.json"_s));
    }
    InventoryItem *item(const QString &name)
    {
        auto *i = ctx().create<InventoryItem>(name, u""_s, u""_s, InventoryCategory::parts, 5, InventoryUnit::piece,
                                              Decimal(1), u"GBP"_s, Clock::now(), u""_s, u""_s, 0, 0);
        vehicle->appendInventoryItem(i);
        return i;
    }
    MaintenanceEvent *record(const QString &description, const std::vector<InventoryItem *> &parts,
                             MaintenanceCategory category = MaintenanceCategory::fluids)
    {
        auto *e = ctx().create<MaintenanceEvent>(Clock::now(), 100, category, description, Decimal(0), u"GBP"_s,
                                                 PerformedBy::diy);
        vehicle->appendMaintenanceEvent(e);
        for (InventoryItem *part : parts) { // nullptr: a usage whose item is gone
            auto *u = ctx().create<InventoryUsage>(Clock::now(), 1, 100, u""_s);
            if (part)
                u->setItem(part);
            u->setMaintenanceEvent(e);
        }
        return e;
    }
    static MaintenanceInference infer(const QString &name)
    {
        return MaintenanceJobCatalog::inferMaintenance(name, u""_s, InventoryCategory::parts);
    }
    std::optional<qint64> marker() const { return defaults->integer(MaintenanceBackfill::markerKey()); }

    std::unique_ptr<DefaultsStore> defaults;
};

TEST_F(BackfillTest, InfersJobsAndTheMostFrequentCategoryFromParts)
{
    const QString brakeA = u"Brake fluid DOT 4"_s, brakeB = u"Brake shoe set"_s, engine = u"Oil filter"_s;
    ASSERT_EQ(infer(brakeA).category, MaintenanceCategory::brakes);
    ASSERT_EQ(infer(brakeB).category, MaintenanceCategory::brakes);
    ASSERT_EQ(infer(engine).category, MaintenanceCategory::engine);
    ASSERT_EQ(infer(u"Widget"_s).category, MaintenanceCategory::engine); // parts fall back on engine
    const MaintenanceInference otherPart =
        MaintenanceJobCatalog::inferMaintenance(u"Widget"_s, u""_s, InventoryCategory::other);
    ASSERT_EQ(otherPart.category, MaintenanceCategory::other);
    auto *otherItem = item(u"Widget"_s);
    otherItem->setCategory(InventoryCategory::other);

    InventoryItem *a = item(brakeA), *b = item(brakeB), *c = item(engine);
    auto *mixed = record(u" \n\t "_s, {c, a, b, a});
    auto *tie = record(u""_s, {c, a});
    auto *withText = record(u"Did it myself"_s, {a});
    auto *noParts = record(u""_s, {});
    noParts->setJobs({u"Kept"_s});
    auto *lostItems = record(u""_s, {nullptr, nullptr}, MaintenanceCategory::cooling);
    lostItems->setJobs({u"Stale"_s});
    auto *allOther = record(u""_s, {otherItem, otherItem}, MaintenanceCategory::cooling);
    ctx().save();

    MaintenanceBackfill::run(ctx(), *defaults);
    EXPECT_FALSE(ctx().hasChanges());
    EXPECT_EQ(marker(), 2);

    QStringList union_;
    for (const QString &name : {engine, brakeA, brakeB})
        for (const QString &job : infer(name).jobs)
            if (!union_.contains(job))
                union_.append(job);
    EXPECT_EQ(mixed->jobs(), union_);
    EXPECT_EQ(mixed->category(), MaintenanceCategory::brakes);
    EXPECT_EQ(tie->category(), MaintenanceCategory::engine); // a tie goes to the category met first
    EXPECT_EQ(withText->category(), MaintenanceCategory::fluids);
    EXPECT_TRUE(withText->jobs().isEmpty());
    EXPECT_EQ(noParts->jobs(), QStringList{u"Kept"_s});
    EXPECT_EQ(allOther->category(), MaintenanceCategory::cooling);
    EXPECT_EQ(allOther->jobs(), otherPart.jobs);
    EXPECT_TRUE(lostItems->jobs().isEmpty()); // usages without an item
    EXPECT_EQ(lostItems->category(), MaintenanceCategory::cooling);
}

TEST_F(BackfillTest, TheMarkerDecidesWhetherItRuns)
{
    auto *part = item(u"Oil filter"_s);
    const std::pair<std::optional<qint64>, bool> cases[] = {
        {std::nullopt, true}, {0, true}, {1, true}, {-4, true}, {2, false}, {7, false},
    };
    for (const auto &[stored, runs] : cases) {
        SCOPED_TRACE(stored ? *stored : -999);
        auto *e = record(u""_s, {part});
        ctx().save();
        if (stored)
            defaults->setInteger(MaintenanceBackfill::markerKey(), *stored);
        else
            defaults->remove(MaintenanceBackfill::markerKey());
        MaintenanceBackfill::run(ctx(), *defaults);
        EXPECT_EQ(e->category() == MaintenanceCategory::engine, runs);
        EXPECT_EQ(marker(), runs ? std::optional<qint64>(2) : stored);
        ctx().deleteCascading(e);
        ctx().save();
    }
}

TEST_F(BackfillTest, AtStartTheRepairRunsOffTheCallingThreadThenTheContextTakesItIn)
{
    auto *e = record(u""_s, {item(u"Oil filter"_s)});
    ctx().save();
    bool done = false;
    MaintenanceBackfill::start(ctx(), *defaults, [&] { done = true; });
    EXPECT_FALSE(done) << "the caller's thread goes on at once";
    EXPECT_TRUE(e->jobs().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10'000));
    EXPECT_EQ(e->category(), MaintenanceCategory::engine);
    EXPECT_FALSE(e->jobs().isEmpty());
    EXPECT_FALSE(ctx().hasChanges());
    EXPECT_EQ(marker(), 2);

    // Once marked, a later start is done at once.
    done = false;
    MaintenanceBackfill::start(ctx(), *defaults, [&] { done = true; });
    EXPECT_TRUE(done);
}

TEST_F(BackfillTest, AFailedSaveLeavesTheMarkerForTheNextStart)
{
    auto *e = record(u""_s, {item(u"Oil filter"_s)});
    ctx().save();
    test::WriteFailure refuse(test::WriteFailure::EveryConnection{}, *container, "MaintenanceEvent", "UPDATE");
    MaintenanceBackfill::run(ctx(), *defaults);
    EXPECT_EQ(marker(), std::nullopt);
    EXPECT_EQ(e->category(), MaintenanceCategory::fluids);
    EXPECT_TRUE(e->jobs().isEmpty());

    refuse.allow();
    MaintenanceBackfill::run(ctx(), *defaults);
    EXPECT_EQ(marker(), 2);
    EXPECT_EQ(e->category(), MaintenanceCategory::engine);

    // An empty store still saves and marks.
    QTemporaryDir other;
    auto empty = ModelContainer::open(other.filePath(u"s.sqlite"_s));
    DefaultsStore fresh(other.filePath(u"d.json"_s));
    MaintenanceBackfill::run(empty->mainContext(), fresh);
    EXPECT_EQ(fresh.integer(MaintenanceBackfill::markerKey()), 2);
}

} // namespace
