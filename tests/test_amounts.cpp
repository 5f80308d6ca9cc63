// Currency text of exact amounts, and sums kept per currency.

#include "Models/Decimal.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"

#include <gtest/gtest.h>

#include <random>

using namespace dulvo;

namespace {

// Dereferences the parse result unchecked, so it is meant for literals known to be decimals; text
// that might not parse needs its result tested first.
Decimal dec(const char *text) { return *Decimal::parse(text); }

class AmountsTest : public ::testing::Test {
protected:
    // The locale set through Clock outlives the test that sets it. Resetting it here, which gtest
    // does after a failed ASSERT too, keeps an Italian or American locale out of the next test.
    void TearDown() override { Clock::reset(); }
};

// The expected text holds £, € and no-break spaces, so it is read as UTF-8; locale, amount and
// code are plain ASCII.
struct AmountCase {
    const char *locale;
    const char *amount;
    const char *code;
    const char *expected;
};

// The no-break space that stands between amount and symbol in Italian. An ordinary space looks the
// same in a failure message but does not compare equal.
const QString nbsp(QChar(0x00A0));

} // namespace

TEST_F(AmountsTest, FormatsInTheUsersLocaleWithTheRecordsCurrency)
{
    // The yen rows tell the rounding rules apart: 10000.5 would become 10,000 under half-to-even
    // but is expected as 10,001, while 10001.5 gives 10,002 under either rule. The lower-case
    // "gbp" row asks that a code be taken in small letters too.
    const AmountCase cases[] = {
        {"en_GB", "7.5", "GBP", "£7.50"},
        {"en_GB", "7.5", "EUR", "€7.50"},
        {"en_GB", "1234567.891", "GBP", "£1,234,567.89"},
        {"en_GB", "-7.5", "GBP", "-£7.50"},
        // Half away from zero on the exact decimal, as receipts round: a
        // double would hold 2.67499...
        {"en_GB", "2.675", "GBP", "£2.68"},
        {"en_GB", "2.665", "GBP", "£2.67"},
        {"en_GB", "-2.665", "GBP", "-£2.67"},
        {"en_GB", "2.66500000000000000001", "GBP", "£2.67"},
        // Beyond what a double carries.
        {"en_GB", "123456789012345678901234567890.125", "GBP", "£123,456,789,012,345,678,901,234,567,890.13"},
        {"en_GB", "0.995", "gbp", "£1.00"},
        {"en_US", "0", "USD", "$0.00"},
        {"en_US", "1234.5", "EUR", "€1,234.50"},
        {"en_US", "7.5", "GBP", "£7.50"},
        // Each currency with its own digits: three for dinars, none for yen.
        {"en_GB", "12.345", "BHD", "BHD\u00A012.345"},
        {"en_GB", "12.3455", "BHD", "BHD\u00A012.346"},
        {"en_GB", "12", "BHD", "BHD\u00A012.000"},
        {"en_GB", "10000", "JPY", "JP¥10,000"},
        {"en_GB", "10000.5", "JPY", "JP¥10,001"},
        {"en_GB", "10001.5", "JPY", "JP¥10,002"},
    };
    for (const auto &c : cases) {
        Clock::setLocale(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(asCurrency(dec(c.amount), QString::fromLatin1(c.code)), QString::fromUtf8(c.expected))
            << c.locale << " " << c.amount << " " << c.code;
    }
}

TEST_F(AmountsTest, ItalianPutsTheSymbolAfterTheAmount)
{
    Clock::setLocale(QLocale(QStringLiteral("it_IT")));
    // The amounts are the ones used for en_GB, with point and comma changing places: the group
    // separator is the point and the decimal separator the comma.
    EXPECT_EQ(asCurrency(dec("1234.5"), QStringLiteral("EUR")), QStringLiteral("1.234,50") + nbsp + QStringLiteral("€"));
    EXPECT_EQ(asCurrency(dec("2.675"), QStringLiteral("EUR")), QStringLiteral("2,68") + nbsp + QStringLiteral("€"));
    EXPECT_EQ(asCurrency(dec("2.665"), QStringLiteral("EUR")), QStringLiteral("2,67") + nbsp + QStringLiteral("€"));
    // The code names the currency only; the separators stay Italian.
    const QString pounds = asCurrency(dec("1234.5"), QStringLiteral("GBP"));
    // Only the digits and the presence of a symbol or code are held here, since which of the two
    // Italian uses for pounds depends on the locale data.
    EXPECT_TRUE(pounds.startsWith(QStringLiteral("1.234,50"))) << pounds.toStdString();
    EXPECT_TRUE(pounds.contains(QStringLiteral("£")) || pounds.contains(QStringLiteral("GBP"))) << pounds.toStdString();
}

// Every amount shown rounds half away from zero, as a receipt does: over
// generated amounts of three decimals, the pence shown are the thousandths
// plus five, cut to whole pence, away from zero.
TEST_F(AmountsTest, MoneyShownRoundsHalfAwayFromZero)
{
    Clock::setLocale(QLocale(QStringLiteral("en_GB")));
    const QLocale gb(QStringLiteral("en_GB"));
    // A fixed seed gives the same sequence on each run, so a failing amount can be met again.
    std::mt19937 rng(36125);
    // The lowest value, 0.005, already rounds to 0.01, so no negative amount ends up as zero and
    // the sign in front is always right. The highest, 9999.999, carries into 10,000.00 and so
    // gains a digit and a group.
    std::uniform_int_distribution<long long> thousandths(5, 9'999'999);
    for (int n = 0; n < 2000; ++n) {
        const long long t = thousandths(rng);
        const bool negative = n % 3 == 0;
        // The thousandths are padded to three digits: t = 5 must give "0.005", as without the
        // padding it would read "0.5".
        const QString amount = QStringLiteral("%1%2.%3")
                                   .arg(negative ? QStringLiteral("-") : QString())
                                   .arg(t / 1000)
                                   .arg(t % 1000, 3, 10, QLatin1Char('0'));
        // Integer arithmetic on the magnitude, with the sign added apart, so both signs round away
        // from zero. For t = 2665, (2665 + 5) / 10 = 267, shown as £2.67.
        const long long pence = (t + 5) / 10;
        const QString shown = QStringLiteral("%1£%2.%3")
                                  .arg(negative ? QStringLiteral("-") : QString(), gb.toString(pence / 100))
                                  .arg(pence % 100, 2, 10, QLatin1Char('0'));
        // ASSERT ends the test at the first mismatch instead of reporting up to 2000 of them.
        ASSERT_EQ(asCurrency(*Decimal::parse(amount), QStringLiteral("GBP")), shown) << amount.toStdString();
    }
}

TEST_F(AmountsTest, FractionDigitBounds)
{
    Clock::setLocale(QLocale(QStringLiteral("en_GB")));
    // The maximum is where rounding happens and the minimum is how many digits stay even if they
    // are zeroes. So 1.2 keeps one digit with 0 to 3, and 1.23456 is cut to 1.2346 with 2 to 4.
    struct Case {
        const char *amount;
        int minDigits, maxDigits;
        const char *expected;
    } cases[] = {
        {"7.5", 0, 0, "£8"},
        {"6.5", 0, 0, "£7"},
        {"1.23456", 2, 4, "£1.2346"},
        {"1.2", 0, 3, "£1.2"},
        {"1.2", 5, 3, "£1.200"}, // a minimum above the maximum gives way
    };
    for (const auto &c : cases)
        EXPECT_EQ(asCurrency(dec(c.amount), QStringLiteral("GBP"), c.minDigits, c.maxDigits),
                  QString::fromUtf8(c.expected))
            << c.amount << " " << c.minDigits << "-" << c.maxDigits;
}

TEST_F(AmountsTest, UnusableCodeGivesThePlainDecimal)
{
    Clock::setLocale(QLocale(QStringLiteral("en_GB")));
    // An empty code, one too short, one too long, one with a space and one of three characters
    // that are no letters. The result is "7.5" and not "7.50", as without a currency there is no
    // digit count to fill up to.
    for (const QString &code : {QString(), QStringLiteral("GB"), QStringLiteral("GBPX"), QStringLiteral("G P"),
                                QStringLiteral("€€€")})
        EXPECT_EQ(asCurrency(dec("7.5"), code), QStringLiteral("7.5")) << code.toStdString();
    // Far outside any amount: no crash, still text.
    const Decimal huge = *Decimal::parse("1e9000");
    EXPECT_FALSE(asCurrency(huge, QStringLiteral("GBP")).isEmpty());
}

// ---- Sums per currency ---------------------------------------------------------------

TEST_F(AmountsTest, SumsKeepEachCurrencyAndShowTheLargestFirst)
{
    Clock::setLocale(QLocale(QStringLiteral("en_GB")));
    struct Amount {
        const char *amount, *code;
    };
    struct Case {
        const char *name;
        std::vector<Amount> amounts;
        const char *text;      // with "GBP" as the fallback
        const char *sole;      // nullptr: several currencies
        const char *perHundred; // the sum over 100 units; nullptr: "—" with a reason
    } cases[] = {
        {"Nothing", {}, "£0.00", nullptr, "£0.00"},
        {"OneCurrency", {{"241.41", "GBP"}, {"0.59", "gbp"}}, "£242.00", "GBP", "£2.42"},
        {"TwoLargestFirst", {{"15", "EUR"}, {"200", "GBP"}, {"41.41", "GBP"}}, "£241.41 + €15.00", nullptr, nullptr},
        {"ByFaceValueNotByCode", {{"5", "GBP"}, {"9", "USD"}, {"7", "EUR"}}, "US$9.00 + €7.00 + £5.00", nullptr,
         nullptr},
        {"EqualTotalsByCode", {{"5", "USD"}, {"5", "EUR"}}, "€5.00 + US$5.00", nullptr, nullptr},
        {"AZeroInAnotherCurrencyIsNoCurrency", {{"0", "EUR"}, {"12", "GBP"}}, "£12.00", "GBP", "£0.12"},
        {"OnlyZeroesInOneCurrency", {{"0", "EUR"}, {"0", "EUR"}}, "€0.00", "EUR", "€0.00"},
        {"OnlyZeroesInTwoTakeTheFallback", {{"0", "EUR"}, {"0", "USD"}}, "£0.00", nullptr, "£0.00"},
        {"AmountsThatCancelOut", {{"10", "EUR"}, {"-10", "EUR"}, {"3", "GBP"}}, "£3.00", "GBP", "£0.03"},
        {"EachWithItsOwnDigits", {{"10000", "JPY"}, {"12.345", "BHD"}, {"2", "GBP"}},
         "JP¥10,000 + BHD\u00A012.345 + £2.00", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // A new sum for each case, since add() accumulates. In OneCurrency the codes "GBP" and
        // "gbp" meet in one total: 241.41 + 0.59 = 242.00.
        CurrencySum sum;
        for (const Amount &a : c.amounts)
            sum.add(dec(a.amount), QString::fromLatin1(a.code));
        EXPECT_EQ(asCurrency(sum, QStringLiteral("GBP")), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(sum.soleCurrency(), c.sole ? std::optional<QString>(QString::fromLatin1(c.sole)) : std::nullopt)
            << c.name;
        // The quotient of the sole total, such as 242.00 / 100 = 2.42. With several currencies
        // left there is nothing to divide, so a dash is expected.
        const FigureText per = perUnitText(sum, 100, QStringLiteral("GBP"));
        EXPECT_EQ(per.text, c.perHundred ? QString::fromUtf8(c.perHundred) : QStringLiteral("\u2014")) << c.name;
        // A reason goes with the dash and with nothing else: where there is a figure the tool tip
        // must be empty.
        EXPECT_EQ(per.toolTip.isEmpty(), c.perHundred != nullptr) << c.name;
    }
}

TEST_F(AmountsTest, AFigurePerUnitSaysWhyItIsMissing)
{
    Clock::setLocale(QLocale(QStringLiteral("en_GB")));
    CurrencySum sum;
    sum.add(dec("123.40"), QStringLiteral("GBP"));
    // 123.40 / 1000 = 0.1234, shown with a third decimal. The EUR fallback plays no part, as the
    // sum has a currency of its own.
    EXPECT_EQ(perUnitText(sum, 1000, QStringLiteral("EUR")), (FigureText{QStringLiteral("£0.123"), {}}));
    // Zero units give the dash instead of a division by zero, and no tool tip, as the currencies
    // are not the cause.
    EXPECT_EQ(perUnitText(sum, 0, QStringLiteral("GBP")), (FigureText{QStringLiteral("\u2014"), {}}));

    CurrencySum other;
    other.add(dec("15"), QStringLiteral("EUR"));
    // Merging keeps the currencies apart: the sum now holds 123.40 GBP and 15 EUR, which is what
    // turns the figure below into a dash with a reason.
    sum += other;
    EXPECT_EQ(sum.amountIn(QStringLiteral("eur")), Decimal(15));
    const FigureText mixed = perUnitText(sum, 1000, QStringLiteral("GBP"));
    EXPECT_EQ(mixed.text, QStringLiteral("\u2014"));
    EXPECT_EQ(mixed.toolTip,
              QStringLiteral("The amounts are in more than one currency (GBP, EUR), so they make no single figure."));
}
