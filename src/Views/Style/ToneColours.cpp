/*
 * Maps a status tone to a colour: the fixed tones ignore the palette, while primary and secondary
 * follow the one passed in.
 */
#include "Views/Style/ToneColours.h"

#include "Views/Style/Style.h"

namespace dulvo::viewstyle {

QColor toneColour(StatusTone tone, const QPalette &palette)
{
    switch (tone) {
    case StatusTone::green: return green();
    case StatusTone::yellow: return yellow();
    case StatusTone::orange: return orange();
    case StatusTone::red: return toneRed();
    case StatusTone::gray: return toneGray();
    case StatusTone::primary: return palette.color(QPalette::WindowText);
    // Leaves the switch, so an unlisted value gets the secondary colour too.
    case StatusTone::secondary: break;
    }
    return secondary(palette);
}

} // namespace dulvo::viewstyle
