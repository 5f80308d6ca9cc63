#include "Views/Dashboard/HealthCard.h"

#include "Services/Common/TextRules.h"
#include "Services/Dashboard/DashboardContent.h"
#include "Views/Dashboard/DashboardBlocks.h"
#include "Views/Style/Style.h"
#include "Views/Style/ToneColours.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace dulvo {

using namespace viewstyle;

HealthCard::HealthCard(QWidget *parent) : DashboardCardContent(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    QFont big = font();
    big.setPointSizeF(34 * font().pointSizeF() / 13.0);
    big.setBold(true);
    m_score = plainLabel(QString(), big, QColor(), this);
    QLabel *outOf = plainLabel(QStringLiteral("/ 100"), viewstyle::font(TextStyle::headline, QFont::Normal, font()),
                               secondary(palette()), this);
    // Both stand on the bottom; the smaller text is raised by the difference
    // of the descents so that the two share one baseline.
    outOf->setContentsMargins(0, 0, 0, QFontMetrics(big).descent() - QFontMetrics(outOf->font()).descent());
    header->addWidget(m_score, 0, Qt::AlignBottom);
    header->addWidget(outOf, 0, Qt::AlignBottom);
    header->addStretch(1);
    m_pill = new StatusPill(QString(), QColor(), this);
    header->addWidget(m_pill, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar);

    auto *rows = new QVBoxLayout;
    rows->setSpacing(7);
    for (int i = 0; i < 3; ++i) {
        auto *row = new CompactRow({}, this);
        rows->addWidget(row);
        m_rows.push_back(row);
    }
    column->addLayout(rows);
}

void HealthCard::showContent(const DashboardContent &content, const Vehicle &)
{
    const HealthCardContent &card = content.healthCard;
    const QColor colour = toneColour(card.tone, palette());
    m_score->setText(formatInteger(card.overall));
    m_pill->setPill(card.pillText, colour);
    // QProgressBar repaints itself at once on a new value, and with the
    // window's fade-in running that redraws the whole content; a queued
    // update draws it with the rest of the card.
    m_bar->setUpdatesEnabled(false);
    m_bar->setValue(card.overall);
    QPalette p = m_bar->palette();
    p.setColor(QPalette::Highlight, colour);
    m_bar->setPalette(p);
    m_bar->setUpdatesEnabled(true);
    showRows(m_rows, card.weakest);
}

} // namespace dulvo
