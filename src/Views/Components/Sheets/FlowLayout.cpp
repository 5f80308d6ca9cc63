/*
 * Breaks the visible items' size hints into rows and places them left to right, top to bottom. The
 * size queries and setGeometry() both go through measure() and arrange(), so the height reported
 * for a width matches the rows placed at that width. Rows are worked out anew on every call, so no
 * stored result can go stale. The layout owns its items until takeAt() hands one out.
 */
#include "Views/Components/Sheets/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace dulvo {

FlowLayout::FlowLayout(int spacing, int lineSpacing, QWidget *parent)
    : QLayout(parent), m_spacing(spacing), m_lineSpacing(lineSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt() gives up ownership, so the item is deleted here; null from an empty list ends the
    // loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::setSpacing(int spacing)
{
    m_spacing = spacing;
    invalidate();
}

void FlowLayout::setLineSpacing(int lineSpacing)
{
    m_lineSpacing = lineSpacing;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }

int FlowLayout::count() const { return int(m_items.size()); }

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

// Fills each row before starting the next. With spacing 10 and a maximum of 100, widths 40, 50 and
// 30 make two rows: 40 + 10 + 50 is exactly 100 and stays, while 30 more would need 140 and wraps.
std::vector<FlowLayout::Row> FlowLayout::arrange(const std::vector<QSize> &sizes, int spacing,
                                                 std::optional<int> maxWidth)
{
    std::vector<Row> rows(1);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const QSize size = sizes[i];
        // An empty row accepts its item however wide, so an oversized item never leaves a blank
        // row before it. The sum is 64-bit so that large widths do not overflow it.
        if (!rows.back().entries.empty() && maxWidth
            && qint64(rows.back().width) + spacing + size.width() > *maxWidth)
            rows.emplace_back();
        // Taken only after emplace_back(), which may reallocate the rows and invalidate earlier
        // references.
        Row &row = rows.back();
        const int gap = row.entries.empty() ? 0 : spacing;
        row.entries.push_back({int(i), size});
        row.width += gap + size.width();
        row.height = std::max(row.height, size.height());
    }
    return rows;
}

QSize FlowLayout::sizeThatFits(const std::vector<QSize> &sizes, int spacing, int lineSpacing,
                               std::optional<int> width)
{
    const std::vector<Row> rows = arrange(sizes, spacing, width);
    int widest = 0;
    int height = 0;
    for (const Row &row : rows) {
        widest = std::max(widest, row.width);
        height += row.height;
    }
    height += lineSpacing * (int(rows.size()) - 1);
    return QSize(width ? std::min(*width, widest) : widest, height);
}

std::vector<QSize> FlowLayout::measure(std::vector<int> *indices) const
{
    std::vector<QSize> sizes;
    for (int i = 0; i < m_items.size(); ++i) {
        QLayoutItem *item = m_items.at(i);
        if (item->isEmpty())
            continue;
        sizes.push_back(item->sizeHint());
        if (indices)
            indices->push_back(i);
    }
    return sizes;
}

QSize FlowLayout::withMargins(QSize size) const
{
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = std::max(0, width - m.left() - m.right());
    return sizeThatFits(measure(), m_spacing, m_lineSpacing, inner).height() + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const
{
    return withMargins(sizeThatFits(measure(), m_spacing, m_lineSpacing, std::nullopt));
}

QSize FlowLayout::minimumSize() const
{
    const std::vector<QSize> sizes = measure();
    int widest = 0;
    for (const QSize &s : sizes)
        widest = std::max(widest, s.width());
    // Wrapping at the widest item: widths 40, 50 and 30 with spacing 10 wrap at 50, giving three
    // rows.
    return withMargins(sizeThatFits(sizes, m_spacing, m_lineSpacing, widest));
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    std::vector<int> indices;
    const std::vector<QSize> sizes = measure(&indices);
    int y = area.top();
    for (const Row &row : arrange(sizes, m_spacing, area.width())) {
        int x = area.left();
        for (const Entry &e : row.entries) {
            // e.index counts only the measured items; `indices` turns it into a position in
            // m_items, which differs once a hidden item is skipped.
            m_items.at(indices[e.index])->setGeometry(QRect(QPoint(x, y), e.size));
            x += e.size.width() + m_spacing;
        }
        y += row.height + m_lineSpacing;
    }
}

} // namespace dulvo
