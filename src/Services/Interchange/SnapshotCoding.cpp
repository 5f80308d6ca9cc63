/*
 * Turns values into snapshot JSON text and back, and reports what cannot be read. Free parsers
 * such as parseDate() and parseBase64() return an empty optional on bad text; the read helpers
 * below them turn that into an exception naming the record's path and the key. ObjectReader
 * fetches a member, has its JSON type checked and passes its text to the matching parser, while
 * ObjectWriter puts members into a tree. Errors that concern one key are BoundError objects, whose
 * sentence is rebuilt from stored parts as outer record names are added on the way out.
 */
#include "Services/Interchange/SnapshotCoding.h"

#include "Models/FieldBounds.h"

#include "Platform/Clock.h"
#include "Services/Common/DateRules.h"
#include "Services/Common/TextRules.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dulvo::snapshot {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (the store's rule
// for the years a moment may hold counts them the same way), and back.
using bounds::detail::daysFromCivil;

// The calendar is counted in eras of 400 years (146097 days) that start on 1 March, so a leap day
// is the last day of its year and shifts no later month. Day 0 becomes 719468: era 4, day 135080
// of it, year 369 of it, day 306 of that year, hence 1 January 1970.
void civilFromDays(qint64 z, qint64 &y, unsigned &m, unsigned &d)
{
    z += 719468;
    // Division truncates toward zero, so a negative day is moved down first to land in the era
    // before: -1 gives era -1, not 0, and doe stays within 0 to 146096.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The three corrections take out the leap days counted so far, so that dividing by 365 gives a
    // year from 0 to 399 even on the last day of a leap year or of the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = qint64(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and every five of them from there span 153 days, which lets
    // one linear formula stand in for a table of month lengths.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next civil year.
    y += m <= 2;
}

// Writes exactly two characters and no terminator; v must be below 100, or the first character is
// no digit.
void put2(char *p, unsigned v)
{
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
}

// Reads n decimal digits from position at, with no sign or space allowed. It checks the range
// itself, so callers may pass a position past the end. After a false return, out may hold a
// partial value.
bool digits(std::string_view s, size_t at, size_t n, unsigned &out)
{
    if (at + n > s.size())
        return false;
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + unsigned(s[i] - '0');
    }
    return true;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

// Writes the moment in UTC as 20 characters, such as 2024-02-29T23:30:00Z. Milliseconds are
// dropped, so reading the text back gives the start of that second. An invalid QDateTime is taken
// as the epoch; a moment outside the accepted range gives no text.
std::optional<std::string> dateText(const QDateTime &t)
{
    const qint64 ms = t.isValid() ? t.toMSecsSinceEpoch() : 0;
    // Whole seconds, rounded down, so a time before 1970 keeps its second.
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    // Days round down as well, which keeps the rest within 0 to 86399. For ms = -1, secs is -1,
    // days is -1 and rest is 86399, which is 23:59:59 on 31 December 1969.
    qint64 days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    const qint64 rest = secs - days * 86400;
    qint64 y;
    unsigned m, d;
    // What parseDate() reads back: of the years in some zone, as the save
    // check judges it.
    if (!bounds::isAcceptedMoment(ms))
        return std::nullopt;
    civilFromDays(days, y, m, d);
    char buf[20];
    // The year is written as two pairs of digits, so this needs a year from 0 to 9999; the range
    // check above has to come first.
    put2(buf, unsigned(y / 100));
    put2(buf + 2, unsigned(y % 100));
    buf[4] = '-';
    put2(buf + 5, m);
    buf[7] = '-';
    put2(buf + 8, d);
    buf[10] = 'T';
    put2(buf + 11, unsigned(rest / 3600));
    buf[13] = ':';
    put2(buf + 14, unsigned(rest / 60 % 60));
    buf[16] = ':';
    put2(buf + 17, unsigned(rest % 60));
    buf[19] = 'Z';
    // The buffer has no terminating null, so the length must be given.
    return std::string(buf, 20);
}

namespace {

// The moment an internet date-time names, whatever its year.
std::optional<qint64> momentOf(std::string_view s)
{
    unsigned y, mo, d, h, mi, sec;
    // The length test stands before the first direct index into s. Twenty characters is the
    // shortest form, 19 up to the seconds and a Z, so s[19] can also be read further down.
    if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-'
        || !digits(s, 8, 2, d) || s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':'
        || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
        return std::nullopt;
    static constexpr unsigned kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month is checked before it indexes the table. The table gives February 29 days, and the
    // leap test then refuses the 29th in other years. A leap second written as :60 is refused.
    if (mo < 1 || mo > 12 || d < 1 || d > kMonthDays[mo - 1] || (mo == 2 && d == 29 && !leap) || h > 23
        || mi > 59 || sec > 59)
        return std::nullopt;
    size_t at = 19;
    qint64 ms = 0;
    // Digits after the third are read but cut off, not rounded, and missing ones count as zeros:
    // ".1239" gives 123 ms and ".5" gives 500 ms. A point with no digit after it is refused.
    if (s[at] == '.') {
        ++at;
        size_t n = 0;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
            if (n < 3)
                ms = ms * 10 + (s[at] - '0');
            ++n;
            ++at;
        }
        if (n == 0)
            return std::nullopt;
        for (size_t i = n; i < 3; ++i)
            ms *= 10;
    }
    qint64 offsetMinutes = 0;
    if (at < s.size() && s[at] == 'Z') {
        ++at;
    } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        unsigned oh, om;
        // The length is tested before the colon is looked at, and digits() guards its own reads,
        // so an offset that breaks off is refused without reading past the end.
        if (!digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(s, at + 4, 2, om)
            || oh > 23 || om > 59)
            return std::nullopt;
        offsetMinutes = (s[at] == '-' ? -1 : 1) * qint64(oh * 60 + om);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != s.size())
        return std::nullopt;
    // The offset is subtracted because the text gives local time: 2024-03-01T01:30:00+02:00 is
    // 23:30 UTC on 29 February.
    const qint64 secs = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + sec - offsetMinutes * 60;
    return secs * 1000 + ms;
}

} // namespace

// Applies the same range check as dateText(), so a date that was written can be read again. The
// result is in UTC whatever offset the text carried.
std::optional<QDateTime> parseDate(std::string_view s)
{
    const std::optional<qint64> ms = momentOf(s);
    if (!ms || !bounds::isAcceptedMoment(*ms))
        return std::nullopt;
    // Made once: QTimeZone::utc() looks the zone up by its name each time.
    static const QTimeZone kUtc = QTimeZone::utc();
    return QDateTime::fromMSecsSinceEpoch(*ms, kUtc);
}

std::string uuidText(const QUuid &id)
{
    // As QUuid::toString(QUuid::WithoutBraces) writes it, in capitals.
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The string starts out as 36 dashes; put() overwrites the hex places, and each ++o between
    // the calls steps over a dash that stays.
    std::string out(36, '-');
    char *o = out.data();
    const auto put = [&o](std::uint64_t v, int hexDigits) {
        for (int i = hexDigits - 1; i >= 0; --i)
            *o++ = kHex[(v >> (4 * i)) & 15];
    };
    put(id.data1, 8);
    ++o;
    put(id.data2, 4);
    ++o;
    put(id.data3, 4);
    ++o;
    // The first two bytes of data4 form the fourth group, high byte first: 0xAB and 0xCD are
    // written as ABCD.
    put(std::uint64_t(id.data4[0]) << 8 | id.data4[1], 4);
    ++o;
    for (int i = 2; i < 8; ++i)
        put(id.data4[i], 2);
    return out;
}

// Takes exactly the 8-4-4-4-12 form without braces, in capitals or small letters. The nil
// identifier passes here; readRecordUuid() is what turns it away.
std::optional<QUuid> parseUuid(std::string_view s)
{
    if (s.size() != 36)
        return std::nullopt;
    for (size_t i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !isHex(s[i]))
            return std::nullopt;
    }
    // What QUuid::fromString() makes of the text, without its checks again.
    const auto hex = [&s](size_t at, int digits) {
        std::uint32_t v = 0;
        for (int i = 0; i < digits; ++i) {
            const char c = s[at + size_t(i)];
            // Relies on the loop above having let through hex digits alone. Setting bit 0x20 makes
            // a capital small, so 'B' and 'b' both give 11.
            v = v << 4 | std::uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return v;
    };
    QUuid id;
    id.data1 = hex(0, 8);
    id.data2 = ushort(hex(9, 4));
    id.data3 = ushort(hex(14, 4));
    id.data4[0] = uchar(hex(19, 2));
    id.data4[1] = uchar(hex(21, 2));
    for (size_t i = 0; i < 6; ++i)
        id.data4[2 + i] = uchar(hex(24 + 2 * i, 2));
    return id;
}

// Gives an empty optional on any character outside the alphabet, on a length that is no multiple
// of four and on padding anywhere but the end. Empty text gives an empty array. Whole groups are
// decoded first, and a padded last group is handled by itself at the end.
std::optional<QByteArray> parseBase64(std::string_view s)
{
    // Standard alphabet with padding, nothing else: checked and decoded in
    // one pass. Each of the four characters of a group has a table of its
    // value already in its place among the group's 24 bits; a character
    // outside the alphabet sets a bit above them.
    static constexpr std::uint32_t kBad = 1u << 24;
    static constexpr auto kValues = [] {
        std::array<std::array<std::uint32_t, 256>, 4> t{};
        // Every entry starts as bad, and the 64 letters of the alphabet then replace theirs. '='
        // is left bad, which is how stray padding is caught.
        for (auto &place : t)
            place.fill(kBad);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::uint32_t i = 0; i < 64; ++i) {
            const auto c = static_cast<unsigned char>(alphabet[i]);
            t[0][c] = i << 18;
            t[1][c] = i << 12;
            t[2][c] = i << 6;
            t[3][c] = i;
        }
        return t;
    }();
    if (s.size() % 4 != 0)
        return std::nullopt;
    size_t padding = 0;
    // A text that is not empty has at least four characters by now, so looking at the last but one
    // is within bounds.
    if (!s.empty() && s.back() == '=')
        padding = s[s.size() - 2] == '=' ? 2 : 1;
    const size_t quads = s.size() / 4;
    // The exact size is reserved uninitialized: three bytes a group less the padding. The loops
    // below must fill all of it and write nothing beyond it.
    QByteArray out(qsizetype(quads * 3 - padding), Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    const auto *in = reinterpret_cast<const unsigned char *>(s.data());
    // A padded last group is left out here, since it yields fewer than three bytes.
    const size_t full = padding ? quads - 1 : quads;
    size_t q = 0;
#if defined(__SSE2__)
    // Four groups at a time while all 16 characters are of the alphabet and
    // another whole group follows (each group's three bytes are stored as
    // four, the fourth written over by the next group); the rest, and a
    // block with a character outside the alphabet, through the tables.
    for (; q + 5 <= full; q += 4, in += 16, o += 12) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        const auto within = [&c](char first, char last) { // signed: a byte above 0x7F is in no range
            return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(char(first - 1))),
                                 _mm_cmplt_epi8(c, _mm_set1_epi8(char(last + 1))));
        };
        const __m128i upper = within('A', 'Z'), lower = within('a', 'z'), digit = within('0', '9');
        const __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+')), slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
        const __m128i known =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, plus)), slash);
        // Leaves q, in and o at the start of this block, so the table loop takes it up again and
        // its bad bit refuses the text.
        if (_mm_movemask_epi8(known) != 0xFFFF)
            break;
        // Each character's value: 'A' to 'Z' 0 to 25, 'a' to 'z' 26 to 51, '0' to '9' 52 to 61, '+' 62, '/' 63.
        const __m128i shift = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(upper, _mm_set1_epi8(-65)), _mm_and_si128(lower, _mm_set1_epi8(-71))),
            _mm_or_si128(_mm_or_si128(_mm_and_si128(digit, _mm_set1_epi8(4)), _mm_and_si128(plus, _mm_set1_epi8(19))),
                         _mm_and_si128(slash, _mm_set1_epi8(16))));
        // The ranges do not overlap, so each byte gets one shift: 'a' is 97 - 71 = 26, '0' is 48 +
        // 4 = 52.
        const __m128i v = _mm_add_epi8(c, shift);
        // Two values to 12 bits in each 16-bit lane, two of those to 24 in each 32-bit lane.
        const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), 6),
                                           _mm_srli_epi16(v, 8));
        // The first character of a pair sits in the low byte of its lane, so it is the low part
        // that moves up. For "TWFu" the values 19, 22, 5 and 46 pair to 1238 and 366, and 1238 <<
        // 12 | 366 is 0x4D616E, the bytes of "Man".
        const __m128i groups = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(pairs, _mm_set1_epi32(0xFFFF)), 12),
                                            _mm_srli_epi32(pairs, 16));
        alignas(16) std::uint32_t w[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(w), groups);
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t bytes = __builtin_bswap32(w[k] << 8); // the group's three bytes first
            // The fourth write ends 13 bytes after o, one past this block's twelve. The loop
            // condition keeps a further whole group after the block, so that byte lies inside the
            // array and is written again later.
            std::memcpy(o + 3 * k, &bytes, 4);
        }
    }
#endif
    // Bad bits are gathered over the whole run and tested once after it, which keeps a branch out
    // of the loop. Until then the output may hold nonsense, but it is dropped on failure.
    std::uint32_t bad = 0;
    for (; q < full; ++q, in += 4, o += 3) {
        const std::uint32_t w = kValues[0][in[0]] | kValues[1][in[1]] | kValues[2][in[2]] | kValues[3][in[3]];
        bad |= w;
        o[0] = static_cast<unsigned char>(w >> 16);
        o[1] = static_cast<unsigned char>(w >> 8);
        o[2] = static_cast<unsigned char>(w);
    }
    if (bad & kBad)
        return std::nullopt;
    // One '=' leaves two bytes and "==" leaves one: "TQ==" gives 0x4D0000, of which the top byte,
    // 'M', is stored. With "==" the third character is already known to be padding and must not be
    // looked up, as it would count as bad.
    if (padding) {
        const std::uint32_t w = kValues[0][in[0]] | kValues[1][in[1]] | (padding == 1 ? kValues[2][in[2]] : 0u);
        if (w & kBad)
            return std::nullopt;
        o[0] = static_cast<unsigned char>(w >> 16);
        if (padding == 1)
            o[1] = static_cast<unsigned char>(w >> 8);
    }
    return out;
}

// Takes plain digits on a fast path and falls back to Decimal for other spellings of a whole
// number. A fraction, or a value beyond 64 bits, gives an empty optional; readInteger() then works
// out which of the two it was.
std::optional<qint64> parseInteger(std::string_view s)
{
    qint64 v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up: from_chars() stops at the point of "12.0" and reports
    // success with 12, which would also let "12.5" through.
    if (r.ec == std::errc() && r.ptr == s.data() + s.size())
        return v;
    // "12.0" or "1.2e1": a whole number all the same.
    const auto d = Decimal::parse(s);
    if (!d || d->rounded(0, Decimal::RoundingMode::down) != *d)
        return std::nullopt;
    const auto whole = d->toInt64();
    return whole ? std::optional<qint64>(qint64(*whole)) : std::nullopt;
}

// A magnitude outside the range of a double gives an empty optional, and readDouble() relies on
// that. from_chars() also accepts the words "inf" and "nan", so the result still goes through
// finiteOrNone().
std::optional<double> parseDouble(std::string_view s)
{
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return finiteOrNone(v);
}

// ---- Writer -----------------------------------------------------------------------

void ObjectWriter::number(const char *key, double v)
{
    // The value comes back empty when the number cannot be written as JSON; the error then names
    // the key, as the tree itself would not show where it belonged.
    auto n = json::Value::number(v);
    if (!n)
        throw SnapshotError(QStringLiteral("The %1 holds a value in \"%2\" that is not a finite number.")
                                .arg(what(), QLatin1String(key)));
    put(key, std::move(*n));
}

void ObjectWriter::date(const char *key, const QDateTime &v)
{
    auto text = dateText(v);
    if (!text)
        throw SnapshotError(QStringLiteral("The %1 holds a date in \"%2\" outside the years %3.")
                                .arg(what(), QLatin1String(key), acceptedYearsText()));
    put(key, json::Value::string(std::move(*text)));
}

void ObjectWriter::bytes(const char *key, const QByteArray &v)
{
    // Standard Base64 with padding, encoded when the tree is written.
    put(key, json::Value::base64(v));
}

void ObjectWriter::texts(const char *key, const QStringList &v)
{
    std::vector<json::Value> items;
    items.reserve(size_t(v.size()));
    for (const QString &t : v)
        items.push_back(json::Value::string(t));
    put(key, json::Value::array(std::move(items)));
}

// ---- Reader -----------------------------------------------------------------------

void notAnObject()
{
    throw SnapshotError(QStringLiteral("The document is not a JSON object."));
}

// The final true marks the error as unreadable: the text could not be understood. failBound()
// leaves that flag out, for values that were understood but are not allowed.
void failAt(const QString &path, const char *key, const QString &problem)
{
    throw BoundError(path, QLatin1String(key), problem, true);
}

void notRecords(const QString &path, const char *key)
{
    failAt(path, key, QStringLiteral("not a list of records"));
}

void failTwice(const QString &path, std::string_view key)
{
    // A string_view need not end in a null, so the key is converted by its length.
    throw BoundError(path, QString::fromUtf8(key.data(), qsizetype(key.size())),
                     QStringLiteral("given more than once"), true);
}

// Checks the given keys and no others; a repeated key outside the list passes. It throws at the
// second occurrence, before one of the two values could be picked silently.
void refuseKeysGivenTwice(const json::Value &v, const QString &path, std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys) {
        int given = 0;
        for (const json::Value::Member &m : v.members())
            if (m.first == key && ++given == 2)
                failTwice(path, key);
    }
}

// Returns a fragment to be set into a sentence: the reason starts with a small letter, and the
// message used when there is no position loses its final period.
QString brokenText(const json::JsonError &e, const char *what)
{
    if (e.offset < 0) {
        QString why = e.message();
        if (why.endsWith(u'.'))
            why.chop(1);
        if (!why.isEmpty())
            why[0] = why[0].toLower();
        return QStringLiteral("the %1 is damaged: %2").arg(QLatin1String(what), why);
    }
    const QString at = bounds::groupedInteger(e.offset);
    if (e.cutShort)
        return QStringLiteral("the %1 breaks off at byte %2").arg(QLatin1String(what), at);
    QString why = e.reason;
    if (!why.isEmpty())
        why[0] = why[0].toLower();
    // All parts go into one arg() call, so a "%1" inside the reason is not taken for a place to
    // fill.
    return QStringLiteral("the %1 is damaged at byte %2: %3").arg(QLatin1String(what), at, why);
}

// Follows the last member or last element down from the root, which is the branch still open where
// reading stopped, and names the records on it, outermost first. With "vehicles" last in the root
// and "readings" last in its last element, the result is that vehicle's name and then that
// reading's.
QStringList openRecords(const json::Value &open)
{
    // The lists whose elements are records, by their keys.
    static const QHash<QByteArray, RecordType> kLists = {
        {"vehicles", RecordType::Vehicle},
        {"readings", RecordType::DiagnosticReading},
        {"obdSessions", RecordType::OBDSession},
        {"fuelEntries", RecordType::FuelEntry},
        {"maintenance", RecordType::MaintenanceEvent},
        {"compliance", RecordType::ComplianceRecord},
        {"inventory", RecordType::InventoryItem},
        {"shoppingList", RecordType::ShoppingListItem},
        {"plannedMaintenance", RecordType::PlannedMaintenance},
        {"usages", RecordType::InventoryUsage},
    };
    QStringList names;
    const json::Value *at = &open;
    std::optional<RecordType> listed; // the record type of `at`, an element of a list
    while (at) {
        const json::Value *inner = nullptr;
        if (at->isObject()) {
            if (listed)
                names.append(readName(*at, listed, typeSpec(*listed).kind));
            // Cleared once the record is named, so the type cannot carry over to an object nested
            // in it that is no element of a known list.
            listed.reset();
            if (!at->members().empty() && (at->members().back().second.isArray()
                                           || at->members().back().second.isObject())) {
                // A last member that is a plain value leaves inner null and ends the walk. A list
                // under a key missing from kLists is still followed, but its elements are not
                // named.
                const json::Value::Member &last = at->members().back();
                inner = &last.second;
                if (inner->isArray())
                    if (const auto it = kLists.constFind(QByteArray::fromStdString(last.first)); it != kLists.cend())
                        listed = *it;
            }
        } else if (at->isArray() && !at->items().empty()) {
            inner = &at->items().back();
            // An element that is itself a list is not a record, so whatever lies inside it must
            // not take the outer list's type.
            if (!inner->isObject())
                listed.reset();
        }
        at = inner;
    }
    return names;
}

QString keyLabel(const QString &key)
{
    // The lists as the app's tabs and editors call them, the documents' own
    // keys, and the keys that name a record by its identifier.
    static const QHash<QString, QString> kLabels = {
        {QStringLiteral("vehicles"), QStringLiteral("Vehicles")},
        {QStringLiteral("readings"), QStringLiteral("Diagnostic readings")},
        {QStringLiteral("obdSessions"), QStringLiteral("OBD sessions")},
        {QStringLiteral("fuelEntries"), QStringLiteral("Fuel entries")},
        {QStringLiteral("maintenance"), QStringLiteral("Maintenance records")},
        {QStringLiteral("compliance"), QStringLiteral("Compliance records")},
        {QStringLiteral("inventory"), QStringLiteral("Inventory items")},
        {QStringLiteral("shoppingList"), QStringLiteral("Shopping list")},
        {QStringLiteral("plannedMaintenance"), QStringLiteral("Planned jobs")},
        {QStringLiteral("usages"), QStringLiteral("Parts used")},
        {QStringLiteral("itemID"), QStringLiteral("Item")},
        {QStringLiteral("garages"), QStringLiteral("Garages")},
        {QStringLiteral("schemaVersion"), QStringLiteral("Format version")},
        {QStringLiteral("exportedAt"), QStringLiteral("Export date")},
        {QStringLiteral("appVersion"), QStringLiteral("App version")},
        {QStringLiteral("deletedVehicleIDs"), QStringLiteral("Deleted vehicles")},
        {QStringLiteral("conditionEmpty"), QStringLiteral("Condition")},
    };
    // A key without an entry is shown as bounds::nameInWords() puts it, so new fields need a line
    // here only when that wording does not suit.
    return kLabels.value(key, bounds::nameInWords(key));
}

ObjectReader::ObjectReader(const json::Value &object, QString path) : m_object(object), m_path(std::move(path))
{
    if (!object.isObject())
        notAnObject(); // a list's elements are looked at where it is read (readArray())
}

void ObjectReader::fail(const char *key, const QString &problem) const { failAt(m_path, key, problem); }

void ObjectReader::failBound(const char *key, const QString &problem) const
{
    throw BoundError(m_path, QLatin1String(key), problem);
}

// Builds paths such as vehicles[0].readings[2] from the parent's path, the key and the index; at
// the root there is no leading point.
QString ObjectReader::childPath(const char *key, size_t index) const
{
    const QString base = m_path.isEmpty() ? QLatin1String(key) : m_path + QLatin1Char('.') + QLatin1String(key);
    return base + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

// A member that is null counts as absent, here and in required(), so the optional reads cannot
// tell the two apart.
const json::Value *ObjectReader::present(const char *key) const
{
    const json::Value *v = m_object.find(key);
    return v && !v->isNull() ? v : nullptr;
}

const json::Value &ObjectReader::required(const char *key) const
{
    const json::Value *v = m_object.find(key);
    if (!v || v->isNull())
        fail(key, QStringLiteral("missing"));
    return *v;
}

namespace {

// Hands back the same value so that calls can be chained. The name completes "not ...", and so
// carries its own article.
const json::Value &expect(const ObjectReader &r, const char *key, const json::Value &v, json::Value::Type type,
                          const char *name)
{
    if (v.type() != type)
        r.fail(key, QStringLiteral("not %1").arg(QLatin1String(name)));
    return v;
}

QString readText(const ObjectReader &r, const char *key, const json::Value &v)
{
    return expect(r, key, v, json::Value::Type::string, "a text").toQString();
}

// The power of ten of a number's first significant digit, from its text
// (the exponent taken up to a trillion); 0 for zero.
long long decimalOrder(std::string_view t)
{
    size_t i = !t.empty() && t.front() == '-' ? 1 : 0;
    const auto isDigit = [&t](size_t at) { return at < t.size() && t[at] >= '0' && t[at] <= '9'; };
    long long order = 0;
    bool found = false;
    for (; isDigit(i); ++i) {
        if (found)
            ++order;
        found = found || t[i] != '0';
    }
    if (i < t.size() && t[i] == '.')
        for (++i; isDigit(i); ++i) {
            if (!found)
                --order;
            found = found || t[i] != '0';
        }
    if (!found)
        return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        const bool negative = ++i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        long long exponent = 0;
        // The cap is applied at every digit, so an exponent of any length cannot overflow.
        for (; isDigit(i); ++i)
            exponent = std::min(exponent * 10 + (t[i] - '0'), 1'000'000'000'000LL);
        order += negative ? -exponent : exponent;
    }
    return order;
}

// Refuses the number `text` read under `key`, which no field can hold:
// named by what was sent, and its size.
[[noreturn]] void beyondNumbers(const ObjectReader &r, const char *key, std::string_view text)
{
    QString sent = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // At most 24 characters are shown, the last an ellipsis, so a number of a thousand digits does
    // not flood the message.
    if (sent.size() > 24)
        sent = sent.left(23) + QChar(0x2026);
    r.failBound(key, decimalOrder(text) >= 0 ? QStringLiteral("%1 is too large a number to read").arg(sent)
                                             : QStringLiteral("%1 is too close to zero to read").arg(sent));
}

qint64 readInteger(const ObjectReader &r, const char *key, const json::Value &v)
{
    const std::string_view text = expect(r, key, v, json::Value::Type::number, "a whole number").text();
    if (const auto n = parseInteger(text))
        return *n;
    // Whole, or too far from 1 to be told, yet beyond 64 bits.
    const auto d = Decimal::parse(text);
    // If Decimal can hold the number, it is whole when dropping the fraction changes nothing. If
    // not, its order decides: "1e400" is too large, while "1.5" falls through to "not a whole
    // number".
    if (d ? d->rounded(0, Decimal::RoundingMode::down) == *d : decimalOrder(text) >= 0)
        beyondNumbers(r, key, text);
    r.fail(key, QStringLiteral("not a whole number"));
}

double readDouble(const ObjectReader &r, const char *key, const json::Value &v)
{
    const std::string_view text = expect(r, key, v, json::Value::Type::number, "a number").text();
    const auto n = parseDouble(text);
    // The JSON type is already known to be a number, so what fails here is its size: "1e400" or
    // "1e-400".
    if (!n)
        beyondNumbers(r, key, text);
    return *n;
}

// The amount goes from its text straight to Decimal, without passing through a double, so no
// binary rounding enters.
Decimal readDecimal(const ObjectReader &r, const char *key, const json::Value &v)
{
    const auto n = Decimal::parse(expect(r, key, v, json::Value::Type::number, "a number").text());
    if (!n)
        r.fail(key, QStringLiteral("an amount of more digits than are kept"));
    return *n;
}

bool readBool(const ObjectReader &r, const char *key, const json::Value &v)
{
    return expect(r, key, v, json::Value::Type::boolean, "true or false").asBool();
}

QDateTime readDate(const ObjectReader &r, const char *key, const json::Value &v)
{
    const std::string_view text = expect(r, key, v, json::Value::Type::string, "a date").text();
    // The text is looked at a second time only after a failure. A date that momentOf() understands
    // is reported as out of bounds; anything else is unreadable.
    const auto d = parseDate(text);
    if (!d && momentOf(text)) // the record's name shows the date as the app does
        r.failBound(key, QStringLiteral("a date outside the years %1").arg(acceptedYearsText()));
    if (!d)
        r.fail(key, QStringLiteral("not a date and time"));
    return *d;
}

QUuid readUuid(const ObjectReader &r, const char *key, const json::Value &v)
{
    const auto id = parseUuid(expect(r, key, v, json::Value::Type::string, "an identifier").text());
    if (!id)
        r.fail(key, QStringLiteral("not an identifier"));
    return *id;
}

// An identifier that names a record, required or not: never the nil one.
QUuid readRecordUuid(const ObjectReader &r, const char *key, const json::Value &v)
{
    const QUuid id = readUuid(r, key, v);
    // The text is a well-formed identifier, so this is reported as a bound and not as unreadable.
    if (id.isNull())
        r.failBound(key, QStringLiteral("the nil identifier names no record"));
    return id;
}

QByteArray readBytes(const ObjectReader &r, const char *key, const json::Value &v)
{
    auto bytes = parseBase64(expect(r, key, v, json::Value::Type::string, "Base64 text").text());
    if (!bytes)
        r.fail(key, QStringLiteral("not Base64 text"));
    // The array lives inside the optional, so a plain return would copy it; the move hands it
    // over.
    return std::move(*bytes);
}

QStringList readTexts(const ObjectReader &r, const char *key, const json::Value &v)
{
    QStringList out;
    for (const json::Value &item : expect(r, key, v, json::Value::Type::array, "a list of texts").items()) {
        // One element of another type, null included, refuses the whole list, and the error names
        // the list's key, not the element. An empty list is accepted.
        if (!item.isString())
            r.fail(key, QStringLiteral("not a list of texts"));
        out.append(item.toQString());
    }
    return out;
}

} // namespace

// The required reads: a missing or null member throws before the helper looks at its type. uuid()
// goes through readRecordUuid(), so the nil identifier is refused there.
QString ObjectReader::text(const char *key) const { return readText(*this, key, required(key)); }
qint64 ObjectReader::integer(const char *key) const { return readInteger(*this, key, required(key)); }
double ObjectReader::number(const char *key) const { return readDouble(*this, key, required(key)); }
Decimal ObjectReader::decimal(const char *key) const { return readDecimal(*this, key, required(key)); }
bool ObjectReader::boolean(const char *key) const { return readBool(*this, key, required(key)); }
QDateTime ObjectReader::date(const char *key) const { return readDate(*this, key, required(key)); }
QUuid ObjectReader::uuid(const char *key) const { return readRecordUuid(*this, key, required(key)); }
QByteArray ObjectReader::bytes(const char *key) const { return readBytes(*this, key, required(key)); }
QStringList ObjectReader::texts(const char *key) const { return readTexts(*this, key, required(key)); }

const std::vector<json::Value> &ObjectReader::array(const char *key) const
{
    return expect(*this, key, required(key), json::Value::Type::array, "a list").items();
}

// Defines the optional reads. An absent or null member gives an empty optional, but one that is
// present with the wrong type or a bad value throws just as in the required reads.
#define DULVO_OPTIONAL_READ(Type, name, reader)                                                  \
    std::optional<Type> ObjectReader::name(const char *key) const                               \
    {                                                                                            \
        const json::Value *v = present(key);                                                     \
        return v ? std::optional<Type>(reader(*this, key, *v)) : std::nullopt;                  \
    }

DULVO_OPTIONAL_READ(QString, optText, readText)
DULVO_OPTIONAL_READ(qint64, optInteger, readInteger)
DULVO_OPTIONAL_READ(double, optNumber, readDouble)
DULVO_OPTIONAL_READ(Decimal, optDecimal, readDecimal)
DULVO_OPTIONAL_READ(bool, optBoolean, readBool)
DULVO_OPTIONAL_READ(QDateTime, optDate, readDate)
DULVO_OPTIONAL_READ(QUuid, optUuid, readRecordUuid)
DULVO_OPTIONAL_READ(QByteArray, optBytes, readBytes)
DULVO_OPTIONAL_READ(QStringList, optTexts, readTexts)

#undef DULVO_OPTIONAL_READ

const std::vector<json::Value> *ObjectReader::optArray(const char *key) const
{
    // A null pointer means the list was not given, which callers can tell from a list that is
    // given and empty.
    const json::Value *v = present(key);
    return v ? &expect(*this, key, *v, json::Value::Type::array, "a list").items() : nullptr;
}

// ---- Tables ----------------------------------------------------------------------

QDateTime readingTime() { return Clock::now(); }

// Byte fields are checked only where the bound marks a photo; photoProblem() returns an empty text
// when there is nothing to object to.
void checkBound(const ObjectReader &r, const char *key, const bounds::FieldBound &b, const QByteArray &v)
{
    if (!b.photo || v.isEmpty()) // "" is no photo
        return;
    if (const QString problem = bounds::photoProblem(v); !problem.isEmpty())
        r.failBound(key, problem);
}

QString recordName(const char *kind, const QUuid &id)
{
    return QLatin1String(kind) + QLatin1Char(' ') + QString::fromStdString(uuidText(id));
}

// Finds a name for an error message in raw JSON, without throwing: a member that is missing or not
// a text counts as empty. With no type given, the name is the kind, followed by the quoted "name"
// if there is one, cut to 40 characters including the ellipsis.
QString readName(const json::Value &members, std::optional<RecordType> type, const char *kind)
{
    const auto text = [&members](const char *key) {
        const json::Value *v = members.isObject() ? members.find(key) : nullptr;
        return v && v->isString() ? v->toQString() : QString();
    };
    if (!type) {
        QString name = text("name").simplified();
        if (name.size() > 40)
            name = name.left(39) + QChar(0x2026);
        return name.isEmpty() ? QLatin1String(kind) : QLatin1String(kind) + QStringLiteral(" \u201C") + name + QChar(0x201D);
    }
    QString title = text("name");
    if (title.trimmed().isEmpty())
        title = text("title");
    // For a vehicle, make and model replace whatever was found above. If both are missing, the
    // title is a single space.
    if (*type == RecordType::Vehicle)
        title = text("make") + QLatin1Char(' ') + text("model");
    std::optional<qint64> moment;
    for (const char *key : {"date", "startDate"}) {
        const json::Value *v = members.isObject() ? members.find(key) : nullptr;
        // The first key that holds a readable date wins, so "startDate" is used when "date" is
        // missing or malformed. momentOf() is used and not parseDate(), so a record whose date is
        // out of bounds can still be named by it.
        if (!moment && v && v->isString())
            moment = momentOf(v->text());
    }
    return bounds::recordName(*type, title, moment);
}

} // namespace dulvo::snapshot

namespace dulvo {

// The base is initialized before the members, so the sentence is built from key and problem before
// they are moved from.
BoundError::BoundError(QString path, QString key, QString problem, bool unreadable)
    : SnapshotError(text({}, key, problem)), path(std::move(path)), key(std::move(key)), problem(std::move(problem)),
      unreadable(unreadable)
{
}

// Makes a new sentence from the stored parts of another error. Path, key, problem and the
// unreadable flag carry over unchanged; names and label are replaced, and the key stands in for an
// empty label.
BoundError::BoundError(const BoundError &from, QStringList names, QString label)
    : SnapshotError(text(names, label.isEmpty() ? from.key : label, from.problem)), path(from.path), key(from.key),
      problem(from.problem), label(std::move(label)), names(std::move(names)), unreadable(from.unreadable)
{
}

// Called by an outer level to put its own names in front: an error holding "B" taken within "A"
// reads "A, B: ...". An empty label keeps the one already set. The error itself is left unchanged.
BoundError BoundError::within(const QStringList &outer, const QString &label) const
{
    return BoundError(*this, outer + names, label.isEmpty() ? this->label : label);
}

// Names A and B, label "Date" and problem "missing" give "A, B: Date: missing." Empty names or an
// empty label drop out with their colon. The period is added here, so a problem text must come
// without one.
QString BoundError::text(const QStringList &names, const QString &label, const QString &problem)
{
    const QString field = (label.isEmpty() ? QString() : label + QStringLiteral(": ")) + problem + QLatin1Char('.');
    return names.isEmpty() ? field : names.join(QStringLiteral(", ")) + QStringLiteral(": ") + field;
}

} // namespace dulvo
