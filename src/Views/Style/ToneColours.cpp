#include "Views/Style/ToneColours.h"

#include "Views/Style/Style.h"

namespace dulvo::viewstyle {

QColor toneColour(StatusTone tone, const QPalette &palette)
{
    switch (tone) {
    case StatusTone::green: return QColor(0x34, 0xA8, 0x53);
    case StatusTone::yellow: return QColor(0xD4, 0xA0, 0x00);
    case StatusTone::orange: return orange();
    case StatusTone::red: return QColor(0xE0, 0x3A, 0x31);
    case StatusTone::gray: return QColor(0x8E, 0x8E, 0x93);
    case StatusTone::primary: return palette.color(QPalette::WindowText);
    case StatusTone::secondary: break;
    }
    return secondary(palette);
}

} // namespace dulvo::viewstyle
