#include "Views/Components/Sheets/ImportQuestion.h"

#include "Views/Components/Sheets/Alert.h"

namespace dulvo {

QMessageBox *askToImportAnyway(QWidget *parent, const QString &text, std::function<void()> importAnyway,
                               std::function<void()> cancelled)
{
    // The answer runs after the box has closed, so a new import may open its
    // own dialogs.
    return ask(parent,
               {.icon = QMessageBox::Warning,
                .title = QMessageBox::tr("Import"),
                .headline = text,
                .confirm = QMessageBox::tr("Import Anyway")},
               [importAnyway = std::move(importAnyway), cancelled = std::move(cancelled)](bool anyway) {
                   if (anyway)
                       importAnyway();
                   else
                       cancelled();
               });
}

} // namespace dulvo
