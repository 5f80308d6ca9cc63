#include "Services/Interchange/CsvCells.h"

#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/CurrencySigns.h"
#include "Services/Common/DateRules.h"
#include "Services/Common/TextRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace dulvo {

// ---- Numbers and dates -------------------------------------------------------------

namespace {

// The text as ASCII, or nothing when it holds anything else.
std::optional<std::string> asciiOf(QStringView text)
{
    std::string out;
    out.reserve(std::size_t(text.size()));
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0 || u > 0x7f)
            return std::nullopt;
        out.push_back(char(u));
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

std::optional<double> CsvCells::readNumberText(QStringView text)
{
    const auto s = asciiOf(text);
    return s ? doubleOf(*s) : std::nullopt;
}

std::optional<Decimal> CsvCells::readAmountText(QStringView text)
{
    const auto s = asciiOf(text);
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

DecimalMark markOf(QChar c) { return c == u'.' ? DecimalMark::point : DecimalMark::comma; }

DecimalMark otherMark(DecimalMark m)
{
    return m == DecimalMark::point ? DecimalMark::comma : m == DecimalMark::comma ? DecimalMark::point : m;
}

// What groups digits in threes besides the marks: a space (also a no-break,
// narrow no-break or thin one) or an apostrophe (also a typographic one).
enum class GroupChar { none, space, apostrophe };

GroupChar groupCharOf(QChar c)
{
    switch (c.unicode()) {
    case u' ':
    case 0x00A0:
    case 0x2009:
    case 0x202F:
        return GroupChar::space;
    case u'\'':
    case 0x2019:
        return GroupChar::apostrophe;
    default:
        return GroupChar::none;
    }
}

// Appends the digits of `whole`, grouped by the characters `isSeparator`
// accepts in threes or the Indian way (DigitGroups), to `out`; false when
// they are not.
template <class IsSeparator> bool appendGrouped(QStringView whole, IsSeparator isSeparator, std::string &out)
{
    DigitGroups groups;
    qsizetype group = 0;
    for (const QChar c : whole) {
        if (isAsciiDigit(c)) {
            out.push_back(char(c.unicode()));
            ++group;
            continue;
        }
        if (!isSeparator(c) || group == 0)
            return false;
        groups.add(group);
        group = 0;
    }
    if (group == 0)
        return false;
    groups.add(group);
    return groups.grouped(DigitGrouping::indianToo);
}

// Appends `digits` (possibly none) to `out`; false for anything else.
bool appendDigits(QStringView digits, std::string &out)
{
    for (const QChar c : digits) {
        if (!isAsciiDigit(c))
            return false;
        out.push_back(char(c.unicode()));
    }
    return true;
}

// A number (without its sign and currency) as its marks read it: `plain`
// ([-]digits[.digits], or with an exponent) takes its decimal mark as the
// point. A cell whose one mark may be either mark ("1,250") takes it as the
// decimal point in `plain` and as grouping in `grouped`.
struct MarkedDigits {
    std::string plain;
    std::string grouped;
    DecimalMarkShown shown;
};

std::optional<MarkedDigits> readMarks(QStringView sign, QStringView number)
{
    if (number.isEmpty())
        return std::nullopt;
    MarkedDigits out;
    std::string &plain = out.plain;
    plain.reserve(std::size_t(number.size() + 1));
    if (!sign.isEmpty())
        plain.push_back(sign.front() == u'+' ? '+' : '-'); // '-' or U+2212
    qsizetype points = 0, commas = 0, lastPoint = -1, lastComma = -1, groups = 0, exponent = -1;
    GroupChar groupChar = GroupChar::none;
    for (qsizetype i = 0; i < number.size() && exponent < 0; ++i) {
        const QChar c = number[i];
        if (isAsciiDigit(c))
            continue;
        if (c == u'.') {
            ++points;
            lastPoint = i;
        } else if (c == u',') {
            ++commas;
            lastComma = i;
        } else if (c == u'e' || c == u'E') {
            exponent = i;
        } else {
            const GroupChar g = groupCharOf(c);
            if (g == GroupChar::none || (groupChar != GroupChar::none && g != groupChar))
                return std::nullopt;
            groupChar = g;
            ++groups;
        }
    }
    const auto isGroup = [groupChar](QChar c) { return groupChar != GroupChar::none && groupCharOf(c) == groupChar; };
    // The decimal mark at `at`: the whole part before it, grouped by
    // `isSeparator` where it holds a separator, and the digits after it.
    const auto decimalAt = [&](qsizetype at, auto isSeparator, bool grouped) {
        const QStringView whole = number.first(at), fraction = number.sliced(at + 1);
        if (whole.isEmpty() && fraction.isEmpty())
            return false;
        if (!(grouped ? appendGrouped(whole, isSeparator, plain) : appendDigits(whole, plain)))
            return false;
        plain.push_back('.');
        out.shown.mark = markOf(number[at]);
        return appendDigits(fraction, plain);
    };
    if (exponent >= 0) {
        // "1.5e3", "2,5E-1": digits with one decimal mark at most, no groups.
        if (groups > 0 || points + commas > 1 || exponent == 0)
            return std::nullopt;
        const QStringView mantissa = number.first(exponent);
        if (const qsizetype at = std::max(lastPoint, lastComma); at >= 0) {
            if (mantissa.size() == 1 || !appendDigits(mantissa.first(at), plain))
                return std::nullopt;
            plain.push_back('.');
            if (!appendDigits(mantissa.sliced(at + 1), plain))
                return std::nullopt;
            out.shown.mark = markOf(mantissa[at]);
        } else if (!appendDigits(mantissa, plain)) {
            return std::nullopt;
        }
        QStringView power = number.sliced(exponent + 1);
        plain.push_back('e');
        if (!power.isEmpty() && (power.front() == u'-' || power.front() == u'+')) {
            plain.push_back(char(power.front().unicode()));
            power = power.sliced(1);
        }
        if (!allDigits(power) || !appendDigits(power, plain))
            return std::nullopt;
        return out;
    }
    if (points > 0 && commas > 0) {
        // Both marks: the last is the decimal mark, the other groups the
        // whole part ("1.234,50", "1,234.50").
        const qsizetype at = std::max(lastPoint, lastComma);
        const QChar group = number[at] == u'.' ? u',' : u'.';
        if ((number[at] == u'.' ? points : commas) != 1 || groups > 0)
            return std::nullopt;
        if (!decimalAt(at, [group](QChar c) { return c == group; }, true))
            return std::nullopt;
        return out;
    }
    const qsizetype marks = points + commas;
    if (marks == 0) {
        // Digits, grouped by spaces or apostrophes or not at all.
        if (!(groups > 0 ? appendGrouped(number, isGroup, plain) : appendDigits(number, plain)))
            return std::nullopt;
        return out;
    }
    const qsizetype at = points > 0 ? lastPoint : lastComma;
    const QChar mark = number[at];
    if (groups > 0) {
        // Spaces or apostrophes group the whole part; the one mark after
        // them is the decimal mark ("1 234,50", "1'234.50").
        if (marks != 1 || !decimalAt(at, isGroup, true))
            return std::nullopt;
        return out;
    }
    if (marks > 1) {
        // The one mark throughout groups thousands ("1,234,567"): the
        // file's decimal mark is the other.
        if (!appendGrouped(number, [mark](QChar c) { return c == mark; }, plain))
            return std::nullopt;
        out.shown.mark = otherMark(markOf(mark));
        return out;
    }
    const QStringView whole = number.first(at), fraction = number.sliced(at + 1);
    if (!decimalAt(at, isGroup, false))
        return std::nullopt;
    if (isFirstGroup(whole) && fraction.size() == 3) {
        // "1,250": a decimal mark, or a mark grouping thousands.
        out.shown.mark = DecimalMark::unknown;
        out.shown.either = markOf(mark);
        out.grouped = plain.substr(0, sign.isEmpty() ? 0 : 1);
        appendDigits(whole, out.grouped);
        appendDigits(fraction, out.grouped);
    }
    return out;
}

// The decimal mark of the user's locale's numbers: how a cell that still
// reads two ways is taken, in every file as in a typed field.
DecimalMark localeMark()
{
    return Clock::locale().decimalPoint() == QStringLiteral(",") ? DecimalMark::comma : DecimalMark::point;
}

// The text of the reading a number cell takes by `convention` (see the
// header), and the other reading in `other` where the cell still reads two
// ways. `groupsOnly`: in a currency without fractions the mark groups.
std::string chosenReading(MarkedDigits &digits, const NumberConvention &convention, bool groupsOnly,
                          std::string *other)
{
    const DecimalMark either = digits.shown.either;
    if (either == DecimalMark::unknown)
        return std::move(digits.plain);
    if (groupsOnly)
        return std::move(digits.grouped);
    if (convention.mark == DecimalMark::unknown || convention.both) {
        const bool decimal = localeMark() == either;
        *other = decimal ? std::move(digits.grouped) : std::move(digits.plain);
        return decimal ? std::move(digits.plain) : std::move(digits.grouped);
    }
    return convention.mark == either ? std::move(digits.plain) : std::move(digits.grouped);
}

// Whether a cell that shows `shown` as its decimal mark shows the one fewer
// of the file's cells show.
bool isLessCommon(DecimalMark shown, const NumberConvention &convention)
{
    return convention.both && shown != DecimalMark::unknown && shown != convention.mark;
}

// The code `mark` names beside `rowCurrency` (CurrencyMark::in()), or its
// usual one where it names several and none for sure; whether it does so
// in `several`.
QString currencyOf(const CurrencyMark &mark, QStringView rowCurrency, bool *several = nullptr)
{
    QString code = mark.in(rowCurrency);
    if (several)
        *several = code.isEmpty();
    return code.isEmpty() ? mark.usual() : code;
}

// A currency written without fractions.
bool withoutFractions(QStringView currency)
{
    return !currency.isEmpty() && currencyFractionDigits(currency.toString()) == 0;
}

} // namespace

void CsvCells::NumberSurvey::see(QStringView cell)
{
    switch (decimalMarkShown(cell).mark) {
    case DecimalMark::point:
        ++m_points;
        break;
    case DecimalMark::comma:
        ++m_commas;
        break;
    case DecimalMark::unknown:
        break;
    }
}

NumberConvention CsvCells::NumberSurvey::convention() const
{
    NumberConvention out;
    out.both = m_points > 0 && m_commas > 0;
    if (m_points > 0 || m_commas > 0)
        out.mark = m_points >= m_commas ? DecimalMark::point : DecimalMark::comma;
    return out;
}

QString CsvCells::whyTwoWays(const NumberConvention &convention)
{
    if (convention.both)
        return QStringLiteral("the file writes decimals both with a point and with a comma");
    switch (convention.mark) {
    case DecimalMark::point:
        return QStringLiteral("the file writes decimals with a point");
    case DecimalMark::comma:
        return QStringLiteral("the file writes decimals with a comma");
    case DecimalMark::unknown:
        break;
    }
    return QStringLiteral("the file's other numbers do not show which");
}

QString CsvCells::whyLessCommon(const NumberConvention &convention)
{
    return convention.mark == DecimalMark::comma
               ? QStringLiteral("writes decimals with a point, the file's other numbers mostly with a comma")
               : QStringLiteral("writes decimals with a comma, the file's other numbers mostly with a point");
}

namespace {

// Plain cells, [+-] digits [. digits] with no mark that may be either,
// short enough for a double: read at once, as readMarks() would read them.
// `signs`: a sign may lead.
template <std::size_t N> std::optional<std::string_view> plainCell(QStringView text, char (&buffer)[N], bool signs)
{
    if (text.size() >= qsizetype(N))
        return std::nullopt;
    qsizetype n = 0, digits = 0, point = -1;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            ++digits;
        else if (u == u'.' && point < 0 && digits > 0)
            point = n;
        else if (!(signs && (u == u'-' || u == u'+') && n == 0))
            return std::nullopt;
        buffer[n++] = char(u);
    }
    if (digits == 0 || point == n - 1)
        return std::nullopt;
    // "1.250": the point may as well group thousands.
    const qsizetype lead = n > 0 && (buffer[0] == '-' || buffer[0] == '+') ? 1 : 0;
    if (point >= 0 && n - point - 1 == 3 && point - lead >= 1 && point - lead <= 3 && buffer[lead] != '0')
        return std::nullopt;
    return std::string_view(buffer, std::size_t(n));
}

// The decimal mark a plain cell shows: the point it holds, if any.
DecimalMark pointOf(std::string_view plain)
{
    return plain.find('.') != std::string_view::npos ? DecimalMark::point : DecimalMark::unknown;
}

} // namespace

std::optional<CsvNumber> CsvCells::readNumberCell(QStringView text, const NumberConvention &convention)
{
    QStringView number = trimmedHorizontally(text);
    char buffer[16];
    if (const std::optional<std::string_view> plain = plainCell(number, buffer, false)) {
        double value = 0;
        const auto res = std::from_chars(plain->data(), plain->data() + plain->size(), value);
        if (res.ec == std::errc() && res.ptr == plain->data() + plain->size())
            return CsvNumber{value, std::nullopt, isLessCommon(pointOf(*plain), convention)};
    }
    QStringView sign;
    if (number.startsWith(u'-') || number.startsWith(u'+')) {
        sign = number.first(1);
        number = number.sliced(1);
    }
    std::optional<MarkedDigits> digits = readMarks(sign, number);
    if (!digits)
        return std::nullopt;
    const DecimalMark shown = digits->shown.mark;
    std::string other;
    const std::optional<double> value = doubleOf(chosenReading(*digits, convention, false, &other));
    if (!value)
        return std::nullopt;
    CsvNumber out;
    out.value = *value;
    if (!other.empty())
        out.other = doubleOf(other);
    out.lessCommonMark = isLessCommon(shown, convention);
    return out;
}

std::optional<CsvAmount> CsvCells::readAmountCell(QStringView text, QStringView rowCurrency,
                                                  const NumberConvention &convention)
{
    CsvAmount out;
    const QStringView trimmed = trimmedHorizontally(text);
    char buffer[32];
    if (const std::optional<std::string_view> plain = plainCell(trimmed, buffer, true)) {
        if (std::optional<Decimal> value = Decimal::parse(*plain)) {
            out.value = *value;
            out.lessCommonMark = isLessCommon(pointOf(*plain), convention);
            return out;
        }
    }
    const std::optional<MarkedAmount> marked = splitCurrencyMark(trimmed);
    if (!marked)
        return std::nullopt;
    if (marked->mark)
        out.currency = currencyOf(*marked->mark, rowCurrency, &out.namesSeveral);
    std::optional<MarkedDigits> digits = readMarks(marked->sign, marked->number);
    if (!digits)
        return std::nullopt;
    const DecimalMark shown = digits->shown.mark;
    const bool groupsOnly = digits->shown.either != DecimalMark::unknown
                            && withoutFractions(marked->mark ? QStringView(out.currency) : rowCurrency);
    std::string other;
    const std::optional<Decimal> value = amountOf(chosenReading(*digits, convention, groupsOnly, &other));
    if (!value)
        return std::nullopt;
    out.value = *value;
    if (!other.empty())
        out.other = amountOf(other);
    out.lessCommonMark = isLessCommon(shown, convention);
    return out;
}

DecimalMarkShown CsvCells::decimalMarkShown(QStringView text)
{
    const QStringView trimmed = trimmedHorizontally(text);
    char buffer[32];
    if (const std::optional<std::string_view> plain = plainCell(trimmed, buffer, true)) {
        // Digits and at most one point, not one that may be either.
        DecimalMarkShown out;
        out.mark = pointOf(*plain);
        return out;
    }
    const std::optional<MarkedAmount> marked = splitCurrencyMark(trimmed);
    if (!marked)
        return {};
    const std::optional<MarkedDigits> digits = readMarks(marked->sign, marked->number);
    if (!digits || !doubleOf(digits->plain))
        return {};
    // "¥10,000": in a currency without fractions the mark groups thousands.
    if (digits->shown.either != DecimalMark::unknown && marked->mark && withoutFractions(currencyOf(*marked->mark, {})))
        return {};
    return digits->shown;
}

CsvCurrency CsvCells::readCurrencyCell(QStringView text)
{
    CsvCurrency out;
    const QStringView trimmed = trimmedHorizontally(text, LineBreaks::trim);
    if (isKnownCurrencyCode(trimmed)) { // most cells: no sign to look up
        // Most files name one currency or two: the code before is shared.
        thread_local QString before;
        if (before.compare(trimmed, Qt::CaseInsensitive) != 0)
            before = trimmed.toString().toUpper();
        out.code = before;
    }
    else if (const std::optional<CurrencyMark> mark = CurrencyMark::of(trimmed))
        out.code = currencyOf(*mark, {}, &out.namesSeveral);
    return out;
}

namespace {

// [+-] digits as a whole, within 64 bits.
std::optional<qint64> wholeOf(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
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

} // namespace

std::optional<qint64> CsvCells::readWholeNumber(QStringView text)
{
    const auto s = asciiOf(text);
    return s ? wholeOf(*s) : std::nullopt;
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

} // namespace

std::optional<CsvMileage> CsvCells::readMileageCell(QStringView text, MileageUnit unit,
                                                    const NumberConvention &convention, QString *otherUnit)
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
    std::optional<MarkedDigits> digits = readMarks(sign, t);
    if (!digits)
        return std::nullopt;
    CsvMileage out;
    std::string_view whole = digits->plain;
    if (const DecimalMark either = digits->shown.either; either != DecimalMark::unknown) {
        // A mark followed by three digits groups thousands; where the file
        // shows it as its decimal mark, the cell reads two ways.
        whole = digits->grouped;
        if (convention.shows(either))
            out.other = amountOf(digits->plain);
    } else if (whole.find_first_of(".eE") != std::string_view::npos) {
        return std::nullopt; // a decimal number is no mileage
    }
    const std::optional<qint64> value = wholeOf(whole);
    if (!value)
        return std::nullopt;
    out.value = *value;
    return out;
}

namespace {

// A date as written: "yyyy-M-d" (year first) or "a/b/yyyy" (year last,
// day and month in either order), its parts not checked yet.
struct WrittenDate {
    bool yearFirst = false;
    int year = 0, first = 0, second = 0; // year last: a, b; year first: month, day
};

std::optional<WrittenDate> writtenDate(QStringView text)
{
    const auto expect = [&text](qsizetype &i, char16_t sep) {
        if (i < text.size() && text[i] == sep) {
            ++i;
            return true;
        }
        return false;
    };
    qsizetype i = 0;
    if (const auto y = digitsAt(text, i, 4, 4); y && expect(i, u'-')) {
        const auto m = digitsAt(text, i, 1, 2);
        if (m && expect(i, u'-')) {
            const auto d = digitsAt(text, i, 1, 2);
            if (d && i == text.size())
                return WrittenDate{true, *y, *m, *d};
        }
        return std::nullopt;
    }
    i = 0;
    const auto a = digitsAt(text, i, 1, 2);
    if (a && expect(i, u'/')) {
        const auto b = digitsAt(text, i, 1, 2);
        if (b && expect(i, u'/')) {
            const auto y = digitsAt(text, i, 4, 4);
            if (y && i == text.size())
                return WrittenDate{false, *y, *a, *b};
        }
    }
    return std::nullopt;
}

// A cell's date as written, white space at its ends aside (most cells have
// none).
std::optional<WrittenDate> writtenDateCell(QStringView cell)
{
    if (!cell.isEmpty() && (isHorizontalSpace(cell.front()) || isHorizontalSpace(cell.back())))
        cell = trimmedHorizontally(cell);
    return writtenDate(cell);
}

// Which ways a written date makes a calendar day, whatever its year: day
// first and month first (both or neither for a date written year first).
struct DayReadings {
    bool dayFirst = false, monthFirst = false;
};

DayReadings readingsOf(const WrittenDate &w)
{
    if (w.yearFirst) {
        const bool valid = QDate::isValid(w.year, w.first, w.second);
        return {valid, valid};
    }
    return {QDate::isValid(w.year, w.second, w.first), QDate::isValid(w.year, w.first, w.second)};
}

QDate dayFirstOf(const WrittenDate &w)
{
    return w.yearFirst ? QDate(w.year, w.first, w.second) : QDate(w.year, w.second, w.first);
}
QDate monthFirstOf(const WrittenDate &w) { return QDate(w.year, w.first, w.second); }

// The calendar day of "yyyy-MM-dd" or "dd/MM/yyyy", whatever its year.
std::optional<QDate> calendarDay(QStringView text)
{
    const std::optional<WrittenDate> w = writtenDate(text);
    return w && readingsOf(*w).dayFirst ? std::optional(dayFirstOf(*w)) : std::nullopt;
}

} // namespace

void CsvCells::DateSurvey::see(QStringView cell)
{
    const std::optional<WrittenDate> w = writtenDateCell(cell);
    if (!w)
        return;
    const DayReadings r = readingsOf(*w);
    if (w->yearFirst)
        m_yearFirst += r.dayFirst ? 1 : 0;
    else if (r.dayFirst && !r.monthFirst)
        ++m_dayFirst;
    else if (r.monthFirst && !r.dayFirst)
        ++m_monthFirst;
}

DateConvention CsvCells::DateSurvey::convention() const
{
    DateConvention out;
    out.both = m_dayFirst > 0 && m_monthFirst > 0;
    if (m_dayFirst > 0 || m_monthFirst > 0)
        out.order = m_dayFirst >= m_monthFirst ? DateOrder::dayFirst : DateOrder::monthFirst;
    else if (m_yearFirst > 0)
        out.order = DateOrder::yearFirst;
    return out;
}

std::optional<CsvDay> CsvCells::readDayCell(QStringView text, const DateConvention &convention)
{
    const std::optional<WrittenDate> w = writtenDateCell(text);
    if (!w || !isAcceptedYear(w->year))
        return std::nullopt;
    const DayReadings r = readingsOf(*w);
    if (!r.dayFirst && !r.monthFirst)
        return std::nullopt;
    if (!r.dayFirst || !r.monthFirst || w->yearFirst || w->first == w->second)
        return CsvDay{r.dayFirst ? dayFirstOf(*w) : monthFirstOf(*w), std::nullopt};
    const bool monthFirst = convention.order == DateOrder::monthFirst;
    CsvDay out{monthFirst ? monthFirstOf(*w) : dayFirstOf(*w), std::nullopt};
    if (!convention.decides())
        out.other = monthFirst ? dayFirstOf(*w) : monthFirstOf(*w);
    return out;
}

QString CsvCells::dayCellProblem(QStringView text)
{
    const std::optional<WrittenDate> w = writtenDateCell(text);
    const DayReadings r = w ? readingsOf(*w) : DayReadings();
    if (!r.dayFirst && !r.monthFirst)
        return QStringLiteral("is in none of yyyy-MM-dd, dd/MM/yyyy and MM/dd/yyyy");
    if (!isAcceptedYear(w->year))
        return QStringLiteral("is not from ") + acceptedYearsText();
    return QString();
}

QString CsvCells::whyDatesTwoWays(const DateConvention &convention)
{
    if (convention.both)
        return QStringLiteral("the file writes dates both day first and month first");
    return QStringLiteral("the file's other dates do not show which");
}

std::optional<QDate> CsvCells::readDay(QStringView text)
{
    const std::optional<QDate> day = calendarDay(text);
    return day && isAcceptedYear(day->year()) ? day : std::nullopt;
}

QString CsvCells::dayProblem(QStringView text)
{
    if (const std::optional<QDate> day = calendarDay(text)) {
        if (!isAcceptedYear(day->year()))
            return QStringLiteral("is not from ") + acceptedYearsText();
        if (Clock::fromLocal(*day, QTime(0, 0)).kind == Clock::LocalMoment::Kind::daySkipped)
            return skippedDayProblem();
        return QString();
    }
    return QStringLiteral("is in neither yyyy-MM-dd nor dd/MM/yyyy");
}

QString CsvCells::skippedDayProblem()
{
    return QStringLiteral("is a day the clocks skipped in ") + QString::fromUtf8(Clock::timeZone().id());
}

std::optional<QDateTime> CsvCells::dayStart(QDate day)
{
    // The start of the local calendar day, worked out on the clock's table
    // (none for a day the zone skipped), as a moment in UTC: a date-time in
    // a zone would cost the time-zone library once per row, and one in UTC
    // is made without an allocation.
    const Clock::LocalMoment start = Clock::fromLocal(day, QTime(0, 0));
    if (!start.valid())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(start.ms, Qt::UTC);
}

std::optional<QDateTime> CsvCells::readDate(QStringView text)
{
    const std::optional<QDate> day = readDay(text);
    return day ? dayStart(*day) : std::nullopt;
}

} // namespace dulvo
