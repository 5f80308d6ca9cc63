/*
 * Supplies the colours, frames and text fitting for diagnostics drawings, built on the shared
 * style's palette helpers. Both frame painters go through paintRounded() and differ in their fill
 * and the strength of the border.
 */
#include "Views/Style/DiagnosticsStyle.h"

#include "Views/Style/Style.h"
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace dulvo::viewstyle {

QColor levelColor(DiagnosticAssessmentLevel level, const QPalette &palette)
{
    switch (level) {
    case DiagnosticAssessmentLevel::unknown: return secondary(palette);
    case DiagnosticAssessmentLevel::ok: return green();
    case DiagnosticAssessmentLevel::watch: return yellow();
    case DiagnosticAssessmentLevel::warning: return orange();
    case DiagnosticAssessmentLevel::critical: return red();
    }
    // Reached only by a value outside the listed levels, which is shown like unknown.
    return secondary(palette);
}

namespace {

void paintRounded(QPainter &p, const QRectF &rect, const QColor &fill, const QColor &border,
                  qreal radius)
{
    // Saving and restoring keeps the caller's pen, brush and render hints as they were.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(border, 1));
    // Moved in by half the pen's width: on a rectangle starting at 0 the line covers 0 to 1,
    // inside the filled area.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

} // namespace

void paintPanelFrame(QPainter &p, const QRectF &rect, const QPalette &palette)
{
    paintRounded(p, rect, palette.color(QPalette::Window).lighter(103),
                 withOpacity(primary(palette), 0.12), 8);
}

void paintCard(QPainter &p, const QRectF &rect, const QPalette &palette, qreal radius)
{
    paintRounded(p, rect, palette.color(QPalette::Base), withOpacity(primary(palette), 0.08), radius);
}

QColor tintColor(ReadingTint tint, const QColor &accent, const QPalette &palette)
{
    switch (tint) {
    case ReadingTint::secondary: return secondary(palette);
    case ReadingTint::accent: return accent;
    case ReadingTint::orange: return orange();
    case ReadingTint::red: return red();
    case ReadingTint::green: return green();
    case ReadingTint::blue: return blue();
    }
    return secondary(palette);
}

void drawFittedText(QPainter &p, const QRectF &rect, const QString &text, QFont font, qreal minScale,
                    int alignment)
{
    // pointSizeF() is -1 for a font set in pixels, as pixelFont() makes them, so the size is then
    // taken and changed in pixels.
    const qreal full = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    const bool points = font.pointSizeF() > 0;
    qreal size = full;
    for (;;) {
        const QFontMetricsF fm(font);
        if (fm.horizontalAdvance(text) <= rect.width() || size <= full * minScale)
            break;
        // From 10 points with minScale 0.8 the sizes tried are 10, 9.3, 8.65, 8.04 and 8. The
        // lower limit is hit exactly, which ends the loop even if the text is still too wide.
        size = std::max(full * minScale, size * 0.93);
        if (points)
            font.setPointSizeF(size);
        else
            font.setPixelSize(std::max(1, int(std::lround(size))));
    }
    // The painter keeps this font afterwards; a caller drawing more text must set its own again.
    p.setFont(font);
    const QString shown = viewstyle::elided(QFontMetricsF(font), text, Qt::ElideRight, rect.width());
    p.drawText(rect, alignment, shown);
}

QFont pixelFont(const QFont &base, int pixelSize, QFont::Weight weight, bool monospace)
{
    QFont f = base;
    if (monospace) {
        f.setFamily(QStringLiteral("monospace"));
        // The hint asks for another fixed-width font where no family called "monospace" exists.
        f.setStyleHint(QFont::Monospace);
    }
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

} // namespace dulvo::viewstyle
