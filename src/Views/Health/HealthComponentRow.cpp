/*
 * Draws one health component as a row: a rounded background, a tinted icon tile, and a title with
 * its status pill above a detail line, with the score at the right. The constructor builds the
 * children without content; setComponent() then fills them and can be called again to replace what
 * is shown. It works out one colour from the component's status and hands it to the tile, the pill
 * and the score, so the three agree. The tile and the pill keep what they are given and repaint
 * from it, and the row's text getters read back from the children.
 */
#include "Views/Health/HealthComponentRow.h"

#include "Platform/IconProvider.h"
#include "Services/Common/TextRules.h"
#include "Services/Health/HealthPresentation.h"
#include "Views/Style/Style.h"
#include "Views/Style/ToneColours.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace dulvo {

using namespace viewstyle;

HealthIconTile::HealthIconTile(QWidget *parent) : QWidget(parent) { setFixedSize(44, 44); }

void HealthIconTile::setSymbol(const QString &symbol, const QColor &colour)
{
    m_symbol = symbol;
    m_colour = colour;
    update();
}

void HealthIconTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_colour, 0.15));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    const int glyph = QFontMetrics(viewstyle::font(TextStyle::title3, QFont::Normal, font())).height();
    // The pixmap is requested for the screen's pixel ratio and measures itself in device pixels,
    // so its size is divided by its own ratio before centring. A 40-pixel pixmap at ratio 2 covers
    // 20 units, which puts its edge at (44 - 20) / 2 = 12.
    const QPixmap pm = IconProvider::pixmap(m_symbol, glyph, m_colour, devicePixelRatioF());
    const QSizeF size = QSizeF(pm.size()) / pm.devicePixelRatio();
    p.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), pm);
}

HealthStatusPill::HealthStatusPill(QWidget *parent) : QWidget(parent)
{
    setFont(viewstyle::font(TextStyle::caption2, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HealthStatusPill::setStatus(const QString &text, const QColor &colour)
{
    m_text = text;
    m_colour = colour;
    setAccessibleName(text);
    // The size policy is fixed, so the layout gives the pill what sizeHint() reports. Without this
    // call the width for the previous text would stay.
    updateGeometry();
    update();
}

QSize HealthStatusPill::sizeHint() const
{
    // Leaves 6 units on either side of the text and 2 above and below: text 40 wide and 16 high
    // gives a pill of 52 by 20, and paintEvent() then rounds it with radius 10, so its ends are
    // half circles.
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text) + 12, fm.height() + 4};
}

void HealthStatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_colour, 0.18));
    const qreal r = height() / 2.0;
    p.drawRoundedRect(QRectF(rect()), r, r);
    p.setPen(m_colour);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

HealthComponentRow::HealthComponentRow(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    m_tile = new HealthIconTile(this);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    m_title = plainLabel(QString(), viewstyle::font(TextStyle::callout, QFont::DemiBold), QColor(), this);
    m_pill = new HealthStatusPill(this);
    titleLine->addWidget(m_title);
    titleLine->addWidget(m_pill, 0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    column->addLayout(titleLine);
    m_detail = plainLabel(QString(), viewstyle::font(TextStyle::caption), secondary(palette()), this);
    column->addWidget(m_detail);
    // The column takes the spare width, which holds the score at the right edge.
    row->addLayout(column, 1);
    row->setAlignment(column, Qt::AlignVCenter);

    m_score = plainLabel(QString(), viewstyle::font(TextStyle::callout, QFont::DemiBold), QColor(), this);
    m_score->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_score->setMinimumWidth(32);
    row->addWidget(m_score, 0, Qt::AlignVCenter);
}

void HealthComponentRow::setComponent(const HealthComponent &component, const QString &mileageUnit)
{
    m_colour = toneColour(healthStatusTone(component.status), palette());
    m_tile->setSymbol(healthSymbol(component.kind), m_colour);
    m_title->setText(healthTitle(component.kind));
    m_pill->setStatus(healthStatusText(component.status), m_colour);
    m_detail->setText(component.detail(mileageUnit));
    m_score->setText(formatInteger(component.score));
    setTextColor(m_score, m_colour);
    setAccessibleName(m_title->text());
}

QString HealthComponentRow::title() const { return m_title->text(); }
QString HealthComponentRow::pillText() const { return m_pill->text(); }
QString HealthComponentRow::detail() const { return m_detail->text(); }
QString HealthComponentRow::scoreText() const { return m_score->text(); }
QString HealthComponentRow::symbol() const { return m_tile->symbol(); }

void HealthComponentRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

} // namespace dulvo
