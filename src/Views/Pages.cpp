/*
 * Fills a ContentView::Parts with two factories, one for the sidebar and one for the detail
 * column. Nothing is built here: each factory runs when it is called with a ContentView and takes
 * its services from that object. The detail factory registers a maker for each tab, hands over the
 * current vehicle and sync state, then connects signals so that later changes follow. Vehicle and
 * sync status flow from the ContentView to the detail view, while a resync request flows back.
 */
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
        auto *detail = new VehicleDetailView(content.context(), content.appState(), &content);
        // Section pages, one per area, each made when first needed.
        ContentView *owner = &content;
        // The makers keep only the ContentView pointer and read its services when a page is made,
        // so the ContentView has to outlive them.
        detail->setTabPageMaker(DetailTab::dashboard, [owner] {
            return new DashboardView(owner->context(), owner->settings().defaults());
        });
        detail->setTabPageMaker(DetailTab::maintenance, [owner] {
            return new MaintenanceLogTab(owner->context(), owner->settings(), owner->errorReporter());
        });
        detail->setTabPageMaker(DetailTab::diagnostics,
                                [owner] { return new DiagnosticsView(owner->context(), owner->errorReporter()); });
        detail->setTabPageMaker(DetailTab::fuel, [owner] {
            return new FuelLogTab(owner->context(), owner->settings(), owner->errorReporter());
        });
        detail->setTabPageMaker(DetailTab::compliance, [owner] {
            return new ComplianceView(owner->context(), owner->settings(), owner->errorReporter(),
                                      NotificationCenter::shared());
        });
        detail->setTabPageMaker(DetailTab::health, [owner] { return new HealthScoreView(owner->context()); });
        detail->setTabPageMaker(DetailTab::inventory, [owner] {
            return new InventoryView(owner->context(), owner->errorReporter(), owner->settings().defaults());
        });
        // The planning tab switches between the shopping list and the to-do list;
        // it is handed the shopping list from here.
        detail->setTabPageMaker(DetailTab::planning, [owner] {
            // The inner factory goes on to PlanningView, which calls it each time the shopping
            // list is shown again, so it too must stay callable long after this maker has
            // returned.
            return new PlanningView(owner->context(), owner->errorReporter(), owner->settings().defaults(),
                                    owner->appState(), [owner](QWidget *parent) -> VehicleTabPage * {
                                        return new ShoppingListView(owner->context(), owner->errorReporter(),
                                                                    owner->settings().defaults(), parent);
                                    });
        });
        // The signals connected below report later changes only, so the present vehicle and status
        // are handed over once by hand. Without that the view would wait for the next change.
        detail->setVehicle(content.resolvedSelectedVehicle());
        detail->setCompanionSyncStatus(content.companionSyncStatus());
        QObject::connect(&content, &ContentView::resolvedVehicleChanged, detail,
                         &VehicleDetailView::setVehicle);
        QObject::connect(&content, &ContentView::companionStatusChanged, detail,
                         &VehicleDetailView::setCompanionSyncStatus);
        // Availability is a yes or no taken from whether a sync service exists at this moment; no
        // connection here updates it afterwards.
        detail->setCompanionSyncAvailable(content.syncService() != nullptr);
        QObject::connect(detail, &VehicleDetailView::companionResyncRequested, &content,
                         &ContentView::requestCompanionResync);
        return detail;
    };
    return parts;
}

} // namespace dulvo
