/*
 * Draws a service as a capsule with its name and a symbol, and reports when the pointer leaves the
 * board around the chips. The style alone decides the colours and the symbol; clicks come from
 * QAbstractButton, and the owner answers them with setChipStyle(). sizeHint() and paintEvent()
 * work out the same measures separately, so a change to padding, gap or fonts has to reach both.
 */
#include "Views/Components/Fields/ServiceChip.h"

#include "Platform/IconProvider.h"
#include "Views/Style/Style.h"

#include <QPainter>
#include <QPainterPath>

namespace dulvo {

using viewstyle::TextStyle;

namespace {
constexpr int kPadX = 9;
constexpr int kPadY = 4;
constexpr int kGap = 4;
} // namespace

ServiceChip::ServiceChip(const QString &service, Style style, QWidget *parent)
    : QAbstractButton(parent), m_service(service), m_style(style)
{
    setFont(viewstyle::font(TextStyle::caption, QFont::Normal, font()));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the chip, but a click does not take the focus from where it was.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(service);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ServiceChip::setChipStyle(Style style)
{
    if (style == m_style)
        return;
    m_style = style;
    // The size does not depend on the style, so a repaint is enough and the layout stays still.
    update();
}

void ChipBoard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    emit pointerLeft();
}

QString ServiceChip::symbolName() const
{
    return m_style == Style::selected ? QStringLiteral("xmark.circle.fill") : QStringLiteral("plus");
}

QSize ServiceChip::sizeHint() const
{
    const QFontMetrics fm(font());
    // The symbol is a square as high as a line of the smaller caption2 font.
    const int symbol = QFontMetrics(viewstyle::font(TextStyle::caption2, QFont::Normal, font())).height();
    const int width = kPadX + fm.horizontalAdvance(m_service) + kGap + symbol + kPadX;
    const int height = kPadY + std::max(fm.height(), symbol) + kPadY;
    return QSize(width, height);
}

void ServiceChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const bool selected = m_style == Style::selected;
    const QColor base = selected ? viewstyle::accent(pal) : pal.color(QPalette::WindowText);

    QColor fill = base;
    // A suggested chip doubles its tint while held down, from 0.07 to 0.14; a selected one stays
    // at 0.18.
    fill.setAlphaF(selected ? 0.18 : 0.07 * (isDown() ? 2 : 1));
    QColor border = base;
    border.setAlphaF(selected ? 0.5 : 0.18);
    // Hovering lifts the tint by the same factor in both styles: 0.18 becomes 0.252, and 0.07
    // becomes 0.098.
    if (underMouse() && !isDown())
        fill.setAlphaF(fill.alphaF() * 1.4);

    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(r, radius, radius);
    p.fillPath(capsule, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(capsule);
    if (hasFocus()) {
        p.setPen(QPen(viewstyle::accent(pal), 1.5));
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    const QColor text = selected ? viewstyle::accent(pal) : pal.color(QPalette::WindowText);
    const QFontMetrics fm(font());
    p.setPen(text);
    p.setFont(font());
    const QRect textRect(kPadX, 0, fm.horizontalAdvance(m_service), height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_service);

    const int symbol = QFontMetrics(viewstyle::font(TextStyle::caption2, QFont::Normal, font())).height();
    const QPixmap glyph = IconProvider::pixmap(symbolName(), symbol, text, devicePixelRatioF());
    // QRect::right() is the last pixel inside, hence the 1: a name 40 wide covers 9 to 48, and the
    // symbol starts at 53.
    p.drawPixmap(QPoint(textRect.right() + 1 + kGap, (height() - symbol) / 2), glyph);
}

} // namespace dulvo
