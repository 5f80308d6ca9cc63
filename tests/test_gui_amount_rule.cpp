// One rule for amounts typed and imported, held over amounts generated from a
// seed: digits grouped in every common convention (threes with a comma, a
// point, a space of any kind or an apostrophe; the Indian way), a currency's
// sign or code before or after them, with or without a space. Each amount is
// typed with key events into an amount field in the currency of its record,
// under a locale that writes numbers that way, and imported in a
// maintenance sheet that writes its numbers that way, in a row of that
// currency. Both read the amount the digits spell where the sign is one of
// the currency's own, and both refuse it, naming another currency, where it
// is not. What is expected comes from the generator's own table of how
// currencies are written, not from the code.

#include "Platform/Clock.h"
#include "Services/Interchange/ImportFile.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "Views/Components/Fields/NumberFields.h"
#include "support/WidgetSupport.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace dulvo;
using namespace dulvo::test;
using namespace Qt::StringLiterals;

// Readable failures.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// How currencies are written: their fraction digits and the signs and codes
// people write beside their amounts.
struct Currency {
    const char *code;
    int digits;
    std::vector<const char16_t *> signs;
};
const Currency kCurrencies[] = {
    {"GBP", 2, {u"£"}},
    {"EUR", 2, {u"€"}},
    {"USD", 2, {u"$", u"US$"}},
    {"CAD", 2, {u"$", u"C$", u"CA$"}},
    {"AUD", 2, {u"$", u"A$"}},
    {"NZD", 2, {u"$", u"NZ$"}},
    {"HKD", 2, {u"$", u"HK$"}},
    {"MXN", 2, {u"$", u"MX$"}},
    {"JPY", 0, {u"¥", u"JP¥"}},
    {"CNY", 2, {u"¥", u"CN¥"}},
    {"INR", 2, {u"₹", u"Rs", u"Rs."}},
    {"CHF", 2, {u"Fr.", u"SFr."}},
    {"SEK", 2, {u"kr"}},
    {"NOK", 2, {u"kr"}},
    {"DKK", 2, {u"kr", u"kr."}},
    {"BRL", 2, {u"R$"}},
    {"PLN", 2, {u"zł"}},
    {"KRW", 0, {u"₩"}},
    {"BHD", 3, {}},
};

// The currencies a sign or code is written for, by the table.
std::set<QString> currenciesWritten(const QString &mark)
{
    std::set<QString> out;
    for (const Currency &c : kCurrencies) {
        if (mark.compare(QString::fromLatin1(c.code), Qt::CaseInsensitive) == 0)
            out.insert(QString::fromLatin1(c.code));
        for (const char16_t *sign : c.signs)
            if (mark == QString::fromUtf16(sign))
                out.insert(QString::fromLatin1(c.code));
    }
    return out;
}

// A way of writing numbers: the locale that types them so, its decimal
// mark, what may stand between groups, and whether groups may be written
// the Indian way (the last three digits, twos before them).
struct Convention {
    const char *locale;
    QChar decimal;
    std::vector<QString> groups;
    bool indian = false;
    QString shown; // a cell that shows the convention in a file
};
const Convention kConventions[] = {
    {"en_GB", u'.', {u","_s}, false, u"1,234.50"_s},
    {"en_IN", u'.', {u","_s}, true, u"1,23,456.50"_s},
    {"de_DE", u',', {u"."_s}, false, u"1.234,50"_s},
    {"fr_FR", u',', {u" "_s, u"\u00A0"_s, u"\u202F"_s}, false, u"1 234,50"_s},
    {"de_CH", u'.', {u"'"_s, u"\u2019"_s}, false, u"1'234.50"_s},
};

// One amount as written, and what the rule makes of it.
struct Amount {
    QString text;
    const Currency *currency;   // of the record
    QString value;              // the digits' value, plain
    std::set<QString> othersOk; // where the sign is another currency's: the codes it may be refused for
};

class Generator {
public:
    explicit Generator(std::uint32_t seed) : m_random(seed) {}

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random); }
    template <class T, std::size_t N> const T &any(const T (&items)[N]) { return items[pick(N)]; }
    template <class T> const T &any(const std::vector<T> &items) { return items[pick(items.size())]; }

    // The digits of the whole part, one to ten of them, grouped as `c`
    // groups them (or not at all).
    QString whole(const Convention &c, QString &plain)
    {
        const std::size_t length = 1 + pick(10);
        plain = QString::number(1 + pick(9));
        while (std::size_t(plain.size()) < length)
            plain += QChar(u'0' + int(pick(10)));
        if (pick(4) == 0)
            return plain;
        const QString group = any(c.groups);
        const bool indian = c.indian && pick(2) == 0;
        QString out = plain.right(3);
        for (qsizetype end = plain.size() - 3; end > 0;) {
            const qsizetype size = indian ? 2 : 3;
            const qsizetype start = std::max<qsizetype>(0, end - size);
            out = plain.mid(start, end - start) + group + out;
            end = start;
        }
        return out;
    }

    Amount amount(const Convention &c)
    {
        Amount a;
        a.currency = &any(kCurrencies);
        QString plain;
        QString number = whole(c, plain);
        a.value = plain;
        if (const int places = int(pick(std::size_t(a.currency->digits) + 1)); places > 0) {
            QString fraction;
            for (int i = 0; i < places; ++i)
                fraction += QChar(u'0' + int(pick(10)));
            number += c.decimal + fraction;
            a.value += u'.' + fraction;
        }
        // No sign, one of the currency's own, its code in any case, or
        // another currency's sign or code.
        QString mark;
        const std::size_t kind = pick(10);
        const QString code = QString::fromLatin1(a.currency->code);
        if (kind < 2) {
            a.text = number;
            return a;
        }
        if (kind < 6 && !a.currency->signs.empty()) {
            mark = QString::fromUtf16(any(a.currency->signs));
        } else if (kind < 8) {
            const std::size_t letters = pick(3);
            mark = letters == 0 ? code : letters == 1 ? code.toLower() : code.left(1) + code.mid(1).toLower();
        } else {
            const Currency &other = any(kCurrencies);
            std::vector<QString> marks = {QString::fromLatin1(other.code)};
            for (const char16_t *sign : other.signs)
                marks.push_back(QString::fromUtf16(sign));
            mark = any(marks);
            const std::set<QString> named = currenciesWritten(mark);
            if (!named.count(code))
                a.othersOk = named;
        }
        static const QString spaces[] = {QString(), u" "_s, u"\u00A0"_s};
        const QString space = any(spaces);
        a.text = pick(2) == 0 ? mark + space + number : number + space + mark;
        return a;
    }

private:
    std::mt19937 m_random;
};

// The amounts a run draws, each with its convention.
struct Drawn {
    const Convention *convention;
    Amount amount;
};

std::vector<Drawn> draw(std::uint32_t seed, int count)
{
    Generator g(seed);
    std::vector<Drawn> out;
    for (int i = 0; i < count; ++i) {
        const Convention &c = g.any(kConventions);
        out.push_back({&c, g.amount(c)});
    }
    return out;
}

std::string describe(const Drawn &d)
{
    return (d.amount.text + u" in "_s + QString::fromLatin1(d.amount.currency->code) + u", "_s
            + QString::fromLatin1(d.convention->locale))
        .toStdString();
}

constexpr std::uint32_t kSeed = 87;
constexpr int kAmounts = 600;

TEST(AmountRule, TypedAmountsReadAsTheirDigitsAndSignSay)
{
    QWidget window;
    auto *field = new AmountField(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.show();
    ASSERT_TRUE(activate(&window));
    for (const Drawn &d : draw(kSeed, kAmounts)) {
        SCOPED_TRACE(describe(d));
        Clock::setLocale(QLocale(QString::fromLatin1(d.convention->locale)));
        const QString code = QString::fromLatin1(d.amount.currency->code);
        field->setCurrency(code);
        field->setValue(Decimal());
        typeInto(field, d.amount.text);
        if (d.amount.othersOk.empty()) {
            EXPECT_EQ(field->problem(), QString());
            EXPECT_EQ(field->value(), *Decimal::parse(d.amount.value));
        } else {
            const QString start = u"Enter an amount in "_s + code + u", not "_s;
            EXPECT_TRUE(field->problem().startsWith(start)) << field->problem().toStdString();
            EXPECT_TRUE(d.amount.othersOk.count(field->problem().mid(start.size())))
                << field->problem().toStdString();
        }
    }
    Clock::reset();
}

TEST(AmountRule, ImportedAmountsReadAsTheirDigitsAndSignSay)
{
    const std::vector<Drawn> drawn = draw(kSeed, kAmounts);
    for (const Convention &c : kConventions) {
        SCOPED_TRACE(c.locale);
        // A sheet of the convention, a cell that shows it first.
        QString csv = u"date,description,cost,currency\n2024-01-01,Shown,\""_s + c.shown + u"\",GBP\n"_s;
        std::vector<const Amount *> rows;
        for (const Drawn &d : drawn) {
            if (d.convention != &c)
                continue;
            rows.push_back(&d.amount);
            csv += u"2024-01-02,Row,\""_s + d.amount.text + u"\","_s + QString::fromLatin1(d.amount.currency->code)
                   + u'\n';
        }
        const MaintenanceImporter::Prepared read =
            MaintenanceImporter::read(ImportFile::fromBytes(csv.toUtf8(), ImportFile::Format::csv));
        ASSERT_EQ(read.records.size(), rows.size() + 1);
        int refused = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Amount &a = *rows[i];
            const MaintenanceEvent &e = *read.records[i + 1];
            SCOPED_TRACE((a.text + u" in "_s + QString::fromLatin1(a.currency->code)).toStdString());
            EXPECT_EQ(e.currency(), QString::fromLatin1(a.currency->code));
            if (a.othersOk.empty()) {
                EXPECT_EQ(e.cost(), *Decimal::parse(a.value));
            } else {
                EXPECT_EQ(e.cost(), Decimal()); // named, and 0 under Import All
                ++refused;
            }
        }
        EXPECT_EQ(read.result.namedRows, refused) << read.result.notes.join(u'\n').toStdString();
    }
}

} // namespace
