/*
 * Keeps the navigation values and announces each change to them. A setter returns early when the
 * new value equals the stored one, so views that write back what they were just told do not signal
 * in circles. Otherwise it stores first and emits afterwards, which lets a slot that calls the
 * getter see the new value.
 */
#include "Services/Settings/AppState.h"

#include "Platform/DefaultsStore.h"
#include "Services/Settings/AppSettings.h"

namespace dulvo {

AppState::AppState(QObject *parent) : AppState(DefaultsStore::standard(), parent) {}

// The remaining fields start from their initialisers in the class.
AppState::AppState(const DefaultsStore &defaults, QObject *parent)
    : QObject(parent), m_selectedTab(AppSettings::storedStartupTab(defaults))
{
}

void AppState::setSelectedVehicleID(std::optional<QUuid> id)
{
    if (m_selectedVehicleID == id)
        return;
    m_selectedVehicleID = id;
    emit selectedVehicleIDChanged(id);
}

void AppState::setSelectedTab(DetailTab tab)
{
    if (m_selectedTab == tab)
        return;
    m_selectedTab = tab;
    emit selectedTabChanged(tab);
}

void AppState::setPlanningSubTab(PlanningSubTab tab)
{
    if (m_planningSubTab == tab)
        return;
    m_planningSubTab = tab;
    emit planningSubTabChanged(tab);
}

void AppState::setPendingAddToken(qint64 token)
{
    if (m_pendingAddToken == token)
        return;
    m_pendingAddToken = token;
    emit pendingAddTokenChanged(token);
}

void AppState::setShowingSettings(bool showing)
{
    if (m_showingSettings == showing)
        return;
    m_showingSettings = showing;
    emit showingSettingsChanged(showing);
}

} // namespace dulvo
