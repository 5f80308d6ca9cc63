/*
 * Gathers typed letters into one text, derives from it what to seek and the row to start at, and
 * makes the row that `m_typeAhead` answers the current one.
 */
#include "Views/Components/Lists/RecordListView.h"

#include <QApplication>

namespace dulvo {

RecordListView::RecordListView(QWidget *parent) : QListView(parent) {}

void RecordListView::keyboardSearch(const QString &search)
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (!m_typeAhead || rows == 0)
        return;
    const bool paused = !m_sinceKey.isValid() || m_sinceKey.elapsed() > QApplication::keyboardInputInterval();
    m_sinceKey.start();
    const QModelIndex current = currentIndex();
    bool below = false;
    if (search.isEmpty() || paused) {
        m_typed = search;
        below = current.isValid();
    } else {
        m_typed += search;
    }
    QString text = m_typed;
    // "bbb" is sought as "b" from below the current row, so pressing one key repeatedly steps
    // through the rows beginning with it.
    if (text.size() > 1 && text.count(text.back()) == text.size()) {
        text = text.right(1);
        below = true;
    }
    if (text.isEmpty())
        return;
    int from = current.isValid() ? current.row() + (below ? 1 : 0) : 0;
    // Below the last row the search starts again at the top.
    if (from >= rows)
        from = 0;
    const int row = m_typeAhead(text, from);
    if (row >= 0 && row < rows)
        setCurrentIndex(model()->index(row, 0, rootIndex()));
}

} // namespace dulvo
