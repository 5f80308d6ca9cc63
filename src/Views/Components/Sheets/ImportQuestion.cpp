#include "Views/Components/Sheets/ImportQuestion.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace dulvo {

QMessageBox *askToImportAnyway(QWidget *parent, const QString &text, std::function<void()> importAnyway,
                               std::function<void()> cancelled)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QMessageBox::tr("Import"), text, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QPushButton> anyway = box->addButton(QMessageBox::tr("Import Anyway"), QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // After the box has closed (finished), so a new import may open its own
    // dialogs; the box itself goes later (WA_DeleteOnClose).
    QObject::connect(box, &QMessageBox::finished, parent,
                     [box, anyway, importAnyway = std::move(importAnyway), cancelled = std::move(cancelled)] {
                         if (anyway && box->clickedButton() == anyway)
                             importAnyway();
                         else
                             cancelled();
                     });
    box->open();
    return box;
}

} // namespace dulvo
