#pragma once

// The dashboard's diagnostics card: the latest OBD session on one line, a
// rule, and the four newest diagnostic readings (or "No diagnostic readings.").

#include "Views/Dashboard/DashboardCardContent.h"

#include <vector>

class QLabel;

namespace dulvo {

class CompactRow;

class DiagnosticsCard : public DashboardCardContent {
    Q_OBJECT
public:
    explicit DiagnosticsCard(QWidget *parent = nullptr);
    void showContent(const DashboardContent &content, const Vehicle &vehicle) override;

    // Parts, for tests.
    CompactRow *obdRow() const { return m_obd; }
    QLabel *emptyLabel() const { return m_empty; }
    const std::vector<CompactRow *> &rows() const { return m_rows; }

private:
    CompactRow *m_obd;
    QLabel *m_empty;
    std::vector<CompactRow *> m_rows;
};

} // namespace dulvo
