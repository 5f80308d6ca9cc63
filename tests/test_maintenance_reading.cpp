// Reading maintenance files without a store: what the JSON and CSV importers
// make of a file's bytes, their refusals, cancelling a read, and the wording
// of an import's result.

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
#include "support/MaintenanceFiles.h"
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
using namespace dulvo::test;
using namespace Qt::StringLiterals;

namespace {

// ---- Importer: what a file gives ---------------------------------------------------

TEST(MaintenanceImporter, ReadsEveryColumnAndItsOtherSpellings)
{
    // The header mixes capitals, spaces and underscores, and uses names such as "Notes Short" and
    // "Performer" for the description and performer fields. "1,5" and "12,50" are quoted because
    // their comma would otherwise end the cell.
    const auto read = readCsv(
        "Date,Notes Short,Performer,Workshop,Labor_Hours,MILEAGE,Cost,jobs,category,status\n"
        "2024-03-05,  Front pads ,GARAGE,Kwik Fit,\"1,5\",12500,\"12,50\", Brake pad replacement ;|; x |,,\n"
        "15/03/2024,,,,,12500,1.234,,,\n");
    // An ASSERT, as the lines below index both records and a short list would be read out of
    // bounds.
    ASSERT_EQ(read.records.size(), 2u);
    const MaintenanceEvent &a = *read.records[0];
    EXPECT_EQ(a.date(), localDay(2024, 3, 5));
    EXPECT_EQ(a.eventDescription(), u"Front pads"_s);
    EXPECT_EQ(a.performedBy(), PerformedBy::garage);
    EXPECT_EQ(a.workshopName(), u"Kwik Fit"_s);
    EXPECT_EQ(a.laborHours(), 1.5);
    EXPECT_EQ(a.mileage(), 12500);
    EXPECT_EQ(a.cost(), Decimal::parse("12.5"));
    // The cell is split at both ";" and "|", its pieces are trimmed and the empty ones dropped: "
    // Brake pad replacement ;|; x |" leaves just two jobs.
    EXPECT_EQ(a.jobs(), (QStringList{u"Brake pad replacement"_s, u"x"_s}));
    EXPECT_EQ(a.currency(), u"GBP"_s); // no such column
    const MaintenanceEvent &b = *read.records[1];
    // The same column holds an ISO date in one row and a day-first date in the next. 15 cannot be
    // a month, so 15/03/2024 can only be 15 March.
    EXPECT_EQ(b.date(), localDay(2024, 3, 15));
    // How decimals are written is settled for the file and not cell by cell: "12,50" in the first
    // row makes the point in "1.234" a thousands separator, giving 1234 and not 1.234.
    EXPECT_EQ(b.cost(), Decimal(1234)) << "the file writes decimals with a comma: the point groups";
    EXPECT_TRUE(b.jobs().isEmpty());
    EXPECT_EQ(b.category(), MaintenanceCategory::other);
    // Falling back to a default for an absent column or an empty cell is not worth a note to the
    // user.
    EXPECT_TRUE(read.result.notes.isEmpty()) << show(read.result.notes);
}

TEST(MaintenanceImporter, TurnsFieldsIntoARecord)
{
    // `fields` is a raw piece of JSON pasted in after `"cost": 5`, so it has to begin with a comma
    // unless it is empty.
    struct Case {
        const char *name;
        const char *fields; // besides a date and a cost
        MaintenanceCategory category;
        PerformedBy performer;
        const char *status;
    };
    // Two fallbacks are pinned here. Without a usable category, the first known job decides:
    // "unknown job" is passed over and "front brake pads replacement" gives brakes, before "Oil
    // change" has a say. A workshop makes the performer a garage only if no performer is given and
    // the name is more than spaces; an explicit "DIY" wins over "Kwik Fit".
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
        // Names the case in a failure's output, since the expectations below have the same line
        // numbers for each case.
        SCOPED_TRACE(c.name);
        const auto read = readJson(QByteArray(R"({"events": [{"date": "2024-03-05", "cost": 5)") + c.fields + "}]}");
        // A failed ASSERT leaves the whole test, so the cases after it and the checks below the
        // loop would not run.
        ASSERT_EQ(read.records.size(), 1u);
        const MaintenanceEvent &e = *read.records.front();
        EXPECT_EQ(e.category(), c.category);
        EXPECT_EQ(e.performedBy(), c.performer);
        // Compared as the raw text, which shows that " Appointment " is stored trimmed and in
        // lower case, and that the unknown "scheduled" is replaced by "completed" instead of being
        // kept.
        EXPECT_EQ(e.statusRawValue(), QString::fromLatin1(c.status));
    }

    // Texts are trimmed as a CSV cell is, jobs of spaces dropped.
    const auto full = readJson(R"({"events": [{"date": "2024-03-05", "jobs": [" Oil change ", "", "  "],
        "description": "\n  Oil and filter \n", "currency": "", "mileage": 5, "workshopName": "Smith ",
        "notes": " first\nsecond\t"}]})");
    // This entry has no cost, category or status and still gives a record; the date is what an
    // entry cannot do without.
    ASSERT_EQ(full.records.size(), 1u);
    const MaintenanceEvent &e = *full.records.front();
    EXPECT_EQ(e.date(), localDay(2024, 3, 5));
    EXPECT_EQ(e.jobs(), QStringList{u"Oil change"_s});
    EXPECT_EQ(e.eventDescription(), u"Oil and filter"_s);
    EXPECT_EQ(e.workshopName(), u"Smith"_s);
    // Trimming touches the ends only: the line break between the two words stays, the leading
    // space and the trailing tab go.
    EXPECT_EQ(e.notes(), u"first\nsecond"_s);
    EXPECT_EQ(e.currency(), u""_s); // as read; "GBP" only when absent
    EXPECT_EQ(e.mileage(), 5);
    EXPECT_EQ(e.cost(), Decimal());
    EXPECT_EQ(e.garageID(), std::nullopt);
}

TEST(MaintenanceImporter, CsvErrorsHaveTheirOwnMessages)
{
    // Ends in a space because each case appends a sentence on what the first row holds. That
    // sentence is the part that varies.
    const QString noHeader = u"CSV file has no header row (expected: date, mileage, category, status, jobs, "
                             "description, cost, currency, performedBy, workshopName, laborHours, notes). "_s;
    const std::pair<QByteArray, QString> cases[] = {
        {"", u"File is empty"_s},
        // The message says what the first row holds instead of a header.
        {"mileage,cost\n100,5\n", noHeader + u"Its first row holds “mileage”, “cost”."_s},
        {"\xEF\xBB\xBF" "cost,mileage\n5,100\n", noHeader + u"Its first row holds “cost”, “mileage”."_s},
        {"2024-01-05,45000,Oil change,\"£89.00\",,,,,\n2024-02-05,46000,Tyres,\"£300.00\"\n",
         noHeader + u"Its first row holds “2024-01-05”, “45000”, “Oil change”, “£89.00”, which look like data, not "
                    "column names."_s},
        {" Datum ; Kosten \t, what \n1,2\n", noHeader + u"Its first row holds “Datum ; Kosten”, “what”."_s},
        {"when,what,where,who,how,why,whence\n2024-01-01,x,,,,,\n",
         noHeader + u"Its first row holds “when”, “what”, “where”, “who”, “how” and 2 more."_s},
        // Titles above no header: the first row is the title.
        {"Service history\n\nOil change,45.00\n", noHeader + u"Its first row holds “Service history”."_s},
        {",,,\n,x\n", noHeader + u"Its first row is empty."_s},
        {"date,notes\n2024-01-01,\"fine\"\n2024-01-02,\"never closed\n",
         u"CSV file has an unclosed quote starting on line 3"_s},
        {"date\n\x80\n",
         u"File is not valid UTF-8 text. Save it again as \u201CCSV UTF-8\u201D from your spreadsheet program."_s},
        {"date;mileage;cost\n2024-01-01;100;5\n",
         u"CSV file is separated by semicolons; save it with commas between the columns and import it again"_s},
    };
    // ADD_FAILURE is reached only if nothing was thrown, and does not end the loop, so one
    // accepted input does not hide the others. An exception of another type is not caught here and
    // fails the test.
    for (const auto &[input, message] : cases) {
        try {
            readCsv(input);
            ADD_FAILURE() << input.toStdString();
        } catch (const MaintenanceImportError &e) {
            EXPECT_EQ(e.message(), message);
        }
    }
}

// A sheet's title above its header, a German date column and the British
// spelling of labour are read as the header they stand for.
TEST(MaintenanceImporter, FindsTheHeaderAsSheetsWriteIt)
{
    // "Labour Hours", "Labour" and "Labour_Hours" must all land in the labor hours. In the second
    // case the row "Vehicle:,Golf" has two filled cells and still must not be taken for the
    // header.
    const struct {
        const char *name;
        QByteArray csv;
    } cases[] = {
        {"a title",
         "Service history 2024\nDate,Mileage,Description,Cost,Labour Hours\n2024-03-05,12500,Pads,45.00,1.5\n"},
        {"a title and a blank row", "Service history\n,,,,\nVehicle:,Golf\nDate,Mileage,Description,Cost,Labour\n"
                                    "2024-03-05,12500,Pads,45.00,1.5\n"},
        {"Datum", "Datum,Mileage,Description,Cost,Labour_Hours\n2024-03-05,12500,Pads,45.00,1.5\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readCsv(c.csv);
        ASSERT_EQ(read.records.size(), 1u);
        const MaintenanceEvent &e = *read.records.front();
        EXPECT_EQ(e.date(), localDay(2024, 3, 5));
        EXPECT_EQ(e.mileage(), 12500);
        EXPECT_EQ(e.cost(), Decimal(45));
        EXPECT_EQ(e.laborHours(), 1.5);
        // Rows passed over on the way to the header leave no note, or a sheet with a title would
        // seem to have lost data.
        EXPECT_TRUE(read.result.notes.isEmpty()) << show(read.result.notes);
    }
    // A row of data is no title: the header is looked for only above it.
    EXPECT_THROW(readCsv("Service history\n2024-03-05,12500,Pads\nDate,Mileage,Description\n"),
                 MaintenanceImportError);
}

TEST(MaintenanceImporter, JsonKeepsTheDigitsOfAmounts)
{
    // The first cost has 23 significant digits, more than a double can hold, so it comes through
    // only if the amount is taken from the file's text. The unknown members "extra" and "other"
    // are nested to check that they are skipped whole. 1e999 and 1e309 lie beyond the largest
    // double, about 1.8e308.
    const auto read = readJson(R"({"version": 3, "events": [
        {"date": "2024-03-05", "cost": 12.345678901234567890123, "laborHours": 1.5, "mileage": 12000,
         "jobs": ["Oil change", "Oil filter replacement"], "extra": {"deep": [1, {"x": null}]},
         "notes": null, "currency": "EUR"},
        {"date": "2024-03-06", "description": "b", "cost": 1e999, "mileage": null, "laborHours": 2E-1},
        {"date": "2024-03-07", "description": "c", "cost": -9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999, "laborHours": 1e309}
    ], "other": [[[]]]})");
    ASSERT_EQ(read.records.size(), 3u);
    // Compared as text, so that a digit lost at the end shows up.
    EXPECT_EQ(read.records[0]->cost().toStdString(), "12.345678901234567890123");
    EXPECT_EQ(read.records[0]->laborHours(), 1.5);
    EXPECT_EQ(read.records[0]->mileage(), 12000);
    EXPECT_EQ(read.records[0]->jobs(), (QStringList{u"Oil change"_s, u"Oil filter replacement"_s}));
    // A null counts as an absent value here, as it does for the mileage of the second event, which
    // becomes 0.
    EXPECT_EQ(read.records[0]->notes(), u""_s);
    EXPECT_EQ(read.records[0]->currency(), u"EUR"_s);
    EXPECT_EQ(read.records[1]->cost(), Decimal()); // not a finite number: none
    EXPECT_EQ(read.records[1]->mileage(), 0);
    EXPECT_EQ(read.records[1]->laborHours(), 0.2);
    EXPECT_EQ(read.records[2]->cost(), Decimal());
    EXPECT_EQ(read.records[2]->laborHours(), 0.0);
    // Counts events and not notes: events 2 and 3 have three notes between them, as both the cost
    // and the labor hours of event 3 are out of range.
    EXPECT_EQ(read.result.namedRows, 2);
    EXPECT_EQ(read.result.notes, (QStringList{u"Event 2: cost is a number beyond range; used 0"_s,
                                              u"Event 3: cost is a number beyond range; used 0"_s,
                                              u"Event 3: labor hours is a number beyond range; used 0"_s}));
}

TEST(MaintenanceImporter, JsonThatDoesNotFitIsRefusedWhole)
{
    // Events are numbered from 1, byte offsets from 0: in the trailing comma case byte 35 is the
    // "]" after the comma. Byte 67 is where 0e999 starts; the cost 1e400 at byte 43 does not stop
    // the reading, nor do the digits inside the string. A mileage must be written as a whole
    // number, so 1e3 is refused although its value is 1000. The last input passes its length, 14
    // bytes of JSON, the NUL and 4 more, because a plain literal would end at the NUL.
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
        // 0xC3 needs a continuation byte and 0x28 is none; 0xF0 opens a four-byte character that
        // never comes. The second text is also unfinished JSON, and the encoding error must be the
        // one reported, since that is what the user can mend.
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
    // "events" stands after the nested value, so an empty result without an exception means the
    // reader skipped 200,000 levels and then still found the list.
    EXPECT_TRUE(readJson(deep).records.empty());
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
        // Taken from m_text because `text` has already been moved from by the time the body runs.
        // The share is rounded down to a byte offset.
        m_cancelAt = qint64(double(m_text.size()) * cancelAt);
        open(QIODevice::ReadOnly);
    }
    // Gives one column more than asked for, as "date" comes first: 2 gives "date,Column 0,Column
    // 1". Without a date column the row would not pass for a header.
    static QByteArray header(qint64 columns)
    {
        QByteArray text = "date";
        for (qint64 c = 0; c < columns; ++c)
            text += ",Column " + QByteArray::number(c);
        return text + "\n";
    }
    // readData() finds its place with pos(), which QIODevice keeps at 0 for a sequential device.
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_text.size(); }
    // A seek to the start marks a new pass, so the first rewind begins pass 1 and the second pass
    // 2. A file read without a rewind stays in pass 0. The base class must still be called, as it
    // moves pos().
    bool seek(qint64 pos) override
    {
        if (pos == 0)
            ++m_pass;
        return QIODevice::seek(pos);
    }
protected:
    // Near the end n is cut to what is left, and to 0 at the end. The order of the two branches
    // matters: the block that sets off the cancel is not counted, only those asked for afterwards.
    // With 1000 bytes and a share of 0.3, a read of 256 bytes at 256 reaches 512, past 300, and
    // cancels; it is still delivered, and the next read is the first to count.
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
    // Pure virtual in QIODevice, so it has to be defined; -1 reports an error for a write.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_text;
    // Held by reference, like the counter below: both must outlive the device. The tests declare
    // them before the ImportFile that owns it, so they are destroyed after it.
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
    // `columns` is one below the limit because header() adds "date", which brings the row to
    // exactly the widest allowed. One more and the import would be refused for its width instead
    // of being cancelled.
    const struct {
        int pass;
        double at; // of the file
    } cases[] = {{1, 0.3}, {2, 0.3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pass);
        // Each case needs a control and a counter of its own, as the control is left cancelled by
        // the case before.
        JobControl control;
        qint64 readAfterCancel = 0;
        auto header = std::make_unique<WideHeader>(columns, control, c.pass, c.at, readAfterCancel);
        ImportFile file;
        file.format = ImportFile::Format::csv;
        // From here on the import owns the device and may destroy it, which is why only the
        // counter is looked at afterwards.
        file.device = std::move(header);
        EXPECT_THROW(MaintenanceImporter::read(std::move(file), MileageUnit::miles, &control), JobCancelled);
        // Shows that the device reached its share in the chosen pass, so that the exception came
        // from this cancel.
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
    // Comes to 488,915 bytes with the header. Half of that is still to be read at the cancel, well
    // over the 64 KB allowed below, so a reader that ignored the cancel would be caught.
    for (int i = 0; i < 20000; ++i)
        rows += "2024-01-01," + QByteArray::number(i) + ",Service\n";
    {
        JobControl control;
        qint64 readAfterCancel = 0;
        ImportFile file;
        file.format = ImportFile::Format::csv;
        // Pass 2 is the reading proper, when rows are already being turned into records; the
        // encoding check has gone through undisturbed.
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
    // Pass 0, as JSON is read once without a rewind. The cancel falls about 2.5 million bytes in,
    // inside the description, so waiting for the end of the value would read some 5.9 million
    // more.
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
    // The digits after the escaped quote look like a number out of range but belong to the text. A
    // reader that took the quote for the end of the string would change the notes or add a second
    // note.
    const QByteArray middle = "\", \"date\": \"2024-01-01\", \"description\": \"Oil\", \"notes\": \"a\\\"1e999\xC3\xA9\", \"cost\": ";
    for (qsizetype shift = -qsizetype(middle.size()); shift <= 2; ++shift) {
        SCOPED_TRACE(shift);
        // Sizes the padding so that the cost starts at byte kBlock + shift. At shift 0 the first
        // block ends just before the minus sign, at -1 just after it, at 1 one byte before it.
        const qsizetype fill = JsonFileStream::kBlock + shift - head.size() - middle.size();
        const auto read = readJson(head + QByteArray(fill, 'x') + middle + "-1e999}]}");
        ASSERT_EQ(read.records.size(), 1u);
        EXPECT_EQ(read.records[0]->notes(), u"a\"1e999é"_s);
        EXPECT_EQ(read.records[0]->cost(), Decimal());
        EXPECT_EQ(read.result.notes, QStringList{u"Event 1: cost is a number beyond range; used 0"_s});
    }
    // What is wrong after the first block is found there.
    const QByteArray big = R"({"events": [{"date": "2024-01-01", "cost": 1, "pad": ")" + QByteArray(3 << 20, 'x') + "\"}, ";
    // The first event is sound and 3 MB long, so the fault lies in the second, and "event 2" shows
    // that the count carries on from block to block. The NUL case gives its length of 15 bytes, as
    // the literal would otherwise end at the NUL.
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
    // N commas make N + 1 columns, so kMaxHeaderColumns commas are one column too many. In the
    // last case "date," takes 5 bytes and the filling kMaxHeaderBytes - 4, together one byte above
    // the limit.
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
            // Too many columns and too many bytes share one kind; only the message tells them
            // apart.
            EXPECT_EQ(e.kind(), MaintenanceImportError::Kind::headerTooLong);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // The widest header allowed is read, and the longest.
    EXPECT_EQ(readCsv("date" + QByteArray(CsvReader::kMaxHeaderColumns - 1, ',') + "\n2024-01-01,,,\n").records.size(),
              0u); // nothing entered: left out, but read
    // 5 bytes of "date," and kMaxHeaderBytes - 5 of filling are exactly the limit, which shows
    // that the line break after the header is not counted.
    EXPECT_NO_THROW(readCsv("date," + QByteArray(CsvReader::kMaxHeaderBytes - 5, 'x') + "\n2024-01-01\n"));
}

TEST(MaintenanceImporter, LargeCountsAreGroupedAsTheLocaleGroupsThem)
{
    // Filled in by hand, as resultMessage() and question() work from the counts alone and need no
    // file.
    MaintenanceImporter::Result r;
    r.imported = 1'000'000;
    r.skipped = 1234;
    EXPECT_EQ(MaintenanceImporter::resultMessage(r), u"Imported 1,000,000 events · Skipped 1,234"_s);
    r.namedRows = 2500;
    r.unreadColumns = 1500;
    // section() takes the text up to the first full stop, so this pins the opening sentence; the
    // grouping commas do not cut it short.
    EXPECT_EQ(MaintenanceImporter::question(r).section(u'.', 0, 0), u"1,500 columns of this file will not be read"_s);
    // Looks for the sentence anywhere in the question, so the wording around it can change without
    // breaking this test.
    EXPECT_TRUE(MaintenanceImporter::question(r).contains(u"2,500 rows of this file are named below."_s));
}

} // namespace
