#include "Views/Dashboard/SpendingCards.h"

#include "Services/Dashboard/DashboardContent.h"
#include "Views/Dashboard/DashboardBlocks.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dulvo {

SpendingHeaderContent::SpendingHeaderContent(QWidget *parent) : DashboardCardContent(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    // Each figure takes the width its texts need, so a total in several
    // currencies shows whole wherever the row has room for all five; only a
    // narrower row cuts them.
    for (int i = 0; i < 5; ++i) {
        auto *stat = new DashStat({}, this);
        row->addWidget(stat, 0, Qt::AlignVCenter);
        m_stats.push_back(stat);
    }
}

void SpendingHeaderContent::showContent(const DashboardContent &content, const Vehicle &)
{
    const std::vector<DashboardStat> figures = content.spending.spendingHeader();
    for (std::size_t i = 0; i < m_stats.size() && i < figures.size(); ++i)
        m_stats[i]->setStat(figures[i]);
}

FigureGridContent::FigureGridContent(Kind kind, QWidget *parent) : DashboardCardContent(parent), m_kind(kind)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_grid = new MetricGrid(this);
    column->addWidget(m_grid);
}

void FigureGridContent::showContent(const DashboardContent &content, const Vehicle &)
{
    m_grid->setItems(m_kind == Kind::snapshot ? content.spending.snapshot() : content.spending.fuel());
}

} // namespace dulvo
