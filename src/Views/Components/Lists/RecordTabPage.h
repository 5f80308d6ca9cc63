#pragma once

// The body of a tab that lists one vehicle's records: a header (figures,
// pickers, buttons) over one of three contents: the empty state (no records
// at all; the header hides with it), "No matches" (records, but none passes
// the filters; only where the tab adds it), or the list. The page refreshes
// from the store's change signal while it is shown and catches up once when
// shown again.

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QWidget>

#include <functional>

class QStackedWidget;
class QVBoxLayout;

namespace dulvo {

class ModelContext;
class RefreshGate;
class UnavailableView;

class RecordTabPage : public QWidget {
    Q_OBJECT
public:
    explicit RecordTabPage(QWidget *parent = nullptr);

    // The header over the content; it shows only while the vehicle has records.
    void setHeader(QWidget *header);
    QWidget *header() const { return m_header; }
    // A line above the header, shown whatever the content.
    void addAboveHeader(QWidget *widget);
    // The content is made on first use, after the header, so the header
    // comes first in the focus chain.
    UnavailableView *emptyState();
    UnavailableView *addNoMatchesState();
    UnavailableView *noMatchesState() const { return m_noMatches; }
    // What shows while the records are read for the first time (the header
    // hides with it), made on first use.
    UnavailableView *loadingState();
    void showLoading();
    // What shows while there are rows: the list, or a column holding it.
    void setListContent(QWidget *content);
    QWidget *currentContent() const;
    // Off: the content may make a short window taller (by default it never
    // does: the list scrolls and the empty states are short).
    void setContentGrows(bool grows);

    // The empty state when `hasRecords` is false, "No matches" (when added)
    // for no rows shown, otherwise the list.
    void showContent(bool hasRecords, bool anyShown);

    // Runs `refresh` now and then after every change of `ctx`: at once while
    // the page is shown, otherwise when it is shown again (with `onShow`;
    // without it the tab calls refreshGate()->refreshIfStale() itself).
    void refreshFrom(ModelContext &ctx, std::function<void()> refresh, bool onShow = true);
    void refresh();
    RefreshGate *refreshGate() const { return m_gate; }

    // Replaces a list's rows by `reset` and keeps the selected record (as
    // `recordAt` and `rowOf` of the list's model find it) and, with
    // `keepScroll`, the scroll position.
    template <class Model>
    static void keepPosition(QAbstractItemView *list, const Model &model, const std::function<void()> &reset,
                             bool keepScroll = true)
    {
        decltype(model.recordAt(0)) selected = nullptr;
        if (const QModelIndex current = list->currentIndex();
            current.isValid() && list->selectionModel()->isSelected(current))
            selected = model.recordAt(current.row());
        const int scroll = list->verticalScrollBar()->value();
        reset();
        if (selected) {
            if (const int row = model.rowOf(selected); row >= 0)
                list->setCurrentIndex(model.index(row));
        }
        if (keepScroll)
            list->verticalScrollBar()->setValue(scroll);
    }

private:
    QStackedWidget *content();

    QVBoxLayout *m_root;
    QWidget *m_header = nullptr;
    bool m_contentGrows = false;
    QStackedWidget *m_content = nullptr;
    UnavailableView *m_emptyState = nullptr;
    UnavailableView *m_noMatches = nullptr;
    UnavailableView *m_loading = nullptr;
    QWidget *m_list = nullptr;
    RefreshGate *m_gate = nullptr;
};

} // namespace dulvo
