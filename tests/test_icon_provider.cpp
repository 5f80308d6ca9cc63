// The icon provider's name table: every symbol name the records' enumerations
// and the navigation carry has a glyph (and so never shows as a blank).

#include "Models/EnumLabels.h"
#include "Platform/IconProvider.h"
#include "Services/Settings/DetailTab.h"

#include <gtest/gtest.h>

using namespace dulvo;

namespace {

template <class E> QStringList iconsOf()
{
    QStringList names;
    for (E e : allCases<E>())
        names << icon(e);
    return names;
}

} // namespace

TEST(IconProviderNames, EveryEnumerationSymbolHasAGlyph)
{
    QStringList names;
    names << iconsOf<MaintenanceCategory>() << iconsOf<InventoryCategory>()
          << iconsOf<ComplianceType>() << iconsOf<DiagnosticStatus>() << iconsOf<PlanningSubTab>();
    for (const QString &name : names) {
        EXPECT_FALSE(name.isEmpty());
        EXPECT_NE(IconProvider::glyphCodepoint(name), 0u) << name.toStdString();
    }
}

TEST(IconProviderNames, ShellSymbolsHaveGlyphsAndUnknownNamesHaveNone)
{
    // The main window, its footer, the settings sheet and the sections.
    for (const char *name :
         {"car.fill", "clock", "exclamationmark.triangle", "checkmark.circle",
          "arrow.triangle.2.circlepath", "globe", "globe.europe.africa.fill",
          "arrow.counterclockwise", "chart.line.uptrend.xyaxis", "wrench.and.screwdriver.fill",
          "fuelpump.fill", "shippingbox.fill", "checkmark.seal.fill", "heart.text.square.fill",
          "waveform.path.ecg.rectangle.fill", "list.clipboard.fill", "gearshape", "plus",
          "pencil", "trash"})
        EXPECT_NE(IconProvider::glyphCodepoint(QString::fromLatin1(name)), 0u) << name;

    EXPECT_EQ(IconProvider::glyphCodepoint(QStringLiteral("no.such.symbol")), 0u);
    EXPECT_EQ(IconProvider::glyphCodepoint(QString()), 0u);
    // Names are exact: the ".fill" ending is part of the name.
    EXPECT_EQ(IconProvider::glyphCodepoint(QStringLiteral("Car.Fill")), 0u);
    EXPECT_EQ(IconProvider::themeIconName(QStringLiteral("trash")), QStringLiteral("edit-delete"));
}
