#pragma once

// Shared ground of the tests that type into the forms: every form with a
// number field, opened as the user opens it, over a store with one vehicle,
// an inventory item and a planned job; and a form's fields found by the
// name the user reads beside them.

#include "Platform/NotificationCenter.h"
#include "Services/Common/ErrorReporter.h"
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

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace dulvo::test {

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

inline bool layoutHolds(QLayout *layout, QWidget *w)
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
inline QString rowLabelOf(QWidget *field)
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
inline QString nameOf(QWidget *field)
{
    return field->accessibleName().isEmpty() ? rowLabelOf(field) : field->accessibleName();
}

// The one-line edits of a form that hold a number, by the name the user reads.
inline QLineEdit *fieldNamed(QDialog &form, const QString &name)
{
    for (QLineEdit *edit : form.findChildren<QLineEdit *>())
        if (nameOf(edit) == name)
            return edit;
    return nullptr;
}

// What readies a form for a case: `text` typed into the one-line edit the
// user reads as `field`.
inline std::function<void(QDialog &)> type(const char *field, const char *text)
{
    return [=](QDialog &d) {
        QLineEdit *edit = fieldNamed(d, QString::fromUtf8(field));
        ASSERT_TRUE(edit) << field;
        typeInto(edit, QString::fromUtf8(text));
    };
}

// The check box of a form whose text is `text`.
inline QCheckBox *checkBoxNamed(QDialog &form, const QString &text)
{
    for (QCheckBox *box : form.findChildren<QCheckBox *>())
        if (box->text() == text)
            return box;
    return nullptr;
}

// Switches on what a form hides at first, so its number fields can be typed
// into: the to-do's due mileage, the inventory item's package rows.
inline void revealEveryNumberField(const std::string &form, QDialog &d)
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

} // namespace dulvo::test
