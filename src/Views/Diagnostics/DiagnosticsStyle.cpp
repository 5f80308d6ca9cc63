/*
 * Supplies the fonts, colours and painting helpers of the diagnostics widgets. Text and card
 * colours come from the palette passed in, while the status colours are fixed RGB values that stay
 * the same under any palette. The two card painters share paintRounded(), which restores the
 * painter's state; drawFittedText() instead leaves the font it chose set on the painter.
 */
#include "Views/Diagnostics/DiagnosticsStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace dulvo::diagstyle {

// Multiplies the base size by a factor for each style: a base of 10 points gives 7.8 for caption2,
// 13 for title3 and 32 for largeNumber.
QFont font(TextStyle style, QFont::Weight weight, const QFont &base)
{
    QFont f = base;
    // A font sized in pixels reports a point size of -1, so 10 points are assumed for it.
    const qreal body = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    qreal size = body;
    switch (style) {
    case TextStyle::caption2: size = body * 0.78; break;
    case TextStyle::caption: size = body * 0.85; break;
    case TextStyle::callout: size = body * 0.94; break;
    case TextStyle::body: size = body; break;
    // A headline is at least DemiBold, but a heavier weight asked for by the caller is kept.
    case TextStyle::headline: size = body; weight = std::max(weight, QFont::DemiBold); break;
    case TextStyle::title3: size = body * 1.3; break;
    case TextStyle::title2: size = body * 1.5; break;
    case TextStyle::largeNumber: size = body * 3.2; break;
    }
    f.setPointSizeF(size);
    f.setWeight(weight);
    return f;
}

QFont monospacedDigits(QFont f)
{
    // The desktop's sans fonts draw digits at equal width already; this keeps
    // the call sites saying what they need.
    return f;
}

QColor green() { return QColor(0x34, 0xA8, 0x53); }
QColor yellow() { return QColor(0xD4, 0xA0, 0x00); }
QColor orange() { return QColor(0xF0, 0x8A, 0x00); }
QColor red() { return QColor(0xE0, 0x3A, 0x31); }
QColor blue() { return QColor(0x1E, 0x6F, 0xE0); }
QColor mint() { return QColor(0x00, 0xB8, 0xA0); }

QColor primary(const QPalette &palette) { return palette.color(QPalette::WindowText); }

QColor secondary(const QPalette &palette)
{
    return withOpacity(palette.color(QPalette::WindowText), 0.55);
}

// Scales the alpha the colour already has: 0.5 at an opacity of 0.5 ends up as 0.25.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QColor levelColor(DiagnosticAssessmentLevel level, const QPalette &palette)
{
    switch (level) {
    case DiagnosticAssessmentLevel::unknown: return secondary(palette);
    case DiagnosticAssessmentLevel::ok: return green();
    case DiagnosticAssessmentLevel::watch: return yellow();
    case DiagnosticAssessmentLevel::warning: return orange();
    case DiagnosticAssessmentLevel::critical: return red();
    }
    // Catches a value that matches no case, so the function returns a colour for it too.
    return secondary(palette);
}

namespace {

void paintRounded(QPainter &p, const QRectF &rect, const QColor &fill, const QColor &border,
                  qreal radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(border, 1));
    // The pen is centred on the outline, so moving it in by half a unit keeps the one-unit border
    // inside rect.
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

} // namespace dulvo::diagstyle

namespace dulvo::diagstyle {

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

// Shrinks the font by 7 percent a step until the text fits or the floor is reached. With 10 points
// and a minScale of 0.8 the sizes tried are 10, 9.3, 8.65, 8.04 and 8.
void drawFittedText(QPainter &p, const QRectF &rect, const QString &text, QFont font, qreal minScale,
                    int alignment)
{
    const qreal full = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    const bool points = font.pointSizeF() > 0;
    qreal size = full;
    for (;;) {
        const QFontMetricsF fm(font);
        if (fm.horizontalAdvance(text) <= rect.width() || size <= full * minScale)
            break;
        // Clamping to the floor ends the loop, since the next pass stops at that size even if the
        // text is still too wide.
        size = std::max(full * minScale, size * 0.93);
        // size stays fractional, as rounding it would stall small pixel fonts: 5 * 0.93 is 4.65,
        // which rounds back to 5.
        if (points)
            font.setPointSizeF(size);
        else
            font.setPixelSize(std::max(1, int(std::lround(size))));
    }
    p.setFont(font);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
    p.drawText(rect, alignment, shown);
}

QFont pixelFont(const QFont &base, int pixelSize, QFont::Weight weight, bool monospace)
{
    QFont f = base;
    if (monospace) {
        f.setFamily(QStringLiteral("monospace"));
        // The style hint lets Qt pick another fixed-width font where no family has this name.
        f.setStyleHint(QFont::Monospace);
    }
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

} // namespace dulvo::diagstyle
