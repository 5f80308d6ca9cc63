#pragma once

// Every alert and question the app shows in a message box. Their texts are
// plain text whatever they hold: a name, a path or a message quoting a file
// or a peer is shown as it is, never read as markup.

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace dulvo {

// Sets what `box` says: `headline` and, when not empty, `message` under it,
// both as plain text.
void setAlertText(QMessageBox *box, const QString &headline, const QString &message = QString());

// A box with `icon`, titled `title`, saying `headline` and `message` (as
// setAlertText), that deletes itself once closed. Not shown yet; its buttons
// are the caller's.
QMessageBox *makeAlert(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &headline,
                       const QString &message = QString());

// An alert as makeAlert with one OK button, opened window-modal over `parent`
// and returned; without a parent it runs application-modal until answered,
// and the answer is null.
QMessageBox *showAlert(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &headline,
                       const QString &message = QString());

// A question: what it says (as makeAlert) and its two answers.
struct Question {
    QMessageBox::Icon icon = QMessageBox::Question;
    QString title = {};
    QString headline = {};
    QString message = {};
    // The answer that goes ahead ("Delete", "Apply"), in its role.
    QString confirm = {};
    QMessageBox::ButtonRole confirmRole = QMessageBox::AcceptRole;
    // The answer that does not, which Escape gives too; the standard Cancel
    // button when empty. It is the default button unless `confirmByDefault`.
    QString cancel = {};
    bool confirmByDefault = false;
    // The least width of the column of texts, so a long message wraps into a
    // few wide lines; 0 leaves it to the box.
    int textWidth = 0;
};

// Opens `question` window-modal over `parent`. Once it has closed, however
// it went, `answered` runs with whether the confirming answer was chosen (so
// the answer may open dialogs of its own). The box deletes itself once closed.
QMessageBox *ask(QWidget *parent, const Question &question, std::function<void(bool confirmed)> answered);

} // namespace dulvo
