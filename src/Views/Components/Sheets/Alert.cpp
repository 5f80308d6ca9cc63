#include "Views/Components/Sheets/Alert.h"

#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>

namespace dulvo {

void setAlertText(QMessageBox *box, const QString &headline, const QString &message)
{
    box->setTextFormat(Qt::PlainText);
    box->setText(headline);
    // The box reads its message as markup whenever the text looks like
    // markup and offers no text format for it: such a message goes in
    // escaped, so it shows as it is. (Setting a message lays the box out
    // anew, even an empty one: it is set only where there is or was one.)
    if (!message.isEmpty() || !box->informativeText().isEmpty())
        box->setInformativeText(Qt::mightBeRichText(message) ? Qt::convertFromPlainText(message) : message);
}

QMessageBox *makeAlert(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &headline,
                       const QString &message)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    box->setIcon(icon);
    setAlertText(box, headline, message);
    return box;
}

QMessageBox *showAlert(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &headline,
                       const QString &message)
{
    QMessageBox *box = makeAlert(parent, icon, title, headline, message);
    box->addButton(QMessageBox::Ok);
    if (!parent) {
        box->exec();
        return nullptr;
    }
    box->setWindowModality(Qt::WindowModal);
    box->open();
    return box;
}

QMessageBox *ask(QWidget *parent, const Question &question, std::function<void(bool confirmed)> answered)
{
    QMessageBox *box = makeAlert(parent, question.icon, question.title, question.headline, question.message);
    box->setWindowModality(Qt::WindowModal);
    // The box lays its texts out in the last column of its grid, after the
    // icon's; laying it out again (a new icon or message) resets the width.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()); grid && question.textWidth > 0)
        grid->setColumnMinimumWidth(grid->columnCount() - 1, question.textWidth);
    QPointer<QPushButton> confirm = box->addButton(question.confirm, question.confirmRole);
    QPushButton *cancel = question.cancel.isEmpty() ? box->addButton(QMessageBox::Cancel)
                                                    : box->addButton(question.cancel, QMessageBox::RejectRole);
    box->setDefaultButton(question.confirmByDefault ? confirm.data() : cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box, [box, confirm, answered = std::move(answered)] {
        answered(confirm && box->clickedButton() == confirm);
    });
    box->open();
    return box;
}

} // namespace dulvo
