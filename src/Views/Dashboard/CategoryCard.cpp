/*
 * Draws one row per maintenance category: symbol, name, proportional bar and total. The card
 * builds its row widgets once; showContent then hands the entries to them through showRows and
 * setRow, which passes texts, ratio and symbol on to the child widgets. Amounts and ratios arrive
 * finished, and CategoryBreakdown words the note, so nothing is summed here.
 */
#include "Views/Dashboard/CategoryCard.h"

#include "Platform/IconProvider.h"
#include "Services/Dashboard/DashboardContent.h"
#include "Views/Dashboard/DashboardBlocks.h"
#include "Views/Style/Style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace dulvo {

using viewstyle::TextStyle;

CategoryBar::CategoryBar(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(10);
}

void CategoryBar::setRatio(std::optional<double> ratio)
{
    m_ratio = ratio;
    update();
}

// Worked out from the current width at each call, so a resized bar keeps its proportion without a
// new setRatio.
double CategoryBar::barWidth() const { return m_ratio ? CategoryBreakdown::barWidth(width(), *m_ratio) : 0; }

void CategoryBar::paintEvent(QPaintEvent *)
{
    if (!m_ratio)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = viewstyle::accent(palette());
    fill.setAlphaF(0.35);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // The cap keeps the rounded right end inside the widget; a wider rectangle would be clipped to
    // a square edge.
    p.drawRoundedRect(QRectF(0, 0, std::min(barWidth(), double(width())), 10), 3, 3);
}

CategoryRowView::CategoryRowView(QWidget *parent) : QWidget(parent)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedWidth(22);
    m_icon->setAlignment(Qt::AlignCenter);
    line->addWidget(m_icon);
    m_label = new OneLineLabel(QString(), this);
    m_label->setFont(viewstyle::font(TextStyle::callout, QFont::Normal, font()));
    m_label->setFixedWidth(130);
    line->addWidget(m_label);
    m_bar = new CategoryBar(this);
    m_bar->setMinimumWidth(40);
    // The only stretching item, so it takes the spare width. With the fixed widths before it, bars
    // start at the same x in each row: 22 + 8 + 130 + 8 = 168.
    line->addWidget(m_bar, 1, Qt::AlignVCenter);
    // At least 80 wide; a total in several currencies takes what it needs,
    // and one too long for the line is cut with "…".
    m_amount = new OneLineLabel(QString(), this);
    m_amount->setFont(viewstyle::font(TextStyle::caption, QFont::Normal, font()));
    viewstyle::setTextColor(m_amount, viewstyle::secondary(palette()));
    m_amount->setMinimumWidth(80);
    m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(m_amount);
}

void CategoryRowView::setRow(const CategoryBreakdownRow &row)
{
    // Stored first, because refreshIcon reads the symbol from m_row, here and on later palette
    // changes.
    m_row = row;
    m_label->setFullText(row.label);
    m_amount->setFullText(row.amount);
    m_bar->setRatio(row.ratio);
    refreshIcon();
}

void CategoryRowView::refreshIcon()
{
    m_icon->setPixmap(IconProvider::pixmap(m_row.icon, QFontMetrics(font()).height(), viewstyle::accent(palette()),
                                           devicePixelRatioF()));
}

void CategoryRowView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The pixmap holds the accent colour it was made with; the bar needs no such step, as it reads
    // the palette while painting.
    if (event->type() == QEvent::PaletteChange)
        refreshIcon();
}

QString CategoryRowView::labelText() const { return m_label->fullText(); }
QString CategoryRowView::amountText() const { return m_amount->fullText(); }

CategoryCard::CategoryCard(QWidget *parent) : DashboardCardContent(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_empty = viewstyle::plainLabel(CategoryBreakdown::emptyText(),
                                    viewstyle::font(TextStyle::callout, QFont::Normal, font()),
                                    viewstyle::secondary(palette()), this);
    column->addWidget(m_empty);
    // Entries beyond kShownRows get no row; with fewer entries the spare rows stay hidden.
    m_rows = addRows<CategoryRowView>(column, CategoryBreakdown::kShownRows, [this] { return new CategoryRowView(this); });
    m_note = viewstyle::plainLabel(QString(), viewstyle::font(TextStyle::caption, QFont::Normal, font()),
                                   viewstyle::secondary(palette()), this);
    m_note->setWordWrap(true);
    m_note->hide();
    column->addWidget(m_note);
}

void CategoryCard::showContent(const DashboardContent &content, const Vehicle &)
{
    const std::vector<CategoryBreakdownRow> &rows = content.categories;
    m_empty->setVisible(rows.empty());
    showRows(m_rows, rows);
    const QString note = CategoryBreakdown::barsNote(rows);
    m_note->setText(note);
    // A hidden note takes no room in the column, nor the spacing before it.
    m_note->setVisible(!note.isEmpty());
}

} // namespace dulvo
