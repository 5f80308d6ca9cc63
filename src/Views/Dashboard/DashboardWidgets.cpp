/*
 * Turns a dashboard widget kind into a newly made card content, so a caller works with the common
 * DashboardCardContent type and needs none of the concrete card headers. The parent goes straight
 * to the new object's constructor.
 */
#include "Views/Dashboard/DashboardWidgets.h"

#include "Views/Dashboard/AppointmentsCard.h"
#include "Views/Dashboard/CategoryCard.h"
#include "Views/Dashboard/DiagnosticsCard.h"
#include "Views/Dashboard/HealthCard.h"
#include "Views/Dashboard/InventoryCard.h"
#include "Views/Dashboard/RecentActivityCard.h"
#include "Views/Dashboard/SpendingCards.h"
#include "Views/Dashboard/UpcomingCard.h"

namespace dulvo {

DashboardCardContent *createWidgetContent(DashboardWidget widget, QWidget *parent)
{
    switch (widget) {
    case DashboardWidget::snapshot:
        return new FigureGridContent(FigureGridContent::Kind::snapshot, parent);
    case DashboardWidget::fuel:
        return new FigureGridContent(FigureGridContent::Kind::fuel, parent);
    case DashboardWidget::appointments:
        return new AppointmentsCard(parent);
    case DashboardWidget::maintenanceCategories:
        return new CategoryCard(parent);
    case DashboardWidget::health:
        return new HealthCard(parent);
    case DashboardWidget::upcoming:
        return new UpcomingCard(parent);
    case DashboardWidget::diagnostics:
        return new DiagnosticsCard(parent);
    // Inventory leaves the switch instead of returning, so the return below serves it and also a
    // value outside the enumerators. With no default label, a compiler that checks switches over
    // enums can point out a new enumerator missing here.
    case DashboardWidget::inventory:
        break;
    }
    return new InventoryCard(parent);
}

DashboardCardContent *createSpendingHeaderContent(QWidget *parent) { return new SpendingHeaderContent(parent); }

DashboardCardContent *createRecentActivityContent(QWidget *parent) { return new RecentActivityCard(parent); }

} // namespace dulvo
