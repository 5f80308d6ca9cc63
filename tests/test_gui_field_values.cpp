// What a number field shows is what is kept, typed as the user types: a pack
// or container size across a change of unit, an amount written with its
// currency's usual sign, a number pasted with a line break, a part's
// quantity beyond its stock, and the parts rows against their subtotal.

#include "Services/Common/ErrorReporter.h"
#include "Services/Inventory/InventoryList.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Fields/SegmentedPicker.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Inventory/InventoryFormView.h"
#include "Views/Maintenance/MaintenanceEditorSheet.h"
#include "Views/Maintenance/StagedPartsView.h"
#include "support/PartPicking.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace dulvo;
using namespace dulvo::test;

void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kDash = QStringLiteral("\u2014");

class FieldValuesTest : public VehicleStoreTest {
protected:
    void SetUp() override
    {
        VehicleStoreTest::SetUp();
        settings = std::make_unique<AppSettings>(*defaults);
    }

    std::unique_ptr<MaintenanceEditorSheet> editor(MaintenanceEvent *event = nullptr)
    {
        auto s = std::make_unique<MaintenanceEditorSheet>(ctx(), *settings, errors, vehicle, event);
        s->show();
        EXPECT_TRUE(activate(s.get()));
        return s;
    }

    std::unique_ptr<AppSettings> settings;
    ErrorReporter errors;
};

// Changing an item's unit never rewrites the size typed for its pack or
// container: the text stays as typed and is read again for the new unit's
// digits, taken or refused with its reason; the item saved, its row in the
// list and the editor opened again all show what was shown.
TEST_F(FieldValuesTest, APackOrContainerSizeStaysAsTypedAcrossAChangeOfUnit)
{
    struct Case {
        const char *from; // the unit the size is typed in
        const char *typed;
        const char *to; // the unit chosen after
        const char *reason; // the footer's for the new unit; empty: taken
        double saved;
        const char *badge; // the list's
    };
    const Case cases[] = {
        {"Piece (pz)", "4.5", "Liter (L)", "", 4.5, "4.5 L container"},
        {"Liter (L)", "4.75", "Piece (pz)", "Pieces per pack: Whole numbers only", 0, ""},
        {"Piece (pz)", "4.5", "Pack (pack)", "Container size (pack): Whole numbers only", 0, ""},
        {"Liter (L)", "4", "Piece (pz)", "", 4, "4-pack"},
        {"Liter (L)", "4.25", "Milliliter (ml)", "", 4.25, "4.25 ml container"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.from + " to " + c.to);
        InventoryFormView sheet(ctx(), errors, *defaults, vehicle, nullptr);
        sheet.show();
        ASSERT_TRUE(activate(&sheet));
        auto *footer = sheet.findChild<FormFooter *>();
        typeInto(sheet.nameField()->lineEdit(), "Coolant");
        ASSERT_TRUE(chooseEntry(sheet.unitPicker(), QString::fromUtf8(c.from)));
        ASSERT_TRUE(click(sheet.packToggle()));
        typeInto(sheet.packSizeField(), QString::fromUtf8(c.typed));

        ASSERT_TRUE(chooseEntry(sheet.unitPicker(), QString::fromUtf8(c.to)));
        EXPECT_EQ(sheet.packSizeField()->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(footer->problem(), QString::fromUtf8(c.reason));
        EXPECT_EQ(sheet.confirmButton()->isEnabled(), !*c.reason);
        if (*c.reason) {
            // Nothing is worked out from a refused size, and nothing stored.
            EXPECT_EQ(sheet.packCountField()->text(), kDash);
            EXPECT_FALSE(click(sheet.confirmButton()));
            EXPECT_TRUE(vehicle->inventoryItems().empty());
            continue;
        }
        ASSERT_TRUE(click(sheet.confirmButton()));
        ASSERT_EQ(vehicle->inventoryItems().size(), 1u);
        InventoryItem *saved = vehicle->inventoryItems().front();
        EXPECT_EQ(saved->packSize(), c.saved);
        EXPECT_EQ(packBadgeText(saved->packSize(), saved->unit()), QString::fromUtf8(c.badge));
        InventoryFormView again(ctx(), errors, *defaults, vehicle, saved);
        EXPECT_EQ(again.packSizeField()->text(), QString::fromUtf8(c.typed));
        ctx().deleteRecord(saved);
        ctx().save();
    }
}

// An amount may carry its record's currency as the locale writes it, as its
// code, or with a usual sign of that currency, before or after the number;
// another currency's sign is refused with its reason. Where the user's
// locale writes numbers the Indian way, amounts and mileages are typed so.
TEST_F(FieldValuesTest, AnAmountTakesTheUsualSignOfItsRecordsCurrency)
{
    struct Case {
        const char *currency;
        const char *typed;
        const char *value;  // taken; empty: refused
        const char *reason;
        const char *locale = "en_GB";
    };
    const Case cases[] = {
        {"USD", "5$", "5", ""},
        {"CAD", "C$5", "5", ""},
        {"CAD", "$5", "5", ""},
        {"CAD", "5 $", "5", ""},
        {"EUR", "5 \u20ac", "5", ""},
        {"EUR", "12,50\u20ac", "", "Use a point for decimals"},
        {"EUR", "12,50 \u20ac", "12.5", "", "de_DE"},
        {"EUR", "5 $", "", "Enter an amount in EUR, not USD"},
        {"GBP", "C$5", "", "Enter an amount in GBP, not CAD"},
        {"INR", "Rs. 450", "450", ""},
        {"INR", "\u20b9100", "100", ""},
        {"INR", "Rs 1,23,456.50", "", "Use a point for decimals"},
        {"INR", "Rs 1,23,456.50", "123456.5", "", "en_IN"},
        {"CHF", "Fr. 12.95", "12.95", ""},
        {"CHF", "SFr. 45.00", "45", ""},
        {"USD", "$5", "5", ""},
        {"USD", "US$5", "5", ""},
        {"USD", "USD 5", "5", ""},
        {"USD", "-$5", "", "Cannot be negative"},
        {"JPY", "\u00a51,234", "1234", ""},
        {"JPY", "JP\u00a51,234", "1234", ""},
        {"JPY", "\u00a51,234.5", "", "Whole numbers only"},
        {"GBP", "\u00a312.50", "12.5", ""},
        {"EUR", "$5", "", "Enter an amount in EUR, not USD"},
        {"USD", "\u00a55", "", "Enter an amount in USD, not JPY"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.currency) + " " + c.typed + " in " + c.locale);
        Clock::setLocale(QLocale(QString::fromLatin1(c.locale)));
        auto *record = Build::maintenance(*vehicle, kTestNow, 39000, QStringLiteral("Service"), "1");
        record->setCurrency(QString::fromLatin1(c.currency));
        ctx().save();
        auto sheet = editor(record);
        AmountField *cost = sheet->costField();
        typeInto(cost, QString::fromUtf8(c.typed));
        EXPECT_EQ(cost->problem(), QString::fromUtf8(c.reason));
        if (*c.value) {
            EXPECT_EQ(sheet->draft().cost, *Decimal::parse(c.value));
            ASSERT_TRUE(click(sheet->confirmButton()));
            EXPECT_EQ(record->cost(), *Decimal::parse(c.value));
        }
        ctx().deleteRecord(record);
        ctx().save();
    }

    // A mileage typed the Indian way, and shown so.
    Clock::setLocale(QLocale(QStringLiteral("en_IN")));
    auto *record = Build::maintenance(*vehicle, kTestNow, 39000, QStringLiteral("Service"), "1");
    ctx().save();
    auto sheet = editor(record);
    typeInto(sheet->mileageField(), QStringLiteral("1,24,000"));
    EXPECT_EQ(sheet->mileageField()->problem(), QString());
    EXPECT_EQ(sheet->mileageField()->text(), QStringLiteral("1,24,000"));
    ASSERT_TRUE(click(sheet->confirmButton()));
    EXPECT_EQ(record->mileage(), 124000);
}

// A number pasted with the line break a copied spreadsheet cell brings is
// read as the number; a line break inside it is not.
TEST_F(FieldValuesTest, APastedNumberLosesItsTrailingLineBreak)
{
    struct Case {
        const char *pasted;
        const char *value; // empty: refused
    };
    const Case cases[] = {
        {"12.50\n", "12.5"}, {"12.50\r\n", "12.5"}, {"\n1,234.50 \n", "1234.5"}, {"12\n50", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pasted);
        auto sheet = editor();
        pasteInto(sheet->costField(), QString::fromUtf8(c.pasted));
        EXPECT_EQ(sheet->costField()->text(), QString::fromUtf8(c.pasted)); // kept as pasted
        EXPECT_EQ(sheet->costField()->isAcceptable(), *c.value != '\0');
        if (*c.value) {
            EXPECT_EQ(sheet->draft().cost, *Decimal::parse(c.value));
        }
    }
}

// Each part row shows its value rounded as a receipt rounds it (half away
// from zero), and the parts subtotal is the sum of the rows as they read.
TEST_F(FieldValuesTest, ThePartsRowsAddUpToTheirSubtotal)
{
    InventoryItem *oil = Build::item(*vehicle, QStringLiteral("Engine oil"), 10, "8.50", InventoryUnit::liter);
    InventoryItem *filter = Build::item(*vehicle, QStringLiteral("Oil filter"), 3, "7.99");
    ctx().save();
    auto sheet = editor();
    StagedPartsView *parts = sheet->partsView();
    attachPart(parts, oil);
    attachPart(parts, filter);
    typeInto(parts->rows()[0]->quantityField(), "4.25");

    EXPECT_EQ(parts->rows()[0]->subtotalLabel()->text(), QString::fromUtf8("\u00a336.13")); // 36.125
    EXPECT_EQ(parts->rows()[1]->subtotalLabel()->text(), QString::fromUtf8("\u00a37.99"));
    EXPECT_EQ(parts->subtotalLabel()->text(), QString::fromUtf8("\u00a344.12"));
    EXPECT_EQ(sheet->subtotalButton()->text(), QString::fromUtf8("Add parts subtotal to cost (\u00a344.12)"));
    ASSERT_TRUE(click(sheet->subtotalButton()));
    EXPECT_EQ(sheet->costField()->text(), "44.12");
    EXPECT_EQ(sheet->draft().cost, *Decimal::parse("44.12"));
}

// A used part's quantity beyond what its item can give is refused by its
// own field, with the reason, and the figures worked out from it show "—";
// as a planned part of an appointment the same quantity is taken.
TEST_F(FieldValuesTest, APartsQuantityBeyondItsStockIsRefusedInItsField)
{
    InventoryItem *plugs = Build::item(*vehicle, QStringLiteral("Spark plug"), 10, "3");
    ctx().save();
    auto sheet = editor();
    StagedPartsView *parts = sheet->partsView();
    attachPart(parts, plugs);
    StagedUsageRow *row = parts->rows()[0];
    auto *footer = sheet->findChild<FormFooter *>();

    typeInto(row->quantityField(), "11");
    EXPECT_EQ(row->quantityField()->text(), "11");
    EXPECT_FALSE(row->quantityField()->isAcceptable());
    EXPECT_EQ(row->quantityField()->problem(), "More than the 10 pz in stock");
    EXPECT_EQ(footer->problem(), "Quantity of Spark plug: More than the 10 pz in stock");
    EXPECT_EQ(row->subtotalLabel()->text(), kDash);
    EXPECT_EQ(parts->subtotalLabel()->text(), kDash);
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());

    ASSERT_TRUE(clickSegment(sheet->statusPicker(), 1)); // a garage appointment
    EXPECT_TRUE(row->quantityField()->isAcceptable());
    EXPECT_EQ(row->subtotalLabel()->text(), QString::fromUtf8("\u00a333.00"));
    EXPECT_EQ(parts->subtotalLabel()->text(), QString::fromUtf8("\u00a333.00"));

    ASSERT_TRUE(clickSegment(sheet->statusPicker(), 0)); // completed again
    EXPECT_FALSE(row->quantityField()->isAcceptable());
    EXPECT_EQ(row->subtotalLabel()->text(), kDash);
    typeInto(row->quantityField(), "10");
    EXPECT_TRUE(row->quantityField()->isAcceptable());
    EXPECT_EQ(row->subtotalLabel()->text(), QString::fromUtf8("\u00a330.00"));
    EXPECT_TRUE(sheet->confirmButton()->isEnabled()) << footer->problem().toStdString();
}

} // namespace
