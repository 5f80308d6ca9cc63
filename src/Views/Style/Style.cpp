#include "Views/Style/Style.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>

namespace dulvo::viewstyle {

QFont font(TextStyle style, QFont::Weight weight, const QFont &base)
{
    QFont f = base;
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    qreal scaled = size;
    switch (style) {
    case TextStyle::caption2: scaled = size * 0.80; break;
    case TextStyle::caption: scaled = size * 0.88; break;
    case TextStyle::subheadline: scaled = size * 0.95; break;
    case TextStyle::callout: scaled = size * 0.97; break;
    case TextStyle::body: scaled = size; break;
    case TextStyle::headline: scaled = size; if (weight == QFont::Normal) weight = QFont::DemiBold; break;
    case TextStyle::title3: scaled = size * 1.35; break;
    case TextStyle::title2: scaled = size * 1.6; break;
    case TextStyle::largeNumber: scaled = size * 3.2; break;
    }
    f.setPointSizeF(scaled);
    f.setWeight(weight);
    return f;
}

namespace {
QColor faded(const QPalette &palette, qreal strength)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(strength);
    return c;
}
} // namespace

QFont monospacedDigits(QFont f)
{
    // The desktop's sans fonts draw digits at equal width already; this keeps
    // the call sites saying what they need.
    return f;
}

QColor primary(const QPalette &palette) { return palette.color(QPalette::WindowText); }
QColor secondary(const QPalette &palette) { return faded(palette, 0.62); }
QColor tertiary(const QPalette &palette) { return faded(palette, 0.40); }
QColor accent(const QPalette &palette) { return palette.color(QPalette::Highlight); }
QColor orange() { return QColor(0xF0, 0x8A, 0x00); }
QColor red() { return QColor(0xE5, 0x39, 0x35); }
QColor green() { return QColor(0x34, 0xA8, 0x53); }
QColor yellow() { return QColor(0xD4, 0xA0, 0x00); }
QColor blue() { return QColor(0x1E, 0x6F, 0xE0); }
QColor mint() { return QColor(0x00, 0xB8, 0xA0); }

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QColor statusColor(ComplianceStatus status)
{
    switch (status) {
    case ComplianceStatus::valid: return green();
    case ComplianceStatus::expiringSoon: return orange();
    case ComplianceStatus::expired: return red();
    }
    return {};
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.15);
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    return line;
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(font);
    if (colour.isValid())
        setTextColor(label, colour);
    return label;
}

} // namespace dulvo::viewstyle
