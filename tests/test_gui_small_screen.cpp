// The windows on a small screen (1280×720 shown at 1.5×, 853×480 logical:
// CTest runs this program on such a screen): every sheet fits, the
// diagnostics tab scrolls down rather than off the side, and the main window
// comes back where it was. What a sheet does with the focus, with Escape,
// Cancel and the window's close button, and typing into fields that offer
// suggestions.

#include "Controllers/MenuCommands.h"
#include "Controllers/VehicleReportWindowController.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Platform/NotificationCenter.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/AppState.h"
#include "Services/Settings/WindowPlacement.h"
#include "Views/Compliance/ComplianceFormView.h"
#include "Views/Components/Sheets/AttachmentPreview.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Sheets/GarageDetailView.h"
#include "Views/Components/Sheets/JobPickerView.h"
#include "Views/Components/Fields/MeasureFields.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Components/Behaviours/SelectAllOnFocus.h"
#include "Views/ContentView.h"
#include "Views/Diagnostics/DiagnosticReadingForm.h"
#include "Views/Diagnostics/ObdSessionDetail.h"
#include "Views/Diagnostics/ObdSnapshotForm.h"
#include "Views/Diagnostics/DiagnosticsView.h"
#include "Views/Fuel/FuelEntrySheet.h"
#include "Views/Garages/GaragesWindow.h"
#include "Views/Inventory/InventoryFormView.h"
#include "Views/Inventory/InventoryUseView.h"
#include "Views/Maintenance/InventoryPickerView.h"
#include "Views/MainWindow.h"
#include "Views/Maintenance/MaintenanceEditorSheet.h"
#include "Views/Pages.h"
#include "Views/Planning/TodoFormView.h"
#include "Views/Planning/TodoLogAsDoneView.h"
#include "Views/Report/VehicleReportPickerView.h"
#include "Views/SettingsView.h"
#include "Views/Planning/ShoppingListFormView.h"
#include "Views/Vehicles/VehicleFormSheet.h"
#include "support/StoreFixture.h"
#include "support/JobPicking.h"
#include "support/WidgetSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace dulvo;
using namespace dulvo::test;

// These overloads stand in the global namespace because googletest finds PrintTo by
// argument-dependent lookup, in the namespace of the argument's type. Moved into the unnamed
// namespace below they would not be found, and a failing EXPECT_EQ would print a QString as a list
// of character elements.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
void PrintTo(const QSize &s, std::ostream *os) { *os << s.width() << "x" << s.height(); }
// Prints the size first and the position after it, so a QRect at (6, 12) that is 640 wide and 400
// high reads 640x400+6+12.
void PrintTo(const QRect &r, std::ostream *os)
{
    *os << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
}
void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']'; }

namespace {

// The window a sheet opens over, as large as the screen lets the main window be.
class Backdrop : public QWidget {
public:
    // Shows itself on construction, so a sheet made right after it already has a visible parent
    // window to open over.
    Backdrop()
    {
        setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        show();
    }
};

// What the sheets are made over.
struct Ground {
    // The members are references and plain pointers into the fixture, so a Ground must not outlive
    // the test that made it. SheetsTest::ground() fills them by position: a member added or moved
    // here has to be added or moved there too.
    ModelContext &ctx;
    AppSettings &settings;
    ErrorReporter &errors;
    NotificationCenter &center;
    DefaultsStore &defaults;
    Vehicle *vehicle;
    MaintenanceEvent *event;
    InventoryItem *item;
    PlannedMaintenance *plan;
    OBDSession *session;
};

// Adds to the store's one vehicle a record of each kind that the sheets open on, and a window to
// open them over. The tests get a fresh set each, because googletest builds a new fixture object
// for every TEST_F.
class SheetsTest : public VehicleStoreTest {
protected:
    void SetUp() override
    {
        // Has to run first: the directory, the defaults, the vehicle and the context used in the
        // lines below come from the base fixture.
        VehicleStoreTest::SetUp();
        // Points the standard defaults store at a file in the test's own directory, for code that
        // reaches for that store instead of being handed one. TearDown sets the path again, as it
        // is shared by the whole process.
        DefaultsStore::setStandardPath(dir.filePath(QStringLiteral("standard.json")));
        settings = std::make_unique<AppSettings>(*defaults);
        SelectAllOnFocus::install(); // as the application does at start
        event = Build::maintenance(*vehicle);
        item = Build::item(*vehicle, QStringLiteral("Oil filler cap"));
        plan = Build::planned(*vehicle);
        session = Build::obd(*vehicle);
        // Saves the records before a sheet opens, so that a row count taken at the start of a test
        // already includes them.
        ctx().save();
        backdrop = std::make_unique<Backdrop>();
    }
    void TearDown() override
    {
        // Goes before the base fixture is torn down. A sheet left open by a failed assertion is a
        // child of the backdrop and is deleted with it, while the context and the settings it
        // refers to still exist.
        backdrop.reset();
        DefaultsStore::setStandardPath(QString());
        VehicleStoreTest::TearDown();
    }

    Ground ground()
    {
        // Positional: the order must be that of the members of Ground.
        return {ctx(), *settings, errors, center, *defaults, vehicle, event, item, plan, session};
    }

    // Held by pointer because it is built on the defaults, which are there only after the base
    // fixture's SetUp has run.
    std::unique_ptr<AppSettings> settings;
    ErrorReporter errors;
    InMemoryNotificationCenter center;
    // This pointer and the three after it are null until SetUp has built the records. The fixture
    // does not delete them.
    MaintenanceEvent *event = nullptr;
    InventoryItem *item = nullptr;
    PlannedMaintenance *plan = nullptr;
    OBDSession *session = nullptr;
    std::unique_ptr<Backdrop> backdrop;
};

// The focus and the typed keys go to the line edit inside the combo field. The focus test compares
// widget pointers, so handing it the combo field itself would never match.
QLineEdit *lineOf(ComboField *field) { return field->lineEdit(); }

// The field of `sheet` named `name` for accessibility.
QWidget *named(QDialog *sheet, const char *name)
{
    // Searches the nested children too, not just the direct ones, and returns the first match, or
    // null when no widget carries the name.
    for (QWidget *w : sheet->findChildren<QWidget *>())
        if (w->accessibleName() == QLatin1String(name))
            return w;
    return nullptr;
}

// Every sheet, made as the screens that open it make it.
struct SheetCase {
    const char *name;
    // Each call makes a new sheet, which the caller has to delete. `over` becomes the window it
    // opens above.
    std::function<QDialog *(const Ground &t, QWidget *over)> make;
    // The field that has the focus once the sheet is open.
    std::function<QWidget *(QDialog *)> firstField;
    // A field that a change can be typed into, and the text; none for sheets
    // that keep nothing.
    std::function<QWidget *(QDialog *)> editField = {};
    // The tests look at this member, not at editField, to tell an editor from a sheet that keeps
    // nothing: when it is null, the headline test and the discard test pass over the case. The two
    // members therefore have to be set together.
    const char *typed = nullptr;
    // The headline inside the sheet, when it is not the window's title.
    const char *headline = nullptr;
};

// An unchecked cast: S must be the class that the same case's `make` creates, otherwise using the
// result is undefined behaviour.
template <class S> S *as(QDialog *d) { return static_cast<S *>(d); }

const std::vector<SheetCase> &sheetCases()
{
    // Built once and shared by the tests of the process, while each test has its own fixture. That
    // is why the functions capture nothing and take what they need from the Ground passed in. The
    // vector is never changed afterwards, so references to its elements stay valid.
    static const std::vector<SheetCase> cases = {
        {"New Maintenance",
         [](const Ground &t, QWidget *over) {
             return new MaintenanceEditorSheet(t.ctx, t.settings, t.errors, t.vehicle, nullptr, over);
         },
         [](QDialog *d) { return as<MaintenanceEditorSheet>(d)->dateField(); },
         [](QDialog *d) { return as<MaintenanceEditorSheet>(d)->descriptionField(); }, "Front pads"},
        {"Edit Maintenance",
         [](const Ground &t, QWidget *over) {
             // Differs from the case above in passing the saved event where that one passes null,
             // which is what makes it an edit instead of a new entry.
             return new MaintenanceEditorSheet(t.ctx, t.settings, t.errors, t.vehicle, t.event, over);
         },
         [](QDialog *d) { return as<MaintenanceEditorSheet>(d)->dateField(); },
         [](QDialog *d) { return as<MaintenanceEditorSheet>(d)->notesField(); }, "Squeaks"},
        {"New Vehicle",
         [](const Ground &t, QWidget *over) {
             return new VehicleFormSheet(t.ctx, t.settings, t.errors, nullptr, over);
         },
         [](QDialog *d) { return lineOf(as<VehicleFormSheet>(d)->makeField()); },
         [](QDialog *d) { return as<VehicleFormSheet>(d)->plateField(); }, "AB12 CDE"},
        {"Edit Vehicle",
         [](const Ground &t, QWidget *over) {
             return new VehicleFormSheet(t.ctx, t.settings, t.errors, t.vehicle, over);
         },
         [](QDialog *d) { return lineOf(as<VehicleFormSheet>(d)->makeField()); },
         [](QDialog *d) { return as<VehicleFormSheet>(d)->vinField(); }, "JM1ND", "Mazda MX-5"},
        {"New Fuel Entry",
         [](const Ground &t, QWidget *over) { return new FuelEntrySheet(t.ctx, t.settings, t.errors, t.vehicle, nullptr, over); },
         [](QDialog *d) { return as<FuelEntrySheet>(d)->dateField(); },
         [](QDialog *d) { return lineOf(as<FuelEntrySheet>(d)->stationField()); }, "Esso Henley"},
        {"New Compliance",
         [](const Ground &t, QWidget *over) {
             return new ComplianceFormView(t.ctx, t.center, t.errors, *t.vehicle, nullptr, QStringLiteral("GBP"),
                                           over);
         },
         [](QDialog *d) { return as<ComplianceFormView>(d)->providerField(); },
         [](QDialog *d) { return as<ComplianceFormView>(d)->referenceField(); }, "POL-1"},
        {"New Item",
         [](const Ground &t, QWidget *over) {
             return new InventoryFormView(t.ctx, t.errors, t.defaults, t.vehicle, nullptr, over);
         },
         [](QDialog *d) { return lineOf(as<InventoryFormView>(d)->nameField()); },
         [](QDialog *d) { return lineOf(as<InventoryFormView>(d)->nameField()); }, "Wiper blades"},
        {"Use Item",
         [](const Ground &t, QWidget *over) { return new InventoryUseView(t.ctx, t.errors, t.vehicle, t.item, over); },
         [](QDialog *d) { return named(d, "Date"); },
         [](QDialog *d) { return as<InventoryUseView>(d)->noteField(); }, "For the van"},
        {"New Shopping Item",
         [](const Ground &t, QWidget *over) {
             return new ShoppingListFormView(t.ctx, t.errors, t.defaults, t.vehicle, nullptr, over);
         },
         [](QDialog *d) { return as<ShoppingListFormView>(d)->nameField(); },
         [](QDialog *d) { return as<ShoppingListFormView>(d)->nameField(); }, "Bulbs"},
        {"New To-Do",
         [](const Ground &t, QWidget *over) {
             return new TodoFormView(t.ctx, t.errors, t.defaults, t.vehicle, nullptr, over);
         },
         [](QDialog *d) { return as<TodoFormView>(d)->titleField(); },
         [](QDialog *d) { return as<TodoFormView>(d)->titleField(); }, "Timing belt"},
        {"Log as Done",
         [](const Ground &t, QWidget *over) { return new TodoLogAsDoneView(t.ctx, t.errors, *t.vehicle, *t.plan, over); },
         [](QDialog *d) { return named(d, "Date"); },
         [](QDialog *d) { return as<TodoLogAsDoneView>(d)->workshopField(); }, "Kwik Fit"},
        {"Tyre Reading",
         [](const Ground &t, QWidget *over) {
             // The same form serves this case and the next. The component decides which field is
             // typed into: a number in the value field for the tyre, text in the bulb field for
             // the lamp.
             return new DiagnosticReadingForm(t.ctx, t.errors, t.vehicle, DiagnosticComponent::tireFrontLeft,
                                              nullptr, over);
         },
         [](QDialog *d) { return named(d, "Date"); },
         [](QDialog *d) { return as<DiagnosticReadingForm>(d)->valueField(); }, "1"},
        {"Lamp Check",
         [](const Ground &t, QWidget *over) {
             return new DiagnosticReadingForm(t.ctx, t.errors, t.vehicle, DiagnosticComponent::lampDippedBeamLeft,
                                              nullptr, over);
         },
         [](QDialog *d) { return named(d, "Date"); },
         [](QDialog *d) { return lineOf(as<DiagnosticReadingForm>(d)->bulbField()); }, "XQ9"},
        {"OBD Snapshot",
         [](const Ground &t, QWidget *over) { return new ObdSnapshotForm(t.ctx, t.errors, t.vehicle, over); },
         [](QDialog *d) { return as<ObdSnapshotForm>(d)->field(QStringLiteral("Endpoint")); },
         [](QDialog *d) { return as<ObdSnapshotForm>(d)->rawLogEditor(); }, "41 0C 0B B8"},
        {"OBD Snapshot Detail",
         [](const Ground &t, QWidget *over) {
             // Has neither a first field nor a text to type, so the focus test opens it without
             // checking the focus, and the headline and discard tests leave it out.
             return new ObdSessionDetail(t.session, over);
         },
         [](QDialog *) { return nullptr; }},
        {"New Garage",
         [](const Ground &, QWidget *over) {
             return new GarageDetailView(Garage(), true, [](const Garage &) {}, {}, over);
         },
         [](QDialog *d) { return as<GarageDetailView>(d)->nameField(); },
         [](QDialog *d) { return as<GarageDetailView>(d)->nameField(); }, "Smith Motors"},
        {"Settings",
         [](const Ground &t, QWidget *over) { return new SettingsView(t.settings, nullptr, nullptr, over); },
         [](QDialog *) { return nullptr; }},
        {"Job Picker",
         [](const Ground &, QWidget *over) {
             // The search field takes the focus but keeps nothing, so this case gives no text and
             // the discard test does not expect a question from it. The inventory picker below is
             // the same.
             return new JobPickerView(std::nullopt, {}, [](const QStringList &) {}, over);
         },
         [](QDialog *d) { return as<JobPickerView>(d)->searchField(); }},
        {"Inventory Picker",
         [](const Ground &t, QWidget *over) {
             return new InventoryPickerView({t.item}, [](InventoryItem *) {}, over);
         },
         [](QDialog *d) { return as<InventoryPickerView>(d)->searchField(); }},
        {"Attachment Preview",
         [](const Ground &, QWidget *over) { return new AttachmentPreviewSheet(imageBytes("PNG", QSize(1600, 1200)), over); },
         [](QDialog *) { return nullptr; }},
    };
    return cases;
}

// Returns once the sheet is on screen and laid out. It must stay a void function, since
// ASSERT_TRUE returns without a value. A failure there leaves this function only: the calling test
// goes on to its next line.
void openSheet(QWidget *sheet)
{
    // open() makes the dialog modal and returns at once, where exec() would block the test in its
    // own event loop. A window that is not a dialog is just shown.
    if (auto *dialog = qobject_cast<QDialog *>(sheet))
        dialog->open();
    else
        sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTest::qWait(20); // layout requests travel one parent per turn
}

// The sheet's rectangle on screen, its frame included.
QRect onScreen(const QWidget *w) { return w->frameGeometry(); }

// Walks up the parents and stops before the window itself. A field on a scrolling page is found by
// way of the page, the viewport and then the QScrollArea. A text editor is not a QScrollArea, so
// lying inside one does not count as being inside a scrolling page.
bool insideScrollArea(QWidget *w, const QWidget *window)
{
    for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<QScrollArea *>(p))
            return true;
    return false;
}

// Every control that can take the keyboard focus and is not inside a
// scrolling area is on screen, within the window: nothing is cut off out of
// reach.
void expectNothingCutOff(QWidget *window)
{
    // The part of the window that is really on the screen, in global coordinates. A control inside
    // the window but below the screen's edge therefore counts as cut off as well.
    const QRect visible =
        QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) & window->screen()->availableGeometry();
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // isVisible() says that a widget is shown, not that it can be seen, which is why the
        // rectangle is compared below. Popups and dialogs are found as children too, but they are
        // windows of their own and need not lie inside this one.
        if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus || w->window() != window
            || insideScrollArea(w, window))
            continue;
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        // EXPECT rather than ASSERT, so one run reports each control that is cut off. bottom() is
        // the last row covered: a control at y 440 with a height of 40 ends at 479, which still
        // fits a screen whose rows are 0 to 479.
        EXPECT_TRUE(visible.contains(r)) << w->metaObject()->className() << " \""
                                         << w->property("text").toString().toStdString() << "\" at "
                                         << r.y() << ".." << r.bottom() << " of " << visible.y() << ".."
                                         << visible.bottom();
    }
}

TEST_F(SheetsTest, EverySheetFitsTheSmallScreenAndKeepsItsButtonsInView)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Stops the test early, because on a larger screen the checks below would pass without proving
    // anything. 1280 / 1.5 is 853.3 and 720 / 1.5 is 480. The available area must be the whole
    // screen, so a task bar that takes space fails here too.
    ASSERT_EQ(screen.size(), QSize(853, 480)) << "run on a 1280x720 screen at 1.5x (CTest sets it)";

    // Gives the sheets and the two windows that are not in sheetCases() one signature, so that the
    // loop below can treat them alike.
    struct Window {
        const char *name;
        std::function<QWidget *()> make;
    };
    std::vector<Window> windows;
    // Capturing `c` by reference is sound because it refers to an element of the static vector,
    // not to a copy local to the loop. The sheet itself is made later, when its turn comes.
    for (const SheetCase &c : sheetCases())
        windows.push_back({c.name, [this, &c] { return c.make(ground(), backdrop.get()); }});
    windows.push_back({"Garages", [this] { return new GaragesWindow(*settings); }});
    // This window comes from the shared controller: show() has to be called first, and window()
    // then hands it out.
    windows.push_back({"Export Vehicle Report", [this] {
                           VehicleReportWindowController::shared().show(container.get());
                           return VehicleReportWindowController::shared().window();
                       }});

    for (const Window &c : windows) {
        SCOPED_TRACE(c.name);
        QWidget *sheet = c.make();
        openSheet(sheet);
        // Measured with the window frame, as the title bar takes room on the screen too. The
        // attachment preview has to pass although its picture, at 1600×1200, is larger than the
        // screen.
        EXPECT_TRUE(screen.contains(onScreen(sheet)))
            << onScreen(sheet).y() << ".." << onScreen(sheet).bottom() << " on a screen to " << screen.bottom();
        expectNothingCutOff(sheet);
        // The window manager may make it as small as the screen, and smaller.
        const QSize least = sheet->minimumSize().expandedTo(sheet->minimumSizeHint());
        // `least` takes the larger of the set minimum and the layout's own in each direction:
        // 400×0 and 320×300 give 400×300. Looking at one of them alone could miss a sheet that
        // cannot be made small enough.
        EXPECT_LE(least.height(), screen.height());
        EXPECT_LE(least.width(), screen.width());
        // Bounded by the screen so that the second check still runs at a sensible size when one of
        // the two expectations above has failed.
        sheet->resize(least.boundedTo(screen.size()));
        QTest::qWait(20);
        expectNothingCutOff(sheet);
        // The report window was handed out by the shared controller, so it is dismissed through
        // it. The others were made with new in this loop and are deleted before the next one
        // opens.
        if (QString::fromLatin1(c.name) == QStringLiteral("Export Vehicle Report"))
            VehicleReportWindowController::shared().dismiss();
        else
            delete sheet;
    }
}

TEST_F(SheetsTest, TheFirstFieldHasTheFocusWhenASheetOpens)
{
    for (const SheetCase &c : sheetCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> sheet(c.make(ground(), backdrop.get()));
        openSheet(sheet.get());
        QWidget *first = c.firstField(sheet.get());
        if (!first)
            continue;
        // Being exposed is not enough here: QApplication::focusWidget() is null as long as no
        // window of the program is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        QWidget *focus = QApplication::focusWidget();
        EXPECT_EQ(focus, first) << (focus ? focus->metaObject()->className() : "no focus") << " "
                                << (focus ? focus->accessibleName().toStdString() : std::string());
    }
}

// Every editor sheet names itself inside, above its sections, not only in
// the window's title bar.
TEST_F(SheetsTest, EveryEditorSheetShowsItsHeadlineInside)
{
    for (const SheetCase &c : sheetCases()) {
        if (!c.typed)
            continue;
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> sheet(c.make(ground(), backdrop.get()));
        openSheet(sheet.get());
        // The window's title is the headline unless the case gives another, as Edit Vehicle does
        // with "Mazda MX-5".
        const QString headline = c.headline ? QString::fromUtf8(c.headline) : sheet->windowTitle();
        ASSERT_FALSE(headline.isEmpty());
        QLabel *shown = nullptr;
        for (QLabel *label : sheet->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == headline)
                shown = label;
        ASSERT_NE(shown, nullptr) << headline.toStdString();
        // The label's position is mapped through its parents into the sheet's coordinates. In a
        // sheet 440 high its top must lie above y 110, which tells a headline from the same words
        // further down.
        EXPECT_LT(shown->mapTo(sheet.get(), QPoint(0, 0)).y(), sheet->height() / 4);
    }
}

// ---------------------------------------------------------------------------
// The main window

TEST_F(SheetsTest, TheDiagnosticsTabScrollsDownRatherThanOffTheSide)
{
    // The main window is the one under test here, so the backdrop that fills the screen makes way
    // for it.
    backdrop.reset();
    AppState state(*defaults);
    // Set before the main window is made, so that it opens on this vehicle and this tab.
    state.setSelectedVehicleID(vehicle->id());
    state.setSelectedTab(DetailTab::diagnostics);
    MainWindow main(state, *settings, errors, nullptr);
    main.showContent(*container, mainWindowPages());
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto *tab = main.findChild<DiagnosticsView *>();
    ASSERT_NE(tab, nullptr);
    // Both sizes are read before the loop starts, so the resize in the first round does not change
    // what the second uses.
    for (const QSize size : {main.size(), main.minimumSize()}) {
        main.resize(size);
        for (DiagnosticsMode mode : allDiagnosticsModes()) {
            SCOPED_TRACE(rawValue(mode).toStdString() + " at " + std::to_string(size.width()));
            ASSERT_TRUE(click(tab->modeButton(mode)));
            QTest::qWait(20);
            // Looked up again after each change of mode, so the checks never use a pointer from
            // the page shown before.
            auto *scroll = tab->findChild<QScrollArea *>();
            ASSERT_NE(scroll, nullptr);
            // A maximum of 0 means that there is no room to scroll sideways, so nothing lies
            // beyond the right edge.
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "cut off at the side";
            EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
            // Every panel of the mode lies within the page's width.
            for (QWidget *w : scroll->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (!w->isVisible())
                    continue;
                for (QWidget *panel : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                    if (panel->isVisible()) {
                        // Maps the panel's right edge into the page: a panel at x 16 with a width
                        // of 600 gives 616, which must not exceed the viewport's width. Only two
                        // levels of children are looked at, the page's direct children and theirs.
                        EXPECT_LE(panel->mapTo(scroll->widget(), QPoint(panel->width(), 0)).x(),
                                  scroll->viewport()->width())
                            << panel->metaObject()->className();
                    }
                }
            }
        }
    }
}

// The main window opens where it was when it last closed, with the sidebar
// as wide as it was, when that place is on a current screen; elsewhere it
// takes its usual place.
TEST_F(SheetsTest, TheMainWindowComesBackWhereItWasWhereThatIsOnScreen)
{
    backdrop.reset();
    AppState state(*defaults);
    // Stands for one start of the program. The launches share the state and the defaults, which is
    // how a later one can learn what an earlier one left. It uses EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    const auto launch = [&] {
        auto main = std::make_unique<MainWindow>(state, *settings, errors, nullptr);
        main->showContent(*container, mainWindowPages());
        main->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        QTest::qWait(20);
        return main;
    };
    auto main = launch();
    // Taken at the first launch, before this test has closed a main window, and compared again at
    // the very end.
    const QRect usual = main->frameGeometry();
    const int usualSidebar = main->contentView()->sidebarWidth();

    // Made smaller, moved a little and the sidebar dragged narrower, then
    // closed by the window manager.
    main->resize(main->minimumSize());
    main->move(QPoint(6, 12));
    QTest::qWait(20);
    QSplitterHandle *handle = nullptr; // the one between the sidebar and the detail
    // A splitter also has a handle for its first widget, which stays hidden, so the handle that
    // can be dragged has to be picked by its visibility.
    for (QSplitterHandle *h : main->findChildren<QSplitterHandle *>())
        if (h->isVisible())
            handle = h;
    ASSERT_NE(handle, nullptr);
    QWindow *window = main->windowHandle();
    const QPoint grip = handle->mapTo(main.get(), QPoint(handle->width() / 2, handle->height() / 2));
    // The events go to the window, which passes them on to the handle as it would for a real
    // mouse. The pointer moves left by 10, 20 and 30 pixels and is released at 30.
    QTest::mousePress(window, Qt::LeftButton, {}, grip);
    for (int step = 10; step <= 30; step += 10)
        QTest::mouseMove(window, grip - QPoint(step, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, grip - QPoint(30, 0));
    const int sidebar = main->contentView()->sidebarWidth();
    // Without a real change the comparison after the next launch would prove nothing. It asks only
    // for less, not for exactly 30 less, since the splitter has the last word on the width.
    ASSERT_LT(sidebar, usualSidebar);
    const QRect left = main->frameGeometry();
    // Closing goes through the window handle because deleting the object sends no close event. The
    // frame and the sidebar width are read before this, while the window is still shown.
    main->windowHandle()->close();
    main.reset();

    main = launch();
    EXPECT_EQ(main->frameGeometry(), left);
    EXPECT_EQ(main->contentView()->sidebarWidth(), sidebar);
    main.reset();

    // A place on a screen that is no longer there is not used.
    WindowPlacement elsewhere{QRect(left.topLeft() + QPoint(2000, 0), left.size()), left.size(), false, sidebar};
    // Replaces the placement with one 2000 pixels further right, well past a screen 853 wide. It
    // must have been stored, or the launch below would test something else.
    ASSERT_TRUE(elsewhere.store(*defaults));
    main = launch();
    EXPECT_EQ(main->frameGeometry(), usual);
    EXPECT_EQ(main->contentView()->sidebarWidth(), usualSidebar);
}

// ---------------------------------------------------------------------------
// Escape, Cancel and closing the window

// Clicks into `field` through its window, as the mouse does (a click beside
// an open popup closes the popup first), scrolled into view beforehand.
void clickInto(QWidget *field)
{
    // Scrolls each scrolling area around the field, from the innermost outwards. This has to come
    // before the click position is worked out, as scrolling moves the field.
    for (QWidget *p = field->parentWidget(); p; p = p->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(p))
            scroll->ensureWidgetVisible(field);
    QWidget *target = field;
    // A text editor receives its mouse events on the viewport, so the click is aimed at the middle
    // of that.
    if (auto *text = qobject_cast<QAbstractScrollArea *>(field))
        target = text->viewport();
    const QPoint at = target->mapTo(target->window(), QPoint(target->width() / 2, target->height() / 2));
    // A first click may do no more than close a popup left open by the previous field; the second
    // then reaches the field. The loop ends as soon as the focus is on the field or on a widget
    // inside it, so a combo field can be passed as well as its line edit.
    for (int attempt = 0; attempt < 2 && !field->isAncestorOf(QApplication::focusWidget())
                          && QApplication::focusWidget() != field;
         ++attempt) {
        QTest::mouseClick(target->window()->windowHandle(), Qt::LeftButton, {}, at);
        QTest::qWait(10);
    }
}

// Types `text` key by key into the window with the focus, as the keyboard
// does (a key goes to an open popup first), letting the event loop turn
// `pauseMs` between keys.
void typeKeys(QWidget *field, const QString &text, int pauseMs = 5)
{
    // `field` only tells which window gets the keys. Where they end up depends on the focus, so
    // clickInto() has to come first.
    QWindow *window = field->window()->windowHandle();
    for (QChar ch : text) {
        // Takes Latin-1 characters only: toLatin1() turns others into 0, and the letter would be
        // lost.
        QTest::keyClick(window, ch.toLatin1());
        QTest::qWait(pauseMs);
    }
}

void pressKey(QWidget *w, Qt::Key key)
{
    QTest::keyClick(w->window()->windowHandle(), key);
    QTest::qWait(10);
}

// Waits up to 500 ms for a message box to become the active modal window, and returns null if none
// does. Callers have to check the result before they use it.
QMessageBox *openQuestion()
{
    (void)QTest::qWaitFor([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr; }, 500);
    return qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
}

// Compares the text after shownText(), as a button's raw text may hold an ampersand for its
// shortcut key. Hidden buttons are passed over, and null is returned when none matches.
QAbstractButton *buttonTitled(QWidget *parent, const QString &text)
{
    for (QAbstractButton *b : parent->findChildren<QAbstractButton *>())
        if (dulvo::test::shownText(b->text()) == text && b->isVisible())
            return b;
    return nullptr;
}

// The three classes have no common way to read their text, so each is tried in turn. Another kind
// of widget gives an empty string, which makes the check on the typed text fail instead of passing
// unnoticed.
QString textOf(QWidget *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        return line->text();
    if (auto *text = qobject_cast<QTextEdit *>(field))
        return text->toPlainText();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        return plain->toPlainText();
    return QString();
}

TEST_F(SheetsTest, ASheetWithChangesAsksBeforeItIsThrownAway)
{
    for (const SheetCase &c : sheetCases()) {
        if (!c.typed)
            continue;
        SCOPED_TRACE(c.name);

        // Without changes, Escape closes at once.
        {
            // The inner block deletes this untouched sheet before the second one opens, so the two
            // never compete for the focus or for the modal window.
            std::unique_ptr<QDialog> sheet(c.make(ground(), backdrop.get()));
            openSheet(sheet.get());
            pressKey(sheet.get(), Qt::Key_Escape);
            EXPECT_FALSE(sheet->isVisible());
            EXPECT_EQ(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()), nullptr);
        }

        std::unique_ptr<QDialog> sheet(c.make(ground(), backdrop.get()));
        openSheet(sheet.get());
        QWidget *field = c.editField(sheet.get());
        clickInto(field);
        typeKeys(field, QString::fromUtf8(c.typed));
        const QString typed = textOf(field);
        // Asks whether the text is contained, not equal, because a field may already hold
        // something when the sheet opens. The whole text is kept in `typed`, to be compared once
        // the question has been answered.
        ASSERT_TRUE(typed.contains(QString::fromUtf8(c.typed))) << typed.toStdString();

        // Escape asks; Return answers with the default, Keep Editing.
        pressKey(sheet.get(), Qt::Key_Escape);
        // Guarded, because the box may be deleted when it closes. The waits below take both a
        // deleted and a hidden box as closed.
        QPointer<QMessageBox> question = openQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), QStringLiteral("Discard changes?"));
        ASSERT_NE(question->defaultButton(), nullptr);
        EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Keep Editing"));
        ASSERT_NE(buttonTitled(question, QStringLiteral("Discard")), nullptr);
        pressKey(question, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !question || !question->isVisible(); }, 500));
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(textOf(field), typed);

        // The window's close button asks too (the platform's close request,
        // as the window manager sends it); Escape keeps editing.
        sheet->windowHandle()->close();
        question = openQuestion();
        ASSERT_NE(question, nullptr);
        pressKey(question, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !question || !question->isVisible(); }, 500));
        EXPECT_TRUE(sheet->isVisible());

        // Cancel asks; Discard closes the sheet.
        QAbstractButton *cancel = buttonTitled(sheet.get(), QStringLiteral("Cancel"));
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        question = openQuestion();
        ASSERT_NE(question, nullptr);
        QTest::mouseClick(buttonTitled(question, QStringLiteral("Discard")), Qt::LeftButton);
        // This sheet is not set to be deleted on closing, so its result can still be read once it
        // is hidden.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }, 500));
        EXPECT_EQ(sheet->result(), QDialog::Rejected);
    }
}

TEST_F(SheetsTest, DiscardedMaintenanceEntryStoresNothing)
{
    const int before = rowCount("MaintenanceEvent");
    auto *sheet = new MaintenanceEditorSheet(ctx(), *settings, errors, vehicle, nullptr, backdrop.get());
    // Makes closing delete the sheet, so the row count at the end is taken after its destructor
    // has run too. `alive` turns null at that moment.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QDialog> alive(sheet);
    openSheet(sheet);
    // Picking jobs has to count as a change by itself: no key is typed into the sheet, yet Escape
    // must bring up the question.
    ASSERT_TRUE(pickJobs(buttonShowing(sheet, QStringLiteral("Add jobs from catalog")),
                         {QStringLiteral("Oil change"), QStringLiteral("Oil filter replacement"),
                          QStringLiteral("Air filter replacement"), QStringLiteral("Brake fluid flush")}));
    pressKey(sheet, Qt::Key_Escape);
    QMessageBox *question = openQuestion();
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(buttonTitled(question, QStringLiteral("Discard")), Qt::LeftButton);
    // The deletion follows in a later turn of the event loop, so it is waited for before the rows
    // are counted again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }, 500));
    EXPECT_EQ(rowCount("MaintenanceEvent"), before);
}

// ---------------------------------------------------------------------------
// Fields with suggestions keep what is typed

// Types into a suggestion field at a typing pace: the list opens while the
// text matches a suggestion and closes once it no longer does.
void typeWithSuggestions(QWidget *field, const QString &text)
{
    clickInto(field);
    // 40 ms between keys instead of the usual 5 gives the list time to open and close while the
    // text is still being typed.
    typeKeys(field, text, 40);
}

TEST_F(SheetsTest, FieldsWithSuggestionsKeepEveryTypedLetterUpToTheSavedRecord)
{
    // Suggestions the store offers, each the start of what is typed below.
    auto *fill = Build::fuel(*vehicle);
    // What is typed follows a suggestion for a while and then leaves it. "Shell Caversham" shares
    // "Shell " with this one, "Super Plus" shares "Super ", "Bosma" shares "Bos" and "F026407209"
    // shares "F02640". "Halfords Autocentre" goes on past a complete suggestion. A field that put
    // the suggestion in place of the typed text would show up in the saved record.
    fill->setStation(QStringLiteral("Shell Reading"));
    fill->setFuelGrade(QStringLiteral("Super Unleaded"));
    item->setBrand(QStringLiteral("Bosch"));
    item->setPartNumber(QStringLiteral("F026400"));
    item->setSupplier(QStringLiteral("Halfords"));
    ctx().save();

    const struct Case {
        const char *name;
        std::function<QDialog *()> make;
        // Fields in the order they are filled, and what is typed into each.
        std::function<std::vector<std::pair<QWidget *, QString>>(QDialog *)> fields;
        // What the store holds afterwards in the fields with suggestions.
        std::function<QStringList()> saved;
        // In the order in which `saved` lists the values, as the two lists are compared as a
        // whole.
        QStringList expected;
    } cases[] = {
        {"New Vehicle",
         [&] { return new VehicleFormSheet(ctx(), *settings, errors, nullptr, backdrop.get()); },
         [](QDialog *d) -> std::vector<std::pair<QWidget *, QString>> {
             auto *s = as<VehicleFormSheet>(d);
             return {{lineOf(s->makeField()), QStringLiteral("Volkswagen")},
                     {lineOf(s->modelField()), QStringLiteral("Golf Estate")},
                     {lineOf(s->colourField()), QStringLiteral("Magnetic Grey")}};
         },
         [&] {
             // The fixture's own vehicle is skipped, which leaves the one the sheet saved. If
             // there is none, the empty list fails the comparison. The two cases below find their
             // record in the same way.
             for (Vehicle *v : ctx().fetch<Vehicle>())
                 if (v != vehicle)
                     return QStringList{v->make(), v->model(), v->colour()};
             return QStringList();
         },
         {"Volkswagen", "Golf Estate", "Magnetic Grey"}},
        {"New Fuel Entry",
         [&] { return new FuelEntrySheet(ctx(), *settings, errors, vehicle, nullptr, backdrop.get()); },
         [](QDialog *d) -> std::vector<std::pair<QWidget *, QString>> {
             auto *s = as<FuelEntrySheet>(d);
             // The two numbers are filled in but not compared afterwards: `saved` returns only the
             // fields with suggestions.
             return {{s->litersField(), QStringLiteral("40")},
                     {s->costField(), QStringLiteral("60")},
                     {lineOf(s->fuelGradeField()), QStringLiteral("Super Plus")},
                     {lineOf(s->stationField()), QStringLiteral("Shell Caversham")}};
         },
         [&] {
             for (FuelEntry *f : vehicle->fuelEntries())
                 if (f != fill)
                     return QStringList{f->fuelGrade(), f->station()};
             return QStringList();
         },
         {"Super Plus", "Shell Caversham"}},
        {"New Item",
         [&] { return new InventoryFormView(ctx(), errors, *defaults, vehicle, nullptr, backdrop.get()); },
         [](QDialog *d) -> std::vector<std::pair<QWidget *, QString>> {
             return {{named(d, "Name"), QStringLiteral("Oil filter")},
                     {named(d, "Brand"), QStringLiteral("Bosma")},
                     {named(d, "Part number"), QStringLiteral("F026407209")},
                     {named(d, "Supplier"), QStringLiteral("Halfords Autocentre")}};
         },
         [&] {
             for (InventoryItem *i : vehicle->inventoryItems())
                 if (i != item)
                     return QStringList{i->name(), i->brand(), i->partNumber(), i->supplier()};
             return QStringList();
         },
         {"Oil filter", "Bosma", "F026407209", "Halfords Autocentre"}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With deletion on closing, the guarded pointer turning null shows that the sheet accepted
        // the entry and closed. A sheet that stays open runs into the 1000 ms limit below.
        QPointer<QDialog> sheet = c.make();
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        openSheet(sheet);
        for (const auto &[field, text] : c.fields(sheet)) {
            ASSERT_NE(field, nullptr);
            typeWithSuggestions(field, text);
        }
        QAbstractButton *save = buttonTitled(sheet, QStringLiteral("Save"));
        ASSERT_NE(save, nullptr);
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 1000)) << "the sheet did not save";
        // Read after the sheet is gone, so the values come from the saved record and not from the
        // fields.
        EXPECT_EQ(c.saved(), c.expected);
    }
}

} // namespace
