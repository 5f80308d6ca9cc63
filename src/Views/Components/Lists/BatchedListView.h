#pragma once

// A list of rows of one height that lays out a long list a batch of rows per
// event (a million rows would hold the window up for a tenth of a second in
// one), the first batch reaching the rows in view, so that a list scrolled
// down keeps its place while it is laid out again (a list view lays out
// every row again after rows come, go or change). That first batch costs
// what the rows above the view number.

#include "Views/Components/Lists/RecordListView.h"

namespace dulvo {

class BatchedListView : public RecordListView {
    Q_OBJECT
public:
    explicit BatchedListView(int batchRows, QWidget *parent = nullptr);

    void doItemsLayout() override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    bool laidOut() const; // every row has its place
    int m_batchRows;
    bool m_batching = false; // a layout goes on a batch per event
};

} // namespace dulvo
