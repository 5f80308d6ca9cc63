/*
 * Stacks a symbol, a title, a message and a row of buttons between two equal stretches, which
 * centre the group vertically. New content and palette or style changes all go through refresh(),
 * which reapplies texts and colours at once but draws the symbol only when the view is visible.
 * Otherwise m_symbolStale stays set and showEvent() does the drawing.
 */
#include "Views/Components/Lists/UnavailableView.h"

#include "Platform/IconProvider.h"
#include "Views/Style/Style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dulvo {

namespace {
constexpr int kSymbolSize = 44;
} // namespace

UnavailableView::UnavailableView(const QString &title, const QString &symbol, QWidget *parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this)), m_message(new QLabel(this)),
      m_buttons(new QHBoxLayout)
{
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    m_icon->setMinimumSize(kSymbolSize, kSymbolSize); // its place, before the symbol is drawn
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    column->addWidget(m_message);
    column->addLayout(m_buttons);
    column->addStretch(1);
    m_text->setTextFormat(Qt::PlainText);
    QFont f = m_text->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setWeight(QFont::DemiBold);
    m_text->setFont(f);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(24, 2, 24, 0);
    // Hidden until setMessage() gets some text, so an unused message takes no height.
    m_message->hide();
    m_buttons->setContentsMargins(0, 8, 0, 0);
    // Two stretches, one for each side of the buttons; addButton() relies on the second one
    // staying last.
    m_buttons->addStretch(1);
    m_buttons->addStretch(1);
    setContent(title, symbol);
}

void UnavailableView::setContent(const QString &title, const QString &symbol)
{
    m_title = title;
    m_symbol = symbol;
    refresh();
}

QString UnavailableView::message() const { return m_message->text(); }

void UnavailableView::setMessage(const QString &text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

QPushButton *UnavailableView::addButton(const QString &text, Prominence prominence)
{
    auto *button = new QPushButton(text, this);
    button->setMinimumHeight(30);
    if (prominence == Prominence::prominent)
        viewstyle::makeProminent(button, palette());
    // Inserts just before the closing stretch, so buttons keep the order they were added in. With
    // only the two stretches count() is 2 and the first button goes to index 1; the next goes to
    // index 2.
    m_buttons->insertWidget(m_buttons->count() - 1, button);
    return button;
}

void UnavailableView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
}

void UnavailableView::showEvent(QShowEvent *event)
{
    if (m_symbolStale)
        drawSymbol();
    QWidget::showEvent(event);
}

void UnavailableView::drawSymbol()
{
    m_symbolStale = false;
    QColor muted = palette().color(QPalette::WindowText);
    muted.setAlphaF(0.45);
    m_icon->setPixmap(IconProvider::pixmap(m_symbol, kSymbolSize, muted, devicePixelRatioF()));
}

void UnavailableView::refresh()
{
    // Marked stale before the visibility test: several content changes on a hidden view cost one
    // drawing, at the next show.
    m_symbolStale = true;
    if (isVisible())
        drawSymbol();
    m_text->setText(m_title);
    // The faded colour goes to the title's own palette, not the view's, so setting it does not
    // send this view another PaletteChange.
    QPalette p = m_text->palette();
    QColor text = palette().color(QPalette::WindowText);
    text.setAlphaF(0.7);
    p.setColor(QPalette::WindowText, text);
    m_text->setPalette(p);
    viewstyle::setTextColor(m_message, viewstyle::secondary(palette()));
}

} // namespace dulvo
