#include "Views/Planning/TodoRow.h"

#include "Models/RecordTypes.h"
#include "Services/Planning/TodoList.h"
#include "Views/Style/Style.h"

#include <QPainter>

namespace dulvo {

// The Action values travel as plain ints, so the ids given here must stay those of the enum.
std::vector<RowAction> TodoRowDelegate::actions(const PlannedMaintenance &record, const QPalette &) const
{
    return rowpaint::finishEditDelete(record.isDone(),
                                      QStringLiteral("Log as done and add to Maintenance"), int(Action::logDone),
                                      int(Action::edit), int(Action::remove));
}

void TodoRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option, const PlannedMaintenance &record,
                               const std::vector<RowAction> &actions, qreal dpr) const
{
    // Until setVehicleMileage() is called, the content is worked out with 0 miles.
    const TodoRowContent c = TodoRowContent::of(record, m_mileage, m_unit);
    if (c.done)
        painter->setOpacity(0.55);
    const QPalette &pal = option.palette;
    const rowpaint::RowLayout l = rowpaint::rowLayout(option.rect, actions.size(), 100);
    rowpaint::paintSymbol(painter, l.symbol, c.icon, option, dpr);

    rowpaint::TitleLines lines;
    rowpaint::setPriorityMark(lines, c.mark);
    lines.title = c.title;
    // Done wins over overdue: a finished job past its due point shows "Done" in green. With
    // neither, the badge text is empty and its red colour goes with no text.
    lines.badge = c.done ? QStringLiteral("Done") : c.overdue ? QStringLiteral("Overdue") : QString();
    lines.badgeColor = c.done ? viewstyle::green() : viewstyle::red();
    lines.caption = c.caption;
    rowpaint::paintTitleLines(painter, l.text, lines, pal, option.font, dpr);

    // Holds zero, one or two lines; without a cost, the job count comes first.
    std::vector<rowpaint::FigureLine> figures;
    if (c.costText)
        figures.push_back({*c.costText, viewstyle::font(viewstyle::TextStyle::callout, QFont::DemiBold, option.font),
                           pal.color(QPalette::Text)});
    if (c.jobsText)
        figures.push_back({*c.jobsText, viewstyle::font(viewstyle::TextStyle::caption, QFont::Normal, option.font),
                           viewstyle::secondary(pal)});
    rowpaint::paintFigures(painter, l.figures, figures);
    // The buttons of a done job stay at full strength.
    painter->setOpacity(1.0);
}

} // namespace dulvo
