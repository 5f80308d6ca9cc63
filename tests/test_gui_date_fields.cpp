// Every date field of the app, typed as the user types it: key presses go
// through the window with their own time stamps, the field is reached by a
// click on a segment, by Tab or Shift+Tab, or typed on after a pause, and what
// is checked is the date the form would save and whether its footer lets it
// be saved.

#include "Platform/NotificationCenter.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Compliance/ComplianceFormView.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Fields/SegmentedPicker.h"
#include "Views/Components/Fields/SegmentedTimeEdit.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "Views/Diagnostics/DiagnosticReadingForm.h"
#include "Views/Diagnostics/ObdSnapshotForm.h"
#include "Views/Fuel/FuelEntrySheet.h"
#include "Views/Inventory/InventoryFormView.h"
#include "Views/Inventory/InventoryUseView.h"
#include "Views/Maintenance/MaintenanceEditorSheet.h"
#include "Views/Planning/TodoFormView.h"
#include "Views/Planning/TodoLogAsDoneView.h"
#include "Views/Vehicles/VehicleFormSheet.h"
#include "Views/Vehicles/VehicleFormViewModel.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"
#include "support/WindowKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>

using namespace dulvo;
using namespace dulvo::test;

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads stand in the global
// namespace with QDate and QString. Inside the unnamed namespace below they would not be found,
// and failures would print raw bytes or a list of characters.
void PrintTo(const QDate &d, std::ostream *os) { *os << d.toString(Qt::ISODate).toStdString(); }
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Holds the table of forms and the helpers that drive them. A test opens a form from the table,
// clicks a segment, types through a WindowKeys, then compares three things: the text in the field,
// the problem in the footer and the date in the form's draft. Checking all three shows that a
// refused text stays on screen while the draft keeps the last date taken.
class DateFieldsTest : public VehicleStoreTest {
protected:
    void SetUp() override
    {
        VehicleStoreTest::SetUp();
        // Needs the `defaults` made by the base set-up, so it cannot be built earlier.
        settings = std::make_unique<AppSettings>(*defaults);
        // The part and the planned job are what the "inventory use" and "log as done" forms are
        // opened on; the other forms need no more than the vehicle or nothing.
        item = Build::item(*vehicle, QStringLiteral("Brake pads"), 3);
        plan = Build::planned(*vehicle, QStringLiteral("Oil change"));
        ctx().save();
    }

    // One date field of a form: how the form is opened, and the date it
    // would save from that field.
    struct DateForm {
        const char *name;
        std::function<QDialog *(DateFieldsTest &)> open;
        std::function<AutoAdvanceDateField *(QDialog &)> field;
        std::function<QDateTime(QDialog &)> saved;
    };

    // An unchecked cast. It holds because the functions of one table row are given the dialog that
    // the same row's `open` returned; mixing rows would be undefined behaviour.
    template <class Form> static Form &as(QDialog &d) { return static_cast<Form &>(d); }
    // findChild() returns the first match in the widget tree, so this fits forms with a single
    // date field. The compliance form has two, and its rows go through the form's own accessors.
    static AutoAdvanceDateField *onlyDateField(QDialog &d) { return d.findChild<AutoAdvanceDateField *>(); }

    // The table the tests loop over, so a row added here is covered by the tests that take all
    // forms. Names matter: some tests pick rows by comparing `name`, and a renamed row would drop
    // out of them without a failure. Order matters too, as one test takes the first row for the
    // maintenance editor.
    static std::vector<DateForm> forms()
    {
        return {
            {"maintenance",
             [](DateFieldsTest &t) {
                 return new MaintenanceEditorSheet(t.ctx(), *t.settings, t.errors, t.vehicle, nullptr);
             },
             [](QDialog &d) { return as<MaintenanceEditorSheet>(d).dateField(); },
             [](QDialog &d) { return as<MaintenanceEditorSheet>(d).draft().date; }},
            {"to-do due date",
             [](DateFieldsTest &t) {
                 auto *form = new TodoFormView(t.ctx(), t.errors, *t.defaults, t.vehicle, nullptr);
                 // The form is shown before the click on its tick box, since a hidden window takes
                 // no user clicks. open() calls showActive() again afterwards, which then returns
                 // at once.
                 showActive(form);
                 // The date row shows once "Set due date" is ticked.
                 QCheckBox *on = form->findChild<QCheckBox *>();
                 // findChild() takes whichever tick box comes first, so the text is checked to be
                 // sure it is the one for the due date.
                 EXPECT_EQ(on->text(), QStringLiteral("Set due date"));
                 // Clicks near the left edge, on the box itself. A tick box reacts on its
                 // indicator and label, so the middle of one stretched across a wide form could
                 // miss both.
                 QTest::mouseClick(on, Qt::LeftButton, {}, QPoint(8, on->height() / 2));
                 EXPECT_TRUE(form->draft().hasDueDate);
                 return form;
             },
             [](QDialog &d) { return as<TodoFormView>(d).dueDateField(); },
             [](QDialog &d) { return as<TodoFormView>(d).draft().dueDate; }},
            {"log as done",
             [](DateFieldsTest &t) { return new TodoLogAsDoneView(t.ctx(), t.errors, *t.vehicle, *t.plan); },
             onlyDateField, [](QDialog &d) { return as<TodoLogAsDoneView>(d).draft().date; }},
            {"fuel", [](DateFieldsTest &t) { return new FuelEntrySheet(t.ctx(), *t.settings, t.errors, t.vehicle, nullptr); },
             [](QDialog &d) { return as<FuelEntrySheet>(d).dateField(); },
             [](QDialog &d) { return as<FuelEntrySheet>(d).draft().date; }},
            {"compliance start",
             [](DateFieldsTest &t) {
                 return new ComplianceFormView(t.ctx(), t.center, t.errors, *t.vehicle, nullptr, QStringLiteral("GBP"));
             },
             [](QDialog &d) { return as<ComplianceFormView>(d).startField(); },
             [](QDialog &d) { return as<ComplianceFormView>(d).draft().startDate; }},
            {"compliance expiry",
             [](DateFieldsTest &t) {
                 return new ComplianceFormView(t.ctx(), t.center, t.errors, *t.vehicle, nullptr, QStringLiteral("GBP"));
             },
             [](QDialog &d) { return as<ComplianceFormView>(d).expiryField(); },
             [](QDialog &d) { return as<ComplianceFormView>(d).draft().expiryDate; }},
            {"diagnostic reading",
             [](DateFieldsTest &t) {
                 return new DiagnosticReadingForm(t.ctx(), t.errors, t.vehicle, DiagnosticComponent::battery, nullptr);
             },
             onlyDateField, [](QDialog &d) { return as<DiagnosticReadingForm>(d).draft().date; }},
            {"OBD snapshot", [](DateFieldsTest &t) { return new ObdSnapshotForm(t.ctx(), t.errors, t.vehicle); },
             onlyDateField, [](QDialog &d) { return as<ObdSnapshotForm>(d).draft().date; }},
            {"vehicle purchase",
             [](DateFieldsTest &t) { return new VehicleFormSheet(t.ctx(), *t.settings, t.errors, nullptr); },
             [](QDialog &d) { return as<VehicleFormSheet>(d).purchaseDateField(); },
             [](QDialog &d) { return as<VehicleFormSheet>(d).model().purchaseDate(); }},
            {"inventory purchase",
             [](DateFieldsTest &t) {
                 return new InventoryFormView(t.ctx(), t.errors, *t.defaults, t.vehicle, nullptr);
             },
             onlyDateField, [](QDialog &d) { return as<InventoryFormView>(d).draft().purchaseDate; }},
            {"inventory use",
             [](DateFieldsTest &t) { return new InventoryUseView(t.ctx(), t.errors, t.vehicle, t.item); },
             onlyDateField, [](QDialog &d) { return as<InventoryUseView>(d).draft().date; }},
        };
    }

    // Returns void because GoogleTest's fatal assertions need it. A failure here ends this helper
    // and not the test that called it.
    static void showActive(QDialog *dialog)
    {
        // Lets a row of forms() show its own dialog early without waiting for activation a second
        // time.
        if (dialog->isVisible())
            return;
        dialog->show();
        // Key presses go to the focus widget of the active window, so a dialog that is merely
        // visible would not do.
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }

    // Opens the form, shown and active as the user has it.
    std::unique_ptr<QDialog> open(const DateForm &form)
    {
        // Takes ownership of the raw pointer the table returns. Tests open a dialog inside their
        // loop, so each case starts from a fresh form and the dialog closes when the iteration
        // ends.
        std::unique_ptr<QDialog> dialog(form.open(*this));
        showActive(dialog.get());
        return dialog;
    }

    // A click on the day (0), month (1) or year (2) of a date field, or the
    // hours (0) or minutes (1) of a time field.
    static void clickSegment(SegmentedEdit *field, int section)
    {
        // Every segment before the last is two digits and a separator, so segments start at 0, 3
        // and 6 in dd/MM/yyyy and at 0 and 3 in hh:mm.
        const int first = 3 * section;
        const int y = field->height() / 2;
        // Scans the field pixel by pixel for a point whose text position is one past the segment's
        // start. For the year that is position 7, between its first two digits, well away from the
        // separator whose edge could count for either neighbour. This keeps the click independent
        // of font and margins.
        for (int x = 0; x < field->width(); ++x) {
            if (field->cursorPositionAt(QPoint(x, y)) == first + 1) {
                QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(x, y));
                // Confirms that the click landed before keys are sent. A failure ends the helper
                // alone, so the caller types on and later failures may follow from this one.
                ASSERT_TRUE(field->hasFocus());
                ASSERT_EQ(field->currentSection(), section);
                return;
            }
        }
        FAIL() << "no point on segment " << section;
    }

    // Reads the calendar day in the clock's zone. The same instant can fall on another day in UTC,
    // so taking the date straight from the value could be off by one.
    static QDate day(const QDateTime &t) { return Clock::localDate(t); }

    // The maintenance editor switched to a garage appointment, which shows
    // the time.
    std::unique_ptr<MaintenanceEditorSheet> openAppointment()
    {
        auto sheet = std::make_unique<MaintenanceEditorSheet>(ctx(), *settings, errors, vehicle, nullptr);
        showActive(sheet.get());
        // Qualified because the fixture's own clickSegment() hides the function of that name in
        // dulvo::test. The checks here are non-fatal, as a function that returns a value cannot
        // use ASSERT.
        EXPECT_TRUE(dulvo::test::clickSegment(sheet->statusPicker(), 1));
        EXPECT_TRUE(sheet->draft().isAppointment());
        EXPECT_TRUE(sheet->timeField()->isVisible());
        return sheet;
    }

    std::unique_ptr<AppSettings> settings;
    ErrorReporter errors;
    InMemoryNotificationCenter center;
    InventoryItem *item = nullptr;
    PlannedMaintenance *plan = nullptr;
};

// Walks one field through four entries: a full date, a two-digit year, a year out of range and a
// good year. After both refusals the draft must still hold 20 December 2026, the last date taken.
TEST_F(DateFieldsTest, EveryDateFieldSavesTheDateTypedAndRefusesAYearOutside1900To2100)
{
    for (const DateForm &form : forms()) {
        SCOPED_TRACE(form.name);
        std::unique_ptr<QDialog> dialog = open(form);
        AutoAdvanceDateField *field = form.field(*dialog);
        ASSERT_TRUE(field);
        ASSERT_TRUE(field->isVisible());
        auto *footer = dialog->findChild<FormFooter *>();
        ASSERT_TRUE(footer);
        WindowKeys keys(field);

        clickSegment(field, SegmentedDateEdit::DaySection);
        // Eight digits fill the three parts without a separator: 20, 12, then 2026, the field
        // moving on by itself after each.
        keys.type(QStringLiteral("20122026"));
        EXPECT_EQ(day(form.saved(*dialog)), QDate(2026, 12, 20));
        EXPECT_TRUE(footer->fieldsAcceptable());

        clickSegment(field, SegmentedDateEdit::YearSection);
        keys.type(QStringLiteral("26"));
        // Two digits on the year are shown as year 26, not expanded to 2026. The day and month
        // typed earlier stay in place.
        EXPECT_EQ(field->text(), QStringLiteral("20/12/0026"));
        EXPECT_FALSE(footer->fieldsAcceptable()); // Save held back, the reason shown
        // The footer puts the field's label before the reason, and the label differs between
        // forms, so the end of the text is compared.
        EXPECT_TRUE(footer->problem().endsWith(QStringLiteral(": Type the year in four digits")))
            << footer->problem().toStdString();
        EXPECT_EQ(day(form.saved(*dialog)), QDate(2026, 12, 20));

        // Two seconds without a key end the entry of "26", so the next digits start a new year
        // instead of carrying on from it.
        keys.pause(2000);
        keys.type(QStringLiteral("1899"));
        EXPECT_FALSE(footer->fieldsAcceptable());
        EXPECT_TRUE(footer->problem().endsWith(QStringLiteral(": The year must be from 1900 to 2100")))
            << footer->problem().toStdString();
        EXPECT_EQ(day(form.saved(*dialog)), QDate(2026, 12, 20));

        keys.pause(2000);
        keys.type(QStringLiteral("2027"));
        // The year alone changed: the day and month have stood since the first entry, through two
        // refusals.
        EXPECT_EQ(day(form.saved(*dialog)), QDate(2027, 12, 20));
        EXPECT_TRUE(footer->fieldsAcceptable());
    }
}

// Each case reaches the field in its own way, types, and compares the draft with the date
// expected. What is tested is which segment the typing starts on and how far it runs.
TEST_F(DateFieldsTest, TheToDoAndMaintenanceFormsTakeTheDateHoweverTheFieldIsReached)
{
    using Field = AutoAdvanceDateField;
    struct Case {
        const char *name;
        std::function<void(Field *, WindowKeys &)> reach;
        const char *typed;
        // The expected date part by part. A 0 is replaced with the value the form opened with, so
        // {0, 0, 2026} says that only the year may change.
        int day, month, year; // 0: as the form had it
    };
    const Case cases[] = {
        {"click on the year", [](Field *f, WindowKeys &) { clickSegment(f, SegmentedDateEdit::YearSection); }, "2026",
         0, 0, 2026},
        {"click on the month", [](Field *f, WindowKeys &) { clickSegment(f, SegmentedDateEdit::MonthSection); },
         "122026", 0, 12, 2026},
        {"Shift+Tab from the next field",
         [](Field *f, WindowKeys &keys) {
             // Tab leaves the field whole even from the day, not moving on to the month. Shift+Tab
             // then comes back in on the year, which is why "2025" changes nothing else.
             clickSegment(f, SegmentedDateEdit::DaySection);
             keys.tab();
             ASSERT_FALSE(f->hasFocus());
             keys.backtab();
             ASSERT_TRUE(f->hasFocus());
         },
         "2025", 0, 0, 2025},
        {"Tab from the field before",
         [](Field *f, WindowKeys &keys) {
             // The reverse of the case above: Tab coming in from the previous field lands on the
             // day, so eight digits fill the whole date although the year was the last part
             // clicked.
             clickSegment(f, SegmentedDateEdit::YearSection);
             keys.backtab();
             ASSERT_FALSE(f->hasFocus());
             keys.tab();
             ASSERT_TRUE(f->hasFocus());
         },
         "20122026", 20, 12, 2026},
        {"a pause after reaching the year",
         [](Field *f, WindowKeys &keys) {
             // "2012" fills day 20 and month 12 and leaves the field on the year. The pause must
             // not send the next digits back to the day.
             clickSegment(f, SegmentedDateEdit::DaySection);
             keys.type(QStringLiteral("2012"));
             keys.pause(2000);
         },
         "2026", 20, 12, 2026},
        {"eight digits", [](Field *f, WindowKeys &) { clickSegment(f, SegmentedDateEdit::DaySection); }, "01022025", 1,
         2, 2025},
        {"a one-digit day", [](Field *f, WindowKeys &) { clickSegment(f, SegmentedDateEdit::DaySection); }, "5122024",
         5, 12, 2024},
        {"a space between parts", [](Field *f, WindowKeys &) { clickSegment(f, SegmentedDateEdit::DaySection); },
         "2512 2024", 25, 12, 2024},
        // A whole date typed with its separators is that date, whatever
        // segment was selected.
        {"a whole date after Shift+Tab",
         [](Field *f, WindowKeys &keys) {
             // Leaves the year selected, as in the earlier Shift+Tab case, but here the typed text
             // has separators and must replace the whole date.
             clickSegment(f, SegmentedDateEdit::DaySection);
             keys.tab();
             keys.backtab();
             ASSERT_TRUE(f->hasFocus());
         },
         "14/9/2026", 14, 9, 2026},
        {"a whole date with points on the year",
         [](Field *f, WindowKeys &) { clickSegment(f, SegmentedDateEdit::YearSection); }, "14.9.2026", 14, 9, 2026},
        {"a year-first date on the month",
         [](Field *f, WindowKeys &) { clickSegment(f, SegmentedDateEdit::MonthSection); }, "2026-09-14", 14, 9, 2026},
        {"a year-first date on the day",
         [](Field *f, WindowKeys &) { clickSegment(f, SegmentedDateEdit::DaySection); }, "2026-09-14", 14, 9, 2026},
        {"Ctrl+A on the year",
         [](Field *f, WindowKeys &keys) {
             clickSegment(f, SegmentedDateEdit::YearSection);
             keys.key(Qt::Key_A, Qt::ControlModifier);
             // With all the text selected, the digits count from the day, although the click was
             // on the year.
             ASSERT_EQ(f->selectedText(), f->text());
         },
         "01022025", 1, 2, 2025},
        {"Up on the month, Down twice on the day",
         [](Field *f, WindowKeys &keys) {
             // Starts from 15/06/2025. Up on the month gives 07, and two steps Down on the day
             // give 13, hence 13/07/2025 with nothing typed afterwards.
             clickSegment(f, SegmentedDateEdit::DaySection);
             keys.type(QStringLiteral("15062025"));
             clickSegment(f, SegmentedDateEdit::MonthSection);
             keys.key(Qt::Key_Up);
             clickSegment(f, SegmentedDateEdit::DaySection);
             keys.key(Qt::Key_Down);
             keys.key(Qt::Key_Down);
         },
         "", 13, 7, 2025},
    };
    for (const DateForm &form : forms()) {
        // Compared as QByteArray because == on two char pointers would compare addresses, not
        // text.
        if (QByteArray(form.name) != "maintenance" && QByteArray(form.name) != "to-do due date")
            continue;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(form.name) + ": " + c.name);
            std::unique_ptr<QDialog> dialog = open(form);
            Field *field = form.field(*dialog);
            // Read before any key is sent, as it supplies the parts a case leaves at 0.
            const QDate before = day(form.saved(*dialog));
            WindowKeys keys(field);
            c.reach(field, keys);
            // For the arrow-key case the text is empty and no key is sent; its steps were all made
            // in `reach`.
            keys.type(QString::fromLatin1(c.typed));
            const QDate want(c.year ? c.year : before.year(), c.month ? c.month : before.month(),
                             c.day ? c.day : before.day());
            EXPECT_EQ(day(form.saved(*dialog)), want);
            EXPECT_TRUE(field->isAcceptable()) << field->problem().toStdString();
        }
    }
}

// A whole date typed at typing speed is read whole on every form, whatever
// segment it starts on and whatever was typed just before (a date, a date
// begun, a month); typed digit by digit, however slowly, it is the date typed.
TEST_F(DateFieldsTest, EveryDateFieldReadsAWholeDateWholeAndASlowOneDigitByDigit)
{
    // The cases share one expected result, 15 March 2024, so they differ just in where the typing
    // starts, what came before it and how fast it goes.
    struct Case {
        const char *name;
        int section;        // clicked first
        const char *before; // typed first, at typing speed
        ulong gap;          // between the keys of the date
        const char *typed;
    };
    // The hard cases are those where the first digits do not suit the segment. On the month, 15 is
    // no month and must end up as the day; after a 9, which completes a month, the same date must
    // start over from the day instead of running on into the year.
    const Case cases[] = {
        {"from the month, a day of 13 to 19", SegmentedDateEdit::MonthSection, "", 40, "15/03/2024"},
        {"right after another", SegmentedDateEdit::DaySection, "19/12/2027", 40, "15/03/2024"},
        {"eight digits right after eight", SegmentedDateEdit::DaySection, "19122027", 40, "15032024"},
        {"right after a date begun", SegmentedDateEdit::DaySection, "5/3/202", 40, "15/03/2024"},
        {"right after a month of 9", SegmentedDateEdit::MonthSection, "9", 40, "15/03/2024"},
        {"a key every two seconds", SegmentedDateEdit::DaySection, "", 2000, "15032024"},
        {"a key every two seconds, with separators", SegmentedDateEdit::DaySection, "", 2000, "15/3/2024"},
    };
    for (const DateForm &form : forms()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(form.name) + ": " + c.name);
            std::unique_ptr<QDialog> dialog = open(form);
            AutoAdvanceDateField *field = form.field(*dialog);
            auto *footer = dialog->findChild<FormFooter *>();
            WindowKeys keys(field);
            clickSegment(field, c.section);
            // No pause follows these keys, so the field cannot tell by time where the earlier
            // entry ends and the date begins.
            keys.type(QString::fromLatin1(c.before));
            for (const char *k = c.typed; *k; ++k) {
                // Typing a key accounts for 40 ms itself, so the rest of the gap is added here:
                // nothing for a gap of 40, and 1960 for one of 2000. The value is unsigned, so a
                // gap under 40 would wrap to a huge pause.
                keys.pause(c.gap - 40);
                keys.type(QString(QChar::fromLatin1(*k)));
            }
            // Compares the text as well as the draft: "15/3/2024" must be shown with its month
            // padded to 03.
            EXPECT_EQ(field->text(), QStringLiteral("15/03/2024"));
            EXPECT_TRUE(footer->fieldsAcceptable()) << footer->problem().toStdString();
            EXPECT_EQ(day(form.saved(*dialog)), QDate(2024, 3, 15));
        }
    }
}

// Types an impossible date in each form, checks that text and reason survive leaving the field,
// then mends it in the same dialog. The mending matters as much as the refusal, since it shows
// that a refused field is not stuck.
TEST_F(DateFieldsTest, EveryDateFieldRefusesADayMonthOrDateThatDoesNotExistAndKeepsItAsTyped)
{
    using Field = AutoAdvanceDateField;
    // Selects the whole text, so that what follows replaces the date from its first part.
    const auto ctrlA = [](Field *f, WindowKeys &keys) {
        clickSegment(f, SegmentedDateEdit::DaySection);
        keys.key(Qt::Key_A, Qt::ControlModifier);
    };
    const auto onTheDay = [](Field *f, WindowKeys &) { clickSegment(f, SegmentedDateEdit::DaySection); };
    // Goes out and back so that the year is the part selected, which makes a text starting with
    // the day harder to place.
    const auto shiftTab = [](Field *f, WindowKeys &keys) {
        clickSegment(f, SegmentedDateEdit::DaySection);
        keys.tab();
        ASSERT_FALSE(f->hasFocus());
        keys.backtab();
        ASSERT_TRUE(f->hasFocus());
    };
    struct Case {
        const char *name;
        std::function<void(Field *, WindowKeys &)> reach;
        const char *typed;
        // What the field shows, in day-month-year order even when the year was typed first:
        // "2025-02-30" is shown as 30/02/2025.
        const char *shown;
        const char *reason;
    };
    // The reasons go from narrow to wide: a day past 31 or a month past 12 is wrong by itself,
    // while 31 April and 29 February 2025 are wrong only together with the month or year, so their
    // reason names the month and its length.
    const Case cases[] = {
        {"Ctrl+A, a 32nd day", ctrlA, "32/01/2025", "32/01/2025", "There is no 32nd day"},
        {"Ctrl+A, a 13th month", ctrlA, "14/13/2025", "14/13/2025", "Months run from 1 to 12"},
        {"Ctrl+A, a day 0", ctrlA, "00/01/2025", "00/01/2025", "There is no day 0"},
        {"Ctrl+A, a month 0", ctrlA, "14/00/2025", "14/00/2025", "Months run from 1 to 12"},
        {"digits on the day, 31 April", onTheDay, "31042025", "31/04/2025", "No such date: April 2025 has 30 days"},
        {"digits on the day, 29 February of a common year", onTheDay, "29022025", "29/02/2025",
         "No such date: February 2025 has 28 days"},
        {"Ctrl+A, a 99th day", ctrlA, "99/12/2025", "99/12/2025", "There is no 99th day"},
        {"Shift+Tab, a 32nd day", shiftTab, "32/01/2025", "32/01/2025", "There is no 32nd day"},
        {"Shift+Tab, a 13th month", shiftTab, "14/13/2025", "14/13/2025", "Months run from 1 to 12"},
        {"Shift+Tab, year first", shiftTab, "2025-02-30", "30/02/2025", "No such date: February 2025 has 28 days"},
    };
    for (const DateForm &form : forms()) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(form.name) + ": " + c.name);
            std::unique_ptr<QDialog> dialog = open(form);
            Field *field = form.field(*dialog);
            auto *footer = dialog->findChild<FormFooter *>();
            WindowKeys keys(field);
            c.reach(field, keys);
            keys.type(QString::fromLatin1(c.typed));

            EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
            // The field gives the bare reason; the footer's version has the label and a colon in
            // front.
            EXPECT_EQ(field->problem(), QString::fromLatin1(c.reason));
            EXPECT_TRUE(footer->problem().endsWith(QStringLiteral(": ") + QString::fromLatin1(c.reason)))
                << footer->problem().toStdString();
            EXPECT_FALSE(footer->canConfirm());
            // The button is checked besides the footer's own answer, since it is the button that
            // stops a user from saving.
            EXPECT_FALSE(footer->confirmButton()->isEnabled());

            // Leaving the field keeps what was typed, and the refusal.
            keys.tab();
            // Makes sure that Tab did leave, or the next two checks would say nothing about
            // leaving.
            EXPECT_FALSE(field->hasFocus());
            EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
            EXPECT_FALSE(footer->fieldsAcceptable());

            // Mended, the date is taken.
            clickSegment(field, SegmentedDateEdit::DaySection);
            keys.type(QStringLiteral("14032025"));
            EXPECT_TRUE(field->isAcceptable()) << field->problem().toStdString();
            // Asks about the fields' contents and not canConfirm(), which can also depend on other
            // entries of the form that this test leaves untouched.
            EXPECT_TRUE(footer->fieldsAcceptable()) << footer->problem().toStdString();
            EXPECT_EQ(day(form.saved(*dialog)), QDate(2025, 3, 14));
        }
    }
}

// Each case first sets a good time, 08:15, then types a bad one over it, leaves the field and
// mends it to 10:45. Starting from an enabled Save button proves that the bad time is what
// disables it.
TEST_F(DateFieldsTest, TheAppointmentTimeRefusesAnHourOrMinuteOutOfRangeAndKeepsItAsTyped)
{
    // Digits are split as they would be for a good time. In "975" the 9 can start no two-digit
    // hour, so it becomes 09 and 75 goes to the minutes; "2400" gives hour 24, refused although
    // some clocks write midnight so.
    const struct {
        const char *typed; // on the hours, reached by a click
        const char *shown;
        const char *reason;
    } cases[] = {
        {"25:61", "25:61", "Hours run from 0 to 23"},     {"24:00", "24:00", "Hours run from 0 to 23"},
        {"2400", "24:00", "Hours run from 0 to 23"},      {"10:60", "10:60", "Minutes run from 0 to 59"},
        {"975", "09:75", "Minutes run from 0 to 59"},     {"9:99", "09:99", "Minutes run from 0 to 59"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        auto sheet = openAppointment();
        // Fills in the cost so that the form can be confirmed; the assertion on canConfirm() below
        // checks that nothing but the time is left to hold it back.
        typeInto(sheet->costField(), QStringLiteral("5"));
        SegmentedTimeEdit *time = sheet->timeField();
        FormFooter *footer = sheet->findChild<FormFooter *>();
        WindowKeys keys(time);
        clickSegment(time, SegmentedTimeEdit::HourSection);
        keys.type(QStringLiteral("0815"));
        ASSERT_TRUE(footer->canConfirm()) << footer->problem().toStdString();
        // Converted to the clock's zone first, because the hour of an instant depends on the zone
        // it is read in.
        EXPECT_EQ(sheet->draft().date.toTimeZone(Clock::timeZone()).time(), QTime(8, 15));

        clickSegment(time, SegmentedTimeEdit::HourSection);
        keys.type(QString::fromLatin1(c.typed));
        EXPECT_EQ(time->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(footer->problem(), QStringLiteral("Time: ") + QString::fromLatin1(c.reason));
        EXPECT_FALSE(sheet->confirmButton()->isEnabled());
        // Leaving the field must neither correct the time to something valid nor bring back 08:15.
        keys.tab();
        EXPECT_EQ(time->text(), QString::fromLatin1(c.shown));
        EXPECT_FALSE(sheet->confirmButton()->isEnabled());

        clickSegment(time, SegmentedTimeEdit::HourSection);
        keys.type(QStringLiteral("1045"));
        EXPECT_TRUE(footer->canConfirm()) << footer->problem().toStdString();
        EXPECT_TRUE(sheet->confirmButton()->isEnabled());
        EXPECT_EQ(sheet->draft().date.toTimeZone(Clock::timeZone()).time(), QTime(10, 45));
    }
}

// Date and time are two fields over one value in the draft, so a change in one could rewrite the
// other's text. The steps build on each other: a refused date while the time changes, a refused
// time while the date is mended, then both mended.
TEST_F(DateFieldsTest, TheAppointmentDateAndTimeNeverRewriteEachOthersRefusedText)
{
    auto sheet = openAppointment();
    typeInto(sheet->costField(), QStringLiteral("5"));
    AutoAdvanceDateField *date = sheet->dateField();
    SegmentedTimeEdit *time = sheet->timeField();
    FormFooter *footer = sheet->findChild<FormFooter *>();
    // One object serves both fields, since its keys go through the window to whichever field has
    // the focus after a click.
    WindowKeys keys(date);

    // A refused date stays refused, as typed, while the time changes.
    clickSegment(date, SegmentedDateEdit::DaySection);
    keys.key(Qt::Key_A, Qt::ControlModifier);
    keys.type(QStringLiteral("14/03/25"));
    // Typed with separators, "25" is taken as year 25 and shown as 0025, not read as 2025.
    EXPECT_EQ(date->text(), QStringLiteral("14/03/0025"));
    EXPECT_EQ(footer->problem(), QStringLiteral("Date: Type the year in four digits"));
    clickSegment(time, SegmentedTimeEdit::HourSection);
    keys.type(QStringLiteral("10"));
    // The hour reaches the draft although the date is refused: each field updates its own part.
    EXPECT_EQ(sheet->draft().date.toTimeZone(Clock::timeZone()).time().hour(), 10);
    EXPECT_EQ(date->text(), QStringLiteral("14/03/0025"));
    EXPECT_FALSE(date->isAcceptable());
    EXPECT_EQ(footer->problem(), QStringLiteral("Date: Type the year in four digits"));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());

    // A refused time stays refused, as typed, while the date is mended.
    clickSegment(time, SegmentedTimeEdit::HourSection);
    keys.type(QStringLiteral("2530"));
    EXPECT_EQ(time->text(), QStringLiteral("25:30"));
    clickSegment(date, SegmentedDateEdit::YearSection);
    keys.type(QStringLiteral("2026"));
    EXPECT_TRUE(date->isAcceptable()) << date->problem().toStdString();
    // Only the year was typed now. Day 14 and month 3 come from the refused text, which shows that
    // it was kept and not merely displayed.
    EXPECT_EQ(day(sheet->draft().date), QDate(2026, 3, 14));
    EXPECT_EQ(time->text(), QStringLiteral("25:30"));
    EXPECT_EQ(footer->problem(), QStringLiteral("Time: Hours run from 0 to 23"));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());

    // Both mended: the date with the time typed.
    clickSegment(time, SegmentedTimeEdit::HourSection);
    keys.type(QStringLiteral("0930"));
    EXPECT_TRUE(sheet->confirmButton()->isEnabled()) << footer->problem().toStdString();
    // Compares the full date and time, so a part lost during the refusals would show up here.
    EXPECT_EQ(sheet->draft().date.toTimeZone(Clock::timeZone()),
              QDateTime(QDate(2026, 3, 14), QTime(9, 30), Clock::timeZone()));
    // The date field itself must hold the same instant as the draft, time included, not just the
    // same day.
    EXPECT_EQ(date->date(), sheet->draft().date);
}

// A garage appointment at a time the clocks skip that day is saved later by
// the gap, whichever of date and time is typed first: the time stays as
// typed, Save stays enabled, and the sheet says under the time what is saved.
TEST_F(DateFieldsTest, AnAppointmentAtATimeTheClocksSkipIsSavedLaterByTheGapAndSaysSo)
{
    // Two gaps of different size, so that a fixed hour cannot pass. In Berlin 02:00 to 03:00 is
    // skipped and 02:30 becomes 03:30; on Lord Howe Island the gap is half an hour and 02:15
    // becomes 02:45. Each is run in both orders.
    const struct {
        const char *zone;
        const char *date, *time;
        bool timeFirst;
        QTime saved;
        const char *note;
    } cases[] = {
        {"Europe/Berlin", "31032024", "0230", false, {3, 30}, "from 02:00 to 03:00 that day: saved as 03:30"},
        {"Europe/Berlin", "31032024", "0230", true, {3, 30}, "from 02:00 to 03:00 that day: saved as 03:30"},
        {"Australia/Lord_Howe", "06102024", "0215", false, {2, 45}, "from 02:00 to 02:30 that day: saved as 02:45"},
        {"Australia/Lord_Howe", "06102024", "0215", true, {2, 45}, "from 02:00 to 02:30 that day: saved as 02:45"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + (c.timeFirst ? ", time first" : ", date first"));
        const QTimeZone zone(c.zone);
        // Set before the sheet is opened, so that the form is built and read in the zone under
        // test.
        Clock::setTimeZone(zone);
        auto sheet = openAppointment();
        typeInto(sheet->costField(), QStringLiteral("5"));
        AutoAdvanceDateField *date = sheet->dateField();
        SegmentedTimeEdit *time = sheet->timeField();
        FormFooter *footer = sheet->findChild<FormFooter *>();
        WindowKeys keys(date);
        const auto typeDate = [&] {
            clickSegment(date, SegmentedDateEdit::DaySection);
            keys.type(QString::fromLatin1(c.date));
        };
        const auto typeTime = [&] {
            clickSegment(time, SegmentedTimeEdit::HourSection);
            keys.type(QString::fromLatin1(c.time));
        };
        // With the time first, it is typed while the date is still another day, and becomes a
        // skipped time once the date changes. The result must not depend on this.
        if (c.timeFirst) {
            typeTime();
            typeDate();
        } else {
            typeDate();
            typeTime();
        }
        // Cuts the four digits in two: "0230" gives 02 and 30, so the field is expected to show
        // 02:30 and not the time saved.
        EXPECT_EQ(time->text(), QStringLiteral("%1:%2").arg(QString::fromLatin1(c.time, 2), QString::fromLatin1(c.time + 2)));
        EXPECT_TRUE(date->isAcceptable()) << date->problem().toStdString();
        EXPECT_TRUE(footer->canConfirm()) << footer->problem().toStdString();
        // Built from the moved time, which exists on that day. Building it from the time typed
        // would leave the choice to Qt's own handling of the gap, and the test would no longer
        // check the form's.
        const QDateTime expected = QDateTime(QDateTime::fromString(QString::fromLatin1(c.date), QStringLiteral("ddMMyyyy")).date(),
                                             c.saved, zone);
        ASSERT_TRUE(expected.isValid());
        EXPECT_EQ(sheet->draft().date, expected);
        EXPECT_TRUE(sheet->timeNoteLabel()->isVisible());
        EXPECT_EQ(sheet->timeNoteLabel()->text(), QStringLiteral("The clocks go forward ") + QString::fromLatin1(c.note));

        // Goes through the real button, so that the stored record is checked and not just the
        // draft.
        ASSERT_TRUE(click(sheet->confirmButton()));
        EXPECT_EQ(sheet->result(), QDialog::Accepted);
        const MaintenanceEvent *saved = nullptr;
        // Finds the record by its status, as the sheet does not hand it over here. This needs no
        // other appointment on the vehicle, or the last one in the list would be taken.
        for (const MaintenanceEvent *e : vehicle->maintenanceEvents())
            if (e->status() == MaintenanceEventStatus::appointment)
                saved = e;
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->date(), expected);
        // Removes the appointment so that the next case's search finds its own record and not this
        // one. The cast is needed because the pointer was declared const.
        ctx().deleteCascading(const_cast<MaintenanceEvent *>(saved));
        ctx().save();
    }
}

// An appointment in the hour the clocks go back keeps the passing of it the
// record had when its date is typed again as it stands, and when another
// field is edited: never moved by an hour without a word.
TEST_F(DateFieldsTest, ADateRetypedInTheHourTheClocksRepeatKeepsItsPassing)
{
    Clock::setTimeZone(QTimeZone("Europe/London"));
    // 01:30 on 27 October 2024 comes twice in London: in summer time, then in winter time.
    const QDateTime passings[] = {QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC),
                                  QDateTime(QDate(2024, 10, 27), QTime(1, 30), Qt::UTC)};
    for (const QDateTime &passing : passings) {
        SCOPED_TRACE(passing.toString(Qt::ISODate).toStdString());
        MaintenanceEvent *event = Build::maintenance(*vehicle, passing, 39000, QStringLiteral("MOT"), "0");
        // The status makes the record an appointment, so the editor shows its time.
        event->setStatusRawValue(QStringLiteral("appointment"));
        ctx().save();
        MaintenanceEditorSheet sheet(ctx(), *settings, errors, vehicle, event);
        showActive(&sheet);
        // Both passings read 01:30, so the text cannot show a wrong one. That is why the checks
        // below compare instants.
        ASSERT_EQ(sheet.timeField()->text(), QStringLiteral("01:30"));
        WindowKeys keys(sheet.dateField());
        clickSegment(sheet.dateField(), SegmentedDateEdit::DaySection);
        // The same date as already shown. Building the value anew from date and time alone would
        // have to pick one passing, and would be wrong for one of the two records.
        keys.type(QStringLiteral("27102024"));
        EXPECT_EQ(sheet.draft().date, passing);
        // An edit elsewhere in the form must not rebuild the date either.
        typeInto(sheet.mileageField(), QStringLiteral("39500"));
        EXPECT_EQ(sheet.draft().date, passing);
        ASSERT_TRUE(click(sheet.confirmButton()));
        // Checked on the record after saving, with the new mileage to prove that the save went
        // through.
        EXPECT_EQ(event->date(), passing);
        EXPECT_EQ(event->mileage(), 39500);
    }
}

// A day the zone skipped whole is refused by every date field with its
// reason, and the date saved stays the last one taken.
TEST_F(DateFieldsTest, EveryDateFieldRefusesADayTheZoneSkippedWithItsReason)
{
    struct Case {
        const char *zone;
        const char *typed;
        const char *reason;
        QDate next; // the day after, taken
    };
    // Both zones moved across the date line by leaving out a calendar day. The dates are valid in
    // QDate, so the refusal has to come from the zone and not from the calendar.
    const Case kiritimati{"Pacific/Kiritimati", "31121994",
                          "The clocks skipped Saturday, 31 December 1994 in Pacific/Kiritimati", {1995, 1, 1}};
    const Case apia{"Pacific/Apia", "30122011", "The clocks skipped Friday, 30 December 2011 in Pacific/Apia",
                    {2011, 12, 31}};
    for (const DateForm &form : forms()) {
        for (const Case &c : {kiritimati, apia}) {
            SCOPED_TRACE(std::string(form.name) + ", " + c.zone);
            // Set before the form opens, so that its starting date and its checks use this zone.
            Clock::setTimeZone(QTimeZone(c.zone));
            std::unique_ptr<QDialog> dialog = open(form);
            AutoAdvanceDateField *field = form.field(*dialog);
            auto *footer = dialog->findChild<FormFooter *>();
            WindowKeys keys(field);
            clickSegment(field, SegmentedDateEdit::DaySection);
            keys.type(QString::fromLatin1(c.typed));
            // Rebuilds the shown text from the digits: two from the start, two from offset 2 and
            // the rest from offset 4, so "31121994" gives 31/12/1994.
            EXPECT_EQ(field->text(), QStringLiteral("%1/%2/%3").arg(QString::fromLatin1(c.typed, 2),
                                                                    QString::fromLatin1(c.typed + 2, 2),
                                                                    QString::fromLatin1(c.typed + 4)));
            EXPECT_FALSE(footer->fieldsAcceptable());
            EXPECT_TRUE(footer->problem().endsWith(QStringLiteral(": ") + QString::fromLatin1(c.reason)))
                << footer->problem().toStdString();
            // The whole reason shows, on a second line if it must: never cut.
            QLabel *line = footer->problemLabel();
            // Measures the wrapped text at the label's present width and compares it with the room
            // there is. The height of 10000 just leaves the measurement unbounded. Waiting up to
            // two seconds gives the layout time to grow for a second line; the width check catches
            // a single word too long to wrap.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                const QRect room = line->contentsRect();
                const QRect need = line->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000),
                                                                    Qt::TextWordWrap, line->text());
                return need.width() <= room.width() && need.height() <= room.height();
            }, 2000)) << line->text().toStdString() << " in " << line->width() << " by " << line->height();
            // The day before `next` is the skipped one, and QDate counts it because it knows no
            // zones. The draft must not have taken it.
            EXPECT_NE(day(form.saved(*dialog)), c.next.addDays(-1));

            clickSegment(field, SegmentedDateEdit::DaySection);
            // The day right after the gap is good, so the refusal covers the missing day and does
            // not spill over to its neighbour.
            keys.type(c.next.toString(QStringLiteral("ddMMyyyy")));
            EXPECT_TRUE(footer->fieldsAcceptable()) << footer->problem().toStdString();
            EXPECT_EQ(day(form.saved(*dialog)), c.next);
        }
    }
}

} // namespace

// A date or time pasted (Ctrl+V, Shift+Insert) is read as if typed whole,
// white space and line breaks at its ends aside: taken, or refused with its
// reason in a framed field. Never dropped without a word.
TEST_F(DateFieldsTest, APastedDateOrTimeIsReadWholeOrRefused)
{
    // The two usual paste shortcuts, sent as keys so that the field's own key handling is tested
    // rather than a paste function called directly.
    const QKeyCombination ctrlV(Qt::ControlModifier, Qt::Key_V);
    const QKeyCombination shiftInsert(Qt::ShiftModifier, Qt::Key_Insert);
    struct Case {
        bool time; // the appointment's time, else its date
        QKeyCombination keys;
        const char *pasted;
        const char *shown;
        const char *reason; // empty: taken
    };
    // Refusals come in two kinds. Text that can be read as a date or time but is out of range is
    // shown as pasted, such as 31/02/2024. Text that cannot be read leaves the earlier value in
    // the field, 01/02/2025 or 08:15, with the reason beside it. A date followed by a time counts
    // as unreadable for the date field.
    const Case cases[] = {
        {false, ctrlV, "15/03/2024\n", "15/03/2024", ""},
        {false, shiftInsert, " 2024-03-15 ", "15/03/2024", ""},
        {false, ctrlV, "15032024", "15/03/2024", ""},
        {false, ctrlV, "31/02/2024", "31/02/2024", "No such date: February 2024 has 29 days"},
        {false, ctrlV, "next Tuesday", "01/02/2025", "Not a date (such as 14/09/2026)"},
        {false, shiftInsert, "Due 15/03/2024", "01/02/2025", "Not a date (such as 14/09/2026)"},
        {false, ctrlV, "15/03/2024 10:30", "01/02/2025", "Not a date (such as 14/09/2026)"},
        {false, ctrlV, "", "01/02/2025", "Not a date (such as 14/09/2026)"},
        {true, ctrlV, "10:30\r\n", "10:30", ""},
        {true, shiftInsert, "1030", "10:30", ""},
        {true, ctrlV, "25:00", "25:00", "Hours run from 0 to 23"},
        {true, ctrlV, "half past ten", "08:15", "Not a time (such as 10:30)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.time ? "time " : "date ") + c.pasted);
        auto sheet = openAppointment();
        typeInto(sheet->costField(), QStringLiteral("5"));
        FormFooter *footer = sheet->findChild<FormFooter *>();
        // The cast gives both branches a common type; the two field classes are siblings, and the
        // conditional operator would not find their base by itself.
        SegmentedEdit *field = c.time ? static_cast<SegmentedEdit *>(sheet->timeField()) : sheet->dateField();
        WindowKeys keys(field);
        // Sets a known start, 1 February 2025 at 08:15, so that a refused paste has a value to be
        // compared with and a good one can be seen to change its own part alone.
        clickSegment(sheet->dateField(), SegmentedDateEdit::DaySection);
        keys.type(QStringLiteral("01022025"));
        clickSegment(sheet->timeField(), SegmentedTimeEdit::HourSection);
        keys.type(QStringLiteral("0815"));
        // Puts the cursor on the month or the minutes, so the paste has to replace the whole text
        // and not just the part selected.
        clickSegment(field, 1);
        ASSERT_TRUE(footer->canConfirm()) << footer->problem().toStdString();

        QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        keys.key(c.keys.key(), c.keys.keyboardModifiers());
        EXPECT_EQ(field->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(field->problem(), QString::fromUtf8(c.reason));
        // The frame must be there exactly when there is a reason: a frame missing on a refusal
        // fails, and so does one left on a good paste.
        EXPECT_EQ(framedIn(field, CheckedLineEdit::problemColor()), *c.reason != '\0');
        const QDateTime saved = sheet->draft().date.toTimeZone(Clock::timeZone());
        if (*c.reason) {
            EXPECT_EQ(footer->problem(), (c.time ? "Time: " : "Date: ") + QString::fromUtf8(c.reason));
            EXPECT_FALSE(sheet->confirmButton()->isEnabled());
            // Neither part of the draft may have moved, even though the field may show the refused
            // text.
            EXPECT_EQ(saved, QDateTime(QDate(2025, 2, 1), QTime(8, 15), Clock::timeZone()));
            // Typed over, the field takes what is typed.
            keys.type(c.time ? QStringLiteral("0930") : QStringLiteral("02022025"));
            EXPECT_TRUE(field->isAcceptable()) << field->problem().toStdString();
            EXPECT_TRUE(footer->canConfirm()) << footer->problem().toStdString();
        } else {
            // The other field's part stays as set: a pasted time keeps 1 February 2025, and a
            // pasted date keeps 08:15.
            EXPECT_EQ(saved, c.time ? QDateTime(QDate(2025, 2, 1), QTime(10, 30), Clock::timeZone())
                                    : QDateTime(QDate(2024, 3, 15), QTime(8, 15), Clock::timeZone()));
            EXPECT_EQ(field->selectedText(), field->text()); // typing on replaces it
            EXPECT_TRUE(footer->canConfirm()) << footer->problem().toStdString();
        }
    }
}

// The time is typed with its separator while the minutes are selected, where the first digits
// could be mistaken for minutes. "24:00" shows the difference: 24 would be good minutes, but as a
// whole time it has to be refused for its hour.
TEST_F(DateFieldsTest, TheAppointmentTimeTakesAWholeTimeTypedFromEitherPart)
{
    const auto onTheMinutes = [](SegmentedTimeEdit *t, WindowKeys &) {
        clickSegment(t, SegmentedTimeEdit::MinuteSection);
    };
    // Coming back with Shift+Tab selects the last part, the minutes, and the closing assertion
    // checks that. Without it the case could pass by starting on the hours, which another case
    // covers already.
    const auto shiftTab = [](SegmentedTimeEdit *t, WindowKeys &keys) {
        clickSegment(t, SegmentedTimeEdit::HourSection);
        keys.tab();
        ASSERT_FALSE(t->hasFocus());
        keys.backtab();
        ASSERT_TRUE(t->hasFocus());
        ASSERT_EQ(t->currentSection(), int(SegmentedTimeEdit::MinuteSection));
    };
    const auto onTheHours = [](SegmentedTimeEdit *t, WindowKeys &) { clickSegment(t, SegmentedTimeEdit::HourSection); };
    struct Case {
        const char *name;
        std::function<void(SegmentedTimeEdit *, WindowKeys &)> reach;
        const char *typed;
        const char *shown;
        const char *reason; // empty: taken
        QTime saved;        // when taken
    };
    // "7.05" tests two things at once: a point works as the separator, and a one-digit hour is
    // padded to 07.
    const Case cases[] = {
        {"a click on the minutes", onTheMinutes, "10:30", "10:30", "", QTime(10, 30)},
        {"Shift+Tab", shiftTab, "10:30", "10:30", "", QTime(10, 30)},
        {"a point between, on the minutes", onTheMinutes, "7.05", "07:05", "", QTime(7, 5)},
        {"on the hours", onTheHours, "10:30", "10:30", "", QTime(10, 30)},
        {"24:00 on the minutes", onTheMinutes, "24:00", "24:00", "Hours run from 0 to 23", QTime(8, 15)},
        {"24:00 after Shift+Tab", shiftTab, "24:00", "24:00", "Hours run from 0 to 23", QTime(8, 15)},
        {"10:75 on the minutes", onTheMinutes, "10:75", "10:75", "Minutes run from 0 to 59", QTime(8, 15)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = openAppointment();
        typeInto(sheet->costField(), QStringLiteral("5"));
        SegmentedTimeEdit *time = sheet->timeField();
        FormFooter *footer = sheet->findChild<FormFooter *>();
        WindowKeys keys(time);
        clickSegment(time, SegmentedTimeEdit::HourSection);
        // A good time first, so that the form can be confirmed and a later refusal is due to the
        // case's own text.
        keys.type(QStringLiteral("0815"));
        ASSERT_TRUE(footer->canConfirm()) << footer->problem().toStdString();

        c.reach(time, keys);
        keys.type(QString::fromLatin1(c.typed));
        EXPECT_EQ(time->text(), QString::fromLatin1(c.shown));
        if (*c.reason) {
            EXPECT_EQ(footer->problem(), QStringLiteral("Time: ") + QString::fromLatin1(c.reason));
            EXPECT_FALSE(sheet->confirmButton()->isEnabled());
        } else {
            EXPECT_EQ(sheet->draft().date.toTimeZone(Clock::timeZone()).time(), c.saved);
            EXPECT_TRUE(footer->canConfirm()) << footer->problem().toStdString();
            EXPECT_TRUE(sheet->confirmButton()->isEnabled());
        }
    }
}

TEST_F(DateFieldsTest, UpAndDownOnAPartOutOfRangeStepInFromTheEndTheyGoTowards)
{
    // A refused 31 April: Up gives the first of the month, Down its last day.
    const struct {
        // Going up, a part out of range starts again at its lowest value; going down, at its
        // highest. The highest day depends on the month, so both 31 and 00 in April go Down to 30.
        // A month of 13 goes to 01 or 12, and the other parts stay.
        const char *typed;
        int section;
        Qt::Key key;
        const char *shown;
    } cases[] = {
        {"31042025", SegmentedDateEdit::DaySection, Qt::Key_Up, "01/04/2025"},
        {"31042025", SegmentedDateEdit::DaySection, Qt::Key_Down, "30/04/2025"},
        {"00042025", SegmentedDateEdit::DaySection, Qt::Key_Down, "30/04/2025"},
        {"14132025", SegmentedDateEdit::MonthSection, Qt::Key_Up, "14/01/2025"},
        {"14132025", SegmentedDateEdit::MonthSection, Qt::Key_Down, "14/12/2025"},
    };
    // Copies the row, because the vector forms() returns is gone at the end of this statement. The
    // first row is the maintenance editor.
    const DateForm form = forms().front();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.key == Qt::Key_Up ? " Up" : " Down"));
        std::unique_ptr<QDialog> dialog = open(form);
        AutoAdvanceDateField *field = form.field(*dialog);
        WindowKeys keys(field);
        clickSegment(field, SegmentedDateEdit::DaySection);
        keys.type(QString::fromLatin1(c.typed));
        // The case means something only if the part really is out of range before the arrow key is
        // pressed.
        ASSERT_FALSE(field->isAcceptable());
        // Needed for the month cases, and for the day as well, because typing the full date has
        // moved on from it.
        clickSegment(field, c.section);
        keys.key(c.key);
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
        EXPECT_TRUE(field->isAcceptable()) << field->problem().toStdString();
    }

    // The appointment's time: an hour of 25 steps to 00 going up, 23 going down.
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down}) {
        auto sheet = openAppointment();
        SegmentedTimeEdit *time = sheet->timeField();
        WindowKeys keys(time);
        clickSegment(time, SegmentedTimeEdit::HourSection);
        keys.type(QStringLiteral("2530"));
        ASSERT_EQ(time->text(), QStringLiteral("25:30"));
        // Back to the hours, since typing "2530" ended on the minutes and the arrow key steps the
        // part selected.
        clickSegment(time, SegmentedTimeEdit::HourSection);
        keys.key(key);
        // The minutes keep their 30 in both directions; only the hour was out of range.
        EXPECT_EQ(time->text(), key == Qt::Key_Up ? QStringLiteral("00:30") : QStringLiteral("23:30"));
        EXPECT_TRUE(time->isAcceptable());
    }
}

// After a refused date, the next one typed is read whole, at typing speed or
// after a pause, a click, Ctrl+A or Shift+Tab: never the refused day and
// month with the new year.
TEST_F(DateFieldsTest, ADateRetypedAfterARefusedOneIsReadWhole)
{
    using Field = AutoAdvanceDateField;
    // Stands for "at once": the next date follows the refused one with no key, click or pause
    // between them.
    const auto nothing = [](Field *, WindowKeys &) {};
    struct Case {
        const char *name;
        const char *refused; // typed on the day, reached by a click
        // What happens between the two dates. A refused text must give way to a new one whichever
        // of these comes first.
        std::function<void(Field *, WindowKeys &)> then;
        const char *typed;
    };
    // The danger is a mix of both dates. After 29/02/2025, digits that went to the year alone
    // would leave 29/02 in place, and 29/02/2024 is a real date, so the mistake would be accepted
    // without a complaint.
    const Case cases[] = {
        {"29 February of a common year, at once", "29/02/2025", nothing, "15/03/2024"},
        {"a year before 1900, at once", "01/06/1899", nothing, "15/03/2024"},
        {"eight digits, then eight digits", "29022025", nothing, "15032024"},
        {"a 32nd day, at once", "32", nothing, "15/03/2024"},
        {"after a pause", "29/02/2025", [](Field *, WindowKeys &keys) { keys.pause(2000); }, "15032024"},
        {"after a click on the year", "29/02/2025",
         [](Field *f, WindowKeys &) { clickSegment(f, SegmentedDateEdit::YearSection); }, "15/03/2024"},
        {"after Ctrl+A", "01/06/1899",
         [](Field *, WindowKeys &keys) { keys.key(Qt::Key_A, Qt::ControlModifier); }, "15032024"},
        {"after Tab and Shift+Tab", "29/02/2025",
         [](Field *f, WindowKeys &keys) {
             keys.tab();
             keys.backtab();
             ASSERT_TRUE(f->hasFocus());
         },
         "15/03/2024"},
    };
    for (const DateForm &form : forms()) {
        const QByteArray name(form.name);
        // Runs on three of the forms, picked by name.
        if (name != "vehicle purchase" && name != "fuel" && name != "inventory use")
            continue;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(form.name) + ": " + c.name);
            std::unique_ptr<QDialog> dialog = open(form);
            Field *field = form.field(*dialog);
            auto *footer = dialog->findChild<FormFooter *>();
            WindowKeys keys(field);
            clickSegment(field, SegmentedDateEdit::DaySection);
            keys.type(QString::fromLatin1(c.refused));
            // The first text must really have been refused, or the case would be testing an
            // ordinary retyping.
            ASSERT_FALSE(field->isAcceptable()) << field->text().toStdString();
            // The case "32" stops after the day, so no whole date has been typed and the full
            // selection is not expected there.
            if (strlen(c.refused) >= 8) { // a whole date refused: typing on replaces all of it, as shown
                EXPECT_EQ(field->selectedText(), field->text());
            }
            c.then(field, keys);
            keys.type(QString::fromLatin1(c.typed));

            EXPECT_EQ(field->text(), QStringLiteral("15/03/2024"));
            EXPECT_TRUE(field->isAcceptable()) << field->problem().toStdString();
            EXPECT_TRUE(footer->fieldsAcceptable()) << footer->problem().toStdString();
            // The draft is checked too, as the text could be right while the form still held an
            // earlier date.
            EXPECT_EQ(day(form.saved(*dialog)), QDate(2024, 3, 15));
        }
    }
}

// The appointment's time follows the same rule: after a refused time, or an
// hour typed alone, the next time typed is read whole, and four digits typed
// on the minutes are a time.
TEST_F(DateFieldsTest, ATimeRetypedAfterARefusedOneIsReadWhole)
{
    using Time = SegmentedTimeEdit;
    const auto hours = [](Time *t, WindowKeys &) { clickSegment(t, SegmentedTimeEdit::HourSection); };
    const auto minutes = [](Time *t, WindowKeys &) { clickSegment(t, SegmentedTimeEdit::MinuteSection); };
    struct Case {
        const char *name;
        std::function<void(Time *, WindowKeys &)> reach;
        const char *before; // empty: none
        ulong pause;
        const char *typed;
        // Left out, it means that the earlier text is refused or that there is none; the last
        // cases set it to true.
        bool taken = false; // what was typed before is a time taken
    };
    // The cases typed at once give the field one unbroken run of digits. After an hour of 12,
    // "1030" makes 121030, and after an hour of 1 it makes 11030; both must end as 10:30, so the
    // latest four digits are the time. "1030" from the minutes must likewise fill both parts.
    const Case cases[] = {
        {"12:60, a pause, 10:30", hours, "12:60", 2000, "10:30"},
        {"12:60, at once 10:30", hours, "12:60", 0, "10:30"},
        {"24:00, at once 10:30", hours, "24:00", 0, "10:30"},
        {"24:00, a pause, 1030", hours, "24:00", 2000, "1030"},
        {"60 on the minutes, at once 10:30", minutes, "60", 0, "10:30"},
        {"1030 from the minutes", minutes, "", 0, "1030"},
        {"an hour of 25, at once 1030", hours, "25", 0, "1030"},
        {"an hour of 24, at once 1030", hours, "24", 0, "1030"},
        {"an hour of 25, at once 10:30", hours, "25", 0, "10:30"},
        {"11:45, at once 10:30", hours, "11:45", 0, "10:30", true},
        {"1145, at once 1030", hours, "1145", 0, "1030", true},
        {"an hour of 12, at once 10:30", hours, "12", 0, "10:30", true},
        {"an hour of 12, at once 1030", hours, "12", 0, "1030", true},
        {"an hour of 23, at once 1030", hours, "23", 0, "1030", true},
        {"an hour of 1, at once 1030", hours, "1", 0, "1030", true},
        {"an hour of 9, at once 10:30", hours, "9", 0, "10:30", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = openAppointment();
        typeInto(sheet->costField(), QStringLiteral("5"));
        Time *time = sheet->timeField();
        FormFooter *footer = sheet->findChild<FormFooter *>();
        WindowKeys keys(time);
        clickSegment(time, SegmentedTimeEdit::HourSection);
        keys.type(QStringLiteral("0815"));
        ASSERT_EQ(sheet->draft().date.toTimeZone(Clock::timeZone()).time(), QTime(8, 15));

        // Separates the 08:15 of the set-up from the case, so that its digits are not taken as the
        // start of what comes next.
        keys.pause(2000);
        c.reach(time, keys);
        if (*c.before) {
            keys.type(QString::fromLatin1(c.before));
            // Written as "not equal to the opposite", which amounts to: the field is acceptable
            // exactly when `taken` is true. This keeps a case from passing for a reason other than
            // the one it names.
            ASSERT_NE(time->isAcceptable(), !c.taken) << time->text().toStdString();
        }
        // A pause of 0 keeps the two entries together at typing speed; 2000 separates them.
        keys.pause(c.pause);
        keys.type(QString::fromLatin1(c.typed));

        EXPECT_EQ(time->text(), QStringLiteral("10:30"));
        EXPECT_TRUE(footer->canConfirm()) << footer->problem().toStdString();
        // Whatever came before, the draft ends on the second time, and an hour left over from the
        // first would show here.
        EXPECT_EQ(sheet->draft().date.toTimeZone(Clock::timeZone()).time(), QTime(10, 30));
    }
}
