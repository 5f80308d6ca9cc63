/*
 * Paints a pill for one assessment level and sizes itself to fit the level's name. setAssessment()
 * stores the level; the size, colour and painted text are worked out from it again whenever they
 * are needed.
 */
#include "Views/Diagnostics/AssessmentBadge.h"

#include "Views/Style/DiagnosticsStyle.h"

#include <QEvent>
#include <QPainter>

namespace dulvo {

namespace {
constexpr int kDot = 9;
constexpr int kGap = 5;
constexpr int kPadX = 8;
constexpr int kPadY = 4;
} // namespace

AssessmentBadge::AssessmentBadge(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

void AssessmentBadge::setAssessment(const DiagnosticAssessment &assessment)
{
    m_level = assessment.level;
    setAccessibleName(text());
    setToolTip(assessment.summary);
    // The size policy is fixed, so a longer name gets room only once the layout asks sizeHint()
    // again.
    updateGeometry();
    update();
}

QColor AssessmentBadge::color() const { return viewstyle::levelColor(m_level, palette()); }

QFont AssessmentBadge::textFont() const
{
    return viewstyle::font(viewstyle::TextStyle::caption, QFont::DemiBold, font());
}

QSize AssessmentBadge::sizeHint() const
{
    const QFontMetrics fm(textFont());
    // Adds up to 30 pixels plus the text: 8 + 9 + 5 + text + 8.
    const int w = kPadX + kDot + kGap + fm.horizontalAdvance(text()) + kPadX;
    const int h = kPadY + std::max(kDot, fm.height()) + kPadY;
    return {w, h};
}

void AssessmentBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(viewstyle::withOpacity(c, 0.14));
    // A radius of half the height turns both ends into semicircles.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setBrush(c);
    p.drawEllipse(QRectF(kPadX, (r.height() - kDot) / 2.0, kDot, kDot));
    p.setPen(c);
    p.setFont(textFont());
    p.drawText(QRectF(kPadX + kDot + kGap, 0, r.width() - kPadX - kDot - kGap, r.height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
}

void AssessmentBadge::changeEvent(QEvent *event)
{
    // A new font can change the text's width and height, hence the size hint.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace dulvo
