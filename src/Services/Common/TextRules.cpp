/*
 * Turns typed text into numbers by a locale's rules, and numbers back into text. Reading goes
 * through canonicalNumberText(), which yields plain ASCII digits with '-' and '.' or names a
 * problem; the integer, Decimal and double readers then differ only in how they convert that text.
 * readTypedNumber() first takes a currency mark off and afterwards applies the rules of a field.
 * Digit groups are checked by their sizes alone, collected from left to right in DigitGroups.
 */
#include "Services/Common/TextRules.h"

#include "Services/Common/CurrencySigns.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace dulvo {

// Beyond ASCII this takes in the no-break space U+00A0 and the narrow one U+202F, which some
// locales group digits with. The tab is named because Unicode classes it as a control character,
// not a space separator.
bool isHorizontalSpace(QChar c)
{
    // Of ASCII only the space is a space separator: most text is answered
    // without looking the character up.
    if (c.unicode() < 0x80)
        return c == u' ' || c == u'\t';
    return c.category() == QChar::Separator_Space;
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// The result is a view into `text` and lives no longer than it. For text that is blank throughout,
// the first loop runs to the end, the second does nothing and the view is empty.
QStringView trimmedEnds(QStringView text, LineBreaks lineBreaks)
{
    const auto trims = [lineBreaks](QChar c) {
        return isHorizontalSpace(c) || (lineBreaks == LineBreaks::trim && isLineBreak(c));
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trims(text.at(begin)))
        ++begin;
    while (end > begin && trims(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

QString trimmedHorizontally(const QString &text, LineBreaks lineBreaks)
{
    const QStringView trimmed = trimmedHorizontally(QStringView(text), lineBreaks);
    // Trimming can only shorten, so equal sizes mean nothing was cut and the string is returned
    // without building a new one.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

namespace {

// Typed text made plain: the locale's group separators taken out where they
// stand between groups of three digits of the whole part, its decimal point
// made '.', its minus sign made '-'. A group separator anywhere else (a
// decimal comma typed in en_GB: "1234,5", "1,5") is refused, never taken out;
// so is any character that is neither a digit nor one of those. Where the
// locale groups with a space, any space may stand for it. White space and
// line breaks at the ends go (a spreadsheet cell pasted comes with its
// line break). Where the locale groups with an apostrophe (de_CH: ’), either
// apostrophe may stand for it.
struct CanonicalNumber {
    QString text;
    TypedNumberProblem problem = TypedNumberProblem::none;
};

// Collects the digits of the whole part in `whole` and checks their grouping once that part ends.
// In en_GB "1,234.5" gives the groups 1 and 3 and becomes "1234.5", while "1,5" ends in a group of
// one digit and is a misplaced separator. Empty or blank text gives empty text and no problem; the
// callers read it as zero.
CanonicalNumber canonicalNumberText(const QString &text, const QLocale &locale, bool allowPoint)
{
    const QString group = locale.groupSeparator();
    const QString point = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    const bool groupIsSpace = group.size() == 1 && isHorizontalSpace(group.front());
    const auto isApostrophe = [](QChar c) { return c == u'\'' || c == QChar(0x2019); };
    const bool groupIsApostrophe = group.size() == 1 && isApostrophe(group.front());
    QString s = trimmedHorizontally(text, LineBreaks::trim);
    if (!minus.isEmpty() && minus != QStringLiteral("-"))
        s.replace(minus, QStringLiteral("-"));
    // The Unicode minus U+2212 is taken in every locale, so the loop below has a single sign to
    // look for.
    s.replace(QChar(0x2212), QChar(u'-'));

    CanonicalNumber out;
    out.text.reserve(s.size());
    bool misplacedGroup = false;
    bool inFraction = false;
    QString whole; // the whole part's digits, a ',' where a group separator stood
    const DigitGrouping grouping = digitGrouping(locale);
    // Runs once for each number read to its end: at the decimal point, or after the loop when
    // there is none.
    const auto endWholePart = [&] {
        if (const std::optional<QString> digits = withoutDigitGroups(whole, u',', grouping)) {
            out.text += *digits;
        } else {
            misplacedGroup = true;
            out.text += whole.remove(u',');
        }
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const QStringView rest = QStringView(s).sliced(i);
        // Digits of other scripts fail the second test and end as notANumber, since the
        // conversions later on read ASCII only.
        if (c.isDigit() && c.unicode() < 128) {
            (inFraction ? out.text : whole) += c;
            continue;
        }
        if (c == u'-' && i == 0) {
            out.text += c;
            continue;
        }
        // With allowPoint false the decimal point gets no treatment of its own, so
        // parseLocaleInteger() refuses "12.0" in en_GB.
        if (allowPoint && !point.isEmpty() && rest.startsWith(point)) {
            if (inFraction) {
                out.problem = TypedNumberProblem::notANumber;
                return out;
            }
            endWholePart();
            inFraction = true;
            out.text += u'.';
            i += point.size() - 1;
            continue;
        }
        const bool isGroup = (!group.isEmpty() && rest.startsWith(group)) || (groupIsSpace && isHorizontalSpace(c))
                             || (groupIsApostrophe && isApostrophe(c));
        if (isGroup) {
            // A misplaced separator is only noted here, because a character further on may still
            // make the text no number at all, and that problem goes first.
            if (inFraction)
                misplacedGroup = true;
            else
                whole += u',';
            // The loop itself steps over one more character, hence the - 1. A space or an
            // apostrophe standing in for the separator is a single character.
            i += (groupIsSpace || groupIsApostrophe ? 1 : group.size()) - 1;
            continue;
        }
        out.problem = TypedNumberProblem::notANumber;
        return out;
    }
    if (!inFraction)
        endWholePart();
    const QString &t = out.text;
    // A sign or a point without digits is no number. The last case is text made of separators
    // alone, such as ",".
    if (t == QStringLiteral("-") || t == QStringLiteral(".") || t == QStringLiteral("-.")
        || (t.isEmpty() && !s.isEmpty())) {
        out.problem = TypedNumberProblem::notANumber;
        return out;
    }
    if (misplacedGroup)
        out.problem = TypedNumberProblem::misplacedGroupSeparator;
    return out;
}

// A canonical number ("-1234.5", ".5", "12.") as a Decimal.
std::optional<Decimal> decimalOf(const QString &canonical)
{
    if (canonical.isEmpty())
        return Decimal();
    QString t = canonical;
    // Puts a digit on both sides of the point before parsing: "-.5" becomes "-0.5" and "12."
    // becomes "12".
    if (t.startsWith(u'.') || t.startsWith(QStringLiteral("-.")))
        t.insert(t.indexOf(u'.'), u'0');
    if (t.endsWith(u'.'))
        t.chop(1);
    return Decimal::parse(t);
}

} // namespace

// Takes the group sizes from left to right and keeps just the first, the last and the size shared
// by those between. Sizes 2, 2, 3 ("12,34,567") leave first 2, between 2, last 3. Sizes 1, 2, 3, 3
// set m_uneven at the fourth call, as the between size 2 meets a 3.
void DigitGroups::add(qsizetype size)
{
    if (m_count == 0) {
        m_first = size;
    } else {
        if (m_count >= 2) {
            // The last so far stands between the first and this one.
            m_uneven = m_uneven || (m_between > 0 && m_between != m_last);
            m_between = m_last;
        }
        m_last = size;
    }
    ++m_count;
}

// A lone group may have any length, as in "1234567". With separators the last group must have
// three digits and the first may not be longer than a full group: "1234,567" is refused. Groups of
// two between, as in "1,00,000", pass only with indianToo, which accepts threes as well.
bool DigitGroups::grouped(DigitGrouping grouping) const
{
    if (m_count <= 1)
        return m_count == 1; // no separator
    if (m_last != 3 || m_uneven)
        return false;
    if (m_count == 2 || m_between == 3)
        return m_first <= 3;
    return grouping == DigitGrouping::indianToo && m_between == 2 && m_first <= 2;
}

// Gives the digits without separators, or nothing when the text is not grouped properly. A
// separator at the start, at the end or next to another leaves a group of size 0 and is refused.
// Empty text is valid and stays empty, which lets ".5" through with no whole part.
std::optional<QString> withoutDigitGroups(QStringView text, QChar separator, DigitGrouping grouping)
{
    QString out;
    out.reserve(text.size());
    DigitGroups groups;
    qsizetype size = 0;
    for (const QChar c : text) {
        if (c == separator) {
            if (size == 0)
                return std::nullopt;
            groups.add(size);
            size = 0;
        } else if (c >= u'0' && c <= u'9') {
            out.append(c);
            ++size;
        } else {
            return std::nullopt;
        }
    }
    if (text.isEmpty())
        return out;
    if (size == 0)
        return std::nullopt;
    groups.add(size);
    return groups.grouped(grouping) ? std::optional<QString>(out) : std::nullopt;
}

// Asks the locale to write 100000 and looks whether it comes out in the form "1,00,000". A locale
// set to omit separators writes "100000" and so counts as threes.
DigitGrouping digitGrouping(const QLocale &locale)
{
    const QString group = locale.groupSeparator();
    const QString lakh = QStringLiteral("1") + group + QStringLiteral("00") + group + QStringLiteral("000");
    return !group.isEmpty() && locale.toString(qlonglong(100000)) == lakh ? DigitGrouping::indianToo
                                                                         : DigitGrouping::threes;
}

std::optional<qint64> parseLocaleInteger(const QString &text, const QLocale &locale)
{
    const CanonicalNumber c = canonicalNumberText(text, locale, false);
    if (c.problem != TypedNumberProblem::none)
        return std::nullopt;
    const QString *s = &c.text;
    if (s->isEmpty())
        return qint64(0);
    bool ok = false;
    const qint64 v = s->toLongLong(&ok); // range-checked
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<Decimal> parseLocaleDecimal(const QString &text, const QLocale &locale)
{
    const CanonicalNumber c = canonicalNumberText(text, locale, true);
    if (c.problem != TypedNumberProblem::none)
        return std::nullopt;
    return decimalOf(c.text);
}

std::optional<double> parseLocaleDouble(const QString &text, const QLocale &locale)
{
    const CanonicalNumber c = canonicalNumberText(text, locale, true);
    if (c.problem != TypedNumberProblem::none)
        return std::nullopt;
    const QString *s = &c.text;
    if (s->isEmpty())
        return 0.0;
    // The canonical text is pure ASCII, so nothing is lost here. from_chars ignores the program's
    // locale and expects '.', and it must use up every character for the number to count.
    const QByteArray bytes = s->toLatin1();
    double v = 0;
    const auto res = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), v);
    if (res.ec != std::errc() || res.ptr != bytes.constData() + bytes.size())
        return std::nullopt;
    return finiteOrNone(v);
}

// Reports one problem at most, the first in the order tested below; a value is set only when there
// is none.
TypedNumber readTypedNumber(const QString &text, const QLocale &locale, const TypedNumberRules &rules)
{
    TypedNumber out;
    // A currency's sign or code beside the number; a field without a
    // currency takes none.
    QString bare = text;
    QString otherCurrency;
    if (const std::optional<MarkedAmount> marked = splitCurrencyMark(text); marked && marked->mark) {
        // The mark is read in the light of the field's own currency. If that gives another code,
        // the text is refused further down, under the code found or, failing that, the mark's
        // usual one.
        const QString code = marked->mark->in(rules.currency);
        if (code.compare(rules.currency, Qt::CaseInsensitive) != 0)
            otherCurrency = code.isEmpty() ? marked->mark->usual() : code;
        // Its own sign alone is no number; another's is named.
        if (rules.currency.isEmpty() || (marked->number.isEmpty() && otherCurrency.isEmpty())) {
            out.problem = TypedNumberProblem::notANumber;
            return out;
        }
        bare = marked->sign.toString() + marked->number.toString();
    }
    const CanonicalNumber canonicalNumber = canonicalNumberText(bare, locale, true);
    // Another currency outranks a misplaced separator but not text that is no number. A foreign
    // mark standing alone leaves an empty number, which has no problem, so the currency is named.
    if (!otherCurrency.isEmpty() && canonicalNumber.problem != TypedNumberProblem::notANumber) {
        out.problem = TypedNumberProblem::otherCurrency;
        out.currency = otherCurrency;
        return out;
    }
    if (canonicalNumber.problem != TypedNumberProblem::none) {
        out.problem = canonicalNumber.problem;
        return out;
    }
    const QString *canonical = &canonicalNumber.text;
    const qsizetype dot = canonical->indexOf(u'.');
    const qsizetype fraction = dot < 0 ? 0 : canonical->size() - dot - 1;
    // The text is well formed by now, so a failed conversion is reported as out of range. Fraction
    // digits are counted as typed: "1.250" has three. A negative maxFractionDigits sets no limit.
    const auto value = decimalOf(*canonical);
    if (!value)
        out.problem = TypedNumberProblem::outOfRange;
    else if (rules.maxFractionDigits >= 0 && fraction > rules.maxFractionDigits)
        out.problem = TypedNumberProblem::tooManyFractionDigits;
    else if (!rules.allowNegative && value->isNegative())
        out.problem = TypedNumberProblem::negative;
    else
        out.value = *value;
    return out;
}

QString formatLocaleDecimal(const Decimal &value, int places, const QLocale &locale)
{
    const QString plain = QString::fromStdString(value.toFixedString(places));
    const bool negative = plain.startsWith(u'-');
    const QString body = negative ? plain.mid(1) : plain;
    const qsizetype dot = body.indexOf(u'.');
    const QString whole = dot < 0 ? body : body.left(dot);
    const QString fraction = dot < 0 ? QString() : body.mid(dot + 1);
    // Group the whole part from the right, three digits at a time (the
    // grouping of the locales the application offers).
    QString grouped;
    const QString group = locale.numberOptions() & QLocale::OmitGroupSeparator
                              ? QString()
                              : locale.groupSeparator();
    // A separator goes in wherever the digits still to come are a multiple of three: "1234567"
    // gets one before the 2 and one before the 5. The test i > 0 keeps "123456" from starting with
    // one.
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += group;
        grouped += whole[i];
    }
    QString out = negative ? locale.negativeSign() + grouped : grouped;
    if (!fraction.isEmpty())
        out += locale.decimalPoint() + fraction;
    return out;
}

QString formatFixed(double value, int places)
{
    if (!std::isfinite(value))
        return {};
    // The largest double has 309 digits before the point, so with sign and point 89 places still
    // fit. If the buffer is too small the result is an empty string.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, places);
    if (res.ec != std::errc())
        return {};
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

QString formatInteger(qint64 value)
{
    // A qint64 takes 20 characters at most, sign included, so this conversion cannot fail.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

// The sign does not count towards minDigits and stays in front of the zeros: -5 with two digits is
// "-05". Longer numbers are not cut.
QString formatInteger(qint64 value, int minDigits)
{
    QString digits = formatInteger(value);
    const bool negative = value < 0;
    const int have = int(digits.size()) - (negative ? 1 : 0);
    if (have < minDigits)
        digits.insert(negative ? 1 : 0, QString(minDigits - have, u'0'));
    return digits;
}

// Works like printf's %g, where precision counts significant digits: with 6, 1234.5 stays "1234.5"
// and 1234567 becomes "1.23457e+06".
QString formatGeneral(double value, int precision)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    if (res.ec != std::errc())
        return {};
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

// Writes the fewest digits that read back as the same double, so 0.1 is "0.1". Large values may
// come with an exponent, as in "1e+20".
QString formatShortest(double value)
{
    if (!std::isfinite(value))
        return {};
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

// The fraction is cut towards zero: 2.9 gives 2 and -2.9 gives -2. The lower bound itself is
// accepted, as -2^63 is the smallest qint64. The range test must come before the cast, which is
// undefined for values that do not fit.
std::optional<qint64> checkedInteger(double value)
{
    // 2^63 is exact as a double; anything at or beyond it does not fit.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(value);
}

} // namespace dulvo
