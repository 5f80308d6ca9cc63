#pragma once

// The dashboard's inventory-alerts card: up to four items that are low on
// stock or have run out, or, when none is, the number of items and their value.

#include "Views/Dashboard/DashboardCardContent.h"

#include <vector>

namespace dulvo {

class CompactRow;
class MetricGrid;

class InventoryCard : public DashboardCardContent {
    Q_OBJECT
public:
    explicit InventoryCard(QWidget *parent = nullptr);
    void showContent(const DashboardContent &content, const Vehicle &vehicle) override;

    // Parts, for tests.
    MetricGrid *summary() const { return m_summary; }
    const std::vector<CompactRow *> &rows() const { return m_rows; }

private:
    MetricGrid *m_summary;
    std::vector<CompactRow *> m_rows;
};

} // namespace dulvo
