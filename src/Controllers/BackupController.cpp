#include "Controllers/BackupController.h"

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/FileReveal.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/Behaviours/FileDialogs.h"
#include "Views/Components/Sheets/Alert.h"
#include "Views/Components/Sheets/JobProgressDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>

#include <atomic>
#include <memory>

namespace dulvo::BackupController {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("BackupController", text); }

void alert(QWidget *presenting, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    // The error texts quote file and record text: an alert shows them as they are.
    showAlert(presenting, icon, QCoreApplication::applicationName(), title, text);
}

// The dialog over the window while the work runs; application-modal
// without a window.
JobProgressDialog *progressDialog(QWidget *presenting, const QString &label)
{
    auto *dialog = new JobProgressDialog(label, presenting);
    dialog->setWindowTitle(QCoreApplication::applicationName());
    if (!presenting)
        dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

// The job's progress from a count of records done.
BackupManager::Progress checkpoints(JobControl &control, double from, double to)
{
    return [&control, from, to](qint64 done, qint64 total) {
        control.checkpoint(from + (to - from) * (total > 0 ? double(done) / double(total) : 1.0));
    };
}

} // namespace

void exportWithPanel(ModelContainer *container, const AppSettings &settings, QWidget *presenting)
{
    if (!container)
        return;
    const QString path = FileDialogs::saveFileName(presenting, tr("Save DULVO Backup"),
                                                   FileDialogs::proposedPath(BackupManager::defaultFilename()),
                                                   tr("JSON (*.json)"));
    if (path.isEmpty())
        return;
    FileDialogs::remember(path);
    exportAndShow(container->mainContext(), settings, path, presenting);
}

void importWithPanel(ModelContainer *container, AppSettings &settings, QWidget *presenting)
{
    if (!container)
        return;
    const QString path = FileDialogs::openFileName(presenting, tr("Restore DULVO Backup"),
                                                   FileDialogs::startFolder(), tr("JSON (*.json)"));
    if (path.isEmpty())
        return;
    FileDialogs::remember(path);
    restoreFrom(container->mainContext(), path, presenting, settings);
}

JobProgressDialog *exportTo(ModelContext &ctx, const AppSettings &settings, const QString &path, QWidget *presenting,
                            Done done)
{
    // The time of confirmation; the records are read on the worker from the
    // store as last saved, so the window stays responsive.
    const QDateTime exportedAt = Clock::now();
    const QString version = BackupManager::appVersion();
    const QList<Garage> garages = settings.garages();
    const QString storePath = ctx.container() ? ctx.container()->path() : QString();
    auto committed = std::make_shared<std::atomic<bool>>(false);
    JobProgressDialog *dialog = progressDialog(presenting, tr("Exporting backup…"));
    dialog->start(
        [=](JobControl &control) {
            control.checkpoint(0);
            BackupManager::exportStore(storePath, path, exportedAt, version, garages, checkpoints(control, 0, 1),
                                       control.cancelledFlag());
            *committed = true;
        },
        [presenting = QPointer<QWidget>(presenting), committed, done](BackgroundJob &job) {
            // Written, even when a cancel came too late to stop it.
            const bool written = *committed;
            if (!written && job.outcome() == BackgroundJob::Outcome::failed)
                alert(presenting, QMessageBox::Warning, tr("Backup failed"), job.errorMessage());
            if (done)
                done(written);
        });
    return dialog;
}

JobProgressDialog *exportAndShow(ModelContext &ctx, const AppSettings &settings, const QString &path,
                                 QWidget *presenting, Done done)
{
    return exportTo(ctx, settings, path, presenting,
                    [path, presenting = QPointer<QWidget>(presenting), done](bool written) {
                        if (written) {
                            // Says where the file went, and shows it where a file manager answers.
                            alert(presenting, QMessageBox::Information, tr("Backup saved"),
                                  tr("The backup was written to %1").arg(QDir::toNativeSeparators(path)));
                            FileReveal::reveal(path);
                        }
                        if (done)
                            done(written);
                    });
}

JobProgressDialog *restoreFrom(ModelContext &ctx, const QString &path, QWidget *presenting, AppSettings &settings,
                               Done done)
{
    // The file is read, decoded and merged into the store on a worker, through
    // a connection of its own; the window's context then takes in what the
    // merge saved, and the screens refresh on its change signal.
    try {
        BackupManager::prepareRestore(ctx);
    } catch (const std::exception &e) {
        const auto *user = dynamic_cast<const UserError *>(&e);
        alert(presenting, QMessageBox::Warning, tr("Restore failed"),
              user ? user->message() : QString::fromUtf8(e.what()));
        if (done)
            done(false);
        return nullptr;
    }
    struct Restore {
        BackupManager::Restored restored;
        StoreChanges changes;
        ImportSummary summary;
        std::atomic<bool> committed{false};
    };
    auto restore = std::make_shared<Restore>();
    const QString storePath = ctx.container() ? ctx.container()->path() : QString();
    JobProgressDialog *dialog = progressDialog(presenting, tr("Restoring backup…"));
    dialog->start(
        [restore, path, storePath](JobControl &control) {
            control.checkpoint(0);
            // The archive lives and goes here, on the worker: at 200,000
            // records it takes a tenth of a second to free. The window reads
            // what it needs of it.
            const DulvoBackupEnvelope envelope = BackupManager::readArchiveFile(path);
            control.checkpoint(0.3);
            restore->summary =
                BackupManager::mergeIntoStore(envelope, storePath, restore->changes, checkpoints(control, 0.3, 1));
            restore->restored = BackupManager::Restored::of(envelope);
            restore->committed = true;
        },
        [presenting = QPointer<QWidget>(presenting), context = QPointer<ModelContext>(&ctx), &settings, restore,
         done](BackgroundJob &job) {
            // Stored, even when a cancel came too late to stop it.
            if (!restore->committed || !context) {
                if (job.outcome() == BackgroundJob::Outcome::failed)
                    alert(presenting, QMessageBox::Warning, tr("Restore failed"), job.errorMessage());
                if (done)
                    done(false);
                return;
            }
            try {
                BackupManager::finishRestore(restore->restored, *context, restore->changes, settings,
                                             restore->summary);
            } catch (const UserError &e) {
                alert(presenting, QMessageBox::Warning, tr("Restore failed"), e.message());
                if (done)
                    done(false);
                return;
            }
            alert(presenting, QMessageBox::Information, tr("Backup restored"), restore->summary.text());
            if (done)
                done(true);
        });
    return dialog;
}

} // namespace dulvo::BackupController
