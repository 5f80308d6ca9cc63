#pragma once

// What every record list offers on a record: Edit… and Delete in its context
// menu, a double click (and Return) to open and Delete (or Backspace) to
// delete, and the question asked before deleting.

#include <functional>
#include <type_traits>

class QAbstractItemView;
class QListView;
class QMenu;
class QMessageBox;
class QObject;
class QString;
class QWidget;

namespace dulvo {

class Record;

// A list of records: no frame, one row selectable, smooth vertical scrolling
// and no horizontal one, a context menu on request, hover tracking for the
// rows' buttons, and `accessibleName`.
void setUpRecordList(QListView *list, const QString &accessibleName);

// A window-modal warning titled `title` ("Delete item?") showing `text` as
// plain text, with Delete and a default Cancel (Escape). Delete runs
// `onDelete` (which looks the record up again: it may be gone by then). The
// box deletes itself when closed.
QMessageBox *askToDelete(QWidget *parent, const QString &title, const QString &text, std::function<void()> onDelete);

// "Edit…", a separator and "Delete", run in `context`.
void addEditAndDelete(QMenu &menu, QObject *context, std::function<void()> edit, std::function<void()> remove);

// What a record list does with the record of a row (`recordAt` answers
// nullptr for none): a double click runs `activate` (`open` when not set),
// the context menu makes the row current and offers the `leadingMenu` items,
// Edit… (`open`) and Delete (`remove`), and, with `keys`, Return or Enter (no
// modifier) opens the current row's record and Delete or Backspace removes it.
template <class T>
struct RecordListActions {
    std::function<T *(int row)> recordAt;
    std::function<void(T *record)> open;
    std::function<void(T *record)> remove;
    bool keys = false;
    std::function<void(T *record, QMenu &menu)> leadingMenu = {};
    std::function<void(T *record)> activate = {};
};

namespace detail {
// The binding behind bindRecordActions(), for records of any type.
void bindAnyRecordActions(QListView *list, RecordListActions<Record> actions);
} // namespace detail

template <class T>
void bindRecordActions(QListView *list, RecordListActions<T> actions)
{
    static_assert(std::is_base_of_v<Record, T>, "a record list holds records");
    // The records are all of type T: only `recordAt` hands them in.
    const auto typed = [](std::function<void(T *)> f) -> std::function<void(Record *)> {
        if (!f)
            return {};
        return [f = std::move(f)](Record *record) { f(static_cast<T *>(record)); };
    };
    RecordListActions<Record> any{[f = std::move(actions.recordAt)](int row) -> Record * { return f(row); },
                                  typed(std::move(actions.open)), typed(std::move(actions.remove)), actions.keys};
    if (actions.leadingMenu)
        any.leadingMenu = [f = std::move(actions.leadingMenu)](Record *record, QMenu &menu) {
            f(static_cast<T *>(record), menu);
        };
    any.activate = typed(std::move(actions.activate));
    detail::bindAnyRecordActions(list, std::move(any));
}

} // namespace dulvo
