/*
 * Turns enum cases into display texts and symbol names. Most overloads pass their case to textOf()
 * with a constant table that belongs to that enum, so the case number alone selects the text. The
 * remaining ones, for compliance status, transmission, fuel and mileage unit, spell out the choice
 * in code and so also settle what a value outside the declared cases reads as. The texts are
 * separate from the raw values in Enums.h, so rewording a label leaves stored records readable.
 */
#include "Models/EnumLabels.h"

namespace dulvo {

namespace {

// One text per case, in case order; a table of the wrong length does not compile.
template <class E, std::size_t N> QString textOf(E e, const char *const (&table)[N])
{
    // The assertion compares lengths only; the order within a table has to be kept by hand.
    static_assert(N == enumCount<E>(), "one text per case");
    return QString::fromUtf8(table[static_cast<std::size_t>(e)]);
}

// Labels and icons are parallel tables: airConditioning is case 5 and takes "Air Conditioning"
// here and "air.conditioner.horizontal" below. A new category needs an entry at the same position
// in both.
constexpr const char *kMaintenanceCategoryLabels[] = {
    "Engine",     "Transmission", "Cooling", "Brakes", "Suspension", "Air Conditioning",
    "Electrical", "Bodywork",     "Tires",   "Fluids", "Other",
};
constexpr const char *kMaintenanceCategoryIcons[] = {
    "engine.combustion.fill",
    "gearshape.2.fill",
    "thermometer.snowflake",
    "brakesignal",
    "car.side.arrowtriangle.up.arrowtriangle.down.fill",
    "air.conditioner.horizontal",
    "bolt.fill",
    "car.side",
    "circle.circle",
    "drop.fill",
    "wrench.and.screwdriver.fill",
};

// Independent of the maintenance tables, although "Fluids" and "Other" occur in both; here fluids
// is case 2, there it is case 9.
constexpr const char *kInventoryCategoryLabels[] = {
    "Parts", "Wear Parts", "Fluids", "Consumables", "Detailing",
    "Additives", "Fragrances", "Tools", "Accessories", "Other",
};
constexpr const char *kInventoryCategoryIcons[] = {
    "gearshape.2.fill",
    "circle.hexagongrid.fill",
    "drop.fill",
    "shippingbox.fill",
    "sparkles",
    "testtube.2",
    "leaf.fill",
    "wrench.and.screwdriver.fill",
    "bag.fill",
    "square.stack.3d.up.fill",
};

constexpr const char *kInventoryUnitLabels[] = {
    "Piece", "Liter", "Milliliter", "Gram", "Kilogram", "Meter", "Pack",
};
// Must stay in step with kInventoryUnitLabels: kilogram is case 4, "Kilogram" there and "kg" here.
constexpr const char *kInventoryUnitShortLabels[] = {
    "pz", "L", "ml", "g", "kg", "m", "pack",
};

// A label may say more than the raw value: breakdown is stored as "breakdown" and shown as
// "Breakdown Cover".
constexpr const char *kComplianceTypeLabels[] = {
    "MOT", "Road Tax", "Insurance", "Breakdown Cover", "Warranty", "Other",
};
constexpr const char *kComplianceTypeIcons[] = {
    "checkmark.seal.fill",    "banknote.fill",            "shield.lefthalf.filled",
    "wrench.adjustable.fill", "doc.badge.gearshape.fill", "doc.text.fill",
};

// The first entry belongs to the case `single`, whose raw value is "single".
constexpr const char *kPaymentScheduleLabels[] = {"One-off", "Monthly", "Quarterly"};

constexpr const char *kOBDAdapterLabels[] = {"ELM327", "OBDLink MX+", "OBDLink CX", "Custom"};
constexpr const char *kOBDConnectionLabels[] = {"Bluetooth LE", "Bluetooth Classic", "Wi-Fi",
                                                "USB"};

constexpr const char *kShoppingPriorityLabels[] = {"Low", "Normal", "High", "Urgent"};

} // namespace

QString label(MaintenanceCategory category) { return textOf(category, kMaintenanceCategoryLabels); }
QString icon(MaintenanceCategory category) { return textOf(category, kMaintenanceCategoryIcons); }

QString label(InventoryCategory category) { return textOf(category, kInventoryCategoryLabels); }
QString icon(InventoryCategory category) { return textOf(category, kInventoryCategoryIcons); }

QString label(InventoryUnit unit) { return textOf(unit, kInventoryUnitLabels); }
QString shortLabel(InventoryUnit unit) { return textOf(unit, kInventoryUnitShortLabels); }

QString label(ComplianceType type) { return textOf(type, kComplianceTypeLabels); }
QString icon(ComplianceType type) { return textOf(type, kComplianceTypeIcons); }

QString label(PaymentSchedule schedule) { return textOf(schedule, kPaymentScheduleLabels); }

// Uses a switch because ComplianceStatus has no EnumTraits, so textOf() would not compile for it.
QString label(ComplianceStatus status)
{
    switch (status) {
    case ComplianceStatus::valid:
        return QStringLiteral("Valid");
    case ComplianceStatus::expiringSoon:
        return QStringLiteral("Expiring soon");
    case ComplianceStatus::expired:
        return QStringLiteral("Expired");
    }
    // A value that is no declared case gives an empty string.
    return {};
}

QString label(OBDAdapterType adapter) { return textOf(adapter, kOBDAdapterLabels); }
QString label(OBDConnectionType connection) { return textOf(connection, kOBDConnectionLabels); }

QString label(ShoppingPriority priority) { return textOf(priority, kShoppingPriorityLabels); }

// The case `unknown` leaves the switch and shares the final return with undeclared values, so the
// result is never empty.
QString label(Transmission transmission)
{
    switch (transmission) {
    case Transmission::manual: return QStringLiteral("Manual");
    case Transmission::automatic: return QStringLiteral("Automatic");
    case Transmission::cvt: return QStringLiteral("CVT");
    case Transmission::dct: return QStringLiteral("Dual-Clutch");
    case Transmission::semiAutomatic: return QStringLiteral("Semi-automatic");
    case Transmission::unknown: break;
    }
    return QStringLiteral("Unknown");
}

// The last case, cng, shares the final return, so an undeclared value would also read "CNG". A new
// fuel type therefore needs its own case, or it is shown as CNG.
QString label(FuelType fuel)
{
    switch (fuel) {
    case FuelType::petrol: return QStringLiteral("Petrol");
    case FuelType::diesel: return QStringLiteral("Diesel");
    case FuelType::hybrid: return QStringLiteral("Hybrid");
    case FuelType::electric: return QStringLiteral("Electric");
    case FuelType::lpg: return QStringLiteral("LPG");
    case FuelType::cng: break;
    }
    return QStringLiteral("CNG");
}

// Tests for miles only; any other value reads "Kilometers".
QString label(MileageUnit unit)
{
    return unit == MileageUnit::miles ? QStringLiteral("Miles") : QStringLiteral("Kilometers");
}

} // namespace dulvo
