/*
 * Supplies the rows of a fuel log and paints them. The model reads either a vector of record
 * pointers or a shared list of store keys, and whether m_keys is set decides which. Row texts come
 * from FuelLog::rowContent and are cached by row number, so each setter drops the cache inside its
 * model reset. The delegate fetches that content through ContentRole and uses one layout function
 * for both painting and tooltip hit testing, so both rest on the same measurements.
 */
#include "Views/Fuel/FuelRow.h"

#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/IconProvider.h"
#include "Views/Components/Lists/RecordListModel.h"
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
    // Attached views see everything up to endResetModel() as one change. Clearing m_keys is what
    // switches the model back to the vector. The records are not owned here and have to outlive
    // their rows.
    beginResetModel();
    m_entries = std::move(entries);
    m_ctx = nullptr;
    m_keys.reset();
    m_shown = 0;
    m_unit = unit;
    m_showMarker = showEstimatedMarker;
    m_content.clear();
    endResetModel();
}

void FuelLogListModel::setKeys(ModelContext &ctx, std::shared_ptr<const std::vector<qint64>> keys, std::size_t shown,
                               MileageUnit unit, bool showEstimatedMarker)
{
    beginResetModel();
    m_entries.clear();
    m_ctx = &ctx;
    // Counted before keys is moved away on the next line. Asking for 500 of 120 keys gives 120. A
    // null list gives 0, and rowCount() then falls back to the emptied vector and also reports 0.
    m_shown = keys ? std::min(shown, keys->size()) : 0;
    m_keys = std::move(keys);
    m_unit = unit;
    m_showMarker = showEstimatedMarker;
    m_content.clear();
    endResetModel();
}

int FuelLogListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_keys ? m_shown : m_entries.size());
}

FuelEntry *FuelLogListModel::recordAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    if (!m_keys)
        return m_entries[std::size_t(row)];
    try {
        return m_ctx->recordOfKey<FuelEntry>((*m_keys)[std::size_t(row)]);
    } catch (const StoreError &) {
        return nullptr; // shown blank; the next change of the store makes the rows again
    }
}

int FuelLogListModel::rowOf(const FuelEntry *entry) const
{
    if (!entry)
        return -1;
    if (!m_keys) {
        const auto it = std::find(m_entries.begin(), m_entries.end(), entry);
        return it == m_entries.end() ? -1 : int(it - m_entries.begin());
    }
    // Compares store keys, so the search loads no records. It stops after the m_shown keys on
    // display: an entry further down the log gives -1, as does one whose key is zero or negative.
    const auto end = m_keys->begin() + qsizetype(m_shown);
    const auto it = std::find(m_keys->begin(), end, entry->storeKey());
    return it == end || entry->storeKey() <= 0 ? -1 : int(it - m_keys->begin());
}

std::vector<FuelEntry *> FuelLogListModel::entries() const
{
    std::vector<FuelEntry *> out;
    // Null records are kept, so position i of the result is row i.
    for (int row = 0; row < rowCount(); ++row)
        out.push_back(recordAt(row));
    return out;
}

const FuelRowContent &FuelLogListModel::content(int row) const
{
    auto it = m_content.find(row);
    if (it == m_content.end()) {
        const FuelEntry *entry = recordAt(row);
        // A row without a record gets an empty content, cached like the others. References handed
        // out survive later insertions, since unordered_map does not move its elements, but they
        // end when a setter clears the map.
        it = m_content.emplace(row, entry ? FuelLog::rowContent(*entry, m_unit, m_showMarker) : FuelRowContent())
                 .first;
    }
    return it->second;
}

QVariant FuelLogListModel::data(const QModelIndex &index, int role) const
{
    // Gives the row as three lines of plain text. The marker sits directly before the reading, so
    // "12000 mi" becomes "≈12000 mi", and an empty grade leaves out its separator too.
    return rowData(*this, index, role, [](const FuelRowContent &c) {
        const QString sep = QStringLiteral(" \u00B7 ");
        QString details = c.dateText + sep + (c.showsMarker ? QStringLiteral("\u2248") : QString()) + c.mileageText;
        if (!c.fuelGrade.isEmpty())
            details += sep + c.fuelGrade;
        return c.headline + u'\n' + details + u'\n' + c.amountText;
    });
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
    // pointSizeF() is -1 for a font sized in pixels, so 10 points stand in for it. A 10 point base
    // scaled by 0.88 gives 8.8.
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
    // Has to mirror the trimming and block height in layout(). With a headline 17 high and a
    // caption 15 high this gives 50; layout() takes 8 off top and bottom, and the 34 left hold 17
    // + 2 + 15 exactly.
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
    // QRect::right() is the last pixel inside, hence the + 1. With r ending at 387 and a text 50
    // wide, the amount covers 338 to 387.
    g.amount = QRect(r.right() - amountWidth + 1, r.center().y() - amountMetrics.height() / 2, amountWidth,
                     amountMetrics.height());

    const int textLeft = g.icon.right() + 1 + kSpacing;
    // The amount takes its full width first and the headline gets what remains, down to 0, so a
    // long headline is what gets cut.
    const int textRight = g.amount.left() - kSpacing;
    const int headlineHeight = QFontMetrics(f.headline).height();
    const QFontMetrics caption(f.caption);
    const int blockHeight = headlineHeight + 2 + caption.height();
    const int top = r.top() + std::max(0, (r.height() - blockHeight) / 2);
    g.headline = QRect(textLeft, top, std::max(0, textRight - textLeft), headlineHeight);
    g.details = QRect(textLeft, g.headline.bottom() + 1 + 2, g.headline.width(), caption.height());

    // Date, "·", then the mileage group, 8 apart.
    int x = g.details.left() + caption.horizontalAdvance(content.dateText) + 8 + caption.horizontalAdvance(kDot) + 8;
    // x repeats the advances and gaps paint() uses for the date and the dot; change one alone and
    // the hover area drifts from the drawn reading. If the reading is pushed out of the details
    // line, the clipped area is empty and contains no point.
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
    // Draws one piece and moves x past it. A piece that was cut uses up all the room, so x ends
    // beyond right and the pieces after it are skipped. With x at 300 and right at 325 there is
    // room for 26 pixels, both ends counted.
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
    // event->pos() and option.rect are both in viewport coordinates, so the point can be tested
    // against the layout directly.
    const FuelRowContent *content = contentOf(index);
    return showToolTip(event, view, content ? toolTipAt(option, *content, event->pos()) : QString());
}

} // namespace dulvo
