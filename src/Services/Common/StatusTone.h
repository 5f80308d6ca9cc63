#pragma once

// The named colours a status can be drawn in, decided by the core and turned
// into actual colours by the views (Views/Style/ToneColours.h). Primary and
// secondary are the text colours of the palette; the others are the
// desktop's standard named colours.

namespace dulvo {

enum class StatusTone { green, yellow, orange, red, gray, primary, secondary };

} // namespace dulvo
