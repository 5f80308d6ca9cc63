// Desktop conventions users of Qt apps rely on: the wheel scrolls a form
// rather than changing a control it passes over, secondary windows close
// with Escape and Ctrl+W, file dialogs start in a sensible folder and show
// only what each asks, and the desktop entry passes the desktop's own
// validator.

#include "Platform/NotificationCenter.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Settings/AppSettings.h"
#include "Views/Compliance/ComplianceFormView.h"
#include "Views/Components/Behaviours/FileDialogs.h"
#include "Views/Components/Behaviours/WheelGuard.h"
#include "Views/Components/Behaviours/WindowShortcuts.h"
#include "Views/Diagnostics/DiagnosticReadingForm.h"
#include "Views/Diagnostics/ObdSnapshotForm.h"
#include "Views/Fuel/FuelEntrySheet.h"
#include "Views/Inventory/InventoryFormView.h"
#include "Views/Inventory/InventoryUseView.h"
#include "Views/Maintenance/MaintenanceEditorSheet.h"
#include "Views/Planning/TodoFormView.h"
#include "Views/Planning/TodoLogAsDoneView.h"
#include "Views/Report/VehicleReportPickerView.h"
#include "Views/SettingsView.h"
#include "Views/Planning/ShoppingListFormView.h"
#include "Views/Vehicles/VehicleFormSheet.h"
#include "support/SourceDir.h"
#include "support/StoreFixture.h"

#include <QAbstractSpinBox>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <qpa/qwindowsysteminterface.h>

#include <functional>
#include <gtest/gtest.h>

using namespace dulvo;
using namespace Qt::StringLiterals;

namespace {

// Turns the wheel `notches` notches (down when negative) with the pointer over
// the centre of `over`, as the window system reports it: to the top-level
// window, so that Qt's own handling (the focus included) runs first.
void wheelOver(QWidget *over, int notches)
{
    // The widget has to sit in a window that is already shown, because windowHandle() is null
    // until the native window exists. Its centre must also lie in the visible part, or the event
    // lands on something else.
    QWidget *top = over->window();
    const QPoint local = over->mapTo(top, over->rect().center());
    // Qt counts 120 units for one ordinary wheel notch, so -1 becomes an angle delta of -120,
    // which scrolls down and raises the scroll bar's value. The pixel delta stays empty, as with a
    // plain mouse wheel.
    QWindowSystemInterface::handleWheelEvent(top->windowHandle(), local, top->mapToGlobal(local), QPoint(),
                                             QPoint(0, 120 * notches));
    // Lets the event be delivered and the scrolling settle, so callers can read values and bar
    // positions straight after the call.
    QApplication::processEvents();
}

// Walks up from the parent, not from the widget itself, and gives the nearest scroll area, or null
// when the widget has none around it. Callers have to handle the null.
QAbstractScrollArea *scrollAreaAround(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(p))
            return area;
    return nullptr;
}

// The value as text, for comparing before and after. A combo box gives index and text, such as "0
// Petrol", so a move between two entries with the same wording still shows.
std::string valueOf(QWidget *control)
{
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return std::to_string(combo->currentIndex()) + ' ' + combo->currentText().toStdString();
    // Unchecked cast: whatever is not a combo box must be a QAbstractSpinBox. That covers QSpinBox
    // and QDateEdit, and the callers here pass nothing else.
    return static_cast<QAbstractSpinBox *>(control)->text().toStdString();
}

// Used only to label failures. A control without an accessible name is described by its class and
// value, for instance "QSpinBox 2018".
std::string nameOf(QWidget *control)
{
    const QString name = control->accessibleName();
    return name.isEmpty() ? control->metaObject()->className() + (' ' + valueOf(control)) : name.toStdString();
}

} // namespace

TEST(WheelGuardTest, TheWheelScrollsTheFormInsteadOfChangingAnUnfocusedControl)
{
    WheelGuard::install();
    QScrollArea area;
    // The form has no parent yet; setWidget() below hands it to the scroll area, which then
    // deletes it together with the controls in its layout.
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    auto *name = new QLineEdit; // where the user is typing
    column->addWidget(name);
    auto *fuel = new QComboBox;
    fuel->addItems({"Petrol", "Diesel", "LPG", "CNG"});
    auto *year = new QSpinBox;
    year->setRange(1900, 2100);
    year->setValue(2018);
    auto *date = new QDateEdit(QDate(2024, 3, 5));
    column->addWidget(fuel);
    column->addWidget(year);
    column->addWidget(date);
    // Makes the form far taller than the 200 pixel window, so the scroll bar has room to move at
    // each notch.
    column->addSpacing(3000);
    // The layout is filled before this call because a scroll area that does not resize its widget
    // takes the size hint the form has now.
    area.setWidget(form);
    area.resize(300, 200);
    area.show();
    area.activateWindow();
    // Keeps the focus away from the three value controls, so they meet the wheel as controls
    // nobody has chosen.
    name->setFocus();
    QApplication::processEvents();

    for (QWidget *control : std::initializer_list<QWidget *>{fuel, year, date}) {
        const int before = area.verticalScrollBar()->value();
        wheelOver(control, -1);
        // Combo and spin boxes accept focus from the wheel by default, and Qt hands it over before
        // the control sees the event. Blocking the value change alone would therefore not satisfy
        // this check.
        EXPECT_FALSE(control->hasFocus()) << nameOf(control);
        EXPECT_GT(area.verticalScrollBar()->value(), before) << "the form scrolled";
        // Back to the top, so the next control is in view again and its own notch is measured from
        // a known position.
        area.verticalScrollBar()->setValue(0);
    }
    // The start values, checked once after the three turns. Without the guard, one notch down
    // would have moved the combo box to "Diesel" and the year to 2017.
    EXPECT_EQ(fuel->currentText(), "Petrol");
    EXPECT_EQ(year->value(), 2018);
    EXPECT_EQ(date->date(), QDate(2024, 3, 5));

    // A control the user clicked into takes the wheel.
    QTest::mouseClick(year, Qt::LeftButton, {}, QPoint(8, year->height() / 2));
    // The click lands 8 pixels from the left edge, in the text and away from the step buttons, so
    // it gives focus without changing the year.
    ASSERT_TRUE(year->hasFocus());
    wheelOver(year, 1);
    // One notch up from 2018 gives 2019, which also shows that the click itself did not step the
    // value.
    EXPECT_EQ(year->value(), 2019);
}

// Every sheet and Settings: one notch over each value control that was never
// clicked leaves its value (and the preferences) alone and scrolls the page.
class WheelOverSheetsTest : public dulvo::test::VehicleStoreTest {
protected:
    void SetUp() override
    {
        // The base class goes first: the store, the preferences and the vehicle used below come
        // from it.
        VehicleStoreTest::SetUp();
        WheelGuard::install(); // as the application does before its first window
        settings = std::make_unique<AppSettings>(*defaults);
        // The item's unit is gram while the test sets the preferred unit to piece, so a change to
        // either one can be told from the other.
        item = dulvo::test::Build::item(*vehicle, QStringLiteral("Engine oil"), 2, "9.5", InventoryUnit::gram);
        plan = dulvo::test::Build::planned(*vehicle);
        dulvo::test::Build::vehicle(ctx(), QStringLiteral("Fiat"), QStringLiteral("Panda")); // a choice of vehicles
        ctx().save();
    }

    // The raw bytes of the preferences file, so a change to a setting the test does not name is
    // noticed too. A missing file gives an empty array, and two empty arrays compare equal, so a
    // test has to write a preference first.
    QByteArray preferences() const
    {
        QFile f(dir.filePath(QStringLiteral("defaults.json")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Held by pointer because it can only be built once the base SetUp has made the preferences
    // store.
    std::unique_ptr<AppSettings> settings;
    ErrorReporter errors;
    InMemoryNotificationCenter center;
    InventoryItem *item = nullptr;
    PlannedMaintenance *plan = nullptr;
};

TEST_F(WheelOverSheetsTest, AnUnclickedControlKeepsItsValueAndThePageScrolls)
{
    settings->setDefaultInventoryUnit(InventoryUnit::piece); // written, so the file exists
    // Factories rather than ready sheets: each is built when its turn comes and destroyed before
    // the next, so only one is open at a time. The lambdas hold references to the fixture, which
    // outlives the loop.
    const std::pair<const char *, std::function<QWidget *()>> sheets[] = {
        {"vehicle", [&] { return new VehicleFormSheet(ctx(), *settings, errors, vehicle); }},
        {"maintenance", [&] { return new MaintenanceEditorSheet(ctx(), *settings, errors, vehicle, nullptr); }},
        {"fuel", [&] { return new FuelEntrySheet(ctx(), *settings, errors, vehicle, nullptr); }},
        {"inventory item", [&] { return new InventoryFormView(ctx(), errors, *defaults, vehicle, item); }},
        {"use item", [&] { return new InventoryUseView(ctx(), errors, vehicle, item); }},
        {"shopping", [&] { return new ShoppingListFormView(ctx(), errors, *defaults, vehicle, nullptr); }},
        {"compliance", [&] { return new ComplianceFormView(ctx(), center, errors, *vehicle, nullptr, "GBP"); }},
        {"tyre reading",
         [&] { return new DiagnosticReadingForm(ctx(), errors, vehicle, DiagnosticComponent::tireFrontLeft, nullptr); }},
        {"battery reading",
         [&] { return new DiagnosticReadingForm(ctx(), errors, vehicle, DiagnosticComponent::battery, nullptr); }},
        {"OBD snapshot", [&] { return new ObdSnapshotForm(ctx(), errors, vehicle); }},
        {"to-do", [&] { return new TodoFormView(ctx(), errors, *defaults, vehicle, nullptr); }},
        {"log as done", [&] { return new TodoLogAsDoneView(ctx(), errors, *vehicle, *plan); }},
        {"settings", [&] { return new SettingsView(*settings, nullptr); }},
        {"report options", [&] { return new VehicleReportPickerView(ctx()); }},
    };
    for (const auto &[name, make] : sheets) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> sheet(make());
        // Kept small so that long forms get a scroll range.
        sheet->resize(600, 420);
        sheet->show();
        QApplication::processEvents();
        if (QWidget *first = QApplication::focusWidget()) // the window's first field: not clicked either
            first->clearFocus();
        // Taken after the sheet has opened, so anything it stores while opening is not put down to
        // the wheel.
        const QByteArray stored = preferences();
        const InventoryUnit unit = item->unit();

        int controls = 0;
        for (QWidget *control : sheet->findChildren<QWidget *>()) {
            // Hidden and disabled controls are left out. isVisibleTo() still counts a control that
            // is merely scrolled out of view, which is why the loop brings each one into view
            // first.
            if (!(qobject_cast<QComboBox *>(control) || qobject_cast<QAbstractSpinBox *>(control))
                || !control->isVisibleTo(sheet.get()) || !control->isEnabled())
                continue;
            ++controls;
            QAbstractScrollArea *area = scrollAreaAround(control);
            // The wheel is aimed at a point in the window, so the control must be inside the
            // viewport. Only QScrollArea offers ensureWidgetVisible(); another kind of scroll area
            // is left where it is.
            if (auto *scroll = qobject_cast<QScrollArea *>(area)) {
                scroll->ensureWidgetVisible(control);
                QApplication::processEvents();
            }
            QScrollBar *bar = area ? area->verticalScrollBar() : nullptr;
            const int at = bar ? bar->value() : 0;
            // A bar already at its end cannot go further down, so there the wheel turns up. With a
            // maximum of 300, position 300 gives +1 and position 120 gives -1. The check below
            // therefore asks for a different position, not a larger one.
            const int notches = bar && at == bar->maximum() ? 1 : -1;
            const std::string before = valueOf(control);

            wheelOver(control, notches);
            EXPECT_EQ(valueOf(control), before) << nameOf(control);
            EXPECT_FALSE(control->hasFocus()) << nameOf(control);
            // A page that fits its window has a maximum of 0 and nothing to scroll; only the value
            // and the focus are checked then.
            if (bar && bar->maximum() > 0) {
                EXPECT_NE(bar->value(), at) << "the page scrolls over " << nameOf(control);
            }
        }
        // Without this, a sheet whose controls were all filtered out would pass having tested
        // nothing.
        EXPECT_GT(controls, 0) << "the sheet offers value controls";
        EXPECT_EQ(preferences(), stored);
        EXPECT_EQ(item->unit(), unit);
        sheet->close();
    }
    EXPECT_EQ(settings->defaultInventoryUnit(), InventoryUnit::piece);
}

// A currency picker reached with Tab keeps its choice when the wheel turns
// over it: the page scrolls.
TEST_F(WheelOverSheetsTest, AFocusedCurrencyPickerKeepsItsChoiceAndThePageScrolls)
{
    // These sheets must each show a combo box with the accessible name "Currency"; one without it
    // stops the test at the assertion below.
    const std::pair<const char *, std::function<QWidget *()>> sheets[] = {
        {"maintenance", [&] { return new MaintenanceEditorSheet(ctx(), *settings, errors, vehicle, nullptr); }},
        {"fuel", [&] { return new FuelEntrySheet(ctx(), *settings, errors, vehicle, nullptr); }},
        {"inventory item", [&] { return new InventoryFormView(ctx(), errors, *defaults, vehicle, item); }},
        {"vehicle", [&] { return new VehicleFormSheet(ctx(), *settings, errors, vehicle); }},
        {"compliance", [&] { return new ComplianceFormView(ctx(), center, errors, *vehicle, nullptr, "GBP"); }},
    };
    for (const auto &[name, make] : sheets) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> sheet(make());
        sheet->resize(600, 420);
        sheet->show();
        // Keyboard focus belongs to the active window, so the Tab presses would have no focus
        // widget to go to before this.
        QApplication::setActiveWindow(sheet.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        QComboBox *currency = nullptr;
        // There is no break, so if several visible combo boxes carry the name, the last one found
        // is used.
        for (QComboBox *combo : sheet->findChildren<QComboBox *>())
            if (combo->accessibleName() == QStringLiteral("Currency") && combo->isVisibleTo(sheet.get()))
                currency = combo;
        ASSERT_TRUE(currency);
        // Each press goes to whichever widget has the focus now, so the walk follows the real tab
        // order. The limit of 80 turns a picker that Tab cannot reach into a failed assertion
        // instead of an endless loop.
        for (int tabs = 0; tabs < 80 && !currency->hasFocus(); ++tabs)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(currency->hasFocus());
        QAbstractScrollArea *area = scrollAreaAround(currency);
        ASSERT_TRUE(area);
        QScrollBar *bar = area->verticalScrollBar();
        const int at = bar->value();
        const std::string before = valueOf(currency);

        // Turns up only at the end of a bar that can move. On a page that fits, the notch goes
        // down and the unchanged choice is the one thing checked.
        wheelOver(currency, bar->maximum() > 0 && at == bar->maximum() ? 1 : -1);
        EXPECT_EQ(valueOf(currency), before);
        if (bar->maximum() > 0) {
            EXPECT_NE(bar->value(), at) << "the page scrolls";
        }
    }
}

TEST(WindowShortcutsTest, EscapeAndCtrlWCloseASecondaryWindow)
{
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // A fresh window for each key sequence, since the one before has been closed by its own.
        QWidget window;
        auto *field = new QLineEdit(&window);
        installCloseShortcuts(&window);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        // The keys go to the line edit, not to the window, so the shortcuts have to work while the
        // focus is in a field.
        QTest::keySequence(field, keys);
        EXPECT_FALSE(window.isVisible()) << keys.toString().toStdString();
    }
}

TEST(FileDialogsTest, StartInTheLastFolderElseDocumentsNeverTheWorkingFolder)
{
    // The remembered folder outlives a single dialog, so it is cleared here and again at the end.
    // Otherwise this test would depend on earlier ones, and later ones would inherit a temporary
    // folder that is gone.
    FileDialogs::reset();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A fresh home may have no documents folder, and the expectation is about one that exists.
    QDir().mkpath(documents);
    EXPECT_EQ(FileDialogs::startFolder(), documents);
    EXPECT_NE(FileDialogs::startFolder(), QDir::currentPath());

    QTemporaryDir chosen;
    // Takes the path of a file and keeps its folder. The file is not created here, so it need not
    // exist.
    FileDialogs::remember(chosen.filePath("export.csv"));
    EXPECT_EQ(FileDialogs::startFolder(), chosen.path());
    EXPECT_EQ(FileDialogs::proposedPath("log.pdf"), chosen.filePath("log.pdf"));
    FileDialogs::reset();
}

// Each file dialog shows what its own question asks and nothing of the
// dialogs before it, whether it was made ahead for the window or at once:
// a save into a subfolder, after the user said not to replace the file it
// proposed, is followed by an open with a label of its own, then an
// untitled save.
TEST(FileDialogsTest, EachUseShowsOnlyWhatItAsks)
{
    QTemporaryDir dir;
    // The first use saves as "sub/first", which needs the folder to be there.
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    // Exists so that accepting the proposed name raises the question about replacing it.
    QFile existing(dir.filePath(QStringLiteral("log.csv")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    // What the user does in a dialog, a tick each: a key, or text typed.
    struct Key {
        // Sent only when text is empty; a step that types text leaves this at 0.
        int key = 0;
        Qt::KeyboardModifiers modifiers = {};
        QString text;
    };
    const Key enter{Qt::Key_Return, {}, {}}, escape{Qt::Key_Escape, {}, {}};
    const Key selectAll{Qt::Key_A, Qt::ControlModifier, {}};
    const auto typed = [](const QString &text) { return Key{0, {}, text}; };
    struct Shown {
        // What the dialog must show before the first key. An empty acceptLabel does not mean an
        // empty button: it only asks that "Attach" has not stayed from another use.
        QString title, fileName, directory, acceptLabel;
        QStringList filters;
        QString defaultSuffix;
    };
    struct Use {
        FileDialogs::Question question;
        Shown shown;
        QList<Key> keys;
        // The path ask() must return, empty for a cancelled dialog. It also tells whether a
        // replace question is expected.
        QString chosen;
    };
    // Canonical, because a temporary folder reached through a symbolic link would otherwise differ
    // from the canonical path read from the dialog.
    const QString folder = QDir(dir.path()).canonicalPath();
    // In the first use Return accepts log.csv, the question is answered No and the dialog stays.
    // Ctrl+A and "sub/first" then replace the name, and Return gives sub/first.csv, the default
    // suffix added. The other two leave their title empty, expect "Open" and "Save As" instead,
    // and are cancelled.
    const QList<Use> uses{
        {{u"Export log"_s, QFileDialog::AcceptSave, QFileDialog::AnyFile, {u"CSV files (*.csv)"_s}, u"csv"_s, {},
          dir.filePath(u"log.csv"_s)},
         {u"Export log"_s, u"log.csv"_s, folder, {}, {u"CSV files (*.csv)"_s}, u"csv"_s},
         {enter, selectAll, typed(u"sub/first"_s), enter},
         QDir(folder).filePath(u"sub/first.csv"_s)},
        {{{}, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, {u"Images (*.png)"_s}, {}, u"Attach"_s, dir.path()},
         {u"Open"_s, {}, folder, u"Attach"_s, {u"Images (*.png)"_s}, {}},
         {escape},
         {}},
        {{{}, QFileDialog::AcceptSave, QFileDialog::AnyFile, {}, {}, {}, dir.filePath(u"photo.jpg"_s)},
         {u"Save As"_s, u"photo.jpg"_s, folder, {}, {u"All Files (*)"_s}, {}},
         {escape},
         {}},
    };

    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Becomes null by itself when the dialog is deleted, which the wait below relies on.
    QPointer<QFileDialog> dialog;
    // The pass without a dialog made ahead has to come first, since keepOneReady() stays in effect
    // for the window once called.
    for (const bool madeAhead : {false, true}) {
        if (madeAhead)
            FileDialogs::keepOneReady(&window);
        for (const Use &use : uses) {
            SCOPED_TRACE(((madeAhead ? "made ahead: "_L1 : "made at once: "_L1) + use.shown.title).toStdString());
            if (madeAhead) { // the last one used gone, another waits under the window
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return !dialog && window.findChildren<QFileDialog *>().size() == 1; }, 10000));
            }
            // Null tells the key timer that this use's dialog has not been looked at yet.
            dialog = nullptr;
            QStringList questions;
            qsizetype next = 0;
            // ask() does not return until the dialog closes, so the typing has to come from timers
            // that fire while it waits. They are local to one use and stop when it ends.
            QTimer keys, replies;
            QObject::connect(&keys, &QTimer::timeout, [&] {
                // While a replace question is on top, the active modal widget is a message box,
                // the cast gives null and the typing pauses.
                auto *shown = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                if (!shown || !shown->isVisible())
                    return;
                // Runs on the first tick that sees the dialog, before a key is sent, so the checks
                // read its opening state.
                if (!dialog) {
                    dialog = shown;
                    QApplication::setActiveWindow(dialog);
                    EXPECT_EQ(dialog->windowTitle(), use.shown.title);
                    // "fileNameEdit" is the object name inside Qt's own file dialog, so this needs
                    // the widget dialog and not a native one.
                    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"fileNameEdit"_s)->text(), use.shown.fileName);
                    EXPECT_EQ(dialog->directory().canonicalPath(), use.shown.directory);
                    EXPECT_EQ(dialog->nameFilters(), use.shown.filters);
                    EXPECT_EQ(dialog->defaultSuffix(), use.shown.defaultSuffix);
                    if (!use.shown.acceptLabel.isEmpty())
                        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), use.shown.acceptLabel);
                    else
                        EXPECT_NE(dialog->labelText(QFileDialog::Accept), u"Attach"_s);
                }
                if (QApplication::activeWindow() != dialog)
                    QApplication::setActiveWindow(dialog);
                if (next >= use.keys.size()) { // still open when all was typed: closed, and noted
                    // Counts 200 more ticks of 10 ms, about two seconds, before giving up. Without
                    // the reject() a dialog that stayed open would keep ask() from returning and
                    // hang the test.
                    if (++next == use.keys.size() + 200) {
                        ADD_FAILURE() << "the dialog stayed open, showing " << dialog->directory().path().toStdString();
                        dialog->reject();
                    }
                    return;
                }
                // The index moves on before the key is sent, so the step is spent whatever that
                // key sets off.
                const Key &key = use.keys[next++];
                // Sent to the window rather than to a widget, so Qt passes the key to whatever has
                // the focus, as with a real keyboard.
                if (key.text.isEmpty())
                    QTest::keyClick(dialog->windowHandle(), Qt::Key(key.key), key.modifiers);
                for (QChar c : key.text)
                    QTest::keyClick(dialog->windowHandle(), c.toLatin1());
            });
            // A question over the dialog (a file to replace): No.
            QObject::connect(&replies, &QTimer::timeout, [&] {
                // A timer of its own answers the question, because the key that raised it may
                // still be inside the other timer's handler while the box waits.
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box || !box->isVisible())
                    return;
                questions << box->text();
                QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
            });
            keys.start(10);
            replies.start(10);
            EXPECT_EQ(FileDialogs::ask(&window, use.question), use.chosen);
            // Shows that the timer did see a dialog and that ask() has not deleted it by the time
            // it returns.
            EXPECT_TRUE(dialog);
            // Only the save over an existing file asks, once.
            EXPECT_EQ(questions.size(), use.chosen.isEmpty() ? 0 : 1) << qPrintable(questions.join(u'\n'));
        }
    }
}

TEST(DesktopEntryTest, PassesTheDesktopFileValidator)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A machine without the tool skips the test instead of failing it.
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
    QProcess run;
    run.start(validator, {test::sourceDir().filePath(QStringLiteral("resources/dulvo.desktop"))});
    // False on a timeout of 30 seconds and also when the program could not be started.
    ASSERT_TRUE(run.waitForFinished(30000));
    const QString said = QString::fromLocal8Bit(run.readAllStandardOutput() + run.readAllStandardError());
    // The exit code alone is not enough, as the validator can print remarks and still return 0;
    // hence the check on its output as well.
    EXPECT_EQ(run.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.trimmed().isEmpty()) << said.toStdString(); // no hint either
}
