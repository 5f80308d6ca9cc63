/*
 * Shows the renewal rows in five line widgets made once and reused: UpcomingCard::showContent
 * passes each row to the RenewalLine at its index and hides the rest. A RenewalLine turns the
 * row's tones into colours with its own palette, and keeps the symbol's name and colour so that
 * refreshIcon can draw the pixmap again without the row.
 */
#include "Views/Dashboard/UpcomingCard.h"

#include "Platform/IconProvider.h"
#include "Services/Dashboard/DashboardContent.h"
#include "Services/Dashboard/UpcomingRenewals.h"
#include "Views/Dashboard/DashboardBlocks.h"
#include "Views/Style/Style.h"
#include "Views/Style/ToneColours.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dulvo {

using namespace viewstyle;

RenewalLine::RenewalLine(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_label = new OneLineLabel(QString(), this);
    m_label->setFont(viewstyle::font(TextStyle::callout, QFont::Normal, font()));
    m_trailing = new OneLineLabel(QString(), this);
    m_trailing->setFont(viewstyle::font(TextStyle::caption, QFont::Normal, font()));
    m_trailing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_icon);
    // The label takes the spare width, which keeps the trailing text at the right edge.
    row->addWidget(m_label, 1);
    row->addWidget(m_trailing);
}

void RenewalLine::setRow(const RenewalRow &row)
{
    m_symbolName = row.symbol;
    m_symbolColour = toneColour(row.symbolTone, palette());
    m_label->setFullText(row.label);
    m_trailing->setFullText(row.trailing);
    setTextColor(m_trailing, toneColour(row.trailingTone, palette()));
    // Comes after the name and colour are stored, since the pixmap is drawn from those two
    // members.
    refreshIcon();
}

QString RenewalLine::labelText() const { return m_label->fullText(); }
QString RenewalLine::trailingText() const { return m_trailing->fullText(); }
// Read back from the label's palette, so it tells the colour the label has now, not the tone given
// to setRow.
QColor RenewalLine::trailingColour() const { return m_trailing->palette().color(QPalette::WindowText); }

void RenewalLine::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        refreshIcon();
}

void RenewalLine::refreshIcon()
{
    // Ties the symbol's size to the height of the label's font, so that it stands about as tall as
    // the text beside it.
    const int side = QFontMetrics(m_label->font()).height();
    m_icon->setPixmap(IconProvider::pixmap(m_symbolName, side, m_symbolColour, devicePixelRatioF()));
}

UpcomingCard::UpcomingCard(QWidget *parent) : DashboardCardContent(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_empty = plainLabel(noRenewalsText(), viewstyle::font(TextStyle::callout, QFont::Normal, font()),
                         secondary(palette()), this);
    column->addWidget(m_empty);
    // The number of lines made here is the most the card can show; showContent never adds one.
    for (int i = 0; i < 5; ++i) {
        auto *line = new RenewalLine(this);
        line->hide();
        column->addWidget(line);
        m_lines.push_back(line);
    }
}

void UpcomingCard::showContent(const DashboardContent &content, const Vehicle &)
{
    const std::vector<RenewalRow> &rows = content.renewals;
    m_empty->setVisible(rows.empty());
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const bool used = i < rows.size();
        if (used)
            m_lines[i]->setRow(rows[i]);
        m_lines[i]->setVisible(used);
    }
}

} // namespace dulvo
