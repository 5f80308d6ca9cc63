#pragma once

// The fuel figures of one vehicle: what its fill-ups cost, how many litres
// were bought, how far the car went between its lowest and highest usable
// odometer readings, and the fuel burned over that distance. A plain value,
// computed afresh whenever a screen needs it and never stored; the fuel log,
// the dashboard and the vehicle report all compute it with the same three
// arguments:
//
//     const FuelStats stats = FuelStats::of(vehicle);
//     stats.consumptionValue();                    // "52.3" (UK MPG) or "6.50" (L/100 km)
//     stats.costPerDistance(QStringLiteral("GBP")); // {"£0.123", ""}
//
// Every fill-up counts with its whole volume and cost in the totals (there is
// no full-tank logic). The fuel of the fill-up at the lowest usable reading
// was burned before that reading, so consumption and cost per distance leave
// it out. Amounts are summed per currency; each caller brings its own labels
// ("Avg MPG (UK)", "L / 100 km") and the currency of an empty sum.

#include "Models/Enums.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/CurrencySum.h"

#include <QString>

#include <vector>

namespace dulvo {

class FuelEntry;
class Vehicle;

struct FuelStats {
    // Every entry's cost, per currency.
    CurrencySum totalCost;
    // Sum of every entry's litres.
    double totalLiters = 0;
    // Highest minus lowest usable reading in whole units of `unit`; 0 with
    // fewer than two usable readings. Never negative. A reading is usable
    // when it is at least 1 and at least the floor; estimated readings count.
    qint64 distance = 0;
    // What was burned over `distance`: every entry but those at the lowest
    // usable reading. Nothing while `distance` is 0.
    CurrencySum burnedCost;
    double burnedLiters = 0;
    MileageUnit unit = MileageUnit::miles;

    // Reads the entries, changes nothing. The result does not depend on the
    // order of `entries`.
    static FuelStats compute(const std::vector<FuelEntry *> &entries, MileageUnit unit,
                             qint64 mileageFloor);
    // The vehicle's fuel entries, its mileage unit, its purchase mileage as floor.
    static FuelStats of(const Vehicle &vehicle);

    // Average consumption of the fuel burned as a bare number, locale-free:
    // UK miles per gallon with one decimal ("%.1f") for miles, litres per
    // 100 km with two ("%.2f") for kilometres. "—" without litres or distance.
    QString consumptionValue() const;

    // The cost of the fuel burned per mile or kilometre as unitPriceText()
    // ("£0.123", "£0.10"); "—" without distance, and "—" with the reason as
    // hover text when that fuel was paid in several currencies. `fallback`
    // is the currency of a cost of nothing.
    FigureText costPerDistance(const QString &fallback) const;
};

// Litres to the UK (imperial) gallon.
inline constexpr double kLitresPerUKGallon = 4.54609;

} // namespace dulvo
