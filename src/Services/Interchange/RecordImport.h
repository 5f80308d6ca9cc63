#pragma once

// What the record importers (maintenance, inventory) share: the errors a file
// can give, reading the file, the CSV header and rows, the JSON list of
// records, and the notes that say what could not be read.

#include "Models/Enums.h"
#include "Models/RecordTypes.h"
#include "Models/UserError.h"
#include "Services/Common/BackgroundJob.h"
#include "Models/LongWrite.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Interchange/JsonNumberText.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <rapidjson/reader.h>

#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dulvo {

class ImportError : public UserError {
public:
    enum class Kind {
        unsupportedFormat, // "Unsupported file format. Use .json or .csv"
        missingHeader,     // the header lacks the key column (or is separated by semicolons)
        emptyFile,         // "File is empty"
        invalidEncoding,   // the bytes are not UTF-8
        unclosedQuote,     // a CSV quote is never closed; the message names its line
        invalidJSON,       // bad syntax, a missing list or required key, a wrong type
        readFailed,        // the file could not be read
        saveFailed,        // the store refused the records; nothing was added
        headerTooLong,     // a CSV header beyond CsvReader's bounds
    };

    // An empty message takes the kind's fixed one, where it has one.
    explicit ImportError(Kind kind, const QString &message = QString());
    static ImportError fromCsv(const CsvError &error);

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Runs `work`, turning an ImportError of the shared reading into the
// importer's own error type (which derives from ImportError).
template <class Error, class Work> auto asImportError(Work &&work) -> decltype(work())
{
    try {
        return work();
    } catch (const Error &) {
        throw;
    } catch (const ImportError &e) {
        throw Error(e);
    }
}

// One thing an import could not take as written, and what it does about it:
// said as done in the result ("…; it was left out") and as to be done in
// the question asked before anything is stored ("…; it will be left out").
struct ImportNote {
    enum class Outcome {
        none,    // `what` alone
        leftOut, // the row or entry is left out
        used,    // the field takes `value` instead
        notRead, // the column is not read
    };
    QString what; // "Line 6 has no date", "Line 2: cost “abc” is not a number"
    Outcome outcome = Outcome::none;
    QString value = {}; // for `used`: "0", "Other", "the time of the import"

    QString done() const;
    QString ahead() const;
};

// What an import did: the counts, and what could not be read or was left
// out, in file order.
struct ImportResult {
    int imported = 0;  // records added to the vehicle
    int skipped = 0;   // rows and entries left out
    int fallbacks = 0; // cells read as no value: their field took its default
    int unreadColumns = 0; // header names no column of the import is read from
    // The first kShown notes (ImportNotes) as done and as to be done; the
    // rest only counted.
    QStringList notes;
    QStringList notesAhead;
    int moreNotes = 0;

    void note(const ImportNote &note);
    void note(const QString &text) { note(ImportNote{text}); }
    // Nothing is stored before the user has said yes: cells would take a
    // value not read, or columns would not be read.
    bool needsAnswer() const { return fallbacks > 0 || unreadColumns > 0; }
};

// What an import's store() did: the result and, once stored, the rows the
// main context takes in (ModelContext::takeIn) on its own thread.
struct ImportStored {
    ImportResult result;
    StoreChanges changes;
    bool stored = false; // false: held back for the user (ImportFallbacks::ask)
};

// `message` (what an import stored) once `ctx` has taken in `changes`; when
// it cannot, the message adds that the window does not show them yet.
QString takeInImported(ModelContext &ctx, const StoreChanges &changes, QString message);

// The store side of an import run on a worker: a long write (LongWrite) to
// the store at `storePath` for one vehicle's records, opened only once there
// are records to write, so that the window saves freely while a file is
// read. Each write() is one of its pieces; commit() keeps them all, and
// destroyed without it the store keeps nothing of the import. Row counts
// count the pieces meanwhile. A vehicle no longer stored fails with
// `missing`; a store error fails as ImportError saveFailed; either way
// nothing is stored.
class ImportStore {
public:
    ImportStore(const QString &storePath, const QUuid &vehicleId, const QString &missing);
    ~ImportStore();
    ImportStore(const ImportStore &) = delete;
    ImportStore &operator=(const ImportStore &) = delete;

    // The vehicle's unit of mileage, read without locking the store.
    MileageUnit mileageUnit() const;

    // `add(context, vehicle)` inserts records, which are then saved in a
    // transaction of their own.
    template <class Add> void write(Add &&add)
    {
        writePiece([&](ModelContext &context, Vehicle &vehicle) { add(context, vehicle); });
    }
    // Records of `type` saved by write(), let go of by the connection.
    std::vector<std::unique_ptr<Record>> releaseSaved(RecordType type);

    // Stamps the vehicle's updatedDate and keeps what was written, unless
    // `control` was cancelled by then; with nothing written, nothing is
    // touched. Says what other contexts take in.
    StoreChanges commit(JobControl *control);

private:
    void writePiece(const std::function<void(ModelContext &, Vehicle &)> &add);
    // Runs `work` with the connection open (opened at first), a store's
    // failure as ImportError saveFailed.
    template <class Work> auto guarded(Work work) -> decltype(work());
    // Inside each piece: the window may have deleted the vehicle meanwhile.
    void checkVehicle();

    QString m_storePath;
    QUuid m_vehicleId;
    QString m_missing;
    std::unique_ptr<LongWrite> m_write;
    Vehicle *m_vehicle = nullptr;
};

struct ImportFile {
    enum class Format { json, csv };
    Format format = Format::csv;
    std::unique_ptr<QIODevice> device; // the file, open, read a block at a time

    // The file at `path`, by its ending (".json" or ".csv" in any letter
    // case), left open in `device` to be read a block at a time
    // (CsvImport::readRows, JsonImport::parse) rather than whole; its read
    // errors come from there. Throws ImportError readFailed or
    // unsupportedFormat.
    static ImportFile open(const QString &path);
    // A file's bytes as open() gives them: a device over them.
    static ImportFile fromBytes(QByteArray bytes, Format format);
};

// What an import does when some cells could not be read and would be stored
// without their value, or some columns are not read: `ask` stores nothing and
// says so in the result (ImportResult::needsAnswer), for the user to choose;
// `store` stores the rest of the file anyway.
enum class ImportFallbacks { ask, store };

// What an import could not read, in file order: the first kShown are kept,
// the rest only counted.
struct ImportNotes {
    static constexpr int kShown = 20;

    static void add(QStringList &notes, int &more, const QString &text);
    // "Imported 1 item", "Imported 3 items · Skipped 2" (`one` and `many`
    // name what was imported), followed by one line per note.
    static QString summary(const ImportResult &result, const QString &one, const QString &many);
    // The notes as lines after a result's first line, "… and 3 more" last.
    static QString lines(const QStringList &notes, int more);
    // “text”
    static QString quoted(const QString &text);
    // The question asked before an import that would store cells without
    // their value or leave columns unread (`readNames`: the names the
    // import reads, "date, mileage, …"), then a blank line and the notes
    // as to be done.
    static QString question(const ImportResult &result, const QString &readNames);
};

// The case whose raw value the text is, in any letter case (the raw values
// are ASCII), without making a lower-cased copy for every row.
template <class E> std::optional<E> enumFromRawAnyCase(QStringView text)
{
    for (E e : allCases<E>())
        if (text.compare(QLatin1StringView(EnumTraits<E>::raw[std::size_t(e)]), Qt::CaseInsensitive) == 0)
            return e;
    return std::nullopt;
}

struct CsvImport {
    // The header's names, normalised (CsvReader::normaliseName) and as written.
    using OnHeader = std::function<void(const QStringList &header, const QStringList &written)>;

    // The rows of a CSV file as slices of their text. The header must name
    // `keyColumn`; a header without it throws missingHeader with
    // `missingHeaderMessage`, or, when its one name holds semicolons, with a
    // message saying the file is separated by semicolons. Throws ImportError;
    // what the callbacks throw passes through.
    static void readRows(const QByteArray &data, QStringView keyColumn, const QString &missingHeaderMessage,
                         const OnHeader &onHeader, const std::function<void(const CsvRow &row)> &onRow);
    // The same, reading the device a block at a time (CsvReader::readRowSlices)
    // and stopping (JobCancelled) soon after `control` is cancelled, also
    // while a header of any width is read.
    static void readRows(QIODevice &device, QStringView keyColumn, const QString &missingHeaderMessage,
                         const OnHeader &onHeader, const std::function<void(const CsvRow &row)> &onRow,
                         JobControl *control = nullptr);

    // Every this many header names, a reader of the header looks whether
    // the import was cancelled.
    static constexpr qsizetype kNamesBetweenChecks = 4096;

    // "Line 12": a row named by the line of the file it starts on.
    static QString lineLabel(const CsvRow &row);

    // Notes "Column “Work done” was not read" once for each name written
    // in the header whose normalised name is not among `read` (normalised),
    // and counts them in `result`.
    static void noteUnreadColumns(const QStringList &header, const QStringList &written,
                                  std::initializer_list<std::u16string_view> read, ImportResult &result,
                                  JobControl *control);

    // A row with more cells than the header names, whatever they hold (a
    // comma in an unquoted value shifts every cell after it): the note that
    // leaves it out and the reason, or nothing.
    static std::optional<ImportNote> extraCells(const CsvRow &row, qsizetype columns, QString *reason = nullptr);
};

// Reads a JSON document `{"<list>": [ {record}, ... ]}` as a stream of
// events: numbers arrive as their text, so amounts keep their digits; what
// the records do not use is skipped; nothing recurses, whatever the nesting.
//
// `Derived` reads one record's fields:
//   void recordKey(std::string_view key);          a key inside a record
//   bool recordValue(JsonValue kind, std::string_view text);
//   bool listValue(JsonValue kind, std::string_view text);  inside a list opened by openList()
//   void beginRecord();  bool endRecord();
// and returns fail(...) to stop the parse with a reason.
enum class JsonValue { null, number, hugeNumber, string, object, array, other };

template <class Derived>
class JsonRecordList : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Derived> {
public:
    QString problem;        // why the handler stopped the parse
    bool sawList = false;   // the list key was found
    int records = 0;        // records begun so far
    JobControl *control = nullptr; // looked at every few thousand values
    bool cancelled = false; // the parse stopped because `control` was cancelled
    std::exception_ptr failure; // what a record's reader threw; the parse stopped there

    bool Null() { return value(JsonValue::null, {}); }
    bool Bool(bool) { return value(JsonValue::other, {}); }
    bool Int(int) { return value(JsonValue::other, {}); }
    bool Uint(unsigned) { return value(JsonValue::other, {}); }
    bool Int64(int64_t) { return value(JsonValue::other, {}); }
    bool Uint64(uint64_t) { return value(JsonValue::other, {}); }
    bool Double(double) { return value(JsonValue::other, {}); }
    bool RawNumber(const char *s, rapidjson::SizeType n, bool)
    {
        const std::string_view text(s, n);
        return value(text == kHugeNumber ? JsonValue::hugeNumber : JsonValue::number, text);
    }
    bool String(const char *s, rapidjson::SizeType n, bool) { return value(JsonValue::string, {s, n}); }
    bool StartObject() { return value(JsonValue::object, {}); }
    bool StartArray() { return value(JsonValue::array, {}); }
    bool Key(const char *s, rapidjson::SizeType n, bool)
    {
        if (m_skipDepth > 0)
            return true;
        m_key.assign(s, n);
        if (m_where == Where::root)
            m_listKey = m_key == m_list;
        else if (m_where == Where::record)
            self().recordKey(std::string_view(m_key));
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return end(); }
    bool EndArray(rapidjson::SizeType) { return end(); }

protected:
    // `list`: the key of the record list ("events"); `word`: a record's name
    // in messages ("event").
    JsonRecordList(const char *list, const char *word) : m_list(list), m_word(word) {}

    bool fail(const QString &why)
    {
        problem = why;
        return false;
    }
    QString fieldName() const { return QString::fromUtf8(m_key.data(), qsizetype(m_key.size())); }
    QString recordLabel() const { return QStringLiteral("%1 %2").arg(QLatin1String(m_word)).arg(records); }
    bool wrongType(const char *expected)
    {
        return fail(QStringLiteral("\"%1\" of %2 is not %3").arg(fieldName(), recordLabel(), QLatin1String(expected)));
    }
    // The field a key names in `fields`, or Field{} (its "unknown").
    template <class Field, std::size_t N>
    static Field fieldOf(std::string_view key, const std::pair<std::string_view, Field> (&fields)[N])
    {
        for (const auto &[name, field] : fields)
            if (key == name)
                return field;
        return Field{};
    }
    // A text field: null is none; anything but text stops the parse.
    bool readText(std::optional<QString> &target, JsonValue kind, std::string_view text)
    {
        if (kind == JsonValue::null) {
            target.reset();
            return true;
        }
        if (kind != JsonValue::string)
            return wrongType("text");
        target = QString::fromUtf8(text.data(), qsizetype(text.size()));
        return true;
    }
    // A number field read from its text by `read`: null is none; a number
    // that gives no value (one beyond the range of double) is none and
    // remembered in `unread` under `label`; anything but a number stops the parse.
    template <class T, class Read>
    bool readNumber(std::optional<T> &target, JsonValue kind, std::string_view text, const char *label, Read read,
                    std::vector<std::pair<QString, QString>> &unread)
    {
        target.reset();
        if (kind == JsonValue::null)
            return true;
        if (kind != JsonValue::number && kind != JsonValue::hugeNumber)
            return wrongType("a number");
        if (kind == JsonValue::hugeNumber || !(target = read(QString::fromLatin1(text.data(), qsizetype(text.size())))))
            unread.emplace_back(QString::fromLatin1(label), QString());
        return true;
    }
    // Runs `work` (handing a record on, which may throw): false, with what
    // it threw kept for JsonImport::parse to throw again, stops the parse.
    template <class Work> bool deliver(Work work)
    {
        try {
            work();
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    }
    // The field's value is a list the derived reader reads item by item.
    void openList() { m_where = Where::nestedList; }
    // The field's value is not read: a container is skipped whole.
    bool skip(JsonValue kind)
    {
        if (kind == JsonValue::object || kind == JsonValue::array)
            m_skipDepth = 1;
        return true;
    }

private:
    enum class Where { top, root, recordList, record, nestedList, done };

    Derived &self() { return static_cast<Derived &>(*this); }

    bool value(JsonValue kind, std::string_view text)
    {
        if (control && ++m_values % 4096 == 0 && control->isCancelled()) {
            cancelled = true;
            return false;
        }
        if (m_skipDepth > 0) {
            if (kind == JsonValue::object || kind == JsonValue::array)
                ++m_skipDepth;
            return true;
        }
        switch (m_where) {
        case Where::top:
            if (kind != JsonValue::object)
                return fail(QStringLiteral("the document is not an object"));
            m_where = Where::root;
            return true;
        case Where::root:
            if (m_listKey) {
                if (kind != JsonValue::array)
                    return fail(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(m_list)));
                sawList = true;
                records = 0;
                m_where = Where::recordList;
                return true;
            }
            return skip(kind);
        case Where::recordList:
            if (kind != JsonValue::object)
                return fail(QStringLiteral("%1 %2 is not an object").arg(QLatin1String(m_word)).arg(records + 1));
            ++records;
            self().beginRecord();
            m_where = Where::record;
            return true;
        case Where::record:
            return self().recordValue(kind, text);
        case Where::nestedList:
            return self().listValue(kind, text);
        case Where::done:
            break;
        }
        return fail(QStringLiteral("unexpected content"));
    }

    bool end()
    {
        if (m_skipDepth > 0) {
            --m_skipDepth;
            return true;
        }
        switch (m_where) {
        case Where::nestedList:
            m_where = Where::record;
            return true;
        case Where::record:
            m_where = Where::recordList;
            return self().endRecord();
        case Where::recordList:
            m_where = Where::root;
            m_listKey = false;
            return true;
        case Where::root:
            m_where = Where::done;
            return true;
        default:
            return fail(QStringLiteral("unexpected content"));
        }
    }

    const char *m_list;
    const char *m_word;
    Where m_where = Where::top;
    std::string m_key;
    bool m_listKey = false;
    int m_skipDepth = 0; // inside a container nobody reads
    std::uint64_t m_values = 0;
};

// A JSON file as RapidJSON reads it (its input stream concept), a block at a
// time from a device: a byte order mark at the start dropped, every block
// checked to be UTF-8 and free of NUL bytes, and numbers beyond the range of
// double marked (markHugeNumbers) as they pass. A block that fails a check,
// a failed read or a cancel of `control` ends the text there; check() then
// throws why.
class JsonFileStream {
public:
    using Ch = char;
    static constexpr qsizetype kBlock = 1024 * 1024;

    JsonFileStream(QIODevice &device, JobControl *control);

    Ch Peek() const { return *m_cur; }
    Ch Take()
    {
        const Ch c = *m_cur;
        if (c != '\0' && ++m_cur == m_end)
            refill();
        return c;
    }
    std::size_t Tell() const { return std::size_t(m_base + (m_cur - m_buffer.constData())); }
    // Writing is not supported (only for RapidJSON's in-place parsing).
    Ch *PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch *) { return 0; }

    // Throws what stopped the text early: ImportError (invalidEncoding,
    // invalidJSON for a NUL byte, readFailed), JobCancelled; emptyFile for
    // a text of nothing but white space.
    void check() const;

private:
    void refill();
    // Marks the numbers of `m_buffer` beyond double; returns how many bytes
    // are whole (a number that runs to the end waits for the next block).
    qsizetype markNumbers(bool last);

    QIODevice &m_device;
    JobControl *m_control;
    QByteArray m_buffer; // the text being read, then '\0'
    QByteArray m_held;   // bytes of the last block held back for the next
    const char *m_cur = nullptr;
    const char *m_end = nullptr;
    qint64 m_base = 0; // offset of m_buffer in the text
    bool m_first = true;
    bool m_atEnd = false;
    bool m_inString = false;
    bool m_escaped = false;
    bool m_content = false; // something other than white space was read
    std::optional<ImportError> m_error;
    bool m_cancelled = false;
    CsvReader::Utf8Check m_utf8;
};

struct JsonImport {
    // "Invalid JSON file: " and why.
    static ImportError invalid(const QString &why);
    static ImportError invalid(const QString &problem, rapidjson::ParseErrorCode code, std::size_t offset);

    // Runs `handler` over the file the device reads, a block at a time, so
    // the file is never held whole: the handler hands each record on as it
    // ends. Numbers beyond the range of double are read as none. Throws
    // ImportError and what the handler's records threw; a document without
    // the list throws invalidJSON naming `list`. Stops (JobCancelled) soon
    // after `control` is cancelled.
    template <class Handler>
    static void parse(QIODevice &device, const char *list, Handler &handler, JobControl *control = nullptr)
    {
        constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
        handler.control = control;
        JsonFileStream stream(device, control);
        rapidjson::ParseResult result;
        {
            rapidjson::Reader reader;
            result = reader.Parse<flags>(stream, handler);
        }
        if (handler.failure)
            std::rethrow_exception(handler.failure);
        if (handler.cancelled)
            throw JobCancelled();
        stream.check();
        if (result.IsError())
            throw invalid(handler.problem, result.Code(), result.Offset());
        if (!handler.sawList)
            throw invalid(QStringLiteral("the document has no \"%1\" list").arg(QLatin1String(list)));
    }
};

} // namespace dulvo
