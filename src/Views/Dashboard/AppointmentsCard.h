#pragma once

// The garage appointments card: one compact row per booked appointment,
// earliest first, or "No appointments booked.".

#include "Views/Dashboard/DashboardCardContent.h"

#include <vector>

class QLabel;

namespace dulvo {

class CompactRow;

class AppointmentsCard : public DashboardCardContent {
    Q_OBJECT
public:
    explicit AppointmentsCard(QWidget *parent = nullptr);
    void showContent(const DashboardContent &content, const Vehicle &vehicle) override;
    QLabel *emptyLabel() const { return m_empty; }
    const std::vector<CompactRow *> &rows() const { return m_rows; }

private:
    QLabel *m_empty;
    std::vector<CompactRow *> m_rows;
};

} // namespace dulvo
