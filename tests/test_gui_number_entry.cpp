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

QString text(const Decimal &d) { return d.toString(); }
QString text(double d) { return formatShortest(d); }
QString text(qint64 v) { return formatInteger(v); }

class NumberEntryTest : public VehicleStoreTest {
protected:
    void SetUp() override
    {
        VehicleStoreTest::SetUp();
        settings = std::make_unique<AppSettings>(*defaults);
        item = Build::item(*vehicle, QStringLiteral("Brake pads"), 3);
        plan = Build::planned(*vehicle, QStringLiteral("Oil change"));
        ctx().save();
    }

    // A form as the user opens it, shown and active.
    template <class Form> std::unique_ptr<Form> open(Form *form)
    {
        std::unique_ptr<Form> sheet(form);
        sheet->show();
        QApplication::setActiveWindow(sheet.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        return sheet;
    }

    // The forms with number fields, each opened as the user opens it.
    std::map<std::string, std::function<QDialog *()>> forms()
    {
        return {
            {"maintenance", [this] { return new MaintenanceEditorSheet(ctx(), *settings, errors, vehicle, nullptr); }},
            {"fuel", [this] { return new FuelEntrySheet(ctx(), *settings, errors, vehicle, nullptr); }},
            {"compliance",
             [this] { return new ComplianceFormView(ctx(), center, errors, *vehicle, nullptr, QStringLiteral("GBP")); }},
            {"vehicle", [this] { return new VehicleFormSheet(ctx(), *settings, errors, nullptr); }},
            {"inventory", [this] { return new InventoryFormView(ctx(), errors, *defaults, vehicle, nullptr); }},
            {"inventory use", [this] { return new InventoryUseView(ctx(), errors, vehicle, item); }},
            {"shopping", [this] { return new ShoppingListFormView(ctx(), errors, *defaults, vehicle, nullptr); }},
            {"to-do", [this] { return new TodoFormView(ctx(), errors, *defaults, vehicle, nullptr); }},
            {"log as done", [this] { return new TodoLogAsDoneView(ctx(), errors, *vehicle, *plan); }},
            {"diagnostic reading",
             [this] {
                 return new DiagnosticReadingForm(ctx(), errors, vehicle, DiagnosticComponent::tireFrontLeft, nullptr);
             }},
            {"battery reading",
             [this] {
                 return new DiagnosticReadingForm(ctx(), errors, vehicle, DiagnosticComponent::battery, nullptr);
             }},
            {"lamp check",
             [this] {
                 return new DiagnosticReadingForm(ctx(), errors, vehicle, DiagnosticComponent::lampDippedBeamLeft,
                                                  nullptr);
             }},
            {"OBD snapshot", [this] { return new ObdSnapshotForm(ctx(), errors, vehicle); }},
            {"garage",
             [this] {
                 return new GarageDetailView(Garage(), true, [this](const Garage &g) {
                     QList<Garage> book = settings->garages();
                     book.append(g);
                     settings->setGarages(book);
                 }, {});
             }},
        };
    }

    std::unique_ptr<AppSettings> settings;
    ErrorReporter errors;
    InMemoryNotificationCenter center;
    InventoryItem *item = nullptr;
    PlannedMaintenance *plan = nullptr;
};

bool layoutHolds(QLayout *layout, QWidget *w)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *it = layout->itemAt(i);
        if (it->widget() && (it->widget() == w || it->widget()->isAncestorOf(w)))
            return true;
        if (it->layout() && layoutHolds(it->layout(), w))
            return true;
    }
    return false;
}

// The label a form's row shows beside `field`; empty when it has none.
QString rowLabelOf(QWidget *field)
{
    for (QFormLayout *form : field->window()->findChildren<QFormLayout *>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem *f = form->itemAt(row, QFormLayout::FieldRole);
            QLayoutItem *l = form->itemAt(row, QFormLayout::LabelRole);
            if (!f || !l || !qobject_cast<QLabel *>(l->widget()))
                continue;
            const bool holds = f->widget() ? (f->widget() == field || f->widget()->isAncestorOf(field))
                                           : (f->layout() && layoutHolds(f->layout(), field));
            if (holds)
                return static_cast<QLabel *>(l->widget())->text();
        }
    }
    return QString();
}

// What the user reads beside a field: its accessible name, else the label of
// its form row.
QString nameOf(QWidget *field)
{
    return field->accessibleName().isEmpty() ? rowLabelOf(field) : field->accessibleName();
}

// The one-line edits of a form that hold a number, by the name the user reads.
QLineEdit *fieldNamed(QDialog &form, const QString &name)
{
    for (QLineEdit *edit : form.findChildren<QLineEdit *>())
        if (nameOf(edit) == name)
            return edit;
    return nullptr;
}

// What readies a form for a case: `text` typed into the one-line edit the
// user reads as `field`.
std::function<void(QDialog &)> type(const char *field, const char *text)
{
    return [=](QDialog &d) {
        QLineEdit *edit = fieldNamed(d, QString::fromUtf8(field));
        ASSERT_TRUE(edit) << field;
        typeInto(edit, QString::fromUtf8(text));
    };
}

// The check box of a form whose text is `text`.
QCheckBox *checkBoxNamed(QDialog &form, const QString &text)
{
    for (QCheckBox *box : form.findChildren<QCheckBox *>())
        if (box->text() == text)
            return box;
    return nullptr;
}

// Switches on what a form hides at first, so its number fields can be typed
// into: the to-do's due mileage, the inventory item's package rows.
void revealEveryNumberField(const std::string &form, QDialog &d)
{
    if (form == "to-do") {
        ASSERT_TRUE(click(checkBoxNamed(d, QStringLiteral("Set due mileage"))));
    } else if (form == "inventory") {
        ASSERT_TRUE(click(checkBoxNamed(d, QStringLiteral("Sold in multi-piece packs"))));
        QLineEdit *size = fieldNamed(d, QStringLiteral("Pieces per pack"));
        ASSERT_TRUE(size);
        typeInto(size, QStringLiteral("4"));
    }
}

// Every form's number fields, by the name the user reads beside them. A field
// that holds a number but reads its text by a rule of its own is no
// NumberField, so it is missing here and the test names it. Each refuses
// what it cannot take with a reason the footer puts after the label beside
// the field, and each has a bound it names.
TEST_F(NumberEntryTest, EveryNumberFieldOfEveryFormReadsByTheOneRule)
{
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
        ASSERT_TRUE(numberFields.count(name));
        auto form = open(make());
        auto *footer = form->findChild<FormFooter *>();
        ASSERT_TRUE(footer);
        revealEveryNumberField(name, *form);
        for (const QString &fieldName : numberFields.at(name)) {
            SCOPED_TRACE(fieldName.toStdString());
            QLineEdit *edit = fieldNamed(*form, fieldName);
            ASSERT_TRUE(edit) << "no field named so";
            auto *number = qobject_cast<NumberField *>(edit);
            EXPECT_TRUE(number) << "reads its text by a rule of its own";
            if (!number)
                continue;
            ASSERT_TRUE(edit->isVisible() && edit->isEnabled());
            const QString label = rowLabelOf(edit);
            if (!label.isEmpty()) {
                EXPECT_EQ(label, fieldName) << "its label and its name differ";
            }
            const QString before = edit->text();
            typeInto(edit, QStringLiteral("1234,5"));
            EXPECT_FALSE(number->isAcceptable());
            EXPECT_FALSE(footer->fieldsAcceptable());
            EXPECT_FALSE(footer->confirmButton()->isEnabled());
            EXPECT_EQ(footer->problem(), fieldName + QStringLiteral(": ") + number->problem());

            // Far beyond anything it measures: refused, naming the bound.
            typeInto(edit, QStringLiteral("99999999999999999999"));
            EXPECT_EQ(edit->text(), QStringLiteral("99999999999999999999"));
            EXPECT_TRUE(number->problem().startsWith(QStringLiteral("At most "))
                        || number->problem().startsWith(QStringLiteral("From ")))
                << number->problem().toStdString();
            EXPECT_EQ(footer->problem(), fieldName + QStringLiteral(": ") + number->problem());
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
    const char *form;
    const char *field;
    std::function<QString(QDialog &)> saved;
};

template <class Form> Form &as(QDialog &d) { return static_cast<Form &>(d); }

// Each case typed into each field of its kind: the value the form would save,
// or the reason it is refused with ("" when accepted).
struct Typed {
    const char *text;
    const char *saved;
    const char *reason;
};

void runKind(const std::vector<FieldUnderTest> &fields, const std::vector<Typed> &cases,
             const std::map<std::string, std::function<QDialog *()>> &forms)
{
    for (const FieldUnderTest &f : fields) {
        for (const Typed &c : cases) {
            SCOPED_TRACE(std::string(f.form) + " > " + f.field + ": " + c.text);
            std::unique_ptr<QDialog> form(forms.at(f.form)());
            form->show();
            QApplication::setActiveWindow(form.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
            auto *footer = form->findChild<FormFooter *>();
            QLineEdit *edit = fieldNamed(*form, QString::fromUtf8(f.field));
            ASSERT_TRUE(edit);
            auto *checked = qobject_cast<CheckedLineEdit *>(edit);
            ASSERT_TRUE(checked);
            typeInto(edit, QString::fromUtf8(c.text));
            if (*c.reason) {
                EXPECT_EQ(checked->problem(), QString::fromUtf8(c.reason));
                EXPECT_EQ(edit->text(), QString::fromUtf8(c.text)); // kept as typed
                EXPECT_FALSE(footer->confirmButton()->isEnabled());
            } else {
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
    const Decimal stored = *Decimal::parse("12.345");
    const QString bhd = QStringLiteral("BHD");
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
    ctx().save();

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
        EXPECT_EQ(c.saved(*form), QStringLiteral("12.345"));
        bool shown = false;
        for (QComboBox *combo : form->findChildren<QComboBox *>())
            shown = shown || (combo->accessibleName() == QStringLiteral("Currency") && combo->currentText() == bhd);
        EXPECT_TRUE(shown) << "the currency picker shows BHD";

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
    runKind(mileages,
            {{"12,345", "12345", ""}, {"1234,5", "", "Not a whole number (such as 1,234)"}}, forms());

    const std::vector<FieldUnderTest> year = {
        {"vehicle", "Year", [](QDialog &d) { return text(as<VehicleFormSheet>(d).model().year()); }},
    };
    const QString high = formatInteger(Clock::today().year() + 2);
    const QByteArray range = ("From 1900 to " + high).toUtf8();
    runKind(year, {{"2019", "2019", ""}, {"1899", "", range.constData()}, {"abc", "", "Not a whole number (such as 1,234)"}},
            forms());
}

TEST_F(NumberEntryTest, APartQuantityThatIsNoNumberIsRefusedNotUndone)
{
    auto sheet = open(new MaintenanceEditorSheet(ctx(), *settings, errors, vehicle, nullptr));
    StagedPartsView *parts = sheet->partsView();
    QTest::mouseClick(parts->addButton(), Qt::LeftButton);
    InventoryPickerView *picker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = parts->findChild<InventoryPickerView *>()) && picker->isVisible(); }, 5000));
    ASSERT_EQ(picker->list()->count(), 1);
    doubleClick(picker->list()->viewport(), picker->list()->visualItemRect(picker->list()->item(0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return parts->rows().size() == 1; }, 5000));
    QLineEdit *quantity = parts->rows()[0]->quantityField();
    auto *checked = qobject_cast<CheckedLineEdit *>(quantity);
    ASSERT_TRUE(checked);
    const auto stored = [&] { return text(sheet->draft().stagedUsages.front().quantity); };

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
        const size_t before = vehicle->obdSessions().size();
        auto form = open(new ObdSnapshotForm(ctx(), errors, vehicle));
        typeInto(form->field(QStringLiteral("Voltage")), QString::fromUtf8(c.voltage));
        typeInto(form->field(QStringLiteral("Speed")), QString::fromUtf8(c.speed));
        auto *footer = form->findChild<FormFooter *>();
        if (*c.reason) {
            EXPECT_EQ(footer->problem(), QString::fromUtf8(c.reason));
            EXPECT_FALSE(form->saveButton()->isEnabled());
            QTest::mouseClick(form->saveButton(), Qt::LeftButton);
            EXPECT_EQ(vehicle->obdSessions().size(), before);
            continue;
        }
        ASSERT_TRUE(form->saveButton()->isEnabled());
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return vehicle->obdSessions().size() == before + 1; }, 5000));
        const OBDSession *s = vehicle->obdSessions().back();
        EXPECT_EQ(s->controlModuleVoltage(), c.volts);
        EXPECT_EQ(s->vehicleSpeedKPH(), c.kph);
    }
}

// A click outside an open suggestion list closes it and reaches what was
// clicked: the field there takes the focus and what is typed next goes there.
TEST_F(NumberEntryTest, AClickOutsideAnOpenSuggestionListReachesWhatWasClicked)
{
    Build::item(*vehicle, QStringLiteral("Oil filter"), 2);
    ctx().save();
    auto form = open(new InventoryFormView(ctx(), errors, *defaults, vehicle, nullptr));
    ComboField *name = form->nameField();
    QLineEdit *brand = fieldNamed(*form, QStringLiteral("Brand"));
    ASSERT_TRUE(brand);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !name->suggestions().isEmpty(); }, 10000));
    QTest::mouseClick(name->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(name->lineEdit(), QStringLiteral("Oi"));
    QAbstractItemView *popup = name->completer()->popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 5000));

    // The press and release go to the window as the window system sends them
    // (the open list holds the pointer).
    QWindow *window = form->windowHandle();
    const QPoint at = brand->mapTo(form.get(), brand->rect().center());
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible() && brand->hasFocus(); }, 5000));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Mobil"));
    EXPECT_EQ(name->text(), QStringLiteral("Oi"));
    EXPECT_EQ(brand->text(), QStringLiteral("Mobil"));
}

// The first click on Save while the station list is open saves.
TEST_F(NumberEntryTest, AClickOnSaveWhileTheStationListIsOpenSaves)
{
    Build::fuel(*vehicle)->setStation(QStringLiteral("Shell"));
    ctx().save();
    const size_t before = vehicle->fuelEntries().size();
    auto form = open(new FuelEntrySheet(ctx(), *settings, errors, vehicle, nullptr));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return vehicle->fuelEntries().size() == before + 1; }, 5000));
    const auto entries = vehicle->fuelEntries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const FuelEntry *e) { return e->station() == QStringLiteral("Sh"); }));
}

// The text box (notes, a description) the user reads as `name`: by its
// screen-reader name, else by the titled box it sits in.
QAbstractScrollArea *boxNamed(QDialog &form, const QString &name)
{
    for (QAbstractScrollArea *box : form.findChildren<QAbstractScrollArea *>()) {
        if (!qobject_cast<QTextEdit *>(box) && !qobject_cast<QPlainTextEdit *>(box))
            continue;
        auto *group = qobject_cast<QGroupBox *>(box->parentWidget());
        if (box->accessibleName() == name || (group && group->title() == name))
            return box;
    }
    return nullptr;
}

QComboBox *comboNamed(QDialog &form, const QString &name)
{
    for (QComboBox *combo : form.findChildren<QComboBox *>())
        if (combo->accessibleName() == name)
            return combo;
    return nullptr;
}

// `length` characters; in lines when the text is for a box.
QString longText(qsizetype length, bool lines)
{
    QString text(length, QChar(u'X'));
    if (lines)
        for (qsizetype at = 79; at < length; at += 80)
            text[at] = QChar(u'\n');
    return text;
}

// One record text of one form: the label the footer names it by, its bound,
// what else Save needs, and what the store holds of it.
struct TextCase {
    const char *form;
    const char *field; // as the user reads it beside the field
    const char *label; // as the footer names it
    qsizetype limit;
    std::function<void(QDialog &)> ready;
    std::function<QStringList()> stored;
};

// A text past its bound is refused with the field's name and stored nowhere;
// one at its bound is stored exactly. Never cut on the way.
TEST_F(NumberEntryTest, RecordTextsPastTheirBoundAreRefusedNotCut)
{
    const auto both = [](std::function<void(QDialog &)> a, std::function<void(QDialog &)> b) {
        return [=](QDialog &d) { a(d); b(d); };
    };
    const auto nothing = [](QDialog &) {};
    const auto garagePerformer = [](QDialog &d) {
        QComboBox *performer = comboNamed(d, QStringLiteral("Performed by"));
        ASSERT_TRUE(performer);
        ASSERT_TRUE(chooseEntry(performer, QStringLiteral("Garage")));
    };
    const auto garageSegment = [](QDialog &d) {
        for (SegmentedPicker *picker : d.findChildren<SegmentedPicker *>()) {
            if (picker->accessibleName() == QStringLiteral("Performed by")) {
                ASSERT_TRUE(clickSegment(picker, 1));
            }
        }
    };
    const auto linked = [](QDialog &d) {
        for (QCheckBox *box : d.findChildren<QCheckBox *>()) {
            if (box->text() == QStringLiteral("Also log as maintenance event") && !box->isChecked()) {
                ASSERT_TRUE(click(box));
            }
        }
    };
    const auto column = [this](const char *table, const char *name) {
        return [=, this] { return columnTexts(table, name); };
    };
    const auto garages = [this](QString Garage::*member) {
        return [=, this] {
            QStringList out;
            for (const Garage &g : settings->garages())
                out << g.*member;
            return out;
        };
    };
    const qsizetype shortText = bounds::kShortText;
    const qsizetype longLimit = bounds::kLongText;
    const auto shopping = type("Name", "Brake pads");
    const auto inventory = type("Name", "Oil");
    const auto vehicleForm = both(type("Make", "Ford"), type("Model", "Focus"));
    const auto fuel = both(type("Litres (L)", "40"), type("Cost", "60"));
    const auto maintenance = both(type("Total cost", "50"), garageSegment);
    const auto todo = both(type("Title", "Tyres"), garagePerformer);
    const TextCase cases[] = {
        {"shopping", "Name", "Name", shortText, shopping, column("ShoppingListItem", "name")},
        {"shopping", "Brand", "Brand", shortText, shopping, column("ShoppingListItem", "brand")},
        {"shopping", "Part number", "Part number", shortText, shopping, column("ShoppingListItem", "partNumber")},
        {"shopping", "Supplier", "Supplier", shortText, shopping, column("ShoppingListItem", "supplier")},
        {"shopping", "Notes", "Notes", longLimit, shopping, column("ShoppingListItem", "notes")},
        {"inventory", "Name", "Name", shortText, inventory, column("InventoryItem", "name")},
        {"inventory", "Brand", "Brand", shortText, inventory, column("InventoryItem", "brand")},
        {"inventory", "Part number", "Part number", shortText, inventory, column("InventoryItem", "partNumber")},
        {"inventory", "Supplier", "Supplier", shortText, inventory, column("InventoryItem", "supplier")},
        {"inventory", "Notes", "Notes", longLimit, inventory, column("InventoryItem", "notes")},
        {"vehicle", "Make", "Make", shortText, type("Model", "Focus"), column("Vehicle", "manufacturer")},
        {"vehicle", "Model", "Model", shortText, type("Make", "Ford"), column("Vehicle", "model")},
        {"vehicle", "Trim", "Trim", shortText, vehicleForm, column("Vehicle", "trim")},
        {"vehicle", "Engine code", "Engine code", shortText, vehicleForm, column("Vehicle", "engineCode")},
        {"vehicle", "VIN", "VIN", shortText, vehicleForm, column("Vehicle", "vin")},
        {"vehicle", "Plate", "Plate", shortText, vehicleForm, column("Vehicle", "registrationPlate")},
        {"vehicle", "Colour", "Colour", shortText, vehicleForm, column("Vehicle", "colour")},
        {"fuel", "Fuel grade", "Fuel grade", shortText, fuel, column("FuelEntry", "fuelGrade")},
        {"fuel", "Station", "Station", shortText, fuel, column("FuelEntry", "station")},
        {"maintenance", "Workshop", "Workshop", shortText, maintenance, column("MaintenanceEvent", "workshopName")},
        {"maintenance", "Additional description", "Additional description", longLimit, maintenance,
         column("MaintenanceEvent", "eventDescription")},
        {"maintenance", "Notes", "Notes", longLimit, maintenance, column("MaintenanceEvent", "notes")},
        {"to-do", "Title", "Title", shortText, nothing, column("PlannedMaintenance", "title")},
        {"to-do", "Workshop", "Workshop", shortText, todo, column("PlannedMaintenance", "workshopName")},
        {"to-do", "Notes", "Notes", longLimit, todo, column("PlannedMaintenance", "notes")},
        {"log as done", "Workshop", "Workshop", shortText, garagePerformer,
         column("MaintenanceEvent", "workshopName")},
        {"log as done", "Description", "Description", longLimit, nothing,
         column("MaintenanceEvent", "eventDescription")},
        {"inventory use", "Note (optional)", "Note", longLimit, nothing, column("InventoryUsage", "note")},
        {"inventory use", "Description", "Description", longLimit, linked,
         column("MaintenanceEvent", "eventDescription")},
        {"compliance", "Provider", "Provider", shortText, nothing, column("ComplianceRecord", "provider")},
        {"compliance", "Reference", "Reference", shortText, nothing, column("ComplianceRecord", "policyNumber")},
        {"compliance", "Notes", "Notes", longLimit, nothing, column("ComplianceRecord", "notes")},
        {"lamp check", "Bulb type", "Bulb type", shortText, nothing, column("DiagnosticReading", "bulbType")},
        {"lamp check", "Notes", "Notes", longLimit, nothing, column("DiagnosticReading", "notes")},
        {"OBD snapshot", "Endpoint", "Endpoint", shortText, nothing, column("OBDSession", "endpoint")},
        {"OBD snapshot", "VIN", "VIN", shortText, nothing, column("OBDSession", "vin")},
        {"OBD snapshot", "Trigger", "Trigger", shortText, nothing, column("OBDSession", "triggerLabel")},
        {"OBD snapshot", "VIN Status", "VIN Status", shortText, nothing, column("OBDSession", "vinMatchStatus")},
        {"OBD snapshot", "Notes", "Notes", longLimit, nothing, column("OBDSession", "notes")},
        {"garage", "Name", "Name", shortText, nothing, garages(&Garage::name)},
        {"garage", "Street", "Street", shortText, type("Name", "Kwik Fit"), garages(&Garage::street)},
        {"garage", "Website", "Website", shortText, type("Name", "Kwik Fit"), garages(&Garage::website)},
    };
    const auto factories = forms();
    for (const TextCase &c : cases) {
        SCOPED_TRACE(std::string(c.form) + " > " + c.field);
        if (plan->isDone()) { // logged by the case before
            plan = Build::planned(*vehicle, QStringLiteral("Oil change"));
            ctx().save();
        }
        const QStringList before = c.stored();
        auto form = open(factories.at(c.form)());
        auto *footer = form->findChild<FormFooter *>();
        ASSERT_TRUE(footer);
        c.ready(*form);
        const QString name = QString::fromUtf8(c.field);
        QLineEdit *edit = fieldNamed(*form, name);
        QAbstractScrollArea *box = edit ? nullptr : boxNamed(*form, name);
        ASSERT_TRUE(edit || box) << "no field named so";
        const auto paste = [&](const QString &text) {
            if (edit)
                pasteInto(edit, text);
            else
                pasteIntoBox(box, text);
        };

        const QString tooLong = longText(c.limit + 10, box != nullptr);
        paste(tooLong);
        const QString reason = bounds::lengthProblem(tooLong, c.limit);
        if (edit) {
            EXPECT_EQ(edit->text(), tooLong) << "cut to " << edit->text().size();
            auto *checked = qobject_cast<CheckedLineEdit *>(edit);
            ASSERT_TRUE(checked);
            EXPECT_EQ(checked->problem(), reason);
        }
        EXPECT_EQ(footer->problem(), QString::fromUtf8(c.label) + QStringLiteral(": ") + reason);
        EXPECT_FALSE(footer->confirmButton()->isEnabled());
        QTest::mouseClick(footer->confirmButton(), Qt::LeftButton);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(c.stored(), before) << "nothing is stored";

        const QString atBound = longText(c.limit, box != nullptr);
        paste(atBound);
        EXPECT_TRUE(footer->problem().isEmpty()) << footer->problem().toStdString();
        if (!click(footer->confirmButton()) || !QTest::qWaitFor([&] { return !form->isVisible(); }, 5000)) {
            ADD_FAILURE() << "not saved";
            continue;
        }
        const QStringList after = c.stored();
        EXPECT_EQ(after.size(), before.size() + 1);
        EXPECT_TRUE(after.contains(atBound)) << "stored as typed";
    }
}

// One rule for a number that must be there: left empty, it is refused with
// the field's name ("Mileage: Enter a value"), never stored as 0.
TEST_F(NumberEntryTest, AnEmptyRequiredMileageIsRefusedInEveryForm)
{
    struct Case {
        const char *form;
        const char *field; // as the user reads it beside the field
        const char *label; // as the footer names it
        std::function<void(QDialog &)> ready;
        const char *table;
        const char *column;
    };
    const auto nothing = [](QDialog &) {};
    const Case cases[] = {
        {"fuel", "Mileage", "Mileage", [&](QDialog &d) { type("Litres (L)", "40")(d); type("Cost", "60")(d); }, "FuelEntry",
         "mileage"},
        {"maintenance", "Mileage", "Mileage", type("Total cost", "50"), "MaintenanceEvent", "mileage"},
        {"inventory use", "Mileage", "Mileage", nothing, "InventoryUsage", "mileage"},
        {"to-do", "Due mileage", "Due mileage",
         [&](QDialog &d) {
             type("Title", "Tyres")(d);
             for (QCheckBox *box : d.findChildren<QCheckBox *>()) {
                 if (box->text() == QStringLiteral("Set due mileage")) {
                     ASSERT_TRUE(click(box));
                 }
             }
         },
         "PlannedMaintenance", "dueMileage"},
        {"log as done", "Mileage", "Mileage", nothing, "MaintenanceEvent", "mileage"},
        {"vehicle", "Mileage", "Mileage", [&](QDialog &d) { type("Make", "Ford")(d); type("Model", "Focus")(d); }, "Vehicle",
         "currentMileage"},
        {"vehicle", "Mileage at purchase", "Mileage at purchase", [&](QDialog &d) { type("Make", "Ford")(d); type("Model", "Focus")(d); },
         "Vehicle", "purchaseMileage"},
        {"diagnostic reading", "Mileage", "Mileage", nothing, "DiagnosticReading", "mileage"},
        {"OBD snapshot", "Mileage", "Mileage", nothing, "OBDSession", "mileage"},
    };
    const auto factories = forms();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.form) + " > " + c.field);
        const QStringList before = columnTexts(c.table, c.column);
        auto form = open(factories.at(c.form)());
        auto *footer = form->findChild<FormFooter *>();
        ASSERT_TRUE(footer);
        c.ready(*form);
        auto *mileage = qobject_cast<NumberField *>(fieldNamed(*form, QString::fromUtf8(c.field)));
        ASSERT_TRUE(mileage);
        ASSERT_TRUE(footer->confirmButton()->isEnabled()) << footer->problem().toStdString();

        typeInto(mileage, QString());
        EXPECT_EQ(mileage->text(), QString()); // nothing put in its place
        EXPECT_EQ(mileage->problem(), QStringLiteral("Enter a value"));
        EXPECT_EQ(footer->problem(), QString::fromUtf8(c.label) + QStringLiteral(": Enter a value"));
        EXPECT_FALSE(footer->confirmButton()->isEnabled());
        QTest::mouseClick(footer->confirmButton(), Qt::LeftButton);
        EXPECT_EQ(columnTexts(c.table, c.column), before) << "nothing is stored";

        typeInto(mileage, QStringLiteral("41,000"));
        ASSERT_TRUE(click(footer->confirmButton()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
        EXPECT_EQ(columnTexts(c.table, c.column), before + QStringList{QStringLiteral("41000")});
        if (plan->isDone()) {
            plan = Build::planned(*vehicle, QStringLiteral("Oil change"));
            ctx().save();
        }
    }
}

// A switched-off due mileage takes no part: left empty while on, it holds Save
// back only until it is switched off, and then nothing of it is stored.
TEST_F(NumberEntryTest, ASwitchedOffDueMileageTakesNoPart)
{
    auto form = open(new TodoFormView(ctx(), errors, *defaults, vehicle, nullptr));
    typeInto(form->titleField(), QStringLiteral("Tyres"));
    ASSERT_TRUE(click(form->dueMileageToggle()));
    typeInto(form->dueMileageField(), QString());
    EXPECT_FALSE(form->confirmButton()->isEnabled());
    ASSERT_TRUE(click(form->dueMileageToggle()));
    EXPECT_TRUE(form->findChild<FormFooter *>()->problem().isEmpty());
    ASSERT_TRUE(click(form->confirmButton()));
    EXPECT_EQ(columnTexts("PlannedMaintenance", "dueMileage"), QStringList({QStringLiteral("0"),
                                                                           QStringLiteral("0")}));
}

// A field switched off after something refused was typed into it takes no
// part: the footer stops naming it, Save is enabled and saves.
TEST_F(NumberEntryTest, ARefusedFieldSwitchedOffTakesNoPart)
{
    struct Case {
        const char *form;
        const char *toggle;
        const char *field; // as the footer names it
        const char *typed;
        std::function<void(QDialog &)> ready;
        const char *table;
    };
    const Case cases[] = {
        {"to-do", "Set due mileage", "Due mileage", "1234,5", type("Title", "Tyres"), "PlannedMaintenance"},
        {"to-do", "Set due date", "Due date", "14/03/27", type("Title", "Tyres"), "PlannedMaintenance"},
        {"inventory", "Sold in multi-piece packs", "Pieces per pack", "1,5", type("Name", "Oil"), "InventoryItem"},
    };
    const auto factories = forms();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.form) + " > " + c.field);
        const QStringList before = columnTexts(c.table, "id");
        auto form = open(factories.at(c.form)());
        auto *footer = form->findChild<FormFooter *>();
        ASSERT_TRUE(footer);
        c.ready(*form);
        QCheckBox *toggle = checkBoxNamed(*form, QString::fromUtf8(c.toggle));
        ASSERT_TRUE(toggle);
        if (!toggle->isChecked()) {
            ASSERT_TRUE(click(toggle));
        }
        QLineEdit *edit = fieldNamed(*form, QString::fromUtf8(c.field));
        ASSERT_TRUE(edit);
        typeInto(edit, QString::fromUtf8(c.typed));
        auto *checked = qobject_cast<CheckedLineEdit *>(edit);
        ASSERT_TRUE(checked);
        if (!checked->isAcceptable()) {
            EXPECT_EQ(footer->problem(), QString::fromUtf8(c.field) + QStringLiteral(": ") + checked->problem());
            EXPECT_FALSE(footer->confirmButton()->isEnabled());
        }

        ASSERT_TRUE(click(toggle));
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(footer->problem(), QString());
        ASSERT_TRUE(click(footer->confirmButton()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
        EXPECT_EQ(columnTexts(c.table, "id").size(), before.size() + 1);
    }
}

// The text of the figure a form shows in the row labelled `label`.
QString figureNamed(QDialog &form, const QString &label)
{
    for (QFormLayout *layout : form.findChildren<QFormLayout *>()) {
        for (int row = 0; row < layout->rowCount(); ++row) {
            QLayoutItem *l = layout->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem *f = layout->itemAt(row, QFormLayout::FieldRole);
            auto *name = l ? qobject_cast<QLabel *>(l->widget()) : nullptr;
            auto *figure = f ? qobject_cast<QLabel *>(f->widget()) : nullptr;
            if (name && figure && name->text() == label)
                return figure->text();
        }
    }
    return QStringLiteral("(no figure)");
}

// A figure worked out from a field shows "—" while the field refuses its
// text, never what the accepted start of that text would give.
TEST_F(NumberEntryTest, AFigureWorkedOutFromARefusedFieldShowsADash)
{
    struct Case {
        const char *form;
        std::vector<std::pair<const char *, const char *>> accepted; // field, text
        const char *figure;
        const char *field;
        const char *refused;
    };
    const Case cases[] = {
        {"fuel", {{"Litres (L)", "40.12"}, {"Cost", "30.87"}}, "Price / L", "Litres (L)", "40.123"},
        {"inventory", {{"Quantity", "12"}, {"Unit price", "17"}}, "Total value", "Unit price", "17/06/2025"},
        {"inventory", {{"Quantity", "12"}, {"Unit price", "17"}}, "Total value", "Quantity", "12,5"},
        {"inventory use", {{"Quantity used", "1"}}, "After use", "Quantity used", "1,5"},
    };
    const auto factories = forms();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.form) + " > " + c.field + ": " + c.refused);
        auto form = open(factories.at(c.form)());
        for (const auto &[field, text] : c.accepted) {
            QLineEdit *edit = fieldNamed(*form, QString::fromUtf8(field));
            ASSERT_TRUE(edit) << field;
            typeInto(edit, QString::fromUtf8(text));
        }
        const QString figure = QString::fromUtf8(c.figure);
        EXPECT_NE(figureNamed(*form, figure), QStringLiteral("\u2014"));
        QLineEdit *edit = fieldNamed(*form, QString::fromUtf8(c.field));
        ASSERT_TRUE(edit);
        typeInto(edit, QString::fromUtf8(c.refused));
        ASSERT_FALSE(qobject_cast<CheckedLineEdit *>(edit)->isAcceptable());
        EXPECT_EQ(figureNamed(*form, figure), QStringLiteral("\u2014"));
    }
}

// What a field says when it refuses a number: its bound in the locale's
// digits, the currency it takes, the fraction digits it keeps.
TEST_F(NumberEntryTest, ARefusalSaysWhatTheFieldTakes)
{
    struct Case {
        const char *form;
        const char *field;
        const char *typed;
        const char *reason;
    };
    const Case cases[] = {
        {"vehicle", "Displacement", "99999", "At most 30,000"},
        {"vehicle", "Displacement", "1998", ""},
        {"fuel", "Mileage", "10,000,000", "At most 9,999,999"},
        {"fuel", "Litres (L)", "10,000.01", "At most 10,000"},
        {"fuel", "Cost", "EUR 5", "Enter an amount in GBP, not EUR"},
        {"fuel", "Cost", "$5", "Enter an amount in GBP, not USD"},
        {"euro fuel", "Cost", "\u00a35", "Enter an amount in EUR, not GBP"},
        {"euro fuel", "Cost", "\u00a3", "Enter an amount in EUR, not GBP"},
        {"inventory", "Quantity", "2,000,000", "At most 1,000,000"},
        {"maintenance", "Labor hours", "1.234", "At most 2 decimal places"},
        {"diagnostic reading", "Pressure", "150", "From 0 to 100"},
        {"diagnostic reading", "Pressure", "32.5", ""},
        {"battery reading", "Voltage", "99999999999999999999", "From 0 to 30"},
        {"battery reading", "Ambient", "70", "From -60 to 60"},
        {"battery reading", "Ambient", "-5.5", ""},
        {"OBD snapshot", "Voltage", "99999999999999999999", "From 0 to 30"},
        {"OBD snapshot", "Voltage", "-5", "From 0 to 30"},
        {"OBD snapshot", "Voltage", "14.2", ""},
        {"OBD snapshot", "Engine Load", "12,345", "From 0 to 100"},
        {"OBD snapshot", "Engine Load", "42.5", ""},
        {"OBD snapshot", "RPM", "25,000", "From 0 to 20,000"},
        {"OBD snapshot", "RPM", "16,383.75", ""},
        {"OBD snapshot", "Coolant", "-41", "From -40 to 215"},
        {"OBD snapshot", "Coolant", "-40", ""},
        {"OBD snapshot", "Speed", "401", "From 0 to 400"},
        {"OBD snapshot", "Barometric", "256", "From 0 to 255"},
    };
    auto factories = forms();
    factories["euro fuel"] = [&] {
        auto *sheet = new FuelEntrySheet(ctx(), *settings, errors, vehicle, nullptr);
        sheet->show();
        QComboBox *currency = comboNamed(*sheet, QStringLiteral("Currency"));
        EXPECT_TRUE(currency && chooseEntry(currency, QStringLiteral("EUR")));
        return sheet;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.form) + " > " + c.field + ": " + c.typed);
        auto form = open(factories.at(c.form)());
        auto *footer = form->findChild<FormFooter *>();
        QLineEdit *edit = fieldNamed(*form, QString::fromUtf8(c.field));
        ASSERT_TRUE(edit);
        auto *number = qobject_cast<NumberField *>(edit);
        ASSERT_TRUE(number);
        typeInto(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(number->problem(), QString::fromUtf8(c.reason));
        if (*c.reason) {
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed)); // kept as typed
            EXPECT_EQ(footer->problem(), QString::fromUtf8(c.field) + QStringLiteral(": ") + QString::fromUtf8(c.reason));
            EXPECT_FALSE(footer->confirmButton()->isEnabled());
        }
    }
}

} // namespace
