/*
 * A two-row column of labels: the icon and caption above, the value below. The setters store the
 * new value first and then push it to the label, so the members stay the source that every redraw
 * reads. The icon's colour is painted into its pixmap, so a new symbol, a new tint or a palette
 * change each draw it again through refreshSymbol().
 */
#include "Views/Components/Lists/StatCard.h"

#include "Platform/IconProvider.h"
#include "Views/Style/Style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dulvo {

using viewstyle::TextStyle;

StatCard::StatCard(const QString &title, const QString &value, const QString &symbol, const QColor &tint,
                   QWidget *parent)
    : QWidget(parent), m_title(title), m_value(value), m_symbol(symbol), m_tint(tint),
      m_icon(new QLabel(this)), m_caption(new QLabel(this)), m_valueLabel(new QLabel(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto *captionRow = new QHBoxLayout;
    captionRow->setContentsMargins(0, 0, 0, 0);
    captionRow->setSpacing(4);
    captionRow->addWidget(m_icon);
    captionRow->addWidget(m_caption);
    // The trailing stretch takes the spare width, which keeps the icon and caption together at the
    // leading edge.
    captionRow->addStretch(1);
    column->addLayout(captionRow);
    column->addWidget(m_valueLabel);

    for (QLabel *l : {m_caption, m_valueLabel}) {
        l->setTextFormat(Qt::PlainText);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    // The caption's font must be set before refreshSymbol() runs below, because the icon's size is
    // measured from it.
    m_caption->setFont(viewstyle::font(TextStyle::caption2, QFont::Medium, font()));
    m_valueLabel->setFont(viewstyle::font(TextStyle::title3, QFont::Bold, font()));
    m_caption->setText(captionText());
    m_valueLabel->setText(m_value);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    refreshColours();
    refreshSymbol();
}

QString StatCard::captionText() const
{
    // Locale-independent upper-casing, as for any caption.
    return m_title.toUpper();
}

void StatCard::setTitle(const QString &title)
{
    m_title = title;
    m_caption->setText(captionText());
}

void StatCard::setValue(const QString &value)
{
    m_value = value;
    m_valueLabel->setText(value);
}

void StatCard::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    refreshSymbol();
}

void StatCard::setTint(const QColor &tint)
{
    m_tint = tint;
    refreshSymbol();
}

void StatCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        refreshColours();
        refreshSymbol();
    }
}

void StatCard::refreshColours()
{
    viewstyle::setTextColor(m_caption, viewstyle::secondary(palette()));
}

void StatCard::refreshSymbol()
{
    // A hidden label takes no room in the layout, so without a symbol the caption starts at the
    // card's edge.
    m_icon->setVisible(!m_symbol.isEmpty());
    if (m_symbol.isEmpty())
        return;
    const int size = QFontMetrics(m_caption->font()).height();
    // The pixmap is drawn at the screen's pixel ratio to stay sharp on dense displays.
    const QColor colour = m_tint.isValid() ? m_tint : viewstyle::secondary(palette());
    m_icon->setPixmap(IconProvider::pixmap(m_symbol, size, colour, devicePixelRatioF()));
}

} // namespace dulvo
