#pragma once

// Display texts shared by the vehicle screens: mileages with the vehicle's own
// unit, model years, the transmission and fuel names, purchase dates.

#include "Models/EnumLabels.h"
#include "Models/Enums.h"
#include "Services/Common/DisplayFormat.h"

#include <QDateTime>
#include <QString>

namespace dulvo {

class Vehicle;

namespace vehicletext {

// "45,200 mi" / "45.200 km": the locale's grouping, one space, the unit word.
QString mileage(qint64 value, MileageUnit unit);
// Plain digits, never grouped: "2019".
QString year(qint64 value);
// "Ford Focus".
QString title(const Vehicle &vehicle);
// "2019 · 45,200 mi" as shown under a sidebar row.
QString listCaption(const Vehicle &vehicle);
// "Titanium · 2019 · 1.5 L · 45,200 mi": trim and engine size only when set.
QString bannerSubtitle(const Vehicle &vehicle);

// The transmission, fuel and unit names ("Manual", "Petrol", "Miles").
using dulvo::label;

// The calendar day of `when` in the clock's time zone, in the locale's
// abbreviated style ("5 Jan 2024" in en_GB, "Jan 5, 2024" in en_US).
using dulvo::abbreviatedDate;

} // namespace vehicletext
} // namespace dulvo
