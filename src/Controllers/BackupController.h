#pragma once

// File > Export Backup… and Import Backup…: the save and open panels, the work
// off the GUI thread behind a progress dialog, and the alerts that report.
//
// Export: "Save DULVO Backup" proposes BackupManager::defaultFilename(); the
// archive, with the garages book, is written once the user confirmed, then
// the file is revealed.
// A failure shows "Backup failed". Restore: "Restore DULVO Backup" picks a
// JSON file; success shows "Backup restored" with the summary, a failure
// "Restore failed". Cancelling a panel does nothing. Alerts are window-modal
// on the presenting window when there is one, application-modal otherwise.

#include <QString>

class QWidget;

namespace dulvo {

class AppSettings;
class ModelContainer;
class ModelContext;

namespace BackupController {

// Nothing happens without a container.
void exportWithPanel(ModelContainer *container, const AppSettings &settings, QWidget *presenting);
void importWithPanel(ModelContainer *container, AppSettings &settings, QWidget *presenting);

// What follows the panels. Each returns whether it succeeded; a failure has
// been shown in its alert.
bool exportTo(ModelContext &ctx, const AppSettings &settings, const QString &path, QWidget *presenting);
bool restoreFrom(ModelContext &ctx, const QString &path, QWidget *presenting, AppSettings &settings);

} // namespace BackupController
} // namespace dulvo
