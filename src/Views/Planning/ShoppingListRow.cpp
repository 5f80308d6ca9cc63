/*
 * Supplies the action buttons and the drawing of a shopping list row. ShoppingListRowContent turns
 * the record into ready texts and flags, and paintRow hands these to the shared rowpaint helpers
 * in turn: symbol, title lines, figures. The chosen action travels as an integer made from the
 * Action enum, which the list view casts back.
 */
#include "Views/Planning/ShoppingListRow.h"

#include "Models/RecordTypes.h"
#include "Services/Planning/ShoppingList.h"
#include "Views/Style/Style.h"

#include <QPainter>

namespace dulvo {

std::vector<RowAction> ShoppingListRowDelegate::actions(const ShoppingListItem &record, const QPalette &) const
{
    return rowpaint::finishEditDelete(record.isPurchased(),
                                      QStringLiteral("Mark purchased and add to Inventory"), int(Action::purchase),
                                      int(Action::edit), int(Action::remove));
}

void ShoppingListRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option, const ShoppingListItem &record,
                                       const std::vector<RowAction> &actions, qreal dpr) const
{
    const ShoppingListRowContent c = ShoppingListRowContent::of(record);
    // Set before the first drawing call, so that symbol, texts and figures all fade alike.
    if (c.purchased)
        painter->setOpacity(0.55);
    const QPalette &pal = option.palette;
    // The number of actions goes into the layout, which yields the separate areas for symbol, text
    // and figures used below.
    const rowpaint::RowLayout l = rowpaint::rowLayout(option.rect, actions.size(), 100);
    rowpaint::paintSymbol(painter, l.symbol, c.icon, option, dpr);

    rowpaint::TitleLines lines;
    rowpaint::setPriorityMark(lines, c.mark);
    lines.title = c.name;
    if (c.purchased) {
        lines.badge = QStringLiteral("Purchased");
        lines.badgeColor = viewstyle::green();
    }
    lines.caption = c.details.join(QLatin1Char(' '));
    rowpaint::paintTitleLines(painter, l.text, lines, pal, option.font, dpr);

    std::vector<rowpaint::FigureLine> figures{
        {c.quantityText, viewstyle::font(viewstyle::TextStyle::callout, QFont::DemiBold, option.font),
         pal.color(QPalette::Text)}};
    // The total is optional and is read only when present; without it the quantity is the single
    // figure line.
    if (c.estimatedTotalText)
        figures.push_back({*c.estimatedTotalText, viewstyle::font(viewstyle::TextStyle::caption, QFont::Normal, option.font),
                           viewstyle::secondary(pal)});
    rowpaint::paintFigures(painter, l.figures, figures);
}

} // namespace dulvo
