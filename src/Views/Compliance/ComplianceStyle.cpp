/*
 * Derives fonts and colours from the base font and palette it is given, and applies them to labels
 * and widgets. The functions keep no state.
 */
#include "Views/Compliance/ComplianceStyle.h"

#include <QLabel>

#include <algorithm>
#include <QWidget>

namespace dulvo::compliancestyle {

QFont font(TextStyle style, QFont::Weight weight, const QFont &base)
{
    QFont f = base;
    // Qt reports -1 for a font sized in pixels, hence the fallback of 10 points. From 10 points,
    // caption becomes 9 and title2 becomes 16.
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    qreal factor = 1.0;
    switch (style) {
    case TextStyle::caption2: factor = 0.82; break;
    case TextStyle::caption: factor = 0.9; break;
    // A headline is at least DemiBold; a heavier weight passed in is kept.
    case TextStyle::headline: factor = 1.0; weight = std::max(weight, QFont::DemiBold); break;
    case TextStyle::title3: factor = 1.4; break;
    case TextStyle::title2: factor = 1.6; break;
    }
    f.setPointSizeF(size * factor);
    f.setWeight(weight);
    return f;
}

QColor statusColour(ComplianceStatus status)
{
    switch (status) {
    case ComplianceStatus::valid: return QColor(0x34, 0xA8, 0x53);
    case ComplianceStatus::expiringSoon: return QColor(0xF0, 0x8C, 0x00);
    case ComplianceStatus::expired: return QColor(0xE5, 0x39, 0x35);
    }
    // Reached only by a value outside the enumerators, and gives an invalid colour.
    return {};
}

QColor secondary(const QPalette &palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    return c;
}

QColor accent(const QPalette &palette) { return palette.color(QPalette::Highlight); }

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    // Changes a copy of the widget's palette, so its other colour roles are carried over.
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    widget->setPalette(p);
}

} // namespace dulvo::compliancestyle
