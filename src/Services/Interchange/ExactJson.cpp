#include "Services/Interchange/ExactJson.h"

#include "Services/Common/TextRules.h"
#include "Services/Interchange/CsvReader.h"

#include <QBuffer>
#include <QIODevice>

// RapidJSON's own SSE2 paths stay off: in place they read whole 16-byte
// blocks, past the end of the bytes (fuzz/corpus/backup_archive/
// found_read_past_end.json). The reader below reads in place through a
// stream that knows where the bytes end, and scans 16 bytes at a time only
// where 16 remain.
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <type_traits>
#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dulvo::json {
namespace {

// A text read in place, with the end of its bytes (where its NUL stands),
// and where the reader notes a lone low surrogate.
struct BoundedInsituStream : rapidjson::InsituStringStream {
    BoundedInsituStream(char *begin, char *end, bool *loneLow)
        : rapidjson::InsituStringStream(begin), end_(end), loneLow_(loneLow)
    {
    }
    char *end_;
    bool *loneLow_;
};

// UTF-8 as RapidJSON reads it, but for the code point of a \u escape: the
// reader refuses a high surrogate that no low one follows, and this notes a
// low surrogate that no high one came before (a pair reaches it as one code
// point past U+FFFF), so both halves of a pair are held to one rule. The
// handler refuses the string it ends; otherwise it would be stored as three
// replacement characters.
struct PairedUtf8 : rapidjson::UTF8<> {
    template <class OutputStream> static void Encode(OutputStream &os, unsigned codepoint)
    {
        if constexpr (requires { os.loneLow_; }) // read in place, as every document is
            if (codepoint >= 0xDC00 && codepoint <= 0xDFFF)
                *os.loneLow_ = true;
        rapidjson::UTF8<>::Encode(os, codepoint);
    }
};

using InPlaceReader = rapidjson::GenericReader<PairedUtf8, PairedUtf8, rapidjson::CrtAllocator>;

// How every document is read: in place, numbers handed on as their text.
constexpr unsigned kReadFlags =
    rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseInsituFlag;

// A JSON number at `p`, before `end`: its length, or why it is none and
// where (counted from `p`).
struct NumberScan {
    size_t length = 0;
    rapidjson::ParseErrorCode error = rapidjson::kParseErrorNone;
    size_t errorAt = 0;
};

// The number's grammar alone, whatever its size: the readers of its text
// say what they make of one beyond what they keep, naming its record and
// field, where a reader through a double would refuse the document here.
NumberScan scanNumber(const char *p, const char *end)
{
    const char *q = p;
    const auto digit = [&q, end] { return q != end && *q >= '0' && *q <= '9'; };
    const auto digits = [&] {
        while (digit())
            ++q;
    };
    const auto none = [&](rapidjson::ParseErrorCode why) { return NumberScan{0, why, size_t(q - p)}; };
    if (q != end && *q == '-')
        ++q;
    if (q != end && *q == '0')
        ++q;
    else if (digit())
        digits();
    else
        return none(rapidjson::kParseErrorValueInvalid);
    if (q != end && *q == '.') {
        ++q;
        if (!digit())
            return none(rapidjson::kParseErrorNumberMissFraction);
        digits();
    }
    if (q != end && (*q == 'e' || *q == 'E')) {
        ++q;
        if (q != end && (*q == '+' || *q == '-'))
            ++q;
        if (!digit())
            return none(rapidjson::kParseErrorNumberMissExponent);
        digits();
    }
    return NumberScan{size_t(q - p)};
}

#if defined(__SSE2__)
// 16 bytes at `p`: the mask of those that end a run of plain string
// characters (a quote, a backslash or a control character).
inline unsigned stringStops(const char *p)
{
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i quote = _mm_cmpeq_epi8(s, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(s, _mm_set1_epi8('\\'));
    const __m128i low = _mm_set1_epi8(0x1F);
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(s, low), low); // s <= 0x1F
    return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control)));
}

// The same for whitespace: the mask of the bytes that are not.
inline unsigned notSpace(const char *p)
{
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i x = _mm_cmpeq_epi8(s, _mm_set1_epi8(' '));
    x = _mm_or_si128(x, _mm_cmpeq_epi8(s, _mm_set1_epi8('\n')));
    x = _mm_or_si128(x, _mm_cmpeq_epi8(s, _mm_set1_epi8('\r')));
    x = _mm_or_si128(x, _mm_cmpeq_epi8(s, _mm_set1_epi8('\t')));
    return unsigned(~_mm_movemask_epi8(x)) & 0xFFFFu;
}
#endif

} // namespace
} // namespace dulvo::json

namespace rapidjson {

// Read through a local copy, as RapidJSON reads its own in-place stream.
template <> struct StreamTraits<dulvo::json::BoundedInsituStream> {
    enum { copyOptimization = 1 };
};

// The characters that need no escape are copied as they stand, as between
// two UTF-8 encodings.
template <> struct Transcoder<dulvo::json::PairedUtf8, dulvo::json::PairedUtf8> : Transcoder<UTF8<>, UTF8<>> {};

} // namespace rapidjson

#if defined(__SSE2__)
namespace rapidjson {

// Whitespace skipped 16 bytes at a time while 16 remain, then byte by byte.
template <> inline void SkipWhitespace(dulvo::json::BoundedInsituStream &is)
{
    char *p = is.src_;
    while (is.end_ - p >= 16) {
        if (const unsigned stop = dulvo::json::notSpace(p)) {
            is.src_ = p + __builtin_ctz(stop);
            return;
        }
        p += 16;
    }
    while (p != is.end_ && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
        ++p;
    is.src_ = p;
}

// The plain characters of a string, 16 at a time while 16 remain: moved
// down where an escape made the text shorter, else only passed over. The
// reader takes the character that stops the run, and the last few, itself.
template <>
template <>
inline void dulvo::json::InPlaceReader::ScanCopyUnescapedString(dulvo::json::BoundedInsituStream &is,
                                                                dulvo::json::BoundedInsituStream &os)
{
    (void)os; // the same stream: in place, it writes behind where it reads
    char *p = is.src_;
    char *q = is.dst_;
    while (is.end_ - p >= 16) {
        const unsigned stop = dulvo::json::stringStops(p);
        const std::ptrdiff_t n = stop ? __builtin_ctz(stop) : 16;
        if (q != p)
            std::memmove(q, p, size_t(n));
        p += n;
        q += n;
        if (stop)
            break;
    }
    is.src_ = p;
    is.dst_ = q;
}

} // namespace rapidjson
#endif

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

Value Value::base64(const QByteArray &bytes)
{
    Value v;
    v.m_type = Type::string;
    v.m_bytes.held = std::make_unique<QByteArray>(bytes);
    return v;
}

void Value::encodeText() const
{
    m_text.resize(size_t(m_bytes.held->size() + 2) / 3 * 4);
    encodeBase64(*m_bytes.held, m_text.data());
}

void encodeBase64(QByteArrayView bytes, char *out)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The two characters of every 12 bits: one look-up per half of a group of three bytes.
    static constexpr auto kPairs = [] {
        std::array<std::array<char, 2>, 4096> t{};
        for (unsigned i = 0; i < 4096; ++i)
            t[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
        return t;
    }();
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = size_t(bytes.size());
    char *o = out;
    size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const unsigned w = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        std::memcpy(o, kPairs[w >> 12].data(), 2);
        std::memcpy(o + 2, kPairs[w & 4095].data(), 2);
    }
    if (i < n) {
        const unsigned w = unsigned(in[i]) << 16 | (i + 1 < n ? unsigned(in[i + 1]) << 8 : 0u);
        o[0] = kAlphabet[w >> 18];
        o[1] = kAlphabet[(w >> 12) & 63];
        o[2] = i + 1 < n ? kAlphabet[(w >> 6) & 63] : '=';
        o[3] = '=';
    }
}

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

// What both readers below share: numbers always arrive as text
// (kParseNumbersAsStringsFlag), so the reader's numeric events refuse; a
// string or key that holds a lone low surrogate (PairedUtf8) stops the reader.
template <class Derived> class NumbersAsText : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Derived> {
public:
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }

    bool loneLowSurrogate = false; // set by the reader's stream

protected:
    bool paired() const { return !loneLowSurrogate; }
};

// Builds the tree from the reader's events. The values of each open container
// gather in a list kept per depth and reused for every container at that
// depth; a container, once closed, takes them in a list of its exact size.
class TreeBuilder : public NumbersAsText<TreeBuilder> {
public:
    TreeBuilder(int maxDepth, bool borrow, const ElementTaker *taker = nullptr)
        : m_maxDepth(maxDepth), m_borrow(borrow), m_taker(taker),
          m_taking(taker ? taker->arrays.size() : 0, false)
    {
    }

    Value root;
    bool tooDeep = false;

    bool Null() { return add(Value()); }
    bool Bool(bool b) { return add(Value::boolean(b)); }
    bool RawNumber(const char *s, rapidjson::SizeType n, bool) { return add(text(Value::Type::number, s, n)); }
    bool String(const char *s, rapidjson::SizeType n, bool) { return paired() && add(text(Value::Type::string, s, n)); }
    bool Key(const char *s, rapidjson::SizeType n, bool)
    {
        m_key.assign(s, n);
        return paired();
    }
    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    // What JsonError::open holds: the containers open now.
    std::shared_ptr<const Value> openContainers() const
    {
        std::optional<Value> inner;
        std::string innerKey;
        for (int d = m_depth - 1; d >= 0; --d) {
            const Level &l = m_levels[size_t(d)];
            Value v = l.object ? Value::object() : Value::array();
            for (const Value::Member &m : l.members)
                if (!m.second.isArray() && !m.second.isObject())
                    v.insert(m.first, owned(m.second));
            if (inner) {
                if (l.object)
                    v.insert(std::move(innerKey), std::move(*inner));
                else
                    v.append(std::move(*inner));
            }
            inner = std::move(v);
            innerKey = l.key;
        }
        return inner ? std::make_shared<const Value>(std::move(*inner)) : nullptr;
    }

private:
    // A plain value with a text of its own, not one pointing into the bytes.
    static Value owned(const Value &v)
    {
        Value out = v;
        if (v.isNumber() || v.isString()) {
            out.m_text = std::string(v.text());
            out.m_ref = nullptr;
            out.m_refSize = 0;
        }
        return out;
    }

    struct Level {
        bool object = false;
        std::string key; // of this container in its parent object (empty in an array)
        int takenBy = -1; // an array whose elements the taker takes: which one
        std::vector<Value> items;
        std::vector<Value::Member> members;
    };

    Value text(Value::Type type, const char *s, size_t n) const
    {
        Value v;
        v.m_type = type;
        if (m_borrow) {
            v.m_ref = s;
            v.m_refSize = n;
        } else {
            v.m_text.assign(s, n);
        }
        return v;
    }

    bool add(Value v)
    {
        if (m_depth == 0) {
            root = std::move(v);
            return true;
        }
        Level &l = m_levels[size_t(m_depth - 1)];
        if (l.object) {
            l.members.emplace_back(std::move(m_key), std::move(v));
        } else if (l.takenBy >= 0) {
            m_taker->take(std::size_t(l.takenBy), std::move(v));
            l.items.emplace_back();
        } else {
            l.items.push_back(std::move(v));
        }
        return true;
    }
    // Which of the taker's arrays a new array at the open depth is, if it is
    // the first one there: every container on the way must be an object.
    int takerArray(const std::string &key) const
    {
        for (std::size_t a = 0; a < m_taking.size(); ++a) {
            const std::vector<std::string> &path = m_taker->arrays[a];
            if (m_taking[a] || m_depth == 0 || path.size() != std::size_t(m_depth))
                continue;
            bool same = path.back() == key;
            for (int d = 0; same && d < m_depth; ++d)
                same = m_levels[size_t(d)].object && (d == 0 || m_levels[size_t(d)].key == path[size_t(d - 1)]);
            if (same)
                return int(a);
        }
        return -1;
    }
    bool open(bool object)
    {
        if (m_depth >= m_maxDepth) {
            tooDeep = true;
            return false;
        }
        const bool inObject = m_depth > 0 && m_levels[size_t(m_depth - 1)].object;
        const int taken = !object && m_taker ? takerArray(m_key) : -1;
        if (taken >= 0)
            m_taking[size_t(taken)] = true;
        if (int(m_levels.size()) == m_depth)
            m_levels.emplace_back();
        Level &l = m_levels[size_t(m_depth++)];
        l.object = object;
        l.takenBy = taken;
        if (inObject)
            l.key = std::move(m_key);
        else
            l.key.clear();
        return true;
    }
    bool close()
    {
        Level &l = m_levels[size_t(--m_depth)];
        Value v;
        if (l.object) {
            v = Value::object(std::vector<Value::Member>(std::make_move_iterator(l.members.begin()),
                                                         std::make_move_iterator(l.members.end())));
            l.members.clear();
        } else {
            v = Value::array(std::vector<Value>(std::make_move_iterator(l.items.begin()),
                                                std::make_move_iterator(l.items.end())));
            l.items.clear();
        }
        m_key = std::move(l.key);
        return add(std::move(v));
    }

    int m_maxDepth;
    bool m_borrow;
    const ElementTaker *m_taker;
    std::vector<bool> m_taking; // per taker array: begun (only the first is taken from)
    std::vector<Level> m_levels; // the first m_depth are open
    int m_depth = 0;
    std::string m_key;
};

JsonError::JsonError(const QString &reason, qint64 offset)
    : UserError(QStringLiteral("The document is not valid JSON: %1. (at byte %2).").arg(reason).arg(offset)),
      reason(reason), offset(offset)
{
}

// Hands the reader's events to an EventHandler. An exception of the handler
// stops the reader and is thrown again once it has returned.
class EventAdapter : public NumbersAsText<EventAdapter> {
public:
    EventAdapter(EventHandler &handler, int maxDepth) : m_handler(handler), m_maxDepth(maxDepth) {}

    bool tooDeep = false;
    std::exception_ptr error;

    bool Null() { return pass([&] { m_handler.value(Value()); }); }
    bool Bool(bool b) { return pass([&] { m_handler.value(Value::boolean(b)); }); }
    bool RawNumber(const char *s, rapidjson::SizeType n, bool) { return text(Value::Type::number, s, n); }
    bool String(const char *s, rapidjson::SizeType n, bool) { return paired() && text(Value::Type::string, s, n); }
    bool Key(const char *s, rapidjson::SizeType n, bool)
    {
        return paired() && pass([&] { m_handler.key(std::string_view(s, n)); });
    }
    bool StartObject() { return open([&] { m_handler.startObject(); }); }
    bool StartArray() { return open([&] { m_handler.startArray(); }); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    template <class F> bool pass(F &&f)
    {
        try {
            f();
            return true;
        } catch (...) {
            error = std::current_exception();
            return false;
        }
    }
    bool text(Value::Type type, const char *s, size_t n)
    {
        Value v;
        v.m_type = type;
        v.m_ref = s;
        v.m_refSize = n;
        return pass([&] { m_handler.value(std::move(v)); });
    }
    template <class F> bool open(F &&f)
    {
        if (m_depth >= m_maxDepth) {
            tooDeep = true;
            return false;
        }
        ++m_depth;
        return pass(f);
    }
    bool close()
    {
        --m_depth;
        return pass([&] { m_handler.end(); });
    }

    EventHandler &m_handler;
    int m_maxDepth;
    int m_depth = 0;
};

} // namespace dulvo::json

// A number is read by its grammar alone (scanNumber) and handed on as its
// text, for both handlers.
#define DULVO_NUMBER_AS_TEXT(Handler)                                                                              \
    template <>                                                                                                    \
    template <>                                                                                                    \
    inline void dulvo::json::InPlaceReader::ParseNumber<dulvo::json::kReadFlags>(                                  \
        dulvo::json::BoundedInsituStream & is, Handler & handler)                                                  \
    {                                                                                                              \
        const size_t start = is.Tell();                                                                            \
        const dulvo::json::NumberScan n = dulvo::json::scanNumber(is.src_, is.end_);                              \
        if (n.error != kParseErrorNone)                                                                            \
            RAPIDJSON_PARSE_ERROR(n.error, start + n.errorAt);                                                     \
        const char *text = is.src_;                                                                                \
        is.src_ += n.length;                                                                                       \
        if (!handler.RawNumber(text, SizeType(n.length), false))                                                   \
            RAPIDJSON_PARSE_ERROR(kParseErrorTermination, start);                                                  \
    }
namespace rapidjson {
DULVO_NUMBER_AS_TEXT(dulvo::json::TreeBuilder)
DULVO_NUMBER_AS_TEXT(dulvo::json::EventAdapter)
} // namespace rapidjson
#undef DULVO_NUMBER_AS_TEXT

namespace dulvo::json {
namespace {

// The length of the leading run of 32-byte blocks that hold only ASCII and no
// NUL: most of a document, checked at once.
qsizetype plainAsciiPrefix(QByteArrayView text)
{
    constexpr std::uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
    const char *p = text.data();
    qsizetype n = 0;
    for (; text.size() - n >= 32; n += 32) {
        std::uint64_t w[4];
        std::memcpy(w, p + n, 32);
        std::uint64_t bad = 0;
        for (std::uint64_t x : w)
            bad |= (x | ((x - kOnes) & ~x)) & kHigh; // a high bit, or a zero byte
        if (bad)
            break;
    }
    return n;
}

// Reads `bytes` in place with `handler`: strings are decoded where they stand.
template <class Handler> void readInPlace(QByteArray &bytes, int maxDepth, Handler &handler)
{
    const qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArrayView text(bytes.constData() + start, bytes.size() - start);
    // Checked here: RapidJSON's own check reads past a text that stops inside
    // a character. A raw NUL is no JSON text and would end the reader's input.
    const qsizetype plain = plainAsciiPrefix(text);
    const QByteArrayView rest = text.sliced(plain);
    if (!CsvReader::isValidUtf8(rest))
        throw JsonError(QStringLiteral("The document is not UTF-8 text."));
    if (rest.contains('\0'))
        throw JsonError(QStringLiteral("The document holds a NUL byte."));

    InPlaceReader reader;
    BoundedInsituStream stream(bytes.data() + start, bytes.data() + bytes.size(), &handler.loneLowSurrogate);
    const rapidjson::ParseResult result = reader.Parse<kReadFlags>(stream, handler);
    if (handler.tooDeep)
        throw JsonError(QStringLiteral("The document is nested more than %1 levels deep.").arg(maxDepth));
    if constexpr (std::is_same_v<Handler, EventAdapter>) {
        if (handler.error)
            std::rethrow_exception(handler.error);
    }
    if (result.IsError()) {
        QString reason = QString::fromUtf8(rapidjson::GetParseError_En(
            handler.loneLowSurrogate ? rapidjson::kParseErrorStringUnicodeSurrogateInvalid : result.Code()));
        if (reason.endsWith(u'.'))
            reason.chop(1);
        JsonError e(reason, qint64(result.Offset() + size_t(start)));
        e.cutShort = e.offset >= bytes.size();
        throw e;
    }
}

Value parseInPlace(QByteArray &bytes, int maxDepth, bool borrow, const ElementTaker *taker = nullptr)
{
    TreeBuilder builder(maxDepth, borrow, taker);
    try {
        readInPlace(bytes, maxDepth, builder);
    } catch (JsonError &e) {
        e.open = builder.openContainers();
        throw;
    }
    return std::move(builder.root);
}

} // namespace

Value parse(QByteArray bytes, int maxDepth) { return parseInPlace(bytes, maxDepth, false); }

Document parseDocument(QByteArray bytes, int maxDepth, const ElementTaker *taker)
{
    Document d;
    d.m_bytes = std::move(bytes);
    d.m_bytes.detach();
    d.m_root = parseInPlace(d.m_bytes, maxDepth, true, taker);
    return d;
}

void parseEvents(QByteArray &bytes, EventHandler &handler, int maxDepth)
{
    bytes.detach();
    EventAdapter adapter(handler, maxDepth);
    readInPlace(bytes, maxDepth, adapter);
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

struct Writer::Impl {
    explicit Impl(QIODevice &device) : device(device), writer(buffer) { writer.SetIndent(' ', 2); }
    QIODevice &device;
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer;
    bool ok = true;
    qint64 written = 0;

    // The text goes to the device in blocks, between values.
    void flush(size_t atLeast)
    {
        if (buffer.GetSize() < atLeast)
            return;
        if (ok) {
            const qint64 n = device.write(buffer.GetString(), qint64(buffer.GetSize()));
            ok = n == qint64(buffer.GetSize());
            if (ok)
                written += n;
        }
        buffer.Clear();
    }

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
            if (const QByteArray *bytes = v.base64Bytes()) {
                // Encoded straight into the text: the opening quote as the
                // value, the characters and the closing quote after it.
                writer.RawValue("\"", 1, rapidjson::kStringType);
                encodeBase64(*bytes, buffer.Push(size_t(bytes->size() + 2) / 3 * 4));
                buffer.Put('"');
            } else {
                writer.String(v.text().data(), rapidjson::SizeType(v.text().size()));
            }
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

static constexpr size_t kBlock = 1 << 20;

void Writer::startObject() { d->writer.StartObject(); }
void Writer::endObject() { d->writer.EndObject(); }
void Writer::startArray() { d->writer.StartArray(); }
void Writer::endArray() { d->writer.EndArray(); }
void Writer::key(std::string_view key) { d->writer.Key(key.data(), rapidjson::SizeType(key.size())); }

void Writer::value(const Value &v)
{
    d->write(v);
    d->flush(kBlock);
}

void Writer::finish()
{
    d->flush(0);
    if (!d->ok)
        throw JsonError(QStringLiteral("The file could not be written: %1").arg(d->device.errorString()));
}

bool Writer::ok() const { return d->ok; }
qint64 Writer::bytesWritten() const { return d->written + qint64(d->buffer.GetSize()); }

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
