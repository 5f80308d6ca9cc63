#include "Views/Dashboard/InventoryCard.h"

#include "Services/Dashboard/DashboardContent.h"
#include "Views/Dashboard/DashboardBlocks.h"

#include <QVBoxLayout>

namespace dulvo {

InventoryCard::InventoryCard(QWidget *parent) : DashboardCardContent(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    m_summary = new MetricGrid(this);
    column->addWidget(m_summary);
    for (int i = 0; i < 4; ++i) {
        auto *row = new CompactRow({}, this);
        row->hide();
        column->addWidget(row);
        m_rows.push_back(row);
    }
}

void InventoryCard::showContent(const DashboardContent &content, const Vehicle &)
{
    const std::vector<DashboardRow> &rows = content.inventoryAlerts;
    m_summary->setVisible(rows.empty());
    if (rows.empty())
        m_summary->setItems(content.inventorySummary);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const bool used = i < rows.size();
        if (used)
            m_rows[i]->setRow(rows[i]);
        m_rows[i]->setVisible(used);
    }
}

} // namespace dulvo
