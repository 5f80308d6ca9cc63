#pragma once

// Small display helpers shared by the services and the views: the ICU locale
// of a Qt locale and abbreviated local dates (Platform/DateText.h, which the
// store's messages use too) and the mileage unit symbol.

#include "Models/Enums.h"
#include "Platform/DateText.h"

#include <QString>

namespace dulvo {

// "mi" or "km".
QString unitSymbol(MileageUnit unit);

} // namespace dulvo
