/*
 * Builds its widgets once, in the constructor, and then refills them: showContent copies the
 * diagnostics part of the content into the session row, the empty text and the reading rows.
 */
#include "Views/Dashboard/DiagnosticsCard.h"

#include "Services/Dashboard/DashboardContent.h"
#include "Views/Dashboard/DashboardBlocks.h"
#include "Views/Style/Style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace dulvo {

using namespace viewstyle;

DiagnosticsCard::DiagnosticsCard(QWidget *parent) : DashboardCardContent(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_obd = new CompactRow({}, this);
    column->addWidget(m_obd);
    column->addWidget(divider(this));
    m_empty = plainLabel(emptyReadingsText(), viewstyle::font(TextStyle::callout, QFont::Normal, font()),
                         secondary(palette()), this);
    column->addWidget(m_empty);
    // The readings get a layout of their own so that they stand 7 pixels apart while the card's
    // blocks keep 10.
    auto *rows = new QVBoxLayout;
    rows->setSpacing(7);
    m_rows = addRows<CompactRow>(rows, 4, [this] { return new CompactRow({}, this); });
    column->addLayout(rows);
}

void DiagnosticsCard::showContent(const DashboardContent &content, const Vehicle &)
{
    const DiagnosticsCardContent &card = content.diagnostics;
    m_obd->setRow(card.obdRow);
    m_empty->setVisible(card.readings.empty());
    showRows(m_rows, card.readings);
}

} // namespace dulvo
