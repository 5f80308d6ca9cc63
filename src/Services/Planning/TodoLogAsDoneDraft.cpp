/*
 * Fills a log sheet from a plan and its vehicle, and finds the first rule the sheet's values
 * break. Each check of the cost asks for its places again from the current currency, so a cost of
 * 10.50 that passes in pounds stops passing once the currency is yen.
 */
#include "Services/Planning/TodoLogAsDoneDraft.h"

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/ValueBounds.h"

#include <algorithm>

namespace dulvo {

TodoLogAsDoneDraft TodoLogAsDoneDraft::forPlan(const Vehicle &vehicle, const PlannedMaintenance &plan)
{
    TodoLogAsDoneDraft d;
    d.date = Clock::now();
    d.mileage = std::max(vehicle.mileage(), plan.dueMileage());
    d.description = plan.title();
    d.currency = plan.currency();
    // Needs the currency set just above: costPlaces() reads it and would otherwise still see the
    // default GBP. An estimate of 12.345 becomes 12.35 in pounds and 12 in yen.
    d.cost = plan.estimatedCost().rounded(d.costPlaces(), Decimal::RoundingMode::halfUp); // as the plan's row shows it
    d.performedBy = plan.performedBy();
    d.workshopName = plan.workshopName();
    return d;
}

int TodoLogAsDoneDraft::costPlaces() const { return currencyFractionDigits(currency); }

std::optional<DraftProblem> TodoLogAsDoneDraft::problem() const
{
    if (cost.isNegative())
        return DraftProblem{QStringLiteral("Cost: Cannot be negative"), {}};
    // A cost that rounding changes has too many places: with two allowed, 10.50 passes and 10.505
    // does not.
    if (cost.rounded(costPlaces()) != cost)
        return DraftProblem{costPlaces() == 0 ? QStringLiteral("Cost: Whole numbers only")
                            : costPlaces() == 1
                                ? QStringLiteral("Cost: At most 1 decimal place")
                                : QStringLiteral("Cost: At most %1 decimal places").arg(costPlaces()),
                            {}};
    bounds::Check check;
    check.mileage("Mileage", mileage).text("Description", description, bounds::kLongText)
        .text("Currency", currency).text("Workshop", savedWorkshopName());
    if (!check.ok())
        return DraftProblem{check.problem(), {}};
    return std::nullopt;
}

QString TodoLogAsDoneDraft::savedWorkshopName() const
{
    return performedBy == PerformedBy::garage ? workshopName : QString();
}

} // namespace dulvo
