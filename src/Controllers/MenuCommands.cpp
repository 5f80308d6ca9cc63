/*
 * Fills the menu bar and turns each triggered action into a change of AppState or a call of a
 * hook. The constructor does all the wiring. Section actions go into a map, so that a change of
 * the selected tab can find the one to check, and store actions into a list that is enabled when
 * the session reports its store. The session and its AppState are held by reference and must
 * outlive this object.
 */
#include "Controllers/MenuCommands.h"

#include "Services/Session/AppSession.h"
#include "Services/Settings/AppState.h"
#include "Views/Components/Behaviours/Mnemonics.h"
#include "Views/DetailTabs.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace dulvo {

MenuCommands::MenuCommands(QMenuBar &menuBar, AppSession &session, Hooks hooks, QObject *parent)
    : QObject(parent), m_appState(session.appState()), m_session(session), m_hooks(std::move(hooks))
{
    m_file = menuBar.addMenu(tr("&File"));
    m_newRecord = m_file->addAction(tr("&New Record"));
    m_newRecord->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // Counting up gives each trigger a new value, say 3 and then 4, where setting a flag that is
    // already set would show no change.
    connect(m_newRecord, &QAction::triggered, this,
            [this] { m_appState.setPendingAddToken(m_appState.pendingAddToken() + 1); });
    m_newVehicle = m_file->addAction(tr("New &Vehicle…"));
    m_newVehicle->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    connect(m_newVehicle, &QAction::triggered, this, [this] { m_appState.requestNewVehicle(); });
    m_file->addSeparator();
    m_exportReport = addHooked(m_file, tr("Export Vehicle &Report…"), m_hooks.exportVehicleReport);
    m_exportReport->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    m_file->addSeparator();
    m_exportBackup = addHooked(m_file, tr("Export &Backup…"), m_hooks.exportBackup);
    m_importBackup = addHooked(m_file, tr("&Import Backup…"), m_hooks.importBackup);
    m_file->addSeparator();
    // The garages book, also before the store exists.
    m_garages = addHooked(m_file, tr("&Garages…"), m_hooks.garages);
    m_garages->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
    m_file->addSeparator();
    m_quit = addHooked(m_file, tr("&Quit"), m_hooks.quit);
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // From any of the app's windows, the progress of long work included.
    m_quit->setShortcutContext(Qt::ApplicationShortcut);
    // On macOS Qt uses the menu role to move the entry into the application menu, as with Settings
    // and About below.
    m_quit->setMenuRole(QAction::QuitRole);

    m_edit = menuBar.addMenu(tr("&Edit"));
    m_settings = m_edit->addAction(tr("&Settings…"));
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settings->setMenuRole(QAction::PreferencesRole);
    connect(m_settings, &QAction::triggered, this, [this] { m_appState.setShowingSettings(true); });

    m_view = menuBar.addMenu(tr("&View"));
    auto *sections = new QActionGroup(this);
    sections->setExclusive(true);
    // Qt's digit keys have consecutive codes, so key++ walks from Ctrl+1 to Ctrl+9 in menu order.
    // A tenth section would run past Key_9 into Key_Colon.
    int key = Qt::Key_1;
    for (DetailTab tab : detailTabMenuOrder()) {
        QAction *action = m_view->addAction(title(tab));
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(key++)));
        action->setCheckable(true);
        action->setChecked(tab == m_appState.selectedTab());
        sections->addAction(action);
        // triggered() comes from the user's choice and not from setChecked(), so checking an
        // action in the selectedTabChanged handler below does not set the tab again.
        connect(action, &QAction::triggered, this, [this, tab] { m_appState.setSelectedTab(tab); });
        m_tabActions[tab] = action;
    }
    addMnemonics(*m_view);

    m_help = menuBar.addMenu(tr("&Help"));
    m_checkForUpdates = addHooked(m_help, tr("Check for &Updates…"), m_hooks.checkForUpdates);
    m_help->addSeparator();
    m_about = addHooked(m_help, tr("&About DULVO"), m_hooks.about);
    m_about->setMenuRole(QAction::AboutRole);

    // The View menu checks the section on screen, however it was chosen.
    connect(&m_appState, &AppState::selectedTabChanged, this, [this](DetailTab tab) {
        // The group is exclusive, so checking this action unchecks the previous one.
        if (QAction *action = tabAction(tab))
            action->setChecked(true);
    });

    // These need the store: a new vehicle is saved into it, a report or a
    // backup read from it, a backup restored into it.
    for (QAction *action : {m_newVehicle, m_exportReport, m_exportBackup, m_importBackup})
        bindToStore(action);
    // bindToStore() has already enabled the actions if the store was open; this covers a store
    // that opens later.
    connect(&m_session, &AppSession::storeReady, this, &MenuCommands::storeReady);
}

QAction *MenuCommands::addHooked(QMenu *menu, const QString &text, const std::function<void()> &hook)
{
    QAction *action = menu->addAction(text);
    // The lambda keeps its own copy of the hook. An empty one leaves the entry enabled but without
    // effect, as calling an empty std::function would throw.
    connect(action, &QAction::triggered, this, [hook] {
        if (hook)
            hook();
    });
    return action;
}

QAction *MenuCommands::tabAction(DetailTab tab) const
{
    const auto it = m_tabActions.find(tab);
    return it == m_tabActions.end() ? nullptr : it->second;
}

void MenuCommands::bindToStore(QAction *action)
{
    if (!action)
        return;
    // An action bound after the store has opened is enabled at once, without waiting for a signal
    // that has already passed.
    action->setEnabled(m_session.container() != nullptr);
    m_storeActions.append(action);
}

void MenuCommands::storeReady()
{
    // The list holds guarded pointers, because a bound action may be deleted before the store
    // opens.
    for (const QPointer<QAction> &action : std::as_const(m_storeActions))
        if (action)
            action->setEnabled(true);
}

} // namespace dulvo
