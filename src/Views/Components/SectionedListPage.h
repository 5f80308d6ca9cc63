#pragma once

// A record tab page whose header is a ListHeader and whose list shows the
// records in sections. It keeps the scroll position (and, when asked, the
// selected record) across a refresh. A row's buttons go to the owner (which binds the
// list's double click and menu with bindRecordActions), and the owner opens
// its sheets and its delete question here, one at a time.

#include "Views/Components/RecordTabPage.h"
#include "Views/Components/SectionedList.h"

#include <QPointer>

#include <functional>

class QDialog;
class QListView;
class QMessageBox;

namespace dulvo {

class ListHeader;

class SectionedListPage : public RecordTabPage {
    Q_OBJECT
public:
    // `listName` is the list's accessible name; the page takes `delegate`.
    SectionedListPage(SectionedRowDelegate *delegate, const QString &listName, QWidget *parent = nullptr);

    ListHeader *header() const { return m_header; }
    QListView *listView() const { return m_list; }
    SectionedListModel *model() const { return m_model; }

    void setKeepsSelection(bool on) { m_keepsSelection = on; }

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
    QListView *m_list;
    SectionedListModel *m_model;
    bool m_keepsSelection = false;
    QPointer<QWidget> m_sheet;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace dulvo
