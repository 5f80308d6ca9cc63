#pragma once

// A sum of amounts kept per currency: amounts in different currencies are
// never added into one number. Every total the application shows (fuel,
// maintenance, spending, inventory, shopping, planned work, the report) is
// one of these; AmountFormatter turns it into text ("£241.41 + €15.00").
//
//     CurrencySum spent;
//     for (const FuelEntry *f : entries)
//         spent.add(f->cost(), f->currency());
//     asCurrency(spent, fallbackCode);   // "£241.41 + €15.00"
//     spent.soleCurrency();              // nothing: two currencies

#include "Models/Decimal.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace dulvo {

class CurrencySum {
public:
    struct Part {
        QString currency; // ISO code, upper case
        Decimal amount;
        friend bool operator==(const Part &, const Part &) = default;
    };

    // Adds `amount` to the total of `currency` (compared upper-cased, spaces
    // at the ends ignored, so "gbp" and "GBP" are one currency).
    void add(const Decimal &amount, const QString &currency);
    CurrencySum &operator+=(const CurrencySum &other);

    // The currencies whose total is not zero, largest total first (equal
    // totals by code). Empty when every total is zero or nothing was added.
    std::vector<Part> parts() const;
    bool isZero() const { return parts().empty(); }
    // Some currency's total is above zero.
    bool anyAboveZero() const;
    // The total of one currency (zero when none was added in it).
    Decimal amountIn(const QString &currency) const;

    // The one currency the amounts share: the only one with a non-zero
    // total, or, when every total is zero, the only one added. Nothing when
    // the amounts are in several currencies or nothing was added.
    std::optional<QString> soleCurrency() const;
    // soleCurrency(), or `fallback` when nothing was added. Nothing for
    // amounts in several currencies.
    std::optional<QString> currencyOr(const QString &fallback) const;

    // The currency of a sum's zero text: the only one added, else `fallback`.
    QString zeroCurrency(const QString &fallback) const;

    friend bool operator==(const CurrencySum &, const CurrencySum &) = default;

private:
    std::map<QString, Decimal> m_totals;
};

} // namespace dulvo
