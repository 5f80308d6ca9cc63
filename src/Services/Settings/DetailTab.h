#pragma once

// The navigation enumerations: the nine sections of the vehicle detail area
// (also the stored start-up tab preference) and the planning section's switch
// between the shopping list and the to-do list. Raw values are what the
// preferences hold, so they must not change.

#include "Models/Enums.h"

#include <QString>

#include <array>

namespace dulvo {

enum class DetailTab {
    dashboard, overview, maintenance, fuel, inventory, compliance, health, diagnostics, planning
};

template <> struct EnumTraits<DetailTab> {
    static constexpr std::array<const char *, 9> raw{
        "dashboard", "overview", "maintenance", "fuel", "inventory",
        "compliance", "health", "diagnostics", "planning"};
};

enum class PlanningSubTab { shopping, todo };

template <> struct EnumTraits<PlanningSubTab> {
    static constexpr std::array<const char *, 2> raw{"shopping", "todo"};
};

// The planning switch shows one entry per case: its title with its symbol.
inline QString title(PlanningSubTab tab)
{
    return tab == PlanningSubTab::shopping ? QStringLiteral("Shopping List")
                                           : QStringLiteral("To-Do");
}

inline QString icon(PlanningSubTab tab)
{
    return tab == PlanningSubTab::shopping ? QStringLiteral("cart.fill")
                                           : QStringLiteral("checklist");
}

} // namespace dulvo
