#pragma once

// Navigation state shared by the main window's views and the menu commands:
// the selected vehicle, the visible detail section, the planning section's
// list, the New Record counter and the settings-sheet flag. It lives in
// memory only; just the first selected section comes from the stored
// start-up tab preference.

#include "Services/Settings/DetailTab.h"

#include <QObject>
#include <QUuid>

#include <optional>

namespace dulvo {

class DefaultsStore;

class AppState : public QObject {
    Q_OBJECT
public:
    // Starts on the start-up tab stored in DefaultsStore::standard().
    explicit AppState(QObject *parent = nullptr);
    // Starts on the start-up tab stored in `defaults` (read once, not kept).
    explicit AppState(const DefaultsStore &defaults, QObject *parent = nullptr);

    // The sidebar's selection; none at start.
    std::optional<QUuid> selectedVehicleID() const { return m_selectedVehicleID; }
    void setSelectedVehicleID(std::optional<QUuid> id);

    DetailTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(DetailTab tab);

    PlanningSubTab planningSubTab() const { return m_planningSubTab; }
    void setPlanningSubTab(PlanningSubTab tab);

    // Raised by one per New Record command; only its changes carry meaning.
    qint64 pendingAddToken() const { return m_pendingAddToken; }
    void setPendingAddToken(qint64 token);

    bool showingSettings() const { return m_showingSettings; }
    void setShowingSettings(bool showing);

    // The New Vehicle command: the sidebar opens the form for a new vehicle.
    void requestNewVehicle() { emit newVehicleRequested(); }

signals:
    // Each is emitted when an assignment changes the value.
    void selectedVehicleIDChanged(std::optional<QUuid> id);
    void selectedTabChanged(DetailTab tab);
    void planningSubTabChanged(PlanningSubTab tab);
    void pendingAddTokenChanged(qint64 token);
    void showingSettingsChanged(bool showing);
    void newVehicleRequested();

private:
    std::optional<QUuid> m_selectedVehicleID;
    DetailTab m_selectedTab = DetailTab::dashboard;
    PlanningSubTab m_planningSubTab = PlanningSubTab::shopping;
    qint64 m_pendingAddToken = 0;
    bool m_showingSettings = false;
};

} // namespace dulvo
