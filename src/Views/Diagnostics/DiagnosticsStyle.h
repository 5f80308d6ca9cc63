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
