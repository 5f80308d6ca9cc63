#pragma once

// A fill-up's date as the stored milliseconds since the epoch, without
// making a QDateTime: sorting and estimating over thousands of fill-ups only
// compare instants.

#include "Models/RecordTypes.h"

#include <variant>

namespace dulvo {

inline qint64 fillUpMSecs(const FuelEntry &entry)
{
    const Value raw = entry.rawValue(FuelEntry::F_date); // a stored value, read by value
    const auto *ms = std::get_if<qint64>(&raw);
    return ms ? *ms : 0;
}

} // namespace dulvo
