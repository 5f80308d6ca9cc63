/*
 * Turns one inventory item into the buttons and the drawing of its list row. Both overrides derive
 * a new InventoryRowContent from the record they are given, so no item state is kept between
 * calls, and the use button and the painted figures come from the same rules. The shared rowpaint
 * helpers do the layout and drawing; the code here picks texts, fonts and colours.
 */
#include "Views/Inventory/InventoryRow.h"

#include "Models/RecordTypes.h"
#include "Services/Inventory/InventoryList.h"
#include "Views/Style/Style.h"

#include <QPainter>

namespace dulvo {

std::vector<RowAction> InventoryRowDelegate::actions(const InventoryItem &record, const QPalette &palette) const
{
    // One flag sets both the colour and the enabled state of the use button, so the two can't
    // disagree.
    const bool canUse = InventoryRowContent::of(record).canUse;
    return {{QStringLiteral("minus.circle"), canUse ? viewstyle::orange() : viewstyle::secondary(palette),
             QStringLiteral("Use"), canUse, int(Action::use)},
            rowpaint::editAction(int(Action::edit)),
            rowpaint::deleteAction(int(Action::remove))};
}

void InventoryRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option, const InventoryItem &record,
                                    const std::vector<RowAction> &actions, qreal dpr) const
{
    const InventoryRowContent c = InventoryRowContent::of(record);
    // Set before the first drawing call, so the icon, text and figures fade alike.
    if (c.dimmed)
        painter->setOpacity(0.55);
    const QPalette &pal = option.palette;
    // Only the number of actions matters here; this method doesn't draw the buttons.
    const rowpaint::RowLayout l = rowpaint::rowLayout(option.rect, actions.size(), 110);
    rowpaint::paintSymbol(painter, l.symbol, c.icon, option, dpr);

    rowpaint::TitleLines lines;
    lines.title = c.name;
    // The separator goes only between details: one detail stands alone, and none leaves the
    // caption empty.
    lines.caption = c.details.join(QStringLiteral(" \u00B7 "));
    rowpaint::paintTitleLines(painter, l.text, lines, pal, option.font, dpr);

    // Stock column: amount, pack badge, unit price.
    const QColor stockColor = c.stock == InventoryRowContent::Stock::out   ? viewstyle::red()
                            : c.stock == InventoryRowContent::Stock::low ? viewstyle::orange()
                                                                          : viewstyle::secondary(pal);
    std::vector<rowpaint::FigureLine> figures{
        {c.quantityText, viewstyle::font(viewstyle::TextStyle::callout, QFont::DemiBold, option.font), stockColor}};
    // The badge is optional and is read only when present, so the column has two lines or three.
    if (c.packBadge)
        figures.push_back({*c.packBadge, viewstyle::font(viewstyle::TextStyle::caption2, QFont::Normal, option.font),
                           viewstyle::secondary(pal), true});
    figures.push_back({c.priceText, viewstyle::font(viewstyle::TextStyle::caption, QFont::Normal, option.font),
                       viewstyle::secondary(pal)});
    rowpaint::paintFigures(painter, l.figures, figures);
}

} // namespace dulvo
