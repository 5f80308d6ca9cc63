/*
 * Ties each stored enum to its texts by position: the case number of an enumerator is the index of
 * its raw value in EnumTraits. The generic functions rely on that one rule, rawValue() to write a
 * case as text, enumFromRaw() to read it back, and allCases() to list the cases. The enumerators
 * must therefore count up from 0 without gaps, in the same order as their texts. Since text is
 * stored and not numbers, cases may be reordered together with their tables, but changing a raw
 * value makes records that hold the old one unreadable as that case.
 */
#pragma once

// The enumerations stored in records. Each has text raw values (what the store,
// backup archives and sync messages hold), a fixed case order, and a default
// case that a stored text which is no raw value reads as.

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>

namespace dulvo {

// Declared but not defined, so the functions below compile only for enums given a specialisation.
// ComplianceStatus and HealthJobTag have none.
template <class E> struct EnumTraits; // raw values in case order, plus a fallback case

// Usable in constant expressions, which lets the label tables check their length at compile time.
template <class E> constexpr std::size_t enumCount() { return EnumTraits<E>::raw.size(); }

// Indexes without a range check, so e must be a declared case. The texts are read as Latin-1; keep
// them plain ASCII.
template <class E> inline QString rawValue(E e)
{
    return QString::fromLatin1(EnumTraits<E>::raw[static_cast<std::size_t>(e)]);
}

// Exact, case-sensitive match of the raw values; nothing for any other text.
template <class E> inline std::optional<E> enumFromRaw(QStringView text)
{
    // A linear scan in which the matching index becomes the case: "wear_parts" is found at index 1
    // and gives InventoryCategory::wearParts, while "wearParts" matches nothing.
    const auto &raw = EnumTraits<E>::raw;
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (text == QLatin1String(raw[i]))
            return static_cast<E>(i);
    return std::nullopt;
}

// The caller names the fallback, and unknown or empty text yields it silently. Use enumFromRaw()
// where the difference matters, since the result does not show whether the text matched.
template <class E> inline E enumFromRawOr(QStringView text, E fallback)
{
    auto v = enumFromRaw<E>(text);
    return v ? *v : fallback;
}

// Builds the list from the number of raw values, so it grows with the traits and needs no second
// list of cases.
template <class E> constexpr auto allCases()
{
    std::array<E, EnumTraits<E>::raw.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<E>(i);
    return out;
}

// N must equal both the number of enumerators and the number of texts. More texts than N do not
// compile, but fewer leave null pointers at the end of the array.
#define DULVO_ENUM_TRAITS(E, N, ...)                                                      \
    template <> struct EnumTraits<E> {                                                    \
        static constexpr std::array<const char *, N> raw{__VA_ARGS__};                    \
    };

// Vehicle
enum class FuelType { petrol, diesel, hybrid, electric, lpg, cng };
DULVO_ENUM_TRAITS(FuelType, 6, "petrol", "diesel", "hybrid", "electric", "lpg", "cng")

enum class Transmission { manual, automatic, cvt, dct, semiAutomatic, unknown };
// "semiAutomatic" keeps its capital, unlike the underscored raw values further down; matching is
// exact, so the spelling must stay.
DULVO_ENUM_TRAITS(Transmission, 6, "manual", "automatic", "cvt", "dct", "semiAutomatic", "unknown")

enum class MileageUnit { miles, kilometers };
DULVO_ENUM_TRAITS(MileageUnit, 2, "miles", "kilometers")

// Maintenance
enum class MaintenanceCategory {
    engine, transmission, cooling, brakes, suspension, airConditioning,
    electrical, bodywork, tires, fluids, other
};
// Multi-word cases are written with underscores here: airConditioning is "air_conditioning".
DULVO_ENUM_TRAITS(MaintenanceCategory, 11, "engine", "transmission", "cooling", "brakes",
                  "suspension", "air_conditioning", "electrical", "bodywork", "tires", "fluids",
                  "other")

enum class PerformedBy { diy, garage };
DULVO_ENUM_TRAITS(PerformedBy, 2, "diy", "garage")

enum class MaintenanceEventStatus { completed, appointment };
DULVO_ENUM_TRAITS(MaintenanceEventStatus, 2, "completed", "appointment")

// Inventory
enum class InventoryCategory {
    parts, wearParts, fluids, consumables, detailing, additives, fragrances, tools,
    accessories, other
};
DULVO_ENUM_TRAITS(InventoryCategory, 10, "parts", "wear_parts", "fluids", "consumables",
                  "detailing", "additives", "fragrances", "tools", "accessories", "other")

enum class InventoryUnit { piece, liter, milliliter, gram, kilogram, meter, pack };
DULVO_ENUM_TRAITS(InventoryUnit, 7, "piece", "liter", "milliliter", "gram", "kilogram", "meter",
                  "pack")

// Compliance
enum class ComplianceType { mot, roadTax, insurance, breakdown, warranty, other };
DULVO_ENUM_TRAITS(ComplianceType, 6, "mot", "road_tax", "insurance", "breakdown", "warranty",
                  "other")

enum class PaymentSchedule { single, monthly, quarterly };
DULVO_ENUM_TRAITS(PaymentSchedule, 3, "single", "monthly", "quarterly")

// Computed, never stored.
enum class ComplianceStatus { valid, expiringSoon, expired };

// Diagnostics
enum class DiagnosticReadingKind { tirePressure, acPressure, lampCheck, batteryVoltage };
DULVO_ENUM_TRAITS(DiagnosticReadingKind, 4, "tire_pressure", "ac_pressure", "lamp_check",
                  "battery_voltage")

enum class DiagnosticComponent {
    // kComponents in DiagnosticVocabulary.cpp has one row per case in this order, so a case
    // inserted here needs its row inserted at the same place.
    tireFrontLeft, tireFrontRight, tireRearLeft, tireRearRight,
    acLowSide, acHighSide,
    lampFrontPositionLeft, lampFrontPositionRight, lampDippedBeamLeft, lampDippedBeamRight,
    lampMainBeamLeft, lampMainBeamRight, lampFrontIndicatorLeft, lampFrontIndicatorRight,
    lampFrontFogLeft, lampFrontFogRight, lampRearPositionLeft, lampRearPositionRight,
    lampBrakeLeft, lampBrakeRight, lampRearIndicatorLeft, lampRearIndicatorRight,
    lampReverseLeft, lampReverseRight, lampRearFogLeft, lampRearFogRight,
    lampRearReflectorLeft, lampRearReflectorRight, lampFrontLeft, lampFrontRight,
    lampRearLeft, lampRearRight, lampReverse,
    battery
};
// supportsBulbType() searches these texts for "reflector", so the wording of the lamp entries
// affects more than storage.
DULVO_ENUM_TRAITS(DiagnosticComponent, 34, "tire_front_left", "tire_front_right",
                  "tire_rear_left", "tire_rear_right", "ac_low_side", "ac_high_side",
                  "lamp_front_position_left", "lamp_front_position_right",
                  "lamp_dipped_beam_left", "lamp_dipped_beam_right", "lamp_main_beam_left",
                  "lamp_main_beam_right", "lamp_front_indicator_left",
                  "lamp_front_indicator_right", "lamp_front_fog_left", "lamp_front_fog_right",
                  "lamp_rear_position_left", "lamp_rear_position_right", "lamp_brake_left",
                  "lamp_brake_right", "lamp_rear_indicator_left", "lamp_rear_indicator_right",
                  "lamp_reverse_left", "lamp_reverse_right", "lamp_rear_fog_left",
                  "lamp_rear_fog_right", "lamp_rear_reflector_left", "lamp_rear_reflector_right",
                  "lamp_front_left", "lamp_front_right", "lamp_rear_left", "lamp_rear_right",
                  "lamp_reverse", "battery")

enum class DiagnosticUnit { none, psi, bar, kPa, volts };
// "kPa" has a capital P, so the text "kpa" is not recognised.
DULVO_ENUM_TRAITS(DiagnosticUnit, 5, "none", "psi", "bar", "kPa", "volts")

enum class DiagnosticStatus { notChecked, ok, faulty, replaced };
DULVO_ENUM_TRAITS(DiagnosticStatus, 4, "not_checked", "ok", "faulty", "replaced")

enum class DiagnosticCondition {
    // `unspecified` comes first and so is also the value of a zero-initialised
    // DiagnosticCondition.
    unspecified, acOff, acOn, engineOff, engineRunning, cranking, loadOn
};
DULVO_ENUM_TRAITS(DiagnosticCondition, 7, "unspecified", "ac_off", "ac_on", "engine_off",
                  "engine_running", "cranking", "load_on")

// OBD
enum class OBDAdapterType { elm327, obdlinkMXPlus, obdlinkCX, custom };
// The raw values split the names differently from the enumerators: obdlinkMXPlus is
// "obdlink_mx_plus".
DULVO_ENUM_TRAITS(OBDAdapterType, 4, "elm327", "obdlink_mx_plus", "obdlink_cx", "custom")

enum class OBDConnectionType { bluetoothLE, bluetoothClassic, wifi, usb };
DULVO_ENUM_TRAITS(OBDConnectionType, 4, "bluetooth_le", "bluetooth_classic", "wifi", "usb")

// Shopping list and planned jobs
enum class ShoppingPriority { low, normal, high, urgent };
// The cases rise from low to urgent, so comparing enumerators with < ranks them; a new level
// belongs at its place in that order.
DULVO_ENUM_TRAITS(ShoppingPriority, 4, "low", "normal", "high", "urgent")

// The kind of periodic work a job renews; never stored.
enum class HealthJobTag { oil, brakes, tires, service };

#undef DULVO_ENUM_TRAITS

} // namespace dulvo
