#pragma once

// Every colour the screens type, in one place; all else a view shows comes
// from the desktop's palette, and Style.h works out shades and contrasts
// from the two. The printed pages have a palette of their own
// (Services/Interchange/PrintColours.h); the brand orange is typed there
// once, for both.

#include "Services/Interchange/PrintColours.h"

#include <QColor>

namespace dulvo::viewstyle {

// The signal colours: the warm orange of warnings and the garages book,
// red for faults and deletion, green for what is fine or done, yellow to
// watch, blue for editing and information, mint for calm extras.
inline QColor orange() { return QColor(0xF0, 0x8A, 0x00); }
inline QColor red() { return QColor(0xE5, 0x39, 0x35); }
inline QColor green() { return QColor(0x34, 0xA8, 0x53); }
inline QColor yellow() { return QColor(0xD4, 0xA0, 0x00); }
inline QColor blue() { return QColor(0x1E, 0x6F, 0xE0); }
inline QColor mint() { return QColor(0x00, 0xB8, 0xA0); }
// The red and the gray of a status tone (ToneColours.h); its green, yellow
// and orange are the signal colours.
inline QColor toneRed() { return QColor(0xE0, 0x3A, 0x31); }
inline QColor toneGray() { return QColor(0x8E, 0x8E, 0x93); }
// The deeper red of a sheet's Delete button.
inline QColor deleteRed() { return QColor(0xD7, 0x3A, 0x31); }
// The red of text that says why something cannot be done, before it is made
// readable on its background (problemText), and of a refused field's frame.
inline QColor problemRed() { return QColor(0xC4, 0x1E, 0x1E); }
// The dark red of a small symbol that removes what it sits beside (an
// attachment's trash button).
inline QColor removeSymbolRed() { return QColor(Qt::red).darker(120); }
// The plain red of the line under a form that says an action failed (the
// vehicle report window's).
inline QColor failureLineRed() { return QColor(Qt::red); }

// The brand's bright orange: the splash's progress bar, the about window's
// accents. The printed pages' own, so a change of the brand reaches both.
inline QColor brandOrange() { return printcolours::brandOrange(); }
// The night sky behind the splash when its picture cannot be drawn.
inline QColor splashNight() { return QColor(12, 14, 22); }
// Hairlines and rules that sit quietly on any background: mid grey, faint.
inline QColor quietRule() { return QColor(128, 128, 128, 60); }

// Black and white: what shades are made of (shade()), and the ends a colour
// is moved towards until it reads (withContrast()).
inline QColor black() { return QColor(0, 0, 0); }
inline QColor white() { return QColor(255, 255, 255); }

// The colours that stay the same in every theme.
// The about window's ground, and the fade at the edges of its scrolled text.
// (The splash lies on its picture, or on splashNight() without one.)
inline QColor darkGround() { return QColor(0, 0, 0); }
// Text and marks on a dark ground (the about window's, the splash's
// picture); `alpha` dims it.
inline QColor onDarkGround(qreal alpha = 1.0)
{
    QColor c(255, 255, 255);
    c.setAlphaF(float(alpha));
    return c;
}
// Under a PDF page that leaves its background transparent.
inline QColor paperWhite() { return QColor(255, 255, 255); }
// The marker of a reversing light's bulb.
inline QColor reversingLight() { return QColor(255, 255, 255); }

} // namespace dulvo::viewstyle
