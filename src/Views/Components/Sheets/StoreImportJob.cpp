/*
 * Takes one import from its progress dialog, through a question where one is needed, to the alert
 * with its result. start() turns a second import away while one is busy and hands the rest to
 * run(). The work writes its outcome into a slot shared with the callback that runs when the job
 * ends. An outcome that stored nothing opens the question, whose answer calls run() again with the
 * same texts and work; the other endings emit finished().
 */
#include "Views/Components/Sheets/StoreImportJob.h"

#include "Services/Common/BackgroundJob.h"
#include "Views/Components/Sheets/Alert.h"
#include "Views/Components/Sheets/ImportQuestion.h"
#include "Views/Components/Sheets/JobProgressDialog.h"

#include <QMessageBox>
#include <QWidget>

#include <memory>

namespace dulvo {

namespace {

// `message` (what an import stored) once `ctx` has taken in `changes`; when
// it cannot, the message adds that the window does not show them yet.
QString takeInImported(ModelContext &ctx, const StoreChanges &changes, QString message)
{
    // The rows are in the store by now, so a StoreError here must not read as a failed import: the
    // text is extended, not replaced.
    try {
        ctx.takeIn(changes);
    } catch (const StoreError &e) {
        message += QStringLiteral("\nThe window could not show them (%1). Quit and open Dulvo again to see them.")
                       .arg(e.message());
    }
    return message;
}

} // namespace

StoreImportJob::StoreImportJob(QWidget *owner, ModelContext &ctx) : QObject(owner), m_owner(owner), m_ctx(ctx) {}

// The result alert does not count, so a new import may start while the last one's alert is still
// open.
bool StoreImportJob::isBusy() const { return m_progress || m_question; }

bool StoreImportJob::start(const QString &label, const QString &title, Work work,
                           std::function<QString(const QString &)> failureMessage)
{
    if (isBusy())
        return false;
    run({label, title, std::move(work), std::move(failureMessage)}, ImportFallbacks::ask);
    return true;
}

void StoreImportJob::run(Run run, ImportFallbacks fallbacks)
{
    auto *dialog = new JobProgressDialog(run.label, m_owner);
    if (!run.title.isEmpty())
        dialog->setWindowTitle(run.title);
    m_progress = dialog;
    // Shared because both callbacks outlive this call. It stays empty when the work returns
    // nothing or does not get as far as the assignment.
    auto outcome = std::make_shared<std::optional<Outcome>>();
    // The work is copied, not moved: `run` is still needed whole for a second run after the
    // question.
    dialog->start([work = run.work, outcome, fallbacks](JobControl &control) { *outcome = work(control, fallbacks); },
                  [this, outcome, run](BackgroundJob &job) {
                      m_progress = nullptr; // the dialog goes; another import may start
                      if (*outcome && !(*outcome)->stored) {
                          // Nothing stored: the user chooses.
                          m_question = askAboutImport(
                              m_owner, (*outcome)->question, (*outcome)->notes, (*outcome)->answers,
                              [this, run](ImportFallbacks answer) {
                                  m_question = nullptr; // answered; the box goes later
                                  this->run(run, answer);
                              },
                              [this] {
                                  m_question = nullptr;
                                  emit finished(QString());
                              });
                          return;
                      }
                      // Stays empty after a cancel, which makes showResult() skip the alert.
                      QString message;
                      if (*outcome) {
                          // Committed, even when a cancel came too late to stop it.
                          message = takeInImported(m_ctx, (*outcome)->changes, (*outcome)->resultMessage);
                      } else if (job.outcome() == BackgroundJob::Outcome::failed) {
                          message = run.failureMessage(job.errorMessage());
                      }
                      // Comes before the signal, so result() is already set when slots of
                      // finished() ask for it.
                      showResult(message);
                      emit finished(message);
                  });
}

void StoreImportJob::showResult(const QString &message)
{
    if (message.isEmpty())
        return;
    m_result = showAlert(m_owner, QMessageBox::NoIcon, tr("Import"), message);
}

} // namespace dulvo
