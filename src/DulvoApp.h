#pragma once

// The application object.
//
// DulvoApp is the composition root. It makes the AppSession (preferences,
// navigation state, error reporter, update controller and, once open, the
// store, the companion sync), the desktop notification centre, the splash
// controller (which only shows how the opening goes), the main window with
// its menus and pages (Views/Pages.h), the companion admission questions,
// and the start-up task, which it starts once the window is up and the store
// is open (and which starts the companion sync). `main` (src/main.cpp) makes
// one; the start-up benchmark makes one the same way.

#include "Controllers/MenuCommands.h"

#include <functional>
#include <memory>

class QApplication;

namespace dulvo {

class AppSession;
class CompanionAdmissionPrompt;
class DesktopNotificationCenter;
class MainWindow;
class MenuCommands;
class SplashController;
class StartupTask;
class StoreProblemController;
class UpdatePrompt;

// What the menus' entries do in the app: About, Check for Updates…, Quit
// (asked of `window`, which asks about long work first), the vehicle report,
// the backup's export and import (over the window in front) and the garages.
MenuCommands::Hooks appMenuHooks(AppSession &session, MainWindow &window);

class DulvoApp {
public:
    // Names, icon, style and palette of the application, before anything is shown.
    static void configure(QApplication &app);

    DulvoApp();
    ~DulvoApp();

    void launch();
    void bringToFront();
    // Runs as the app begins to end by its Quit or a close of the window:
    // when the user chose to stop the work that runs, before it has stopped,
    // or with the quit itself when nothing was asked.
    void setEnding(std::function<void()> ending) { m_ending = std::move(ending); }

    AppSession &session() const { return *m_session; }
    MainWindow &window() const { return *m_window; }
    StartupTask &startupTask() const { return *m_startup; }

private:
    std::unique_ptr<AppSession> m_session;
    std::unique_ptr<DesktopNotificationCenter> m_notifications; // reminders, delivered once start-up has synced them
    std::unique_ptr<SplashController> m_splash;
    std::unique_ptr<StartupTask> m_startup;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<MenuCommands> m_menus;
    std::unique_ptr<StoreProblemController> m_storeProblem;
    std::unique_ptr<UpdatePrompt> m_updatePrompt;
    std::unique_ptr<CompanionAdmissionPrompt> m_admissionPrompt;
    std::function<void()> m_ending;
};

} // namespace dulvo
