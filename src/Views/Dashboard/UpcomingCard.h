#pragma once

// The dashboard's upcoming-renewals card: a line per recently expired
// compliance record (red) and per record that runs out next, or "No
// compliance records to track.".

#include "Views/Dashboard/DashboardCardContent.h"

#include <vector>

class QLabel;

namespace dulvo {

class OneLineLabel;

struct RenewalRow;

// One renewal line: symbol, label, and the date or day count at the right.
class RenewalLine : public QWidget {
    Q_OBJECT
public:
    explicit RenewalLine(QWidget *parent = nullptr);
    void setRow(const RenewalRow &row);
    QString symbol() const { return m_symbolName; }
    QString labelText() const;
    QString trailingText() const;
    QColor symbolColour() const { return m_symbolColour; }
    QColor trailingColour() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();
    QString m_symbolName;
    QColor m_symbolColour;
    QLabel *m_icon;
    OneLineLabel *m_label;
    OneLineLabel *m_trailing;
};

class UpcomingCard : public DashboardCardContent {
    Q_OBJECT
public:
    explicit UpcomingCard(QWidget *parent = nullptr);
    void showContent(const DashboardContent &content, const Vehicle &vehicle) override;

    // Parts, for tests.
    QLabel *emptyLabel() const { return m_empty; }
    const std::vector<RenewalLine *> &lines() const { return m_lines; }

private:
    QLabel *m_empty;
    std::vector<RenewalLine *> m_lines;
};

} // namespace dulvo
