#pragma once

// Which content each dashboard card gets: one entry per widget kind, plus
// the spending header above the columns and the recent activity below them.

#include "Services/Dashboard/DashboardLayout.h"

class QWidget;

namespace dulvo {

class DashboardCardContent;

DashboardCardContent *createWidgetContent(DashboardWidget widget, QWidget *parent = nullptr);
DashboardCardContent *createSpendingHeaderContent(QWidget *parent = nullptr);
DashboardCardContent *createRecentActivityContent(QWidget *parent = nullptr);

} // namespace dulvo
