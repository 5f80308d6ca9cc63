#pragma once

// Helpers for widget tests: typing into a field as the user does, pictures
// to attach, answering the question a sheet with changes asks before it
// closes, and the texts a window shows.

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QWidget>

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
        QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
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
            if (button->text() == QStringLiteral("Discard")) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
    }
    return false;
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

} // namespace dulvo::test
