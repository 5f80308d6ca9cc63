#include "Services/Interchange/CsvReader.h"

#include "Models/Utf8Text.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/DateRules.h"
#include "Services/Common/TextRules.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

namespace dulvo {

// ---- Errors ------------------------------------------------------------------

namespace {

QString csvErrorMessage(CsvError::Kind kind, int line)
{
    switch (kind) {
    case CsvError::Kind::emptyFile:
        return QStringLiteral("File is empty");
    case CsvError::Kind::invalidEncoding:
        return QStringLiteral("File is not valid UTF-8 text. Save it again as \u201CCSV UTF-8\u201D from your "
                              "spreadsheet program.");
    case CsvError::Kind::unclosedQuote:
        return QStringLiteral("CSV file has an unclosed quote starting on line %1").arg(line);
    case CsvError::Kind::readFailed:
        return QStringLiteral("The file could not be read");
    case CsvError::Kind::headerTooLong:
        return QStringLiteral("The header row of this CSV file is too long");
    }
    return QString();
}

} // namespace

CsvError::CsvError(Kind kind, int line)
    : UserError(csvErrorMessage(kind, line)), m_kind(kind), m_line(line)
{
}

CsvError::CsvError(Kind kind, const QString &message) : UserError(message), m_kind(kind), m_line(0) {}


// ---- Columns -------------------------------------------------------------------

std::optional<QStringView> CsvColumn::cellAt(const CsvRow &row, const std::vector<int> &positions)
{
    for (int p : positions)
        if (p < row.size())
            return CsvReader::trimSpaces(row.at(p));
    return std::nullopt;
}

std::optional<qsizetype> CsvColumn::position(const CsvRow &row) const
{
    for (const std::vector<int> &positions : m_positions)
        for (int p : positions)
            if (p < row.size())
                return p;
    return std::nullopt;
}

std::optional<QStringView> CsvColumn::view(const CsvRow &row) const
{
    for (const std::vector<int> &positions : m_positions)
        if (auto cell = cellAt(row, positions))
            return cell;
    return std::nullopt;
}

CsvColumn::CsvColumn(const QStringList &header, std::initializer_list<QStringView> names)
{
    for (QStringView name : names) {
        const QString key = CsvReader::normaliseName(name);
        std::vector<int> positions;
        for (int i = int(header.size()) - 1; i >= 0; --i)
            if (header.at(i) == key)
                positions.push_back(i);
        m_positions.push_back(std::move(positions));
    }
}

// ---- Reading -------------------------------------------------------------------

namespace {

QByteArrayView withoutByteOrderMark(const QByteArray &data)
{
    QByteArrayView bytes(data);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    return bytes;
}

} // namespace

bool CsvReader::isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        // ASCII runs, eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            if (chunk & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        unsigned char lo = 0x80, hi = 0xBF; // range of the first continuation byte
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                lo = 0xA0; // no overlong forms
            else if (c == 0xED)
                hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F; // nothing beyond U+10FFFF
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        if (p[1] < lo || p[1] > hi)
            return false;
        for (int k = 2; k <= extra; ++k)
            if (p[k] < 0x80 || p[k] > 0xBF)
                return false;
        p += extra + 1;
    }
    return true;
}

// ---- Rows --------------------------------------------------------------------

QStringList CsvRow::toStringList() const
{
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i).toString());
    return out;
}

CsvRow::CsvRow(const CsvRow &other)
    : m_text(other.m_text.constData(), other.m_text.size()), m_cells(other.m_cells), m_line(other.m_line)
{
}

void CsvRow::clear()
{
    m_text.truncate(0); // keeps the room for the next row
    m_cells.clear();
}

void CsvRow::appendCell(const char *bytes, qsizetype size)
{
    const qsizetype start = m_text.size();
    if (m_text.capacity() < start + size)
        m_text.reserve(std::max(start + size, 2 * m_text.capacity()));
    m_text.resize(start + size); // UTF-16 never takes more units than UTF-8 takes bytes
    QChar *out = m_text.data() + start;
    qsizetype i = 0;
    for (; i < size && static_cast<unsigned char>(bytes[i]) < 0x80; ++i)
        out[i] = QLatin1Char(bytes[i]);
    qsizetype end = start + i;
    if (i < size) {
        // Keeps a byte order mark at the start of a cell: inside the file it is content.
        QChar *tail = m_decoder.appendToBuffer(out + i, QByteArrayView(bytes + i, size - i));
        end = tail - m_text.constData();
    }
    m_text.truncate(end);
    m_cells.emplace_back(start, end - start);
}

QString CsvReader::decode(const QByteArray &data)
{
    const QByteArrayView bytes = withoutByteOrderMark(data);
    if (!isValidUtf8(bytes))
        throw CsvError(CsvError::Kind::invalidEncoding);
    return textFromUtf8(bytes.data(), bytes.size());
}

void CsvReader::readRows(const QByteArray &data, const std::function<void(const QStringList &)> &onHeader,
                         const std::function<void(const QStringList &)> &onRow)
{
    readRowSlices(
        data,
        [&](const QStringList &written) {
            QStringList header;
            header.reserve(written.size());
            for (const QString &name : written)
                header.append(normaliseName(name));
            onHeader(header);
        },
        [&](const CsvRow &row) { onRow(row.toStringList()); });
}

// Cuts rows and fields from bytes handed in one block at a time, in any
// split: splitRows() and parseRow() in one pass. Every character that
// matters is ASCII, and no byte of a longer UTF-8 sequence is, so fields
// are cut from the bytes and decoded one by one. The bytes must be valid
// UTF-8 (checked before).
class CsvRowParser {
public:
    CsvRowParser(const std::function<void(const QStringList &)> &onHeader,
                 const std::function<void(const CsvRow &)> &onRow)
        : m_onHeader(onHeader), m_onRow(onRow)
    {
    }

    void feed(QByteArrayView block) { consume(block, false); }

    // The last bytes, then the end. Throws CsvError unclosedQuote or emptyFile.
    void finish(QByteArrayView block = {})
    {
        consume(block, true);
        if (m_inQuotes) {
            // A header that never ends is held to its bounds all the same:
            // the rest of the file is its last field.
            checkHeader(m_field.size(), 1);
            throw CsvError(CsvError::Kind::unclosedQuote, m_quoteLine);
        }
        endRow("", 0, 0);
        if (!m_haveHeader)
            throw CsvError(CsvError::Kind::emptyFile);
    }

private:
    void consume(QByteArrayView block, bool last)
    {
        QByteArray joined;
        if (!m_carry.isEmpty()) {
            // The bytes held back last time, then the new ones.
            joined = std::exchange(m_carry, QByteArray());
            joined.append(block);
            block = joined;
        }
        if (!m_bomChecked) {
            if (block.size() < 3 && !last) {
                m_carry = block.toByteArray();
                return;
            }
            // A leading byte order mark is no content.
            m_bomChecked = true;
            if (block.startsWith("\xEF\xBB\xBF"))
                block = block.sliced(3);
        }
        scan(block, last);
    }

    // Reads the bytes up to where a character needs the bytes after them to
    // be understood; those are kept for the next block unless `last`.
    void scan(QByteArrayView bytes, bool last)
    {
        const char *d = bytes.data();
        const qsizetype n = bytes.size();
        qsizetype runStart = 0;
        qsizetype i = 0;
        for (; i < n; ++i) {
            switch (d[i]) {
            case '"':
                if (!m_inQuotes) {
                    m_rowHasContent = true;
                    flushRun(d, runStart, i);
                    m_inQuotes = true;
                    m_quoteLine = m_line;
                    runStart = i + 1;
                    break;
                }
                {
                    // A quote directly followed by another (lone CRs between
                    // them are dropped from the row) stands for one quote.
                    qsizetype j = i + 1;
                    int skippedLines = 0;
                    while (j < n && d[j] == '\r' && !(j + 1 < n && d[j + 1] == '\n')) {
                        ++j;
                        ++skippedLines;
                    }
                    if (!last && j == n)
                        return holdBack(bytes, runStart, i); // what follows is not read yet
                    m_rowHasContent = true;
                    flushRun(d, runStart, i);
                    if (j < n && d[j] == '"') {
                        m_field.append('"');
                        m_line += skippedLines;
                        i = j;
                    } else {
                        m_inQuotes = false;
                    }
                    runStart = i + 1;
                }
                break;
            case ',':
                m_rowHasContent = true;
                if (!m_inQuotes) {
                    endField(d, runStart, i);
                    runStart = i + 1;
                }
                break;
            case '\n':
                ++m_line;
                if (!m_inQuotes) {
                    endRow(d, runStart, i);
                    runStart = i + 1;
                }
                break;
            case '\r':
                if (i + 1 == n && !last)
                    return holdBack(bytes, runStart, i); // CR LF or a lone CR
                ++m_line;
                if (i + 1 < n && d[i + 1] == '\n') {
                    if (!m_inQuotes) {
                        endRow(d, runStart, i);
                        runStart = i + 2;
                    }
                    ++i;
                } else if (!m_inQuotes) {
                    // A lone CR outside quotes is dropped; the row goes on.
                    flushRun(d, runStart, i);
                    runStart = i + 1;
                }
                break;
            default:
                m_rowHasContent = true;
                break;
            }
        }
        if (last) {
            // finish() ends the row with what is left of the field.
            flushRun(d, runStart, n);
            return;
        }
        holdBack(bytes, runStart, n);
    }

    // The field so far keeps the run before `from`; the bytes from there on
    // wait for the next block.
    void holdBack(QByteArrayView bytes, qsizetype runStart, qsizetype from)
    {
        flushRun(bytes.data(), runStart, from);
        m_carry = bytes.sliced(from).toByteArray();
        checkHeader(m_field.size());
    }

    // The header is refused once it grows beyond its bounds, before it is
    // held whole: a line of millions of commas costs no more than these.
    // `pendingBytes` of a field not ended yet, and `pendingFields` of them.
    void checkHeader(qsizetype pendingBytes, qsizetype pendingFields = 0) const
    {
        if (m_haveHeader)
            return;
        if (m_row.size() + pendingFields > CsvReader::kMaxHeaderColumns)
            throw CsvError(CsvError::Kind::headerTooLong,
                           QStringLiteral("The header row of this CSV file has more than %1 columns; is it the "
                                          "right file?")
                               .arg(Clock::locale().toString(qint64(CsvReader::kMaxHeaderColumns))));
        if (m_headerBytes + pendingBytes > CsvReader::kMaxHeaderBytes)
            throw CsvError(CsvError::Kind::headerTooLong,
                           QStringLiteral("The header row of this CSV file is longer than %1 bytes; is it the "
                                          "right file?")
                               .arg(Clock::locale().toString(qint64(CsvReader::kMaxHeaderBytes))));
    }

    void flushRun(const char *d, qsizetype runStart, qsizetype end)
    {
        if (end > runStart)
            m_field.append(d + runStart, end - runStart);
        m_buffered = true;
    }

    // `byComma`: the field ends at a comma, which counts to the header's
    // bytes; the row's last field ends at the line end, which does not.
    void endField(const char *d, qsizetype runStart, qsizetype end, bool byComma = true)
    {
        const qsizetype comma = byComma ? 1 : 0;
        if (m_buffered) {
            flushRun(d, runStart, end);
            m_headerBytes += m_field.size() + comma;
            m_row.appendCell(m_field.constData(), m_field.size());
            m_field.truncate(0);
            m_buffered = false;
        } else {
            m_headerBytes += end - runStart + comma;
            m_row.appendCell(d + runStart, end - runStart);
        }
        checkHeader(0);
    }

    // Every cell holds nothing but white space (or nothing at all).
    bool rowIsBlank() const
    {
        for (qsizetype i = 0; i < m_row.size(); ++i)
            if (!isBlank(m_row.at(i)))
                return false;
        return true;
    }

    void endRow(const char *d, qsizetype runStart, qsizetype end)
    {
        if (m_rowHasContent) {
            endField(d, runStart, end, false);
            if (!m_haveHeader) {
                m_haveHeader = true;
                m_onHeader(m_row.toStringList());
            } else if (!rowIsBlank()) {
                m_onRow(m_row);
            }
        }
        m_row.clear();
        m_row.m_line = m_line; // the next row starts here
        m_field.truncate(0);
        m_buffered = false;
        m_rowHasContent = false;
    }

    const std::function<void(const QStringList &)> &m_onHeader;
    const std::function<void(const CsvRow &)> &m_onRow;
    CsvRow m_row;          // the row being read
    QByteArray m_field;    // the field being read, when it is more than one run
    QByteArray m_carry;    // bytes of the last block not read yet
    bool m_buffered = false;
    bool m_bomChecked = false;
    bool m_inQuotes = false;
    bool m_rowHasContent = false; // the row is not empty (splitRows drops empty ones)
    bool m_haveHeader = false;
    qsizetype m_headerBytes = 0;  // of the header's cells so far and the commas between them
    int m_line = 1;
    int m_quoteLine = 0;
};

namespace {

qsizetype sequenceLength(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }

} // namespace

bool CsvReader::Utf8Check::feed(QByteArrayView block)
{
    if (!m_tail.isEmpty()) {
        // Completes the sequence the last block ended inside.
        const qsizetype need = sequenceLength(static_cast<unsigned char>(m_tail[0]));
        const qsizetype take = std::min(need - m_tail.size(), block.size());
        m_tail.append(block.first(take));
        block = block.sliced(take);
        if (m_tail.size() < need)
            return true;
        if (!CsvReader::isValidUtf8(m_tail))
            return false;
        m_tail.clear();
    }
    // A sequence cut by the end of the block waits for the next one.
    qsizetype cut = block.size();
    for (qsizetype k = 1; k <= 3 && k <= block.size(); ++k) {
        const auto c = static_cast<unsigned char>(block[block.size() - k]);
        if (c < 0x80)
            break;
        if (c >= 0xC0) {
            if (sequenceLength(c) > k)
                cut = block.size() - k;
            break;
        }
    }
    m_tail = block.sliced(cut).toByteArray();
    return CsvReader::isValidUtf8(block.first(cut));
}

void CsvReader::readRowSlices(const QByteArray &data, const std::function<void(const QStringList &)> &onHeader,
                              const std::function<void(const CsvRow &)> &onRow)
{
    if (!isValidUtf8(withoutByteOrderMark(data)))
        throw CsvError(CsvError::Kind::invalidEncoding);
    CsvRowParser(onHeader, onRow).finish(data);
}

void CsvReader::readRowSlices(QIODevice &device, const std::function<void(const QStringList &)> &onHeader,
                              const std::function<void(const CsvRow &)> &onRow, qint64 blockSize,
                              const std::function<void()> &afterBlock)
{
    // A small file takes a block of its own size (and one byte to see the end).
    const qint64 size = std::max<qint64>(1, device.isSequential() ? blockSize : std::min(blockSize, device.size() + 1));
    QByteArray block(size, Qt::Uninitialized);
    const auto readEach = [&](auto &&use) {
        if (!device.seek(0))
            throw CsvError(CsvError::Kind::readFailed, device.errorString());
        for (;;) {
            const qint64 got = device.read(block.data(), size);
            if (got < 0)
                throw CsvError(CsvError::Kind::readFailed, device.errorString());
            if (got == 0)
                return;
            use(QByteArrayView(block.constData(), got));
            if (afterBlock)
                afterBlock();
        }
    };

    CsvReader::Utf8Check check;
    readEach([&](QByteArrayView bytes) {
        if (!check.feed(bytes))
            throw CsvError(CsvError::Kind::invalidEncoding);
    });
    if (!check.finish())
        throw CsvError(CsvError::Kind::invalidEncoding);

    CsvRowParser parser(onHeader, onRow);
    readEach([&](QByteArrayView bytes) { parser.feed(bytes); });
    parser.finish();
}

QStringList CsvReader::splitRows(QStringView text)
{
    QStringList rows;
    QString row;            // the row being built from runs of the text
    qsizetype runStart = 0; // start of the run not yet copied into `row`
    bool inQuotes = false;
    int line = 1;
    int quoteLine = 0;

    const qsizetype n = text.size();
    const QChar *data = text.data();
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            row.append(QStringView(data + runStart, end - runStart));
    };
    auto endRow = [&](qsizetype end, qsizetype next) {
        flushRun(end);
        if (!row.isEmpty())
            rows.append(std::move(row));
        row = QString();
        runStart = next;
    };

    bool afterClosingQuote = false; // the row's last character closed a quoted part
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u'"') {
            inQuotes = !inQuotes;
            // A quote right after a closing one is half of a doubled quote:
            // the quoted part goes on from where it opened.
            if (inQuotes && !afterClosingQuote)
                quoteLine = line;
            afterClosingQuote = !inQuotes;
            continue;
        }
        if (c != u'\r' || inQuotes || (i + 1 < n && data[i + 1] == u'\n'))
            afterClosingQuote = false; // anything but a dropped lone CR
        if (c == u'\n') {
            ++line;
            if (!inQuotes)
                endRow(i, i + 1);
        } else if (c == u'\r') {
            const bool crlf = i + 1 < n && data[i + 1] == u'\n';
            ++line;
            if (crlf) {
                if (!inQuotes)
                    endRow(i, i + 2);
                ++i;
            } else if (!inQuotes) {
                // A lone CR outside quotes is dropped; the row goes on.
                flushRun(i);
                runStart = i + 1;
            }
        }
    }
    if (inQuotes)
        throw CsvError(CsvError::Kind::unclosedQuote, quoteLine);
    endRow(n, n);
    return rows;
}

QStringList CsvReader::parseRow(QStringView row)
{
    QStringList fields;
    QString field;
    qsizetype runStart = 0;
    bool inQuotes = false;

    const qsizetype n = row.size();
    const QChar *data = row.data();
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            field.append(QStringView(data + runStart, end - runStart));
    };

    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u'"') {
            flushRun(i);
            if (!inQuotes) {
                inQuotes = true;
                runStart = i + 1;
            } else if (i + 1 < n && data[i + 1] == u'"') {
                field.append(QLatin1Char('"'));
                ++i;
                runStart = i + 1;
            } else {
                inQuotes = false;
                runStart = i + 1;
            }
        } else if (c == u',' && !inQuotes) {
            flushRun(i);
            fields.append(std::move(field));
            field = QString();
            runStart = i + 1;
        }
    }
    flushRun(n);
    fields.append(std::move(field));
    return fields;
}

CsvTable CsvReader::read(const QByteArray &data)
{
    CsvTable table;
    readRows(
        data, [&](const QStringList &header) { table.header = header; },
        [&](const QStringList &fields) { table.rows.push_back(fields); });
    return table;
}

// ---- Text helpers ----------------------------------------------------------------

QString CsvReader::normaliseName(QStringView name)
{
    // Spaces and underscores go before the edges are trimmed, so that a name
    // normalised twice stays the same ("Notes\u00A0_" is "notes").
    QString out = name.toString().toLower();
    out.remove(QLatin1Char(' '));
    out.remove(QLatin1Char('_'));
    return trimmedHorizontally(out);
}

// ---- Numbers and dates -------------------------------------------------------------

namespace {

// The text as ASCII, or nothing when it holds anything else.
std::optional<std::string> asciiOf(QStringView text, bool commaIsPoint)
{
    std::string out;
    out.reserve(std::size_t(text.size()));
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0 || u > 0x7f)
            return std::nullopt;
        out.push_back(commaIsPoint && u == u',' ? '.' : char(u));
    }
    return out;
}

std::optional<double> doubleOf(const std::string &s)
{
    // The grammar is the decimal parser's: no "inf", "nan", hex or spaces.
    const std::optional<Decimal> exact = Decimal::parse(std::string_view(s));
    if (!exact)
        return std::nullopt;
    std::string_view digits(s);
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double value = 0.0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size())
        value = exact->toDouble(); // beyond double's range: ±inf, or 0 when tiny
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<Decimal> amountOf(const std::string &s)
{
    if (!doubleOf(s))
        return std::nullopt;
    return Decimal::parse(std::string_view(s));
}

// Up to `maxDigits` ASCII digits from position i; nothing when there is none.
std::optional<int> digitsAt(QStringView text, qsizetype &i, int minDigits, int maxDigits)
{
    int value = 0, count = 0;
    while (i < text.size() && count < maxDigits && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i].unicode() - u'0');
        ++i;
        ++count;
    }
    if (count < minDigits)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> CsvReader::readNumberText(QStringView text)
{
    const auto s = asciiOf(text, false);
    return s ? doubleOf(*s) : std::nullopt;
}

std::optional<Decimal> CsvReader::readAmountText(QStringView text)
{
    const auto s = asciiOf(text, false);
    return s ? amountOf(*s) : std::nullopt;
}

std::optional<double> CsvReader::readNumber(QStringView text)
{
    const auto s = asciiOf(text, true);
    return s ? doubleOf(*s) : std::nullopt;
}

std::optional<Decimal> CsvReader::readAmount(QStringView text)
{
    const auto s = asciiOf(text, true);
    return s ? amountOf(*s) : std::nullopt;
}

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool allDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isAsciiDigit);
}

// One to three digits, the first not 0: a whole part a group of thousands
// may follow.
bool isFirstGroup(QStringView whole)
{
    return whole.size() >= 1 && whole.size() <= 3 && whole.front() != u'0' && allDigits(whole);
}

// A number cell's text split into its sign, its number and the currency its
// symbol or code names, trimmed: "-£5" gives "-", "5" and "GBP".
struct MarkedNumber {
    QStringView sign;
    QStringView number;
    QString currency;
};

// Nothing when the cell holds a sign on both sides of its mark ("-£-5").
std::optional<MarkedNumber> splitMark(QStringView text)
{
    // Symbols of the currencies the amount fields know, a symbol that
    // another ends with first; codes are any ISO 4217 code.
    static const std::pair<QStringView, QStringView> symbols[] = {
        {u"US$", u"USD"}, {u"CA$", u"CAD"}, {u"A$", u"AUD"}, {u"JP\u00A5", u"JPY"},
        {u"$", u"USD"},   {u"\u00A3", u"GBP"}, {u"\u20AC", u"EUR"}, {u"\u00A5", u"JPY"},
    };
    const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    MarkedNumber out;
    QStringView number = trimmedHorizontally(text);
    if (number.startsWith(u'-') || number.startsWith(u'+')) {
        out.sign = number.first(1); // written before a leading mark: "-£5"
        number = number.sliced(1);
    }
    bool marked = false;
    for (const auto &[mark, code] : symbols) {
        if (number.startsWith(mark, Qt::CaseInsensitive)) {
            out.currency = code.toString();
            number = trimmedHorizontally(number.sliced(mark.size()));
            marked = true;
            break;
        }
        if (number.endsWith(mark, Qt::CaseInsensitive)) {
            out.currency = code.toString();
            number = trimmedHorizontally(number.chopped(mark.size()));
            marked = true;
            break;
        }
    }
    if (!marked && number.size() > 3) {
        // A code: three letters before or after the number ("EUR 89", "7.250 BHD").
        if (isLetter(number[0]) && isLetter(number[1]) && isLetter(number[2]) && !isLetter(number[3])
            && isKnownCurrencyCode(number.first(3))) {
            out.currency = number.first(3).toString().toUpper();
            number = trimmedHorizontally(number.sliced(3));
        } else if (const qsizetype n = number.size(); isLetter(number[n - 1]) && isLetter(number[n - 2])
                                                      && isLetter(number[n - 3]) && !isLetter(number[n - 4])
                                                      && isKnownCurrencyCode(number.last(3))) {
            out.currency = number.last(3).toString().toUpper();
            number = trimmedHorizontally(number.chopped(3));
        }
    }
    if (!out.sign.isEmpty() && (number.startsWith(u'-') || number.startsWith(u'+')))
        return std::nullopt;
    if (out.sign.isEmpty() && (number.startsWith(u'-') || number.startsWith(u'+'))) {
        out.sign = number.first(1); // "£-5"
        number = number.sliced(1);
    }
    out.number = number;
    return out;
}

// The plain decimal text ([-]digits[.digits]) of a number written with commas
// and points as spreadsheets write them (`number` without its sign), and
// when its one comma may as well group thousands and `mark` does not say
// which, the grouped reading's text. `commasGroup`: a currency without
// fractions, whose commas only group thousands.
struct SeparatedNumber {
    std::string plain;
    std::string grouped;
    DecimalMarkShown shown;
};

std::optional<SeparatedNumber> readSeparators(QStringView sign, QStringView number, bool commasGroup,
                                              DecimalMark mark)
{
    SeparatedNumber out;
    std::string &plain = out.plain;
    plain.reserve(std::size_t(sign.size() + number.size()));
    if (!sign.isEmpty())
        plain.push_back(char(sign.front().unicode()));
    const qsizetype signSize = qsizetype(plain.size());
    qsizetype commas = 0, points = 0, comma = -1, point = -1;
    for (qsizetype i = 0; i < number.size(); ++i) {
        const char16_t u = number[i].unicode();
        if (u == 0 || u > 0x7f)
            return std::nullopt;
        if (u == u',') {
            ++commas;
            comma = i;
            continue; // put back below where it is a decimal point
        }
        if (u == u'.') {
            ++points;
            point = i;
        }
        plain.push_back(char(u));
    }
    if (commas == 0) {
        // "1.250" may be either mark; any other point is a decimal point.
        if (points == 1 && !(isFirstGroup(number.first(point)) && number.size() - point - 1 == 3
                             && allDigits(number.sliced(point + 1))))
            out.shown.mark = DecimalMark::point;
        return out;
    }
    if (points > 0) {
        // Commas grouping the whole part before the point: "1,234.50".
        if (points > 1 || comma > point || !withoutThousandsGroups(number.first(point), u','))
            return std::nullopt;
        out.shown.mark = DecimalMark::point;
        return out;
    }
    if (commasGroup || commas > 1) {
        // "¥10,000", "1,234,567": the commas group thousands.
        if (!withoutThousandsGroups(number, u','))
            return std::nullopt;
        if (!commasGroup)
            out.shown.mark = DecimalMark::point;
        return out;
    }
    // One comma: a decimal point, unless it may as well group thousands.
    const QStringView whole = number.first(comma), fraction = number.sliced(comma + 1);
    if (isFirstGroup(whole) && fraction.size() == 3 && allDigits(fraction)) {
        out.shown.either = true;
        std::string decimal = plain;
        decimal.insert(std::size_t(signSize + comma), 1, '.');
        if (mark == DecimalMark::comma)
            plain = std::move(decimal);
        else if (mark == DecimalMark::unknown)
            out.grouped = std::exchange(plain, std::move(decimal));
        return out;
    }
    plain.insert(std::size_t(signSize + comma), 1, '.');
    out.shown.mark = DecimalMark::comma;
    return out;
}

} // namespace

std::optional<CsvNumber> CsvReader::readNumberCell(QStringView text, DecimalMark mark)
{
    QStringView number = trimmedHorizontally(text);
    // Most cells are plain: digits [. digits], short enough to be read at
    // once, as the rules below would read them.
    if (number.size() <= 15) {
        char plain[16];
        qsizetype n = 0, digits = 0, point = -1;
        for (const QChar c : number) {
            const char16_t u = c.unicode();
            if (u >= u'0' && u <= u'9')
                ++digits;
            else if (u == u'.' && point < 0 && digits > 0)
                point = n;
            else
                break;
            plain[n++] = char(u);
        }
        if (n == number.size() && digits > 0 && point != n - 1) {
            double value = 0;
            const auto res = std::from_chars(plain, plain + n, value);
            if (res.ec == std::errc() && res.ptr == plain + n)
                return CsvNumber{value, std::nullopt};
        }
    }
    QStringView sign;
    if (number.startsWith(u'-') || number.startsWith(u'+')) {
        sign = number.first(1);
        number = number.sliced(1);
    }
    const std::optional<SeparatedNumber> separated = readSeparators(sign, number, false, mark);
    if (!separated)
        return std::nullopt;
    const std::optional<double> value = doubleOf(separated->plain);
    if (!value)
        return std::nullopt;
    CsvNumber out;
    out.value = *value;
    if (!separated->grouped.empty())
        out.grouped = doubleOf(separated->grouped);
    return out;
}

std::optional<CsvAmount> CsvReader::readAmountCell(QStringView text, QStringView rowCurrency, DecimalMark mark)
{
    CsvAmount out;
    const QStringView trimmed = trimmedHorizontally(text);
    // Most cells are plain: [+-] digits [. digits], no mark, no comma, and
    // too short to be beyond a double's range. They are read at once, as
    // the rules below would read them.
    if (trimmed.size() <= 30) {
        char plain[32];
        qsizetype n = 0, digits = 0, point = -1;
        for (const QChar c : trimmed) {
            const char16_t u = c.unicode();
            if (u >= u'0' && u <= u'9')
                ++digits;
            else if (u == u'.' && point < 0 && digits > 0 && n > 0)
                point = n;
            else if (!((u == u'-' || u == u'+') && n == 0))
                break;
            plain[n++] = char(u);
        }
        if (n == trimmed.size() && digits > 0 && point != n - 1) {
            if (std::optional<Decimal> value = Decimal::parse(std::string_view(plain, std::size_t(n)))) {
                out.value = *value;
                return out;
            }
        }
    }
    std::optional<MarkedNumber> marked = splitMark(trimmed);
    if (!marked)
        return std::nullopt;
    out.currency = std::move(marked->currency);
    const QString currency = out.currency.isEmpty() ? trimmedHorizontally(rowCurrency).toString() : out.currency;
    const bool commasGroup = marked->number.contains(u',') && currencyFractionDigits(currency) == 0;
    const std::optional<SeparatedNumber> separated = readSeparators(marked->sign, marked->number, commasGroup, mark);
    if (!separated)
        return std::nullopt;
    const std::optional<Decimal> value = amountOf(separated->plain);
    if (!value)
        return std::nullopt;
    out.value = *value;
    if (!separated->grouped.empty())
        out.grouped = amountOf(separated->grouped);
    return out;
}

DecimalMarkShown CsvReader::decimalMarkShown(QStringView text)
{
    if (!text.contains(u',') && !text.contains(u'.'))
        return {}; // a whole number shows no mark
    const std::optional<MarkedNumber> marked = splitMark(text);
    if (!marked || marked->number.isEmpty())
        return {};
    // "¥10,000": in a currency without fractions the commas group thousands.
    const bool commasGroup = !marked->currency.isEmpty() && marked->number.contains(u',')
                             && currencyFractionDigits(marked->currency) == 0;
    const std::optional<SeparatedNumber> separated =
        readSeparators(marked->sign, marked->number, commasGroup, DecimalMark::unknown);
    if (!separated || !doubleOf(separated->plain))
        return {};
    return separated->shown;
}

bool CsvReader::isCurrencyCodeCell(QStringView text)
{
    return text.size() == 3 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
           });
}

std::optional<qint64> CsvReader::readWholeNumber(QStringView text)
{
    const auto s = asciiOf(text, false);
    if (!s || s->empty())
        return std::nullopt;
    std::string_view digits(*s);
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '-')
            return std::nullopt;
    }
    long long value = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size())
        return std::nullopt;
    return qint64(value);
}

namespace {

// The unit of mileage a word after a number names, in any letter case.
std::optional<MileageUnit> mileageUnitNamed(QStringView word)
{
    static const std::pair<QLatin1StringView, MileageUnit> words[] = {
        {QLatin1StringView("mi"), MileageUnit::miles},          {QLatin1StringView("mile"), MileageUnit::miles},
        {QLatin1StringView("miles"), MileageUnit::miles},       {QLatin1StringView("km"), MileageUnit::kilometers},
        {QLatin1StringView("kms"), MileageUnit::kilometers},    {QLatin1StringView("kilometres"), MileageUnit::kilometers},
        {QLatin1StringView("kilometers"), MileageUnit::kilometers},
    };
    for (const auto &[name, unit] : words)
        if (word.compare(name, Qt::CaseInsensitive) == 0)
            return unit;
    return std::nullopt;
}

// Digits grouped in threes by one separator: a comma, or a space of any
// width. Without a separator, the text as it is.
std::optional<QString> withoutGrouping(QStringView digits)
{
    const auto separator = std::find_if(digits.begin(), digits.end(), [](QChar c) { return !c.isDigit(); });
    if (separator == digits.end())
        return digits.toString();
    if (*separator != u',' && !isHorizontalSpace(*separator))
        return std::nullopt;
    return withoutThousandsGroups(digits, *separator);
}

} // namespace

std::optional<qint64> CsvReader::readMileageCell(QStringView text, MileageUnit unit, QString *otherUnit)
{
    QStringView t = trimmedHorizontally(text, LineBreaks::trim);
    qsizetype end = t.size();
    while (end > 0 && t[end - 1].isLetter())
        --end;
    const QStringView word = t.sliced(end);
    if (!word.isEmpty()) {
        const std::optional<MileageUnit> named = mileageUnitNamed(word);
        if (!named)
            return std::nullopt;
        if (*named != unit) {
            if (otherUnit)
                *otherUnit = word.toString();
            return std::nullopt;
        }
        t = trimmedHorizontally(t.first(end));
    }
    QStringView sign;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        sign = t.first(1);
        t = t.sliced(1);
    }
    const std::optional<QString> digits = withoutGrouping(t);
    if (!digits || digits->isEmpty())
        return std::nullopt;
    return readWholeNumber(sign.toString() + *digits);
}

namespace {

// The calendar day of either format, whatever its year.
std::optional<QDate> calendarDay(QStringView text)
{
    auto build = [](std::optional<int> y, std::optional<int> m, std::optional<int> d) -> std::optional<QDate> {
        if (!y || !m || !d)
            return std::nullopt;
        const QDate date(*y, *m, *d);
        if (!date.isValid())
            return std::nullopt;
        return date;
    };
    auto expect = [&text](qsizetype &i, char16_t sep) {
        if (i < text.size() && text[i] == sep) {
            ++i;
            return true;
        }
        return false;
    };

    // yyyy-MM-dd
    {
        qsizetype i = 0;
        const auto y = digitsAt(text, i, 4, 4);
        if (y && expect(i, u'-')) {
            const auto m = digitsAt(text, i, 1, 2);
            if (m && expect(i, u'-')) {
                const auto d = digitsAt(text, i, 1, 2);
                if (d && i == text.size())
                    return build(y, m, d);
            }
        }
    }
    // dd/MM/yyyy
    {
        qsizetype i = 0;
        const auto d = digitsAt(text, i, 1, 2);
        if (d && expect(i, u'/')) {
            const auto m = digitsAt(text, i, 1, 2);
            if (m && expect(i, u'/')) {
                const auto y = digitsAt(text, i, 4, 4);
                if (y && i == text.size())
                    return build(y, m, d);
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QDate> CsvReader::readDay(QStringView text)
{
    const std::optional<QDate> day = calendarDay(text);
    return day && isAcceptedYear(day->year()) ? day : std::nullopt;
}

QString CsvReader::dayProblem(QStringView text)
{
    if (const std::optional<QDate> day = calendarDay(text))
        return isAcceptedYear(day->year()) ? QString() : QStringLiteral("is not from ") + acceptedYearsText();
    return QStringLiteral("is in neither yyyy-MM-dd nor dd/MM/yyyy");
}

std::optional<QDateTime> CsvReader::readDate(QStringView text)
{
    const std::optional<QDate> day = readDay(text);
    if (!day)
        return std::nullopt;
    // The local calendar day. The rows of a file repeat their days, and the
    // start of a day in a time zone is costly to work out: each is worked out
    // once per thread and zone.
    thread_local QTimeZone zone;
    thread_local std::unordered_map<qint64, QDateTime> starts;
    const QTimeZone now = Clock::timeZone();
    if (!(now == zone) || starts.size() > 4096) {
        zone = now;
        starts.clear();
    }
    const auto [it, made] = starts.try_emplace(day->toJulianDay());
    if (made)
        it->second = Clock::startOfDay(*day);
    return it->second;
}

} // namespace dulvo
