/*
 * Stacks a symbol and a title between two equal stretches and tints both from the widget's text
 * colour. New content and palette or style changes all end in refresh(), which redraws from the
 * stored title and symbol.
 */
#include "Views/Components/UnavailableView.h"

#include "Platform/IconProvider.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace dulvo {

UnavailableView::UnavailableView(const QString &title, const QString &symbol, QWidget *parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this))
{
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // A title with markup characters in it is shown literally.
    m_text->setTextFormat(Qt::PlainText);
    QFont f = m_text->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setWeight(QFont::DemiBold);
    m_text->setFont(f);
    setContent(title, symbol);
}

void UnavailableView::setContent(const QString &title, const QString &symbol)
{
    m_title = title;
    m_symbol = symbol;
    refresh();
}

void UnavailableView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
}

void UnavailableView::refresh()
{
    // Read from this widget, not from m_text: the label gets a WindowText colour of its own below
    // and so no longer follows a theme change.
    QColor muted = palette().color(QPalette::WindowText);
    muted.setAlphaF(0.45);
    m_icon->setPixmap(IconProvider::pixmap(m_symbol, 44, muted, devicePixelRatioF()));
    m_text->setText(m_title);
    QPalette p = m_text->palette();
    QColor text = palette().color(QPalette::WindowText);
    text.setAlphaF(0.7);
    p.setColor(QPalette::WindowText, text);
    m_text->setPalette(p);
}

} // namespace dulvo
