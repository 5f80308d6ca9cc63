// What the forms refuse, typed as the user types: a record text past its
// bound (refused with the field's name, never cut), an empty required
// mileage, a field switched off taking no part, a figure worked out from a
// refused field, and what a refusal says the field takes.

#include "Services/Common/TextRules.h"
#include "Services/Common/ValueBounds.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Fields/SegmentedPicker.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "support/NumberEntryForms.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <functional>

using namespace dulvo;
using namespace dulvo::test;

namespace {

// The text box (notes, a description) the user reads as `name`: by its
// screen-reader name, else by the titled box it sits in.
QAbstractScrollArea *boxNamed(QDialog &form, const QString &name)
{
    // QTextEdit and QPlainTextEdit have no closer base in common than QAbstractScrollArea, so the
    // search starts there and the casts below drop the other scroll areas of the form. The first
    // match wins, and nullptr means that no box goes by that name.
    for (QAbstractScrollArea *box : form.findChildren<QAbstractScrollArea *>()) {
        if (!qobject_cast<QTextEdit *>(box) && !qobject_cast<QPlainTextEdit *>(box))
            continue;
        auto *group = qobject_cast<QGroupBox *>(box->parentWidget());
        // The title is compared on the direct parent alone. A box set deeper inside a titled group
        // is found by its accessible name or not at all.
        if (box->accessibleName() == name || (group && group->title() == name))
            return box;
    }
    return nullptr;
}

// Matches the accessible name exactly and returns the first combo found. Callers have to check for
// nullptr before they choose an entry.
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
    // Line breaks replace characters instead of being added, so the text keeps exactly the length
    // asked for. With a length of 100 the break lands at index 79, giving 79 X, a newline and 20
    // X, which is still 100 characters.
    if (lines)
        for (qsizetype at = 79; at < length; at += 80)
            text[at] = QChar(u'\n');
    return text;
}

// One record text of one form: the label the footer names it by, its bound,
// what else Save needs, and what the store holds of it.
struct TextCase {
    // Key into the map that forms() returns. It is looked up with at(), so it has to match one of
    // the map's names exactly.
    const char *form;
    const char *field; // as the user reads it beside the field
    // Kept apart from `field` because the two can differ: the box read as "Note (optional)" is
    // called "Note" in the footer.
    const char *label; // as the footer names it
    qsizetype limit;
    // Runs on the open form before the tested field is touched. It has to satisfy the form's other
    // requirements, or the check at the bound would find the footer still complaining about
    // something else.
    std::function<void(QDialog &)> ready;
    // Reads the store anew at every call. The test calls it before the form opens, after the
    // refused attempt and after the save, and compares the three results.
    std::function<QStringList()> stored;
};

// A text past its bound is refused with the field's name and stored nowhere;
// one at its bound is stored exactly. Never cut on the way.
TEST_F(NumberEntryTest, RecordTextsPastTheirBoundAreRefusedNotCut)
{
    // Runs `a` before `b` on the same dialog. The returned lambda holds copies of both functions,
    // so it can outlive the arguments it was made from.
    const auto both = [](std::function<void(QDialog &)> a, std::function<void(QDialog &)> b) {
        return [=](QDialog &d) { a(d); b(d); };
    };
    const auto nothing = [](QDialog &) {};
    // An ASSERT in here leaves this lambda and not the test: the failure is recorded, and the case
    // goes on until a later check stops it.
    const auto garagePerformer = [](QDialog &d) {
        QComboBox *performer = comboNamed(d, QStringLiteral("Performed by"));
        ASSERT_TRUE(performer);
        ASSERT_TRUE(chooseEntry(performer, QStringLiteral("Garage")));
    };
    // The maintenance form offers "Performed by" as a segmented picker and not as a combo box, so
    // the choice made by garagePerformer needs a second version here.
    const auto garageSegment = [](QDialog &d) {
        for (SegmentedPicker *picker : d.findChildren<SegmentedPicker *>()) {
            if (picker->accessibleName() == QStringLiteral("Performed by")) {
                ASSERT_TRUE(clickSegment(picker, 1));
            }
        }
    };
    // Clicks the box only while it is unchecked, since a click on a checked one would turn the
    // linked event off again. The case that uses this reads its text back from MaintenanceEvent,
    // not from InventoryUsage.
    const auto linked = [](QDialog &d) {
        for (QCheckBox *box : d.findChildren<QCheckBox *>()) {
            if (box->text() == QStringLiteral("Also log as maintenance event") && !box->isChecked()) {
                ASSERT_TRUE(click(box));
            }
        }
    };
    // Yields a reader and not a result: columnTexts runs when `stored` is called. The inner lambda
    // copies the two pointers, which stay valid because the table passes string literals.
    const auto column = [this](const char *table, const char *name) {
        return [=, this] { return columnTexts(table, name); };
    };
    // Garages are read from the settings object and not from a table, so these cases pick the text
    // by a pointer to a member of Garage. The list is fetched again on each call, as with
    // `column`.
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
    // The fillers below supply what a form needs besides the tested text. The case that tests Name
    // itself also starts with "Brake pads" in it, and later expects the pasted text alone, so the
    // paste has to replace what was there.
    const auto shopping = type("Name", "Brake pads");
    const auto inventory = type("Name", "Oil");
    const auto vehicleForm = both(type("Make", "Ford"), type("Model", "Focus"));
    const auto fuel = both(type("Litres (L)", "40"), type("Cost", "60"));
    const auto maintenance = both(type("Total cost", "50"), garageSegment);
    const auto todo = both(type("Title", "Tyres"), garagePerformer);
    // A case whose tested field is itself required leaves that field out of its filler where it
    // can: Make is tested with just Model typed, Model with just Make, and the to-do Title with
    // nothing typed. The paste at the bound then supplies the missing value. Several forms write
    // to the same column, such as MaintenanceEvent's eventDescription, so the store is compared
    // before and after and not with a fixed list.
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
        // Saving "log as done" completes the plan, and a later case needs one that is still open.
        // The replacement must be saved before `before` is read, or its row would be counted as
        // one stored by the form.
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
        // A name is tried as a line edit first and as a text box only when no line edit has it, so
        // exactly one of the two pointers is set once the assertion below has passed.
        QAbstractScrollArea *box = edit ? nullptr : boxNamed(*form, name);
        ASSERT_TRUE(edit || box) << "no field named so";
        const auto paste = [&](const QString &text) {
            if (edit)
                pasteInto(edit, text);
            else
                pasteIntoBox(box, text);
        };

        // Ten characters over the bound, with line breaks among them when the target is a box, so
        // that newlines count towards the length as well.
        const QString tooLong = longText(c.limit + 10, box != nullptr);
        paste(tooLong);
        // The expected wording comes from the same rule in bounds. This test therefore pins down
        // where the reason is shown and which field it names, not the wording itself.
        const QString reason = bounds::lengthProblem(tooLong, c.limit);
        // Only a line edit is asked for its text and its own problem. For a text box the refusal
        // is checked through the footer alone.
        if (edit) {
            EXPECT_EQ(edit->text(), tooLong) << "cut to " << edit->text().size();
            auto *checked = qobject_cast<CheckedLineEdit *>(edit);
            ASSERT_TRUE(checked);
            EXPECT_EQ(checked->problem(), reason);
        }
        EXPECT_EQ(footer->problem(), QString::fromUtf8(c.label) + QStringLiteral(": ") + reason);
        EXPECT_FALSE(footer->confirmButton()->isEnabled());
        // The click goes straight to the disabled button. A disabled widget ignores the mouse, so
        // the form must stay open and the stored list must equal the one read before.
        QTest::mouseClick(footer->confirmButton(), Qt::LeftButton);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(c.stored(), before) << "nothing is stored";

        // The bound itself is allowed: `limit` characters pass where `limit` + 10 were refused.
        // The paste goes into the same form, so this also shows that a refusal is lifted once the
        // text is mended.
        const QString atBound = longText(c.limit, box != nullptr);
        paste(atBound);
        EXPECT_TRUE(footer->problem().isEmpty()) << footer->problem().toStdString();
        // The form may close some time after the click, so the event loop is run for up to five
        // seconds. A failure here is recorded and the loop moves on, which lets the remaining
        // cases still run.
        if (!click(footer->confirmButton()) || !QTest::qWaitFor([&] { return !form->isVisible(); }, 5000)) {
            ADD_FAILURE() << "not saved";
            continue;
        }
        const QStringList after = c.stored();
        // The count matters beside the search below. The maintenance and "log as done" cases both
        // put the same run of X into workshopName, so finding the text does not by itself tell
        // that this form added a row.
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
    // The fillers complete everything except the mileage, which the test empties itself. The to-do
    // form also needs "Set due mileage" clicked, because its mileage takes part only while that
    // box is on.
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
        // Save has to be enabled before the field is emptied. Otherwise the refusal below could
        // come from another missing value and would prove nothing about the mileage.
        ASSERT_TRUE(footer->confirmButton()->isEnabled()) << footer->problem().toStdString();

        // Typing an empty string clears whatever the form had put in the field. The field must
        // then stay empty, without a 0 or its former value coming back.
        typeInto(mileage, QString());
        EXPECT_EQ(mileage->text(), QString()); // nothing put in its place
        EXPECT_EQ(mileage->problem(), QStringLiteral("Enter a value"));
        EXPECT_EQ(footer->problem(), QString::fromUtf8(c.label) + QStringLiteral(": Enter a value"));
        EXPECT_FALSE(footer->confirmButton()->isEnabled());
        QTest::mouseClick(footer->confirmButton(), Qt::LeftButton);
        EXPECT_EQ(columnTexts(c.table, c.column), before) << "nothing is stored";

        // The grouped form is typed on purpose: "41,000" has to reach the store as 41000, with the
        // comma read as a thousands separator.
        typeInto(mileage, QStringLiteral("41,000"));
        ASSERT_TRUE(click(footer->confirmButton()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
        // Compares the whole column, so earlier rows must be unchanged and the new value must come
        // last, after the rows read in `before`.
        EXPECT_EQ(columnTexts(c.table, c.column), before + QStringList{QStringLiteral("41000")});
        // Completing the plan through "log as done" would leave the next case without an open one.
        // It is replaced at the end of the round, before the next round reads its `before` list.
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
    // The field is emptied while its switch is on, which is enough to hold Save back. Switching it
    // off next must lift that refusal although nothing was typed to mend it.
    typeInto(form->dueMileageField(), QString());
    EXPECT_FALSE(form->confirmButton()->isEnabled());
    ASSERT_TRUE(click(form->dueMileageToggle()));
    EXPECT_TRUE(form->findChild<FormFooter *>()->problem().isEmpty());
    ASSERT_TRUE(click(form->confirmButton()));
    // Two rows are expected: the plan that was in the store beforehand and the one just saved.
    // Both hold 0, which is what a plan without a due mileage stores.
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
        // Serves twice: to find the line edit on the form and to build the footer text expected
        // while it refuses.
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
        // Ids are read just to count rows. What the new row holds is not at issue here, only that
        // the save added one.
        const QStringList before = columnTexts(c.table, "id");
        auto form = open(factories.at(c.form)());
        auto *footer = form->findChild<FormFooter *>();
        ASSERT_TRUE(footer);
        c.ready(*form);
        QCheckBox *toggle = checkBoxNamed(*form, QString::fromUtf8(c.toggle));
        ASSERT_TRUE(toggle);
        // A click flips the switch, so it is made only when the box is off. The field must be
        // switched on before anything can be typed into it.
        if (!toggle->isChecked()) {
            ASSERT_TRUE(click(toggle));
        }
        QLineEdit *edit = fieldNamed(*form, QString::fromUtf8(c.field));
        ASSERT_TRUE(edit);
        typeInto(edit, QString::fromUtf8(c.typed));
        auto *checked = qobject_cast<CheckedLineEdit *>(edit);
        ASSERT_TRUE(checked);
        // The footer must name the field only if it refuses the text. Should a field accept what
        // was typed, these two checks do not apply and the case goes on to the switching off.
        if (!checked->isAcceptable()) {
            EXPECT_EQ(footer->problem(), QString::fromUtf8(c.field) + QStringLiteral(": ") + checked->problem());
            EXPECT_FALSE(footer->confirmButton()->isEnabled());
        }

        // The text is left as typed, so the switch alone has to clear the footer. The field must
        // also disappear from the form, and the save that follows must go through.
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
            // itemAt gives null for a role that a row leaves empty, and widget() gives null when
            // the cell holds a layout. Both have to be ruled out before a text is read.
            QLayoutItem *l = layout->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem *f = layout->itemAt(row, QFormLayout::FieldRole);
            auto *name = l ? qobject_cast<QLabel *>(l->widget()) : nullptr;
            auto *figure = f ? qobject_cast<QLabel *>(f->widget()) : nullptr;
            // The field side must be a label too, so a row with the same name that holds an input
            // is passed over.
            if (name && figure && name->text() == label)
                return figure->text();
        }
    }
    // A text that cannot be mistaken for the dash, so a figure missing from the form fails the
    // check for "—" and shows up in the message.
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
    // Each refused text begins with something that would parse. "40.123" litres starts with 40.12,
    // which with a cost of 30.87 would give a price of about 0.77. "17/06/2025" starts with 17,
    // and 12 times 17 would show a total of 204. "12,5" starts with 12 and would lead to the same
    // 204. The dash has to appear in place of such results.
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
        // The accepted values must first produce a real figure, so that the dash seen later is the
        // result of the refused text and not of a form that was never filled in.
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
        // An empty reason means that the field accepts the text.
        const char *reason;
    };
    // Several fields come in pairs that mark the edge: Coolant refuses -41 and takes -40, so the
    // bounds are inclusive. The run of twenty nines is larger than a 64-bit integer can hold and
    // must still get the ordinary range message. "16,383.75" shows grouping and fraction digits
    // accepted together. A lone pound sign is refused for its currency before there is any amount
    // to judge.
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
    // The same fuel sheet with its currency changed to EUR before anything is typed, so the
    // messages about currency can be checked from the other side. EXPECT is used because an ASSERT
    // returns without a value, which a lambda returning the sheet cannot do. The && keeps a
    // missing combo from being passed on.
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
        // Tests for a non-empty reason. This test fills in no other field, so after an accepted
        // value the footer may still have something to say about the rest of the form, and it is
        // not checked then.
        if (*c.reason) {
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed)); // kept as typed
            EXPECT_EQ(footer->problem(), QString::fromUtf8(c.field) + QStringLiteral(": ") + QString::fromUtf8(c.reason));
            EXPECT_FALSE(footer->confirmButton()->isEnabled());
        }
    }
}

} // namespace

// A refusal of a form's own rules frames the field it names, as a refused
// text does; the frame goes once the value is mended.
TEST_F(NumberEntryTest, ARefusalOfAFormsOwnRuleFramesItsField)
{
    struct Case {
        const char *form;
        std::function<void(QDialog &)> ready;
        const char *field;
        const char *typed;
        // The full footer text, field name included. The tool tip expected below is cut out of it.
        const char *reason; // the footer's
        const char *mended;
    };
    const auto nothing = [](QDialog &) {};
    // The two "inventory use" rows bracket the stock: 0 is too little, 5 is more than the 3 in
    // stock, and the mended values 1 and 3 pass, so using up the whole stock is allowed.
    const Case cases[] = {
        {"inventory use", nothing, "Quantity used", "0", "Quantity used: Enter a quantity above zero", "1"},
        {"inventory use", nothing, "Quantity used", "5", "Quantity used: More than the 3 pz in stock", "3"},
        {"shopping", type("Name", "Wiper blades"), "Quantity", "0", "Quantity: Enter a quantity above zero", "2"},
        {"fuel", type("Cost", "60"), "Litres (L)", "0", "Litres (L): Enter a value above zero", "40"},
    };
    const auto factories = forms();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.form) + " > " + c.field + ": " + c.typed);
        auto form = open(factories.at(c.form)());
        auto *footer = form->findChild<FormFooter *>();
        // The form's other needs are met first, because the last step expects Save to be enabled
        // once this one field is mended.
        c.ready(*form);
        auto *field = qobject_cast<CheckedLineEdit *>(fieldNamed(*form, QString::fromUtf8(c.field)));
        ASSERT_TRUE(field);
        typeInto(field, QString::fromUtf8(c.typed));
        EXPECT_EQ(footer->problem(), QString::fromUtf8(c.reason));
        EXPECT_FALSE(footer->confirmButton()->isEnabled());
        EXPECT_TRUE(framedIn(field, CheckedLineEdit::problemColor()));
        // section() drops the part before the first ": ", so "Quantity: Enter a quantity above
        // zero" leaves "Enter a quantity above zero". The field's tool tip gives the reason
        // without repeating its name.
        EXPECT_EQ(field->toolTip(), QString::fromUtf8(c.reason).section(QStringLiteral(": "), 1));

        // Mending the value has to undo both effects of the refusal: Save comes back and the frame
        // in the problem colour goes.
        typeInto(field, QString::fromUtf8(c.mended));
        EXPECT_TRUE(footer->confirmButton()->isEnabled()) << footer->problem().toStdString();
        EXPECT_FALSE(framedIn(field, CheckedLineEdit::problemColor()));
    }
}
