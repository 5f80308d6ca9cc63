#include "Views/Components/Sheets/ImportQuestion.h"

#include "Views/Components/Sheets/Alert.h"

#include <QPointer>
#include <QPushButton>

namespace dulvo {

QMessageBox *askAboutImport(QWidget *parent, const QString &text, ImportAnswers answers,
                            std::function<void(ImportFallbacks)> import, std::function<void()> cancelled)
{
    QMessageBox *box = makeAlert(parent, QMessageBox::Warning, QMessageBox::tr("Import"), text);
    box->setWindowModality(Qt::WindowModal);
    QPointer<QPushButton> others = answers == ImportAnswers::anyway
                                       ? nullptr
                                       : box->addButton(QMessageBox::tr("Import the Others"), QMessageBox::AcceptRole);
    QPointer<QPushButton> all;
    if (answers != ImportAnswers::others)
        all = box->addButton(answers == ImportAnswers::anyway ? QMessageBox::tr("Import Anyway")
                                                               : QMessageBox::tr("Import All"),
                             QMessageBox::AcceptRole);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, others, all, import = std::move(import), cancelled = std::move(cancelled)] {
                         QAbstractButton *clicked = box->clickedButton();
                         if (others && clicked == others)
                             import(ImportFallbacks::leaveOut);
                         else if (all && clicked == all)
                             import(ImportFallbacks::store);
                         else
                             cancelled();
                     });
    box->open();
    return box;
}

} // namespace dulvo
