#pragma once

// The colours of the named status tones (Services/Common/StatusTone.h): the
// desktop's standard green, yellow, orange, red and gray, and the palette's
// primary and secondary text colours.

#include "Services/Common/StatusTone.h"

#include <QColor>
#include <QPalette>

namespace dulvo::viewstyle {

QColor toneColour(StatusTone tone, const QPalette &palette);

} // namespace dulvo::viewstyle
