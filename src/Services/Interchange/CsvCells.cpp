#include "Services/Interchange/CsvCells.h"

#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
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

std::optional<double> CsvCells::readNumberText(QStringView text)
{
    const auto s = asciiOf(text, false);
    return s ? doubleOf(*s) : std::nullopt;
}

std::optional<Decimal> CsvCells::readAmountText(QStringView text)
{
    const auto s = asciiOf(text, false);
    return s ? amountOf(*s) : std::nullopt;
}

std::optional<double> CsvCells::readNumber(QStringView text)
{
    const auto s = asciiOf(text, true);
    return s ? doubleOf(*s) : std::nullopt;
}

std::optional<Decimal> CsvCells::readAmount(QStringView text)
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

std::optional<CsvNumber> CsvCells::readNumberCell(QStringView text, DecimalMark mark)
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

std::optional<CsvAmount> CsvCells::readAmountCell(QStringView text, QStringView rowCurrency, DecimalMark mark)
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

DecimalMarkShown CsvCells::decimalMarkShown(QStringView text)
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

bool CsvCells::isCurrencyCodeCell(QStringView text)
{
    return text.size() == 3 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
           });
}

std::optional<qint64> CsvCells::readWholeNumber(QStringView text)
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

std::optional<qint64> CsvCells::readMileageCell(QStringView text, MileageUnit unit, QString *otherUnit)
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

std::optional<QDateTime> CsvCells::readDate(QStringView text)
{
    const std::optional<QDate> day = readDay(text);
    if (!day)
        return std::nullopt;
    // The start of the local calendar day, worked out on the clock's table
    // (none for a day the zone skipped), as a moment in UTC: a date-time in
    // a zone would cost the time-zone library once per row, and one in UTC
    // is made without an allocation.
    const Clock::LocalMoment start = Clock::fromLocal(*day, QTime(0, 0));
    if (!start.valid())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(start.ms, Qt::UTC);
}

} // namespace dulvo
