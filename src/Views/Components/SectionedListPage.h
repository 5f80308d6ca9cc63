#pragma once

// The body of a tab that lists one vehicle's records in sections: a
// ListHeader, then one of three contents: the empty state (no records at
// all; the header hides with it), "No matches" (records, but none passes the
// filters; only where the owner adds it), or the list. The page refreshes
// from the store's change signal while it is shown and catches up once when
// shown again; it keeps the scroll position (and, when asked, the selected
// record) across a refresh. A row's buttons go to the owner (which binds the
// list's double click and menu with bindRecordActions), and the owner opens
// its sheets and its delete question here, one at a time.

#include "Views/Components/SectionedList.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QDialog;
class QListView;
class QMessageBox;
class QStackedWidget;

namespace dulvo {

class ListHeader;
class ModelContext;
class RefreshGate;
class UnavailableView;

class SectionedListPage : public QWidget {
    Q_OBJECT
public:
    // `listName` is the list's accessible name; the page takes `delegate`.
    SectionedListPage(SectionedRowDelegate *delegate, const QString &listName, QWidget *parent = nullptr);

    ListHeader *header() const { return m_header; }
    UnavailableView *emptyState() const { return m_emptyState; }
    UnavailableView *addNoMatchesState();
    UnavailableView *noMatchesState() const { return m_noMatches; }
    QListView *listView() const { return m_list; }
    SectionedListModel *model() const { return m_model; }
    QWidget *currentContent() const;

    void setKeepsSelection(bool on) { m_keepsSelection = on; }

    // Runs `refresh` now and then after every change of `ctx`: at once while
    // the page is shown, otherwise when it is shown again.
    void refreshFrom(ModelContext &ctx, std::function<void()> refresh);
    void refresh();

    // Puts `entries` in the list and picks the content: the empty state when
    // `hasRecords` is false, "No matches" (when added) for no entries,
    // otherwise the list.
    void showEntries(std::vector<SectionedListModel::Entry> entries, bool hasRecords);
    // Back to the top with nothing selected (another vehicle).
    void resetPosition();

    template <class T>
    std::vector<T *> shownRecords() const
    {
        return m_model->records<T>();
    }
    QStringList sectionTitles() const { return m_model->sectionTitles(); }

    // askToDelete() with this page's owner as parent; nothing (nullptr) while
    // another question is open.
    QMessageBox *askToDelete(const QString &title, const QString &text, std::function<void()> onDelete);
    QMessageBox *deleteConfirmation() const;

    // Opens `sheet` (deleted when closed) unless another sheet is open.
    bool hasOpenSheet() const;
    QWidget *openSheet() const;
    void openSheet(QDialog *sheet);

    // The list's record actions for records that are finished once (a
    // planned job logged as done, a purchase): Edit… (`open`) and Delete
    // (`remove`), led by `finishText` (`finish`) while the record is not
    // finished; a double click opens only a record that is not finished.
    struct FinishableActions {
        QString finishText;
        std::function<bool(void *record)> isFinished;
        std::function<void(void *record)> finish;
        std::function<void(void *record)> open;
        std::function<void(void *record)> remove;
    };
    void bindFinishableActions(FinishableActions actions);

signals:
    // A row's button: the record and the delegate's action.
    void actionTriggered(void *record, int action);

private:
    ListHeader *m_header;
    QStackedWidget *m_content;
    UnavailableView *m_emptyState;
    UnavailableView *m_noMatches = nullptr;
    QListView *m_list;
    SectionedListModel *m_model;
    RefreshGate *m_gate = nullptr;
    bool m_keepsSelection = false;
    QPointer<QWidget> m_sheet;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace dulvo
