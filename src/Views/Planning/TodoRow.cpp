#include "Views/Planning/TodoRow.h"

#include "Models/Records.h"
#include "Platform/IconProvider.h"
#include "Services/Planning/TodoList.h"
#include "Views/Style/Style.h"
#include "Views/Components/SectionedList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace dulvo {

namespace {

const QColor kRed(0xE5, 0x39, 0x35);
const QColor kBlue(0x1E, 0x6F, 0xE0);
const QColor kGreen(0x2E, 0xA0, 0x43);

struct RowActions {
    std::vector<RowAction> shown;
    std::vector<TodoRowDelegate::Action> kinds;
};

RowActions actionsFor(bool done)
{
    RowActions a;
    if (!done) {
        a.shown.push_back({QStringLiteral("checkmark.circle"), kGreen, QStringLiteral("Log as done and add to Maintenance"), true});
        a.kinds.push_back(TodoRowDelegate::Action::logDone);
    }
    a.shown.push_back({QStringLiteral("pencil"), kBlue, QStringLiteral("Edit"), true});
    a.kinds.push_back(TodoRowDelegate::Action::edit);
    a.shown.push_back({QStringLiteral("trash"), kRed, QStringLiteral("Delete"), true});
    a.kinds.push_back(TodoRowDelegate::Action::remove);
    return a;
}

PlannedMaintenance *planOf(const QModelIndex &index)
{
    const auto *model = qobject_cast<const SectionedListModel *>(index.model());
    return model ? static_cast<PlannedMaintenance *>(model->recordAt(index.row())) : nullptr;
}

int paintBadge(QPainter *painter, int x, int nameTop, int lineH, const QString &text, const QColor &color,
               const QFont &base)
{
    const QFont badge = viewstyle::font(viewstyle::TextStyle::caption2, QFont::DemiBold, base);
    painter->setFont(badge);
    const int w = QFontMetrics(badge).horizontalAdvance(text) + 12;
    const int h = QFontMetrics(badge).height() + 2;
    const QRect pill(x, nameTop + (lineH - h) / 2 + 1, w, h);
    QColor fill = color;
    fill.setAlphaF(0.15);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(pill, h / 2.0, h / 2.0);
    painter->setPen(color);
    painter->drawText(pill, Qt::AlignCenter, text);
    return w + 6;
}

} // namespace

void TodoRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &opt, const QModelIndex &index) const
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
    const auto *plan = static_cast<const PlannedMaintenance *>(entry->record);
    const TodoRowContent c = TodoRowContent::of(*plan, m_mileage, m_unit);

    QStyleOptionViewItem option = opt;
    initStyleOption(&option, index);
    option.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);
    if (c.done)
        painter->setOpacity(0.55);

    const QPalette &pal = option.palette;
    const QRect r = option.rect.adjusted(14, 4, -8, -4);
    painter->drawPixmap(QRect(r.left() + 4, r.center().y() - 11, 22, 22),
                        IconProvider::pixmap(c.icon, 22, viewstyle::accent(pal), dpr));
    const RowActions actions = actionsFor(c.done);
    const std::vector<QRect> buttons = rowpaint::actionRects(option.rect, actions.shown.size());
    const int figuresRight = buttons.front().left() - 8 - 8;
    const QRect figures(figuresRight - 100, r.top(), 100, r.height());
    const QRect text(r.left() + 44, r.top(), figures.left() - 12 - (r.left() + 44), r.height());

    const QFont headline = viewstyle::font(viewstyle::TextStyle::headline, QFont::DemiBold, option.font);
    const QFont caption = viewstyle::font(viewstyle::TextStyle::caption, QFont::Normal, option.font);
    const int lineH = QFontMetrics(headline).height();
    int x = text.left();
    const int nameTop = text.center().y() - lineH;
    if (c.mark != TodoRowContent::Mark::none) {
        const bool urgent = c.mark == TodoRowContent::Mark::urgent;
        painter->drawPixmap(QRect(x, nameTop + (lineH - 12) / 2, 12, 12),
                            IconProvider::pixmap(urgent ? QStringLiteral("exclamationmark.2") : QStringLiteral("chevron.up"),
                                                 12, urgent ? kRed : viewstyle::orange(), dpr));
        x += 12 + 6;
    }
    const QString badgeText = c.done ? QStringLiteral("Done") : c.overdue ? QStringLiteral("Overdue") : QString();
    const int badgeWidth = badgeText.isEmpty()
        ? 0
        : QFontMetrics(viewstyle::font(viewstyle::TextStyle::caption2, QFont::DemiBold, option.font)).horizontalAdvance(badgeText) + 18;
    painter->setFont(headline);
    painter->setPen(pal.color(QPalette::Text));
    const QString title = QFontMetrics(headline).elidedText(c.title, Qt::ElideRight, std::max(0, text.right() - x - badgeWidth));
    painter->drawText(QRect(x, nameTop, text.right() - x, lineH), Qt::AlignLeft | Qt::AlignBottom, title);
    x += QFontMetrics(headline).horizontalAdvance(title) + 6;
    if (!badgeText.isEmpty())
        paintBadge(painter, x, nameTop, lineH, badgeText, c.done ? kGreen : kRed, option.font);
    painter->setFont(caption);
    painter->setPen(viewstyle::secondary(pal));
    painter->drawText(QRect(text.left(), text.center().y() + 2, text.width(), QFontMetrics(caption).height()),
                      Qt::AlignLeft | Qt::AlignTop, QFontMetrics(caption).elidedText(c.caption, Qt::ElideRight, text.width()));

    const QFont amount = viewstyle::font(viewstyle::TextStyle::callout, QFont::DemiBold, option.font);
    const int aH = c.costText ? QFontMetrics(amount).height() : 0;
    const int cH = c.jobsText ? QFontMetrics(caption).height() : 0;
    int y = figures.center().y() - (aH + cH + (aH && cH ? 2 : 0)) / 2;
    if (c.costText) {
        painter->setFont(amount);
        painter->setPen(pal.color(QPalette::Text));
        painter->drawText(QRect(figures.left(), y, figures.width(), aH), Qt::AlignRight | Qt::AlignVCenter, *c.costText);
        y += aH + 2;
    }
    if (c.jobsText) {
        painter->setFont(caption);
        painter->setPen(viewstyle::secondary(pal));
        painter->drawText(QRect(figures.left(), y, figures.width(), cH), Qt::AlignRight | Qt::AlignVCenter, *c.jobsText);
    }
    painter->setOpacity(1.0);
    rowpaint::paintActions(painter, option.rect, actions.shown, dpr);
    painter->restore();
}

QSize TodoRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SectionedListModel *>(index.model());
    const SectionedListModel::Entry *entry = model ? model->entryAt(index.row()) : nullptr;
    return QSize(300, entry && entry->header ? rowpaint::headerHeight : rowHeight);
}

bool TodoRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    PlannedMaintenance *plan = planOf(index);
    if (!plan)
        return false;
    const RowActions actions = actionsFor(plan->isDone());
    const int hit = rowpaint::actionAt(option.rect, actions.shown.size(), static_cast<QMouseEvent *>(event)->position().toPoint());
    if (hit < 0)
        return false;
    emit actionTriggered(plan, actions.kinds[std::size_t(hit)]);
    return true;
}

bool TodoRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    if (PlannedMaintenance *plan = planOf(index)) {
        const RowActions actions = actionsFor(plan->isDone());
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
