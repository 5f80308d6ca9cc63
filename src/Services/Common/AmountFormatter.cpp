/*
 * Turns exact decimal amounts and per-currency sums into display text through ICU, in the locale
 * Clock::locale() gives at the time of the call. The sum overloads and the unit price all end in
 * the asCurrency() that takes one amount, so rounding and fallback are decided there. An unusable
 * currency code or an ICU failure yields plainer text instead of an error. Amounts travel as
 * decimal text or Decimal from end to end, and nothing is kept between calls.
 */
#include "Services/Common/AmountFormatter.h"

#include "Platform/Clock.h"
#include "Services/Common/DisplayFormat.h"

#include <QStringList>

#include <unicode/numberformatter.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string>
#include <vector>

namespace dulvo {

namespace {

// Checks the form only: three ASCII letters of either case, so "gbp" passes and callers convert to
// upper case themselves. The 0x80 bound is needed because isLetter() also accepts accented and
// non-Latin letters.
bool isCurrencyCode(const QString &code)
{
    return code.size() == 3
        && std::all_of(code.begin(), code.end(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
}

const QString kNone = QStringLiteral("\u2014");

} // namespace

int currencyFractionDigits(const QString &code)
{
    if (!isCurrencyCode(code))
        return 2;
    const std::u16string iso = code.toUpper().toStdU16String();
    UErrorCode status = U_ZERO_ERROR;
    const int32_t digits = ucurr_getDefaultFractionDigits(iso.c_str(), &status);
    // The clamp holds the answer to 0...3, so a currency that ICU gives four digits is written
    // with three.
    return U_FAILURE(status) ? 2 : std::clamp(int(digits), 0, 3);
}

QString asCurrency(const Decimal &amount, const QString &code, int minDigits, int maxDigits)
{
    const std::string digits = amount.toStdString();
    const QString plain = QString::fromStdString(digits);
    if (!isCurrencyCode(code))
        return plain;

    // ICU allows 0...999 fraction digits; keep the pair ordered.
    const int own = minDigits == kCurrencyDigits || maxDigits == kCurrencyDigits ? currencyFractionDigits(code) : 0;
    const int maxFraction = std::clamp(maxDigits == kCurrencyDigits ? own : maxDigits, 0, 999);
    // The upper bound here is maxFraction, so the maximum wins when the two conflict: for "JPY"
    // with minDigits 2 and the default maximum, own is 0, maxFraction 0 and minFraction drops from
    // 2 to 0.
    const int minFraction = std::clamp(minDigits == kCurrencyDigits ? own : minDigits, 0, maxFraction);

    UErrorCode status = U_ZERO_ERROR;
    const QByteArray upper = code.toUpper().toLatin1();
    const icu::CurrencyUnit currency(icu::StringPiece(upper.constData(), upper.size()), status);
    if (U_FAILURE(status))
        return plain;

    const auto formatter = icu::number::NumberFormatter::withLocale(icuLocale(Clock::locale()))
                               .unit(currency)
                               .precision(icu::number::Precision::minMaxFraction(minFraction, maxFraction))
                               .roundingMode(UNUM_ROUND_HALFUP); // half away from zero, as receipts round
    // The decimal's own text goes in, so no binary floating point is involved.
    const auto formatted = formatter.formatDecimal(icu::StringPiece(digits.data(), int(digits.size())), status);
    if (U_FAILURE(status))
        return plain;
    const icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status) || text.isEmpty())
        return plain;
    // Copies the UTF-16 text, since the buffer belongs to `text` and ends with this call.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString currencySymbol(const QString &code)
{
    if (!isCurrencyCode(code))
        return QString();
    const QString upper = code.toUpper();
    const std::u16string iso = upper.toStdU16String();
    const QByteArray localeName = icuLocale(Clock::locale()).getName();
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    const UChar *name = ucurr_getName(iso.c_str(), localeName.constData(), UCURR_SYMBOL_NAME, nullptr, &length, &status);
    if (U_FAILURE(status) || !name || length <= 0)
        return upper;
    // The copy matters: for a currency it has no name for, ICU may hand back the pointer it was
    // given, which is the local `iso`.
    return QString(reinterpret_cast<const QChar *>(name), length);
}

QString unitPriceText(const Decimal &amount, const QString &currency)
{
    const int minDigits = currencyFractionDigits(currency);
    const QString text = asCurrency(amount, currency, minDigits, std::max(minDigits, 3));
    return text.isEmpty() ? kNone : text;
}

QString asCurrency(const CurrencySum &sum, const QString &fallback, const AmountFormat &format)
{
    const std::vector<CurrencySum::Part> parts = sum.parts();
    if (parts.empty())
        return format(Decimal(), sum.zeroCurrency(fallback));
    QStringList texts;
    for (const CurrencySum::Part &part : parts)
        texts << format(part.amount, part.currency);
    return texts.join(QStringLiteral(" + "));
}

QString asCurrency(const CurrencySum &sum, const QString &fallback, int minDigits, int maxDigits)
{
    // The first argument is a Decimal, so the inner call picks the single-amount overload and does
    // not recurse.
    return asCurrency(sum, fallback, [&](const Decimal &amount, const QString &code) {
        return asCurrency(amount, code, minDigits, maxDigits);
    });
}

FigureText perUnitText(const CurrencySum &sum, qint64 units, const QString &fallback)
{
    // Rules out zero before the division below, and negative distances with it.
    if (units < 1)
        return {kNone, {}};
    const std::optional<QString> code = sum.currencyOr(fallback);
    if (!code) {
        QStringList codes;
        for (const CurrencySum::Part &part : sum.parts())
            codes << part.currency;
        return {kNone, QStringLiteral("The amounts are in more than one currency (%1), so they make no single "
                                      "figure.")
                           .arg(codes.join(QStringLiteral(", ")))};
    }
    // Exact decimal division: money never goes through binary floating point.
    const auto perUnit = Decimal::divide(sum.amountIn(*code), Decimal(static_cast<long long>(units)));
    if (!perUnit)
        return {kNone, {}};
    // For example, 30 GBP over 400 units is 0.075, shown with three fraction digits, while 600 GBP
    // over 400 is 1.5, padded to two.
    return {unitPriceText(*perUnit, *code), {}};
}

} // namespace dulvo
