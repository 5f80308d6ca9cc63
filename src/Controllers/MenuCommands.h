#pragma once

// The menu bar of the main window: File (New Record, New Vehicle…, Export
// Vehicle Report…, Export Backup…, Import Backup…, Garages…, Quit), Edit
// (Settings…), View (the nine detail sections,
// Ctrl+1 … Ctrl+9, the current one checked) and Help (Check for Updates…,
// About DULVO), every entry with a keyboard mnemonic. Most commands only change AppState, which the main
// window's views follow; the rest call the hooks they are given.
//
// Commands that need the store are bound with bindToStore(): disabled until
// the session has the store open, and for good when it never does.

#include "Services/Settings/DetailTab.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class QAction;
class QMenu;
class QMenuBar;

namespace dulvo {

class AppState;
class AppSession;

class MenuCommands : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> about;           // "About DULVO"
        std::function<void()> checkForUpdates; // "Check for Updates…"
        std::function<void()> quit;            // "Quit" (Ctrl+Q in any of the app's windows)
        std::function<void()> exportVehicleReport; // "Export Vehicle Report…"
        std::function<void()> exportBackup;        // "Export Backup…"
        std::function<void()> importBackup;        // "Import Backup…"
        std::function<void()> garages;             // "Garages…"
    };

    MenuCommands(QMenuBar &menuBar, AppSession &session, Hooks hooks, QObject *parent = nullptr);

    QMenu *fileMenu() const { return m_file; }
    QMenu *editMenu() const { return m_edit; }
    QMenu *viewMenu() const { return m_view; }
    QMenu *helpMenu() const { return m_help; }

    QAction *newRecordAction() const { return m_newRecord; }
    QAction *newVehicleAction() const { return m_newVehicle; }
    QAction *exportVehicleReportAction() const { return m_exportReport; }
    QAction *exportBackupAction() const { return m_exportBackup; }
    QAction *importBackupAction() const { return m_importBackup; }
    QAction *garagesAction() const { return m_garages; }
    QAction *settingsAction() const { return m_settings; }
    QAction *aboutAction() const { return m_about; }
    QAction *checkForUpdatesAction() const { return m_checkForUpdates; }
    QAction *quitAction() const { return m_quit; }
    QAction *tabAction(DetailTab tab) const;

    // Keeps `action` disabled while no store exists.
    void bindToStore(QAction *action);

private:
    void storeReady();
    QAction *addHooked(QMenu *menu, const QString &text, const std::function<void()> &hook);

    AppState &m_appState;
    AppSession &m_session;
    Hooks m_hooks;
    QMenu *m_file = nullptr;
    QMenu *m_edit = nullptr;
    QMenu *m_view = nullptr;
    QMenu *m_help = nullptr;
    QAction *m_newRecord = nullptr;
    QAction *m_newVehicle = nullptr;
    QAction *m_exportReport = nullptr;
    QAction *m_exportBackup = nullptr;
    QAction *m_importBackup = nullptr;
    QAction *m_garages = nullptr;
    QAction *m_settings = nullptr;
    QAction *m_about = nullptr;
    QAction *m_checkForUpdates = nullptr;
    QAction *m_quit = nullptr;
    std::map<DetailTab, QAction *> m_tabActions;
    QList<QPointer<QAction>> m_storeActions;
};

} // namespace dulvo
