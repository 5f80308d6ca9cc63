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
    auto *rows = new QVBoxLayout;
    rows->setSpacing(7);
    for (int i = 0; i < 4; ++i) {
        auto *row = new CompactRow({}, this);
        row->hide();
        rows->addWidget(row);
        m_rows.push_back(row);
    }
    column->addLayout(rows);
}

void DiagnosticsCard::showContent(const DashboardContent &content, const Vehicle &)
{
    const DiagnosticsCardContent &card = content.diagnostics;
    m_obd->setRow(card.obdRow);
    m_empty->setVisible(card.readings.empty());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const bool used = i < card.readings.size();
        if (used)
            m_rows[i]->setRow(card.readings[i]);
        m_rows[i]->setVisible(used);
    }
}

} // namespace dulvo
