/*
 * Shows one compliance type as a small card of caption, date and subtitle. The constructor builds
 * the labels once, and setRecord refills them and picks the tint, which colours the symbol, the
 * subtitle and the painted border alike. The card keeps no record pointer, so it changes only when
 * setRecord is called again.
 */
#include "Views/Compliance/ComplianceStatusCard.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/IconProvider.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Compliance/ComplianceList.h"
#include "Views/Style/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace dulvo {

using namespace viewstyle;

ComplianceStatusCard::ComplianceStatusCard(ComplianceType type, const ComplianceRecord *record,
                                           QWidget *parent)
    : QWidget(parent), m_type(type)
{
    setFixedWidth(180);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    m_symbol = new QLabel(this);
    m_caption = plainLabel(label(type).toUpper(), this);
    m_caption->setFont(viewstyle::font(TextStyle::caption2, QFont::DemiBold, QWidget::font()));
    setTextColor(m_caption, secondary(palette()));
    header->addWidget(m_symbol);
    header->addWidget(m_caption, 1);
    column->addLayout(header);
    m_value = plainLabel(QString(), this);
    m_value->setFont(viewstyle::font(TextStyle::title3, QFont::Bold, QWidget::font()));
    column->addWidget(m_value);
    m_subtitle = plainLabel(QString(), this);
    m_subtitle->setFont(viewstyle::font(TextStyle::caption, QFont::Normal, QWidget::font()));
    column->addWidget(m_subtitle);
    // Comes last because it writes into the labels created above.
    setRecord(record);
}

// Without a record the value is a dash and the muted colour replaces the status colour throughout.
void ComplianceStatusCard::setRecord(const ComplianceRecord *record)
{
    const QColor muted = secondary(palette());
    m_tint = record ? statusColor(record->status()) : muted;
    m_symbol->setPixmap(IconProvider::pixmap(icon(m_type), 14, m_tint, devicePixelRatioF()));
    m_value->setText(record ? abbreviatedDate(record->expiryDate()) : QStringLiteral("\u2014"));
    setTextColor(m_value, record ? palette().color(QPalette::WindowText) : muted);
    m_subtitle->setText(ComplianceList::statusSubtitle(record));
    setTextColor(m_subtitle, m_tint);
    // Taken from the subtitle label, so it has to follow the setText above.
    setAccessibleName(label(m_type) + QStringLiteral(": ") + m_subtitle->text());
    // The border is painted from m_tint, so a new tint needs a repaint of the card itself.
    update();
}

QString ComplianceStatusCard::captionText() const { return m_caption->text(); }
QString ComplianceStatusCard::valueText() const { return m_value->text(); }
QString ComplianceStatusCard::subtitleText() const { return m_subtitle->text(); }

void ComplianceStatusCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the one-pixel border on whole pixels: a width of 180 runs
    // from 0.5 to 179.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    p.fillPath(shape, palette().color(QPalette::Base));
    // A copy, so that the transparency stays off m_tint, which tint() hands out.
    QColor border = m_tint;
    border.setAlphaF(0.3f);
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
}

} // namespace dulvo
