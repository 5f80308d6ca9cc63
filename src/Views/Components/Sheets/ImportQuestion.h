#pragma once

// The question an import asks before it stores a file of which some cells
// could not be read: the importer's text (how many, then its notes), with
// "Import Anyway" and "Cancel"; Cancel is the default and Escape's button,
// and nothing is stored unless the user chooses Import Anyway.

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace dulvo {

// Opens the question window-modal on `parent`; `importAnyway` runs after
// "Import Anyway", `cancelled` after Cancel or Escape. The box deletes itself
// once closed.
QMessageBox *askToImportAnyway(QWidget *parent, const QString &text, std::function<void()> importAnyway,
                               std::function<void()> cancelled);

} // namespace dulvo
