#pragma once

// The JSON side of the record importers: a document's list of records read
// as a stream of events, a block of the file at a time.

#include "Models/Utf8Text.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Interchange/ImportError.h"
#include "Services/Interchange/JsonNumberText.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <rapidjson/reader.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dulvo {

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
        target = textFromUtf8(text.data(), qsizetype(text.size()));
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

namespace JsonImport {

// "Invalid JSON file: " and why.
ImportError invalid(const QString &why);
ImportError invalid(const QString &problem, rapidjson::ParseErrorCode code, std::size_t offset);

// Runs `handler` over the file the device reads, a block at a time, so
// the file is never held whole: the handler hands each record on as it
// ends. Numbers beyond the range of double are read as none. Throws
// ImportError and what the handler's records threw; a document without
// the list throws invalidJSON naming `list`. Stops (JobCancelled) soon
// after `control` is cancelled.
template <class Handler>
void parse(QIODevice &device, const char *list, Handler &handler, JobControl *control = nullptr)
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

} // namespace JsonImport

} // namespace dulvo
