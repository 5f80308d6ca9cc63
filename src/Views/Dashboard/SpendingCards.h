#pragma once

// The cards of the spending and ownership figures: the spending header (five
// figures in a row), the vehicle snapshot and the fuel card (four figures in
// a two-column grid each).

#include "Views/Dashboard/DashboardCardContent.h"

#include <vector>

namespace dulvo {

class DashStat;
class MetricGrid;

class SpendingHeaderContent : public DashboardCardContent {
    Q_OBJECT
public:
    explicit SpendingHeaderContent(QWidget *parent = nullptr);
    void showContent(const DashboardContent &content, const Vehicle &vehicle) override;
    const std::vector<DashStat *> &stats() const { return m_stats; }

private:
    std::vector<DashStat *> m_stats;
};

// The snapshot's or the fuel card's grid.
class FigureGridContent : public DashboardCardContent {
    Q_OBJECT
public:
    enum class Kind { snapshot, fuel };
    explicit FigureGridContent(Kind kind, QWidget *parent = nullptr);
    void showContent(const DashboardContent &content, const Vehicle &vehicle) override;
    MetricGrid *grid() const { return m_grid; }

private:
    Kind m_kind;
    MetricGrid *m_grid;
};

} // namespace dulvo
