#include "Services/Interchange/ExactJson.h"

#include "Services/Common/TextRules.h"
#include "Services/Interchange/CsvReader.h"

#include <QBuffer>
#include <QIODevice>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>

namespace dulvo::json {

// ---- Values -----------------------------------------------------------------------

Value Value::boolean(bool b)
{
    Value v;
    v.m_type = Type::boolean;
    v.m_bool = b;
    return v;
}

Value Value::number(std::string text)
{
    Value v;
    v.m_type = Type::number;
    v.m_text = std::move(text);
    return v;
}

Value Value::number(qint64 n)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    return number(std::string(buf, r.ptr));
}

Value Value::number(const Decimal &d) { return number(decimalText(d)); }

std::optional<Value> Value::number(double d)
{
    if (!finiteOrNone(d))
        return std::nullopt;
    // Shortest round-trip text; "1e+20" and "-0" are JSON numbers as they stand.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return number(std::string(buf, r.ptr));
}

Value Value::string(std::string utf8)
{
    Value v;
    v.m_type = Type::string;
    v.m_text = std::move(utf8);
    return v;
}

Value Value::string(const QString &text) { return string(text.toStdString()); }

Value Value::array(std::vector<Value> items)
{
    Value v;
    v.m_type = Type::array;
    v.m_items = std::move(items);
    return v;
}

Value Value::object(std::vector<Member> members)
{
    Value v;
    v.m_type = Type::object;
    v.m_members = std::move(members);
    return v;
}

const Value *Value::find(std::string_view key) const
{
    for (const Member &m : m_members)
        if (m.first == key)
            return &m.second;
    return nullptr;
}

Value &Value::insert(std::string key, Value v)
{
    m_members.emplace_back(std::move(key), std::move(v));
    return m_members.back().second;
}

// ---- Reading ----------------------------------------------------------------------

namespace {

// Builds the tree from the reader's events. Only the innermost open container
// is ever appended to, so the pointers to the open ones stay valid.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
public:
    explicit TreeBuilder(int maxDepth) : m_maxDepth(maxDepth) {}

    Value root;
    bool tooDeep = false;

    bool Null() { return add(Value()); }
    bool Bool(bool b) { return add(Value::boolean(b)); }
    bool RawNumber(const char *s, rapidjson::SizeType n, bool) { return add(Value::number(std::string(s, n))); }
    bool String(const char *s, rapidjson::SizeType n, bool) { return add(Value::string(std::string(s, n))); }
    bool Key(const char *s, rapidjson::SizeType n, bool)
    {
        m_key.assign(s, n);
        return true;
    }
    bool StartObject() { return open(Value::object()); }
    bool StartArray() { return open(Value::array()); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    // Numbers always arrive as text (kParseNumbersAsStringsFlag).
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }

private:
    Value *place(Value v)
    {
        if (m_open.empty()) {
            root = std::move(v);
            return &root;
        }
        Value *top = m_open.back();
        if (top->isArray()) {
            top->append(std::move(v));
            return &top->items().back();
        }
        return &top->insert(std::move(m_key), std::move(v));
    }
    bool add(Value v)
    {
        place(std::move(v));
        return true;
    }
    bool open(Value v)
    {
        if (int(m_open.size()) >= m_maxDepth) {
            tooDeep = true;
            return false;
        }
        m_open.push_back(place(std::move(v)));
        return true;
    }
    bool close()
    {
        m_open.pop_back();
        return true;
    }

    int m_maxDepth;
    std::vector<Value *> m_open;
    std::string m_key;
};

} // namespace

Value parse(QByteArrayView bytes, int maxDepth)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // Checked here: RapidJSON's own check reads past a text that stops inside
    // a character. A raw NUL is no JSON text and would end the reader's input.
    if (!CsvReader::isValidUtf8(bytes))
        throw JsonError(QStringLiteral("The document is not UTF-8 text."));
    if (bytes.contains('\0'))
        throw JsonError(QStringLiteral("The document holds a NUL byte."));

    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    TreeBuilder builder(maxDepth);
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(bytes.data(), size_t(bytes.size()));
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, builder);
    if (builder.tooDeep)
        throw JsonError(QStringLiteral("The document is nested more than %1 levels deep.").arg(maxDepth));
    if (result.IsError())
        throw JsonError(QStringLiteral("The document is not valid JSON: %1 (at byte %2).")
                            .arg(QString::fromUtf8(rapidjson::GetParseError_En(result.Code())))
                            .arg(result.Offset()));
    return std::move(builder.root);
}

// ---- Writing ----------------------------------------------------------------------

std::string decimalText(const Decimal &d)
{
    std::string plain = d.toStdString();
    if (plain.size() <= 48)
        return plain;
    // Far from 1: digits and an exponent. Readers refuse a number whose
    // exponent goes past 308 unless the digits before it carry the rest, so
    // the exponent stays at most 308.
    std::string sign;
    if (plain.front() == '-') {
        sign = "-";
        plain.erase(0, 1);
    }
    const auto point = plain.find('.');
    std::string digits;
    long long exponent = 0;
    if (point == std::string::npos) {
        const auto last = plain.find_last_not_of('0');
        exponent = (long long)(plain.size() - 1 - last);
        digits = plain.substr(0, last + 1);
    } else {
        // Only a value below 1 has a long plain text with a point: "0.000…ddd".
        const std::string fraction = plain.substr(point + 1);
        const std::string whole = plain.substr(0, point);
        digits = whole == "0" ? fraction.substr(fraction.find_first_not_of('0')) : whole + fraction;
        exponent = -(long long)fraction.size();
    }
    if (exponent > 308) {
        digits.append(size_t(exponent - 308), '0');
        exponent = 308;
    }
    return sign + digits + "e" + std::to_string(exponent);
}

namespace {

// RapidJSON's output stream over a device, in blocks.
class DeviceStream {
public:
    using Ch = char;
    explicit DeviceStream(QIODevice &device) : m_device(device) { m_buffer.reserve(kBlock); }

    void Put(char c)
    {
        m_buffer.push_back(c);
        if (m_buffer.size() >= kBlock)
            Flush();
    }
    void Flush()
    {
        if (m_buffer.empty())
            return;
        if (m_ok) {
            const qint64 n = m_device.write(m_buffer.data(), qint64(m_buffer.size()));
            if (n != qint64(m_buffer.size()))
                m_ok = false;
            else
                m_written += n;
        }
        m_buffer.clear();
    }
    bool ok() const { return m_ok; }
    qint64 written() const { return m_written + qint64(m_buffer.size()); }
    QString error() const { return m_device.errorString(); }

private:
    static constexpr size_t kBlock = 256 * 1024;
    QIODevice &m_device;
    std::string m_buffer;
    bool m_ok = true;
    qint64 m_written = 0;
};

} // namespace

struct Writer::Impl {
    explicit Impl(QIODevice &device) : stream(device), writer(stream) { writer.SetIndent(' ', 2); }
    DeviceStream stream;
    rapidjson::PrettyWriter<DeviceStream> writer;

    void write(const Value &v)
    {
        switch (v.type()) {
        case Value::Type::null:
            writer.Null();
            break;
        case Value::Type::boolean:
            writer.Bool(v.asBool());
            break;
        case Value::Type::number:
            writer.RawValue(v.text().data(), v.text().size(), rapidjson::kNumberType);
            break;
        case Value::Type::string:
            writer.String(v.text().data(), rapidjson::SizeType(v.text().size()));
            break;
        case Value::Type::array:
            writer.StartArray();
            for (const Value &item : v.items())
                write(item);
            writer.EndArray();
            break;
        case Value::Type::object: {
            std::vector<const Value::Member *> sorted;
            sorted.reserve(v.members().size());
            for (const Value::Member &m : v.members())
                sorted.push_back(&m);
            std::sort(sorted.begin(), sorted.end(),
                      [](const Value::Member *a, const Value::Member *b) { return a->first < b->first; });
            writer.StartObject();
            for (const Value::Member *m : sorted) {
                writer.Key(m->first.data(), rapidjson::SizeType(m->first.size()));
                write(m->second);
            }
            writer.EndObject();
            break;
        }
        }
    }
};

Writer::Writer(QIODevice &device) : d(std::make_unique<Impl>(device)) {}
Writer::~Writer() = default;

void Writer::startObject() { d->writer.StartObject(); }
void Writer::endObject() { d->writer.EndObject(); }
void Writer::startArray() { d->writer.StartArray(); }
void Writer::endArray() { d->writer.EndArray(); }
void Writer::key(std::string_view key) { d->writer.Key(key.data(), rapidjson::SizeType(key.size())); }
void Writer::value(const Value &v) { d->write(v); }

void Writer::finish()
{
    d->stream.Flush();
    if (!d->stream.ok())
        throw JsonError(QStringLiteral("The file could not be written: %1").arg(d->stream.error()));
}

bool Writer::ok() const { return d->stream.ok(); }
qint64 Writer::bytesWritten() const { return d->stream.written(); }

QByteArray toBytes(const Value &v)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    Writer w(buffer);
    w.value(v);
    w.finish();
    return out;
}

} // namespace dulvo::json
