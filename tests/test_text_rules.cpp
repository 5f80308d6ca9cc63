// The shared text and number rules: one trimming rule, typed numbers read
// through the locale (never a non-finite value), locale-free number texts.

#include "Services/Common/TextRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace dulvo {
namespace {

// The cases depend on how these locales write numbers: gb groups with a comma and has a decimal
// point, it swaps the two, fr groups with a space, in uses the Indian grouping and ch an
// apostrophe. The tables below hold pointers to them, so they live at namespace scope and outlast
// the tests.
const QLocale gb(QStringLiteral("en_GB"));
const QLocale it(QStringLiteral("it_IT"));
const QLocale fr(QStringLiteral("fr_FR"));
const QLocale in(QStringLiteral("en_IN"));
const QLocale ch(QStringLiteral("de_CH"));

TEST(TextRulesTrimming, HorizontalSpaceAtBothEndsGoesLineBreaksStay)
{
    struct Case {
        QString in;
        QString out;
    };
    // Trimming stops at the first character that is not horizontal space, and by default a line
    // break is one. So "\nOil \n" comes back unchanged: the space before the last break is not at
    // an end. " \nOil\n " loses just its outer spaces.
    const Case cases[] = {
        {QStringLiteral("  Mazda  "), QStringLiteral("Mazda")},
        {QStringLiteral("\tMazda\t"), QStringLiteral("Mazda")},
        {QString(QChar(0x00A0)) + QStringLiteral("Mazda") + QChar(0x00A0), QStringLiteral("Mazda")},
        {QString(QChar(0x2009)) + QStringLiteral("MX 5") + QChar(0x3000), QStringLiteral("MX 5")},
        {QStringLiteral("Oil\nchange"), QStringLiteral("Oil\nchange")},
        {QStringLiteral("\nOil \n"), QStringLiteral("\nOil \n")},
        {QStringLiteral(" \nOil\n "), QStringLiteral("\nOil\n")},
        {QStringLiteral("a  b"), QStringLiteral("a  b")},
        {QStringLiteral(" \t "), QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(trimmedHorizontally(c.in), c.out) << c.in.toStdString();
        // The same table goes through an explicit view, so a string and a view must trim alike.
        EXPECT_EQ(trimmedHorizontally(QStringView(c.in)), c.out) << c.in.toStdString();
    }
    // A one-line field drops line breaks at the ends too (a pasted "Focus\n").
    EXPECT_EQ(trimmedHorizontally(QStringLiteral(" \nFocus\r\n\t"), LineBreaks::trim),
              QStringLiteral("Focus"));
    // LineBreaks::trim reaches the ends only; a break between two letters stays.
    EXPECT_EQ(trimmedHorizontally(QStringLiteral("a\nb"), LineBreaks::trim), QStringLiteral("a\nb"));
    // U+2028, the Unicode line separator, counts as a line break here, beside \n and \r.
    EXPECT_EQ(trimmedHorizontally(QString(QChar(0x2028)) + QStringLiteral("x"), LineBreaks::trim),
              QStringLiteral("x"));

    // Blank is wider than horizontal space: a text of nothing but line breaks is blank, while '\r'
    // alone is refused by isHorizontalSpace below.
    EXPECT_TRUE(isBlank(QString(QChar(0x00A0)) + QStringLiteral("\t ")));
    EXPECT_TRUE(isBlank(QStringLiteral("\n \r\n")));
    EXPECT_FALSE(isBlank(QStringLiteral(" x ")));
    EXPECT_TRUE(isHorizontalSpace(QChar(0x202F)));
    EXPECT_FALSE(isHorizontalSpace(QChar(u'\r')));
    EXPECT_FALSE(isHorizontalSpace(QChar(0x200B))); // zero width space is a format character
}

TEST(TextRulesNumbers, TypedNumbersReadThroughTheLocale)
{
    // One typed text and what each of the three parsers must make of it. An empty optional means
    // the parser refuses the text; it does not stand for zero.
    struct Case {
        const char *text;
        const QLocale *locale;
        std::optional<qint64> integer;
        std::optional<const char *> decimal;
        std::optional<double> real;
    };
    const std::optional<qint64> noInt;
    const std::optional<const char *> noDec;
    const std::optional<double> noReal;
    // Empty text reads as 0 in each parser, while a lone "-" or "." is refused. "12.5" has no
    // integer reading, as nothing is rounded. Twenty nines exceed the qint64 maximum of
    // 9223372036854775807, so the integer is refused, the decimal keeps the digits and the double
    // rounds to 1e20. "1.5" in it_IT is refused because the point groups there and one digit
    // follows it.
    const Case cases[] = {
        {"45,200", &gb, 45200, "45200", 45200.0},
        {"45.200", &it, 45200, "45200", 45200.0},
        {"12.5", &gb, noInt, "12.5", 12.5},
        {"12,5", &it, noInt, "12.5", 12.5},
        {"1,234.56", &gb, noInt, "1234.56", 1234.56},
        {"1.234,56", &it, noInt, "1234.56", 1234.56},
        {"1.2.3", &gb, noInt, noDec, noReal},
        {"-1", &gb, -1, "-1", -1.0},
        {"  7 ", &gb, 7, "7", 7.0},
        {"", &gb, 0, "0", 0.0},
        {"1e5", &gb, noInt, noDec, noReal},
        {"45abc", &gb, noInt, noDec, noReal},
        {"inf", &gb, noInt, noDec, noReal},
        {"-inf", &gb, noInt, noDec, noReal},
        {"nan", &gb, noInt, noDec, noReal},
        {"NaN", &it, noInt, noDec, noReal},
        {"-", &gb, noInt, noDec, noReal},
        {".", &gb, noInt, noDec, noReal},
        {"99999999999999999999", &gb, noInt, "99999999999999999999", 1e20},
        {"12a", &gb, noInt, noDec, noReal},
        {"\xd9\xa3", &gb, noInt, noDec, noReal}, // Arabic-Indic three: ASCII digits only
        // A group separator counts only between groups of three digits of
        // the whole part; anywhere else it is refused, never taken out.
        {"12,345", &gb, 12345, "12345", 12345.0},
        {"1,234,567.5", &gb, noInt, "1234567.5", 1234567.5},
        {"1234,5", &gb, noInt, noDec, noReal},
        {"1,5", &gb, noInt, noDec, noReal},
        {"32,5", &gb, noInt, noDec, noReal},
        {"0,5", &gb, noInt, noDec, noReal},
        {"12,34,567", &gb, noInt, noDec, noReal},
        {"1234,567", &gb, noInt, noDec, noReal},
        {",123", &gb, noInt, noDec, noReal},
        {"1,234.5,6", &gb, noInt, noDec, noReal},
        {"1 234", &gb, noInt, noDec, noReal},
        {"1234.5", &it, noInt, noDec, noReal},
        {"1.5", &it, noInt, noDec, noReal},
        {"1.234.567", &it, 1234567, "1234567", 1234567.0},
        {"1 234,5", &fr, noInt, "1234.5", 1234.5},
        {"12 34", &fr, noInt, noDec, noReal},
        // Where the locale writes numbers the Indian way, its groups too.
        {"1,23,456", &in, 123456, "123456", 123456.0},
        {"12,34,567.5", &in, noInt, "1234567.5", 1234567.5},
        {"123,456", &in, 123456, "123456", 123456.0},
        {"1,23,4567", &in, noInt, noDec, noReal},
        {"1,23,456", &gb, noInt, noDec, noReal},
        // An apostrophe groups where the locale groups with one, in either form.
        {"1'234.5", &ch, noInt, "1234.5", 1234.5},
        {"1\u2019234", &ch, 1234, "1234", 1234.0},
        {"12'34", &ch, noInt, noDec, noReal},
        {"1'234", &gb, noInt, noDec, noReal},
    };
    for (const Case &c : cases) {
        // The table holds UTF-8 bytes, such as the two bytes of the Arabic-Indic digit and the
        // three of U+2019; reading them as Latin-1 would turn one character into several.
        const QString text = QString::fromUtf8(c.text);
        // The same text can stand in the table under two locales, as "1,23,456" does, so a failure
        // has to name both.
        SCOPED_TRACE(c.text + std::string(" in ") + c.locale->name().toStdString());
        EXPECT_EQ(parseLocaleInteger(text, *c.locale), c.integer);
        const auto dec = parseLocaleDecimal(text, *c.locale);
        // The expected text is written without a locale and parsed by Decimal, so the two sides
        // are compared as decimals: "1.234,56" in it_IT must equal the parsed "1234.56".
        if (c.decimal)
            EXPECT_EQ(dec, Decimal::parse(QString::fromLatin1(*c.decimal)));
        else
            EXPECT_EQ(dec, std::nullopt);
        EXPECT_EQ(parseLocaleDouble(text, *c.locale), c.real);
    }
    // Out of double's range is no value, never an infinity.
    EXPECT_EQ(parseLocaleDouble(QStringLiteral("1") + QString(400, u'0'), gb), std::nullopt);
    // No double holds 0.1 exactly, so the decimal reading is checked against the decimal of the
    // same digits, not against a double.
    EXPECT_EQ(parseLocaleDecimal(QStringLiteral("0.1"), gb), Decimal::parse("0.1"));
}

// The one grouping rule the number fields and the CSV importers share.
TEST(TextRulesNumbers, GroupSeparatorsOnlyBetweenGroupsOfThreeOrTheIndianWay)
{
    struct Case {
        const char *in;
        // The result when groups must have three digits; an empty optional means the text is
        // refused.
        std::optional<QString> threes;
        std::optional<QString> indian; // with the Indian way too
    };
    // With the Indian way the last group still has three digits and those before it two, after a
    // first group of one or two. So "12,34,56,789" passes, but "123,45,678" fails on its first
    // group and "1,234,56,789" mixes the two ways. Text without separators passes as it stands,
    // and empty text gives an empty string, not a refusal.
    const Case cases[] = {
        {"1,234,567", QStringLiteral("1234567"), QStringLiteral("1234567")},
        {"12,345", QStringLiteral("12345"), QStringLiteral("12345")},
        {"1234", QStringLiteral("1234"), QStringLiteral("1234")},
        {"", QString(), QString()},
        {"1,23,456", std::nullopt, QStringLiteral("123456")},
        {"12,34,56,789", std::nullopt, QStringLiteral("123456789")},
        {"1234,567", std::nullopt, std::nullopt},
        {"1,23", std::nullopt, std::nullopt},
        {",123", std::nullopt, std::nullopt},
        {"1,2345", std::nullopt, std::nullopt},
        {"1,234,", std::nullopt, std::nullopt},
        {"1,,234", std::nullopt, std::nullopt},
        {"1 234", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
        {"123,45,678", std::nullopt, std::nullopt},
        {"1,23,4567", std::nullopt, std::nullopt},
        {"1,234,56,789", std::nullopt, std::nullopt},
        {"12,34,567,890", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(withoutDigitGroups(QString::fromLatin1(c.in), u','), c.threes) << c.in;
        // indianToo widens the rule and does not replace it: "1,234,567" has to pass here as well
        // as in the call above, which names no grouping and so gets threes.
        EXPECT_EQ(withoutDigitGroups(QString::fromLatin1(c.in), u',', DigitGrouping::indianToo), c.indian) << c.in;
    }
    // The separator is the caller's choice and is matched as given; here a no-break space groups.
    EXPECT_EQ(withoutDigitGroups(u"1\u00A0234", QChar(0x00A0)), QStringLiteral("1234"));
    EXPECT_EQ(digitGrouping(in), DigitGrouping::indianToo);
    EXPECT_EQ(digitGrouping(gb), DigitGrouping::threes);
}

TEST(TextRulesNumbers, TypedNumbersUnderAFieldsRules)
{
    using P = TypedNumberProblem;
    const TypedNumberRules amount{2, false, QStringLiteral("GBP")};
    const TypedNumberRules signedWhole{0, true, {}};
    struct Case {
        const char *text;
        const QLocale *locale;
        const TypedNumberRules *rules;
        P problem;
        const char *value; // when accepted; the other currency when refused for it
    };
    const Case cases[] = {
        {"45", &gb, &amount, P::none, "45"},
        {"\u00a345.00", &gb, &amount, P::none, "45"},
        {"\u00a3 1,234.50", &gb, &amount, P::none, "1234.5"},
        {"GBP 12", &gb, &amount, P::none, "12"},
        {"12,50", &it, &amount, P::none, "12.5"},
        {"1e5", &gb, &amount, P::notANumber, ""},
        {"45abc", &gb, &amount, P::notANumber, ""},
        {"$45", &gb, &amount, P::otherCurrency, "USD"},
        {"45\u00a3", &gb, &amount, P::none, "45"},
        {"45 gbp", &gb, &amount, P::none, "45"},
        {"\u00a3", &gb, &amount, P::notANumber, ""},
        {"\u20ac", &gb, &amount, P::otherCurrency, "EUR"},
        {"\u20ac5x", &gb, &amount, P::notANumber, ""},
        {"\u00a35 GBP", &gb, &amount, P::notANumber, ""},
        {"45.678", &gb, &amount, P::tooManyFractionDigits, ""},
        {"-\u00a35", &gb, &amount, P::negative, ""},
        {"\u00a3-5", &gb, &amount, P::negative, ""},
        {"-5", &gb, &signedWhole, P::none, "-5"},
        {"\u00a35", &gb, &signedWhole, P::notANumber, ""},
        {"5.5", &gb, &signedWhole, P::tooManyFractionDigits, ""},
        {"1", &gb, &signedWhole, P::none, "1"},
        {"", &gb, &amount, P::none, "0"},
        {"\u00a31,234.50", &gb, &amount, P::none, "1234.5"},
        {"1234,5", &gb, &amount, P::misplacedGroupSeparator, ""},
        {"\u00a31,5", &gb, &amount, P::misplacedGroupSeparator, ""},
        {"1,5", &gb, &signedWhole, P::misplacedGroupSeparator, ""},
        {"12.5", &it, &amount, P::misplacedGroupSeparator, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const TypedNumber read = readTypedNumber(QString::fromUtf8(c.text), *c.locale, *c.rules);
        EXPECT_EQ(read.problem, c.problem);
        // The value column changes its meaning with the problem: a number when accepted, a
        // currency code for otherCurrency. For the other problems only the problem itself is
        // compared.
        if (c.problem == P::none) {
            EXPECT_EQ(read.value, *Decimal::parse(c.value));
        } else if (c.problem == P::otherCurrency) {
            EXPECT_EQ(read.currency, QString::fromUtf8(c.value));
        }
    }
}

// An amount may carry its currency's sign or code before or after it, in
// any of the forms the currency is written locally; another currency's is
// named.
TEST(TextRulesNumbers, AnAmountTakesTheSignsOfItsCurrency)
{
    struct Case {
        const char *currency;
        const char *text;
        const QLocale *locale;
        const char *value;  // taken; nullptr: refused
        // The default lets rows that are accepted leave the field out.
        const char *other = ""; // the currency a refusal names
    };
    // A sign shared by several currencies goes to the field's own first: "$5" is 5 in a CAD field
    // but names USD in a EUR field, and "5 kr" is 5 for SEK but names DKK in a GBP field. The
    // point in "Rs." and "Fr." belongs to the sign, so "Rs.1,23,456" gives 123456 and no fraction.
    const Case cases[] = {
        {"CAD", "C$5", &gb, "5"},         {"CAD", "$5", &gb, "5"},      {"CAD", "5$", &gb, "5"},
        {"CAD", "5 $", &gb, "5"},         {"CAD", "CA$5", &gb, "5"},    {"CAD", "cad 5", &gb, "5"},
        {"EUR", "5 \u20ac", &gb, "5"},    {"EUR", "5\u20ac", &gb, "5"}, {"EUR", "\u20ac 5", &gb, "5"},
        {"EUR", "$5", &gb, nullptr, "USD"}, {"EUR", "5 US$", &gb, nullptr, "USD"},
        {"EUR", "C$5", &gb, nullptr, "CAD"}, {"GBP", "5 \u20ac", &gb, nullptr, "EUR"},
        {"INR", "Rs. 450", &gb, "450"},  {"INR", "Rs 1,200.00", &gb, "1200"}, {"INR", "\u20b9100", &gb, "100"},
        {"INR", "\u20b91,23,456.50", &in, "123456.5"}, {"INR", "Rs.1,23,456", &in, "123456"},
        {"CHF", "Fr. 12.95", &gb, "12.95"}, {"CHF", "SFr. 45.00", &gb, "45"}, {"CHF", "12.95 CHF", &gb, "12.95"},
        {"JPY", "\u00a51,234", &gb, "1234"}, {"USD", "\u00a55", &gb, nullptr, "JPY"},
        {"SEK", "5 kr", &gb, "5"},         {"GBP", "5 kr", &gb, nullptr, "DKK"},
    };
    for (const Case &c : cases) {
        // "$5" and "5 kr" each occur under two currencies, so the text alone would not identify
        // the row.
        SCOPED_TRACE(std::string(c.currency) + " " + c.text);
        const TypedNumber read =
            readTypedNumber(QString::fromUtf8(c.text), *c.locale, TypedNumberRules{-1, false, c.currency});
        // A null value marks a refusal, and each refused row must be refused for its currency; a
        // row that fails for another reason does not fit this table.
        if (c.value) {
            EXPECT_EQ(read.problem, TypedNumberProblem::none);
            EXPECT_EQ(read.value, *Decimal::parse(c.value));
        } else {
            EXPECT_EQ(read.problem, TypedNumberProblem::otherCurrency);
            EXPECT_EQ(read.currency, QString::fromLatin1(c.other));
        }
    }
    // Indian grouping is typed where the locale writes numbers so.
    EXPECT_EQ(readTypedNumber(QStringLiteral("\u20b91,23,456"), gb, TypedNumberRules{2, false, QStringLiteral("INR")})
                  .problem,
              TypedNumberProblem::misplacedGroupSeparator);
}

TEST(TextRulesNumbers, LocaleDecimalFormatting)
{
    // Missing fraction digits are filled with zeros up to the count asked for, so .5 becomes .50.
    EXPECT_EQ(formatLocaleDecimal(*Decimal::parse("1234567.5"), 2, gb), QStringLiteral("1,234,567.50"));
    // A tie between -0.12 and -0.13; rounding half away from zero would give "-0,13".
    EXPECT_EQ(formatLocaleDecimal(*Decimal::parse("-0.125"), 2, it), QStringLiteral("-0,12"));
    EXPECT_EQ(formatLocaleDecimal(*Decimal::parse("1234"), 0, it), QStringLiteral("1.234"));
}

TEST(TextRulesNumbers, LocaleFreeTexts)
{
    // Whatever the C locale says, the point is '.' and there is no grouping.
    EXPECT_EQ(formatFixed(1234.5, 2), QStringLiteral("1234.50"));
    // 0.125 is exact in binary, so this is a true tie and goes to the even digit 2. By the same
    // rule 2.5 becomes "2" below, not "3".
    EXPECT_EQ(formatFixed(0.125, 2), QStringLiteral("0.12"));
    EXPECT_EQ(formatFixed(-3.0, 1), QStringLiteral("-3.0"));
    EXPECT_EQ(formatFixed(2.5, 0), QStringLiteral("2"));
    // A value that is not finite gives empty text here and in formatShortest, while formatGeneral
    // writes "-inf" for negative infinity.
    EXPECT_EQ(formatFixed(std::numeric_limits<double>::infinity(), 2), QString());
    EXPECT_EQ(formatFixed(std::nan(""), 2), QString());
    // 1e300 has 301 digits before the point; the point and two decimals make 304, so the text must
    // not be cut to a fixed buffer.
    EXPECT_EQ(formatFixed(1e300, 2).size(), 304);
    // The smallest qint64 is built by subtraction because 9223372036854775808 does not fit a
    // signed 64-bit literal. Its absolute value does not fit either, so negating it first would
    // overflow.
    EXPECT_EQ(formatInteger(-9223372036854775807LL - 1), QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(formatInteger(45200), QStringLiteral("45200"));
    EXPECT_EQ(formatShortest(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(formatShortest(2.0), QStringLiteral("2"));
    // Shortest means the fewest digits that still identify the double, which for large values
    // includes the exponent form.
    EXPECT_EQ(formatShortest(1e21), QStringLiteral("1e+21"));
    EXPECT_EQ(formatShortest(std::nan("")), QString());
    EXPECT_EQ(formatInteger(7, 2), QStringLiteral("07"));
    // The width counts digits and not the sign: -7 at width 4 has five characters. A number longer
    // than its width is not cut, as 2024 at width 2 shows.
    EXPECT_EQ(formatInteger(-7, 4), QStringLiteral("-0007"));
    EXPECT_EQ(formatInteger(2024, 2), QStringLiteral("2024"));
    // Six is the number of significant digits here, not of decimals: 1234567 has seven, so it is
    // rounded and written with an exponent.
    EXPECT_EQ(formatGeneral(1234567.0, 6), QStringLiteral("1.23457e+06"));
    EXPECT_EQ(formatGeneral(0.5, 6), QStringLiteral("0.5"));
    EXPECT_EQ(formatGeneral(-std::numeric_limits<double>::infinity(), 6), QStringLiteral("-inf"));
}

TEST(TextRulesNumbers, IntegersFromDoublesAreRangeChecked)
{
    // The fraction is cut off toward zero, so -12.9 gives -12 and not -13.
    EXPECT_EQ(checkedInteger(12.9), 12);
    EXPECT_EQ(checkedInteger(-12.9), -12);
    // This is 2^63, one more than the largest qint64. That largest value has no exact double and
    // rounds up to 2^63, so a check that allowed values equal to the converted maximum would let
    // this one through. At the lower end -2^63 is exact and fits.
    EXPECT_EQ(checkedInteger(9223372036854775808.0), std::nullopt);
    EXPECT_EQ(checkedInteger(-9223372036854775808.0), std::numeric_limits<qint64>::min());
    EXPECT_EQ(checkedInteger(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(checkedInteger(std::nan("")), std::nullopt);
    EXPECT_EQ(finiteOrNone(std::nan("")), std::nullopt);
    EXPECT_EQ(finiteOrNone(1.5), 1.5);
}

} // namespace
} // namespace dulvo
