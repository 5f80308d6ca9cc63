#pragma once

// An import of a file into the store as a tab runs it: the file is read and
// its records stored off the GUI thread, through a connection of the
// worker's own, under a progress dialog with Cancel; the window's context
// then takes the new rows in and the "Import" alert tells what was stored
// ("Import failed: …" when the work failed). When the file has rows the
// import names or columns it does not read, nothing is stored until the user
// answers (ImportQuestion): "Import the Others" or "Import All" ("Import
// Anyway"), as the question offers them, runs the import again with that
// answer. A cancelled import shows no alert.

#include "Models/ModelContext.h"
#include "Services/Interchange/ImportResult.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

namespace dulvo {

class ImportQuestion;
class JobControl;
class JobProgressDialog;
class ModelContext;

class StoreImportJob : public QObject {
    Q_OBJECT
public:
    // What one run of the work gave.
    struct Outcome {
        bool stored = false; // false: held back for the user's answer
        StoreChanges changes;
        QString resultMessage; // the alert's text once stored
        QString question;      // the question's heading when held back
        TextList notes;        // and its notes (ImportResult::notesAhead)
        ImportAnswers answers = ImportAnswers::anyway; // the question's (ImportResult::answers)
    };
    // Runs on the worker; `fallbacks` is `ask` on the first run, then the
    // user's answer. Nothing returned: cancelled before it stored.
    using Work = std::function<std::optional<Outcome>(JobControl &control, ImportFallbacks fallbacks)>;

    // An importer's stored result as an outcome, with the texts of its alert
    // and question made by the importer's `resultMessage` and `question`.
    static Outcome outcomeOf(const ImportStored &stored, QString (*resultMessage)(const ImportResult &),
                             QString (*question)(const ImportResult &))
    {
        return Outcome{stored.stored, stored.changes, resultMessage(stored.result), question(stored.result),
                       stored.result.notesAhead, stored.result.answers()};
    }

    // The progress dialog and the boxes open on `owner`.
    StoreImportJob(QWidget *owner, ModelContext &ctx);

    // Starts the import unless one runs or waits for an answer. `label` is
    // the progress dialog's text and `title` its window title (none: the
    // default); `failureMessage` makes the alert's text from a failed work's
    // error.
    bool start(const QString &label, const QString &title, Work work,
               std::function<QString(const QString &error)> failureMessage);

    bool isBusy() const;
    JobProgressDialog *progressDialog() const { return m_progress; }
    ImportQuestion *question() const { return m_question; }
    QMessageBox *result() const { return m_result; }

signals:
    // The alert's text; empty when cancelled (here or at the question).
    void finished(const QString &message);

private:
    struct Run {
        QString label;
        QString title;
        Work work;
        std::function<QString(const QString &)> failureMessage;
    };
    void run(Run run, ImportFallbacks fallbacks);
    void showResult(const QString &message);

    QWidget *m_owner;
    ModelContext &m_ctx;
    QPointer<JobProgressDialog> m_progress;
    QPointer<ImportQuestion> m_question;
    QPointer<QMessageBox> m_result;
};

} // namespace dulvo
