#pragma once

// The maintenance-by-category card: up to six rows of symbol, category name,
// a bar in proportion to the largest total of the main currency (none for a
// total in other currencies, with a note that says so), and the total; or
// "No maintenance recorded yet.".

#include "Services/Dashboard/CategoryBreakdown.h"
#include "Views/Dashboard/DashboardCardContent.h"

#include <optional>
#include <vector>

class QLabel;

namespace dulvo {

class OneLineLabel;

// The bar of one row: accent colour at 35 %, 10 tall, from the leading edge.
class CategoryBar : public QWidget {
    Q_OBJECT
public:
    explicit CategoryBar(QWidget *parent = nullptr);
    // None: nothing is drawn.
    void setRatio(std::optional<double> ratio);
    std::optional<double> ratio() const { return m_ratio; }
    // The bar's drawn width at the current size (0 without a ratio).
    double barWidth() const;
    QSize sizeHint() const override { return {40, 10}; }
    QSize minimumSizeHint() const override { return {4, 10}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> m_ratio;
};

class CategoryRowView : public QWidget {
    Q_OBJECT
public:
    explicit CategoryRowView(QWidget *parent = nullptr);
    void setRow(const CategoryBreakdownRow &row);
    const CategoryBreakdownRow &row() const { return m_row; }
    QString labelText() const;
    QString amountText() const;
    OneLineLabel *amountLabel() const { return m_amount; }
    CategoryBar *bar() const { return m_bar; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();
    CategoryBreakdownRow m_row;
    QLabel *m_icon;
    OneLineLabel *m_label;
    CategoryBar *m_bar;
    OneLineLabel *m_amount;
};

class CategoryCard : public DashboardCardContent {
    Q_OBJECT
public:
    explicit CategoryCard(QWidget *parent = nullptr);
    void showContent(const DashboardContent &content, const Vehicle &vehicle) override;
    QLabel *emptyLabel() const { return m_empty; }
    QLabel *noteLabel() const { return m_note; }
    // The rows in use are the visible ones, top to bottom.
    const std::vector<CategoryRowView *> &rows() const { return m_rows; }

private:
    QLabel *m_empty;
    std::vector<CategoryRowView *> m_rows;
    QLabel *m_note;
};

} // namespace dulvo
