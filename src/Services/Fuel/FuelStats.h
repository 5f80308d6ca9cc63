#pragma once

// The fuel figures of one vehicle: what its fill-ups cost, how many litres
// were bought and how far the car went between its lowest and highest
// usable odometer readings. A plain value, computed afresh whenever a screen
// needs it and never stored; the fuel log, the dashboard and the vehicle
// report all compute it with the same three arguments:
//
//     const FuelStats stats = FuelStats::of(vehicle);
//     stats.consumptionValue();            // "52.3" (UK MPG) or "6.50" (L/100 km)
//     stats.costPerDistance(QStringLiteral("GBP")); // "£0.123"
//
// Every fill-up counts with its whole volume and cost (there is no full-tank
// logic), whatever its currency code: amounts are added as they stand. Each
// caller brings its own labels ("Avg MPG (UK)", "L / 100 km") and currency.

#include "Models/Decimal.h"
#include "Models/Enums.h"

#include <QString>

#include <vector>

namespace dulvo {

class FuelEntry;
class Vehicle;

struct FuelStats {
    // Sum of every entry's cost, exact, whatever its currency code.
    Decimal totalCost;
    // Sum of every entry's litres.
    double totalLiters = 0;
    // Highest minus lowest usable reading in whole units of `unit`; 0 with
    // fewer than two usable readings. Never negative. A reading is usable
    // when it is at least 1 and at least the floor; estimated readings count.
    qint64 distance = 0;
    MileageUnit unit = MileageUnit::miles;

    // Reads the entries, changes nothing. The result does not depend on the
    // order of `entries`.
    static FuelStats compute(const std::vector<FuelEntry *> &entries, MileageUnit unit,
                             qint64 mileageFloor);
    // The vehicle's fuel entries, its mileage unit, its purchase mileage as floor.
    static FuelStats of(const Vehicle &vehicle);

    // Average consumption as a bare number, locale-free: UK miles per gallon
    // with one decimal ("%.1f") for miles, litres per 100 km with two
    // ("%.2f") for kilometres. "—" without litres or distance.
    QString consumptionValue() const;

    // Total cost per mile or kilometre as currency text in the user's locale,
    // with the currency's usual fraction digits and at most 3 ("£0.123",
    // "£0.10"). "—" without distance.
    QString costPerDistance(const QString &currency) const;
};

// A price per unit (per mile, per litre) as currency text in the user's
// locale: the currency's usual fraction digits, and up to 3 ("£0.123",
// "£1.50").
QString unitPriceText(const Decimal &amount, const QString &currency);

// Litres to the UK (imperial) gallon.
inline constexpr double kLitresPerUKGallon = 4.54609;

} // namespace dulvo
