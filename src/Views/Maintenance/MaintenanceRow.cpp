/*
 * Turns maintenance events into row contents and paints them as list rows. The model makes a
 * MaintenanceRowContent from an event in the current mileage unit, and the delegate reads it back
 * through ContentRole. layout() is the single source of positions: paint() draws into its
 * rectangles and toolTipAt() tests the pointer against the same ones. rowHeight() repeats the
 * fonts, insets and gaps of layout(), so a change to the text block has to be made in both.
 */
#include "Views/Maintenance/MaintenanceRow.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/IconProvider.h"
#include "Views/Components/Lists/SectionedList.h"
#include "Views/Style/Style.h"
#include "Services/Common/TextRules.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>


namespace dulvo {

using viewstyle::TextStyle;

// ---- model ---------------------------------------------------------------------------

void MaintenanceLogListModel::setEvents(std::vector<MaintenanceEvent *> events, MileageUnit unit)
{
    // Stored before the reset because makeContent() reads m_unit; content made during the reset
    // would otherwise be in the previous unit.
    m_unit = unit;
    resetRecords(std::move(events));
}

void MaintenanceLogListModel::setUnit(MileageUnit unit)
{
    // An unchanged unit leaves the existing row texts as they are.
    if (unit == m_unit)
        return;
    m_unit = unit;
    contentsChanged();
}

MaintenanceRowContent MaintenanceLogListModel::makeContent(const MaintenanceEvent &event) const
{
    return MaintenanceLog::rowContent(event, m_unit);
}

// One string for the whole row, such as "14 Mar 2024 · 98000 mi · Mill Lane Motors (booked)", then
// the work and the amount on lines of their own. An empty job summary still leaves its line, so
// the amount stays on the third.
QString MaintenanceLogListModel::accessibleText(const MaintenanceRowContent &c) const
{
    const QString sep = QStringLiteral(" \u00B7 ");
    QString text = c.dateText + sep + c.mileageText + sep + c.performerText;
    if (c.booked)
        text += QStringLiteral(" (booked)");
    return text + u'\n' + c.jobSummary + u'\n' + c.amountText;
}

// ---- delegate ------------------------------------------------------------------------

namespace {

constexpr int kInsetX = 12;
constexpr int kInsetY = 8;
constexpr int kGap = 12;
// Room for a full cluster: two icons with their spacing and the "+N" box take 18 + 3 + 18 + 3 + 20
// = 62 px. A larger icon or a third one needs a wider cluster, or it runs towards the text.
constexpr int kClusterWidth = 64;
constexpr int kIcon = 18;
constexpr int kMoreWidth = 20;
constexpr int kClusterSpacing = 3;

// The fonts of one row, all derived from the view's font. Measuring and painting both build them
// from here, so a text is drawn in the font it was measured with.
struct Fonts {
    explicit Fonts(const QFont &base)
        : headline(viewstyle::font(TextStyle::subheadline, QFont::DemiBold, base)),
          badge(viewstyle::font(TextStyle::caption2, QFont::Bold, base)),
          summary(viewstyle::font(TextStyle::caption, QFont::Normal, base)),
          amount(viewstyle::font(TextStyle::callout, QFont::Normal, base)),
          planned(viewstyle::font(TextStyle::caption, QFont::DemiBold, base))
    {
    }
    QFont headline, badge, summary, amount, planned;
};

// Null when the index carries no content, so callers check before use. The pointer is only
// borrowed from the model.
const MaintenanceRowContent *contentOf(const QModelIndex &index)
{
    return index.data(MaintenanceLogListModel::ContentRole).value<const MaintenanceRowContent *>();
}

// Starts at the third category because layout() gives the first two an icon each: of five
// categories, this names the last three. The 2 here and the one in layout() have to stay equal.
QString hiddenLabels(const MaintenanceRowContent &content)
{
    QStringList labels;
    for (std::size_t i = 2; i < content.categories.size(); ++i)
        labels.append(label(content.categories[i]));
    return labels.join(QStringLiteral(", "));
}

// Up to two lines, the second cut with an ellipsis when more would follow.
QStringList summaryLines(const QString &whole, const QFont &font, int width)
{
    QStringList lines;
    if (width <= 0 || whole.isEmpty())
        return lines;
    const QString text = viewstyle::shownPart(whole, width, 2);
    QTextLayout layout(text, font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    for (int i = 0; i < 2; ++i) {
        // An invalid line means the text is used up, so a short summary yields one line.
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // On the second line, text left over means a cut is needed. The whole remainder is then
        // elided rather than just this line's share, so the ellipsis lands where the width runs
        // out. With 90 characters and 40 on each line, end is 80, and the 50 characters from
        // position 40 on go to elided().
        const int end = line.textStart() + line.textLength();
        if (i == 1 && end < text.size())
            lines.append(viewstyle::elided(QFontMetrics(font), text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
        else
            lines.append(trimmedHorizontally(text.mid(line.textStart(), line.textLength()), LineBreaks::trim));
    }
    layout.endLayout();
    return lines;
}

} // namespace

int MaintenanceRowDelegate::rowHeight(const QFont &font)
{
    const Fonts f(font);
    // Two summary lines are reserved even when a row has one or none, which keeps the height the
    // same for every row. With a headline of 18 px and a line spacing of 15 px this gives 8 + 18 +
    // 2 + 30 + 8 = 66.
    return kInsetY + QFontMetrics(f.headline).height() + 2 + 2 * QFontMetrics(f.summary).lineSpacing() + kInsetY;
}

MaintenanceRowDelegate::Geometry MaintenanceRowDelegate::layout(const QStyleOptionViewItem &option,
                                                               const MaintenanceRowContent &content)
{
    const Fonts f(option.font);
    const QRect r = option.rect.adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    Geometry g;

    int x = r.left();
    const int iconTop = r.center().y() - kIcon / 2;
    const std::size_t shown = std::min<std::size_t>(content.categories.size(), 2);
    for (std::size_t i = 0; i < shown; ++i) {
        g.icons.emplace_back(x, iconTop, kIcon, kIcon);
        x += kIcon + kClusterSpacing;
    }
    // By now x is past the icons and their spacing, 42 px from the left edge after two of them.
    // Left unset, the rectangle stays null, which is what paint() and toolTipAt() test for.
    if (MaintenanceLog::hiddenCategoryCount(content.categories.size()) > 0)
        g.more = QRect(x, iconTop, kMoreWidth, kIcon);

    // The same choice of font as in paint(); if they differed, the amount could be wider than the
    // rectangle measured for it.
    const QFontMetrics amountMetrics(content.booked ? f.planned : f.amount);
    const int amountWidth = amountMetrics.horizontalAdvance(content.amountText);
    // QRect::right() is the last pixel inside, hence the + 1: with right at 387 and a width of 50,
    // the amount covers 338 to 387.
    g.amount = QRect(r.right() - amountWidth + 1, r.center().y() - amountMetrics.height() / 2, amountWidth,
                     amountMetrics.height());
    // The left edge of whatever stands furthest right so far. Without a receipt the text runs up
    // to the amount instead.
    int trailing = g.amount.left();
    if (content.hasReceipt) {
        const int size = QFontMetrics(f.summary).height();
        g.receipt = QRect(trailing - kGap - size, r.center().y() - size / 2, size, size);
        trailing = g.receipt.left();
    }

    // Reserves the full cluster however many icons there are, so the text of all rows starts in
    // one column, 12 + 64 + 12 = 88 px in.
    const int textLeft = r.left() + kClusterWidth + kGap;
    const int textRight = trailing - kGap;
    const int headlineHeight = QFontMetrics(f.headline).height();
    const int summaryHeight = 2 * QFontMetrics(f.summary).lineSpacing();
    const int blockHeight = headlineHeight + 2 + summaryHeight;
    const int top = r.top() + std::max(0, (r.height() - blockHeight) / 2);
    // A row too narrow for text gets a width of 0 instead of a negative one, and summaryLines()
    // then returns nothing.
    g.headline = QRect(textLeft, top, std::max(0, textRight - textLeft), headlineHeight);
    g.summary = QRect(textLeft, g.headline.bottom() + 1 + 2, g.headline.width(), summaryHeight);
    return g;
}

QSize MaintenanceRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return rowSize(option, rowHeight(option.font));
}

void MaintenanceRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &opt, const QModelIndex &index) const
{
    const MaintenanceRowContent *content = contentOf(index);
    if (!content)
        return;
    const RowPainting row = beginRowPainting(painter, opt, index);
    const QStyleOptionViewItem &option = row.option;
    const auto &[rowFill, primary, secondary, accent] = row.colours;
    const QColor blue = row.readable(viewstyle::blue(), viewstyle::textContrast);
    const Fonts f(option.font);
    const Geometry g = layout(option, *content);

    // Category icons.
    const int glyph = kIcon - 5;
    // layout() makes no more boxes than there are categories, so i is valid for both lists. The
    // glyph is 13 px in an 18 px box, which puts it 2 px in from the left and top.
    for (std::size_t i = 0; i < g.icons.size(); ++i) {
        const QRect box = g.icons[i];
        QColor fill = accent;
        fill.setAlphaF(0.10);
        QPainterPath path;
        path.addRoundedRect(QRectF(box), 4, 4);
        painter->fillPath(path, fill);
        const QPixmap pm = IconProvider::pixmap(icon(content->categories[i]), glyph, accent, row.dpr);
        painter->drawPixmap(box.left() + (box.width() - glyph) / 2, box.top() + (box.height() - glyph) / 2, pm);
    }
    if (!g.more.isNull()) {
        QColor fill = secondary;
        fill.setAlphaF(0.10);
        QPainterPath path;
        path.addRoundedRect(QRectF(g.more), 4, 4);
        painter->fillPath(path, fill);
        painter->setFont(f.badge);
        painter->setPen(secondary);
        painter->drawText(g.more, Qt::AlignCenter,
                          u'+' + formatInteger(MaintenanceLog::hiddenCategoryCount(content->categories.size())));
    }

    // Headline: date · mileage · performer, then the badge.
    {
        painter->setFont(f.headline);
        painter->setPen(primary);
        const QFontMetrics fm(f.headline);
        const QFontMetrics badgeMetrics(f.badge);
        const QString badge = QStringLiteral("BOOKED");
        const int badgeWidth = content->booked ? badgeMetrics.horizontalAdvance(badge) + 10 : 0;
        const QString dot = QStringLiteral("\u00B7");
        int x = g.headline.left();
        // The badge's room is taken off before any text is placed, so a long performer is cut
        // short rather than pushing the badge out. With the edge at 300 and a badge of 50 px, text
        // ends at 242.
        const int right = g.headline.right() - (content->booked ? badgeWidth + 8 : 0);
        const QString parts[] = {content->dateText, dot, content->mileageText, dot};
        for (const QString &part : parts) {
            const int w = fm.horizontalAdvance(part);
            // These parts are drawn whole or not at all. The first that doesn't fit ends the loop,
            // and the performer gets the room left from x on.
            if (x + w > right)
                break;
            painter->drawText(QRect(x, g.headline.top(), w, g.headline.height()), Qt::AlignLeft | Qt::AlignVCenter, part);
            x += w + 8;
        }
        const QString performer = viewstyle::elided(fm, content->performerText, Qt::ElideRight, std::max(0, right - x + 1));
        painter->drawText(QRect(x, g.headline.top(), std::max(0, right - x + 1), g.headline.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, performer);
        // Advances by the elided width, so the badge follows the visible text directly.
        x += fm.horizontalAdvance(performer) + 8;
        if (content->booked) {
            const int h = badgeMetrics.height() + 4;
            const QRect pill(x, g.headline.center().y() - h / 2, badgeWidth, h);
            QColor fill = blue;
            fill.setAlphaF(0.12);
            QPainterPath path;
            path.addRoundedRect(QRectF(pill), h / 2.0, h / 2.0);
            painter->fillPath(path, fill);
            painter->setFont(f.badge);
            painter->setPen(blue);
            painter->drawText(pill, Qt::AlignCenter, badge);
        }
    }

    // Summary of the work, up to two lines.
    {
        painter->setFont(f.summary);
        painter->setPen(secondary);
        const QFontMetrics fm(f.summary);
        int y = g.summary.top();
        for (const QString &line : summaryLines(content->jobSummary, f.summary, g.summary.width())) {
            painter->drawText(QRect(g.summary.left(), y, g.summary.width(), fm.lineSpacing()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += fm.lineSpacing();
        }
    }

    if (!g.receipt.isNull())
        painter->drawPixmap(g.receipt.topLeft(),
                            IconProvider::pixmap(QStringLiteral("paperclip"), g.receipt.height(), secondary, row.dpr));

    painter->setFont(content->booked ? f.planned : f.amount);
    painter->setPen(secondary);
    painter->drawText(g.amount, Qt::AlignRight | Qt::AlignVCenter, content->amountText);

    // A hairline between rows, from the text column on.
    rowpaint::paintHairline(painter, option, g.headline.left(), kInsetX);
}

// pos and option.rect have to be in the same coordinates, since the rectangles of layout() are
// derived from option.rect.
QString MaintenanceRowDelegate::toolTipAt(const QStyleOptionViewItem &option, const MaintenanceRowContent &content,
                                          const QPoint &pos)
{
    const Geometry g = layout(option, content);
    for (std::size_t i = 0; i < g.icons.size(); ++i)
        if (g.icons[i].contains(pos))
            return label(content.categories[i]);
    if (!g.more.isNull() && g.more.contains(pos))
        return hiddenLabels(content);
    if (!g.receipt.isNull() && g.receipt.contains(pos))
        return QStringLiteral("Receipt attached");
    return {};
}

bool MaintenanceRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip)
        return RecordRowDelegate::helpEvent(event, view, option, index);
    const MaintenanceRowContent *content = contentOf(index);
    // Category names and "Receipt attached": our own words, no record text.
    return showToolTip(event, view, content ? toolTipAt(option, *content, event->pos()) : QString());
}

} // namespace dulvo
