/*
 * Paints the rounded panel frame and builds the pieces the diagnostics panels share. The helpers
 * create widgets under the parent they are given, which then owns them; placing them in a layout
 * and connecting them is left to the caller.
 */
#include "Views/Diagnostics/PanelFrame.h"

#include "Platform/IconProvider.h"
#include "Views/Components/Lists/RecordListView.h"
#include "Views/Style/DiagnosticsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>

namespace dulvo {

using namespace viewstyle;

PanelFrame::PanelFrame(QWidget *parent) : QWidget(parent) {}

void PanelFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPanelFrame(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), palette());
}

namespace panelparts {

QWidget *headerLabel(const QString &symbol, const QString &text, QWidget *parent, QLabel **textOut)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    const QFont head = viewstyle::font(TextStyle::headline, QFont::DemiBold, parent->font());
    auto *icon = new QLabel(row);
    // The symbol is sized to the headline font's height, so it grows with the text beside it.
    icon->setPixmap(IconProvider::pixmap(symbol, QFontMetrics(head).height(), parent->palette().color(QPalette::Highlight)));
    auto *label = new QLabel(text, row);
    label->setTextFormat(Qt::PlainText);
    label->setFont(head);
    h->addWidget(icon);
    h->addWidget(label);
    h->addStretch();
    if (textOut)
        *textOut = label;
    return row;
}

QListView *cardList(QWidget *parent)
{
    // Cards of readings and sessions by date, none selected: no type-ahead.
    auto *list = new RecordListView(parent);
    list->setFrameShape(QFrame::NoFrame);
    list->setSpacing(4);
    // Rows may differ in height, as a session card has two or three text lines, so the view has to
    // ask for each size.
    list->setUniformItemSizes(false);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // Makes a right click arrive as customContextMenuRequested, which the panels connect to their
    // menus.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setMouseTracking(true);
    QPalette pal = list->palette();
    // Both the palette and the viewport's fill have to give way for the panel's own background to
    // show between the cards.
    pal.setColor(QPalette::Base, Qt::transparent);
    list->setPalette(pal);
    list->viewport()->setAutoFillBackground(false);
    list->setMinimumHeight(200);
    return list;
}

QPushButton *makeToggle(QWidget *parent)
{
    auto *b = new QPushButton(parent);
    QFont f = b->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    b->setFont(f);
    // Starts hidden; the owning panel's refresh() decides by its row count.
    b->setVisible(false);
    return b;
}

void setToggle(QPushButton *b, bool expanded, const QString &more)
{
    // The 10 is fixed text, so it has to change together with recentLimit in the panels that use
    // this toggle.
    b->setText(expanded ? QStringLiteral("Show latest 10") : more);
    b->setIcon(IconProvider::icon(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down")));
}

} // namespace panelparts

} // namespace dulvo
