/*
 * Creates the settings, navigation state, error reporter and update controller up front and leaves
 * the store and the companion sync null until they are handed in. openStore() does the slow
 * opening on a worker, and adoptStore() then takes ownership and announces it. Until then
 * context() gives null.
 */
#include "Services/Session/AppSession.h"

#include "Platform/DefaultsStore.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/AppState.h"
#include "Services/Settings/UpdateController.h"
#include "Services/Sync/CompanionSyncController.h"

#include <QThread>

namespace dulvo {

AppSession::AppSession(DefaultsStore &defaults, QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_settings(std::make_unique<AppSettings>(defaults)),
      m_appState(std::make_unique<AppState>(defaults)),
      m_errors(std::make_unique<ErrorReporter>()),
      m_updates(std::make_unique<UpdateController>())
{
}

// Defined here because the owned types are only forward-declared in the header, and unique_ptr
// needs them complete to delete them.
AppSession::~AppSession() = default;

void AppSession::setCompanionSync(std::unique_ptr<CompanionSyncController> sync)
{
    m_companionSync = std::move(sync);
}

void AppSession::adoptStore(std::unique_ptr<ModelContainer> container)
{
    // The first store wins: a later container is dropped without a signal, so pointers already
    // borrowed stay valid.
    if (m_container || !container)
        return;
    // Stored before the signal, so that slots calling container() or context() already find it.
    m_container = std::move(container);
    emit storeReady(m_container.get());
}

std::unique_ptr<ModelContainer> AppSession::openStore(const QString &path, QThread *contextThread)
{
    std::unique_ptr<ModelContainer> container = ModelContainer::open(path);
    // A QObject can only be pushed to another thread from its own.
    if (container && contextThread && container->mainContext().thread() != contextThread)
        container->mainContext().moveToThread(contextThread);
    return container;
}

} // namespace dulvo
