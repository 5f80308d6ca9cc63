#pragma once

// JSON that keeps the exact digits of its numbers, for the documents that carry
// amounts (backup archives, companion messages).
//
// Reading gives a small value tree in which every number is kept as the text it
// was written with, so an amount of 0.1 stays 0.1 and 38-digit amounts keep
// every digit; the caller decides how to read that text (whole number, double,
// Decimal). Writing streams to a device, writes numbers as given (from a
// Decimal's text, a whole number or the shortest text of a double), and puts
// the members of every object in ascending order of their keys, at every depth.

#include "Models/Decimal.h"
#include "Models/UserError.h"
#include "Models/Utf8Text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QIODevice;

namespace dulvo::json {

class Value;

// A document that is not JSON, is nested too deeply, or could not be written.
class JsonError : public UserError {
public:
    using UserError::UserError;
    // The text stops being JSON at byte `offset`, for `reason` ("Missing a
    // comma or '}' after an object member").
    JsonError(const QString &reason, qint64 offset);

    QString reason;
    qint64 offset = -1; // none when the text is not read that far
    bool cutShort = false; // the text ends at `offset`, before the document does
    // Read as a tree (parse(), parseDocument()): the objects and arrays open
    // at `offset`, outermost first, each inside the one before, as the last
    // member or element of it; an object with the plain values read of it
    // (no containers already closed), its texts its own. Null when nothing
    // was open.
    std::shared_ptr<const Value> open;
};

class Value {
public:
    enum class Type { null, boolean, number, string, array, object };
    using Member = std::pair<std::string, Value>;

    Value() = default; // null
    static Value boolean(bool b);
    // `text` must be a JSON number; the writer copies it verbatim.
    static Value number(std::string text);
    static Value number(const char *text) { return number(std::string(text)); }
    static Value number(qint64 v);
    static Value number(const Decimal &d);
    // Nothing for a value that is not finite: JSON has no text for one.
    static std::optional<Value> number(double d);
    static Value string(std::string utf8);
    static Value string(const char *utf8) { return string(std::string(utf8)); }
    static Value string(const QString &text);
    // A string holding the standard padded Base64 of `bytes`, encoded as it
    // is written (or when its text is first asked for), so a large attachment
    // is not held a second time as text.
    static Value base64(const QByteArray &bytes);
    static Value array(std::vector<Value> items = {});
    static Value object(std::vector<Member> members = {});

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::null; }
    bool isBool() const { return m_type == Type::boolean; }
    bool isNumber() const { return m_type == Type::number; }
    bool isString() const { return m_type == Type::string; }
    bool isArray() const { return m_type == Type::array; }
    bool isObject() const { return m_type == Type::object; }

    bool asBool() const { return m_bool; }
    // The digits of a number, or the UTF-8 of a string.
    std::string_view text() const
    {
        if (m_bytes.held && m_text.empty())
            encodeText();
        return m_ref ? std::string_view(m_ref, m_refSize) : std::string_view(m_text);
    }
    // The bytes of a base64() string, else nullptr.
    const QByteArray *base64Bytes() const { return m_bytes.held.get(); }
    QString toQString() const
    {
        const std::string_view t = text();
        return textFromUtf8(t.data(), qsizetype(t.size()));
    }

    const std::vector<Value> &items() const { return m_items; }
    std::vector<Value> &items() { return m_items; }
    const std::vector<Member> &members() const { return m_members; }
    std::vector<Member> &members() { return m_members; }

    // The first member with this key, or nullptr (also for a non-object).
    const Value *find(std::string_view key) const;
    // Adds a member (no check for a key already present).
    Value &insert(std::string key, Value v);
    void append(Value v) { m_items.push_back(std::move(v)); }

    friend bool operator==(const Value &a, const Value &b)
    {
        return a.m_type == b.m_type && a.m_bool == b.m_bool && a.text() == b.text() && a.m_items == b.m_items
            && a.m_members == b.m_members;
    }

private:
    friend class TreeBuilder;
    friend class EventAdapter;
    // The bytes of a base64() string; copied with the value.
    struct Bytes {
        std::unique_ptr<QByteArray> held;
        Bytes() = default;
        Bytes(const Bytes &o) : held(o.held ? std::make_unique<QByteArray>(*o.held) : nullptr) {}
        Bytes &operator=(const Bytes &o)
        {
            held = o.held ? std::make_unique<QByteArray>(*o.held) : nullptr;
            return *this;
        }
        Bytes(Bytes &&) noexcept = default;
        Bytes &operator=(Bytes &&) noexcept = default;
    };
    void encodeText() const;

    Type m_type = Type::null;
    bool m_bool = false;
    mutable std::string m_text;
    Bytes m_bytes;
    // Text borrowed from the bytes of a Document instead of m_text.
    const char *m_ref = nullptr;
    size_t m_refSize = 0;
    std::vector<Value> m_items;
    std::vector<Member> m_members;
};

// Nesting deeper than this many arrays and objects is refused on reading.
inline constexpr int kDefaultMaxDepth = 64;

// Reads one JSON document (UTF-8, an optional leading byte order mark).
// A number of any size is JSON: kept as its text, it is its reader's to
// refuse. Throws JsonError: not UTF-8, not JSON, nesting deeper than
// `maxDepth`, or anything after the document. The bytes
// are decoded in place: hand them over with std::move when they are large.
Value parse(QByteArray bytes, int maxDepth = kDefaultMaxDepth);

// The number text written for a Decimal: its plain digits, or, for values
// far from 1, digits and an exponent ("1e-40"), in a form every reader here
// takes back.
std::string decimalText(const Decimal &d);

// Takes the elements of chosen arrays away as the parser completes them, so
// a large document is never held as one tree. An array is named by the keys
// that lead to it from the root object ({"vehicles"}, {"envelope",
// "vehicles"}); of several arrays at the same place only the first is taken
// from. take() gets each of its elements in turn, and the tree keeps a null
// in the element's place. The element's texts point into the document's
// bytes, which live on.
struct ElementTaker {
    std::vector<std::vector<std::string>> arrays;
    std::function<void(std::size_t array, Value &&element)> take;
};

// A parsed document whose string and number texts point into its own bytes,
// so a large document is not copied again. Move-only.
class Document {
public:
    Document(Document &&) = default;
    Document &operator=(Document &&) = default;
    const Value &root() const { return m_root; }

private:
    friend Document parseDocument(QByteArray bytes, int maxDepth, const ElementTaker *taker);
    Document() = default;
    QByteArray m_bytes;
    Value m_root;
};

// As parse(), without copying the texts out of the bytes; `taker` (may be
// null) takes the elements of the arrays it names as they are read.
Document parseDocument(QByteArray bytes, int maxDepth = kDefaultMaxDepth,
                       const ElementTaker *taker = nullptr);

// The events of a document in the order the reader meets them, for readers
// that decode while they read instead of keeping the whole tree.
class EventHandler {
public:
    virtual ~EventHandler() = default;
    // A null, boolean, number or string. Its text points into the bytes
    // being read: it lives as long as they do.
    virtual void value(Value v) = 0;
    // The key of the next member of the innermost open object; it too points
    // into the bytes.
    virtual void key(std::string_view key) = 0;
    virtual void startObject() = 0;
    virtual void startArray() = 0;
    // The innermost open object or array closes.
    virtual void end() = 0;
};

// Reads `bytes` in place (strings are decoded where they stand) and hands
// each event to `handler`. Throws JsonError as parse() does; an exception of
// the handler ends the reading and leaves this call unchanged.
void parseEvents(QByteArray &bytes, EventHandler &handler, int maxDepth = kDefaultMaxDepth);

// Streams an indented document to a device. The text goes to the device in
// blocks of about a megabyte, after a whole value() has been written; a failed
// write is remembered and reported by finish() (and ok()).
//
//     Writer w(file);
//     w.startObject(); w.key("a"); w.value(Value::number(qint64(1))); w.endObject();
//     w.finish();
//
// value() writes a whole tree with its members sorted by key; the caller of
// key() is responsible for the order of the members it writes itself.
class Writer {
public:
    explicit Writer(QIODevice &device);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void startObject();
    void endObject();
    void startArray();
    void endArray();
    void key(std::string_view key);
    void value(const Value &v);

    // Flushes what is buffered. Throws JsonError when a write failed.
    void finish();
    bool ok() const;
    qint64 bytesWritten() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The standard padded Base64 of `in`: (size + 2) / 3 * 4 characters at `out`.
void encodeBase64(QByteArrayView in, char *out);

// The whole tree as indented text (sorted keys): for tests and small documents.
QByteArray toBytes(const Value &v);

} // namespace dulvo::json
