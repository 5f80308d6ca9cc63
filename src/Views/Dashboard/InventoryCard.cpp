/*
 * Switches between two views of the same stock figures: rows for the alerts if there are any, else
 * a summary grid.
 */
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
    m_rows = addRows<CompactRow>(column, 4, [this] { return new CompactRow({}, this); });
}

void InventoryCard::showContent(const DashboardContent &content, const Vehicle &)
{
    const std::vector<DashboardRow> &rows = content.inventoryAlerts;
    m_summary->setVisible(rows.empty());
    // With alerts present the grid is hidden and keeps its earlier items; a call that shows it
    // also sets them anew.
    if (rows.empty())
        m_summary->setItems(content.inventorySummary);
    showRows(m_rows, rows);
}

} // namespace dulvo
