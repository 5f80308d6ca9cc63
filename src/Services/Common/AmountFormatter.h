#pragma once

// Display text for money amounts: every cost and price the application shows
// goes through asCurrency().

#include "Models/Decimal.h"

#include <QString>

namespace dulvo {

// The amount as currency text in the user's locale (Clock::locale()): that
// locale's symbol, symbol position, separators and grouping, with `code` (an
// ISO 4217 code such as "GBP") naming the currency. The exact decimal is
// rounded half-even to at most `maxDigits` fraction digits and shown with at
// least `minDigits`. Never fails: when no currency text can be made (an
// unusable code, say) the plain decimal text is returned, e.g. "7.5".
QString asCurrency(const Decimal &amount, const QString &code, int minDigits = 2, int maxDigits = 2);

// The symbol the user's locale writes for the currency `code` ("£" for
// "GBP" in en_GB, "US$" or "$" for "USD" depending on the locale); the code
// itself when the locale has no symbol for it; empty for an unusable code.
QString currencySymbol(const QString &code);

} // namespace dulvo
