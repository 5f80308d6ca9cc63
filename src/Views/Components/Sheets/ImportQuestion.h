#pragma once

// The question an import asks before it stores a file of which it names
// rows (NamedRow) or does not read some columns: the importer's text (what
// is named, then its notes as Import All would do), with the answers
// `answers` says (ImportAnswers): "Import the Others" (the rows not named
// are imported) where rows are named, "Import All" where Import All would
// store any of them ("Import Anyway" when only columns are not read), and
// "Cancel". Cancel is the default and Escape's button; nothing is stored
// unless the user chooses to import.

#include "Services/Interchange/ImportResult.h"

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace dulvo {

// Opens the question window-modal on `parent`; `import` runs with the answer
// chosen (ImportFallbacks::leaveOut or ImportFallbacks::store), `cancelled`
// after Cancel or Escape, each once the box has closed, so a new import may
// open its own dialogs. The box deletes itself once closed.
QMessageBox *askAboutImport(QWidget *parent, const QString &text, ImportAnswers answers,
                            std::function<void(ImportFallbacks answer)> import, std::function<void()> cancelled);

} // namespace dulvo
