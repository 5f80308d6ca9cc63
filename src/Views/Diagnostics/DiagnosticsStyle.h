#pragma once

// Colours and text sizes of the diagnostics screens, derived from the
// application font and palette so they follow the desktop's dark themes.

#include "Services/Diagnostics/DiagnosticAssessment.h"

#include <QColor>
#include <QFont>
#include <QPalette>

class QPainter;
class QRectF;

namespace dulvo::diagstyle {

enum class TextStyle { caption2, caption, callout, body, headline, title3, title2, largeNumber };

QFont font(TextStyle style, QFont::Weight weight = QFont::Normal, const QFont &base = QFont());
// The same font with digits of equal width.
QFont monospacedDigits(QFont font);

QColor green();
QColor yellow();
QColor orange();
QColor red();
QColor blue();
QColor mint();
QColor secondary(const QPalette &palette);
QColor primary(const QPalette &palette);
// The given colour at a fraction of its opacity.
QColor withOpacity(QColor color, qreal opacity);

// unknown secondary, ok green, watch yellow, warning orange, critical red.
QColor levelColor(DiagnosticAssessmentLevel level, const QPalette &palette);

// The card every diagnostics panel wears: a rounded rectangle (radius 8) in
// the window colour with a faint inside border.
void paintPanelFrame(QPainter &p, const QRectF &rect, const QPalette &palette);
// Rows and cards inside a panel: the same shape in the control (base) colour.
void paintCard(QPainter &p, const QRectF &rect, const QPalette &palette, qreal radius = 8);

} // namespace dulvo::diagstyle

#include "Services/Diagnostics/DiagnosticsTab.h"

class QString;

namespace dulvo::diagstyle {

// The colour of a reading tint; `accent` for a fresh reading.
QColor tintColor(ReadingTint tint, const QColor &accent, const QPalette &palette);
// Draws `text` on one line in `rect`: the font shrinks down to `minScale` of
// its size to fit, and the text is cut beyond that.
void drawFittedText(QPainter &p, const QRectF &rect, const QString &text, QFont font, qreal minScale,
                    int alignment = 0x0084 /* Qt::AlignCenter */);
// A font of `pixelSize` pixels (diagrams are drawn in their own units).
QFont pixelFont(const QFont &base, int pixelSize, QFont::Weight weight = QFont::Normal, bool monospace = false);

} // namespace dulvo::diagstyle
