#include "Views/Components/Sheets/ImportQuestion.h"

#include "Views/Components/Sheets/Alert.h"

#include <QPointer>
#include <QPushButton>

namespace dulvo {

QMessageBox *askAboutImport(QWidget *parent, const QString &text, bool rowsNamed,
                            std::function<void(ImportFallbacks)> import, std::function<void()> cancelled)
{
    QMessageBox *box = makeAlert(parent, QMessageBox::Warning, QMessageBox::tr("Import"), text);
    box->setWindowModality(Qt::WindowModal);
    QPointer<QPushButton> others =
        rowsNamed ? box->addButton(QMessageBox::tr("Import the Others"), QMessageBox::AcceptRole) : nullptr;
    QPointer<QPushButton> all =
        box->addButton(rowsNamed ? QMessageBox::tr("Import All") : QMessageBox::tr("Import Anyway"),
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
