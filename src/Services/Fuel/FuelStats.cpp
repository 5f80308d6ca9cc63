#include "Services/Fuel/FuelStats.h"

#include "Models/Records.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/TextRules.h"

#include <unicode/ucurr.h>

#include <algorithm>
#include <cmath>

namespace dulvo {

namespace {

const QString kNone = QStringLiteral("\u2014");

// The number of fraction digits the currency is normally written with (2 for
// pounds, 0 for yen); 2 when ICU does not know the code.
int defaultFractionDigits(const QString &code)
{
    if (code.size() != 3)
        return 2;
    const QString upper = code.toUpper();
    UErrorCode status = U_ZERO_ERROR;
    const int32_t digits =
        ucurr_getDefaultFractionDigits(reinterpret_cast<const UChar *>(upper.utf16()), &status);
    return U_FAILURE(status) ? 2 : std::clamp(int(digits), 0, 3);
}

} // namespace

FuelStats FuelStats::compute(const std::vector<FuelEntry *> &entries, MileageUnit unit,
                             qint64 mileageFloor)
{
    FuelStats stats;
    stats.unit = unit;
    // Only the lowest and the highest usable reading matter, so no sort is
    // needed and the order of the entries cannot change the result.
    bool any = false;
    qint64 lowest = 0;
    qint64 highest = 0;
    for (const FuelEntry *entry : entries) {
        stats.totalCost += entry->cost();
        stats.totalLiters += entry->liters();
        const qint64 m = entry->mileage();
        if (m < 1 || m < mileageFloor)
            continue;
        if (!any) {
            lowest = highest = m;
            any = true;
        } else {
            lowest = std::min(lowest, m);
            highest = std::max(highest, m);
        }
    }
    // Both readings are at least 1, so the difference cannot overflow.
    stats.distance = any ? highest - lowest : 0;
    return stats;
}

FuelStats FuelStats::of(const Vehicle &vehicle)
{
    return compute(vehicle.fuelEntries(), vehicle.mileageUnit(), vehicle.purchaseMileage());
}

QString FuelStats::consumptionValue() const
{
    // Written so that a litre total that is not a number fails the test too.
    if (!(totalLiters > 0) || !(distance >= 1))
        return kNone;
    const double figure = unit == MileageUnit::miles
                              ? double(distance) / (totalLiters / kLitresPerUKGallon)
                              : totalLiters / double(distance) * 100.0;
    const QString text = formatFixed(figure, unit == MileageUnit::miles ? 1 : 2);
    return text.isEmpty() ? kNone : text;
}

QString FuelStats::costPerDistance(const QString &currency) const
{
    if (distance < 1)
        return kNone;
    // Exact decimal division: money never goes through binary floating point.
    const auto perUnit = Decimal::divide(totalCost, Decimal(static_cast<long long>(distance)));
    if (!perUnit)
        return kNone;
    return unitPriceText(*perUnit, currency);
}

QString unitPriceText(const Decimal &amount, const QString &currency)
{
    const int minDigits = defaultFractionDigits(currency);
    const QString text = asCurrency(amount, currency, minDigits, std::max(minDigits, 3));
    return text.isEmpty() ? kNone : text;
}

} // namespace dulvo
