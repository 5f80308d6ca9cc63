// Reading imported files: the CSV dialect, and numbers, amounts, mileages and
// dates in the cells of a file as spreadsheet programs write them.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Interchange/CsvCells.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Maintenance/MaintenanceExporter.h"

#include <QBuffer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

using namespace dulvo;
using namespace Qt::StringLiterals;

// Readable failures.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The start of a local calendar day, in the clock's time zone.
QDateTime localDay(int y, int m, int d) { return Clock::startOfDay(QDate(y, m, d)); }

// Puts a bar between fields so a failure shows where they split: {"1", "2", ""} prints as [1|2|],
// which sets it apart from a row of two fields.
std::string show(const QStringList &l) { return ("[" + l.join(u"|") + "]").toStdString(); }

// ---- CSV dialect ----------------------------------------------------------------

struct TableCase {
    // Goes into the failure trace, since the table tests run many inputs inside one test.
    const char *name;
    QByteArray input;
    // Expected after the reader's normalising, not as written in the input: " Part Number " is
    // expected as "partnumber".
    QStringList header;
    // Rows have the width found in the file. A short row is not padded to the header, and a
    // trailing comma adds an empty last field.
    std::vector<QStringList> rows;
};

// Used twice: once for reading the whole bytes, and again for reading in blocks. A case added here
// is therefore checked both ways, and must give the same result whatever the block size.
const std::vector<TableCase> &dialectCases()
{
    // The literals are split after the byte order mark because a hex escape takes in as many hex
    // digits as follow: "\xBFdate" would swallow the d and the a. In the lone CR case, "a,b\r1,2"
    // stays one line because CR alone ends nothing, so "b" and "1" join into the column "b1" and
    // no rows remain.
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
        // The loop below indexes t.rows by the expected count, so a different count has to end the
        // test before a missing row is touched.
        ASSERT_EQ(t.rows.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(t.rows[i], c.rows[i]) << show(t.rows[i]);
    }
}

// A file saved in another encoding says how to save it again.
constexpr const char *kNotUtf8 =
    "File is not valid UTF-8 text. Save it again as \u201CCSV UTF-8\u201D from your spreadsheet program.";

struct RefusedCase {
    // Held as bytes, because several inputs are deliberately not valid UTF-8 and could not pass
    // through a QString unchanged.
    QByteArray input;
    CsvError::Kind kind;
    // UTF-8 text, since the encoding message holds curly quotes; the test decodes it with fromUtf8
    // before comparing.
    const char *message;
};

// Also read by the block test, which expects the same error kind and message when the file arrives
// in pieces.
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
            // The result is dropped because this call has to throw. Reaching the next line is
            // itself the failure, and as ADD_FAILURE does not end the test, the remaining cases
            // still run.
            CsvReader::read(c.input);
            ADD_FAILURE() << "read";
        } catch (const CsvError &e) {
            EXPECT_EQ(e.kind(), c.kind);
            // The text is compared whole, line numbers and limits included, so rewording a message
            // in the reader means changing it here too.
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

// What a read hands on: the header, each row with its line, or the error.
struct Reading {
    // Stays empty if the read fails before it hands a header on.
    QStringList header;
    // The line number is kept beside the fields so that two readings with equal cells but
    // different line counting do not compare equal.
    std::vector<std::pair<int, QStringList>> rows;
    // Empty when the read ran to its end without a CsvError.
    std::optional<CsvError::Kind> error;
    QString message;
    // Compares header, rows with their lines, error kind and message. A field added to this struct
    // joins the comparison by itself.
    bool operator==(const Reading &) const = default;
};

// Runs any read that takes a header callback and a row callback, and records what it hands on. The
// same recorder serves whole bytes, a device in blocks, and a device with a survey, so their
// results can be compared directly.
template <class Read> Reading reading(Read read)
{
    Reading out;
    try {
        // The row is turned into strings of its own inside the callback, so the recording does not
        // depend on the row's data once the read moves on.
        read([&](const QStringList &h) { out.header = h; },
             [&](const CsvRow &row) { out.rows.emplace_back(row.line(), row.toStringList()); });
    } catch (const CsvError &e) {
        // What was recorded before the error stays in place. Two failing reads are equal only if
        // they also handed on the same header and rows before they failed.
        out.error = e.kind();
        out.message = e.message();
    }
    return out;
}

// The reading of the whole bytes is the reference. Each input is then read from a device in blocks
// of 1 to 9 bytes, without a survey and with one, and compared with it.
TEST(CsvReader, ReadingAFileInBlocksOfAnySizeGivesWhatTheWholeBytesGive)
{
    // These inputs place sequences that must be understood together across block ends: CR LF, a
    // doubled quote, a closing quote followed by CRs, the three-byte mark at the start, and
    // characters of two, three and four bytes. The last input stops after three bytes of a
    // four-byte character, so the end of the file must be told apart from the end of a block.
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
        // A block of one byte cuts at every possible place. The larger sizes shift the cuts, so
        // that a sequence falls now inside a block and now across two.
        for (qint64 block = 1; block <= 9; ++block) {
            SCOPED_TRACE(block);
            QBuffer device;
            // The data is set before the device is opened, because QBuffer ignores setData while
            // it is open.
            device.setData(input);
            ASSERT_TRUE(device.open(QIODevice::ReadOnly));
            const Reading blocks = reading([&](const auto &onHeader, const auto &onRow) {
                CsvReader::readRowSlices(device, onHeader, onRow, block);
            });
            EXPECT_EQ(blocks, whole) << show(blocks.header) << " " << blocks.rows.size() << " " << blocks.message.toStdString();

            // With a survey, every row is surveyed before any is handed on,
            // and a file that fails hands none on.
            std::vector<std::pair<int, QStringList>> surveyed;
            // Zero stands for "no row handed on yet". It takes the number of surveyed rows at the
            // moment the first row arrives.
            std::size_t surveyedBeforeFirst = 0;
            // The device is the one just read and is not rewound here, so matching the reference
            // requires the read to start again from the beginning by itself.
            const Reading twice = reading([&](const auto &onHeader, const auto &onRow) {
                const auto handed = [&](const CsvRow &row) {
                    // Only the first handed row sets the count. With three rows it must be 3 at
                    // that moment; a reader that surveyed and handed on row by row would leave it
                    // at 1.
                    if (surveyedBeforeFirst == 0)
                        surveyedBeforeFirst = surveyed.size();
                    onRow(row);
                };
                const auto survey = [&](const CsvRow &row) { surveyed.emplace_back(row.line(), row.toStringList()); };
                CsvReader::readRowSlices(device, onHeader, handed, block, {}, survey);
            });
            EXPECT_EQ(twice.error, whole.error);
            EXPECT_EQ(twice.message, whole.message);
            // A plain read may hand on rows before it meets the error, while a surveyed one may
            // not. For a failing file, therefore, only the error and message are compared with the
            // reference, and the rows must be empty.
            if (whole.error) {
                EXPECT_TRUE(twice.rows.empty());
            } else {
                EXPECT_EQ(twice, whole);
                // The survey must see the same fields and the same line numbers as the row
                // callback, not merely as many rows.
                EXPECT_EQ(surveyed, whole.rows);
            }
            // A file with a header and no rows never sets the count, so there is nothing to check.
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
        // No value means the row has no cell for the column, either because it is too short or
        // because no header name matches. That is different from a cell that is present but empty.
        std::optional<QString> x, text, missing;
    };
    std::vector<Cells> cells;
    // Optional because a column can be built only once the header is known. The header callback
    // fills them before the first row arrives, and the row callback relies on that when it
    // dereferences them.
    std::optional<CsvColumn> x, text, missing;
    // Copies the view into a string of its own, as the results are checked after the read has
    // ended.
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
            // The columns are looked up in normalised names, so "Notes_Short" becomes
            // "notesshort". The accepted names below are given as u"X" and u"notes_short" and must
            // still match.
            QStringList header; // normalised, as CsvImport::readRows hands it on
            for (const QString &name : written)
                header.append(CsvReader::normaliseName(name));
            x.emplace(header, std::initializer_list<QStringView>{u"X"});
            // The order is the preference: description first, then notes_short. The first row has
            // three fields and ends before description, the fourth column, so it falls back to the
            // second column.
            text.emplace(header, std::initializer_list<QStringView>{u"description", u"notes_short"});
            missing.emplace(header, std::initializer_list<QStringView>{u"nothing"});
        },
        [&](const CsvRow &row) { cells.push_back({textOf(*x, row), textOf(*text, row), textOf(*missing, row)}); });
    // The checks below index three cells, so a different number of rows must stop the test here.
    ASSERT_EQ(cells.size(), 3u);

    // The later of two equal names when the row reaches it, else the earlier.
    EXPECT_EQ(cells[0].x, u"b"_s);
    // The row "c" has one field. It does not reach the second x in the third column, so the first
    // x supplies the value.
    EXPECT_EQ(cells[1].x, u"c"_s);
    // The first accepted name the row reaches, trimmed; an empty reached cell is empty.
    EXPECT_EQ(cells[0].text, u"short"_s);
    // A row that reaches neither accepted column gives no value, not an empty string.
    EXPECT_EQ(cells[1].text, std::nullopt);
    EXPECT_EQ(cells[2].text, u"long"_s);
    // This row fills all four columns, so the missing value comes from the unknown name and not
    // from a short row.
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
        // Importers look up names that have been through this already, so a second pass must
        // change nothing.
        EXPECT_EQ(CsvReader::normaliseName(normalised), normalised) << written.toStdString();
    }
}

// ---- Numbers and dates -----------------------------------------------------------

// Conventions as a file's number cells show them.
const NumberConvention pointFile{DecimalMark::point, false};
const NumberConvention commaFile{DecimalMark::comma, false};
// The mark is the one taken as the file's usual one; the flag says that cells showing the other
// mark were found as well.
const NumberConvention bothWays{DecimalMark::point, true};
const NumberConvention bothMostlyCommas{DecimalMark::comma, true};

TEST(CsvCells, ReadsNumbersOnlyWhenWholeAndFinite)
{
    // Read with a comma file's convention. "1,234.5" is still 1234.5, because a cell with both
    // marks settles the matter itself. A number too small for a double becomes 0, while one too
    // large is refused rather than becoming infinite. Digits of other scripts are refused too.
    const std::pair<QString, std::optional<double>> numbers[] = {
        {u"1,5"_s, 1.5},       {u"-2.5e1"_s, -25.0},   {u"+3"_s, 3.0},        {u".5"_s, 0.5},
        {u"7."_s, 7.0},        {u"1e-400"_s, 0.0},     {u" 3 "_s, 3.0},       {u"1.234,5"_s, 1234.5},
        {u"1,234.5"_s, 1234.5}, {u"nan"_s, {}},        {u"inf"_s, {}},        {u"-Infinity"_s, {}},
        {u"1e400"_s, {}},      {u"0x10"_s, {}},        {u""_s, {}},           {u"3 kg"_s, {}},
        {u"٣"_s, {}},          {u"1,5e3"_s, 1500.0},   {u"1.2.3,4"_s, {}},
    };
    for (const auto &[text, expected] : numbers) {
        const std::optional<CsvNumber> got = CsvCells::readNumberCell(text, commaFile);
        EXPECT_EQ(got ? std::optional<double>(got->value) : std::nullopt, expected) << text.toStdString();
    }

    EXPECT_EQ(CsvCells::readAmountCell(u"0.1"_s)->value.toStdString(), "0.1");
    EXPECT_EQ(CsvCells::readAmountCell(u"1e400"_s), std::nullopt);
    // Twenty significant digits are more than a double can hold, so this passes only if the amount
    // never goes through one.
    EXPECT_EQ(CsvCells::readAmountText(u"12345678901234567.891"_s)->toStdString(), "12345678901234567.891");
    EXPECT_EQ(CsvCells::readAmountText(u"1,5"_s), std::nullopt); // JSON text has no comma rule

    // The last two cases sit on either side of the 64-bit limit: the largest value is read, and
    // one more is refused instead of wrapping round. Neither grouping nor a fraction is accepted
    // here, not even "1.0".
    const std::pair<QString, std::optional<qint64>> whole[] = {
        {u"12500"_s, 12500}, {u"-7"_s, -7},   {u"+5"_s, 5},     {u"12,500"_s, {}},
        {u"1.0"_s, {}},      {u"+-5"_s, {}},  {u"-"_s, {}},     {u"9223372036854775807"_s, INT64_MAX},
        {u"9223372036854775808"_s, {}},
    };
    for (const auto &[text, expected] : whole)
        EXPECT_EQ(CsvCells::readWholeNumber(text), expected) << text.toStdString();
}

TEST(CsvCells, ReadsMileagesAsSpreadsheetsWriteThem)
{
    // Digits grouped in threes, and the vehicle's own unit after them;
    // another unit is named and not read. A mark followed by three digits
    // groups thousands, and reads two ways where the file shows it as its
    // decimal mark.
    const struct {
        // The cell as written. "1,24,000" is read because groups of two may precede a last group
        // of three; "1,24,00" ends in a group of two and is refused.
        QString text;
        MileageUnit unit;
        std::optional<qint64> value;
        // Filled when the number is followed by the unit the vehicle does not use: "41 020 km" for
        // a vehicle in miles gives no value, and "km" here.
        QString otherUnit = {};
        NumberConvention numbers = {};
        // Set when the file's own decimal mark is the one in the cell: "40,120" in a comma file is
        // 40120 with 40.12 as the other reading, while in a point file the comma can only group.
        // "1.234.567" has no other reading even in a point file, since a decimal mark cannot occur
        // twice.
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
        {u"1,24,000"_s, MileageUnit::kilometers, 124000},
        {u"12,34,567 km"_s, MileageUnit::kilometers, 1234567},
        {u"1,24,00"_s, MileageUnit::kilometers, {}},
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
        // Declared afresh for each case, so a unit named by an earlier cell cannot show up in a
        // later one.
        QString otherUnit;
        const std::optional<CsvMileage> got = CsvCells::readMileageCell(c.text, c.unit, c.numbers, &otherUnit);
        EXPECT_EQ(got ? std::optional<qint64>(got->value) : std::nullopt, c.value);
        EXPECT_EQ(got ? got->other : std::nullopt, c.other ? Decimal::parse(c.other) : std::nullopt);
        EXPECT_EQ(otherUnit, c.otherUnit);
    }
}

TEST(CsvCells, ReadsTheTwoDateFormats)
{
    // With slashes the day comes first, whatever the file's other cells show: "05/03/2024" is 5
    // March. Text after the date, years of two digits and days that do not exist, such as 30
    // February, are refused rather than adjusted.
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

// A date cell reads by the order of day and month its file's date cells
// show: one survey of them all decides.
TEST(CsvCells, DateCellsReadByTheOrderTheFileShows)
{
    const struct {
        QStringList file; // the file's other date cells
        QString cell;
        std::optional<QDate> day;
        // The day with day and month exchanged, given when the file does not settle the order. It
        // stays empty for "05/05/2024", where both orders give the same day.
        std::optional<QDate> other = {};
    } cases[] = {
        {{u"12/31/2023"_s, u"07/15/2024"_s}, u"03/04/2024"_s, QDate(2024, 3, 4)},
        {{u"31/12/2023"_s}, u"03/04/2024"_s, QDate(2024, 4, 3)},
        {{u"31/12/2023"_s}, u"12/31/2023"_s, QDate(2023, 12, 31)},
        {{u"2024-01-05"_s}, u"03/04/2024"_s, QDate(2024, 4, 3), QDate(2024, 3, 4)},
        {{}, u"3/4/2024"_s, QDate(2024, 4, 3), QDate(2024, 3, 4)},
        {{u"31/12/2023"_s, u"12/31/2023"_s}, u"03/04/2024"_s, QDate(2024, 4, 3), QDate(2024, 3, 4)},
        {{u"31/12/2023"_s, u"12/31/2023"_s, u"07/15/2024"_s}, u"03/04/2024"_s, QDate(2024, 3, 4), QDate(2024, 4, 3)},
        {{}, u"05/05/2024"_s, QDate(2024, 5, 5)},
        {{u"12/31/2023"_s}, u"2024-03-05"_s, QDate(2024, 3, 5)},
        {{}, u" 2024-3-5 "_s, QDate(2024, 3, 5)},
        {{}, u"13/13/2024"_s, {}},
        {{}, u"03/04/24"_s, {}},
        {{}, u"03.04.2024"_s, {}},
        {{}, u"2024/03/04"_s, {}},
        {{}, u"12/31/1899"_s, {}},
        {{}, u""_s, {}},
    };
    // The deciding cells are those with a number above 12. One of each order leaves the question
    // open and falls back to day first, so "03/04/2024" is 3 April with 4 March beside it. Two
    // month-first cells against one turn that round, and the other reading is still given because
    // the file is mixed.
    for (const auto &c : cases) {
        SCOPED_TRACE((c.file.join(u' ') + u" | "_s + c.cell).toStdString());
        // A new survey for each case, as it gathers the cells of one file.
        CsvCells::DateSurvey survey;
        for (const QString &cell : c.file)
            survey.see(cell);
        // The cell being read counts as part of its file, so the survey must see it before the
        // convention is asked for. "12/31/2023" can be read in only one order and keeps its day
        // even beside a day-first cell.
        survey.see(c.cell);
        const std::optional<CsvDay> got = CsvCells::readDayCell(c.cell, survey.convention());
        ASSERT_EQ(got.has_value(), c.day.has_value());
        if (!got)
            continue;
        EXPECT_EQ(got->day, *c.day);
        EXPECT_EQ(got->other, c.other);
    }
}

TEST(CsvCells, DatesAreLocalCalendarDaysBothWays)
{
    // The zone set here is shared by everything that uses Clock, so it is put back at the end of
    // the test. In New York midnight on 5 March is 05:00 UTC; a date stored as midnight UTC would
    // fall on 4 March there.
    Clock::setTimeZone(QTimeZone("America/New_York"));
    const auto imported = CsvCells::readDate(u"2024-03-05"_s);
    ASSERT_TRUE(imported);
    EXPECT_EQ(Clock::localDate(*imported), QDate(2024, 3, 5)) << "5 March in New York too";

    Clock::setTimeZone(QTimeZone("Europe/London"));
    // 00:30 in London in July is 23:30 UTC on the 4th, so an export that took the day from UTC
    // would write 2024-07-04.
    MaintenanceEvent e(QDateTime(QDate(2024, 7, 5), QTime(0, 30), QTimeZone("Europe/London")), 0,
                       MaintenanceCategory::other, u"Wash"_s, Decimal(0), u"GBP"_s, PerformedBy::diy);
    const QString csv = MaintenanceExporter::csv({&e});
    // The line break before the date and the comma after it tie the match to the first field of a
    // line below the header.
    EXPECT_TRUE(csv.contains(u"\n2024-07-05,"_s)) << "00:30 in London summer time is the 5th";
    Clock::reset();
}

TEST(CsvCells, ReadsAmountCellsAsSpreadsheetsWriteThem)
{
    struct Case {
        QString text;
        // Kept as text and parsed as a Decimal, so the expected amount is not rounded by a double.
        const char *value; // nullptr: not an amount
        const char *currency = "";
        // Stays null when something settles the reading: the file's convention, the grouping, or a
        // currency without fractions.
        const char *other = nullptr;       // the other reading of a cell that still reads two ways
        const char16_t *rowCurrency = u""; // the currency the row names
        NumberConvention numbers = {};     // the file's, as its number cells show it
        bool several = false;              // the sign names more than one currency, `currency` the usual
        bool lessCommon = false;           // the cell shows the decimal mark fewer of the file's cells show
    };
    // "1,250" shows how the context decides: alone it is 1250 with 1.250 beside it, in a point
    // file just 1250, in a comma file just 1.250. "1234,567" has four digits before the mark, so
    // the mark cannot group and the value is 1234.567. For the yen "10,000" is 10000 without a
    // second reading, whether the sign or the row names the currency, yet "10,00" is still 10.00
    // because two digits are no group.
    const Case cases[] = {
        {u"89.00"_s, "89.00"},
        {u"£89.00"_s, "89.00", "GBP"},
        {u"89.00 €"_s, "89.00", "EUR"},
        {u"89€"_s, "89", "EUR"},
        {u"EUR 89"_s, "89", "EUR"},
        {u"eur 89"_s, "89", "EUR"},
        {u"89 USD"_s, "89", "USD"},
        {u"US$ 7.5"_s, "7.5", "USD"},
        {u"-£5"_s, "-5", "GBP"},
        {u"£-5"_s, "-5", "GBP"},
        {u"\u2212£5"_s, "-5", "GBP"},
        // A sign of several currencies: the row's where it is one of them,
        // else its usual one, said to be so.
        {u"$7"_s, "7", "USD", nullptr, u"", {}, true},
        {u"7$"_s, "7", "USD", nullptr, u"", {}, true},
        {u"$7"_s, "7", "CAD", nullptr, u"CAD"},
        {u"C$7"_s, "7", "CAD", nullptr, u"cad"},
        {u"C$7"_s, "7", "CAD", nullptr, u"", {}, true},
        {u"$7"_s, "7", "USD", nullptr, u"GBP", {}, true},
        {u"10 CA$"_s, "10", "CAD"},
        {u"kr 5"_s, "5", "SEK", nullptr, u"SEK"},
        {u"kr.6,733,100.25"_s, "6733100.25", "DKK", nullptr, u"DKK"},
        {u"5,067₩"_s, "5067", "KRW"},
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
        // Indian grouping and signs, Swiss francs.
        {u"1,23,456"_s, "123456"},
        {u"₹1,23,456.50"_s, "123456.50", "INR"},
        {u"-₹12,34,56,789"_s, "-123456789", "INR"},
        {u"₹100"_s, "100", "INR"},
        {u"Rs. 450"_s, "450", "INR", nullptr, u"INR"},
        {u"Rs.450"_s, "450", "INR", nullptr, u"INR"},
        {u"Rs 1,200.00"_s, "1200.00", "INR", nullptr, u"", {}, true},
        {u"1,23,456 INR"_s, "123456", "INR"},
        {u"Fr. 12.95"_s, "12.95", "CHF"},
        {u"SFr. 45.00"_s, "45.00", "CHF"},
        {u"12.95 Fr."_s, "12.95", "CHF"},
        {u"1,2,345"_s, nullptr},
        {u"12,345,67"_s, nullptr},
        {u"1,23,4567"_s, nullptr},
        {u"123,45,678"_s, nullptr},
        // One mark followed by three digits: as the file's convention says,
        // else as the user's locale reads it (en_GB: the comma groups), with
        // the other reading beside it.
        {u"1,250"_s, "1250", "", "1.250"},
        {u"1.250"_s, "1.250", "", "1250"},
        {u"£1,250"_s, "1250", "GBP", "1.250"},
        {u"1,250"_s, "1250", "", nullptr, u"", pointFile},
        {u"-£5,000"_s, "-5000", "GBP", nullptr, u"", pointFile},
        {u"1,250"_s, "1.250", "", nullptr, u"", commaFile},
        {u"1.250"_s, "1250", "", nullptr, u"", commaFile},
        {u"1.250"_s, "1.250", "", nullptr, u"", pointFile},
        {u"1,000"_s, "1000", "", "1", u"", bothWays},
        {u"1.000"_s, "1", "", "1000", u"", bothWays},
        {u"1.000"_s, "1", "", "1000", u"", bothMostlyCommas},
        // In a file that writes decimals both ways, the cells that write them
        // as fewer cells do say so.
        {u"12,50"_s, "12.50", "", nullptr, u"", bothWays, false, true},
        {u"12.50"_s, "12.50", "", nullptr, u"", bothWays},
        {u"12.5"_s, "12.5", "", nullptr, u"", bothMostlyCommas, false, true},
        {u"£1,234.50"_s, "1234.50", "GBP", nullptr, u"", bothMostlyCommas, false, true},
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
        {u"XXX 5"_s, nullptr},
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
        {u"£5 GBP"_s, nullptr},
        {u"12 kg"_s, nullptr},
        {u"£"_s, nullptr},
        {u"CHF 5"_s, "5", "CHF"},
        {u"\u00A510,000"_s, "10000", "JPY", nullptr, u"", {}, true}, // the yen has no fractions: the mark groups
        {u"JP\u00A510.000"_s, "10000", "JPY"},
        {u"10,000"_s, "10000", "", nullptr, u"JPY"},
        {u"10,000"_s, "10000", "", "10", u"GBP"},
        {u"JP\u00A510,00"_s, "10.00", "JPY"},
        {u"5 £ 3"_s, nullptr},
        {u"£1e400"_s, nullptr},
        {u""_s, nullptr},
    };
    for (const Case &c : cases) {
        // The row's currency is in the trace because the same cell text occurs with different
        // ones, as "$7" does.
        SCOPED_TRACE(c.text.toStdString() + " " + QString::fromUtf16(c.rowCurrency).toStdString());
        const std::optional<CsvAmount> got = CsvCells::readAmountCell(c.text, c.rowCurrency, c.numbers);
        // An unexpected missing value must end the test here, as the checks below dereference the
        // result.
        ASSERT_EQ(got.has_value(), c.value != nullptr);
        if (!got)
            continue;
        EXPECT_EQ(got->value, *Decimal::parse(c.value));
        EXPECT_EQ(got->currency, QString::fromLatin1(c.currency));
        EXPECT_EQ(got->other, c.other ? Decimal::parse(c.other) : std::nullopt);
        EXPECT_EQ(got->namesSeveral, c.several);
        EXPECT_EQ(got->lessCommonMark, c.lessCommon);
        // A number cell reads the same without a currency.
        if (QString::fromLatin1(c.currency).isEmpty() && QStringView(c.rowCurrency).isEmpty()) {
            const std::optional<CsvNumber> number = CsvCells::readNumberCell(c.text, c.numbers);
            ASSERT_TRUE(number);
            // The expected value takes the same way from text through Decimal to double, so exact
            // equality is a fair test.
            EXPECT_EQ(number->value, Decimal::parse(c.value)->toDouble());
            EXPECT_EQ(number->lessCommonMark, c.lessCommon);
        }
    }
}

// What a number cell shows of its file's convention, and the convention
// all of a file's cells show.
TEST(CsvCells, NumberCellsShowTheFilesConvention)
{
    const struct {
        const char16_t *text;
        // A mark that only groups also gives evidence: in "1,234,567" the commas group, so the
        // decimal mark must be the point. "1 250" shows nothing, since a space is never the
        // decimal mark.
        DecimalMark mark;
        // For a cell that reads two ways, the mark that would be the decimal one if it did not
        // group: the comma in "1,250". "¥10,000" gives none, as the yen has no fractions and its
        // comma can only group.
        DecimalMark either = DecimalMark::unknown;
    } cases[] = {
        {u"12.50", DecimalMark::point},     {u"0.01", DecimalMark::point},     {u"£1,234.50", DecimalMark::point},
        {u"1,234,567", DecimalMark::point}, {u"1234.567", DecimalMark::point}, {u"0.125", DecimalMark::point},
        {u"1'234.50", DecimalMark::point},  {u"12,50", DecimalMark::comma},    {u"1,5", DecimalMark::comma},
        {u"0,125", DecimalMark::comma},     {u"€ 3,2", DecimalMark::comma},    {u"1.234,50", DecimalMark::comma},
        {u"1 234,50", DecimalMark::comma},  {u"1.234.567", DecimalMark::comma},
        {u"1,23,456", DecimalMark::point},  {u"₹1,23,456.50", DecimalMark::point},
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
        // The cells of one file, in the order the survey sees them.
        std::vector<const char16_t *> cells;
        NumberConvention numbers;
    } files[] = {
        {{u"45", u"1,250", u"1 250"}, {}},
        {{u"12.50", u"1,250", u"19.99"}, pointFile},
        {{u"12,50", u"1.250", u"3"}, commaFile},
        {{u"12,50", u"19.99", u"1,000"}, bothWays},
        {{u"12,50", u"1,5", u"19.99"}, NumberConvention{DecimalMark::comma, true}},
    };
    // In the first file no cell settles the mark, so the convention stays at its default. In the
    // fourth, "12,50" and "19.99" stand one against one and "1,000" settles nothing: the result is
    // the point, with both marks noted. In the last, two comma cells outweigh one point cell.
    for (const auto &f : files) {
        CsvCells::NumberSurvey survey;
        for (const char16_t *cell : f.cells)
            survey.see(QString::fromUtf16(cell));
        // Mark and flag are checked apart, so a failure tells whether the usual mark was chosen
        // wrongly or the mixture was missed.
        EXPECT_EQ(survey.convention().mark, f.numbers.mark);
        EXPECT_EQ(survey.convention().both, f.numbers.both);
    }
}

} // namespace
