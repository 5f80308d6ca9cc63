/*
 * Checks the fixed vocabulary of the model enumerations: their labels, icons and short labels, and
 * the units, bulb types and conditions that go with diagnostic components and readings. One part
 * walks through all cases of an enumeration and tests rules that must hold for each, so a newly
 * added case is covered without touching the test. The other part compares chosen cases with
 * literal texts and lists, and has to be edited when the wording or the order changes. The tests
 * share no state and can run in any order.
 */
#include "Models/EnumLabels.h"

#include <gtest/gtest.h>

#include <QSet>

#include <vector>

using namespace Qt::StringLiterals;

namespace dulvo {
namespace {

using D = DiagnosticComponent;
using K = DiagnosticReadingKind;
using U = DiagnosticUnit;
using Cond = DiagnosticCondition;

// A std::span has no equality operator, so the lists are copied into vectors, which compare
// element by element and are printed when a check fails.
template <class T> std::vector<T> toVector(std::span<const T> s)
{
    return {s.begin(), s.end()};
}

// Every case has a text, and no two cases of one enumeration share it.
template <class E, class F> void expectDistinctTexts(F text, const char *what)
{
    // Starts empty in each call, so the same text may appear in two enumerations, or as both label
    // and icon, without counting as a repeat.
    QSet<QString> seen;
    for (E e : allCases<E>()) {
        const QString t = text(e);
        EXPECT_FALSE(t.isEmpty()) << what << ' ' << rawValue(e).toStdString();
        EXPECT_FALSE(seen.contains(t)) << what << " repeats " << t.toStdString();
        seen.insert(t);
    }
}

TEST(Vocabulary, TextsAreDistinctPerEnumeration)
{
    // The functions are overloaded per enumeration, and an overloaded name cannot be passed as a
    // template argument to be deduced. The lambda puts off the choice until it is called with a
    // case. The enumeration is named explicitly because it cannot be deduced from the lambda.
    expectDistinctTexts<MaintenanceCategory>([](auto e) { return label(e); }, "label");
    expectDistinctTexts<MaintenanceCategory>([](auto e) { return icon(e); }, "icon");
    expectDistinctTexts<InventoryCategory>([](auto e) { return label(e); }, "label");
    expectDistinctTexts<InventoryCategory>([](auto e) { return icon(e); }, "icon");
    expectDistinctTexts<InventoryUnit>([](auto e) { return label(e); }, "label");
    expectDistinctTexts<InventoryUnit>([](auto e) { return shortLabel(e); }, "shortLabel");
    expectDistinctTexts<ComplianceType>([](auto e) { return label(e); }, "label");
    expectDistinctTexts<ComplianceType>([](auto e) { return icon(e); }, "icon");
    expectDistinctTexts<PaymentSchedule>([](auto e) { return label(e); }, "label");
    expectDistinctTexts<OBDAdapterType>([](auto e) { return label(e); }, "label");
    expectDistinctTexts<OBDConnectionType>([](auto e) { return label(e); }, "label");
    expectDistinctTexts<ShoppingPriority>([](auto e) { return label(e); }, "label");
    expectDistinctTexts<DiagnosticReadingKind>([](auto e) { return label(e); }, "label");
    expectDistinctTexts<DiagnosticComponent>([](auto e) { return label(e); }, "label");
    expectDistinctTexts<DiagnosticUnit>([](auto e) { return label(e); }, "label");
    expectDistinctTexts<DiagnosticStatus>([](auto e) { return label(e); }, "label");
    expectDistinctTexts<DiagnosticStatus>([](auto e) { return icon(e); }, "icon");
    expectDistinctTexts<DiagnosticCondition>([](auto e) { return label(e); }, "label");
}

TEST(Vocabulary, TextsThatDifferFromTheirCaseNames)
{
    // U::none has a dash and not an empty text, which the test above would reject.
    const std::pair<QString, QString> cases[] = {
        {label(MaintenanceCategory::airConditioning), u"Air Conditioning"_s},
        {icon(MaintenanceCategory::other), u"wrench.and.screwdriver.fill"_s},
        {icon(InventoryCategory::other), u"square.stack.3d.up.fill"_s},
        {label(InventoryCategory::wearParts), u"Wear Parts"_s},
        {shortLabel(InventoryUnit::piece), u"pz"_s},
        {label(ComplianceType::breakdown), u"Breakdown Cover"_s},
        {label(PaymentSchedule::single), u"One-off"_s},
        {label(ComplianceStatus::expiringSoon), u"Expiring soon"_s},
        {label(OBDAdapterType::obdlinkMXPlus), u"OBDLink MX+"_s},
        {label(OBDConnectionType::wifi), u"Wi-Fi"_s},
        {label(U::none), u"-"_s},
        {label(U::volts), u"V"_s},
        {label(DiagnosticStatus::notChecked), u"Not Checked"_s},
        {icon(DiagnosticStatus::notChecked), u"minus.circle"_s},
        {label(Cond::acOn), u"A/C On"_s},
    };
    for (const auto &[got, expected] : cases)
        EXPECT_EQ(got, expected);
}

// One row of expectations for a component. The order of `units` counts, as it is compared as a
// list.
struct ComponentCase
{
    D component;
    K kind;
    std::vector<U> units;
    bool bulbType;
    QString shortLabel;
};

TEST(Vocabulary, ComponentKindsUnitsAndMarkers)
{
    // Short labels are not unique: FL stands for a tyre and a lamp, and POS L for a front and a
    // rear position lamp. That is why they are not among the texts checked for being distinct. The
    // rear reflector is checked as a lamp but takes no bulb.
    const ComponentCase cases[] = {
        {D::tireFrontLeft, K::tirePressure, {U::psi, U::bar, U::kPa}, false, u"FL"_s},
        {D::acHighSide, K::acPressure, {U::psi, U::bar}, false, u"HP"_s},
        {D::lampFrontLeft, K::lampCheck, {U::none}, true, u"FL"_s},
        {D::lampFrontPositionLeft, K::lampCheck, {U::none}, true, u"POS L"_s},
        {D::lampRearPositionLeft, K::lampCheck, {U::none}, true, u"POS L"_s},
        {D::lampRearReflectorLeft, K::lampCheck, {U::none}, false, u"REF L"_s},
        {D::lampReverse, K::lampCheck, {U::none}, true, u"REV"_s},
        {D::battery, K::batteryVoltage, {U::volts}, false, u"BAT"_s},
    };
    for (const ComponentCase &c : cases) {
        SCOPED_TRACE(rawValue(c.component).toStdString());
        EXPECT_EQ(kind(c.component), c.kind);
        EXPECT_EQ(toVector(allowedUnits(c.component)), c.units);
        EXPECT_EQ(supportsBulbType(c.component), c.bulbType);
        EXPECT_EQ(shortLabel(c.component), c.shortLabel);
    }
}

TEST(Vocabulary, BulbSuggestionsExactlyForLampsThatTakeABulb)
{
    int lamps = 0;
    int withBulb = 0;
    for (D c : allCases<D>()) {
        SCOPED_TRACE(rawValue(c).toStdString());
        EXPECT_FALSE(allowedUnits(c).empty());
        // Holds in both directions: a component that takes a bulb must offer suggestions, and one
        // that takes none must offer none.
        EXPECT_EQ(bulbTypeSuggestions(c).isEmpty(), !supportsBulbType(c));
        // Each comparison adds 1 or 0, so the loop counts the cases.
        lamps += kind(c) == K::lampCheck;
        withBulb += supportsBulbType(c);
    }
    // The totals are fixed numbers, so adding a lamp to the enumeration means changing them here.
    EXPECT_EQ(lamps, 27);
    EXPECT_EQ(withBulb, 25);
    // The suggestions do not depend on the side, or for indicators on front or rear.
    EXPECT_EQ(bulbTypeSuggestions(D::lampReverse), bulbTypeSuggestions(D::lampReverseLeft));
    EXPECT_EQ(bulbTypeSuggestions(D::lampRearIndicatorRight),
              bulbTypeSuggestions(D::lampFrontIndicatorLeft));
    EXPECT_EQ(bulbTypeSuggestions(D::lampDippedBeamLeft).back(), u"Xenon D2R"_s);
}

TEST(Vocabulary, AllowedConditionsEndWithUnspecified)
{
    // Compared in order, so a condition in the wrong place fails as well as a missing one. Tyres
    // and lamps have no condition to choose, and their list still holds the one entry,
    // unspecified, and is not empty.
    const std::pair<K, std::vector<Cond>> cases[] = {
        {K::tirePressure, {Cond::unspecified}},
        {K::lampCheck, {Cond::unspecified}},
        {K::acPressure, {Cond::acOff, Cond::acOn, Cond::unspecified}},
        {K::batteryVoltage,
         {Cond::engineOff, Cond::engineRunning, Cond::cranking, Cond::loadOn, Cond::unspecified}},
    };
    for (const auto &[k, expected] : cases)
        EXPECT_EQ(toVector(allowedConditions(k)), expected) << rawValue(k).toStdString();
}

} // namespace
} // namespace dulvo
