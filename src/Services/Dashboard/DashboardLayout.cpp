/*
 * Maps the layout and widget enums to what the page needs: column order, menu title and symbol,
 * and card frame. The mappings are plain switches that keep no state; in the layout switches,
 * balanced shares the return after the switch with a value that matches no case. The last two
 * functions carry the chosen layout to and from the preferences as its raw text.
 */
#include "Services/Dashboard/DashboardLayout.h"

#include "Platform/DefaultsStore.h"

namespace dulvo {

using W = DashboardWidget;

DashboardColumns columns(DashboardSectionLayout layout)
{
    // When moving a widget, keep all eight across the two columns. The arrays fix four per column
    // but cannot catch a widget listed twice, which would push another off the page.
    switch (layout) {
    case DashboardSectionLayout::maintenance:
        return {{W::maintenanceCategories, W::appointments, W::inventory, W::fuel},
                {W::health, W::upcoming, W::diagnostics, W::snapshot}};
    case DashboardSectionLayout::diagnostics:
        return {{W::health, W::diagnostics, W::upcoming, W::appointments},
                {W::snapshot, W::maintenanceCategories, W::inventory, W::fuel}};
    case DashboardSectionLayout::balanced:
        break;
    }
    return {{W::snapshot, W::health, W::fuel, W::maintenanceCategories},
            {W::upcoming, W::appointments, W::diagnostics, W::inventory}};
}

QString menuTitle(DashboardSectionLayout layout)
{
    switch (layout) {
    case DashboardSectionLayout::maintenance:
        return QStringLiteral("Maintenance focus");
    case DashboardSectionLayout::diagnostics:
        return QStringLiteral("Diagnostics focus");
    case DashboardSectionLayout::balanced:
        break;
    }
    return QStringLiteral("Balanced");
}

QString menuIcon(DashboardSectionLayout layout)
{
    switch (layout) {
    case DashboardSectionLayout::maintenance:
        return QStringLiteral("wrench.and.screwdriver.fill");
    case DashboardSectionLayout::diagnostics:
        return QStringLiteral("stethoscope");
    case DashboardSectionLayout::balanced:
        break;
    }
    return QStringLiteral("rectangle.split.2x1");
}

DashboardWidgetCard widgetCard(DashboardWidget widget)
{
    switch (widget) {
    case W::health:
        return {QStringLiteral("Health"), QStringLiteral("waveform.path.ecg"), 214};
    case W::snapshot:
        return {QStringLiteral("Vehicle snapshot"), QStringLiteral("car.fill"), 126};
    case W::maintenanceCategories:
        return {QStringLiteral("Maintenance by category"), QStringLiteral("wrench.and.screwdriver.fill"), 214};
    case W::upcoming:
        return {QStringLiteral("Upcoming & alerts"), QStringLiteral("bell.badge.fill"), 126};
    case W::appointments:
        return {QStringLiteral("Garage appointments"), QStringLiteral("calendar.badge.clock"), 126};
    case W::diagnostics:
        return {QStringLiteral("Diagnostics"), QStringLiteral("stethoscope"), 214};
    case W::inventory:
        return {QStringLiteral("Inventory alerts"), QStringLiteral("shippingbox.fill"), 178};
    case W::fuel:
        return {QStringLiteral("Fuel"), QStringLiteral("fuelpump.fill"), 126};
    }
    // Reached just for a value outside the enum, which gets empty texts and a minimum height of 0.
    return {};
}

DashboardSectionLayout storedDashboardLayout(const DefaultsStore &defaults)
{
    // No text and unknown text both end as balanced, but by different routes: the first skips the
    // conversion, the second fails it.
    const std::optional<QString> text = defaults.string(kDashboardSectionLayoutKey);
    return text ? enumFromRawOr<DashboardSectionLayout>(*text, DashboardSectionLayout::balanced)
                : DashboardSectionLayout::balanced;
}

bool storeDashboardLayout(DefaultsStore &defaults, DashboardSectionLayout layout)
{
    // The text written is the layout's entry in EnumTraits, so renaming an entry there makes
    // choices stored under the old name read as balanced.
    return defaults.setString(kDashboardSectionLayoutKey, rawValue(layout));
}

} // namespace dulvo
