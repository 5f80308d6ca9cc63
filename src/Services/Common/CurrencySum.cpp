/*
 * Keeps one running total per currency and tells which currencies the totals are in. Codes are
 * normalised by key() as they enter through add(), so += can merge the maps key by key. A total
 * that cancels to zero keeps its entry: parts() skips it, while soleCurrency() and zeroCurrency()
 * can still name its currency.
 */
#include "Services/Common/CurrencySum.h"

#include <algorithm>

namespace dulvo {

namespace {

QString key(const QString &currency) { return currency.trimmed().toUpper(); }

} // namespace

void CurrencySum::add(const Decimal &amount, const QString &currency) { m_totals[key(currency)] += amount; }

CurrencySum &CurrencySum::operator+=(const CurrencySum &other)
{
    for (const auto &[code, amount] : other.m_totals)
        m_totals[code] += amount;
    return *this;
}

std::vector<CurrencySum::Part> CurrencySum::parts() const
{
    std::vector<Part> out;
    for (const auto &[code, amount] : m_totals)
        if (!amount.isZero())
            out.push_back({code, amount});
    // The map gives code order; a stable sort keeps it among equal totals.
    std::stable_sort(out.begin(), out.end(), [](const Part &a, const Part &b) { return a.amount > b.amount; });
    return out;
}

bool CurrencySum::anyAboveZero() const
{
    return std::any_of(m_totals.begin(), m_totals.end(), [](const auto &total) { return total.second > Decimal(0); });
}

Decimal CurrencySum::amountIn(const QString &currency) const
{
    const auto it = m_totals.find(key(currency));
    return it == m_totals.end() ? Decimal() : it->second;
}

std::optional<QString> CurrencySum::soleCurrency() const
{
    const std::vector<Part> nonZero = parts();
    if (nonZero.size() == 1)
        return nonZero.front().currency;
    // Adding 5 and then -5 in GBP leaves one zero entry, so GBP is still named; zero totals in
    // both GBP and EUR name nothing.
    if (nonZero.empty() && m_totals.size() == 1)
        return m_totals.begin()->first;
    return std::nullopt;
}

std::optional<QString> CurrencySum::currencyOr(const QString &fallback) const
{
    if (const std::optional<QString> code = soleCurrency())
        return code;
    // Zero totals in several currencies take the fallback as well; only two or more non-zero
    // totals give nothing.
    if (isZero())
        return fallback;
    return std::nullopt;
}

QString CurrencySum::zeroCurrency(const QString &fallback) const
{
    return m_totals.size() == 1 ? m_totals.begin()->first : fallback;
}

} // namespace dulvo
