#include "Views/Inventory/InventoryRow.h"

#include "Models/Records.h"
#include "Platform/IconProvider.h"
#include "Services/Inventory/InventoryList.h"
#include "Views/Components/LogStyle.h"
#include "Views/Components/SectionedList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace dulvo {

namespace {

const QColor kRed(0xE5, 0x39, 0x35);
const QColor kBlue(0x1E, 0x6F, 0xE0);

std::vector<RowAction> actionsFor(const InventoryRowContent &c, const QPalette &pal)
{
    return {{QStringLiteral("minus.circle"), c.canUse ? logstyle::orange() : logstyle::secondary(pal),
             QStringLiteral("Use"), c.canUse},
            {QStringLiteral("pencil"), kBlue, QStringLiteral("Edit"), true},
            {QStringLiteral("trash"), kRed, QStringLiteral("Delete"), true}};
}

InventoryItem *itemOf(const QModelIndex &index)
{
    const auto *model = qobject_cast<const SectionedListModel *>(index.model());
    return model ? static_cast<InventoryItem *>(model->recordAt(index.row())) : nullptr;
}

} // namespace

void InventoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &opt, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SectionedListModel *>(index.model());
    const SectionedListModel::Entry *entry = model ? model->entryAt(index.row()) : nullptr;
    if (!entry)
        return;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (entry->header) {
        rowpaint::paintHeader(painter, opt.rect, entry->symbol, entry->title, opt.palette, opt.font, dpr);
        painter->restore();
        return;
    }
    const auto *item = static_cast<const InventoryItem *>(entry->record);
    const InventoryRowContent c = InventoryRowContent::of(*item);

    QStyleOptionViewItem option = opt;
    initStyleOption(&option, index);
    option.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);
    if (c.dimmed)
        painter->setOpacity(0.55);

    const QPalette &pal = option.palette;
    const QRect r = option.rect.adjusted(14, 4, -8, -4);
    // Category symbol.
    painter->drawPixmap(QRect(r.left() + 4, r.center().y() - 11, 22, 22),
                        IconProvider::pixmap(c.icon, 22, logstyle::accent(pal), dpr));

    const std::vector<RowAction> actions = actionsFor(c, pal);
    const std::vector<QRect> buttons = rowpaint::actionRects(option.rect, actions.size());
    const int stockRight = buttons.front().left() - 8 - 8;
    const int stockWidth = 110;
    const QRect stock(stockRight - stockWidth, r.top(), stockWidth, r.height());
    const QRect text(r.left() + 32 + 12, r.top(), stock.left() - 12 - (r.left() + 44), r.height());

    // Name and details.
    const QFont headline = logstyle::font(logstyle::TextStyle::headline, QFont::DemiBold, option.font);
    const QFont caption = logstyle::font(logstyle::TextStyle::caption, QFont::Normal, option.font);
    painter->setFont(headline);
    painter->setPen(pal.color(QPalette::Text));
    const int lineH = QFontMetrics(headline).height();
    painter->drawText(QRect(text.left(), text.center().y() - lineH, text.width(), lineH), Qt::AlignLeft | Qt::AlignBottom,
                      QFontMetrics(headline).elidedText(c.name, Qt::ElideRight, text.width()));
    painter->setFont(caption);
    painter->setPen(logstyle::secondary(pal));
    painter->drawText(QRect(text.left(), text.center().y() + 2, text.width(), QFontMetrics(caption).height()),
                      Qt::AlignLeft | Qt::AlignTop,
                      QFontMetrics(caption).elidedText(c.details.join(QStringLiteral(" \u00B7 ")), Qt::ElideRight,
                                                       text.width()));

    // Stock column: amount, pack badge, unit price.
    QFont amount = logstyle::font(logstyle::TextStyle::callout, QFont::DemiBold, option.font);
    const QColor stockColor = c.stock == InventoryRowContent::Stock::out   ? kRed
                            : c.stock == InventoryRowContent::Stock::low ? logstyle::orange()
                                                                          : logstyle::secondary(pal);
    const int aH = QFontMetrics(amount).height();
    const int cH = QFontMetrics(caption).height();
    const QFont badgeFont = logstyle::font(logstyle::TextStyle::caption2, QFont::Normal, option.font);
    const int bH = c.packBadge ? QFontMetrics(badgeFont).height() + 2 : 0;
    int y = stock.center().y() - (aH + cH + bH + (c.packBadge ? 4 : 2)) / 2;
    painter->setFont(amount);
    painter->setPen(stockColor);
    painter->drawText(QRect(stock.left(), y, stock.width(), aH), Qt::AlignRight | Qt::AlignVCenter, c.quantityText);
    y += aH + 2;
    if (c.packBadge) {
        painter->setFont(badgeFont);
        const int w = QFontMetrics(badgeFont).horizontalAdvance(*c.packBadge) + 12;
        const QRect pill(stock.right() - w + 1, y, w, bH);
        QColor fill = logstyle::secondary(pal);
        fill.setAlphaF(0.12);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(pill, bH / 2.0, bH / 2.0);
        painter->setPen(logstyle::secondary(pal));
        painter->drawText(pill, Qt::AlignCenter, *c.packBadge);
        y += bH + 2;
    }
    QFont price = caption;
    painter->setFont(price);
    painter->setPen(logstyle::secondary(pal));
    painter->drawText(QRect(stock.left(), y, stock.width(), cH), Qt::AlignRight | Qt::AlignVCenter, c.priceText);

    rowpaint::paintActions(painter, option.rect, actions, dpr);
    painter->restore();
}

QSize InventoryRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SectionedListModel *>(index.model());
    const SectionedListModel::Entry *entry = model ? model->entryAt(index.row()) : nullptr;
    return QSize(300, entry && entry->header ? rowpaint::headerHeight : rowHeight);
}

bool InventoryRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    InventoryItem *item = itemOf(index);
    if (!item)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const int hit = rowpaint::actionAt(option.rect, 3, mouse->position().toPoint());
    if (hit < 0)
        return false;
    if (hit == 0 && !(item->quantity() > 0))
        return true;
    emit actionTriggered(item, hit == 0 ? Action::use : hit == 1 ? Action::edit : Action::remove);
    return true;
}

bool InventoryRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (InventoryItem *item = itemOf(index)) {
        const InventoryRowContent c = InventoryRowContent::of(*item);
        const std::vector<RowAction> actions = actionsFor(c, option.palette);
        const int hit = rowpaint::actionAt(option.rect, actions.size(), event->pos());
        if (hit >= 0) {
            QToolTip::showText(event->globalPos(), actions[std::size_t(hit)].toolTip, view);
            return true;
        }
    }
    QToolTip::hideText();
    return true;
}

} // namespace dulvo
