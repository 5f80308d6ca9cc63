/*
 * Implements the building blocks that dashboard cards are put together from. The composite blocks
 * create their child labels empty in the constructor and then call their own setter, so first fill
 * and later updates take the same path. Each setter keeps the record it was given and passes the
 * texts on to OneLineLabel, which measures and cuts them at paint time. Symbols are pixmaps tinted
 * with the accent colour, so the widgets that show them make them again when the palette changes.
 */
#include "Views/Dashboard/DashboardBlocks.h"

#include "Platform/IconProvider.h"
#include "Views/Style/Style.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace dulvo {

namespace {

using viewstyle::TextStyle;

const QString kDash = QStringLiteral("\u2014");

QPixmap symbolPixmap(const QWidget *w, const QString &symbol, int size)
{
    return IconProvider::pixmap(symbol, size, viewstyle::accent(w->palette()), w->devicePixelRatioF());
}

} // namespace

// OneLineLabel

OneLineLabel::OneLineLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    // Keeps QLabel from guessing the format: a text that looks like markup stays literal.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFullText(text);
}

// m_text is what gets measured and painted; the QLabel's own text is kept equal to it, never to
// the cut form.
void OneLineLabel::setFullText(const QString &text, const QString &toolTip)
{
    m_text = text;
    setText(text);
    const QString tip = toolTip.isEmpty() ? text : toolTip;
    // Tool tips detect rich text by themselves, so the text is escaped first; the conversion also
    // lets a long tip wrap. An empty tip stays empty, which shows no tip at all.
    setToolTip(tip.isEmpty() ? QString() : Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
    // Both size hints depend on the text, so the layout has to ask for them again.
    updateGeometry();
    update();
}

QString OneLineLabel::shownText() const
{
    // A text that fits is drawn whole: the elision's own measure can differ
    // from the advance by a pixel.
    const int width = contentsRect().width();
    return fontMetrics().horizontalAdvance(m_text) <= width ? m_text
                                                            : viewstyle::elided(fontMetrics(), m_text, Qt::ElideRight, width);
}

QSize OneLineLabel::minimumSizeHint() const
{
    // Never squeezed to nothing: at the least the "…" that says a text is cut.
    const int least = m_text.isEmpty() ? 0 : fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + 1;
    // Far below the full text's width, which is what allows a layout to shrink the label and the
    // cut to happen.
    return {least, fontMetrics().height()};
}

QSize OneLineLabel::sizeHint() const
{
    // One pixel more than the advance, so a label given its hint passes the fit test in shownText:
    // an advance of 57 asks for 58 and is drawn whole.
    return {fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().height()};
}

void OneLineLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    // Replaces QLabel's own painting, which would draw the full text; TextSingleLine turns line
    // breaks into spaces.
    p.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

// DashboardCard

DashboardCard::DashboardCard(const QString &title, const QString &icon, QWidget *content, QWidget *parent)
    : QFrame(parent), m_title(title), m_icon(icon), m_content(content)
{
    setObjectName(QStringLiteral("dashboardCard"));
    // With Maximum the height hint is also the upper limit, so spare height goes to the
    // surrounding layout and not into the card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    m_iconLabel = new QLabel(this);
    titleLine->addWidget(m_iconLabel);
    QLabel *titleLabel =
        viewstyle::plainLabel(title, viewstyle::font(TextStyle::callout, QFont::DemiBold, font()), QColor(), this);
    titleLine->addWidget(titleLabel);
    titleLine->addStretch(1);
    column->addLayout(titleLine);
    // A card without content is allowed and shows its title line alone. Otherwise the card becomes
    // the parent and deletes the content with itself.
    if (content) {
        content->setParent(this);
        column->addWidget(content);
    }
    refreshIcon();
}

void DashboardCard::refreshIcon()
{
    m_iconLabel->setPixmap(symbolPixmap(this, m_icon, QFontMetrics(font()).height()));
}

void DashboardCard::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshIcon();
}

// Paints background and border itself and does not call QFrame, so no frame style is drawn.
void DashboardCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 1 wide pen is centred on its path, so half a pixel is taken off each side to keep the
    // stroke inside and sharp: a 200 by 100 card gets a path from 0.5, 0.5 to 199.5, 99.5.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, palette().color(QPalette::Base));
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.06);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

// DashStat

DashStat::DashStat(const DashboardStat &stat, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_caption = new OneLineLabel(QString(), this);
    m_caption->setFont(viewstyle::font(TextStyle::caption2, QFont::Normal, font()));
    viewstyle::setTextColor(m_caption, viewstyle::secondary(palette()));
    m_value = new OneLineLabel(QString(), this);
    m_value->setFont(viewstyle::font(TextStyle::title3, QFont::Bold, font()));
    column->addWidget(m_caption);
    column->addWidget(m_value);
    setStat(stat);
}

void DashStat::setStat(const DashboardStat &stat)
{
    m_stat = stat;
    // Only the shown caption is upper-cased; m_stat keeps the label as given, and stat() returns
    // that.
    m_caption->setFullText(stat.label.toUpper());
    // With an empty toolTip the label falls back to the value itself as hover text.
    m_value->setFullText(stat.value, stat.toolTip);
}

QString DashStat::captionText() const { return m_caption->fullText(); }
QString DashStat::valueText() const { return m_value->fullText(); }

// CompactRow

CompactRow::CompactRow(const DashboardRow &row, QWidget *parent) : QWidget(parent)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(9);
    m_icon = new QLabel(this);
    m_icon->setFixedWidth(20);
    m_icon->setAlignment(Qt::AlignCenter);
    line->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = new OneLineLabel(QString(), this);
    m_title->setFont(viewstyle::font(TextStyle::callout, QFont::Medium, font()));
    m_detail = new OneLineLabel(QString(), this);
    m_detail->setFont(viewstyle::font(TextStyle::caption, QFont::Normal, font()));
    viewstyle::setTextColor(m_detail, viewstyle::secondary(palette()));
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    line->addLayout(texts, 1);
    m_trailing = new OneLineLabel(QString(), this);
    m_trailing->setFont(viewstyle::font(TextStyle::caption, QFont::Normal, font()));
    m_trailing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A line too narrow for its texts takes width from the longest first,
    // so a short right-hand text keeps its place and a huge one is cut too.
    m_trailing->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    viewstyle::setTextColor(m_trailing, viewstyle::secondary(palette()));
    line->addWidget(m_trailing);
    // Must come last: setRow writes to the three labels and the icon made above.
    setRow(row);
}

void CompactRow::setRow(const DashboardRow &row)
{
    m_row = row;
    m_title->setFullText(row.title);
    // The dash is for display only: detailText() then returns it, while row().detail stays empty.
    m_detail->setFullText(row.detail.isEmpty() ? kDash : row.detail);
    m_trailing->setFullText(row.trailing);
    refreshIcon();
}

void CompactRow::refreshIcon()
{
    m_icon->setPixmap(symbolPixmap(this, m_row.icon, QFontMetrics(font()).height()));
}

void CompactRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshIcon();
}

QString CompactRow::titleText() const { return m_title->fullText(); }
QString CompactRow::detailText() const { return m_detail->fullText(); }
QString CompactRow::trailingText() const { return m_trailing->fullText(); }

// MetricGrid

MetricGrid::MetricGrid(QWidget *parent) : QWidget(parent)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setVerticalSpacing(12);
    // Equal stretch and equal minimum widths keep the columns even; a long figure is cut by its
    // label and does not push the other column aside.
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
    m_grid->setColumnMinimumWidth(0, 10);
    m_grid->setColumnMinimumWidth(1, 10);
}

// Reuses the figures already there and only adds or removes the difference. A figure's index fixes
// its cell, so m_stats must stay in grid order.
void MetricGrid::setItems(const std::vector<DashboardStat> &items)
{
    while (m_stats.size() > items.size()) {
        // Removing from the back leaves the other figures in their cells. Deleting a widget also
        // takes it out of the grid.
        delete m_stats.back();
        m_stats.pop_back();
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i < m_stats.size()) {
            m_stats[i]->setStat(items[i]);
            continue;
        }
        auto *stat = new DashStat(items[i], this);
        // Two per row: index 3 lands in row 1, column 1, and index 4 in row 2, column 0.
        m_grid->addWidget(stat, int(i / 2), int(i % 2), Qt::AlignLeft | Qt::AlignTop);
        m_stats.push_back(stat);
    }
}

std::vector<DashboardStat> MetricGrid::items() const
{
    std::vector<DashboardStat> out;
    for (const DashStat *s : m_stats)
        out.push_back(s->stat());
    return out;
}

// StatusPill

StatusPill::StatusPill(const QString &text, const QColor &color, QWidget *parent) : QWidget(parent)
{
    setFont(viewstyle::font(TextStyle::caption, QFont::DemiBold, font()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setPill(text, color);
}

void StatusPill::setPill(const QString &text, const QColor &color)
{
    m_text = text;
    m_color = color;
    // The text is painted, not held by a child label, so assistive tools learn it from here.
    setAccessibleName(text);
    // The size policy is Fixed, so the pill changes size with its text only if the layout reads
    // sizeHint again.
    updateGeometry();
    update();
}

QSize StatusPill::sizeHint() const
{
    const QFontMetrics fm(font());
    // Leaves 8 at each side and 4 above and below: a text 40 by 14 gives a pill of 56 by 22, whose
    // ends paintEvent rounds with radius 11.
    return {fm.horizontalAdvance(m_text) + 16, fm.height() + 8};
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A copy is made translucent, so m_color keeps its own alpha for the text drawn on top.
    QColor fill = m_color;
    fill.setAlphaF(0.14);
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(m_color);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

} // namespace dulvo
