#include "Views/Pages.h"

#include "Platform/NotificationCenter.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Compliance/ComplianceView.h"
#include "Views/Dashboard/DashboardView.h"
#include "Views/Diagnostics/DiagnosticsView.h"
#include "Views/Fuel/FuelLogTab.h"
#include "Views/Health/HealthScoreView.h"
#include "Views/Inventory/InventoryView.h"
#include "Views/Maintenance/MaintenanceLogTab.h"
#include "Views/Planning/PlanningView.h"
#include "Views/Planning/ShoppingListView.h"
#include "Views/Vehicles/VehicleDetailView.h"
#include "Views/Vehicles/VehicleListView.h"

namespace dulvo {

ContentView::Parts mainWindowPages()
{
    ContentView::Parts parts;
    parts.sidebar = [](ContentView &content) -> QWidget * {
        return new VehicleListView(content.context(), content.settings(), content.appState(),
                                   content.errorReporter());
    };
    parts.detail = [](ContentView &content) -> QWidget * {
        auto *detail = new VehicleDetailView(content.context(), content.appState());
        // Section pages, one per area.
        detail->setTabPage(DetailTab::dashboard,
                           new DashboardView(content.context(), content.settings().defaults()));
        detail->setTabPage(DetailTab::maintenance,
                           new MaintenanceLogTab(content.context(), content.settings(),
                                                 content.errorReporter()));
        detail->setTabPage(DetailTab::diagnostics, new DiagnosticsView(content.context(), content.errorReporter()));
        detail->setTabPage(DetailTab::fuel,
                           new FuelLogTab(content.context(), content.settings(), content.errorReporter()));
        detail->setTabPage(DetailTab::compliance,
                           new ComplianceView(content.context(), content.settings(),
                                              content.errorReporter(), NotificationCenter::shared()));
        detail->setTabPage(DetailTab::health, new HealthScoreView(content.context()));
        detail->setTabPage(DetailTab::inventory, new InventoryView(content.context(), content.errorReporter(),
                                                                   content.settings().defaults()));
        // The planning tab switches between the shopping list and the to-do list;
        // it is handed the shopping list from here.
        ContentView *owner = &content;
        detail->setTabPage(DetailTab::planning,
                           new PlanningView(content.context(), content.errorReporter(), content.settings().defaults(),
                                            content.appState(), [owner](QWidget *parent) -> VehicleTabPage * {
                                                return new ShoppingListView(owner->context(), owner->errorReporter(),
                                                                            owner->settings().defaults(), parent);
                                            }));
        detail->setVehicle(content.resolvedSelectedVehicle());
        detail->setCompanionSyncStatus(content.companionStatus());
        QObject::connect(&content, &ContentView::resolvedVehicleChanged, detail,
                         &VehicleDetailView::setVehicle);
        QObject::connect(&content, &ContentView::companionStatusChanged, detail,
                         &VehicleDetailView::setCompanionSyncStatus);
        detail->setCompanionSyncAvailable(content.syncService() != nullptr);
        QObject::connect(detail, &VehicleDetailView::companionResyncRequested, &content,
                         &ContentView::requestCompanionResync);
        return detail;
    };
    return parts;
}

} // namespace dulvo
