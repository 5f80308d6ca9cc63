#include "Services/Fuel/FuelStats.h"

#include "Models/RecordTypes.h"
#include "Services/Common/TextRules.h"

#include <algorithm>
#include <optional>

namespace dulvo {

namespace {

const QString kNone = QStringLiteral("\u2014");

} // namespace

FuelStats FuelStats::compute(const std::vector<FuelEntry *> &entries, MileageUnit unit,
                             qint64 mileageFloor)
{
    FuelStats stats;
    stats.unit = unit;
    // Only the lowest and the highest usable reading matter, so no sort is
    // needed and the order of the entries cannot change the result.
    auto usable = [mileageFloor](qint64 m) { return m >= 1 && m >= mileageFloor; };
    std::optional<qint64> lowest, highest;
    for (const FuelEntry *entry : entries) {
        stats.totalCost.add(entry->cost(), entry->currency());
        stats.totalLiters += entry->liters();
        const qint64 m = entry->mileage();
        if (!usable(m))
            continue;
        lowest = std::min(lowest.value_or(m), m);
        highest = std::max(highest.value_or(m), m);
    }
    // Both readings are at least 1, so the difference cannot overflow.
    stats.distance = lowest ? *highest - *lowest : 0;
    if (stats.distance < 1)
        return stats;
    // The fill-ups at the first reading paid for fuel burned before it.
    for (const FuelEntry *entry : entries) {
        if (usable(entry->mileage()) && entry->mileage() == *lowest)
            continue;
        stats.burnedCost.add(entry->cost(), entry->currency());
        stats.burnedLiters += entry->liters();
    }
    return stats;
}

FuelStats FuelStats::of(const Vehicle &vehicle)
{
    return compute(vehicle.fuelEntries(), vehicle.mileageUnit(), vehicle.purchaseMileage());
}

QString FuelStats::consumptionValue() const
{
    // Written so that a litre total that is not a number fails the test too.
    if (!(burnedLiters > 0) || !(distance >= 1))
        return kNone;
    const double figure = unit == MileageUnit::miles
                              ? double(distance) / (burnedLiters / kLitresPerUKGallon)
                              : burnedLiters / double(distance) * 100.0;
    const QString text = formatFixed(figure, unit == MileageUnit::miles ? 1 : 2);
    return text.isEmpty() ? kNone : text;
}

FigureText FuelStats::costPerDistance(const QString &fallback) const
{
    return perUnitText(burnedCost, distance, fallback);
}

} // namespace dulvo
