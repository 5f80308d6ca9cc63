#pragma once

// A vehicle's own fields as a plain value: identity, mileage, purchase data
// and photo, without its identifier, dates or records. The vehicle form's
// draft and the vehicle snapshots of backup archives and companion messages
// are built on it, so the fields and their starting values are written once.
// The starting values are a new vehicle's before the preferences apply:
// empty texts, zero numbers, manual transmission, petrol, miles, "GBP", no
// purchase date and no photo.

#include "Models/Decimal.h"
#include "Models/Enums.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace dulvo {

class Vehicle;

struct VehicleIdentity {
    QString make;
    QString model;
    QString trim;
    qint64 year = 0;
    QString engineCode;
    qint64 engineDisplacementCC = 0;
    QString vin;
    QString registrationPlate;
    Transmission transmission = Transmission::manual;
    QString colour;
    FuelType fuelType = FuelType::petrol;
    qint64 mileage = 0;
    MileageUnit mileageUnit = MileageUnit::miles;
    QDateTime purchaseDate;
    qint64 purchaseMileage = 0;
    Decimal purchasePrice;
    QString purchaseCurrency = QStringLiteral("GBP");
    std::optional<QByteArray> photoData;

    // Every field copied from the vehicle as stored, in field order.
    static VehicleIdentity of(const Vehicle &vehicle);
    // A new vehicle with every field but the photo, through the vehicle's
    // initialiser (new identifier, created and updated now); not in a context.
    std::unique_ptr<Vehicle> newVehicle() const;
    // Writes every field, photo included, into `vehicle`, changed or not.
    void writeTo(Vehicle &vehicle) const;
    // Writes the fields that differ from the vehicle's, all but the mileage
    // and the photo; true when any did.
    bool writeChangedIdentityTo(Vehicle &vehicle) const;

    bool operator==(const VehicleIdentity &) const = default;
};

// A mileage in `from` units in `to` units, rounded to a whole number (1 mile
// is 1.609344 km).
qint64 convertMileage(qint64 mileage, MileageUnit from, MileageUnit to);
// Why a mileage of `mileage` in `from` units cannot be kept in `to` units,
// worded by what it was and what it became ("6,300,000 miles is 10,138,867
// kilometres, the unit the vehicle is kept in: outside 0 to 9,999,999");
// empty when it can.
QString convertedMileageProblem(qint64 mileage, MileageUnit from, MileageUnit to);

} // namespace dulvo
