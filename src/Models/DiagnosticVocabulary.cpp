/*
 * Answers each display question about a diagnostic reading by a table lookup or a switch on the
 * enum case, using only constant tables and lists. Simple texts go through textOf(), which indexes
 * a label table by the case number. What belongs to a measuring point starts at its row in
 * kComponents: label() and shortLabel() take their texts from it, and kind() takes the reading
 * kind by which allowedUnits() and supportsBulbType() decide. Bulb suggestions are chosen by
 * component instead, since lamps of the same kind take different bulbs.
 */
#include "Models/DiagnosticVocabulary.h"

#include <iterator>

namespace dulvo {

using namespace Qt::StringLiterals;

namespace {

using K = DiagnosticReadingKind;
using D = DiagnosticComponent;
using U = DiagnosticUnit;
using Cond = DiagnosticCondition;

// The array is taken by reference so that N is deduced from the table itself. The case number is
// the index: DiagnosticUnit::kPa is case 3 and gives kUnitLabels[3], "kPa". Only the length is
// checked, so texts in the wrong order still compile.
template <class E, std::size_t N> QString textOf(E e, const char *const (&table)[N])
{
    static_assert(N == enumCount<E>(), "one text per case");
    // There is no range check at run time, so e must be a declared case.
    return QString::fromUtf8(table[static_cast<std::size_t>(e)]);
}

constexpr const char *kKindLabels[] = {"Tire Pressure", "A/C Pressure", "Lamp Check",
                                       "Battery Voltage"};

// Keeps the texts and the kind of a point in one row, so adding a point means adding one row here.
struct ComponentInfo
{
    const char *label;
    const char *shortLabel;
    DiagnosticReadingKind kind;
};

// In case order of DiagnosticComponent.
constexpr ComponentInfo kComponents[] = {
    {"Front Left Tire", "FL", K::tirePressure},
    {"Front Right Tire", "FR", K::tirePressure},
    {"Rear Left Tire", "RL", K::tirePressure},
    {"Rear Right Tire", "RR", K::tirePressure},
    {"A/C Low Side", "LP", K::acPressure},
    {"A/C High Side", "HP", K::acPressure},
    {"Front Left Position Lamp", "POS L", K::lampCheck},
    {"Front Right Position Lamp", "POS R", K::lampCheck},
    {"Left Dipped Beam", "DIP L", K::lampCheck},
    {"Right Dipped Beam", "DIP R", K::lampCheck},
    {"Left Main Beam", "MAIN L", K::lampCheck},
    {"Right Main Beam", "MAIN R", K::lampCheck},
    {"Front Left Indicator", "IND L", K::lampCheck},
    {"Front Right Indicator", "IND R", K::lampCheck},
    {"Front Left Fog Lamp", "FOG L", K::lampCheck},
    {"Front Right Fog Lamp", "FOG R", K::lampCheck},
    {"Rear Left Position Lamp", "POS L", K::lampCheck},
    {"Rear Right Position Lamp", "POS R", K::lampCheck},
    {"Brake Left Lamp", "BL", K::lampCheck},
    {"Brake Right Lamp", "BR", K::lampCheck},
    {"Rear Left Indicator", "IND L", K::lampCheck},
    {"Rear Right Indicator", "IND R", K::lampCheck},
    {"Left Reversing Lamp", "REV L", K::lampCheck},
    {"Right Reversing Lamp", "REV R", K::lampCheck},
    {"Rear Left Fog Lamp", "FOG L", K::lampCheck},
    {"Rear Right Fog Lamp", "FOG R", K::lampCheck},
    {"Rear Left Reflector", "REF L", K::lampCheck},
    {"Rear Right Reflector", "REF R", K::lampCheck},
    {"Front Left Lamp", "FL", K::lampCheck},
    {"Front Right Lamp", "FR", K::lampCheck},
    {"Rear Left Lamp", "RL", K::lampCheck},
    {"Rear Right Lamp", "RR", K::lampCheck},
    {"Reverse Lamp", "REV", K::lampCheck},
    {"Battery", "BAT", K::batteryVoltage},
};
// Catches a row missing or left over after DiagnosticComponent changes, but not two rows swapped.
// Each row must stand at its case number: acLowSide is case 4, so it owns the fifth row.
static_assert(std::size(kComponents) == enumCount<DiagnosticComponent>());

// Hands out a reference into the constant table, so nothing is copied and the row outlives every
// caller. As in textOf(), c must be a declared case.
const ComponentInfo &info(DiagnosticComponent c)
{
    return kComponents[static_cast<std::size_t>(c)];
}

constexpr const char *kUnitLabels[] = {"-", "psi", "bar", "kPa", "V"};

constexpr const char *kStatusLabels[] = {"Not Checked", "OK", "Faulty", "Replaced"};
// Runs parallel to kStatusLabels: faulty is case 2 and takes "Faulty" there and
// "xmark.octagon.fill" here.
constexpr const char *kStatusIcons[] = {"minus.circle", "checkmark.circle.fill",
                                        "xmark.octagon.fill",
                                        "arrow.triangle.2.circlepath.circle.fill"};

// Follows the case order, which starts with unspecified; the condition lists below have an order
// of their own.
constexpr const char *kConditionLabels[] = {"Unspecified",    "A/C Off",  "A/C On", "Engine Off",
                                            "Engine Running", "Cranking", "Load On"};

// These lists are static arrays because allowedUnits() returns a span, which only points at the
// elements. An array local to the function would be gone before the caller read it.
constexpr DiagnosticUnit kTireUnits[] = {U::psi, U::bar, U::kPa};
constexpr DiagnosticUnit kAcUnits[] = {U::psi, U::bar};
// Holds the single entry `none` rather than nothing, so a lamp check still has a unit to select.
constexpr DiagnosticUnit kLampUnits[] = {U::none};
constexpr DiagnosticUnit kBatteryUnits[] = {U::volts};

constexpr DiagnosticCondition kOnlyUnspecified[] = {Cond::unspecified};
// This is the order of offering, not the case order: unspecified is case 0 but stands last.
constexpr DiagnosticCondition kAcConditions[] = {Cond::acOff, Cond::acOn, Cond::unspecified};
constexpr DiagnosticCondition kBatteryConditions[] = {Cond::engineOff, Cond::engineRunning,
                                                      Cond::cranking, Cond::loadOn,
                                                      Cond::unspecified};

} // namespace

QString label(DiagnosticReadingKind kind) { return textOf(kind, kKindLabels); }

// The kind comes from the table row, not from a range of case numbers, so points of one kind need
// not be neighbours in the enum.
DiagnosticReadingKind kind(DiagnosticComponent component) { return info(component).kind; }

QString label(DiagnosticComponent component)
{
    return QString::fromUtf8(info(component).label);
}

QString shortLabel(DiagnosticComponent component)
{
    return QString::fromUtf8(info(component).shortLabel);
}

// Decides by kind, so points of one kind share a list: any tyre gets psi, bar and kPa, either A/C
// side only psi and bar.
std::span<const DiagnosticUnit> allowedUnits(DiagnosticComponent component)
{
    switch (kind(component)) {
    case K::tirePressure:
        return kTireUnits;
    case K::acPressure:
        return kAcUnits;
    case K::lampCheck:
        return kLampUnits;
    case K::batteryVoltage:
        return kBatteryUnits;
    }
    // Reached only for a value that is no declared kind; the one-entry list keeps the result
    // non-empty even then.
    return kLampUnits;
}

// Reflectors count as lamp checks, so they are told apart by their raw text, such as
// "lamp_rear_reflector_left". Renaming those raw values, or using the word in another lamp's,
// changes the answer here.
bool supportsBulbType(DiagnosticComponent component)
{
    return kind(component) == K::lampCheck && !rawValue(component).contains(u"reflector");
}

// This switch and supportsBulbType() decide independently. A new lamp needs a list here, and a
// lamp point without a bulb needs `none`, or the two stop agreeing.
const QStringList &bulbTypeSuggestions(DiagnosticComponent component)
{
    // Function-local statics are built once, on the first call, and can then be returned by
    // reference. `none` gives the empty answer the same lifetime, which a temporary would not
    // have.
    static const QStringList none;
    static const QStringList position = {u"W5W"_s, u"T4W"_s, u"R5W"_s, u"H6W"_s,
                                         u"LED W5W"_s};
    static const QStringList dipped = {u"H4"_s,  u"H7"_s,   u"R2"_s,         u"H1"_s,
                                       u"HB4"_s, u"HIR2"_s, u"LED module"_s, u"Xenon D2S"_s,
                                       u"Xenon D2R"_s};
    static const QStringList mainBeam = {u"H1"_s,  u"H4"_s, u"H7"_s,         u"HB3"_s,
                                         u"HB4"_s, u"R2"_s, u"LED module"_s, u"Xenon D2S"_s};
    // Serves the front and the rear indicators alike.
    static const QStringList indicator = {u"PY21W"_s, u"P21W"_s, u"WY5W"_s, u"W21W"_s,
                                          u"LED amber"_s};
    static const QStringList frontFog = {u"H1"_s,  u"H3"_s,     u"H8"_s,     u"H11"_s,
                                         u"HB4"_s, u"PSX24W"_s, u"PSX26W"_s, u"LED module"_s};
    static const QStringList rearPosition = {u"R5W"_s,    u"W5W"_s,    u"P21/5W"_s,
                                             u"P21/4W"_s, u"W21/5W"_s, u"LED red"_s};
    static const QStringList brake = {u"P21W"_s, u"P21/5W"_s, u"P21/4W"_s,
                                      u"W21W"_s, u"W21/5W"_s, u"LED red"_s};
    static const QStringList reverse = {u"P21W"_s, u"W16W"_s, u"W21W"_s, u"W21/5W"_s,
                                        u"LED white"_s};
    static const QStringList rearFog = {u"P21W"_s, u"PR21W"_s, u"W21W"_s, u"LED red"_s};
    static const QStringList frontCorner = {u"H4"_s, u"H7"_s,  u"H1"_s,
                                            u"R2"_s, u"W5W"_s, u"PY21W"_s};
    static const QStringList rearCorner = {u"P21W"_s, u"P21/5W"_s, u"R5W"_s, u"PY21W"_s,
                                           u"W5W"_s};

    // Names every component and has no default, so a compiler that warns about unhandled enum
    // cases points here when one is added.
    switch (component) {
    case D::lampFrontPositionLeft:
    case D::lampFrontPositionRight:
        return position;
    case D::lampDippedBeamLeft:
    case D::lampDippedBeamRight:
        return dipped;
    case D::lampMainBeamLeft:
    case D::lampMainBeamRight:
        return mainBeam;
    case D::lampFrontIndicatorLeft:
    case D::lampFrontIndicatorRight:
    case D::lampRearIndicatorLeft:
    case D::lampRearIndicatorRight:
        return indicator;
    case D::lampFrontFogLeft:
    case D::lampFrontFogRight:
        return frontFog;
    case D::lampRearPositionLeft:
    case D::lampRearPositionRight:
        return rearPosition;
    case D::lampBrakeLeft:
    case D::lampBrakeRight:
        return brake;
    case D::lampReverseLeft:
    case D::lampReverseRight:
    case D::lampReverse:
        return reverse;
    case D::lampRearFogLeft:
    case D::lampRearFogRight:
        return rearFog;
    case D::lampFrontLeft:
    case D::lampFrontRight:
        return frontCorner;
    case D::lampRearLeft:
    case D::lampRearRight:
        return rearCorner;
    case D::lampRearReflectorLeft:
    case D::lampRearReflectorRight:
    case D::tireFrontLeft:
    case D::tireFrontRight:
    case D::tireRearLeft:
    case D::tireRearRight:
    case D::acLowSide:
    case D::acHighSide:
    case D::battery:
        return none;
    }
    return none;
}

QString label(DiagnosticUnit unit) { return textOf(unit, kUnitLabels); }

QString label(DiagnosticStatus status) { return textOf(status, kStatusLabels); }
QString icon(DiagnosticStatus status) { return textOf(status, kStatusIcons); }

QString label(DiagnosticCondition condition) { return textOf(condition, kConditionLabels); }

// Takes a kind, so a caller holding a component passes kind(component). Inside this body the
// parameter hides the function of the same name.
std::span<const DiagnosticCondition> allowedConditions(DiagnosticReadingKind kind)
{
    switch (kind) {
    case K::acPressure:
        return kAcConditions;
    case K::batteryVoltage:
        return kBatteryConditions;
    case K::tirePressure:
    case K::lampCheck:
        return kOnlyUnspecified;
    }
    return kOnlyUnspecified;
}

} // namespace dulvo
