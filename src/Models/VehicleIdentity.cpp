/*
 * Copies a vehicle's own fields between the Vehicle record and a plain value, and converts
 * mileages between units. One table of member, getter and setter drives the reading and both ways
 * of writing, so a field added there reaches all three; newVehicle() lists its fields by hand and
 * has to be extended separately. convertedMileageProblem() calls convertMileage(), so it judges
 * the very number a conversion gives.
 */
#include "Models/VehicleIdentity.h"

#include "Models/FieldBounds.h"
#include "Models/RecordTypes.h"

#include <cmath>

#include <type_traits>

namespace dulvo {

namespace {

using I = VehicleIdentity;
using V = Vehicle;

// Calls f(member, getter, setter) for each field, in the vehicle's field order.
template <class F> void forEachField(F &&f)
{
    f(&I::make, &V::make, &V::setMake);
    f(&I::model, &V::model, &V::setModel);
    f(&I::trim, &V::trim, &V::setTrim);
    f(&I::year, &V::year, &V::setYear);
    f(&I::engineCode, &V::engineCode, &V::setEngineCode);
    f(&I::engineDisplacementCC, &V::engineDisplacementCC, &V::setEngineDisplacementCC);
    f(&I::vin, &V::vin, &V::setVin);
    f(&I::registrationPlate, &V::registrationPlate, &V::setRegistrationPlate);
    f(&I::transmission, &V::transmission, &V::setTransmission);
    f(&I::colour, &V::colour, &V::setColour);
    f(&I::fuelType, &V::fuelType, &V::setFuelType);
    f(&I::mileage, &V::mileage, &V::setMileage);
    f(&I::mileageUnit, &V::mileageUnit, &V::setMileageUnit);
    f(&I::purchaseDate, &V::purchaseDate, &V::setPurchaseDate);
    f(&I::purchaseMileage, &V::purchaseMileage, &V::setPurchaseMileage);
    f(&I::purchasePrice, &V::purchasePrice, &V::setPurchasePrice);
    f(&I::purchaseCurrency, &V::purchaseCurrency, &V::setPurchaseCurrency);
    f(&I::photoData, &V::photoData, &V::setPhotoData);
}

// The mileage and the photo, which a restore merges by rules of their own.
template <class T> bool isMileageOrPhoto(T I::*member)
{
    // The mileage shares its type with the year and other numbers, so the member itself is
    // compared. The photo is told by type alone: a second optional byte array would be skipped
    // along with it.
    if constexpr (std::is_same_v<T, qint64>)
        return member == &I::mileage;
    else
        return std::is_same_v<T, std::optional<QByteArray>>;
}

} // namespace

VehicleIdentity VehicleIdentity::of(const Vehicle &vehicle)
{
    VehicleIdentity out;
    forEachField([&](auto member, auto get, auto) { out.*member = (vehicle.*get)(); });
    return out;
}

std::unique_ptr<Vehicle> VehicleIdentity::newVehicle() const
{
    // Passed by position: neighbours such as make, model and trim share a type, so a swap would
    // still compile.
    return std::make_unique<Vehicle>(make, model, trim, year, engineCode, engineDisplacementCC, vin,
                                     registrationPlate, transmission, colour, fuelType, mileage, mileageUnit,
                                     purchaseDate, purchaseMileage, purchasePrice, purchaseCurrency);
}

void VehicleIdentity::writeTo(Vehicle &vehicle) const
{
    forEachField([&](auto member, auto, auto set) { (vehicle.*set)(this->*member); });
}

bool VehicleIdentity::writeChangedIdentityTo(Vehicle &vehicle) const
{
    bool changed = false;
    forEachField([&](auto member, auto get, auto set) {
        // This return leaves only the lambda; the walk goes on with the next field.
        if (isMileageOrPhoto(member) || (vehicle.*get)() == this->*member)
            return;
        (vehicle.*set)(this->*member);
        changed = true;
    });
    return changed;
}

qint64 convertMileage(qint64 mileage, MileageUnit from, MileageUnit to)
{
    constexpr double kKilometresPerMile = 1.609344;
    // Equal units skip the trip through double, which is inexact for very large numbers.
    if (from == to)
        return mileage;
    // Rounding means a trip there and back can drift: 1 km gives 0.62, kept as 1 mile, and that
    // gives 1.61, kept as 2 km.
    const double v = to == MileageUnit::kilometers ? double(mileage) * kKilometresPerMile
                                                   : double(mileage) / kKilometresPerMile;
    // Beyond 64 bits only from a mileage far past every bound: kept as it was.
    return std::abs(v) < 9.0e18 ? qint64(std::llround(v)) : mileage;
}

QString convertedMileageProblem(qint64 mileage, MileageUnit from, MileageUnit to)
{
    const qint64 converted = convertMileage(mileage, from, to);
    const QString problem = bounds::rangeProblem(double(converted), bounds::kMileage);
    if (problem.isEmpty())
        return problem;
    const auto unit = [](MileageUnit u) {
        return u == MileageUnit::miles ? QStringLiteral("miles") : QStringLiteral("kilometres");
    };
    // One arg() call fills all five places together, so a percent sign in an inserted text is not
    // taken for a place.
    return QStringLiteral("%1 %2 is %3 %4, the unit the vehicle is kept in: %5")
        .arg(bounds::groupedInteger(mileage), unit(from), bounds::groupedInteger(converted), unit(to), problem);
}

} // namespace dulvo
