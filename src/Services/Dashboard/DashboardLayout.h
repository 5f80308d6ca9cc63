#pragma once

// The dashboard's arrangement: the eight widgets, the three two-column
// layouts that place them, each widget's card title, symbol and minimum
// height, and the one preference that remembers the chosen layout for every
// vehicle ("dashboardSectionLayout").

#include "Models/Enums.h"

#include <QString>

#include <array>

namespace dulvo {

class DefaultsStore;

enum class DashboardWidget { health, snapshot, maintenanceCategories, upcoming, appointments, diagnostics, inventory, fuel };
template <> struct EnumTraits<DashboardWidget> {
    static constexpr std::array<const char *, 8> raw{"health",       "snapshot",    "maintenanceCategories",
                                                     "upcoming",     "appointments", "diagnostics",
                                                     "inventory",    "fuel"};
};

enum class DashboardSectionLayout { balanced, maintenance, diagnostics };
template <> struct EnumTraits<DashboardSectionLayout> {
    static constexpr std::array<const char *, 3> raw{"balanced", "maintenance", "diagnostics"};
};

// The two columns of a layout, top to bottom; together they hold each widget once.
struct DashboardColumns {
    std::array<DashboardWidget, 4> left;
    std::array<DashboardWidget, 4> right;
};
DashboardColumns columns(DashboardSectionLayout layout);

// "Balanced", "Maintenance focus", "Diagnostics focus".
QString menuTitle(DashboardSectionLayout layout);
// The layout's own menu symbol (the current layout shows "checkmark" instead).
QString menuIcon(DashboardSectionLayout layout);

// How a widget's card is framed on the page.
struct DashboardWidgetCard {
    QString title;
    QString icon;
    int minimumHeight = 0; // points
};
DashboardWidgetCard widgetCard(DashboardWidget widget);

// The preference key; one value for all vehicles.
inline const QString kDashboardSectionLayoutKey = QStringLiteral("dashboardSectionLayout");

// The stored text read as a layout: balanced when the key is missing, holds
// another type, or any text that is no layout. The stored value is left as is.
DashboardSectionLayout storedDashboardLayout(const DefaultsStore &defaults);
// Writes the layout's raw value (also when it is already the stored one).
// False when the preferences file could not be written.
bool storeDashboardLayout(DefaultsStore &defaults, DashboardSectionLayout layout);

} // namespace dulvo
