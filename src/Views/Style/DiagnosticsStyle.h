#pragma once

// The diagnostics look on top of the shared style: the colour of an
// assessment level and of a reading tint, the panel and card frames, and the
// text helpers the diagrams use. Fonts and colours themselves are Style.h's.

#include "Services/Diagnostics/DiagnosticAssessment.h"
#include "Services/Diagnostics/DiagnosticsTab.h"
#include "Views/Style/Style.h"

class QPainter;
class QRectF;
class QString;

namespace dulvo::viewstyle {

// unknown secondary, ok green, watch yellow, warning orange, critical red.
QColor levelColor(DiagnosticAssessmentLevel level, const QPalette &palette);
// The colour of a reading tint; `accent` for a fresh reading.
QColor tintColor(ReadingTint tint, const QColor &accent, const QPalette &palette);

// The card every diagnostics panel wears: a rounded rectangle (radius 8) in
// the window colour with a faint inside border.
void paintPanelFrame(QPainter &p, const QRectF &rect, const QPalette &palette);
// Rows and cards inside a panel: the same shape in the control (base) colour.
void paintCard(QPainter &p, const QRectF &rect, const QPalette &palette, qreal radius = 8);

// Draws `text` on one line in `rect`: the font shrinks down to `minScale` of
// its size to fit, and the text is cut beyond that.
void drawFittedText(QPainter &p, const QRectF &rect, const QString &text, QFont font, qreal minScale,
                    int alignment = 0x0084 /* Qt::AlignCenter */);
// A font of `pixelSize` pixels (diagrams are drawn in their own units).
QFont pixelFont(const QFont &base, int pixelSize, QFont::Weight weight = QFont::Normal, bool monospace = false);

} // namespace dulvo::viewstyle
