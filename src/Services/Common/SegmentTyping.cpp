#include "Services/Common/SegmentTyping.h"

#include "Services/Common/DateRules.h"

#include <algorithm>

namespace dulvo {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A key as the run keeps it: a digit of any script (the keypad's, say) as
// its ASCII digit.
QChar asKey(QChar c)
{
    const int digit = c.digitValue();
    return digit >= 0 && digit <= 9 ? QChar(u'0' + digit) : c;
}

// Whether a value from `s.low` to `s.high`, written with `minWidth` to
// `maxWidth` digits (zeros in front), begins with `digits`.
bool valueBeginsWith(const SegmentFormat::Segment &s, QStringView digits, qsizetype minWidth, qsizetype maxWidth)
{
    const long long prefix = digits.isEmpty() ? 0 : digits.toLongLong();
    for (qsizetype width = std::max(minWidth, digits.size()); width <= maxWidth; ++width) {
        long long scale = 1;
        for (qsizetype i = digits.size(); i < width; ++i)
            scale *= 10;
        if (prefix * scale <= s.high && (prefix + 1) * scale - 1 >= s.low)
            return true;
    }
    return false;
}

// The value, by segment, that `keys` spell in `form`, all of them.
std::optional<std::vector<int>> spelled(const SegmentFormat &format, const SegmentFormat::WholeForm &form,
                                        QStringView keys)
{
    std::vector<int> values(format.segments.size(), 0);
    qsizetype at = 0;
    for (std::size_t j = 0; j < form.groups.size(); ++j) {
        const SegmentFormat::Group &g = form.groups[j];
        if (j > 0 && !form.separators.isEmpty()) {
            if (at == keys.size() || !form.separators.contains(keys[at]))
                return std::nullopt;
            ++at;
        }
        qsizetype end = at;
        while (end < keys.size() && end - at < g.maxDigits && isAsciiDigit(keys[end]))
            ++end;
        if (end - at < g.minDigits)
            return std::nullopt;
        values[std::size_t(g.segment)] = keys.sliced(at, end - at).toInt();
        at = end;
    }
    if (at != keys.size())
        return std::nullopt;
    return values;
}

SegmentFormat makeDate()
{
    SegmentFormat f;
    f.segments = {{2, 1, 31}, {2, 1, 12}, {4, kFirstAcceptedYear, kLastAcceptedYear}};
    f.separatorKeys = QStringLiteral("/-. ");
    f.wholeForms = {
        {{{0, 1, 2}, {1, 1, 2}, {2, 4, 4}}, QStringLiteral("/-. ")},
        {{{2, 4, 4}, {1, 1, 2}, {0, 1, 2}}, QStringLiteral("/-.")},
        {{{0, 2, 2}, {1, 2, 2}, {2, 4, 4}}, QString()},
    };
    return f;
}

SegmentFormat makeTime()
{
    SegmentFormat f;
    f.segments = {{2, 0, 23}, {2, 0, 59}};
    f.separatorKeys = QStringLiteral(":. ");
    f.wholeForms = {
        {{{0, 1, 2}, {1, 2, 2}}, QStringLiteral(":. ")},
        {{{0, 2, 2}, {1, 2, 2}}, QString()},
    };
    return f;
}

} // namespace

const SegmentFormat &SegmentFormat::date()
{
    static const SegmentFormat format = makeDate();
    return format;
}

const SegmentFormat &SegmentFormat::time()
{
    static const SegmentFormat format = makeTime();
    return format;
}

qsizetype SegmentFormat::longestWhole() const
{
    qsizetype longest = 0;
    for (const WholeForm &form : wholeForms) {
        qsizetype keys = form.separators.isEmpty() ? 0 : qsizetype(form.groups.size()) - 1;
        for (const Group &g : form.groups)
            keys += g.maxDigits;
        longest = std::max(longest, keys);
    }
    return longest;
}

std::optional<std::vector<int>> wholeValue(const SegmentFormat &format, QStringView keys)
{
    for (const SegmentFormat::WholeForm &form : format.wholeForms)
        if (auto values = spelled(format, form, keys))
            return values;
    return std::nullopt;
}

std::optional<std::vector<int>> readRun(const SegmentFormat &format, QStringView keys)
{
    // The longest tail first: the keys before it went astray.
    for (qsizetype astray = std::max<qsizetype>(0, keys.size() - format.longestWhole()); astray < keys.size();
         ++astray)
        if (auto values = wholeValue(format, keys.sliced(astray)))
            return values;
    return std::nullopt;
}

bool segmentMayGrow(const SegmentFormat &format, int segment, QStringView digits)
{
    const SegmentFormat::Segment &s = format.segments[std::size_t(segment)];
    return digits.size() < s.width && valueBeginsWith(s, digits, digits.size() + 1, s.width);
}

// ---- SegmentTyping ----------------------------------------------------------------

SegmentTyping::SegmentTyping(const SegmentFormat &format, std::vector<int> values)
    : m_format(&format), m_values(std::move(values))
{
    m_values.resize(format.segments.size());
}

QString SegmentTyping::shownDigits(int section) const
{
    const QString digits = (section == m_section && !m_whole && !m_typed.isEmpty())
                               ? m_typed
                               : QString::number(m_values[std::size_t(section)]);
    return digits.rightJustified(segment(section).width, u'0');
}

void SegmentTyping::pressed(qint64 msecs)
{
    const bool pause = msecs - m_lastPress > pauseMSecs;
    m_lastPress = msecs;
    if (!pause)
        return;
    // The run ends; a segment being typed keeps its digits while more may
    // make it a part the field takes, and a separator right after a move
    // made by typing is still swallowed ("5", "/", "3", "/", "2024" slowly).
    const QString typed = m_typed;
    const bool keep = !m_whole && segmentMayGrow(*m_format, m_section, typed);
    const bool justAdvanced = m_justAdvanced;
    restart();
    m_justAdvanced = justAdvanced;
    if (keep) {
        m_typed = typed;
        m_afterPause = typed.size();
    }
}

void SegmentTyping::restart()
{
    m_typed.clear();
    m_afterPause = 0;
    m_justAdvanced = false;
    m_fromFirst = false;
    m_run.clear();
}

void SegmentTyping::reach(int section)
{
    m_section = std::clamp(section, 0, lastSection());
    m_whole = false;
    restart();
}

void SegmentTyping::selectAll()
{
    selectWhole();
    restart();
}

void SegmentTyping::setValues(std::vector<int> values)
{
    m_values = std::move(values);
    m_values.resize(m_format->segments.size());
    m_whole = false;
    restart();
}

void SegmentTyping::selectWhole()
{
    m_section = 0;
    m_whole = true;
    m_fromFirst = false;
    m_typed.clear();
    m_afterPause = 0;
    m_justAdvanced = false;
}

void SegmentTyping::takeDigit(QChar digit)
{
    // Past the segment's width it starts afresh: with the digits typed since
    // a pause when they fit, else with this digit.
    QString typed = m_typed + digit;
    if (typed.size() > segment(m_section).width) {
        const QString afterPause = typed.mid(m_afterPause);
        typed = (m_afterPause > 0 && afterPause.size() <= segment(m_section).width) ? afterPause : QString(digit);
        m_afterPause = 0;
    }
    m_typed = typed;
    m_values[std::size_t(m_section)] = typed.toInt();
}

bool SegmentTyping::segmentComplete() const
{
    const SegmentFormat::Segment &s = segment(m_section);
    return m_typed.size() >= s.width || m_typed.toInt() * 10 > s.high;
}

void SegmentTyping::moveOn()
{
    ++m_section;
    m_typed.clear();
    m_afterPause = 0;
}

void SegmentTyping::edit(QChar key, bool digit)
{
    if (m_whole) {
        if (!digit)
            return; // nothing is being typed that it could end
        m_whole = false;
        m_section = 0;
    }
    if (!digit) {
        if (!m_justAdvanced && m_section < lastSection())
            moveOn();
        m_justAdvanced = false;
        return;
    }
    if (m_section == 0 && m_typed.isEmpty())
        m_fromFirst = true;
    takeDigit(key);
    m_justAdvanced = m_section < lastSection() && segmentComplete();
    if (m_justAdvanced)
        moveOn();
    else if (m_fromFirst && m_section == lastSection() && m_typed.size() >= segment(m_section).width)
        selectWhole();
}

bool SegmentTyping::type(QChar key)
{
    const QChar typedKey = asKey(key);
    const bool digit = isAsciiDigit(typedKey);
    if (!digit && !m_format->separatorKeys.contains(typedKey))
        return false;

    // The key edits the segments it is typed into; the value spelled whole
    // by the longest tail of the run's keys, if any, then stands instead.
    edit(typedKey, digit);
    m_run += typedKey;
    if (m_run.size() > m_format->longestWhole())
        m_run.remove(0, m_run.size() - m_format->longestWhole()); // no part of a whole tail
    if (std::optional<std::vector<int>> whole = readRun(*m_format, m_run)) {
        m_values = std::move(*whole);
        selectWhole();
    }
    return true;
}

bool SegmentTyping::paste(QStringView text)
{
    restart();
    if (text.size() > m_format->longestWhole())
        return false;
    QString keys;
    for (QChar c : text)
        keys += asKey(c);
    std::optional<std::vector<int>> whole = wholeValue(*m_format, keys);
    if (!whole)
        return false;
    m_values = std::move(*whole);
    selectWhole();
    return true;
}

} // namespace dulvo
