#pragma once

// The colours that stay the same in every theme: the splash and the about
// window are drawn on their own dark ground, a PDF page lies on white paper,
// and a reversing light is white. The brand's orange beside them is
// brandOrange() (Style.h).

#include <QColor>

namespace dulvo::viewstyle {

// The splash's and the about window's ground, and the shade over its edges.
inline QColor darkGround() { return QColor(0, 0, 0); }
// Text and marks on that ground; `alpha` dims it.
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
