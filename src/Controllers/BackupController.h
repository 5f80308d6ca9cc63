#pragma once

// File > Export Backup… and Import Backup…: the save and open panels, the work
// off the GUI thread under a JobProgressDialog (Cancel stops it until the file
// or the store is committed, and then nothing was written or stored), and the
// alerts that report.
//
// Export: "Save DULVO Backup" proposes BackupManager::defaultFilename(); the
// archive, with the garages book, is written once the user confirmed, then
// the file is revealed.
// A failure shows "Backup failed". Restore: "Restore DULVO Backup" picks a
// JSON file; success shows "Backup restored" with the summary, a failure
// "Restore failed". Cancelling a panel does nothing. Alerts are window-modal
// on the presenting window when there is one, application-modal otherwise.

#include <QString>

#include <functional>

class QWidget;

namespace dulvo {

class AppSettings;
class JobProgressDialog;
class ModelContainer;
class ModelContext;

namespace BackupController {

// Nothing happens without a container.
void exportWithPanel(ModelContainer *container, const AppSettings &settings, QWidget *presenting);
void importWithPanel(ModelContainer *container, AppSettings &settings, QWidget *presenting);

// What follows the panels: starts the work and returns its dialog (which goes
// by itself when the work ends), or nullptr when it failed before it could
// start. `done` then runs on the GUI thread with whether it succeeded; a
// failure has been shown in its alert by then, a cancel shows none.
using Done = std::function<void(bool succeeded)>;
JobProgressDialog *exportTo(ModelContext &ctx, const AppSettings &settings, const QString &path, QWidget *presenting,
                            Done done = {});
JobProgressDialog *restoreFrom(ModelContext &ctx, const QString &path, QWidget *presenting, AppSettings &settings,
                               Done done = {});
// exportTo() as Export Backup… runs it: once written, an alert "Backup saved"
// says where, and the file is revealed.
JobProgressDialog *exportAndShow(ModelContext &ctx, const AppSettings &settings, const QString &path,
                                 QWidget *presenting, Done done = {});

} // namespace BackupController
} // namespace dulvo
