#pragma once

// The cards of the spending and ownership figures: the spending header (five
// figures in a row where they fit whole, else on as many lines as they need,
// so a total in several currencies never pushes another figure out), the
// vehicle snapshot and the fuel card (four figures in
// a two-column grid each).

#include "Views/Dashboard/DashboardCardContent.h"

#include <vector>

class QGridLayout;

namespace dulvo {

class DashStat;
class MetricGrid;

class SpendingHeaderContent : public DashboardCardContent {
    Q_OBJECT
public:
    explicit SpendingHeaderContent(QWidget *parent = nullptr);
    void showContent(const DashboardContent &content, const Vehicle &vehicle) override;
    const std::vector<DashStat *> &stats() const { return m_stats; }
    // Figures to a line at the current width.
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int columnsFor(int width) const;
    void place(int columns);
    void reflow();

    std::vector<DashStat *> m_stats;
    QGridLayout *m_grid = nullptr;
    int m_columns = 0;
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
