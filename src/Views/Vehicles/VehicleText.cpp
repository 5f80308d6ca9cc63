#include "Views/Vehicles/VehicleText.h"

#include "Models/Records.h"
#include "Platform/Clock.h"
#include "Services/Common/DisplayFormat.h"

#include <QStringList>

namespace dulvo::vehicletext {

QString mileage(qint64 value, MileageUnit unit)
{
    const QString number = Clock::locale().toString(value);
    return number + u' ' + unitSymbol(unit);
}

QString year(qint64 value) { return QString::number(value); }

QString title(const Vehicle &vehicle) { return vehicle.make() + u' ' + vehicle.model(); }

QString listCaption(const Vehicle &vehicle)
{
    return year(vehicle.year()) + QStringLiteral(" \u00B7 ")
         + mileage(vehicle.mileage(), vehicle.mileageUnit());
}

QString bannerSubtitle(const Vehicle &vehicle)
{
    QStringList parts;
    if (!vehicle.trim().isEmpty())
        parts << vehicle.trim();
    parts << year(vehicle.year());
    const QString displacement = vehicle.displacementLabel();
    if (!displacement.isEmpty())
        parts << displacement;
    parts << mileage(vehicle.mileage(), vehicle.mileageUnit());
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString label(Transmission transmission)
{
    switch (transmission) {
    case Transmission::manual: return QStringLiteral("Manual");
    case Transmission::automatic: return QStringLiteral("Automatic");
    case Transmission::cvt: return QStringLiteral("CVT");
    case Transmission::dct: return QStringLiteral("Dual-Clutch");
    case Transmission::semiAutomatic: return QStringLiteral("Semi-automatic");
    case Transmission::unknown: break;
    }
    return QStringLiteral("Unknown");
}

QString label(FuelType fuel)
{
    switch (fuel) {
    case FuelType::petrol: return QStringLiteral("Petrol");
    case FuelType::diesel: return QStringLiteral("Diesel");
    case FuelType::hybrid: return QStringLiteral("Hybrid");
    case FuelType::electric: return QStringLiteral("Electric");
    case FuelType::lpg: return QStringLiteral("LPG");
    case FuelType::cng: break;
    }
    return QStringLiteral("CNG");
}

QString label(MileageUnit unit)
{
    return unit == MileageUnit::miles ? QStringLiteral("Miles") : QStringLiteral("Kilometers");
}

} // namespace dulvo::vehicletext
