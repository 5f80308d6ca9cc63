#include "Controllers/BackupController.h"

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/FileReveal.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Common/StoreWriteConnection.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/FileDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include <functional>
#include <optional>

namespace dulvo::BackupController {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("BackupController", text); }

void alert(QWidget *presenting, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(presenting);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QCoreApplication::applicationName());
    box->setIcon(icon);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(text);
    // The informative label does not follow setTextFormat(): the error
    // texts quote file and record text, so they must never be markup.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box->addButton(QMessageBox::Ok);
    if (presenting) {
        box->setWindowModality(Qt::WindowModal);
        box->open();
    } else {
        box->exec();
    }
}

// A modal progress dialog over the window while the work runs.
std::unique_ptr<QProgressDialog> progressDialog(QWidget *presenting, const QString &label)
{
    auto dialog = std::make_unique<QProgressDialog>(label, QString(), 0, 0, presenting);
    dialog->setWindowTitle(QCoreApplication::applicationName());
    dialog->setWindowModality(presenting ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setCancelButton(nullptr);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    dialog->show();
    return dialog;
}

// Runs `work` on a thread of its own and keeps the event loop turning until
// it is done, so the windows repaint and the progress moves.
void runInBackground(const std::function<void()> &work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
}

// Progress from a worker, shown by queued calls on the GUI thread.
BackupManager::Progress progressFromWorker(QProgressDialog *progress)
{
    QPointer<QProgressDialog> dialog = progress;
    return [dialog](qint64 done, qint64 total) {
        QMetaObject::invokeMethod(
            dialog,
            [dialog, done, total] {
                if (dialog) {
                    dialog->setMaximum(int(std::min<qint64>(total, INT_MAX)));
                    dialog->setValue(int(std::min<qint64>(done, INT_MAX)));
                }
            },
            Qt::QueuedConnection);
    };
}

} // namespace

void exportWithPanel(ModelContainer *container, const AppSettings &settings, QWidget *presenting)
{
    if (!container)
        return;
    const QString path = QFileDialog::getSaveFileName(presenting, tr("Save DULVO Backup"),
                                                      FileDialogs::proposedPath(BackupManager::defaultFilename()),
                                                      tr("JSON (*.json)"));
    if (path.isEmpty())
        return;
    FileDialogs::remember(path);
    if (exportTo(container->mainContext(), settings, path, presenting))
        FileReveal::reveal(path);
}

void importWithPanel(ModelContainer *container, AppSettings &settings, QWidget *presenting)
{
    if (!container)
        return;
    const QString path = QFileDialog::getOpenFileName(presenting, tr("Restore DULVO Backup"),
                                                      FileDialogs::startFolder(), tr("JSON (*.json)"));
    if (path.isEmpty())
        return;
    FileDialogs::remember(path);
    restoreFrom(container->mainContext(), path, presenting, settings);
}

bool exportTo(ModelContext &ctx, const AppSettings &settings, const QString &path, QWidget *presenting)
{
    auto progress = progressDialog(presenting, tr("Exporting backup…"));
    // The time of confirmation; the records are read on the worker from the
    // store as last saved, so the window stays responsive.
    const QDateTime exportedAt = Clock::now();
    const QString version = BackupManager::appVersion();
    const QList<Garage> garages = settings.garages();
    const QString storePath = ctx.container() ? ctx.container()->path() : QString();
    const BackupManager::Progress report = progressFromWorker(progress.get());
    QString error;
    runInBackground([&] {
        try {
            BackupManager::exportStore(storePath, path, exportedAt, version, garages, report);
        } catch (const UserError &e) {
            error = e.message();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    });
    progress.reset();
    if (!error.isEmpty()) {
        alert(presenting, QMessageBox::Warning, tr("Backup failed"), error);
        return false;
    }
    return true;
}

bool restoreFrom(ModelContext &ctx, const QString &path, QWidget *presenting, AppSettings &settings)
{
    auto progress = progressDialog(presenting, tr("Restoring backup…"));
    const BackupManager::Progress report = progressFromWorker(progress.get());
    const QString storePath = ctx.container() ? ctx.container()->path() : QString();
    std::optional<DulvoBackupEnvelope> envelope;
    StoreChanges changes;
    ImportSummary summary;
    QString error;
    auto attempt = [&error](const std::function<void()> &step) {
        try {
            step();
        } catch (const UserError &e) {
            error = e.message();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        return error.isEmpty();
    };
    // The file is read, decoded and merged into the store on a worker, through
    // a connection of its own; the window's context then takes in what the
    // merge saved, and the screens refresh on its change signal.
    if (attempt([&] { BackupManager::prepareRestore(ctx); })) {
        runInBackground([&] {
            attempt([&] {
                envelope = BackupManager::readArchiveFile(path);
                summary = BackupManager::mergeIntoStore(*envelope, storePath, changes, report);
            });
        });
    }
    if (error.isEmpty())
        attempt([&] { BackupManager::finishRestore(*envelope, ctx, changes, settings, summary); });
    progress.reset();
    if (!error.isEmpty()) {
        alert(presenting, QMessageBox::Warning, tr("Restore failed"), error);
        return false;
    }
    alert(presenting, QMessageBox::Information, tr("Backup restored"), summary.text());
    return true;
}

} // namespace dulvo::BackupController
