#pragma once

// Helpers for reading JSON files whose numbers are amounts: RapidJSON's
// SAX reader hands numbers over as their text (kParseNumbersAsStringsFlag),
// but still refuses a number beyond the range of double outright, while an
// import counts such a number as no value. markHugeNumbers() overwrites
// those numbers, outside strings, with kHugeNumber padded with spaces to the
// same length (so byte offsets in later messages stay true); a handler reads
// the marker as "no value".

#include <QByteArray>

#include <string_view>

namespace dulvo {

inline constexpr std::string_view kHugeNumber = "-0e-0";

// True when at least one number was marked.
bool markHugeNumbers(QByteArray &text);

} // namespace dulvo
