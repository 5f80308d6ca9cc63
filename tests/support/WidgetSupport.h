#pragma once

// Helpers for widget tests: clicking, typing and choosing menu entries as
// the user does, pictures to attach, answering the questions the windows
// ask, and the texts a window shows.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace dulvo::test {

// Makes `widget`'s window shown and active, so focus moves between its fields
// as it does on the desktop (a field left with Tab then ends its editing).
inline bool activate(QWidget *widget)
{
    QWidget *window = widget->window();
    if (!window->isVisible())
        window->show();
    if (QApplication::activeWindow() == window)
        return true;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Types `text` key by key, a character beyond Latin-1 ("€", "₹") with the
// key that writes it.
inline void typeKeys(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x100)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

// Types `text` over the field's text as the user does: clicks into the field,
// selects all, types (textEdited for every key) and leaves with Tab
// (editingFinished).
inline void typeInto(QLineEdit *field, const QString &text)
{
    activate(field);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        typeKeys(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
}

// Clicks `widget` with the left button at `pos` (its middle when null) as the
// user does. False, and no click, when the user could not click it there: it
// is hidden or disabled.
inline bool click(QWidget *widget, QPoint pos = QPoint())
{
    if (!widget || !widget->isVisible() || !widget->isEnabled())
        return false;
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    return true;
}

// Clicks the check box on its indicator, where its style puts it (a wide
// box does not take clicks beyond its text).
inline bool click(QCheckBox *box)
{
    if (!box)
        return false;
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    option.icon = box->icon();
    option.iconSize = box->iconSize();
    return click(static_cast<QWidget *>(box),
                 box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
}

// Clicks the middle of segment `index` of a segmented picker, where the
// picker says the segment is. False when it has no such segment or cannot be
// clicked.
template <class Picker>
bool clickSegment(Picker *picker, int index)
{
    const auto rects = picker->segmentRects();
    if (index < 0 || index >= rects.size())
        return false;
    return click(picker, rects[index].center().toPoint());
}

// `text` as a button or menu shows it: "&&" is one "&", a lone "&" marks the
// mnemonic and is not shown.
inline QString shownText(QString text)
{
    for (qsizetype at = text.indexOf(QLatin1Char('&')); at >= 0 && at < text.size();
         at = text.indexOf(QLatin1Char('&'), at + 1))
        text.remove(at, 1);
    return text;
}

// The visible button inside `window` (a message box, a sheet) that shows
// `text`; null when there is none.
inline QAbstractButton *buttonShowing(QWidget *window, const QString &text)
{
    if (!window)
        return nullptr;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (button->isVisible() && shownText(button->text()) == text)
            return button;
    return nullptr;
}

// The visible button inside `window` that the screen reader names `name`
// (a button showing an icon alone); null when there is none.
inline QAbstractButton *buttonNamed(QWidget *window, const QString &name)
{
    if (!window)
        return nullptr;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->accessibleName() == name)
            return button;
    return nullptr;
}

// Answers the question `box` asks with a click on its button `text`. False
// when the box shows no such button.
inline bool answer(QWidget *box, const QString &text)
{
    return click(buttonShowing(box, text));
}

// Waits (bounded) for a modal question to show and answers it with a click
// on its button `text`. False when no question with that button shows.
inline bool answerQuestion(const QString &text)
{
    QWidget *box = nullptr;
    if (!QTest::qWaitFor([&] {
            box = QApplication::activeModalWidget();
            return buttonShowing(box, text) != nullptr;
        }, 5000))
        return false;
    return answer(box, text);
}

// Waits (bounded) for a modal question to show and gives it; null when none
// shows.
inline QMessageBox *waitForQuestion()
{
    QMessageBox *box = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        return box && box->isVisible();
    }, 5000);
    return shown ? box : nullptr;
}

// The entry of `menu` that shows `text`; null when there is none.
inline QAction *menuEntry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (!action->isSeparator() && shownText(action->text()) == text)
            return action;
    return nullptr;
}

// Runs `open`, which opens a menu, and hands the menu to `use` once it shows
// (which chooses in it or closes it); works whether the menu waits for the
// choice or not. False when no menu opens within `waitMs`.
inline bool withMenuOpenedBy(const std::function<bool()> &open, const std::function<void(QMenu *)> &use,
                             int waitMs = 5000)
{
    bool done = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        watch.stop();
        done = true;
        use(menu);
    });
    watch.start(5);
    // The event loop first finishes what the last action left (a closed
    // question goes), as it does between a user's actions.
    QTest::qWait(0);
    if (!open())
        return false;
    return QTest::qWaitFor([&] { return done; }, waitMs);
}

// Runs `open`, which opens a menu, and chooses `entry` in the menu with the
// mouse, where the menu shows it. False when no menu opens or it shows no
// such enabled entry (the menu is then closed with Escape).
inline bool chooseInMenuOpenedBy(const std::function<bool()> &open, const QString &entry)
{
    bool chosen = false;
    const bool opened = withMenuOpenedBy(open, [&](QMenu *menu) {
        QAction *action = menuEntry(menu, entry);
        if (action && action->isEnabled() && action->isVisible()) {
            chosen = true;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    return opened && chosen;
}

// Runs `open`, which opens a file dialog, and answers the dialog as the user
// does: types `path` over its file name and presses Return, or presses
// Escape when `path` is empty; works whether the dialog waits for the answer
// or not. False when no file dialog opens or it does not close.
inline bool answerFileDialogOpenedBy(const std::function<bool()> &open, const QString &path)
{
    QPointer<QFileDialog> dialog;
    bool typed = false;
    bool closed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!dialog) {
            auto *shown = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!shown || !shown->isVisible())
                return;
            dialog = shown;
        }
        if (!dialog->isVisible()) {
            closed = true;
            watch.stop();
            return;
        }
        QWindow *window = dialog->windowHandle();
        if (!typed) {
            typed = true;
            QApplication::setActiveWindow(dialog);
            if (!path.isEmpty()) {
                QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier); // over a proposed name
                for (QChar ch : path)
                    QTest::keyClick(window, ch.toLatin1());
            }
        }
        // The first Return may only close the name's completion list.
        QTest::keyClick(window, path.isEmpty() ? Qt::Key_Escape : Qt::Key_Return);
    });
    watch.start(10);
    QTest::qWait(0);
    if (!open())
        return false;
    return QTest::qWaitFor([&] { return closed || (typed && !dialog); }, 10000);
}

// Opens a menu with a click on `opener` at `pos` (its middle when null) and
// chooses `entry` in it.
inline bool chooseFromMenu(QWidget *opener, const QString &entry, QPoint pos = QPoint())
{
    return chooseInMenuOpenedBy([&] { return click(opener, pos); }, entry);
}

// Opens `menu` from the menu bar `bar` with a click on its title and
// chooses `entry` in it.
inline bool chooseFromMenuBar(QMenuBar *bar, QMenu *menu, QAction *entry)
{
    return chooseFromMenu(bar, shownText(entry->text()), bar->actionGeometry(menu->menuAction()).center());
}

// Opens the context menu of `widget` at `pos` with a right click through the
// window system, which turns it into the menu request as a real mouse does,
// and chooses `entry` in it.
inline bool chooseFromContextMenu(QWidget *widget, QPoint pos, const QString &entry)
{
    return chooseInMenuOpenedBy(
        [&] {
            if (!widget->isVisible())
                return false;
            QWindow *window = widget->window()->windowHandle();
            QTest::mouseClick(window, Qt::RightButton, {}, window->mapFromGlobal(widget->mapToGlobal(pos)));
            return true;
        },
        entry);
}

// Deletes the record on the row `index` of a record list as the user does:
// Delete in the row's context menu, then Delete in the question it asks.
inline bool deleteThroughContextMenu(QAbstractItemView *list, const QModelIndex &index)
{
    list->scrollTo(index);
    return chooseFromContextMenu(list->viewport(), list->visualRect(index).center(), QStringLiteral("Delete"))
        && answerQuestion(QStringLiteral("Delete"));
}

// Whether `field` shows the frame a refused field has, in `color`: its left
// edge, halfway down, is painted in it.
inline bool framedIn(QWidget *field, const QColor &color)
{
    const QImage shot = field->grab().toImage();
    return shot.pixelColor(1, shot.height() / 2) == color;
}

// Pastes `text` over the field's text as the user does: clicks into the
// field, selects all and pastes with Ctrl+V from the clipboard; the focus
// stays in the field. For what no key types, such as a tab character.
inline void pasteInto(QLineEdit *field, const QString &text)
{
    activate(field);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

// Pastes `text` over the whole text of a text box (notes, a description) as
// the user does: clicks into it, selects all and pastes with Ctrl+V.
inline void pasteIntoBox(QAbstractScrollArea *box, const QString &text)
{
    activate(box);
    QTest::mouseClick(box->viewport(), Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->setText(text);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

// Clicks the row of `list` that shows `text`, scrolled into view first as
// the user scrolls to it. False when no row shows it.
inline bool clickRow(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    list->scrollToItem(found.front());
    return click(list->viewport(), list->visualItemRect(found.front()).center());
}

// A double click at `pos` as the window system delivers it: press, release,
// press, double click, release.
inline void doubleClick(QWidget *widget, QPoint pos)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mousePress(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

// Chooses the entry shown as `text` with the keyboard: opens the list
// (Alt+Down), walks to the entry with the arrow keys and takes it with
// Return, so the combo box reports one choice as it does for the user. False
// when no entry shows `text`.
inline bool chooseEntry(QComboBox *combo, const QString &text)
{
    const int target = combo->findText(text);
    if (target < 0)
        return false;
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView *list = combo->view();
    if (!list->isVisible())
        return false;
    for (int step = 0; step < combo->count() && list->currentIndex().row() != target; ++step)
        QTest::keyClick(list, list->currentIndex().row() < target ? Qt::Key_Down : Qt::Key_Up);
    if (list->currentIndex().row() != target)
        return false;
    QTest::keyClick(list, Qt::Key_Return);
    return combo->currentIndex() == target;
}

// A picture of `size` in one colour, encoded as `format` ("PNG", "JPEG").
inline QByteArray imageBytes(const char *format, QSize size = QSize(40, 20))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// Answers the "Discard changes?" question that cancelling a sheet with
// changes asks: clicks Discard. False when no question is open.
inline bool discardChanges(QDialog *sheet)
{
    for (QMessageBox *question : sheet->findChildren<QMessageBox *>()) {
        if (!question->isVisible())
            continue;
        for (QAbstractButton *button : question->buttons())
            if (shownText(button->text()) == QStringLiteral("Discard")) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
    }
    return false;
}

// Leaves `sheet` as the user does: Escape, and Discard when the sheet asks
// whether to drop its changes. True once the sheet has closed.
inline bool leaveSheet(QDialog *sheet)
{
    if (!sheet || !sheet->isVisible())
        return false;
    QPointer<QDialog> open(sheet); // a sheet may delete itself once closed
    QTest::keyClick(sheet, Qt::Key_Escape);
    if (open->isVisible())
        discardChanges(sheet);
    return QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 5000);
}

// The texts of `widget`'s labels as they show, read as a screen reader reads
// them (text taken as markup shows without its tags), in the order of its
// accessible children.
inline QStringList shownTexts(QWidget *widget)
{
    QStringList texts;
    const auto collect = [&texts](const auto &self, QAccessibleInterface *node) -> void {
        if (!node)
            return;
        if (node->role() == QAccessible::StaticText)
            texts << node->text(QAccessible::Name);
        for (int i = 0; i < node->childCount(); ++i)
            self(self, node->child(i));
    };
    collect(collect, QAccessible::queryAccessibleInterface(widget));
    return texts;
}

// The text of every row a list holds, in order.
inline QStringList listedRows(const QAbstractItemView *list)
{
    QStringList rows;
    const QAbstractItemModel *model = list->model();
    for (int r = 0; model && r < model->rowCount(list->rootIndex()); ++r)
        rows << model->index(r, 0, list->rootIndex()).data().toString();
    return rows;
}

} // namespace dulvo::test
