#include "Services/Common/AmountFormatter.h"

#include "Platform/Clock.h"
#include "Services/Common/DisplayFormat.h"

#include <unicode/numberformatter.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string>

namespace dulvo {

namespace {

bool isCurrencyCode(const QString &code)
{
    return code.size() == 3
        && std::all_of(code.begin(), code.end(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
}

} // namespace

QString asCurrency(const Decimal &amount, const QString &code, int minDigits, int maxDigits)
{
    const std::string digits = amount.toStdString();
    const QString plain = QString::fromStdString(digits);
    if (!isCurrencyCode(code))
        return plain;

    // ICU allows 0...999 fraction digits; keep the pair ordered.
    const int maxFraction = std::clamp(maxDigits, 0, 999);
    const int minFraction = std::clamp(minDigits, 0, maxFraction);

    UErrorCode status = U_ZERO_ERROR;
    const QByteArray upper = code.toUpper().toLatin1();
    const icu::CurrencyUnit currency(icu::StringPiece(upper.constData(), upper.size()), status);
    if (U_FAILURE(status))
        return plain;

    const auto formatter = icu::number::NumberFormatter::withLocale(icuLocale(Clock::locale()))
                               .unit(currency)
                               .precision(icu::number::Precision::minMaxFraction(minFraction, maxFraction))
                               .roundingMode(UNUM_ROUND_HALFEVEN);
    // The decimal's own text goes in, so no binary floating point is involved.
    const auto formatted = formatter.formatDecimal(icu::StringPiece(digits.data(), int(digits.size())), status);
    if (U_FAILURE(status))
        return plain;
    const icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status) || text.isEmpty())
        return plain;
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
    return QString(reinterpret_cast<const QChar *>(name), length);
}

} // namespace dulvo
