#pragma once

// The main window's content once the store exists: the sidebar column and the
// detail column side by side, the companion status strip under the detail
// column, the error alert and the settings sheet. The companion sync is the
// session's (CompanionSyncController); the window only shows its status and
// offers the re-sync.
//
// The pages come from the composition root (Views/Pages.h) as Parts:
// `sidebar` makes the sidebar column (the vehicle list, bound to AppState's
// selectedVehicleID), `detail` makes the detail column once and keeps it in
// step with resolvedVehicleChanged(). Without them the sidebar is an empty
// column and the detail column shows its empty state.

#include "Models/RecordTypes.h"
#include "Services/Sync/CompanionSyncService.h"
#include "Views/SettingsView.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSplitter;
class QStackedWidget;

namespace dulvo {

class AppSettings;
class AppState;
class CompanionFooter;
class CompanionSyncController;
class CompanionSyncService;
class ErrorReporter;
class ModelContainer;
class ModelContext;
class UpdateController;

// The selection to keep after the vehicles changed: the current one while it
// still exists, else the first vehicle, else none.
std::optional<QUuid> repairedSelection(const std::vector<QUuid> &vehicleIDs,
                                       const std::optional<QUuid> &current);
// The vehicle the detail column shows: the selected one when it exists,
// otherwise the first; none only without vehicles.
std::optional<QUuid> resolvedSelection(const std::vector<QUuid> &vehicleIDs,
                                       const std::optional<QUuid> &current);

class ContentView : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        std::function<QWidget *(ContentView &)> sidebar;
        std::function<QWidget *(ContentView &)> detail;
    };
    // Without `companionSync` the window has no companion sync (no footer, no
    // re-sync button, no companions in Settings).
    ContentView(ModelContainer &container, AppState &appState, AppSettings &settings,
                ErrorReporter &errors, UpdateController *updates,
                CompanionSyncController *companionSync, const Parts &parts = {},
                QWidget *parent = nullptr);
    ~ContentView() override;

    ModelContainer &container() const { return m_container; }
    ModelContext &context() const;
    AppState &appState() const { return m_appState; }
    AppSettings &settings() const { return m_settings; }
    ErrorReporter &errorReporter() const { return m_errors; }
    UpdateController *updateController() const { return m_updates; }

    // All vehicles, newest purchase first (the store's order between equal dates).
    const std::vector<Vehicle *> &vehicles() const { return m_vehicles; }
    Vehicle *resolvedSelectedVehicle() const;
    void repairVehicleSelection();


    // The companion sync service's state and last import summary.
    void setCompanionStatus(const CompanionSyncStatus &status, const QString &lastImportSummary,
                            const QString &discoveryProblem = QString());
    CompanionSyncStatus companionSyncStatus() const { return m_syncStatus; }
    CompanionSyncService *syncService() const;
    // The re-sync button's action.
    void requestCompanionResync();

    // The width of the vehicle sidebar, as the splitter beside it sets it.
    int sidebarWidth() const;
    void setSidebarWidth(int width);

    // What the window shows, for tests.
    QWidget *sidebar() const { return m_sidebar; }
    QWidget *detail() const { return m_detail; }
    bool showsEmptyDetail() const;
    CompanionFooter *companionFooter() const { return m_footer; }
    SettingsView *settingsSheet() const { return m_settingsSheet; }
    QMessageBox *errorAlert() const { return m_alert; }

signals:
    void vehiclesChanged();
    void resolvedVehicleChanged(dulvo::Vehicle *vehicle);
    void companionStatusChanged(const dulvo::CompanionSyncStatus &status);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeEmptyDetail();
    void refreshVehicles();
    void updateResolved();
    void showingSettingsChanged(bool showing);
    void presentSettings();
    void errorReportChanged();
    void syncStatusChanged();

    ModelContainer &m_container;
    AppState &m_appState;
    AppSettings &m_settings;
    ErrorReporter &m_errors;
    UpdateController *m_updates;
    CompanionSyncController *m_companionSync;

    std::vector<Vehicle *> m_vehicles;
    std::vector<QUuid> m_vehicleIDs;
    Vehicle *m_resolved = nullptr;
    CompanionSyncStatus m_syncStatus;
    QString m_lastImportSummary;
    bool m_onScreen = false;

    QSplitter *m_split = nullptr;
    QWidget *m_sidebar = nullptr;
    QWidget *m_detail = nullptr;
    QStackedWidget *m_detailStack = nullptr;
    QWidget *m_emptyDetail = nullptr;
    CompanionFooter *m_footer = nullptr;
    QPointer<SettingsView> m_settingsSheet;
    QPointer<QMessageBox> m_alert;
};

} // namespace dulvo
