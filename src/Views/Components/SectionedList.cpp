/*
 * A flat list model of header and record entries, with helpers that paint a header and a row's
 * action buttons. Record lookups skip headers, so a row number counts both kinds while
 * recordCount() counts records only. Painting and hit-testing both take their boxes from
 * actionRects(), which keeps a click matched to the button drawn there.
 */
#include "Views/Components/SectionedList.h"

#include "Platform/IconProvider.h"
#include "Views/Components/LogStyle.h"

#include <QPainter>
#include <QPalette>

namespace dulvo {

void SectionedListModel::setEntries(std::vector<Entry> entries)
{
    // The swap must sit between the two reset calls so that views drop their old indexes. Entry
    // pointers from entryAt() do not outlive it.
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

const SectionedListModel::Entry *SectionedListModel::entryAt(int row) const
{
    // The range test also covers an invalid index, whose row is -1; data() and flags() depend on
    // that.
    return row >= 0 && row < int(m_entries.size()) ? &m_entries[std::size_t(row)] : nullptr;
}

void *SectionedListModel::recordAt(int row) const
{
    const Entry *e = entryAt(row);
    return e && !e->header ? e->record : nullptr;
}

int SectionedListModel::rowOf(const void *record) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (!m_entries[i].header && m_entries[i].record == record)
            return int(i);
    return -1;
}

int SectionedListModel::recordCount() const
{
    int n = 0;
    for (const Entry &e : m_entries)
        n += e.header ? 0 : 1;
    return n;
}

int SectionedListModel::rowCount(const QModelIndex &parent) const
{
    // Only the root has rows: a valid parent is an item of a flat list and has no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant SectionedListModel::data(const QModelIndex &index, int role) const
{
    const Entry *e = entryAt(index.row());
    if (!e)
        return {};
    switch (role) {
    case HeaderRole:
        return e->header;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return e->header ? e->title : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags SectionedListModel::flags(const QModelIndex &index) const
{
    const Entry *e = entryAt(index.row());
    // Without flags a header can be neither selected nor made current by the user.
    if (!e || e->header)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

namespace rowpaint {

std::vector<QRect> actionRects(const QRect &row, std::size_t count)
{
    std::vector<QRect> out(count);
    int right = row.right() - 12;
    // Fills from the right, so the last action is outermost. In a row ending at x 399 with two
    // actions, the start is 387: the second box spans 366 to 387, then 26 is taken off and the
    // first spans 340 to 361, leaving 4 pixels between.
    for (std::size_t i = count; i-- > 0;) {
        out[i] = QRect(right - actionSide + 1, row.center().y() - actionSide / 2, actionSide, actionSide);
        right -= actionSide + actionSpacing;
    }
    return out;
}

// Only the count is known here, so a disabled action's index is returned too; the gaps and the
// margin give -1.
int actionAt(const QRect &row, std::size_t count, const QPoint &pos)
{
    const std::vector<QRect> rects = actionRects(row, count);
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(pos))
            return int(i);
    return -1;
}

void paintActions(QPainter *painter, const QRect &row, const std::vector<RowAction> &actions, qreal dpr)
{
    const std::vector<QRect> rects = actionRects(row, actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i) {
        QColor c = actions[i].color;
        if (!actions[i].enabled)
            c.setAlphaF(0.35);
        const QPixmap pm = IconProvider::pixmap(actions[i].symbol, 16, c, dpr);
        const QRect box = rects[i];
        // Centres the 16 pixel symbol in its 22 pixel box: a box from 366 has its centre at 376,
        // so the symbol covers 369 to 384 with 3 pixels free on each side.
        painter->drawPixmap(QRect(box.center().x() - 7, box.center().y() - 7, 16, 16), pm);
    }
}

void paintHeader(QPainter *painter, const QRect &rect, const QString &symbol, const QString &title,
                 const QPalette &palette, const QFont &base, qreal dpr)
{
    // Header rows are not enabled items; their palette would be the disabled one.
    QPalette active = palette;
    active.setCurrentColorGroup(QPalette::Active);
    const QColor muted = logstyle::secondary(active);
    const QRect inner = rect.adjusted(14, 6, -14, -2);
    painter->drawPixmap(QRect(inner.left(), inner.center().y() - 7, 14, 14),
                        IconProvider::pixmap(symbol, 14, muted, dpr));
    QFont f = logstyle::font(logstyle::TextStyle::subheadline, QFont::DemiBold, base);
    painter->setFont(f);
    painter->setPen(muted);
    // The title starts 20 pixels in: 14 for the symbol and 6 of gap.
    painter->drawText(inner.adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
}

} // namespace rowpaint

} // namespace dulvo
