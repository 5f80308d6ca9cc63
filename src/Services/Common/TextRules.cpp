#include "Services/Common/TextRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace dulvo {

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

QStringView trimmedHorizontally(QStringView text, LineBreaks lineBreaks)
{
    // Most text begins and ends with a printable ASCII character: as it is.
    const auto printable = [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x7F; };
    if (text.isEmpty() || (printable(text.front()) && printable(text.back())))
        return text;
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
// line break).
struct CanonicalNumber {
    QString text;
    TypedNumberProblem problem = TypedNumberProblem::none;
};

CanonicalNumber canonicalNumberText(const QString &text, const QLocale &locale, bool allowPoint)
{
    const QString group = locale.groupSeparator();
    const QString point = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    const bool groupIsSpace = group.size() == 1 && isHorizontalSpace(group.front());
    QString s = trimmedHorizontally(text, LineBreaks::trim);
    if (!minus.isEmpty() && minus != QStringLiteral("-"))
        s.replace(minus, QStringLiteral("-"));
    s.replace(QChar(0x2212), QChar(u'-'));

    CanonicalNumber out;
    out.text.reserve(s.size());
    bool misplacedGroup = false;
    bool inFraction = false;
    QString whole; // the whole part's digits, a ',' where a group separator stood
    const auto endWholePart = [&] {
        if (const std::optional<QString> digits = withoutThousandsGroups(whole, u',')) {
            out.text += *digits;
        } else {
            misplacedGroup = true;
            out.text += whole.remove(u',');
        }
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const QStringView rest = QStringView(s).sliced(i);
        if (c.isDigit() && c.unicode() < 128) {
            (inFraction ? out.text : whole) += c;
            continue;
        }
        if (c == u'-' && i == 0) {
            out.text += c;
            continue;
        }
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
        const bool isGroup = (!group.isEmpty() && rest.startsWith(group)) || (groupIsSpace && isHorizontalSpace(c));
        if (isGroup) {
            if (inFraction)
                misplacedGroup = true;
            else
                whole += u',';
            i += (groupIsSpace ? 1 : group.size()) - 1;
            continue;
        }
        out.problem = TypedNumberProblem::notANumber;
        return out;
    }
    if (!inFraction)
        endWholePart();
    const QString &t = out.text;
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
    if (t.startsWith(u'.') || t.startsWith(QStringLiteral("-.")))
        t.insert(t.indexOf(u'.'), u'0');
    if (t.endsWith(u'.'))
        t.chop(1);
    return Decimal::parse(t);
}

} // namespace

std::optional<QString> withoutThousandsGroups(QStringView text, QChar separator)
{
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const qsizetype first = text.indexOf(separator);
    if (first < 0)
        return std::all_of(text.begin(), text.end(), isDigit) ? std::optional<QString>(text.toString()) : std::nullopt;
    if (first < 1 || first > 3 || (text.size() - first) % 4 != 0)
        return std::nullopt;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool separatorHere = i >= first && (i - first) % 4 == 0;
        if (separatorHere ? text[i] != separator : !isDigit(text[i]))
            return std::nullopt;
        if (!separatorHere)
            out.append(text[i]);
    }
    return out;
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
    const QByteArray bytes = s->toLatin1();
    double v = 0;
    const auto res = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), v);
    if (res.ec != std::errc() || res.ptr != bytes.constData() + bytes.size())
        return std::nullopt;
    return finiteOrNone(v);
}

QString withoutLeadingSymbol(const QString &text, const QStringList &symbols)
{
    const QString trimmed = trimmedHorizontally(text, LineBreaks::trim);
    QString sign;
    QStringView rest(trimmed);
    if (rest.startsWith(u'-') || rest.startsWith(QChar(0x2212))) {
        sign = QStringLiteral("-");
        rest = trimmedHorizontally(rest.sliced(1));
    }
    for (const QString &symbol : symbols) {
        if (!symbol.isEmpty() && rest.startsWith(symbol, Qt::CaseInsensitive))
            return sign + trimmedHorizontally(rest.sliced(symbol.size())).toString();
    }
    return text;
}

TypedNumber readTypedNumber(const QString &text, const QLocale &locale, const TypedNumberRules &rules)
{
    TypedNumber out;
    const QString bare = withoutLeadingSymbol(text, rules.leadingSymbols);
    // A symbol alone is no number; the sign of "-£5" is read with the digits.
    if (bare != text && isBlank(QString(bare).remove(u'-'))) {
        out.problem = TypedNumberProblem::notANumber;
        return out;
    }
    const CanonicalNumber canonicalNumber = canonicalNumberText(bare, locale, true);
    if (canonicalNumber.problem != TypedNumberProblem::none) {
        out.problem = canonicalNumber.problem;
        return out;
    }
    const QString *canonical = &canonicalNumber.text;
    const qsizetype dot = canonical->indexOf(u'.');
    const qsizetype fraction = dot < 0 ? 0 : canonical->size() - dot - 1;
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
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, places);
    if (res.ec != std::errc())
        return {};
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

QString formatInteger(qint64 value)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

QString formatInteger(qint64 value, int minDigits)
{
    QString digits = formatInteger(value);
    const bool negative = value < 0;
    const int have = int(digits.size()) - (negative ? 1 : 0);
    if (have < minDigits)
        digits.insert(negative ? 1 : 0, QString(minDigits - have, u'0'));
    return digits;
}

QString formatGeneral(double value, int precision)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    if (res.ec != std::errc())
        return {};
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

QString formatShortest(double value)
{
    if (!std::isfinite(value))
        return {};
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

std::optional<qint64> checkedInteger(double value)
{
    // 2^63 is exact as a double; anything at or beyond it does not fit.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(value);
}

} // namespace dulvo
