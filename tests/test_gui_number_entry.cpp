// Numbers typed into the forms as the user types them: the field is clicked,
// its text selected and typed over with key events, and left with Tab. What
// is checked is the value the form would save (or, for the OBD snapshot and
// the suggestion lists, what the store holds after Save), or the refusal: the
// field's reason, the footer naming it and Save disabled. One reading rule for
// every number field: the group separator only between groups of three
// digits of the whole part ("1,234.50"), anything else refused ("1234,5").

#include "Models/RecordTypes.h"
#include "Platform/NotificationCenter.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Common/TextRules.h"
#include "Services/Common/ValueBounds.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Compliance/ComplianceFormView.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Fields/SegmentedPicker.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Components/Sheets/GarageDetailView.h"
#include "Views/Diagnostics/DiagnosticReadingForm.h"
#include "Views/Diagnostics/ObdSnapshotForm.h"
#include "Views/Fuel/FuelEntrySheet.h"
#include "Views/Inventory/InventoryFormView.h"
#include "Views/Inventory/InventoryUseView.h"
#include "Views/Maintenance/InventoryPickerView.h"
#include "Views/Maintenance/MaintenanceEditorSheet.h"
#include "Views/Maintenance/StagedPartsView.h"
#include "Views/Planning/TodoFormView.h"
#include "Views/Planning/TodoLogAsDoneView.h"
#include "Views/Planning/ShoppingListFormView.h"
#include "Views/Vehicles/VehicleFormSheet.h"
#include "Views/Vehicles/VehicleFormViewModel.h"
#include "support/NumberEntryForms.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

using namespace dulvo;
using namespace dulvo::test;

namespace {

// Types text into the application's dialogs and compares the value held in the draft, the stored
// record or the refusal with what is expected. Tables drive most of it: a FieldUnderTest names a
// form and field and knows how to read the value back, a Typed row gives an input and its outcome,
// and runKind tries each row on each field in a newly built dialog. Other tests open their dialogs
// directly, to reach stored records, staged parts or suggestion lists. The text overloads bring
// decimals, doubles and integers to strings, so one column of expected values serves all field
// types.
QString text(const Decimal &d) { return d.toString(); }
QString text(double d) { return formatShortest(d); }
// The result has no group separators, so a mileage typed as 12,345 is expected back as 12345. A
// plain int argument would be ambiguous between this overload and the double one.
QString text(qint64 v) { return formatInteger(v); }

// Every form's number fields, by the name the user reads beside them. A field
// that holds a number but reads its text by a rule of its own is no
// NumberField, so it is missing here and the test names it. Each refuses
// what it cannot take with a reason the footer puts after the label beside
// the field, and each has a bound it names.
TEST_F(NumberEntryTest, EveryNumberFieldOfEveryFormReadsByTheOneRule)
{
    // Keys must match those of forms(), and each name is both the lookup key and the expected row
    // label. The empty list for "garage" is deliberate data: the final loop then fails if that
    // form shows any NumberField.
    const std::map<std::string, QStringList> numberFields = {
        {"maintenance", {"Mileage", "Total cost", "Labor hours"}},
        {"fuel", {"Mileage", "Litres (L)", "Cost"}},
        {"compliance", {"Cost"}},
        {"vehicle", {"Year", "Displacement", "Mileage", "Mileage at purchase", "Price"}},
        {"inventory",
         {"Quantity", "Low-stock alert at", "Unit price", "Pieces per pack", "Packs in stock", "Price per pack"}},
        {"inventory use", {"Quantity used", "Mileage"}},
        {"shopping", {"Quantity", "Estimated unit price"}},
        {"to-do", {"Due mileage", "Estimated cost"}},
        {"log as done", {"Mileage", "Cost"}},
        {"diagnostic reading", {"Mileage", "Pressure"}},
        {"battery reading", {"Mileage", "Voltage", "Ambient"}},
        {"lamp check", {"Mileage"}},
        {"garage", {}},
        {"OBD snapshot",
         {"Mileage", "Voltage", "RPM", "Coolant", "Intake", "Speed", "Engine Load", "Throttle", "Barometric"}},
    };
    for (const auto &[name, make] : forms()) {
        SCOPED_TRACE(name);
        // A form added to forms() without an entry here stops the test at this point, before at()
        // could throw.
        ASSERT_TRUE(numberFields.count(name));
        auto form = open(make());
        auto *footer = form->findChild<FormFooter *>();
        ASSERT_TRUE(footer);
        // The loop below asserts that each listed field is visible and enabled, so this has to run
        // first.
        revealEveryNumberField(name, *form);
        for (const QString &fieldName : numberFields.at(name)) {
            SCOPED_TRACE(fieldName.toStdString());
            QLineEdit *edit = fieldNamed(*form, fieldName);
            ASSERT_TRUE(edit) << "no field named so";
            // A field of another class is reported and skipped, so the remaining fields of the
            // form are still checked.
            auto *number = qobject_cast<NumberField *>(edit);
            EXPECT_TRUE(number) << "reads its text by a rule of its own";
            if (!number)
                continue;
            ASSERT_TRUE(edit->isVisible() && edit->isEnabled());
            // A field without a row label of its own gives an empty string, and then only its name
            // is checked.
            const QString label = rowLabelOf(edit);
            if (!label.isEmpty()) {
                EXPECT_EQ(label, fieldName) << "its label and its name differ";
            }
            // Kept so that the field can be put back at the end of the round. Were it left
            // refused, the form would still hold its problem when the next field's turn comes and
            // the footer is expected to name that one.
            const QString before = edit->text();
            typeInto(edit, QStringLiteral("1234,5"));
            EXPECT_FALSE(number->isAcceptable());
            EXPECT_FALSE(footer->fieldsAcceptable());
            EXPECT_FALSE(footer->confirmButton()->isEnabled());
            // Compared with the field's own reason rather than a fixed text, because whole-number
            // and decimal fields word the refusal of 1234,5 differently.
            EXPECT_EQ(footer->problem(), fieldName + QStringLiteral(": ") + number->problem());

            // Far beyond anything it measures: refused, naming the bound.
            typeInto(edit, QStringLiteral("99999999999999999999"));
            // The text must stay as typed, neither clamped to the bound nor cut. Twenty nines also
            // exceed the largest qint64, which has 19 digits, so a whole-number field has to
            // handle overflow as well.
            EXPECT_EQ(edit->text(), QStringLiteral("99999999999999999999"));
            // The two openings cover fields with only an upper bound and fields with a range.
            EXPECT_TRUE(number->problem().startsWith(QStringLiteral("At most "))
                        || number->problem().startsWith(QStringLiteral("From ")))
                << number->problem().toStdString();
            EXPECT_EQ(footer->problem(), fieldName + QStringLiteral(": ") + number->problem());
            // Restoring the opening text also shows that a refused field recovers once its content
            // is acceptable again.
            typeInto(edit, before);
            EXPECT_TRUE(number->isAcceptable()) << number->problem().toStdString();
        }
        // No number field is left out of the list.
        for (NumberField *field : form->findChildren<NumberField *>())
            EXPECT_TRUE(numberFields.at(name).contains(nameOf(field)) || !field->isVisibleTo(form.get()))
                << "unlisted number field " << nameOf(field).toStdString();
    }
}

// One field as the user reaches it, and the value its form would save.
struct FieldUnderTest {
    // A key of the map passed to runKind; an unknown one makes at() throw.
    const char *form;
    const char *field;
    // Reads the value from the dialog's draft or model without pressing Save, so the other fields
    // of the form need not be filled in.
    std::function<QString(QDialog &)> saved;
};

// The cast is unchecked: Form must be the class that forms() builds under the key in the same
// table row, otherwise the behaviour is undefined.
template <class Form> Form &as(QDialog &d) { return static_cast<Form &>(d); }

// Each case typed into each field of its kind: the value the form would save,
// or the reason it is refused with ("" when accepted).
struct Typed {
    const char *text;
    // Ignored when a reason is given, since a refused text has no value to compare.
    const char *saved;
    // Only the pointer is kept, so a text composed at run time must outlive the runKind call.
    const char *reason;
};

// Crosses fields with cases, so 8 fields and 6 cases build 48 dialogs. A failed ASSERT returns
// from this function only: the remaining pairs are dropped, but the calling test carries on.
void runKind(const std::vector<FieldUnderTest> &fields, const std::vector<Typed> &cases,
             const std::map<std::string, std::function<QDialog *()>> &forms)
{
    for (const FieldUnderTest &f : fields) {
        for (const Typed &c : cases) {
            SCOPED_TRACE(std::string(f.form) + " > " + f.field + ": " + c.text);
            // A new dialog for each pair keeps the text of one case from influencing the next.
            std::unique_ptr<QDialog> form(forms.at(f.form)());
            form->show();
            // Typing and leaving with Tab depend on keyboard focus, which needs the window to be
            // active first.
            QApplication::setActiveWindow(form.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
            auto *footer = form->findChild<FormFooter *>();
            QLineEdit *edit = fieldNamed(*form, QString::fromUtf8(f.field));
            ASSERT_TRUE(edit);
            auto *checked = qobject_cast<CheckedLineEdit *>(edit);
            ASSERT_TRUE(checked);
            typeInto(edit, QString::fromUtf8(c.text));
            // An empty reason marks a text that must be accepted; anything else selects the
            // refusal checks.
            if (*c.reason) {
                EXPECT_EQ(checked->problem(), QString::fromUtf8(c.reason));
                EXPECT_EQ(edit->text(), QString::fromUtf8(c.text)); // kept as typed
                EXPECT_FALSE(footer->confirmButton()->isEnabled());
            } else {
                // Only this field is judged here. Whether Save is enabled is not asserted, since
                // the rest of the form stays as it opened.
                EXPECT_TRUE(checked->isAcceptable()) << checked->problem().toStdString();
                EXPECT_EQ(f.saved(*form), QString::fromUtf8(c.saved));
            }
        }
    }
}

TEST_F(NumberEntryTest, AmountFieldsTakeTheCurrencyAndGroupsOfThreeAndRefuseADecimalComma)
{
    const std::vector<FieldUnderTest> fields = {
        {"maintenance", "Total cost", [](QDialog &d) { return text(as<MaintenanceEditorSheet>(d).draft().cost); }},
        {"fuel", "Cost", [](QDialog &d) { return text(as<FuelEntrySheet>(d).draft().cost); }},
        {"compliance", "Cost", [](QDialog &d) { return text(as<ComplianceFormView>(d).draft().cost); }},
        {"vehicle", "Price", [](QDialog &d) { return text(as<VehicleFormSheet>(d).model().purchasePrice()); }},
        {"inventory", "Unit price", [](QDialog &d) { return text(as<InventoryFormView>(d).draft().unitPrice); }},
        {"shopping", "Estimated unit price",
         [](QDialog &d) { return text(as<ShoppingListFormView>(d).draft().estimatedUnitPrice); }},
        {"to-do", "Estimated cost", [](QDialog &d) { return text(as<TodoFormView>(d).draft().estimatedCost); }},
        {"log as done", "Cost", [](QDialog &d) { return text(as<TodoLogAsDoneView>(d).draft().cost); }},
    };
    // A comma followed by exactly three digits groups, so 12,345 is twelve thousand and not
    // 12.345. In 12,34 only two digits follow and in 1234,5 the group before the comma is too
    // long, so both are refused instead of being read as 1234 or 12345.
    const std::vector<Typed> cases = {
        {"\u00a31,234.50", "1234.5", ""},
        {"1,234.50", "1234.5", ""},
        {"12,345", "12345", ""},
        {"1234,5", "", "Use a point for decimals"},
        {"\u00a31,5", "", "Use a point for decimals"},
        {"12,34", "", "Use a point for decimals"},
    };
    runKind(fields, cases, forms());
}

// Every amount field of a record kept in Bahraini dinars shows the stored
// amount in the dinar's three digits, takes three typed, and its currency
// picker shows the code.
TEST_F(NumberEntryTest, AmountFieldsOfARecordInDinarsKeepThreeDigits)
{
    // The last digit is not zero, so a field that rounds to two decimals would show a different
    // amount.
    const Decimal stored = *Decimal::parse("12.345");
    const QString bhd = QStringLiteral("BHD");
    // The vehicle, the item and the plan come from the fixture; the other records are built here.
    // Each gets the same currency and amount, so one pair of expected texts serves all the forms.
    vehicle->setPurchaseCurrency(bhd);
    vehicle->setPurchasePrice(stored);
    MaintenanceEvent *record = Build::maintenance(*vehicle);
    record->setCurrency(bhd);
    record->setCost(stored);
    FuelEntry *fill = Build::fuel(*vehicle);
    fill->setCurrency(bhd);
    fill->setCost(stored);
    ComplianceRecord *insurance = Build::compliance(*vehicle, ComplianceType::insurance);
    insurance->setCurrency(bhd);
    insurance->setCost(stored);
    item->setCurrency(bhd);
    item->setUnitPrice(stored);
    ShoppingListItem *wipers = Build::shopping(*vehicle);
    wipers->setCurrency(bhd);
    wipers->setEstimatedUnitPrice(stored);
    plan->setCurrency(bhd);
    plan->setEstimatedCost(stored);
    // Saved before any form opens, so the forms start from stored records.
    ctx().save();

    // The shared forms() map is not used because these dialogs must open on the records prepared
    // above. The member open only creates the dialog; the fixture's open() then receives it. The
    // compliance form is also handed "GBP", yet its picker must show the record's own BHD. "log as
    // done" gets the plan and has to take over its estimated cost and currency.
    const struct {
        const char *form;
        std::function<QDialog *()> open;
        const char *field;
        std::function<QString(QDialog &)> saved;
    } cases[] = {
        {"maintenance", [&] { return new MaintenanceEditorSheet(ctx(), *settings, errors, vehicle, record); },
         "Total cost", [](QDialog &d) { return text(as<MaintenanceEditorSheet>(d).draft().cost); }},
        {"fuel", [&] { return new FuelEntrySheet(ctx(), *settings, errors, vehicle, fill); }, "Cost",
         [](QDialog &d) { return text(as<FuelEntrySheet>(d).draft().cost); }},
        {"compliance", [&] { return new ComplianceFormView(ctx(), center, errors, *vehicle, insurance, "GBP"); },
         "Cost", [](QDialog &d) { return text(as<ComplianceFormView>(d).draft().cost); }},
        {"vehicle", [&] { return new VehicleFormSheet(ctx(), *settings, errors, vehicle); }, "Price",
         [](QDialog &d) { return text(as<VehicleFormSheet>(d).model().purchasePrice()); }},
        {"inventory", [&] { return new InventoryFormView(ctx(), errors, *defaults, vehicle, item); }, "Unit price",
         [](QDialog &d) { return text(as<InventoryFormView>(d).draft().unitPrice); }},
        {"shopping", [&] { return new ShoppingListFormView(ctx(), errors, *defaults, vehicle, wipers); },
         "Estimated unit price",
         [](QDialog &d) { return text(as<ShoppingListFormView>(d).draft().estimatedUnitPrice); }},
        {"to-do", [&] { return new TodoFormView(ctx(), errors, *defaults, vehicle, plan); }, "Estimated cost",
         [](QDialog &d) { return text(as<TodoFormView>(d).draft().estimatedCost); }},
        {"log as done", [&] { return new TodoLogAsDoneView(ctx(), errors, *vehicle, *plan); }, "Cost",
         [](QDialog &d) { return text(as<TodoLogAsDoneView>(d).draft().cost); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        auto form = open(c.open());
        QLineEdit *edit = fieldNamed(*form, QString::fromUtf8(c.field));
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text(), QStringLiteral("12.345"));
        // Read before anything is typed: merely opening the form must not round the amount.
        EXPECT_EQ(c.saved(*form), QStringLiteral("12.345"));
        // A form can hold several combo boxes, so the currency picker is recognised by its
        // accessible name, and one that shows BHD is enough.
        bool shown = false;
        for (QComboBox *combo : form->findChildren<QComboBox *>())
            shown = shown || (combo->accessibleName() == QStringLiteral("Currency") && combo->currentText() == bhd);
        EXPECT_TRUE(shown) << "the currency picker shows BHD";

        // A second amount with three decimals checks the path from typing to draft, apart from the
        // path from record to field.
        typeInto(edit, QStringLiteral("20.125"));
        EXPECT_TRUE(qobject_cast<CheckedLineEdit *>(edit)->isAcceptable());
        EXPECT_EQ(c.saved(*form), QStringLiteral("20.125"));
    }
}

TEST_F(NumberEntryTest, MeasureFieldsRefuseADecimalComma)
{
    const std::vector<FieldUnderTest> fields = {
        {"fuel", "Litres (L)", [](QDialog &d) { return text(as<FuelEntrySheet>(d).draft().liters); }},
        {"maintenance", "Labor hours", [](QDialog &d) { return text(as<MaintenanceEditorSheet>(d).draft().laborHours); }},
        {"inventory use", "Quantity used", [](QDialog &d) { return text(as<InventoryUseView>(d).draft().quantityUsed); }},
        {"inventory", "Quantity", [](QDialog &d) { return text(as<InventoryFormView>(d).draft().quantity); }},
    };
    // If the comma were dropped as a separator, 42,5 would turn into 425 and 0,5 into 5, ten times
    // the amount meant. The refusal prevents that, while 1,234.5 passes because three digits
    // follow its comma.
    const std::vector<Typed> cases = {
        {"1,234.5", "1234.5", ""},
        {"42.5", "42.5", ""},
        {"42,5", "", "Use a point for decimals"},
        {"0,5", "", "Use a point for decimals"},
    };
    runKind(fields, cases, forms());
}

TEST_F(NumberEntryTest, WholeNumberFieldsRefuseADecimalCommaAndAYearOutsideItsRange)
{
    const std::vector<FieldUnderTest> mileages = {
        {"vehicle", "Mileage", [](QDialog &d) { return text(as<VehicleFormSheet>(d).model().mileage()); }},
        {"fuel", "Mileage", [](QDialog &d) { return text(as<FuelEntrySheet>(d).draft().mileage); }},
    };
    // Whole-number fields accept the same grouping, but they answer 1234,5 with their own reason,
    // as advice about a decimal point would not help there.
    runKind(mileages,
            {{"12,345", "12345", ""}, {"1234,5", "", "Not a whole number (such as 1,234)"}}, forms());

    const std::vector<FieldUnderTest> year = {
        {"vehicle", "Year", [](QDialog &d) { return text(as<VehicleFormSheet>(d).model().year()); }},
    };
    // Taken from the same Clock the application offers, so the expected text moves with the year:
    // in 2024 the range would read "From 1900 to 2026".
    const QString high = formatInteger(Clock::today().year() + 2);
    // Held in a named variable because the Typed row stores just the pointer; a temporary would be
    // gone before runKind reads it.
    const QByteArray range = ("From 1900 to " + high).toUtf8();
    // 1899 lies one below the lower bound and gets the range as its reason, while abc fails
    // earlier, as no number at all.
    runKind(year, {{"2019", "2019", ""}, {"1899", "", range.constData()}, {"abc", "", "Not a whole number (such as 1,234)"}},
            forms());
}

TEST_F(NumberEntryTest, APartQuantityThatIsNoNumberIsRefusedNotUndone)
{
    auto sheet = open(new MaintenanceEditorSheet(ctx(), *settings, errors, vehicle, nullptr));
    StagedPartsView *parts = sheet->partsView();
    // The part is staged the way a user does it: this button opens the picker, and a double click
    // on an entry adds a row with its own quantity field.
    QTest::mouseClick(parts->addButton(), Qt::LeftButton);
    InventoryPickerView *picker = nullptr;
    // The condition assigns the picker on each poll, so the pointer is set once the wait succeeds.
    // The null test has to come before isVisible().
    ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = parts->findChild<InventoryPickerView *>()) && picker->isVisible(); }, 5000));
    ASSERT_EQ(picker->list()->model()->rowCount(), 1);
    // visualRect() answers in viewport coordinates, so the click has to go to the viewport and not
    // to the list widget.
    doubleClick(picker->list()->viewport(), picker->list()->visualRect(picker->list()->model()->index(0, 0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return parts->rows().size() == 1; }, 5000));
    QLineEdit *quantity = parts->rows()[0]->quantityField();
    auto *checked = qobject_cast<CheckedLineEdit *>(quantity);
    ASSERT_TRUE(checked);
    // Fetches the draft anew at each call, so it sees the quantity after the latest edit. It needs
    // a staged part, which the wait above guarantees.
    const auto stored = [&] { return text(sheet->draft().stagedUsages.front().quantity); };

    // The order matters, as all four are typed into the same field. The refused texts follow an
    // accepted 2, so a field that fell back to its old quantity would show 2, and the closing 1.5
    // proves that the field recovers.
    const Typed cases[] = {
        {"2", "2", ""},
        {"abc", "", "Not a number (such as 1,234.50)"},
        {"1,5", "", "Use a point for decimals"},
        {"1.5", "1.5", ""},
    };
    for (const Typed &c : cases) {
        SCOPED_TRACE(c.text);
        typeInto(quantity, QString::fromUtf8(c.text));
        if (*c.reason) {
            EXPECT_EQ(checked->problem(), QString::fromUtf8(c.reason));
            EXPECT_EQ(quantity->text(), QString::fromUtf8(c.text)); // not put back to the old quantity
            // One bad part row must block saving the whole sheet.
            EXPECT_FALSE(sheet->confirmButton()->isEnabled());
        } else {
            EXPECT_TRUE(checked->isAcceptable());
            EXPECT_EQ(stored(), QString::fromUtf8(c.saved));
        }
    }
}

// The snapshot's live values: saved and read back from the store, or refused.
TEST_F(NumberEntryTest, SnapshotLiveValuesAreReadAsEveryNumberIsAndNoneIsDroppedSilently)
{
    struct Case {
        const char *voltage;
        const char *speed;
        const char *reason; // of the refused one; "" when Save stores both
        // For accepted cases, an empty optional means the stored session must have no value, which
        // differs from a stored zero.
        std::optional<double> volts, kph;
    };
    const Case cases[] = {
        {"12.6", "123", "", 12.6, 123.0},
        {"12.6", "1,234", "Speed: From 0 to 400", {}, {}},
        {" 14.2 ", "", "", 14.2, std::nullopt},
        {"12,6", "40", "Voltage: Use a point for decimals", {}, {}},
        {"12.6", "1e3", "Speed: Not a number (such as 1,234.50)", {}, {}},
        {"12.6", "nan", "Speed: Not a number (such as 1,234.50)", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.voltage) + " / " + c.speed);
        // The vehicle gathers sessions from case to case, so each case compares with its own
        // starting count.
        const size_t before = vehicle->obdSessions().size();
        auto form = open(new ObdSnapshotForm(ctx(), errors, vehicle));
        typeInto(form->field(QStringLiteral("Voltage")), QString::fromUtf8(c.voltage));
        typeInto(form->field(QStringLiteral("Speed")), QString::fromUtf8(c.speed));
        auto *footer = form->findChild<FormFooter *>();
        if (*c.reason) {
            EXPECT_EQ(footer->problem(), QString::fromUtf8(c.reason));
            EXPECT_FALSE(form->saveButton()->isEnabled());
            // Clicking the disabled button on purpose checks that no session is stored despite the
            // attempt.
            QTest::mouseClick(form->saveButton(), Qt::LeftButton);
            EXPECT_EQ(vehicle->obdSessions().size(), before);
            continue;
        }
        ASSERT_TRUE(form->saveButton()->isEnabled());
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return vehicle->obdSessions().size() == before + 1; }, 5000));
        // The new session is expected at the end of the list.
        const OBDSession *s = vehicle->obdSessions().back();
        // Comparing the optionals covers both outcomes: equal values, or no value on either side.
        EXPECT_EQ(s->controlModuleVoltage(), c.volts);
        EXPECT_EQ(s->vehicleSpeedKPH(), c.kph);
    }
}

// A click outside an open suggestion list closes it and reaches what was
// clicked: the field there takes the focus and what is typed next goes there.
TEST_F(NumberEntryTest, AClickOutsideAnOpenSuggestionListReachesWhatWasClicked)
{
    // Gives the name field something to suggest for the letters "Oi"; it is saved before the form
    // opens.
    Build::item(*vehicle, QStringLiteral("Oil filter"), 2);
    ctx().save();
    auto form = open(new InventoryFormView(ctx(), errors, *defaults, vehicle, nullptr));
    ComboField *name = form->nameField();
    QLineEdit *brand = fieldNamed(*form, QStringLiteral("Brand"));
    ASSERT_TRUE(brand);
    // The suggestions may arrive after the form is shown, so typing waits for them; otherwise
    // there might be no match to open the list with.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !name->suggestions().isEmpty(); }, 10000));
    QTest::mouseClick(name->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(name->lineEdit(), QStringLiteral("Oi"));
    QAbstractItemView *popup = name->completer()->popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 5000));

    // The press and release go to the window as the window system sends them
    // (the open list holds the pointer).
    QWindow *window = form->windowHandle();
    // The events go to the window, not to the field, so the position is mapped to the form's
    // coordinates.
    const QPoint at = brand->mapTo(form.get(), brand->rect().center());
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible() && brand->hasFocus(); }, 5000));
    // Keys go to whichever widget really has the focus, so text landing in the wrong field would
    // show up in the two checks below.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Mobil"));
    // The unfinished text must stay as typed and not be completed to "Oil filter".
    EXPECT_EQ(name->text(), QStringLiteral("Oi"));
    EXPECT_EQ(brand->text(), QStringLiteral("Mobil"));
}

// The first click on Save while the station list is open saves.
TEST_F(NumberEntryTest, AClickOnSaveWhileTheStationListIsOpenSaves)
{
    // This earlier entry supplies the station suggestion. The count is taken after it is saved, so
    // only the entry made through the form can raise it.
    Build::fuel(*vehicle)->setStation(QStringLiteral("Shell"));
    ctx().save();
    const size_t before = vehicle->fuelEntries().size();
    auto form = open(new FuelEntrySheet(ctx(), *settings, errors, vehicle, nullptr));
    // Mileage, litres and cost are filled in first, as Save must already be enabled when the list
    // is open.
    typeInto(form->mileageField(), QStringLiteral("41000"));
    typeInto(form->litersField(), QStringLiteral("40"));
    typeInto(form->costField(), QStringLiteral("60"));
    ComboField *station = form->stationField();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !station->suggestions().isEmpty(); }, 10000));
    QTest::mouseClick(station->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(station->lineEdit(), QStringLiteral("Sh"));
    QAbstractItemView *popup = station->completer()->popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 5000));
    QPushButton *save = form->confirmButton();
    ASSERT_TRUE(save->isEnabled());

    const QPoint at = save->mapTo(form.get(), save->rect().center());
    QTest::mousePress(form->windowHandle(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(form->windowHandle(), Qt::LeftButton, {}, at);
    // A click that merely closed the list would leave the count unchanged and let this wait run
    // out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vehicle->fuelEntries().size() == before + 1; }, 5000));
    // One local list supplies both iterators, so begin and end belong to the same container
    // whatever the getter returns.
    const auto entries = vehicle->fuelEntries();
    // Looks through all entries, so no order is assumed. The station must be the typed "Sh":
    // saving must not take over the suggested "Shell".
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const FuelEntry *e) { return e->station() == QStringLiteral("Sh"); }));
}

} // namespace
