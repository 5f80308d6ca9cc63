#pragma once

// What lives as long as the process: the preferences, the navigation state,
// the error reporter, the update controller, the companion sync (when the
// application object sets one) and, once it is open, the store (the
// ModelContainer and its one main context). The application object makes
// one session; windows, views and the start-up task borrow from it. The
// splash only shows how far the opening got.
//
// The store is opened off the GUI thread (openStore() on a worker) and handed
// to the session with adoptStore() on the GUI thread; from then on it stays
// until the process ends.

#include "Models/ModelContext.h"

#include <QObject>
#include <QString>

#include <memory>

class QThread;

namespace dulvo {

class AppSettings;
class AppState;
class CompanionSyncController;
class DefaultsStore;
class ErrorReporter;
class UpdateController;

class AppSession : public QObject {
    Q_OBJECT
public:
    // `defaults`: the preferences (DefaultsStore::standard() in the app).
    explicit AppSession(DefaultsStore &defaults, QObject *parent = nullptr);
    ~AppSession() override;

    DefaultsStore &defaults() const { return m_defaults; }
    AppSettings &settings() const { return *m_settings; }
    AppState &appState() const { return *m_appState; }
    ErrorReporter &errors() const { return *m_errors; }
    UpdateController &updates() const { return *m_updates; }
    // The companion sync, started by the start-up step "start companion
    // sync"; none unless the application object sets one.
    CompanionSyncController *companionSync() const { return m_companionSync.get(); }
    void setCompanionSync(std::unique_ptr<CompanionSyncController> sync);

    // Nothing until the store is open.
    ModelContainer *container() const { return m_container.get(); }
    ModelContext *context() const { return m_container ? &m_container->mainContext() : nullptr; }

    // Takes the opened store; ignored once one is adopted. Emits storeReady.
    void adoptStore(std::unique_ptr<ModelContainer> container);

    // Opens the store at `path` on the calling thread (a worker) and moves its
    // context to `contextThread` (the GUI thread), where every later use
    // happens. Throws StoreError.
    static std::unique_ptr<ModelContainer> openStore(const QString &path, QThread *contextThread);

signals:
    void storeReady(dulvo::ModelContainer *container);

private:
    DefaultsStore &m_defaults;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<ErrorReporter> m_errors;
    std::unique_ptr<UpdateController> m_updates;
    std::unique_ptr<ModelContainer> m_container;
    // After the store: it merges into the store's context, so it goes first.
    std::unique_ptr<CompanionSyncController> m_companionSync;
};

} // namespace dulvo
