#include "Views/Dashboard/DashboardWidgets.h"

#include "Views/Dashboard/AppointmentsCard.h"
#include "Views/Dashboard/CategoryCard.h"
#include "Views/Dashboard/SpendingCards.h"

namespace dulvo {

namespace {

// A card whose content has not been built yet: its frame and title only.
class PendingContent : public DashboardCardContent {
public:
    using DashboardCardContent::DashboardCardContent;
    void showContent(const DashboardContent &, const Vehicle &) override {}
};

} // namespace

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
    case DashboardWidget::upcoming:
    case DashboardWidget::diagnostics:
    case DashboardWidget::inventory:
        break;
    }
    return new PendingContent(parent);
}

DashboardCardContent *createSpendingHeaderContent(QWidget *parent) { return new SpendingHeaderContent(parent); }

DashboardCardContent *createRecentActivityContent(QWidget *parent) { return new PendingContent(parent); }

} // namespace dulvo
