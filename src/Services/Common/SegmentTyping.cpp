#include "Services/Common/SegmentTyping.h"

#include "Services/Common/DateRules.h"

#include <QDate>

#include <algorithm>

namespace dulvo {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The days a month may have, in some accepted year when `year` is not typed
// yet (-1).
int mostDays(int month, int year)
{
    if (month == 2 && year >= 0)
        return QDate::isLeapYear(year) ? 29 : 28;
    return month == 2 ? 29 : QDate(2001, month, 1).daysInMonth();
}

bool dayFitsMonth(const std::vector<int> &values)
{
    const int day = values[0];
    const int month = values[1];
    return day < 0 || month < 0 || day <= mostDays(month, values[2]);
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

struct GroupTyped {
    QStringView digits;
    bool closed; // a separator follows, or it has all its digits
};

// Keys laid against one whole form.
struct FormMatch {
    bool fits = false;   // the keys are the form's, so far
    bool whole = false;  // every group typed
    bool starts = false; // more keys can make it whole
    std::vector<GroupTyped> groups;
};

FormMatch match(const SegmentFormat::WholeForm &form, QStringView keys)
{
    FormMatch m;
    const std::size_t n = form.groups.size();
    if (form.separators.isEmpty()) {
        qsizetype total = 0;
        for (const SegmentFormat::Group &g : form.groups)
            total += g.maxDigits;
        if (keys.size() > total || !std::all_of(keys.begin(), keys.end(), isAsciiDigit))
            return m;
        qsizetype at = 0;
        for (std::size_t j = 0; j < n && at < keys.size(); ++j) {
            const qsizetype length = std::min<qsizetype>(form.groups[j].maxDigits, keys.size() - at);
            m.groups.push_back({keys.sliced(at, length), length == form.groups[j].maxDigits});
            at += length;
        }
        m.fits = true;
        m.whole = keys.size() == total;
        m.starts = keys.size() < total;
        return m;
    }
    qsizetype at = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const SegmentFormat::Group &g = form.groups[j];
        qsizetype end = at;
        while (end < keys.size() && isAsciiDigit(keys[end]))
            ++end;
        const QStringView digits = keys.sliced(at, end - at);
        if (digits.size() > g.maxDigits)
            return m;
        const bool last = j + 1 == n;
        const bool enough = digits.size() >= g.minDigits;
        if (end == keys.size()) {
            m.groups.push_back({digits, digits.size() == g.maxDigits});
            m.fits = true;
            m.whole = last && enough;
            m.starts = digits.size() < g.maxDigits || (!last && enough);
            return m;
        }
        if (last || !enough || !form.separators.contains(keys[end]))
            return m;
        m.groups.push_back({digits, true});
        at = end + 1;
    }
    return m;
}

// Every group typed holds a value the field takes, or may still become one.
bool takesSoFar(const SegmentFormat &format, const SegmentFormat::WholeForm &form, const FormMatch &m)
{
    std::vector<int> closed(format.segments.size(), -1);
    for (std::size_t j = 0; j < m.groups.size(); ++j) {
        const SegmentFormat::Group &g = form.groups[j];
        const SegmentFormat::Segment &s = format.segments[std::size_t(g.segment)];
        const GroupTyped &typed = m.groups[j];
        if (!typed.closed) {
            if (!valueBeginsWith(s, typed.digits, g.minDigits, g.maxDigits))
                return false;
            continue;
        }
        const int value = typed.digits.toInt();
        if (value < s.low || value > s.high)
            return false;
        closed[std::size_t(g.segment)] = value;
    }
    return !format.fits || format.fits(closed);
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
    f.fits = dayFitsMonth;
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

RunReading readRun(const SegmentFormat &format, QStringView keys)
{
    RunReading r;
    for (const SegmentFormat::WholeForm &form : format.wholeForms) {
        const FormMatch m = match(form, keys);
        if (!m.fits)
            continue;
        if (m.whole && !r.whole) {
            r.whole = true;
            r.values.assign(format.segments.size(), 0);
            for (std::size_t j = 0; j < m.groups.size(); ++j)
                r.values[std::size_t(form.groups[j].segment)] = m.groups[j].digits.toInt();
        }
        r.starts = r.starts || m.starts;
        r.startsSeparated = r.startsSeparated
                            || (m.starts && !form.separators.isEmpty() && form.groups.front().segment == 0);
        r.accepted = r.accepted || takesSoFar(format, form, m);
    }
    return r;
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
    const int section = m_section;
    const bool keep = !m_whole && segmentMayGrow(*m_format, section, typed);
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
    m_run.clear();
    m_runBegun = false;
    m_end = End::open;
}

void SegmentTyping::reach(int section)
{
    m_section = std::clamp(section, 0, lastSection());
    m_whole = false;
    restart();
}

void SegmentTyping::selectAll()
{
    m_section = 0;
    m_whole = true;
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

bool SegmentTyping::type(QChar key)
{
    const int digitValue = key.digitValue();
    const bool digit = digitValue >= 0 && digitValue <= 9;
    const bool separator = !digit && m_format->separatorKeys.contains(key);
    if (!digit && !separator)
        return false;
    const QChar typedKey = digit ? QChar(u'0' + digitValue) : key;

    // After a run that ended, a key begins the next one, unless it goes on
    // with what ended: a longer whole value, or a separator after a refused
    // segment.
    if (m_end != End::open) {
        const RunReading further = readRun(*m_format, QString(m_run + typedKey));
        const bool goesOn = (m_end == End::taken && further.whole)
                            || (m_end == End::refused && separator && (further.starts || further.whole));
        if (!goesOn) {
            m_run.clear();
            m_runBegun = false;
        }
        m_end = End::open;
    }
    if (m_whole) {
        if (separator)
            return true; // nothing is being typed that it could end
        m_whole = false;
        m_section = 0;
    }
    // The key goes into the segments as typed.
    const int section = m_section;
    if (!m_runBegun)
        m_runFromFirst = section == 0 && m_typed.isEmpty();
    m_runBegun = true;
    bool segmentDone = false;
    bool lastFilled = false;
    QString doneDigits;
    if (digit) {
        takeDigit(typedKey);
        doneDigits = m_typed;
        if (section < lastSection() && segmentComplete()) {
            segmentDone = true;
            moveOn();
            m_justAdvanced = true;
        } else {
            segmentDone = lastFilled = section == lastSection() && m_typed.size() >= segment(section).width;
            m_justAdvanced = false;
        }
    } else {
        if (!m_justAdvanced && section < lastSection()) {
            doneDigits = m_typed;
            segmentDone = true;
            moveOn();
        }
        m_justAdvanced = false;
    }

    // The run: a whole value or the start of one, else its longest end
    // that is a whole value or the start of one the field takes.
    m_run += typedKey;
    RunReading reading = readRun(*m_format, m_run);
    if (!reading.whole && !reading.starts) {
        qsizetype from = 1;
        for (; from < m_run.size(); ++from) {
            const RunReading r = readRun(*m_format, QStringView(m_run).sliced(from));
            if (r.whole || (r.starts && r.accepted)) {
                reading = r;
                break;
            }
        }
        if (from == m_run.size())
            reading = RunReading();
        m_run.remove(0, from);
    }

    if (reading.whole) {
        m_values = reading.values;
        selectWhole();
        m_end = End::taken;
        return true;
    }
    if (lastFilled && m_runFromFirst && !reading.startsSeparated) {
        selectWhole();
        m_end = End::closed;
        return true;
    }
    // A segment filled by the run's digits alone, and refused, that no keys
    // could make part of a value the field takes.
    const SegmentFormat::Segment &done = segment(section);
    const int doneValue = m_values[std::size_t(section)];
    if (segmentDone && (doneValue < done.low || doneValue > done.high) && doneDigits == m_run
        && !reading.accepted) {
        m_end = End::refused;
        return true;
    }
    if (lastFilled && !reading.starts)
        m_end = End::closed;
    return true;
}

} // namespace dulvo
