#pragma once

// The dashboard's recent-activity card: the six newest maintenance records,
// appointments, fill-ups and compliance renewals, one line each, or "No
// activity yet.".

#include "Views/Dashboard/DashboardCardContent.h"

#include <vector>

class QLabel;

namespace dulvo {

struct RecentItem;

class OneLineLabel;

// One feed line: symbol, title over subtitle, date over amount at the right;
// each text on one line, cut with "…" when it does not fit.
class RecentLine : public QWidget {
    Q_OBJECT
public:
    explicit RecentLine(QWidget *parent = nullptr);
    void setItem(const RecentItem &item);
    QString symbol() const { return m_symbolName; }
    // The four whole texts: title, subtitle, date, amount.
    QStringList texts() const;
    OneLineLabel *subtitleLabel() const { return m_subtitle; }
    OneLineLabel *amountLabel() const { return m_amount; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();
    QString m_symbolName;
    QLabel *m_icon;
    OneLineLabel *m_title;
    OneLineLabel *m_subtitle;
    OneLineLabel *m_date;
    OneLineLabel *m_amount;
};

class RecentActivityCard : public DashboardCardContent {
    Q_OBJECT
public:
    explicit RecentActivityCard(QWidget *parent = nullptr);
    void showContent(const DashboardContent &content, const Vehicle &vehicle) override;

    // Parts, for tests.
    QLabel *emptyLabel() const { return m_empty; }
    const std::vector<RecentLine *> &lines() const { return m_lines; }

private:
    QLabel *m_empty;
    std::vector<RecentLine *> m_lines;
};

} // namespace dulvo
