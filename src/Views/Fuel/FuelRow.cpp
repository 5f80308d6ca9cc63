#include "Views/Fuel/FuelRow.h"

#include "Models/RecordTypes.h"
#include "Platform/IconProvider.h"
#include "Views/Components/Lists/SectionedList.h"
#include "Views/Style/Style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>

#include <algorithm>

namespace dulvo {

// ---- model ---------------------------------------------------------------------------

void FuelLogListModel::setEntries(std::vector<FuelEntry *> entries, MileageUnit unit, bool showEstimatedMarker)
{
    m_unit = unit;
    m_showMarker = showEstimatedMarker;
    resetRecords(std::move(entries));
}

FuelRowContent FuelLogListModel::makeContent(const FuelEntry &entry) const
{
    return FuelLog::rowContent(entry, m_unit, m_showMarker);
}

QString FuelLogListModel::accessibleText(const FuelRowContent &c) const
{
    const QString sep = QStringLiteral(" \u00B7 ");
    QString details = c.dateText + sep + (c.showsMarker ? QStringLiteral("\u2248") : QString()) + c.mileageText;
    if (!c.fuelGrade.isEmpty())
        details += sep + c.fuelGrade;
    return c.headline + u'\n' + details + u'\n' + c.amountText;
}

// ---- delegate ------------------------------------------------------------------------

namespace {

constexpr int kInsetX = 12;
constexpr int kInsetY = 4;
constexpr int kSpacing = 12;
constexpr int kIconColumn = 32;

QFont scaled(const QFont &base, qreal factor, QFont::Weight weight = QFont::Normal)
{
    QFont f = base;
    f.setPointSizeF((base.pointSizeF() > 0 ? base.pointSizeF() : 10.0) * factor);
    f.setWeight(weight);
    return f;
}

struct Fonts {
    explicit Fonts(const QFont &base)
        : icon(scaled(base, 1.6)), headline(scaled(base, 1.0, QFont::DemiBold)), caption(scaled(base, 0.88)),
          amount(scaled(base, 0.97))
    {
    }
    QFont icon, headline, caption, amount;
};

const FuelRowContent *contentOf(const QModelIndex &index)
{
    return index.data(FuelLogListModel::ContentRole).value<const FuelRowContent *>();
}

const QString kDot = QStringLiteral("\u00B7");
const QString kMarker = QStringLiteral("\u2248");

} // namespace

int FuelRowDelegate::rowHeight(const QFont &font)
{
    const Fonts f(font);
    return 2 * kInsetY + 8 + QFontMetrics(f.headline).height() + 2 + QFontMetrics(f.caption).height();
}

FuelRowDelegate::Geometry FuelRowDelegate::layout(const QStyleOptionViewItem &option, const FuelRowContent &content)
{
    const Fonts f(option.font);
    const QRect r = option.rect.adjusted(kInsetX, kInsetY + 4, -kInsetX, -kInsetY - 4);
    Geometry g;
    const int iconSize = QFontMetrics(f.icon).height();
    g.icon = QRect(r.left(), r.center().y() - iconSize / 2, kIconColumn, iconSize);

    const QFontMetrics amountMetrics(f.amount);
    const int amountWidth = amountMetrics.horizontalAdvance(content.amountText);
    g.amount = QRect(r.right() - amountWidth + 1, r.center().y() - amountMetrics.height() / 2, amountWidth,
                     amountMetrics.height());

    const int textLeft = g.icon.right() + 1 + kSpacing;
    const int textRight = g.amount.left() - kSpacing;
    const int headlineHeight = QFontMetrics(f.headline).height();
    const QFontMetrics caption(f.caption);
    const int blockHeight = headlineHeight + 2 + caption.height();
    const int top = r.top() + std::max(0, (r.height() - blockHeight) / 2);
    g.headline = QRect(textLeft, top, std::max(0, textRight - textLeft), headlineHeight);
    g.details = QRect(textLeft, g.headline.bottom() + 1 + 2, g.headline.width(), caption.height());

    // Date, "·", then the mileage group, 8 apart.
    int x = g.details.left() + caption.horizontalAdvance(content.dateText) + 8 + caption.horizontalAdvance(kDot) + 8;
    int width = caption.horizontalAdvance(content.mileageText);
    if (content.showsMarker)
        width += caption.horizontalAdvance(kMarker) + 2;
    g.mileageGroup = QRect(x, g.details.top(), width, g.details.height()).intersected(g.details);
    return g;
}

QSize FuelRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return rowSize(option, rowHeight(option.font));
}

void FuelRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &opt, const QModelIndex &index) const
{
    const FuelRowContent *content = contentOf(index);
    if (!content)
        return;
    const RowPainting row = beginRowPainting(painter, opt, index);
    const QStyleOptionViewItem &option = row.option;
    const auto &[fill, primary, secondary, tint] = row.colours;
    const QColor orange = row.readable(viewstyle::orange(), viewstyle::largeContrast);
    const Fonts f(option.font);
    const Geometry g = layout(option, *content);

    const int glyph = g.icon.height();
    painter->drawPixmap(g.icon.left() + (g.icon.width() - glyph) / 2, g.icon.top(),
                        IconProvider::pixmap(QStringLiteral("fuelpump.fill"), glyph, tint, row.dpr));

    painter->setFont(f.headline);
    painter->setPen(primary);
    painter->drawText(g.headline, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      viewstyle::elided(QFontMetrics(f.headline), content->headline, Qt::ElideRight, g.headline.width()));

    painter->setFont(f.caption);
    const QFontMetrics caption(f.caption);
    int x = g.details.left();
    const int right = g.details.right();
    const auto draw = [&](const QString &text, const QColor &colour, int gapAfter) {
        if (x > right)
            return;
        const int advance = caption.horizontalAdvance(text);
        const int room = right - x + 1;
        // Cut only what does not fit: eliding to the text's own advance can
        // cut it through rounding.
        const QString shown = advance <= room ? text : viewstyle::elided(caption, text, Qt::ElideRight, room);
        painter->setPen(colour);
        painter->drawText(QRect(x, g.details.top(), std::min(advance, room) + 2, g.details.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, shown);
        x += std::min(advance, room) + gapAfter;
    };
    draw(content->dateText, secondary, 8);
    draw(kDot, secondary, 8);
    if (content->showsMarker)
        draw(kMarker, orange, 2);
    draw(content->mileageText, secondary, 8);
    if (!content->fuelGrade.isEmpty()) {
        draw(kDot, secondary, 8);
        draw(content->fuelGrade, secondary, 0);
    }

    painter->setFont(f.amount);
    painter->setPen(secondary);
    painter->drawText(g.amount, Qt::AlignRight | Qt::AlignVCenter, content->amountText);

    // A hairline between rows, from the text column on.
    rowpaint::paintHairline(painter, option, g.headline.left(), kInsetX);
}

QString FuelRowDelegate::toolTipAt(const QStyleOptionViewItem &option, const FuelRowContent &content,
                                   const QPoint &pos)
{
    if (content.mileageHelp.isEmpty())
        return {};
    return layout(option, content).mileageGroup.contains(pos) ? content.mileageHelp : QString();
}

bool FuelRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip)
        return RecordRowDelegate::helpEvent(event, view, option, index);
    const FuelRowContent *content = contentOf(index);
    return showToolTip(event, view, content ? toolTipAt(option, *content, event->pos()) : QString());
}

} // namespace dulvo
