#pragma once

// The dashboard's health card: the overall score with its pill and a bar in
// the score's colour, over the three weakest components.

#include "Views/Dashboard/DashboardCardContent.h"

#include <vector>

class QLabel;
class QProgressBar;

namespace dulvo {

class CompactRow;
class StatusPill;

class HealthCard : public DashboardCardContent {
    Q_OBJECT
public:
    explicit HealthCard(QWidget *parent = nullptr);
    void showContent(const DashboardContent &content, const Vehicle &vehicle) override;

    // Parts, for tests.
    QLabel *scoreLabel() const { return m_score; }
    StatusPill *pill() const { return m_pill; }
    QProgressBar *bar() const { return m_bar; }
    const std::vector<CompactRow *> &rows() const { return m_rows; }

private:
    QLabel *m_score;
    StatusPill *m_pill;
    QProgressBar *m_bar;
    std::vector<CompactRow *> m_rows;
};

} // namespace dulvo
