/*
 * Shows the recent items in a fixed set of line widgets that are made once and reused.
 * RecentActivityCard::showContent hands each item to the RecentLine at the same index and hides
 * the lines left over, so the feed keeps the order in which the content lists it. A RecentLine
 * remembers its symbol's name, because the symbol is a drawn pixmap that has to be made again when
 * the palette or style changes.
 */
#include "Views/Dashboard/RecentActivityCard.h"

#include "Platform/IconProvider.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Dashboard/DashboardContent.h"
#include "Services/Dashboard/RecentActivity.h"
#include "Views/Dashboard/DashboardBlocks.h"
#include "Views/Style/Style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dulvo {

using namespace viewstyle;

RecentLine::RecentLine(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    // One width for the symbol column makes the titles of all lines start at the same place,
    // whatever the symbol's own width.
    m_icon->setFixedWidth(22);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon);

    const QFont caption = viewstyle::font(TextStyle::caption, QFont::Normal, font());
    auto label = [this](const QFont &f, const QColor &colour) {
        auto *l = new OneLineLabel(QString(), this);
        l->setFont(f);
        // An invalid colour stands for the palette's normal text colour, so the label is left as
        // it is.
        if (colour.isValid())
            setTextColor(l, colour);
        return l;
    };
    auto *left = new QVBoxLayout;
    left->setSpacing(1);
    m_title = label(viewstyle::font(TextStyle::callout, QFont::Normal, font()), QColor());
    m_subtitle = label(caption, secondary(palette()));
    left->addWidget(m_title);
    left->addWidget(m_subtitle);
    row->addLayout(left, 1);

    // A line too narrow for its texts takes width from the longest first,
    // so the date and amount keep theirs unless they are huge.
    auto *right = new QVBoxLayout;
    right->setSpacing(1);
    m_date = label(caption, QColor());
    m_amount = label(caption, secondary(palette()));
    for (OneLineLabel *l : {m_date, m_amount})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(m_date);
    right->addWidget(m_amount);
    row->addLayout(right);
}

void RecentLine::setItem(const RecentItem &item)
{
    // Stored before refreshIcon, which reads it here and again on later palette or style changes,
    // when no item is at hand.
    m_symbolName = item.icon;
    m_title->setFullText(item.title);
    m_subtitle->setFullText(item.subtitle);
    m_date->setFullText(abbreviatedDate(item.date));
    m_amount->setFullText(item.amountText);
    refreshIcon();
}

QStringList RecentLine::texts() const
{
    return {m_title->fullText(), m_subtitle->fullText(), m_date->fullText(), m_amount->fullText()};
}

void RecentLine::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The accent colour is baked into the pixmap, so a new palette reaches the symbol through a
    // redraw.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refreshIcon();
}

void RecentLine::refreshIcon()
{
    // The side follows the height of the title's font, and the device pixel ratio is passed along
    // for scaled screens.
    const int side = QFontMetrics(m_title->font()).height();
    m_icon->setPixmap(IconProvider::pixmap(m_symbolName, side, accent(palette()), devicePixelRatioF()));
}

RecentActivityCard::RecentActivityCard(QWidget *parent) : DashboardCardContent(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_empty = plainLabel(noActivityText(), viewstyle::font(TextStyle::callout, QFont::Normal, font()),
                         secondary(palette()), this);
    column->addWidget(m_empty);
    for (int i = 0; i < 6; ++i) {
        auto *line = new RecentLine(this);
        // Hidden from the start, so the unused lines take no room in the column before the first
        // content arrives.
        line->hide();
        column->addWidget(line);
        m_lines.push_back(line);
    }
}

void RecentActivityCard::showContent(const DashboardContent &content, const Vehicle &)
{
    const std::vector<RecentItem> &items = content.recent;
    m_empty->setVisible(items.empty());
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const bool used = i < items.size();
        if (used)
            m_lines[i]->setItem(items[i]);
        m_lines[i]->setVisible(used);
    }
}

} // namespace dulvo
