#include "Services/Interchange/CsvReader.h"

#include "Models/Utf8Text.h"
#include "Platform/Clock.h"
#include "Services/Common/TextRules.h"

#include <QIODevice>
#include <QScopeGuard>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <exception>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

std::optional<qsizetype> CsvColumn::position() const
{
    for (const std::vector<int> &positions : m_positions)
        if (!positions.empty())
            return positions.front();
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

void CsvRow::clear()
{
    m_used = 0; // keeps the room for the next row
    m_cells.clear();
}

void CsvRow::appendCell(const char *bytes, qsizetype size, qsizetype readable)
{
    // UTF-16 never takes more units than UTF-8 takes bytes; the room past
    // the cell takes what a block of sixteen writes beyond it.
    constexpr qsizetype kBlock = 16;
    const qsizetype start = m_used;
    if (m_text.size() < start + size + kBlock)
        m_text.resize(std::max(start + size + kBlock, 2 * m_text.size()));
    QChar *out = m_text.data() + start;
    qsizetype i = 0;
#if defined(__SSE2__)
    // ASCII sixteen bytes at a time, each widened to its unit: also the last
    // few of a cell, where sixteen bytes may be read, the units past it
    // written but not counted.
    for (; i < size && i + kBlock <= readable; i += kBlock) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        const unsigned inCell = size - i >= kBlock ? 0xFFFFu : (1u << (size - i)) - 1;
        if ((unsigned(_mm_movemask_epi8(chunk)) & inCell) != 0)
            break;
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(chunk, zero));
    }
    i = std::min(i, size);
#else
    Q_UNUSED(readable);
#endif
    for (; i < size && static_cast<unsigned char>(bytes[i]) < 0x80; ++i)
        out[i] = QLatin1Char(bytes[i]);
    qsizetype end = start + i;
    if (i < size) {
        // Keeps a byte order mark at the start of a cell: inside the file it is content.
        QChar *tail = m_decoder.appendToBuffer(out + i, QByteArrayView(bytes + i, size - i));
        end = tail - m_text.constData();
    }
    m_used = end;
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
    // The bytes scan() looks at; every other byte only makes a row not empty.
    static constexpr std::array<bool, 256> kMatters = [] {
        std::array<bool, 256> matters{};
        for (const unsigned char c : {'"', ',', '\n', '\r'})
            matters[c] = true;
        return matters;
    }();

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
        m_blockEnd = d + n;
        const auto scanned = qScopeGuard([this] { m_blockEnd = nullptr; });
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
                // The ordinary bytes after it mean no more.
                i = lastOrdinary(d, i, n);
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

    // The last of the ordinary bytes (kMatters) from `i` on, which is one, in
    // the `n` bytes at `d`.
    static qsizetype lastOrdinary(const char *d, qsizetype i, qsizetype n)
    {
#if defined(__SSE2__)
        // Sixteen bytes at a time, each compared with the four that matter.
        const __m128i quote = _mm_set1_epi8('"'), comma = _mm_set1_epi8(',');
        const __m128i lineFeed = _mm_set1_epi8('\n'), carriageReturn = _mm_set1_epi8('\r');
        for (; i + 17 <= n; i += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i + 1));
            const __m128i matters =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, comma)),
                             _mm_or_si128(_mm_cmpeq_epi8(chunk, lineFeed), _mm_cmpeq_epi8(chunk, carriageReturn)));
            if (const int mask = _mm_movemask_epi8(matters))
                return i + __builtin_ctz(unsigned(mask));
        }
#endif
        while (i + 1 < n && !kMatters[static_cast<unsigned char>(d[i + 1])])
            ++i;
        return i;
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
            m_row.appendCell(m_field.constData(), m_field.size(), m_field.size());
            m_field.truncate(0);
            m_buffered = false;
        } else {
            m_headerBytes += end - runStart + comma;
            m_row.appendCell(d + runStart, end - runStart, m_blockEnd ? m_blockEnd - (d + runStart) : end - runStart);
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
    const char *m_blockEnd = nullptr; // the end of the bytes scan() reads, while it does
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
                              const std::function<void()> &afterBlock,
                              const std::function<void(const CsvRow &)> &survey)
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

    // The first pass: the encoding, and the survey's rows from the bytes
    // checked so far. What the rows throw waits for the encoding's check
    // of the whole file, whose error comes first.
    CsvReader::Utf8Check check;
    std::optional<CsvRowParser> surveying;
    if (survey)
        surveying.emplace(onHeader, survey);
    std::exception_ptr failed;
    const auto surveyed = [&](auto &&step) {
        if (!surveying || failed)
            return;
        try {
            step();
        } catch (...) {
            failed = std::current_exception();
        }
    };
    readEach([&](QByteArrayView bytes) {
        if (!check.feed(bytes))
            throw CsvError(CsvError::Kind::invalidEncoding);
        surveyed([&] { surveying->feed(bytes); });
    });
    if (!check.finish())
        throw CsvError(CsvError::Kind::invalidEncoding);
    surveyed([&] { surveying->finish(); });
    if (failed)
        std::rethrow_exception(failed);

    static const std::function<void(const QStringList &)> headerSeen = [](const QStringList &) {};
    CsvRowParser parser(survey ? headerSeen : onHeader, onRow);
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

} // namespace dulvo
