/*
 * Fills fuel entry drafts from a vehicle or a stored entry, checks them, works out the price per
 * litre and builds the suggestion lists for stations and fuel grades. For suggestions, one fetch
 * feeds fuelSuggestions once per field; it first reduces the entries to one moment per spelling,
 * then sorts what is left. Entries are only read here, never written.
 */
#include "Services/Fuel/FuelEntryDraft.h"

#include "Services/Common/ValueBounds.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Fuel/FillUpTime.h"

#include <QCollator>

#include <algorithm>
#include <cmath>
#include <QHash>

namespace dulvo {

FuelEntryDraft FuelEntryDraft::forNewEntry(const Vehicle &vehicle, const QString &currency)
{
    FuelEntryDraft d;
    d.date = Clock::now();
    d.mileage = vehicle.mileage();
    d.currency = currency;
    return d;
}

FuelEntryDraft FuelEntryDraft::forEntry(const FuelEntry &entry)
{
    FuelEntryDraft d;
    d.date = entry.date();
    d.mileage = entry.mileage();
    d.liters = entry.liters();
    d.cost = entry.cost();
    d.currency = entry.currency();
    d.fuelGrade = entry.fuelGrade();
    d.station = entry.station();
    d.isFullTank = entry.isFullTank();
    d.receiptData = entry.receiptData();
    return d;
}

std::optional<DraftProblem> FuelEntryDraft::problem() const
{
    // Tested ahead of the bounds check, which therefore gets only finite litres above zero.
    if (!(std::isfinite(liters) && liters > 0))
        return DraftProblem{QStringLiteral("Litres (L): Enter a value above zero"), {}};
    if (!(cost > Decimal(0)))
        return DraftProblem{QStringLiteral("Cost: Enter a value above zero"), {}};
    bounds::Check check;
    check.mileage("Mileage", mileage).number("Litres", liters, bounds::kLitres).number("Cost", cost, bounds::kAmount)
        .text("Fuel grade", fuelGrade).text("Station", station).text("Currency", currency);
    if (!check.ok())
        return DraftProblem{check.problem(), {}};
    return std::nullopt;
}

QString FuelEntryDraft::pricePerLiter() const
{
    // Negated so that NaN, which compares false, gives the dash too; zero litres never reach the
    // division.
    if (!(liters > 0))
        return QStringLiteral("\u2014");
    const auto litres = Decimal::fromDouble(liters);
    // A cost of 60 for 40 litres gives 1.5. If either the conversion or the division yields no
    // value, the dash is shown.
    const auto price = litres ? Decimal::divide(cost, *litres) : std::nullopt;
    return price ? unitPriceText(*price, currency) : QStringLiteral("\u2014");
}

QStringList fuelSuggestions(const std::vector<FuelEntry *> &entries, QString (FuelEntry::*field)() const)
{
    // Each spelling once, with the moment of its latest fill-up: spellings
    // the collator holds equal keep the latest first.
    QHash<QString, qint64> latest;
    for (const FuelEntry *e : entries) {
        QString text = (e->*field)();
        if (text.isEmpty())
            continue;
        const qint64 at = fillUpMSecs(*e);
        // The key is the exact spelling, case included: "Main St" at moments 100 and 300 and "MAIN
        // ST" at 200 leave two entries, 300 and 200.
        auto it = latest.find(text);
        if (it == latest.end())
            latest.insert(std::move(text), at);
        else if (at > *it)
            *it = at;
    }
    std::vector<std::pair<QString, qint64>> spellings;
    spellings.reserve(std::size_t(latest.size()));
    for (auto it = latest.cbegin(); it != latest.cend(); ++it)
        spellings.emplace_back(it.key(), it.value());
    QCollator collator(Clock::locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Those two spellings compare equal in the collator, so "Main St" with 300 goes first. Equal
    // moments fall back to plain text order; as keys are unique, no two elements tie and the
    // hash's iteration order cannot show in the result.
    std::sort(spellings.begin(), spellings.end(), [&](const auto &a, const auto &b) {
        const int order = collator.compare(a.first, b.first);
        return order != 0 ? order < 0 : (a.second != b.second ? a.second > b.second : a.first < b.first);
    });
    QStringList out;
    out.reserve(qsizetype(spellings.size()));
    for (auto &s : spellings)
        out.append(std::move(s.first));
    return out;
}

FuelSuggestions fuelSuggestionsOf(ModelContext &ctx)
{
    const std::vector<FuelEntry *> all = ctx.fetch<FuelEntry>();
    return {fuelSuggestions(all, &FuelEntry::station), fuelSuggestions(all, &FuelEntry::fuelGrade)};
}

// Builds both lists and drops the grades; a caller that needs both saves a fetch by using
// fuelSuggestionsOf.
QStringList stationSuggestions(ModelContext &ctx) { return fuelSuggestionsOf(ctx).stations; }

QStringList fuelGradeSuggestions(ModelContext &ctx) { return fuelSuggestionsOf(ctx).grades; }

} // namespace dulvo
