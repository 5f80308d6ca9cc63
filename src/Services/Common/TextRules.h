#pragma once

// The text and number rules every area shares: what counts as white space,
// how typed numbers are read (through the user's locale, exact for amounts,
// never a non-finite value), and the locale-free number texts of files and
// fixed formats ("%.2f", "%lld" written through std::to_chars).

#include "Models/Decimal.h"

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace dulvo {

// A tab or any Unicode space separator (U+0020, U+00A0, U+2009, ...). Line
// breaks are not white space here.
bool isHorizontalSpace(QChar c);

// A line break: LF, VT, FF, CR, NEL, U+2028, U+2029.
bool isLineBreak(QChar c);

// What trimming does with line breaks at the ends: multi-line text (notes,
// descriptions, imported cells) keeps them; a one-line field (a name, a
// search, a wrapped line of a layout) drops them with the white space.
enum class LineBreaks { keep, trim };

// `text` without white space (isHorizontalSpace) at both ends, and without
// line breaks there when `lineBreaks` is LineBreaks::trim. The one trimming
// rule of typed text, imported cells and header names.
QString trimmedHorizontally(const QString &text, LineBreaks lineBreaks = LineBreaks::keep);
// The same trimming of text that does not begin and end with a printable
// ASCII character.
QStringView trimmedEnds(QStringView text, LineBreaks lineBreaks);
inline QStringView trimmedHorizontally(QStringView text, LineBreaks lineBreaks = LineBreaks::keep)
{
    // Most text begins and ends with a printable ASCII character: as it is,
    // here, for it is asked of every cell of an import.
    const auto printable = [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x7F; };
    if (text.isEmpty() || (printable(text.front()) && printable(text.back())))
        return text;
    return trimmedEnds(text, lineBreaks);
}

// Nothing but white space and line breaks.
inline bool isBlank(QStringView text) { return trimmedHorizontally(text, LineBreaks::trim).isEmpty(); }

// How the digits of a whole part may stand in groups: in threes
// ("1,234,567"), or the Indian way as well ("12,34,567": the last three,
// twos before them).
enum class DigitGrouping { threes, indianToo };

// The sizes of a whole part's groups of digits, first to last, and whether
// they group it as numbers are written: one to three digits, then threes;
// the Indian way, one or two digits, then twos, then the last three.
class DigitGroups {
public:
    void add(qsizetype size);
    bool grouped(DigitGrouping grouping) const;

private:
    qsizetype m_count = 0;
    qsizetype m_first = 0, m_between = 0, m_last = 0;
    bool m_uneven = false; // the groups between differ
};

// The whole part of a number grouped by `separator` as `grouping` allows:
// `text`'s digits ("1,234,567" gives "1234567", "1234" stays as it is);
// nothing for a separator anywhere else or any other character.
std::optional<QString> withoutDigitGroups(QStringView text, QChar separator,
                                          DigitGrouping grouping = DigitGrouping::threes);

// How `locale` groups digits: the Indian way too where it writes numbers
// so (en_IN, hi_IN), else in threes.
DigitGrouping digitGrouping(const QLocale &locale);

// Typed numbers, read through `locale` by the one rule of every number field:
// its group separator only between groups of exactly three digits of the
// whole part ("1,234.50", "12,345" in en_GB), or, in a locale that writes
// numbers the Indian way, also as it does ("1,23,456" in en_IN); where the
// locale groups with a space, any space stands for it, and where it groups
// with an apostrophe, either apostrophe ("1'234.50" in de_CH); its decimal
// point and minus sign; ASCII digits only; white space and line breaks at
// the ends are trimmed. Nothing when the text is not a number (letters,
// "1e5", two points, a group separator anywhere else such as "1234,5" or
// "1,5") or out of range. Empty text reads as zero.
std::optional<qint64> parseLocaleInteger(const QString &text, const QLocale &locale);
std::optional<Decimal> parseLocaleDecimal(const QString &text, const QLocale &locale);
// Always finite: a value outside double's range is nothing.
std::optional<double> parseLocaleDouble(const QString &text, const QLocale &locale);

// What a number field accepts as typed text: its fraction digits (-1 for
// any), whether a value below zero is allowed, and its currency (an ISO
// code; an amount field's own), whose sign or code may stand before or
// after the number ("£45.00", "45 €", "-£5", "£-5"; CurrencySigns.h). A
// field without a currency takes no sign.
struct TypedNumberRules {
    int maxFractionDigits = -1;
    bool allowNegative = true;
    QString currency;
};

// Why typed text is refused; `none` when it is accepted.
// `misplacedGroupSeparator`: the locale's group separator where it does not
// part groups of three digits, most likely a decimal mark of another locale.
// `otherCurrency`: a number with the sign or code of another currency than
// the field's ("$5" in a field in euros).
enum class TypedNumberProblem {
    none, notANumber, misplacedGroupSeparator, tooManyFractionDigits, negative, outOfRange, otherCurrency
};

struct TypedNumber {
    TypedNumberProblem problem = TypedNumberProblem::none;
    Decimal value; // exactly what was typed, when accepted
    QString currency; // `otherCurrency`: the one its sign names (CurrencyMark::usual() where it names several)
    bool accepted() const { return problem == TypedNumberProblem::none; }
};

// Typed text read through `locale` (as parseLocaleDecimal) under `rules`.
// Nothing is rounded, completed or cut: "1e5" and "45abc" are no number,
// "45.678" has too many fraction digits for an amount. Empty text is zero.
// The field's own sign alone ("£") is no number; another currency's sign
// is named when what stands beside it is a number or nothing.
TypedNumber readTypedNumber(const QString &text, const QLocale &locale, const TypedNumberRules &rules);

// `value` with exactly `places` fraction digits, grouped and pointed the way
// `locale` writes numbers.
QString formatLocaleDecimal(const Decimal &value, int places, const QLocale &locale);

// Locale-free texts: "%.*f" and "%lld". A non-finite double gives "".
QString formatFixed(double value, int places);
QString formatInteger(qint64 value);
// "%0*lld": at least `minDigits` digits, zeros in front, the sign before them.
QString formatInteger(qint64 value, int minDigits);
// "%.*g": `precision` significant digits, the shorter of fixed and exponent
// form; "inf", "-inf" and "nan" as printf writes them.
QString formatGeneral(double value, int precision);
// The shortest text that reads back as `value` ("%g"-like, '.' as the point).
QString formatShortest(double value);

// A finite double, or nothing.
inline std::optional<double> finiteOrNone(double v)
{
    return (v - v == 0) ? std::optional<double>(v) : std::nullopt;
}

// A double turned into a whole number when it is finite and in range.
std::optional<qint64> checkedInteger(double value);

} // namespace dulvo
