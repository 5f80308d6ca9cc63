#pragma once

// The question an import asks before it stores a file of which it names
// rows (NamedRow) or does not read some columns: the importer's heading
// (what is named), under it every note as Import All would do, in a list
// that scrolls however many there are, and the answers `answers` says
// (ImportAnswers): "Import the Others" (the rows not named are imported)
// where rows are named, "Import All" where Import All would store any of
// them ("Import Anyway" when only columns are not read), and "Cancel".
// Cancel is the default and Escape's button; nothing is stored unless the
// user chooses to import.

#include "Services/Interchange/ImportResult.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QListView;
class QPushButton;

namespace dulvo {

class ImportQuestion : public QDialog {
    Q_OBJECT
public:
    ImportQuestion(QWidget *parent, const QString &heading, const TextList &notes, ImportAnswers answers);

    // The heading, as shown.
    QString text() const;
    // The list of notes.
    QListView *notesView() const { return m_notes; }
    QList<QAbstractButton *> buttons() const;
    QPushButton *defaultButton() const { return m_cancel; }
    // The answer chosen: none before, and after Cancel or Escape.
    std::optional<ImportFallbacks> answer() const { return m_answer; }

private:
    QLabel *m_heading;
    QListView *m_notes;
    QDialogButtonBox *m_buttons;
    QPushButton *m_cancel;
    std::optional<ImportFallbacks> m_answer;
};

// Opens the question window-modal on `parent`; `import` runs with the answer
// chosen (ImportFallbacks::leaveOut or ImportFallbacks::store), `cancelled`
// after Cancel or Escape, each once the question has closed, so a new import
// may open its own dialogs. The question deletes itself once closed.
ImportQuestion *askAboutImport(QWidget *parent, const QString &heading, const TextList &notes,
                               ImportAnswers answers, std::function<void(ImportFallbacks answer)> import,
                               std::function<void()> cancelled);

} // namespace dulvo
