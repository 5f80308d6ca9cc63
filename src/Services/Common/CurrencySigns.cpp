#include "Services/Common/CurrencySigns.h"

#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/TextRules.h"

#include <unicode/ucurr.h>
#include <unicode/uenum.h>
#include <unicode/uloc.h>

#include <QLocale>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace dulvo {

namespace {

// A sign and a currency it names, as ICU or usage writes it.
struct SignOf {
    QString sign;
    QString code;
    bool english = false; // the currency's own symbol in English ("$" of USD)
};

// What a sign may be: not empty, no digit, space, format character or plus
// or minus in it, and not one ASCII letter.
bool usableSign(const QString &sign)
{
    if (sign.isEmpty() || (sign.size() == 1 && sign.front().unicode() < 0x80 && sign.front().isLetter()))
        return false;
    return std::none_of(sign.begin(), sign.end(), [](QChar c) {
        return c.isDigit() || c.isSpace() || c.category() == QChar::Other_Format || c == u'-' || c == u'+';
    });
}

QString currencyName(const char16_t *code, const char *locale, UCurrNameStyle style)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    const UChar *name = ucurr_getName(code, locale, style, nullptr, &length, &status);
    if (U_FAILURE(status) || !name || length <= 0)
        return QString();
    return QString(reinterpret_cast<const QChar *>(name), length);
}

// The ISO codes of the currencies in use, as ICU lists them.
const std::vector<std::u16string> &codesInUse()
{
    static const std::vector<std::u16string> codes = [] {
        std::vector<std::u16string> out;
        UErrorCode status = U_ZERO_ERROR;
        UEnumeration *all = ucurr_openISOCurrencies(UCURR_COMMON | UCURR_NON_DEPRECATED, &status);
        while (U_SUCCESS(status)) {
            int32_t length = 0;
            const UChar *next = uenum_unext(all, &length, &status);
            if (!next || U_FAILURE(status))
                break;
            if (length == 3)
                out.emplace_back(next, std::size_t(length));
        }
        uenum_close(all);
        return out;
    }();
    return codes;
}

QString codeText(const std::u16string &code) { return QString::fromStdU16String(code); }

// The signs whatever the user's locale: each currency's own and narrow
// symbols, each locale's symbols of its own currency, and the usual forms
// ICU does not write.
const std::vector<SignOf> &signsOfEveryLocale()
{
    static const std::vector<SignOf> signs = [] {
        std::vector<SignOf> out;
        const std::vector<std::u16string> &codes = codesInUse();
        for (const std::u16string &code : codes) {
            const QString c = codeText(code);
            out.push_back({currencyName(code.c_str(), "en", UCURR_SYMBOL_NAME), c, true});
            out.push_back({currencyName(code.c_str(), "", UCURR_SYMBOL_NAME), c});
            out.push_back({currencyName(code.c_str(), "", UCURR_NARROW_SYMBOL_NAME), c});
        }
        const int32_t locales = uloc_countAvailable();
        for (int32_t i = 0; i < locales; ++i) {
            const char *locale = uloc_getAvailable(i);
            UChar own[4] = {};
            UErrorCode status = U_ZERO_ERROR;
            if (ucurr_forLocale(locale, own, 4, &status) != 3 || U_FAILURE(status))
                continue;
            const std::u16string code(own, 3);
            if (std::find(codes.begin(), codes.end(), code) == codes.end())
                continue;
            for (const UCurrNameStyle style : {UCURR_SYMBOL_NAME, UCURR_NARROW_SYMBOL_NAME})
                out.push_back({currencyName(code.c_str(), locale, style), codeText(code)});
        }
        const std::pair<const char16_t *, const char16_t *> usual[] = {
            {u"C$", u"CAD"}, {u"Rs", u"INR"}, {u"Rs.", u"INR"}, {u"Fr.", u"CHF"}, {u"SFr.", u"CHF"},
        };
        for (const auto &[sign, code] : usual)
            out.push_back({QString::fromUtf16(sign), QString::fromUtf16(code)});
        return out;
    }();
    return signs;
}

} // namespace

bool isKnownCurrencyCode(QStringView code)
{
    // Each code as one number, its three units side by side: a currency
    // cell of every row an import reads is looked up here.
    const auto key = [](const char16_t *units) {
        return std::uint64_t(units[0]) << 32 | std::uint64_t(units[1]) << 16 | std::uint64_t(units[2]);
    };
    static const std::vector<std::uint64_t> known = [&key] {
        std::vector<std::uint64_t> keys;
        for (const std::u16string &c : codesInUse())
            if (c.size() == 3)
                keys.push_back(key(c.data()));
        std::sort(keys.begin(), keys.end());
        return keys;
    }();
    if (code.size() != 3)
        return false;
    char16_t upper[3];
    for (int i = 0; i < 3; ++i) {
        const char16_t c = code[i].unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
        upper[i] = c >= u'a' ? char16_t(c - (u'a' - u'A')) : c;
    }
    return std::binary_search(known.begin(), known.end(), key(upper));
}

// The signs as the user's locale reads them.
struct SignTable {
    struct Entry {
        QString sign;
        CurrencyMark mark;
    };
    std::vector<Entry> entries; // by their signs in any letter case

    // Made for the user's locale, Clock::locale().
    SignTable()
    {
        std::vector<SignOf> signs = signsOfEveryLocale();
        std::vector<SignOf> users; // the user's locale's symbols
        for (const std::u16string &code : codesInUse()) {
            const QString c = codeText(code);
            users.push_back({currencySymbol(c), c});
        }
        signs.insert(signs.end(), users.begin(), users.end());

        struct Named {
            QString sign;
            QStringList codes;
            QString english, users;
            int usersCount = 0;
        };
        std::map<QString, Named> bySign; // by the sign case-folded
        for (const SignOf &s : signs) {
            if (!usableSign(s.sign) || isKnownCurrencyCode(s.sign))
                continue;
            Named &n = bySign[s.sign.toCaseFolded()];
            if (n.sign.isEmpty())
                n.sign = s.sign;
            if (!n.codes.contains(s.code))
                n.codes.append(s.code);
            if (s.english)
                n.english = s.code;
        }
        for (const SignOf &s : users) {
            const auto it = bySign.find(s.sign.toCaseFolded());
            if (it != bySign.end() && it->second.users != s.code) {
                it->second.users = s.code;
                ++it->second.usersCount;
            }
        }
        for (auto &[key, n] : bySign) {
            n.codes.sort();
            CurrencyMark mark;
            const QString first = n.usersCount == 1 ? n.users : n.english;
            if (!first.isEmpty())
                n.codes.move(n.codes.indexOf(first), 0);
            mark.m_codes = n.codes;
            mark.m_sure = n.codes.size() == 1 || n.usersCount == 1;
            entries.push_back({n.sign, std::move(mark)});
        }
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            return a.sign.compare(b.sign, Qt::CaseInsensitive) < 0;
        });
    }

    const CurrencyMark *find(QStringView sign) const
    {
        const auto it = std::lower_bound(entries.begin(), entries.end(), sign, [](const Entry &e, QStringView s) {
            return QStringView(e.sign).compare(s, Qt::CaseInsensitive) < 0;
        });
        return it != entries.end() && QStringView(it->sign).compare(sign, Qt::CaseInsensitive) == 0 ? &it->mark
                                                                                                  : nullptr;
    }

    // The table of the user's locale, made once for each locale in turn.
    static std::shared_ptr<const SignTable> current()
    {
        static std::mutex mutex;
        static QLocale madeFor;
        static std::shared_ptr<const SignTable> made;
        const QLocale locale = Clock::locale();
        const std::lock_guard<std::mutex> lock(mutex);
        if (!made || !(locale == madeFor)) {
            made = std::make_shared<const SignTable>();
            madeFor = locale;
        }
        return made;
    }
};

std::optional<CurrencyMark> CurrencyMark::of(QStringView text)
{
    if (text.size() == 3 && isKnownCurrencyCode(text)) {
        CurrencyMark mark;
        mark.m_codes = QStringList{text.toString().toUpper()};
        mark.m_sure = true;
        return mark;
    }
    if (text.isEmpty())
        return std::nullopt;
    const std::shared_ptr<const SignTable> table = SignTable::current();
    if (const CurrencyMark *mark = table->find(text))
        return *mark;
    return std::nullopt;
}

QString CurrencyMark::in(QStringView currency) const
{
    if (!currency.isEmpty())
        for (const QString &code : m_codes)
            if (code.compare(currency, Qt::CaseInsensitive) == 0)
                return code;
    return m_sure ? m_codes.front() : QString();
}

namespace {

bool isSign(QChar c) { return c == u'-' || c == u'+' || c == QChar(0x2212); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isNumberMark(QChar c) { return c == u'.' || c == u',' || c == u'\'' || c == QChar(0x2019); }

// Where a mark written before the number ends: at a digit, a space or a
// sign, or at a point, comma or apostrophe a digit follows ("Rs.450").
qsizetype leadingMarkEnd(QStringView text)
{
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isDigit(c) || isHorizontalSpace(c) || isSign(c))
            break;
        if (isNumberMark(c) && i + 1 < text.size() && isDigit(text[i + 1]))
            break;
    }
    return i;
}

} // namespace

std::optional<MarkedAmount> splitCurrencyMark(QStringView text)
{
    MarkedAmount out;
    QStringView rest = trimmedHorizontally(text, LineBreaks::trim);
    if (!rest.isEmpty() && isSign(rest.front())) {
        out.sign = rest.first(1); // before a mark: "-£5"
        rest = trimmedHorizontally(rest.sliced(1));
    }
    if (const qsizetype end = leadingMarkEnd(rest); end > 0) {
        // "Rs.450": the point may end the mark.
        const bool withPoint = end < rest.size() && rest[end] == u'.' && CurrencyMark::of(rest.first(end + 1));
        const qsizetype size = withPoint ? end + 1 : end;
        out.mark = CurrencyMark::of(rest.first(size));
        if (!out.mark)
            return std::nullopt;
        rest = trimmedHorizontally(rest.sliced(size));
        if (!rest.isEmpty() && isSign(rest.front())) {
            if (!out.sign.isEmpty())
                return std::nullopt;
            out.sign = rest.first(1); // "£-5"
            rest = trimmedHorizontally(rest.sliced(1));
        }
    }
    // A mark after the number: what follows its last digit or space, but a
    // point, comma or apostrophe there is the number's ("12.").
    qsizetype start = rest.size();
    while (start > 0 && !isDigit(rest[start - 1]) && !isHorizontalSpace(rest[start - 1]) && !isSign(rest[start - 1]))
        --start;
    while (start < rest.size() && isNumberMark(rest[start]))
        ++start;
    if (start < rest.size() && start > 0) {
        if (out.mark)
            return std::nullopt;
        out.mark = CurrencyMark::of(rest.sliced(start));
        if (!out.mark)
            return std::nullopt;
        rest = trimmedHorizontally(rest.first(start));
    }
    out.number = rest;
    return out;
}

} // namespace dulvo
