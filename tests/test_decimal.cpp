/*
 * Feeds text, doubles and integers to Decimal and compares the results with exact expected text or
 * values. Nearly all inputs pass through dec(), so most arithmetic, comparison and rounding checks
 * rest on the parser that the DecimalText tests cover first. The tables pin the rules the type
 * keeps: 38 significant digits, ties to even when a result is cut, one form for equal values and
 * no negative zero. Failure shows in two ways: parsing, fromDouble, divide and toInt64 give an
 * empty optional, while the operators throw. The tests share no state, so they can run in any
 * order.
 */
#include "Models/Decimal.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using dulvo::Decimal;
using Mode = Decimal::RoundingMode;

namespace {

// Turns a literal into a value for the other tests. A literal that does not parse throws with its
// text, so a typing slip in a table shows up as itself and not as a wrong result.
Decimal dec(const std::string &text)
{
    const auto d = Decimal::parse(text);
    if (!d)
        throw std::invalid_argument("bad test literal: " + text);
    return *d;
}

} // namespace

TEST(DecimalText, ParsesAndPrintsCanonically)
{
    // The long rows show the tie rule. With 39 digits ending in 785 the dropped 5 is an exact half
    // and the kept 8 is even, so it stays 78; ending in 775 the kept 7 is odd and goes up to 78.
    // Digits 0001 after the 5 make it more than half, which gives 79.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"+0.000", "0"},
        {"-0e5", "0"},
        {"1.50", "1.5"},
        {"1e3", "1000"},
        {"0.001", "0.001"},
        {"-12.340", "-12.34"},
        {".5", "0.5"},
        {"5.", "5"},
        {"007.0700", "7.07"},
        {"1.5E-3", "0.0015"},
        {"-2.5e+2", "-250"},
        {"123.456e-1", "12.3456"},
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
        {"-0.00000000000000000000000000000000000000000012345", "-0.00000000000000000000000000000000000000000012345"},
        // More than 38 significant digits: half-even at the 39th.
        {"0.123456789012345678901234567890123456785", "0.12345678901234567890123456789012345678"},
        {"0.123456789012345678901234567890123456775", "0.12345678901234567890123456789012345678"},
        {"0.1234567890123456789012345678901234567850001", "0.12345678901234567890123456789012345679"},
        {"123456789012345678901234567890123456785000", "123456789012345678901234567890123456780000"},
        {"99999999999999999999999999999999999999.5", "100000000000000000000000000000000000000"},
    };
    for (const auto &c : cases) {
        const auto d = Decimal::parse(c.in);
        ASSERT_TRUE(d.has_value()) << c.in;
        EXPECT_EQ(d->toStdString(), c.out) << c.in;
        EXPECT_EQ(Decimal::parse(d->toStdString()), d) << c.in; // printing reads back
    }
    // Text can also come in as a QString, and must read the same as a std::string.
    EXPECT_EQ(Decimal::parse(QStringLiteral("2.50")), dec("2.5"));
    EXPECT_EQ(dec("-3.10").toString(), QStringLiteral("-3.1"));
}

TEST(DecimalText, RefusesWhatIsNotPlainDecimalText)
{
    // The last entry is an Arabic-Indic one: a digit to Unicode, but the parser takes ASCII digits
    // alone.
    for (const char *text : {"", ".", "-", "+", "1.2.3", "nan", "NaN", "inf", "-inf", "1,5", " 1", "1 ",
                             "1e", "1e+", "e5", "--1", "+-1", "0x10", "1e5.5", "1_000", "١"})
        EXPECT_FALSE(Decimal::parse(text).has_value()) << '"' << text << '"';
    EXPECT_FALSE(Decimal::parse(QString::fromUtf8("\xef\xbc\x91")).has_value()); // full-width one
    EXPECT_FALSE(Decimal::parse(QStringLiteral("1\u00a0000")).has_value());
}

TEST(DecimalText, ShortPlainTextReadsAsItsLongForm)
{
    // Short plain amounts take a quicker road than text with an exponent;
    // both must give the same value, sign and refusals. "e0" forces the long
    // road without changing the value.
    std::vector<std::string> texts = {"0", "-0", "+0", "00", "0.", ".0", "1.", ".5", "-.5", "+7", "1.50", "-3.10",
                                      "000123.4500", "100", "1000.000", "0.000000000000000001",
                                      "123456789012345678", "1234567890123456789", "12345678901234567.8",
                                      "999999999999999999", "-999999999999999999.0", "18446744073709551615",
                                      "0.1234567890123456789", "1..2", "1.2.", "--1", "."};
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::uint64_t seed = 12345;
    // Unsigned overflow wraps, which this generator relies on. The callers shift the result
    // because the low bits of such a sequence repeat after short periods.
    const auto next = [&seed] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; };
    for (int i = 0; i < 5000; ++i) {
        std::string t;
        // The top four bits are 0 to 15, so a text has 1 to 16 characters.
        const int length = int(next() >> 60) + 1;
        for (int k = 0; k < length; ++k) {
            // Sixteen characters match the % 16 below. The extra zeros make leading and trailing
            // zeros common; the signs and the point also yield malformed texts, which both roads
            // must refuse.
            const char *alphabet = "0123456789000.-+";
            t += alphabet[(next() >> 33) % 16];
        }
        texts.push_back(t);
    }
    for (const std::string &t : texts) {
        const std::optional<Decimal> quick = Decimal::parse(t);
        const std::optional<Decimal> long_ = Decimal::parse(t + "e0");
        // Must be an ASSERT: the values are dereferenced next, and an empty long_ has nothing to
        // read.
        ASSERT_EQ(quick.has_value(), long_.has_value()) << '"' << t << '"';
        if (quick) {
            ASSERT_EQ(*quick, *long_) << '"' << t << "\" reads " << quick->toStdString();
        }
    }
}

TEST(DecimalText, RefusesMagnitudesBeyondTheExponentLimit)
{
    // The limit applies to the power of ten of the leading digit, not to the written exponent:
    // 0.01e10002 is 1e10000 and passes, while 10e10000 is 1e10001 and is refused.
    EXPECT_TRUE(Decimal::parse("1e10000").has_value());
    EXPECT_TRUE(Decimal::parse("-1e-10000").has_value());
    EXPECT_TRUE(Decimal::parse("0.01e10002").has_value());
    EXPECT_FALSE(Decimal::parse("1e10001").has_value());
    EXPECT_FALSE(Decimal::parse("10e10000").has_value());
    EXPECT_FALSE(Decimal::parse("1e-10001").has_value());
    // An exponent too long for any built-in integer has to be refused, not wrapped round into the
    // allowed range.
    EXPECT_FALSE(Decimal::parse("1e99999999999999999999999").has_value());
    EXPECT_FALSE(Decimal::parse("9.99999999999999999999999999999999999999e10000").has_value()); // rounds to 1e10001
}

TEST(DecimalDouble, ConvertsThroughShortestText)
{
    // The double nearest 1.15 lies slightly off it; going through the shortest text that reads
    // back as the same double gives 1.15 and not a long tail of digits.
    EXPECT_EQ(Decimal::fromDouble(0.1), dec("0.1"));
    EXPECT_EQ(Decimal::fromDouble(1.15), dec("1.15"));
    EXPECT_EQ(Decimal::fromDouble(-0.0), Decimal());
    EXPECT_EQ(Decimal::fromDouble(1e22), dec("10000000000000000000000"));
    // The smallest positive double, whose shortest text has a single digit.
    EXPECT_EQ(Decimal::fromDouble(5e-324), dec("5e-324"));
    EXPECT_EQ(Decimal::fromDouble(-123456.789), dec("-123456.789"));
    EXPECT_FALSE(Decimal::fromDouble(std::nan("")).has_value());
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::infinity()).has_value());
    EXPECT_FALSE(Decimal::fromDouble(-std::numeric_limits<double>::infinity()).has_value());

    EXPECT_EQ(dec("0.1").toDouble(), 0.1);
    EXPECT_EQ(dec("-1.15").toDouble(), -1.15);
    EXPECT_EQ(dec("12345678901234567890123456789012345678").toDouble(), 1.2345678901234567890e37);
    EXPECT_EQ(dec("1e300").toDouble(), 1e300);
    // Beyond the range of a double the result becomes infinity; no exception is expected.
    EXPECT_EQ(dec("1e400").toDouble(), std::numeric_limits<double>::infinity());
    // Too small for a double, so it becomes zero but keeps its sign. Since -0.0 == 0.0 holds, the
    // sign needs the signbit check.
    const double tiny = dec("-1e-400").toDouble();
    EXPECT_EQ(tiny, 0.0);
    EXPECT_TRUE(std::signbit(tiny));
}

TEST(DecimalArithmetic, TableOfResults)
{
    // Results are rounded once, from the exact value. 1e37 already fills 38 digits, so adding 0.5
    // is a tie that stays on the even 0, and 0.5000000000001 tips it up to 1. Subtracting from
    // 1e37 drops to 37 whole digits and frees one decimal: 1e37 - 0.5000001 ends in 9.4999999,
    // which rounds to 9.5.
    const struct {
        const char *a;
        char op;
        const char *b, *expected;
    } cases[] = {
        {"0.1", '+', "0.2", "0.3"},
        {"1.10", '-', "0.1", "1"},
        {"5", '-', "5", "0"},
        {"1", '-', "1.5", "-0.5"},
        {"-3", '*', "0.5", "-1.5"},
        {"2.5", '*', "4.2", "10.5"},
        {"0.01", '*', "0.01", "0.0001"},
        {"100", '/', "12", "8.3333333333333333333333333333333333333"},
        {"120", '/', "12", "10"},
        {"1", '/', "8", "0.125"},
        {"2", '/', "3", "0.66666666666666666666666666666666666667"},
        {"-1", '/', "3", "-0.33333333333333333333333333333333333333"},
        {"-0.5", '/', "-0.25", "2"},
        // Quotient ties at the 39th digit go to even.
        {"30000000000000000000000000000000000001", '/', "2", "15000000000000000000000000000000000000"},
        {"30000000000000000000000000000000000003", '/', "2", "15000000000000000000000000000000000002"},
        {"-98765432109876543210987654321098765432", '/', "0.12345678901234567890123456789012345678",
         "-800000007290000066339000603684905493590"},
        // Products past 38 digits.
        {"99999999999999999999999999999999999999", '*', "99999999999999999999999999999999999999",
         "9999999999999999999999999999999999999800000000000000000000000000000000000000"},
        {"98765432109876543210987654321098765432", '*', "0.12345678901234567890123456789012345678",
         "12193263113702179522618503273386678859"},
        // Sums of far-apart magnitudes: the small operand still rounds the result.
        {"1e30", '+', "1e-30", "1000000000000000000000000000000"},
        {"-1e-30", '-', "1e30", "-1000000000000000000000000000000"},
        {"1e37", '+', "0.5", "10000000000000000000000000000000000000"},
        {"1e37", '+', "0.5000000000001", "10000000000000000000000000000000000001"},
        {"1e37", '-', "0.0500000000001", "9999999999999999999999999999999999999.9"},
        {"1e37", '-', "0.5000001", "9999999999999999999999999999999999999.5"},
        {"1e-40", '-', "1e-80", "0.0000000000000000000000000000000000000001"},
        {"99999999999999999999999999999999999999", '+', "0.5", "100000000000000000000000000000000000000"},
        {"1e38", '-', "1", "99999999999999999999999999999999999999"},
        {"1e38", '+', "1", "100000000000000000000000000000000000000"},
        {"1234567890123456789012345678901234567.8", '+', "-1234567890123456789012345678901234567.3", "0.5"},
    };
    for (const auto &c : cases) {
        const Decimal a = dec(c.a), b = dec(c.b);
        Decimal r;
        // There is no default branch, so a new row has to use one of these four signs; with
        // another one r would stay at its initial value.
        switch (c.op) {
        case '+': r = a + b; break;
        case '-': r = a - b; break;
        case '*': r = a * b; break;
        case '/': r = a / b; break;
        }
        EXPECT_EQ(r.toStdString(), c.expected) << c.a << ' ' << c.op << ' ' << c.b;
    }
}

TEST(DecimalArithmetic, CompoundAssignmentAndIntegers)
{
    Decimal total;
    for (int i = 0; i < 100; ++i)
        total += dec("0.01");
    // A hundred times 0.01 is exactly 1, which binary doubles would miss. The steps below then
    // give 0.75, 3 and 1 again.
    EXPECT_EQ(total, 1);
    total -= dec("0.25");
    total *= 4;
    total /= 3;
    EXPECT_EQ(total, 1);

    // The magnitude of LLONG_MIN does not fit a long long, so negating it in that type would
    // overflow. ULLONG_MAX likewise needs an unsigned path.
    EXPECT_EQ(Decimal(LLONG_MIN).toStdString(), "-9223372036854775808");
    EXPECT_EQ(Decimal(ULLONG_MAX).toStdString(), "18446744073709551615");
    EXPECT_EQ(Decimal(-1200).toStdString(), "-1200");
}

TEST(DecimalArithmetic, DivisionByZero)
{
    EXPECT_THROW(dec("1") / Decimal(), std::domain_error);
    EXPECT_THROW(Decimal() / Decimal(), std::domain_error);
    // divide() reports a zero divisor as an empty optional, for callers that do not want the
    // exception of operator/.
    EXPECT_FALSE(Decimal::divide(1, 0).has_value());
    EXPECT_EQ(Decimal::divide(1, 4), dec("0.25"));
}

TEST(DecimalArithmetic, ExponentOverflowThrows)
{
    // Starts at the largest power that parses. Squaring doubles the exponent, so 40 rounds would
    // take it to about 1.1e16. Which round throws is left open.
    Decimal v = dec("1e10000");
    EXPECT_THROW(
        for (int i = 0; i < 40; ++i) v = v * v,
        std::overflow_error);
}

TEST(DecimalCompare, NumericOrder)
{
    EXPECT_EQ(dec("1.50"), dec("1.5"));
    EXPECT_EQ(dec("-0.0"), Decimal());
    // Negating zero must not leave a sign behind, or two equal values could differ in
    // isNegative().
    EXPECT_EQ(-Decimal(), Decimal());
    EXPECT_FALSE((-Decimal()).isNegative());
    EXPECT_EQ(dec("1e2"), 100);

    // Strictly increasing.
    const std::vector<Decimal> ordered = {
        dec("-1e20"), dec("-2"), dec("-1.5"), dec("-1.49999999999999999999999999999999999"), dec("-0.001"),
        Decimal(), dec("1e-30"), dec("0.5"), dec("1.19999999999999999999999999999999999"), dec("1.2"),
        dec("9.9999999999999999999999999999999999999"), dec("10"), dec("1e20"),
    };
    // Compares all 169 pairs in both directions, including each value with itself, so the order of
    // the list is the expected answer. Neighbours such as 1.2 and its 36-digit lower neighbour
    // catch a comparison that looks at digit counts or stored digits without lining them up.
    for (std::size_t i = 0; i < ordered.size(); ++i)
        for (std::size_t j = 0; j < ordered.size(); ++j)
            EXPECT_EQ(ordered[i] <=> ordered[j], i <=> j) << ordered[i] << " vs " << ordered[j];
}

TEST(DecimalCompare, SignAndAbs)
{
    EXPECT_EQ(dec("-2.5").sign(), -1);
    EXPECT_EQ(Decimal().sign(), 0);
    EXPECT_EQ(dec("0.1").sign(), 1);
    EXPECT_EQ(dec("-2.5").abs(), dec("2.5"));
    EXPECT_TRUE(dec("-2.5").isNegative());
    EXPECT_TRUE(dec("0.000").isZero());
}

TEST(DecimalRounding, TableOfModes)
{
    // Negative places round left of the point: 1250 to -2 is a tie that stays on the even 1200,
    // 1350 goes to 1400. The modes halfUp and up move away from zero, so -2.665 gives -2.67, and
    // down moves towards it. INT_MIN and INT_MAX check that working out the cut position does not
    // overflow an int.
    const struct {
        const char *value;
        int places;
        Mode mode;
        const char *expected;
    } cases[] = {
        {"2.675", 2, Mode::halfEven, "2.68"},
        {"2.665", 2, Mode::halfEven, "2.66"},
        {"2.6650001", 2, Mode::halfEven, "2.67"},
        {"2.665", 2, Mode::halfUp, "2.67"},
        {"-2.665", 2, Mode::halfUp, "-2.67"},
        {"2.6649", 2, Mode::halfUp, "2.66"},
        {"-2.5", 0, Mode::halfEven, "-2"},
        {"-3.5", 0, Mode::halfEven, "-4"},
        {"2.669", 2, Mode::down, "2.66"},
        {"-2.669", 2, Mode::down, "-2.66"},
        {"2.661", 2, Mode::up, "2.67"},
        {"-2.661", 2, Mode::up, "-2.67"},
        {"0.001", 0, Mode::up, "1"},
        {"0.001", 0, Mode::halfUp, "0"},
        {"-0.004", 2, Mode::halfEven, "0"},
        {"9.995", 2, Mode::halfEven, "10"},
        {"1250", -2, Mode::halfEven, "1200"},
        {"1350", -2, Mode::halfEven, "1400"},
        {"1234.5", -2, Mode::up, "1300"},
        {"99999999999999999999999999999999999999", -1, Mode::halfEven, "100000000000000000000000000000000000000"},
        {"1.5", 5, Mode::up, "1.5"},
        {"123", INT_MIN, Mode::down, "0"},
        {"0.5", INT_MAX, Mode::halfEven, "0.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dec(c.value).rounded(c.places, c.mode).toStdString(), c.expected)
            << c.value << " to " << c.places << " mode " << static_cast<int>(c.mode);
}

TEST(DecimalRounding, FixedText)
{
    // Fixed text pads with zeros up to the asked places and rounds ties to even: 0.05 gives 0.0,
    // 0.15 gives 0.2. A value that rounds to zero loses its minus sign, as -0.001 does. Negative
    // places print no point.
    const struct {
        const char *value;
        int places;
        const char *expected;
    } cases[] = {
        {"2.675", 2, "2.68"},   {"-0.001", 2, "0.00"}, {"0", 2, "0.00"},        {"1e3", 2, "1000.00"},
        {"1.5", 0, "2"},        {"2.5", 0, "2"},       {"-1234.5", -2, "-1200"}, {"0.05", 1, "0.0"},
        {"0.15", 1, "0.2"},     {"-7.005", 2, "-7.00"}, {"123.456", 4, "123.4560"}, {"0.004", 3, "0.004"},
        {"-0.5", 0, "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dec(c.value).toFixedString(c.places), c.expected) << c.value << " places " << c.places;
}

TEST(DecimalConversion, Int64Range)
{
    // The fraction is cut towards zero, so -12.99 gives -12. The range is lopsided:
    // -9223372036854775808 fits, the same number without its sign does not and gives an empty
    // optional.
    const struct {
        const char *value;
        std::optional<long long> expected;
    } cases[] = {
        {"9223372036854775807", LLONG_MAX},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", LLONG_MIN},
        {"-9223372036854775809", std::nullopt},
        {"12.99", 12},
        {"-12.99", -12},
        {"1e18", 1'000'000'000'000'000'000LL},
        {"1e19", std::nullopt},
        {"1e30", std::nullopt},
        {"99999999999999999999999999999999999999", std::nullopt},
        {"1e-50", 0},
        {"0", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dec(c.value).toInt64(), c.expected) << c.value;
}
