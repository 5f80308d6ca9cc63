#pragma once

// Small display helpers shared by the services and the views: the ICU locale
// of a Qt locale, abbreviated local dates and the mileage unit symbol.

#include "Models/Enums.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <unicode/locid.h>

namespace dulvo {

// The ICU locale for `locale`, by its BCP 47 tag (language, script and region
// as far as they matter); the plain locale name when ICU rejects the tag.
icu::Locale icuLocale(const QLocale &locale);

// The calendar day of `date` in the clock's time zone, in the abbreviated
// date style of the clock's locale ("14 Mar 2024" in en_GB, "Mar 14, 2024" in
// en_US), optionally followed by the short time of day. Empty for an invalid
// date.
QString abbreviatedDate(const QDateTime &date, bool withTime = false);

// "mi" or "km".
QString unitSymbol(MileageUnit unit);

} // namespace dulvo
