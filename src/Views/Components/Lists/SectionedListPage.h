#pragma once

// A record tab page whose header is a ListHeader and whose list shows the
// records in sections. It keeps the scroll position (and, when asked, the
// selected record) across a refresh. A row's buttons go to the owner (which binds the
// list's double click and menu with bindRecordActions), and the owner opens
// its sheets and its delete question here, one at a time.

#include "Views/Components/Lists/RecordActions.h"
#include "Views/Components/Lists/RecordTabPage.h"
#include "Views/Components/Lists/SectionedList.h"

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
    // As showEntries(), telling the list only of the rows that changed
    // (SectionedListModel::changeEntries()).
    void changeEntries(std::vector<SectionedListModel::Entry> entries, bool hasRecords,
                       const std::vector<const Record *> &changed);
    // As showEntries(), the rows changed one by one by `edit` (with the
    // model's insertEntry(), removeEntry()).
    void editEntries(const std::function<void(SectionedListModel &model)> &edit, bool hasRecords);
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
        std::function<bool(Record *record)> isFinished;
        std::function<void(Record *record)> finish;
        std::function<void(Record *record)> open;
        std::function<void(Record *record)> remove;
    };
    void bindFinishableActions(FinishableActions actions);

signals:
    // A row's button: the record and the delegate's action.
    void actionTriggered(dulvo::Record *record, int action);

private:
    // `changed` null: the list is reset.
    void putEntries(const std::function<void(SectionedListModel &model)> &put, bool hasRecords);

    ListHeader *m_header;
    QListView *m_list;
    SectionedListModel *m_model;
    bool m_keepsSelection = false;
    QPointer<QWidget> m_sheet;
    QPointer<QMessageBox> m_confirmation;
};

// A sectioned list page of records of type T, whose delegate draws T's rows:
// rows, buttons and record actions hand out T.
template <class T>
class SectionedListPageOf : public SectionedListPage {
public:
    SectionedListPageOf(TypedRowDelegate<T> *delegate, const QString &listName, QWidget *parent = nullptr)
        : SectionedListPage(delegate, listName, parent)
    {
    }

    // The record of a row; nullptr for a header or no row.
    T *recordAt(int row) const { return static_cast<T *>(model()->recordAt(row)); }
    std::vector<T *> shownRecords() const { return SectionedListPage::shownRecords<T>(); }

    // A row's button: runs `handle` with the record and the delegate's action.
    void onAction(QObject *context, std::function<void(T *record, int action)> handle)
    {
        connect(this, &SectionedListPage::actionTriggered, context,
                [handle = std::move(handle)](Record *record, int action) { handle(static_cast<T *>(record), action); });
    }

    // Edit…, Delete, the double click and (with `keys`) the keys on a row;
    // the rows' records come from this page.
    void bindRecordActions(std::function<void(T *)> open, std::function<void(T *)> remove,
                           std::function<void(T *, QMenu &)> leadingMenu = {})
    {
        dulvo::bindRecordActions<T>(listView(), {[this](int row) { return recordAt(row); }, std::move(open),
                                                 std::move(remove), false, std::move(leadingMenu)});
    }

    struct Finishable {
        QString finishText;
        std::function<bool(T *record)> isFinished;
        std::function<void(T *record)> finish;
        std::function<void(T *record)> open;
        std::function<void(T *record)> remove;
    };
    void bindFinishableActions(Finishable actions)
    {
        const auto typed = [](auto f) {
            return [f = std::move(f)](Record *record) { return f(static_cast<T *>(record)); };
        };
        SectionedListPage::bindFinishableActions({actions.finishText, typed(std::move(actions.isFinished)),
                                                  typed(std::move(actions.finish)), typed(std::move(actions.open)),
                                                  typed(std::move(actions.remove))});
    }
};

} // namespace dulvo
