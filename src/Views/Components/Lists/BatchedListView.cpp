#include "Views/Components/Lists/BatchedListView.h"

#include <QScrollBar>
#include <QTimerEvent>

#include <algorithm>

namespace dulvo {

BatchedListView::BatchedListView(int batchRows, QWidget *parent) : RecordListView(parent), m_batchRows(batchRows)
{
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(batchRows);
}

bool BatchedListView::laidOut() const
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    return rows == 0 || visualRect(model()->index(rows - 1, 0, rootIndex())).isValid();
}

void BatchedListView::doItemsLayout()
{
    // The rows down to the bottom of the view, read from the scroll position
    // before the layout starts (after its first batch the scroll range is
    // that of the rows laid out, and the position would be cut to it).
    int first = m_batchRows;
    if (model() && model()->rowCount(rootIndex()) > 0) {
        const int rowHeight = std::max(1, sizeHintForRow(0));
        const int value = verticalScrollBar()->value();
        const int bottom = verticalScrollMode() == ScrollPerPixel ? (value + viewport()->height()) / rowHeight
                                                                  : value + viewport()->height() / rowHeight;
        first = std::max(first, bottom + 2);
    }
    setBatchSize(first);
    // A layout under way starts again at its next batch: that batch is the
    // first, and the size goes back after it (timerEvent).
    const bool startsLater = m_batching;
    QListView::doItemsLayout();
    m_batching = !laidOut();
    if (!startsLater)
        setBatchSize(m_batchRows);
}

void BatchedListView::timerEvent(QTimerEvent *event)
{
    const int before = contentsSize().height();
    QListView::timerEvent(event);
    if (contentsSize().height() != before || laidOut()) {
        setBatchSize(m_batchRows);
        m_batching = !laidOut();
    }
}

} // namespace dulvo
