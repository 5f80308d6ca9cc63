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
#include <QSet>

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
    if (!(std::isfinite(liters) && liters > 0))
        return DraftProblem{QStringLiteral("Enter the litres"), {}};
    if (!(cost > Decimal(0)))
        return DraftProblem{QStringLiteral("Enter the cost"), {}};
    bounds::Check check;
    check.mileage("Mileage", mileage).number("Litres", liters, bounds::kLitres).number("Cost", cost, bounds::kAmount)
        .text("Fuel grade", fuelGrade).text("Station", station).text("Currency", currency);
    if (!check.ok())
        return DraftProblem{check.problem(), {}};
    return std::nullopt;
}

QString FuelEntryDraft::pricePerLiter() const
{
    if (!(liters > 0))
        return QStringLiteral("\u2014");
    const auto litres = Decimal::fromDouble(liters);
    const auto price = litres ? Decimal::divide(cost, *litres) : std::nullopt;
    return price ? unitPriceText(*price, currency) : QStringLiteral("\u2014");
}

QStringList fuelSuggestions(const std::vector<FuelEntry *> &entries, QString (FuelEntry::*field)() const)
{
    QStringList out;
    QSet<QString> seen;
    for (const FuelEntry *e : entries) {
        const QString text = (e->*field)();
        if (text.isEmpty() || seen.contains(text))
            continue;
        seen.insert(text);
        out.append(text);
    }
    QCollator collator(Clock::locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return out;
}

namespace {

std::vector<FuelEntry *> allEntriesNewestFirst(ModelContext &ctx)
{
    return ctx.fetch<FuelEntry>([](const FuelEntry *a, const FuelEntry *b) {
        return fillUpMSecs(*a) > fillUpMSecs(*b);
    });
}

} // namespace

QStringList stationSuggestions(ModelContext &ctx)
{
    return fuelSuggestions(allEntriesNewestFirst(ctx), &FuelEntry::station);
}

QStringList fuelGradeSuggestions(ModelContext &ctx)
{
    return fuelSuggestions(allEntriesNewestFirst(ctx), &FuelEntry::fuelGrade);
}

} // namespace dulvo
