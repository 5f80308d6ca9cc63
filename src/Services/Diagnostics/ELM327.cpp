/*
 * Turns the text log of an ELM327 adapter into OBD answers and those into values. AnswerReader
 * walks the log line by line, strips what logging tools add, skips echoed requests and chatter,
 * and joins multi-frame answers. Each result is a byte list that starts with the answer's service
 * byte. decode then picks the first answer for each PID, collects trouble codes and the VIN, and
 * scales the raw bytes. The QStringView entry points read the log anew on each call, so a caller
 * that wants several values should decode once.
 */
#include "Services/Diagnostics/ELM327.h"

#include <algorithm>
#include <array>

namespace dulvo {

namespace ELM327 {

namespace {

struct PidRow {
    PID pid;
    const char *raw;
    const char *label;
};

// row() uses the enum value as the index, so the rows must stand in the order of the PID enum. A
// row in the wrong place would give a PID another one's texts, while pidFromRawValue would still
// go by the row's own pid field.
constexpr std::array<PidRow, 12> kPids{{
    {PID::supported01To20, "0100", "Supported PIDs 01-20"},
    {PID::dtcStatus, "0101", "DTC status"},
    {PID::engineLoad, "0104", "Engine Load"},
    {PID::rpm, "010C", "Engine RPM"},
    {PID::vehicleSpeed, "010D", "Vehicle speed"},
    {PID::coolantTemperature, "0105", "Coolant temperature"},
    {PID::intakeTemperature, "010F", "Intake temperature"},
    {PID::throttlePosition, "0111", "Throttle Position"},
    {PID::barometricPressure, "0133", "Barometric Pressure"},
    {PID::controlModuleVoltage, "0142", "Control module voltage"},
    {PID::vin, "0902", "VIN"},
    {PID::storedDTCs, "03", "Stored DTCs"},
}};

// A separate list from the table above, so a new PID has to be added to both.
constexpr std::array<PID, 12> kAll{
    PID::supported01To20, PID::dtcStatus, PID::engineLoad, PID::rpm,
    PID::vehicleSpeed, PID::coolantTemperature, PID::intakeTemperature, PID::throttlePosition,
    PID::barometricPressure, PID::controlModuleVoltage, PID::vin, PID::storedDTCs,
};

const PidRow &row(PID pid) { return kPids[std::size_t(pid)]; }

} // namespace

std::span<const PID> allCases() { return kAll; }
QString rawValue(PID pid) { return QString::fromLatin1(row(pid).raw); }
QString label(PID pid) { return QString::fromLatin1(row(pid).label); }

// Compares exactly, with upper-case hex: "010C" is found, "010c" is not.
std::optional<PID> pidFromRawValue(const QString &raw)
{
    for (const PidRow &r : kPids)
        if (raw == QLatin1String(r.raw))
            return r.pid;
    return std::nullopt;
}

} // namespace ELM327

namespace {

// Returns -1 for anything that is no hex digit. hexNumber does not check for that, so its callers
// run isHex first.
int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// Empty text counts as not hex, which also makes appendHex return false for it.
bool isHex(QStringView t)
{
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (hexValue(c.unicode()) < 0)
            return false;
    return true;
}

// Appends the bytes of an even run of hex digits; false (and nothing
// appended) for anything else.
bool appendHex(QStringView t, ObdBytes &out)
{
    if (t.size() % 2 != 0 || !isHex(t))
        return false;
    // Two digits make one byte, the high one first: "1A" is 1 * 16 + 10 = 26.
    for (qsizetype i = 0; i < t.size(); i += 2)
        out.push_back(std::uint8_t(hexValue(t[i].unicode()) * 16 + hexValue(t[i + 1].unicode())));
    return true;
}

// Needs text that isHex accepts. Callers pass three digits, such as "7E8" for 2024; more than
// eight would overflow the unsigned value.
unsigned hexNumber(QStringView t)
{
    unsigned v = 0;
    for (QChar c : t)
        v = v * 16 + unsigned(hexValue(c.unicode()));
    return v;
}

// The adapter's prompt '>' ends a line too, so an answer that follows it directly starts on a line
// of its own.
bool isLineBreak(char16_t c) { return c == u'\r' || c == u'\n' || c == u'>'; }
// Takes in stray control characters and the no-break space, which copied logs can contain.
bool isSeparator(char16_t c) { return c == u' ' || c == u'\t' || c < 0x20 || c == 0xA0; }

// "0:" or "0:49020131" - the index of a frame of a multi-frame answer shown
// without headers. Sets `index` and the data after the colon.
bool isFrameIndex(QStringView t, int &index, QStringView &rest)
{
    // The index is a single hex digit, so the colon must be the second character. That keeps a
    // time such as "12:00:01" out.
    if (t.size() < 2 || t[1] != u':')
        return false;
    const int v = hexValue(t[0].unicode());
    if (v < 0)
        return false;
    // May be left empty: with "0: 49 02 01" the data follows in later tokens. It is set even when
    // the check below fails, so use it only after a true result.
    rest = t.mid(2);
    if (!rest.isEmpty() && !isHex(rest))
        return false;
    index = v;
    return true;
}

// The identifiers ECUs answer a scan tool from: 7E8 to 7EF (11-bit CAN).
// Requests (7DF, 7E0 to 7E7) and anything else are no answer headers.
bool isResponseHeader(QStringView t)
{
    if (t.size() != 3 || !isHex(t))
        return false;
    const unsigned id = hexNumber(t);
    return id >= 0x7E8 && id <= 0x7EF;
}

// An echoed request: a service byte 01 to 0A followed by what that service
// takes (nothing, or at most six PIDs), with or without spaces.
bool isRequest(const ObdBytes &b)
{
    if (b.empty() || b[0] < 0x01 || b[0] > 0x0A)
        return false;
    // These services take no PID, so a lone "03" is a request. A longer line starting with 03 is
    // not, and plainAnswer can then read that byte as a length.
    switch (b[0]) {
    case 0x03: case 0x04: case 0x07: case 0x0A:
        return b.size() == 1;
    default:
        return b.size() >= 2 && b.size() <= 7;
    }
}

bool equalsIgnoringCase(QStringView a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// A timestamp or a direction marker that logging tools put before a line.
bool isDecoration(QStringView t)
{
    static const char *const kMarkers[] = {"<", "<<", "<-", "->", "RX", "TX", "RX:", "TX:",
                                           "RECV", "SEND", "RECV:", "SEND:"};
    for (const char *m : kMarkers)
        if (equalsIgnoringCase(t, m))
            return true;
    // Reading the first character is valid because tokenize produces no empty tokens.
    const char16_t first = t[0].unicode();
    if (!(first >= u'0' && first <= u'9') && first != u'[' && first != u'(')
        return false;
    int index;
    QStringView rest;
    // "0:" is made of digits and a colon like a time, but it is data and must stay.
    if (isFrameIndex(t, index, rest))
        return false;
    bool punctuation = first == u'[' || first == u'(';
    qsizetype firstColon = -1;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= u'0' && c <= u'9')
            continue;
        switch (c) {
        case u':':
            if (firstColon < 0)
                firstColon = i;
            break;
        case u'.': case u',': case u'-': case u'/': case u'[': case u']': case u'(': case u')':
            punctuation = true;
            break;
        case u'T': case u'Z': case u'+':
            break;
        default:
            return false;
        }
    }
    // Digits alone are not enough, or data such as "0902" would be lost. "12:00:01" passes by its
    // colon at position 2, and "12.345" by its punctuation.
    return punctuation || firstColon >= 2;
}

// One pass over the lines of a log.
class AnswerReader {
public:
    // Use a reader for one log only, because the slots are moved out at the end. A slot is created
    // when its answer begins, so answers come out in the order they started, even when frames of
    // two ECUs are mixed.
    std::vector<ObdBytes> read(QStringView log)
    {
        if (log.size() > ELM327Parser::kDecodedPrefix) {
            // Read whole lines only.
            qsizetype end = ELM327Parser::kDecodedPrefix;
            // Steps back to just after the last line break, since a line cut in the middle could
            // pass for a shorter answer. If the prefix has no line break, nothing is read.
            while (end > 0 && !isLineBreak(log[end - 1].unicode()))
                --end;
            log = log.left(end);
        }
        qsizetype start = 0;
        // Runs one step past the end so that a last line without a line break is read too. The
        // empty line between '\r' and '\n' is skipped.
        for (qsizetype i = 0; i <= log.size(); ++i) {
            if (i == log.size() || isLineBreak(log[i].unicode())) {
                if (i > start)
                    line(log.mid(start, i - start));
                start = i + 1;
            }
        }
        // Answers still waiting for frames when the log ends are kept with the bytes that arrived,
        // provided they start like an answer.
        closeIndexed();
        for (const Pending &p : m_pending)
            finish(p.slot);
        std::vector<ObdBytes> out;
        out.reserve(m_slots.size());
        for (Slot &s : m_slots)
            if (s.valid && !s.bytes.empty())
                out.push_back(std::move(s.bytes));
        return out;
    }

private:
    struct Slot {
        ObdBytes bytes;
        std::size_t expected = 0; // 0: not known
        bool valid = true;
    };
    struct Pending { // a multi-frame answer behind a header, waiting for frames
        std::uint32_t header;
        // An index and not a pointer, because m_slots may move its elements as it grows.
        std::size_t slot;
        int nextSequence;
    };

    std::vector<Slot> m_slots;
    // Holds at most one entry for each header, as a first frame drops the earlier one before it
    // adds its own.
    std::vector<Pending> m_pending;
    // Views into the log's text, valid only while that text lives. The list and m_bytes are
    // refilled for each line.
    std::vector<QStringView> m_tokens;
    ObdBytes m_bytes;
    // Multi-frame answer shown without headers: "014", "0: ...", "1: ...".
    std::optional<std::size_t> m_indexed;
    int m_nextIndex = 0;
    std::size_t m_announced = 0; // byte count of the line before, 0 when none

    // A positive answer repeats the service with 0x40 added, so 01 is answered by 41. 7F marks a
    // refusal and is left out.
    static bool isAnswer(const ObdBytes &b)
    {
        return !b.empty() && b[0] >= 0x40 && b[0] < 0x7F;
    }

    // Cuts off padding beyond the announced length: an answer of 10 bytes that arrives as 6 + 7 =
    // 13 loses the last three. A length of 0 is unknown and cuts nothing. Anything that does not
    // start like an answer is marked invalid and left out by read().
    void finish(std::size_t slot)
    {
        Slot &s = m_slots[slot];
        if (s.expected && s.bytes.size() > s.expected)
            s.bytes.resize(s.expected);
        if (!isAnswer(s.bytes))
            s.valid = false;
    }

    void pushAnswer(const std::uint8_t *data, std::size_t size)
    {
        // The size is tested first, so data is not read when there is none.
        if (size == 0 || data[0] < 0x40 || data[0] >= 0x7F)
            return; // an echoed request or a negative answer
        m_slots.push_back(Slot{ObdBytes(data, data + size), 0, true});
    }

    void closeIndexed()
    {
        if (m_indexed)
            finish(*m_indexed);
        m_indexed.reset();
    }

    void tokenize(QStringView text)
    {
        m_tokens.clear();
        qsizetype start = -1;
        // The step past the end closes a last token that no separator follows. A start of -1 means
        // the loop is between tokens.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const bool sep = i == text.size() || isSeparator(text[i].unicode());
            if (sep) {
                if (start >= 0)
                    m_tokens.push_back(text.mid(start, i - start));
                start = -1;
            } else if (start < 0) {
                start = i;
            }
        }
    }

    void line(QStringView text)
    {
        tokenize(text);
        std::size_t first = 0;
        // A bracketed stamp may hold spaces: "[12:00:01 PM]".
        if (first < m_tokens.size() && m_tokens[first].startsWith(u'[')) {
            std::size_t close = first;
            while (close < m_tokens.size() && !m_tokens[close].endsWith(u']'))
                ++close;
            // Without a closing bracket nothing is skipped here.
            if (close < m_tokens.size())
                first = close + 1;
        }
        // Repeats because several marks can stand in a row, such as a time followed by "RX".
        while (first < m_tokens.size() && isDecoration(m_tokens[first]))
            ++first;
        if (first < m_tokens.size()) {
            // A reference, so that cutting "SEARCHING..." changes the stored token:
            // "SEARCHING...41" goes on as "41".
            QStringView &t = m_tokens[first];
            static constexpr QLatin1StringView kSearching("SEARCHING...");
            if (t.startsWith(kSearching, Qt::CaseInsensitive)) {
                t = t.mid(kSearching.size());
                if (t.isEmpty())
                    ++first;
            }
        }
        if (first >= m_tokens.size())
            return;
        const std::span<QStringView> tokens(m_tokens.data() + first, m_tokens.size() - first);

        // The announced count is good for the next line with content only. Lines holding nothing
        // but decoration returned above and leave it in place.
        const std::size_t announced = std::exchange(m_announced, 0);
        int index;
        QStringView rest;
        // Has to come before the hex check below, which would reject the colon.
        if (isFrameIndex(tokens[0], index, rest)) {
            indexedFrame(tokens, index, rest, announced);
            return;
        }
        // Any other line with content ends an open indexed answer, so frames that come later
        // cannot be added to it.
        closeIndexed();

        for (QStringView t : tokens)
            if (!isHex(t))
                return; // adapter chatter: OK, NO DATA, BUS INIT, ELM327 v1.5, ...

        // An odd number of digits cannot be whole bytes. "014" announces 0x014 = 20 bytes.
        if (tokens.size() == 1 && tokens[0].size() == 3) {
            m_announced = hexNumber(tokens[0]); // byte count of a multi-frame answer
            return;
        }

        m_bytes.clear();
        std::optional<std::uint32_t> header;
        std::size_t from = 0;
        // Spaced form: in "7E8 04 41 0C 1A F8" the first token is the header and the rest are data
        // bytes.
        if (tokens.size() >= 2 && isResponseHeader(tokens[0])) {
            header = hexNumber(tokens[0]);
            from = 1;
        } else if (tokens.size() == 1 && tokens[0].size() % 2 == 1 && tokens[0].size() >= 5
                   && isResponseHeader(tokens[0].left(3))) {
            // Form without spaces: "7E804410C1AF8" has 13 digits, three for the header and ten for
            // five bytes. The odd length is what tells it from plain data.
            header = hexNumber(tokens[0].left(3));
            if (!appendHex(tokens[0].mid(3), m_bytes))
                return;
            from = 1;
        }
        // One token with an odd number of digits discards the whole line, so that no bytes shift
        // into the wrong place.
        for (std::size_t i = from; i < tokens.size(); ++i)
            if (!appendHex(tokens[i], m_bytes))
                return;
        std::size_t at = 0;
        // 29-bit: 18 DA F1 xx, an ECU answering the scan tool (F1).
        if (!header && m_bytes.size() >= 5 && m_bytes[0] == 0x18 && m_bytes[1] == 0xDA
            && m_bytes[2] == 0xF1) {
            // The top bit keeps these keys apart from 11-bit headers. 18 DA F1 10 becomes
            // 0x8000F110, and the frame's data starts after those four bytes.
            header = 0x80000000u | (std::uint32_t(m_bytes[2]) << 8) | m_bytes[3];
            at = 4;
        }
        if (header)
            canFrame(*header, at);
        else if (!isRequest(m_bytes))
            plainAnswer();
    }

    // A line without header: the answer itself, or, with CAN formatting off,
    // a single frame with its length byte in front.
    void plainAnswer()
    {
        const ObdBytes &b = m_bytes;
        // "04 41 0C 1A F8" has the length 4 in front of four bytes, so 41 0C 1A F8 is stored and
        // any padding after it is dropped. A line that starts with 41 fails the range test and is
        // taken whole.
        if (b.size() >= 2 && b[0] >= 1 && b[0] <= 7 && b[1] >= 0x40 && b.size() - 1 >= b[0]) {
            pushAnswer(b.data() + 1, b[0]);
            return;
        }
        pushAnswer(b.data(), b.size());
    }

    // A CAN frame behind its header: single, first or consecutive frame.
    void canFrame(std::uint32_t header, std::size_t at)
    {
        const ObdBytes &b = m_bytes;
        if (at >= b.size())
            return;
        // The high four bits give the frame type. The low four hold the length, the upper part of
        // a length or the sequence number, depending on that type.
        const std::uint8_t pci = b[at];
        const std::size_t avail = b.size() - at - 1;
        switch (pci >> 4) {
        case 0: { // single frame
            std::size_t len = pci & 0x0F;
            std::size_t data = at + 1;
            if (len == 0) { // long single frame: the length follows
                if (avail < 1)
                    return;
                len = b[at + 1];
                data = at + 2;
            }
            // Limits the length to the bytes present when the line is shorter than it claims. If
            // none are left, pushAnswer ignores the call.
            pushAnswer(b.data() + data, std::min(len, b.size() - data));
            return;
        }
        case 1: { // first frame
            if (avail < 1)
                return;
            // A 12-bit length: "10 14" gives 0x014 = 20 bytes, of which a full eight-byte frame
            // carries the first six.
            const std::size_t len = (std::size_t(pci & 0x0F) << 8) | b[at + 1];
            // A new first frame from the same ECU means that the earlier answer gets no more
            // frames.
            dropPending(header);
            m_slots.push_back(Slot{ObdBytes(b.begin() + qsizetype(at + 2), b.end()), len, true});
            const std::size_t slot = m_slots.size() - 1;
            // Only an answer that is still short waits for more. One that does not start like an
            // answer is closed at once, and its later frames then find no entry and are ignored.
            if (len == 0 || m_slots[slot].bytes.size() >= len || !isAnswer(m_slots[slot].bytes))
                finish(slot);
            else
                m_pending.push_back(Pending{header, slot, 1});
            return;
        }
        case 2: { // consecutive frame
            auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                   [&](const Pending &p) { return p.header == header; });
            // The start of this answer was not seen, so its frames cannot be placed.
            if (it == m_pending.end())
                return;
            Slot &s = m_slots[it->slot];
            // A repeated frame fails this test as well. The whole answer is given up, because a
            // gap would shift the bytes behind it.
            if ((pci & 0x0F) != it->nextSequence) {
                s.valid = false; // a frame went missing
                m_pending.erase(it);
                return;
            }
            // The sequence number has four bits and goes from 15 back to 0.
            it->nextSequence = (it->nextSequence + 1) & 0x0F;
            // Cannot wrap below zero: a slot is pending only while it is shorter than expected.
            // For 20 bytes with 6 present, 14 are wanted; the next two frames bring 7 each. Taking
            // the smaller of the two amounts leaves padding out.
            const std::size_t want = s.expected - s.bytes.size();
            s.bytes.insert(s.bytes.end(), b.begin() + qsizetype(at + 1),
                           b.begin() + qsizetype(at + 1 + std::min(want, avail)));
            if (s.bytes.size() >= s.expected) {
                finish(it->slot);
                m_pending.erase(it);
            }
            return;
        }
        default: // flow control and anything else
            return;
        }
    }

    // Keeps the bytes received so far by finishing the slot before the entry goes. Does nothing
    // when the header has no open answer.
    void dropPending(std::uint32_t header)
    {
        auto it = std::find_if(m_pending.begin(), m_pending.end(),
                               [&](const Pending &p) { return p.header == header; });
        if (it != m_pending.end()) {
            finish(it->slot);
            m_pending.erase(it);
        }
    }

    void indexedFrame(std::span<QStringView> tokens, int index, QStringView rest,
                      std::size_t announced)
    {
        m_bytes.clear();
        // appendHex returns false for empty text too, so an empty rest is let through: the data
        // may follow as separate tokens.
        if (!appendHex(rest, m_bytes) && !rest.isEmpty())
            return;
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            if (!appendHex(tokens[i], m_bytes)) {
                closeIndexed();
                return;
            }
        }
        // A count line opens a new answer even if the frame after it is not number 0. In that case
        // the index check below marks the answer invalid, since its start is missing.
        if (index == 0 || announced) {
            closeIndexed();
            m_slots.push_back(Slot{{}, announced, true});
            m_indexed = m_slots.size() - 1;
            m_nextIndex = 0;
        }
        if (!m_indexed)
            return; // a later frame whose start is missing
        Slot &s = m_slots[*m_indexed];
        // As with CAN frames, a gap or a repeat makes the whole answer invalid.
        if (index != m_nextIndex) {
            s.valid = false;
            m_indexed.reset();
            return;
        }
        m_nextIndex = (m_nextIndex + 1) & 0x0F;
        s.bytes.insert(s.bytes.end(), m_bytes.begin(), m_bytes.end());
        // Without an announced count the answer stays open until a new start, another kind of line
        // or the end of the log closes it.
        if (s.expected && s.bytes.size() >= s.expected)
            closeIndexed();
    }
};

// The high byte comes first: 1A F8 is 26 * 256 + 248 = 6904, and divided by 4 that is 1726 rpm.
// Fewer than two bytes give no value rather than zero.
std::optional<double> twoBytes(std::span<const std::uint8_t> d, double divisor)
{
    if (d.size() < 2)
        return std::nullopt;
    return double(unsigned(d[0]) * 256u + d[1]) / divisor;
}

std::optional<double> oneByte(std::span<const std::uint8_t> d, double offset, double factor)
{
    if (d.empty())
        return std::nullopt;
    return double(d[0]) * factor + offset;
}

// The raw byte is offset by 40 to allow for frost: 0 means -40 and 0x5A = 90 means 50.
std::optional<double> temperature(std::span<const std::uint8_t> d)
{
    if (d.empty())
        return std::nullopt;
    return double(int(d[0]) - 40);
}

// Maps the full byte range to 0 to 100: 0xFF gives 100 and 0x80 about 50.2.
std::optional<double> percent(std::span<const std::uint8_t> d)
{
    if (d.empty())
        return std::nullopt;
    return double(d[0]) * 100.0 / 255.0;
}

// Appends the codes of one mode-03 answer; false when it has neither layout
// (cut short), which gives no codes at all.
bool appendCodes(const ObdBytes &a, QStringList &out)
{
    // CAN: a count, then that many pairs (2 + 2n bytes, padding after them).
    // Older protocols: three pairs, unused ones "00 00" (7 bytes).
    std::size_t from = 1;
    std::size_t pairs = 3;
    // The parity of the size tells the layouts apart. 43 01 01 33 is even: one pair, 01 33. 43 01
    // 33 00 00 00 00 has seven bytes: three pairs, two of them unused.
    if (a.size() % 2 == 0) {
        from = 2;
        pairs = a[1];
        // A count larger than the data means that the answer was cut: two pairs need 6 bytes. The
        // test comes before the loop, so no code is appended and no byte is read past the end.
        if (2 + 2 * pairs > a.size())
            return false;
    } else if (a.size() != 7) {
        return false;
    }
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::uint8_t x = a[from + 2 * i], y = a[from + 2 * i + 1];
        if (x == 0 && y == 0)
            continue;
        out.append(ELM327Parser::formatDTC(x, y));
    }
    return true;
}

// Drops bytes that are not printable, such as zero padding, and accepts exactly 17 characters.
// Their content is not checked further.
std::optional<QString> vinOf(const ObdBytes &collected)
{
    QString text;
    for (std::uint8_t c : collected)
        if (c >= 0x20 && c <= 0x7E)
            text.append(QChar(c));
    text = text.trimmed();
    if (text.size() != 17)
        return std::nullopt;
    return text;
}

std::optional<QString> vinFrom(const std::vector<ObdBytes> &answers)
{
    // On CAN one answer holds the whole VIN behind its item count; older
    // protocols send five numbered answers of four bytes.
    ObdBytes collected;
    // Lower than any item number, so the first answer counts as a rise.
    int lastNumber = -1;
    for (const ObdBytes &a : answers) {
        if (a.size() < 3 || a[0] != 0x49 || a[1] != 0x02)
            continue;
        const int number = a[2];
        // A number that does not rise, or a 1, starts a new VIN, as when a second ECU answers. The
        // one collected before is returned if complete, so the first full VIN in the log wins.
        // Five answers of four bytes make 20, and three zero bytes of padding leave 17.
        if (number <= lastNumber || number == 1) {
            if (auto v = vinOf(collected))
                return v;
            collected.clear();
        }
        lastNumber = number;
        collected.insert(collected.end(), a.begin() + 3, a.end());
    }
    return vinOf(collected);
}

} // namespace

std::vector<ObdBytes> ELM327Parser::answers(QStringView log)
{
    return AnswerReader().read(log);
}

// Joins the answers end to end, so the boundaries between them are lost. Use answers() where they
// matter.
ObdBytes ELM327Parser::bytes(QStringView log)
{
    ObdBytes out;
    for (const ObdBytes &a : answers(log))
        out.insert(out.end(), a.begin(), a.end());
    return out;
}

std::optional<ObdBytes> ELM327Parser::payloadBytes(QStringView log, std::uint8_t service,
                                                   std::uint8_t pid)
{
    // The service is that of the answer, so pass 0x41 and not 0x01. With 0x41 and 0x0C, the answer
    // 41 0C 1A F8 gives 1A F8. The first match decides: if it has no data, later ones are not
    // tried.
    for (const ObdBytes &a : answers(log)) {
        if (a.size() >= 2 && a[0] == service && a[1] == pid) {
            if (a.size() == 2)
                return std::nullopt;
            return ObdBytes(a.begin() + 2, a.end());
        }
    }
    return std::nullopt;
}

std::optional<double> ELM327Parser::rpm(QStringView log) { return decode(log).rpm; }

std::optional<double> ELM327Parser::controlModuleVoltage(QStringView log)
{
    return decode(log).controlModuleVoltage;
}

std::optional<QString> ELM327Parser::vin(QStringView log) { return vinFrom(answers(log)); }

QStringList ELM327Parser::dtcCodes(QStringView log) { return decode(log).dtcCodes; }

ObdLogValues ELM327Parser::decode(QStringView log) { return decode(answers(log)); }

// No answer may be empty, because the first byte is read unchecked; answers() keeps to that.
ObdLogValues ELM327Parser::decode(const std::vector<ObdBytes> &answers)
{
    // Indexed by PID, with room for every byte value. The pointers refer into the list passed in,
    // and a later answer to the same PID does not replace the first.
    std::array<const ObdBytes *, 256> first{};
    ObdLogValues v;
    for (const ObdBytes &a : answers) {
        if (a[0] == 0x41 && a.size() >= 2 && !first[a[1]])
            first[a[1]] = &a;
        // Codes of all these answers are put together, and repeats are kept. The flag is set even
        // when an answer lists no codes, as 43 00 does, which tells "no codes" from "not asked".
        if (a[0] == 0x43 && appendCodes(a, v.dtcCodes))
            v.hasTroubleCodeAnswer = true;
    }
    auto data = [&](std::uint8_t pid) -> std::span<const std::uint8_t> {
        const ObdBytes *a = first[pid];
        if (!a)
            return {};
        // The subtraction cannot wrap, as only answers of two or more bytes were entered. A PID
        // without an answer yields an empty span, which the converters turn into no value.
        return std::span<const std::uint8_t>(a->data() + 2, a->size() - 2);
    };
    v.controlModuleVoltage = twoBytes(data(0x42), 1000.0);
    v.rpm = twoBytes(data(0x0C), 4.0);
    v.coolantTemperatureC = temperature(data(0x05));
    v.intakeTemperatureC = temperature(data(0x0F));
    v.engineLoadPercent = percent(data(0x04));
    v.throttlePositionPercent = percent(data(0x11));
    v.vehicleSpeedKPH = oneByte(data(0x0D), 0, 1);
    v.barometricPressureKPA = oneByte(data(0x33), 0, 1);
    v.vin = vinFrom(answers).value_or(QString());
    return v;
}

// The top two bits choose the letter, the next two the first digit, and the other twelve the last
// three hex digits. 01 33 gives P0133 and C1 23 gives U0123.
QString ELM327Parser::formatDTC(std::uint8_t a, std::uint8_t b)
{
    static const char kLetters[] = {'P', 'C', 'B', 'U'};
    static const char kHex[] = "0123456789ABCDEF";
    const char text[5] = {kLetters[a >> 6], char('0' + ((a >> 4) & 0x3)), kHex[a & 0x0F],
                          kHex[b >> 4], kHex[b & 0x0F]};
    // The length is passed because the array has no terminating zero.
    return QString::fromLatin1(text, 5);
}

} // namespace dulvo
