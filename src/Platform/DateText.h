#pragma once

// Dates as the app shows them, for every layer: the ICU locale of a Qt
// locale and the abbreviated local date ("14 Mar 2024"). The store's
// messages name a record by its date this way, as the screens show it.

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
// date. Any thread may call it.
QString abbreviatedDate(const QDateTime &date, bool withTime = false);

} // namespace dulvo
