// The application object (see DulvoApp.h).

#include "DulvoApp.h"

#include "Controllers/AboutWindowController.h"
#include "Controllers/BackupController.h"
#include "Controllers/CompanionAdmissionPrompt.h"
#include "Controllers/GaragesWindowController.h"
#include "Controllers/MenuCommands.h"
#include "Controllers/SplashController.h"
#include "Controllers/StoreProblemController.h"
#include "Controllers/UpdatePrompt.h"
#include "Controllers/VehicleReportWindowController.h"
#include "Platform/DefaultsStore.h"
#include "Platform/DesktopNotificationCenter.h"
#include "Platform/IconProvider.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Session/AppSession.h"
#include "Services/Session/StartupTask.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/UpdateController.h"
#include "Platform/DeferredPeerTransport.h"
#include "Services/Sync/CompanionSyncController.h"
#include "Services/Sync/CompanionSyncService.h"
#include "Views/Components/Behaviours/SelectAllOnFocus.h"
#include "Views/Components/Behaviours/WheelGuard.h"
#include "Views/CompanionFooter.h"
#include "Views/ContentView.h"
#include "Views/MainWindow.h"
#include "Views/Style/Style.h"
#include "Views/Pages.h"
#include "Views/PreferencesNotice.h"
#include "Views/ShellResources.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <memory>

namespace dulvo {

namespace {

// What the panels and the work's dialogs open over: the window in front, else the main window.
QWidget *presenting(QWidget *main)
{
    QWidget *active = QApplication::activeWindow();
    return active ? active : main;
}

} // namespace

MenuCommands::Hooks appMenuHooks(AppSession &session, MainWindow &window)
{
    MenuCommands::Hooks hooks;
    AppSession *s = &session;
    MainWindow *w = &window;
    hooks.about = [s] { AboutWindowController::shared().show(s->container()); };
    hooks.checkForUpdates = [s] { s->updates().checkForUpdates(); };
    hooks.quit = [w] { w->requestQuit(); };
    VehicleReportWindowController::shared().setErrorReporter(&session.errors());
    hooks.exportVehicleReport = [s] { VehicleReportWindowController::shared().show(s->container()); };
    hooks.garages = [s] { GaragesWindowController::shared().show(s->settings()); };
    hooks.exportBackup = [s, w] { BackupController::exportWithPanel(s->container(), s->settings(), presenting(w)); };
    hooks.importBackup = [s, w] { BackupController::importWithPanel(s->container(), s->settings(), presenting(w)); };
    return hooks;
}

void DulvoApp::configure(QApplication &)
{
    QApplication::setApplicationName(QStringLiteral("Dulvo"));
    QApplication::setApplicationDisplayName(QStringLiteral("DULVO"));
    QApplication::setApplicationVersion(QStringLiteral(DULVO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("dulvo"));
    QApplication::setWindowIcon(appIcon());
    viewstyle::keepStandardIcons();
    // Selection, hint and link colours readable as text (WCAG AA).
    viewstyle::installAccessiblePalette();
}

DulvoApp::DulvoApp()
    : m_session(std::make_unique<AppSession>(DefaultsStore::standard())),
      m_notifications(std::make_unique<DesktopNotificationCenter>(DesktopNotificationCenter::defaultFilePath())),
      m_splash(std::make_unique<SplashController>()),
      m_startup(std::make_unique<StartupTask>(*m_session))
{
    // Read while the store opens; the sidebar and the tabs draw with it.
    IconProvider::preloadFont();
    NotificationCenter::setShared(m_notifications.get());
    SelectAllOnFocus::install();
    WheelGuard::install();
    // The companion link's TLS library and certificate are made ready on a
    // worker; the link itself is made when the sync starts.
    m_session->setCompanionSync(std::make_unique<CompanionSyncController>(
        std::make_unique<CompanionSyncService>(makeDeferredCompanionTransport()), &m_session->errors()));
    m_splash->sequence().setStoreHandover([this](std::unique_ptr<ModelContainer> store) {
        m_session->adoptStore(std::move(store));
    });

    m_window = std::make_unique<MainWindow>(m_session->appState(), m_session->settings(),
                                            m_session->errors(), &m_session->updates(),
                                            m_session->companionSync());
    const auto quit = [] { QApplication::closeAllWindows(); QApplication::quit(); };
    // Long work still running is asked about first, as when the window is closed.
    m_window->setQuit(quit, [this] {
        if (m_ending)
            m_ending();
    });
    m_menus = std::make_unique<MenuCommands>(*m_window->menuBar(), *m_session, appMenuHooks(*m_session, *m_window));

    // A store that cannot be opened: the window says why and offers Retry,
    // Open Folder and Quit, never an empty window.
    m_storeProblem = std::make_unique<StoreProblemController>(
        m_splash->sequence(), m_splash->state(), *m_window, ModelContainer::defaultStorePath(), quit);
    m_updatePrompt = std::make_unique<UpdatePrompt>(m_session->updates(), [this] { return presenting(m_window.get()); });
    // A companion asking to join waits in the window's companion footer.
    m_admissionPrompt = std::make_unique<CompanionAdmissionPrompt>(
        *m_session->companionSync(), [this]() -> CompanionFooter * {
            ContentView *content = m_window->contentView();
            return content ? content->companionFooter() : nullptr;
        });

    // A preference that could not be written is reported like any failed action.
    QObject::connect(&m_session->defaults(), &DefaultsStore::writeFailed, m_window.get(),
                     [this](const QString &reason) {
                         m_session->errors().report(QObject::tr("save preferences"), reason);
                     });

    QObject::connect(m_session.get(), &AppSession::storeReady, m_window.get(),
                     [this](ModelContainer *container) {
                         m_window->showContent(*container, mainWindowPages());
                         AboutWindowController::shared().setContainer(container);
                         // The window is up and the store open: the start-up work runs now.
                         m_startup->start();
                     });
}

DulvoApp::~DulvoApp() = default;

void DulvoApp::launch()
{
    m_splash->applicationWillFinishLaunching();
    m_window->show();
    m_splash->applicationDidFinishLaunching();
    // Files that could not be read, told once: this start put them aside. The
    // reminders' file is read in the background; the notices wait for it.
    m_notifications->whenLoaded(m_window.get(), [this] {
        const QList<StartupNotice> notices = startupNotices(m_session->settings(), m_notifications->loadProblem());
        if (!notices.isEmpty())
            showStartupNotices(m_window.get(), notices);
    });
}

void DulvoApp::bringToFront()
{
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace dulvo

