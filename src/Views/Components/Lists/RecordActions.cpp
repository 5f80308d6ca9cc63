/*
 * Sets up a record list's view, builds the delete question and the Edit and Delete menu items, and
 * ties a list's input to a set of callbacks. The tie is a RecordListBinding, a QObject that
 * listens to the list's double clicks and context menu requests and, when asked, filters its key
 * presses. Each of these inputs is first turned into a record through `recordAt`, and nothing runs
 * when that answers nullptr.
 */
#include "Views/Components/Lists/RecordActions.h"

#include "Platform/IconProvider.h"
#include "Views/Components/Sheets/Alert.h"
#include "Views/Components/Behaviours/Mnemonics.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>

namespace dulvo {

void setUpRecordList(QListView *list, const QString &accessibleName)
{
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This policy makes the view emit customContextMenuRequested, the signal RecordListBinding
    // opens its menu from.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setMouseTracking(true);
    list->setAccessibleName(accessibleName);
}

QMessageBox *askToDelete(QWidget *parent, const QString &title, const QString &text, std::function<void()> onDelete)
{
    return ask(parent,
               {.icon = QMessageBox::Warning,
                .title = title,
                .headline = text,
                .confirm = QMessageBox::tr("Delete"),
                .confirmRole = QMessageBox::DestructiveRole},
               [onDelete = std::move(onDelete)](bool confirmed) {
                   // Any other way of closing the box arrives here as false and leaves `onDelete`
                   // unrun.
                   if (confirmed)
                       onDelete();
               });
}

void addEditAndDelete(QMenu &menu, QObject *context, std::function<void()> edit, std::function<void()> remove)
{
    // As the connection's context, `context` also bounds it: once that object is destroyed, the
    // action no longer calls `edit`.
    menu.addAction(IconProvider::icon(QStringLiteral("pencil")), QMenu::tr("&Edit\u2026"), context, std::move(edit));
    menu.addSeparator();
    menu.addAction(IconProvider::icon(QStringLiteral("trash")), QMenu::tr("&Delete"), context, std::move(remove));
}

namespace {

class RecordListBinding : public QObject {
public:
    // The list is the parent, so the binding and the callbacks it holds live exactly as long as
    // the list can use them.
    RecordListBinding(QListView *list, RecordListActions<Record> actions)
        : QObject(list), m_list(list), m_actions(std::move(actions))
    {
        connect(list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
            if (Record *record = m_actions.recordAt(index.row()))
                (m_actions.activate ? m_actions.activate : m_actions.open)(record);
        });
        connect(list, &QWidget::customContextMenuRequested, this, &RecordListBinding::showMenu);
        if (m_actions.keys)
            list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_list || event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // With no current row the index is invalid and its row is -1, so `recordAt` must accept -1
        // and answer nullptr.
        Record *record = m_actions.recordAt(m_list->currentIndex().row());
        if (!record)
            return false;
        if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            m_actions.open(record);
            // Returning true ends the event here, so the list's own key handling does not act on
            // it as well.
            return true;
        }
        if (key->matches(QKeySequence::Delete) || (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier)) {
            m_actions.remove(record);
            return true;
        }
        return false;
    }

private:
    void showMenu(const QPoint &pos)
    {
        const QModelIndex index = m_list->indexAt(pos);
        Record *record = index.isValid() ? m_actions.recordAt(index.row()) : nullptr;
        if (!record)
            return;
        // Made current before the menu opens, so the selection shows which record the items will
        // act on.
        m_list->setCurrentIndex(index);
        QMenu menu(m_list);
        if (m_actions.leadingMenu)
            m_actions.leadingMenu(record, menu);
        addEditAndDelete(menu, this, [this, record] { m_actions.open(record); }, [this, record] { m_actions.remove(record); });
        // Comes after the last item is added, so that the leading items are covered too.
        addMnemonics(menu);
        // `pos` is in the viewport's coordinates, not the list's. exec() returns only once the
        // menu has closed, so the menu can live on the stack.
        menu.exec(m_list->viewport()->mapToGlobal(pos));
    }

    QListView *m_list;
    RecordListActions<Record> m_actions;
};

} // namespace

void detail::bindAnyRecordActions(QListView *list, RecordListActions<Record> actions)
{
    // Not kept here because the list owns it. Each call adds another binding, so binding one list
    // twice would run its actions twice.
    new RecordListBinding(list, std::move(actions));
}

} // namespace dulvo
