#pragma once

// The vehicle form's values while it is open: where they start (a new
// vehicle's fixed values and preferences, or the vehicle as stored), when Save
// is allowed, and what Save writes. VehicleService commits a draft.

#include "Models/Decimal.h"
#include "Models/Enums.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace dulvo {

class AppSettings;
class ModelContext;
class Vehicle;

struct VehicleDraft {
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
    qint64 mileage = 0;
    MileageUnit mileageUnit = MileageUnit::miles;
    FuelType fuelType = FuelType::petrol;
    QDateTime purchaseDate;
    qint64 purchaseMileage = 0;
    Decimal purchasePrice;
    QString purchaseCurrency = QStringLiteral("GBP");
    std::optional<QByteArray> photoData;

    // A new vehicle: this year, bought now, empty texts, and the mileage unit,
    // fuel type and currency of the preferences.
    static VehicleDraft forNewVehicle(const AppSettings &settings);
    // Every field copied from the vehicle as stored, untrimmed.
    static VehicleDraft of(const Vehicle &vehicle);

    // Make and model not blank, mileages not negative, and the year from
    // 1900 to two years after the current one (read now, not when the draft
    // was made).
    bool isValid() const;
    // Why the draft is not valid, in one line; empty when it is.
    QString problem() const;

    // "Make Model" as it will be saved; empty while both are blank.
    QString displayName() const;

    // Writes the fields into a new vehicle inserted into `context` (when
    // `editing` is null) or into `editing`, stamping its updatedDate, and
    // returns it. One-line texts are trimmed of white space and line breaks;
    // VIN and plate are also upper-cased. Does not save the context.
    Vehicle *apply(ModelContext &context, Vehicle *editing) const;

    // Field by field (an editor sheet tells its changes by it).
    friend bool operator==(const VehicleDraft &, const VehicleDraft &) = default;
};

} // namespace dulvo
