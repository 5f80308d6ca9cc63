/*
 * Turns a vehicle's fields into display text. The sidebar caption and the banner subtitle both use
 * year() and mileage(), so the same figures read alike in either place.
 */
#include "Views/Vehicles/VehicleText.h"

#include "Models/RecordTypes.h"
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
    // Empty parts are left out before joining, so no separator is doubled: without trim and
    // displacement, the result is just "2019 · 45,200 mi".
    if (!vehicle.trim().isEmpty())
        parts << vehicle.trim();
    parts << year(vehicle.year());
    const QString displacement = vehicle.displacementLabel();
    if (!displacement.isEmpty())
        parts << displacement;
    parts << mileage(vehicle.mileage(), vehicle.mileageUnit());
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace dulvo::vehicletext
