/*
 * Draws the rows and section headers of the shopping list and turns clicks on a row's buttons into
 * signals. The buttons are not widgets: painting, clicking and tool tips each work out the same
 * action list from the entry's purchased state and the same rectangles from the row. Those three
 * paths have to agree on the number of actions, or a click would land on another button than the
 * one drawn. The delegate changes no data itself; it emits actionTriggered and leaves the work to
 * the receiver.
 */
#include "Views/Shopping/ShoppingListRow.h"

#include "Models/Records.h"
#include "Platform/IconProvider.h"
#include "Services/Inventory/ShoppingList.h"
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
const QColor kGreen(0x2E, 0xA0, 0x43);

// Two parallel lists: shown[i] is what is drawn and kinds[i] is what it triggers. Add to both or
// to neither, since a hit index is used on either one.
struct RowActions {
    std::vector<RowAction> shown;
    std::vector<ShoppingListRowDelegate::Action> kinds;
};

// Gives the buttons from left to right. A pending entry has three, so index 0 is purchase; a
// purchased one has two, so index 0 is edit.
RowActions actionsFor(bool purchased)
{
    RowActions a;
    if (!purchased) {
        a.shown.push_back({QStringLiteral("checkmark.circle"), kGreen, QStringLiteral("Mark purchased and add to Inventory"), true});
        a.kinds.push_back(ShoppingListRowDelegate::Action::purchase);
    }
    a.shown.push_back({QStringLiteral("pencil"), kBlue, QStringLiteral("Edit"), true});
    a.kinds.push_back(ShoppingListRowDelegate::Action::edit);
    a.shown.push_back({QStringLiteral("trash"), kRed, QStringLiteral("Delete"), true});
    a.kinds.push_back(ShoppingListRowDelegate::Action::remove);
    return a;
}

// Gives null for a model of another type, a proxy included, and for a row without a record. The
// cast relies on the list holding shopping items and nothing else.
ShoppingListItem *entryOf(const QModelIndex &index)
{
    const auto *model = qobject_cast<const SectionedListModel *>(index.model());
    return model ? static_cast<ShoppingListItem *>(model->recordAt(index.row())) : nullptr;
}

} // namespace

void ShoppingListRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &opt, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SectionedListModel *>(index.model());
    const SectionedListModel::Entry *entry = model ? model->entryAt(index.row()) : nullptr;
    // Leaves before painter->save(), so there is no saved state to restore.
    if (!entry)
        return;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Opacity, font, pen and brush change below; both ways out restore them so that the next row
    // starts clean.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (entry->header) {
        rowpaint::paintHeader(painter, opt.rect, entry->symbol, entry->title, opt.palette, opt.font, dpr);
        painter->restore();
        return;
    }
    const auto *item = static_cast<const ShoppingListItem *>(entry->record);
    const ShoppingRowContent c = ShoppingRowContent::of(*item);

    QStyleOptionViewItem option = opt;
    // Fills in the style data for the row, then drops the text, because the text is laid out by
    // hand further down.
    initStyleOption(&option, index);
    option.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);
    // Set after the panel is drawn, so the background and the selection keep full strength while
    // the content on top fades.
    if (c.purchased)
        painter->setOpacity(0.55);

    const QPalette &pal = option.palette;
    // The content area inside the row. For a row at 0,0 of 600 by 56 it runs from x 14 to 591 and
    // y 4 to 51, with the icon at x 18 and the text at x 58.
    const QRect r = option.rect.adjusted(14, 4, -8, -4);
    painter->drawPixmap(QRect(r.left() + 4, r.center().y() - 11, 22, 22),
                        IconProvider::pixmap(c.icon, 22, logstyle::accent(pal), dpr));
    const RowActions actions = actionsFor(c.purchased);
    const std::vector<QRect> buttons = rowpaint::actionRects(option.rect, actions.shown.size());
    // Widths are worked out from the right: buttons, a gap of 16, 100 pixels of figures, a gap of
    // 12, then the text gets the rest. With the first button at x 500, the figures span 384 to 484
    // and the text is 314 wide from x 58. front() needs at least one button, which holds because
    // edit and delete are present for every entry.
    const int figuresRight = buttons.front().left() - 8 - 8;
    const QRect figures(figuresRight - 100, r.top(), 100, r.height());
    const QRect text(r.left() + 44, r.top(), figures.left() - 12 - (r.left() + 44), r.height());

    const QFont headline = logstyle::font(logstyle::TextStyle::headline, QFont::DemiBold, option.font);
    const QFont caption = logstyle::font(logstyle::TextStyle::caption, QFont::Normal, option.font);
    const int lineH = QFontMetrics(headline).height();
    int x = text.left();
    // The name ends at the vertical centre and the details start 2 pixels below it. With the
    // centre at 27 and a line height of 18, the name begins at 9 and the details at 29.
    const int nameTop = text.center().y() - lineH;
    if (c.mark != ShoppingRowContent::Mark::none) {
        const bool urgent = c.mark == ShoppingRowContent::Mark::urgent;
        painter->drawPixmap(QRect(x, nameTop + (lineH - 12) / 2, 12, 12),
                            IconProvider::pixmap(urgent ? QStringLiteral("exclamationmark.2") : QStringLiteral("chevron.up"),
                                                 12, urgent ? kRed : logstyle::orange(), dpr));
        // The mark takes 12 pixels plus a gap of 6; without a mark the name starts at the left
        // edge of the text.
        x += 12 + 6;
    }
    painter->setFont(headline);
    painter->setPen(pal.color(QPalette::Text));
    // Room held back for the badge before the name is shortened: label width, 12 of padding and a
    // gap of 6. A 50 pixel label reserves 68, so a long name cannot push the badge into the
    // figures.
    const int badgeWidth = c.purchased ? QFontMetrics(logstyle::font(logstyle::TextStyle::caption2, QFont::DemiBold, option.font))
                                                 .horizontalAdvance(QStringLiteral("Purchased")) + 12 + 6
                                       : 0;
    const QString name = QFontMetrics(headline).elidedText(c.name, Qt::ElideRight, text.right() - x - badgeWidth);
    painter->drawText(QRect(x, nameTop, text.right() - x, lineH), Qt::AlignLeft | Qt::AlignBottom, name);
    // Measures the shortened name, not the full one, so the badge sits right behind what is drawn.
    x += QFontMetrics(headline).horizontalAdvance(name) + 6;
    if (c.purchased) {
        const QFont badge = logstyle::font(logstyle::TextStyle::caption2, QFont::DemiBold, option.font);
        painter->setFont(badge);
        const int w = QFontMetrics(badge).horizontalAdvance(QStringLiteral("Purchased")) + 12;
        const int h = QFontMetrics(badge).height() + 2;
        const QRect pill(x, nameTop + (lineH - h) / 2 + 1, w, h);
        QColor fill = kGreen;
        fill.setAlphaF(0.15);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        // Half the height as radius gives round ends; dividing by 2.0 keeps the half pixel of an
        // odd height, such as 7.5 for 15.
        painter->drawRoundedRect(pill, h / 2.0, h / 2.0);
        painter->setPen(kGreen);
        painter->drawText(pill, Qt::AlignCenter, QStringLiteral("Purchased"));
    }
    // Font and pen are set again because the badge may have changed them.
    painter->setFont(caption);
    painter->setPen(logstyle::secondary(pal));
    painter->drawText(QRect(text.left(), text.center().y() + 2, text.width(), QFontMetrics(caption).height()),
                      Qt::AlignLeft | Qt::AlignTop,
                      QFontMetrics(caption).elidedText(c.details.join(QLatin1Char(' ')), Qt::ElideRight, text.width()));

    const QFont amount = logstyle::font(logstyle::TextStyle::callout, QFont::DemiBold, option.font);
    const int aH = QFontMetrics(amount).height();
    const int cH = QFontMetrics(caption).height();
    // Centres one or two lines as a block. With heights 18 and 14 and the centre at 27, the block
    // is 34 high and starts at 10, with the total at 30; without a total the amount starts at 18.
    int y = figures.center().y() - (aH + (c.estimatedTotalText ? cH + 2 : 0)) / 2;
    painter->setFont(amount);
    painter->setPen(pal.color(QPalette::Text));
    painter->drawText(QRect(figures.left(), y, figures.width(), aH), Qt::AlignRight | Qt::AlignVCenter, c.quantityText);
    if (c.estimatedTotalText) {
        painter->setFont(caption);
        painter->setPen(logstyle::secondary(pal));
        painter->drawText(QRect(figures.left(), y + aH + 2, figures.width(), cH), Qt::AlignRight | Qt::AlignVCenter,
                          *c.estimatedTotalText);
    }
    rowpaint::paintActions(painter, option.rect, actions.shown, dpr);
    painter->restore();
}

QSize ShoppingListRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SectionedListModel *>(index.model());
    const SectionedListModel::Entry *entry = model ? model->entryAt(index.row()) : nullptr;
    // Headers have their own height; a row without an entry falls back to the normal one. The
    // width is nominal.
    return QSize(300, entry && entry->header ? rowpaint::headerHeight : rowHeight);
}

bool ShoppingListRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                          const QModelIndex &index)
{
    // Acts on release alone; other events return false and stay with the view.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    ShoppingListItem *entry = entryOf(index);
    if (!entry)
        return false;
    const RowActions actions = actionsFor(entry->isPurchased());
    const int hit = rowpaint::actionAt(option.rect, actions.shown.size(), static_cast<QMouseEvent *>(event)->position().toPoint());
    if (hit < 0)
        return false;
    // The receiver may rebuild the model during this call, so the index must not be used after it.
    emit actionTriggered(entry, actions.kinds[std::size_t(hit)]);
    return true;
}

// Shows the tip of the button under the pointer. Anywhere else it hides a tip still on screen, and
// it returns true in both cases, so the default tip handling does not run.
bool ShoppingListRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    if (ShoppingListItem *entry = entryOf(index)) {
        const RowActions actions = actionsFor(entry->isPurchased());
        const int hit = rowpaint::actionAt(option.rect, actions.shown.size(), event->pos());
        if (hit >= 0) {
            QToolTip::showText(event->globalPos(), actions.shown[std::size_t(hit)].toolTip, view);
            return true;
        }
    }
    QToolTip::hideText();
    return true;
}

} // namespace dulvo
