/*
 * Lays out the spending header so that its figures wrap by their measured widths, and fills the
 * plain grids of the snapshot and fuel cards. In the header, new figures and a new width both lead
 * to reflow, which asks columnsFor how many columns fit and calls place if that differs from
 * m_columns.
 */
#include "Views/Dashboard/SpendingCards.h"

#include "Services/Dashboard/DashboardContent.h"
#include "Views/Dashboard/DashboardBlocks.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace dulvo {

namespace {

constexpr int kHeaderSpacing = 24;

} // namespace

SpendingHeaderContent::SpendingHeaderContent(QWidget *parent) : DashboardCardContent(parent)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(kHeaderSpacing);
    m_grid->setVerticalSpacing(12);
    for (int i = 0; i < 5; ++i) {
        auto *stat = new DashStat({}, this);
        m_stats.push_back(stat);
    }
    // Starts with all figures on one line; this also gives m_columns its first real value.
    place(int(m_stats.size()));
}

void SpendingHeaderContent::showContent(const DashboardContent &content, const Vehicle &)
{
    const std::vector<DashboardStat> figures = content.spending.spendingHeader();
    for (std::size_t i = 0; i < m_stats.size() && i < figures.size(); ++i)
        m_stats[i]->setStat(figures[i]);
    // New texts can change the size hints without any resize event, so the fit is checked here
    // too.
    reflow();
}

// Example: five figures each 100 wide need 500 + 4 * 24 = 596 on one line. At a width of 500 that
// fails, while four columns need 400 + 72 = 472, so the result is 4 and the fifth figure wraps.
// One column is the answer even when it does not fit.
int SpendingHeaderContent::columnsFor(int width) const
{
    // The most figures to a line whose columns, each as wide as its widest
    // figure, fit in `width`.
    const int count = int(m_stats.size());
    for (int columns = count; columns > 1; --columns) {
        int needed = kHeaderSpacing * (columns - 1);
        for (int c = 0; c < columns; ++c) {
            int widest = 0;
            for (int i = c; i < count; i += columns)
                widest = std::max(widest, m_stats[std::size_t(i)]->sizeHint().width());
            needed += widest;
        }
        if (needed <= width)
            return columns;
    }
    return 1;
}

// Needs at least one column, as it divides by the count. With three columns, figure 4 lands in row
// 1, column 1.
void SpendingHeaderContent::place(int columns)
{
    m_columns = columns;
    for (DashStat *stat : m_stats)
        m_grid->removeWidget(stat);
    // Clears the stretch of an earlier placing, which could sit on any column up to the number of
    // figures, one past the last.
    for (int c = 0; c <= int(m_stats.size()); ++c)
        m_grid->setColumnStretch(c, 0);
    for (std::size_t i = 0; i < m_stats.size(); ++i)
        m_grid->addWidget(m_stats[i], int(i) / columns, int(i) % columns, Qt::AlignLeft | Qt::AlignTop);
    // What the figures leave over stays at the trailing end.
    m_grid->setColumnStretch(columns, 1);
}

void SpendingHeaderContent::reflow()
{
    const int columns = columnsFor(contentsRect().width());
    if (columns != m_columns)
        place(columns);
}

void SpendingHeaderContent::resizeEvent(QResizeEvent *event)
{
    DashboardCardContent::resizeEvent(event);
    reflow();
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
