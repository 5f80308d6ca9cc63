#pragma once

// The small views every dashboard card is made of: the card frame with its
// title line, a captioned figure, a one-line compact row, a two-column grid
// of figures and a tinted status pill. They draw the finished texts they are
// given (always as plain text) and hold no state of their own.

#include "Services/Dashboard/DashboardRows.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <vector>

class QGridLayout;

namespace dulvo {

// A one-line label that cuts its text with "…" when it does not fit, so a
// long text never widens the card it stands in; the whole text (or
// `toolTip`, when given) shows as its hover text, always as plain text.
class OneLineLabel : public QLabel {
    Q_OBJECT
public:
    explicit OneLineLabel(const QString &text = QString(), QWidget *parent = nullptr);
    // The whole text, also while it is shown cut.
    QString fullText() const { return m_text; }
    void setFullText(const QString &text, const QString &toolTip = QString());
    // The text as drawn at the current width.
    QString shownText() const;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// A card: a title line (symbol in the accent colour, title in semibold) over
// `content`, on a rounded background with a faint border. It takes the
// height of its content and does not stretch vertically.
class DashboardCard : public QFrame {
    Q_OBJECT
public:
    DashboardCard(const QString &title, const QString &icon, QWidget *content, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QString icon() const { return m_icon; }
    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();
    QString m_title;
    QString m_icon;
    QLabel *m_iconLabel;
    QWidget *m_content;
};

// A figure: its caption upper-cased and small, the value large and bold.
class DashStat : public QWidget {
    Q_OBJECT
public:
    explicit DashStat(const DashboardStat &stat = {}, QWidget *parent = nullptr);
    void setStat(const DashboardStat &stat);
    DashboardStat stat() const { return m_stat; }
    QString captionText() const;
    QString valueText() const;
    OneLineLabel *valueLabel() const { return m_value; }

private:
    DashboardStat m_stat;
    OneLineLabel *m_caption;
    OneLineLabel *m_value;
};

// One list line: symbol, title over detail ("—" when the detail is empty),
// and a right-hand text; each text on one line, cut when it does not fit.
class CompactRow : public QWidget {
    Q_OBJECT
public:
    explicit CompactRow(const DashboardRow &row = {}, QWidget *parent = nullptr);
    void setRow(const DashboardRow &row);
    DashboardRow row() const { return m_row; }
    // The texts as shown.
    QString titleText() const;
    QString detailText() const;
    QString trailingText() const;
    OneLineLabel *titleLabel() const { return m_title; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();
    DashboardRow m_row;
    QLabel *m_icon;
    OneLineLabel *m_title;
    OneLineLabel *m_detail;
    OneLineLabel *m_trailing;
};

// Figures two per row, filled row by row; columns of equal width.
class MetricGrid : public QWidget {
    Q_OBJECT
public:
    explicit MetricGrid(QWidget *parent = nullptr);
    void setItems(const std::vector<DashboardStat> &items);
    std::vector<DashboardStat> items() const;
    const std::vector<DashStat *> &stats() const { return m_stats; }

private:
    QGridLayout *m_grid;
    std::vector<DashStat *> m_stats;
};

// A short status word in `color` on a capsule of that colour at 14 %.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    explicit StatusPill(const QString &text = QString(), const QColor &color = QColor(), QWidget *parent = nullptr);
    void setPill(const QString &text, const QColor &color);
    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
};

} // namespace dulvo
