#pragma once

// Display text for money amounts: every cost and price the application shows
// goes through asCurrency(), every total through its CurrencySum overload.

#include "Models/Decimal.h"
#include "Services/Common/CurrencySum.h"

#include <QString>

#include <functional>

namespace dulvo {

// Stands for the number of fraction digits the currency is written with.
inline constexpr int kCurrencyDigits = -1;

// The number of fraction digits the currency `code` is normally written with
// (2 for pounds, 0 for yen, 3 for Bahraini dinars); 2 when the code is unknown.
int currencyFractionDigits(const QString &code);

// The amount as currency text in the user's locale (Clock::locale()): that
// locale's symbol, symbol position, separators and grouping, with `code` (an
// ISO 4217 code such as "GBP") naming the currency. The exact decimal is
// rounded half away from zero, as receipts round (36.125 is 36.13), to at
// most `maxDigits` fraction digits and shown with at least `minDigits`;
// kCurrencyDigits (the default) is the currency's own number ("£12.50",
// "BHD 12.345", "¥10,000"). Never fails: when no currency text can be made
// (an unusable code, say) the plain decimal text is returned, e.g. "7.5".
QString asCurrency(const Decimal &amount, const QString &code, int minDigits = kCurrencyDigits,
                   int maxDigits = kCurrencyDigits);

// The symbol the user's locale writes for the currency `code` ("£" for
// "GBP" in en_GB, "US$" or "$" for "USD" depending on the locale); the code
// itself when the locale has no symbol for it; empty for an unusable code.
QString currencySymbol(const QString &code);

// A price per unit (per mile, per litre) as currency text in the user's
// locale: the currency's usual fraction digits, and up to 3 ("£0.123",
// "£1.50"); "—" when no text can be made.
QString unitPriceText(const Decimal &amount, const QString &currency);

// A sum as currency text: each currency's total by `format`, largest first,
// joined by " + " ("£241.41 + €15.00"); a sum of nothing is 0 in the
// sum's zeroCurrency(fallback).
using AmountFormat = std::function<QString(const Decimal &amount, const QString &code)>;
QString asCurrency(const CurrencySum &sum, const QString &fallback, const AmountFormat &format);
// The same with asCurrency(amount, code, minDigits, maxDigits) per currency.
QString asCurrency(const CurrencySum &sum, const QString &fallback, int minDigits = kCurrencyDigits,
                   int maxDigits = kCurrencyDigits);

// A figure as shown, with the hover text that says why it is missing.
struct FigureText {
    QString text;
    QString toolTip; // empty unless `text` is "—" for a reason worth telling
    friend bool operator==(const FigureText &, const FigureText &) = default;
};

// `sum` per unit (a distance, say) as unitPriceText(): only when its amounts
// share one currency (`fallback` for a sum of nothing). "—" when `units` is
// below 1, and "—" with a hover text naming the currencies when there are
// several, since such amounts make no one figure.
FigureText perUnitText(const CurrencySum &sum, qint64 units, const QString &fallback);

} // namespace dulvo
