/*
 * Maps each detail section to its title and symbol name through plain switches, and hands out two
 * fixed arrays that order the same nine sections differently. Nothing here holds mutable state, so
 * the calls can come in any order. A new section needs a case in both switches and an entry in
 * both arrays, whose size is fixed at nine.
 */
#include "Views/DetailTabs.h"

namespace dulvo {

QString title(DetailTab tab)
{
    switch (tab) {
    case DetailTab::dashboard: return QStringLiteral("Dashboard");
    case DetailTab::overview: return QStringLiteral("Overview");
    case DetailTab::maintenance: return QStringLiteral("Maintenance");
    case DetailTab::fuel: return QStringLiteral("Fuel");
    case DetailTab::inventory: return QStringLiteral("Inventory");
    case DetailTab::compliance: return QStringLiteral("Compliance");
    case DetailTab::health: return QStringLiteral("Health");
    case DetailTab::diagnostics: return QStringLiteral("Diagnostics");
    case DetailTab::planning: return QStringLiteral("Planning");
    }
    // Reached only for a value outside the listed cases, which yields an empty title. The switch
    // has no default, so a compiler can warn about a section left out.
    return {};
}

QString icon(DetailTab tab)
{
    switch (tab) {
    case DetailTab::dashboard: return QStringLiteral("chart.line.uptrend.xyaxis");
    case DetailTab::overview: return QStringLiteral("car.fill");
    case DetailTab::maintenance: return QStringLiteral("wrench.and.screwdriver.fill");
    case DetailTab::fuel: return QStringLiteral("fuelpump.fill");
    case DetailTab::inventory: return QStringLiteral("shippingbox.fill");
    case DetailTab::compliance: return QStringLiteral("checkmark.seal.fill");
    case DetailTab::health: return QStringLiteral("heart.text.square.fill");
    case DetailTab::diagnostics: return QStringLiteral("waveform.path.ecg.rectangle.fill");
    case DetailTab::planning: return QStringLiteral("list.clipboard.fill");
    }
    return {};
}

const std::array<DetailTab, 9> &detailTabDisplayOrder()
{
    // Static storage keeps the returned reference valid after the call. Planning comes sixth here
    // but last in the menu order.
    static constexpr std::array<DetailTab, 9> order{
        DetailTab::dashboard, DetailTab::maintenance, DetailTab::diagnostics,
        DetailTab::fuel,      DetailTab::inventory,   DetailTab::planning,
        DetailTab::compliance, DetailTab::health,     DetailTab::overview};
    return order;
}

const std::array<DetailTab, 9> &detailTabMenuOrder()
{
    static constexpr std::array<DetailTab, 9> order{
        DetailTab::dashboard,  DetailTab::maintenance, DetailTab::diagnostics,
        DetailTab::fuel,       DetailTab::inventory,   DetailTab::compliance,
        DetailTab::health,     DetailTab::overview,    DetailTab::planning};
    return order;
}

} // namespace dulvo
