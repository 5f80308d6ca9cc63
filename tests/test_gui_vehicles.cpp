// The vehicle screens: sidebar list (delete with confirmation, cancel and a
// failed save), detail screen (section order, add button, New Record), the
// banner and overview texts, and the vehicle form (add, edit, failed save).

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/AppState.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Vehicles/VehicleDeletionStore.h"
#include "Views/Components/Fields/AttachmentPicker.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Vehicles/PhotoLoader.h"
#include "Views/Vehicles/VehicleBanner.h"
#include "Views/Vehicles/VehicleDetailView.h"
#include "Views/Vehicles/VehicleFormSheet.h"
#include "Views/Vehicles/VehicleFormViewModel.h"
#include "Views/Vehicles/VehicleListView.h"
#include "Views/Vehicles/VehicleOverviewTab.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"
#include "support/WindowKeys.h"

#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>

using namespace dulvo;

namespace {

// Drives the vehicle screens against a real SQLite store and real preference files in a temporary
// directory made for each test. A test puts records in through `ctx()`, builds a view over the
// same context, settings, state and error reporter, then works it by mouse and keys. It checks
// three places that must agree: the objects in memory, what the view shows, and often a second
// container opened on the same file. To make a save fail, `refuse()` blocks one kind of write
// until `refusal` is reset.
class VehiclesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with paths
        // that point nowhere.
        ASSERT_TRUE(dir.isValid());
        // Two files are kept apart: `defaults.json` stands behind the standard path, while
        // `prefs.json` backs the store that the settings, the state and the checks on deleted ids
        // share.
        DefaultsStore::setStandardPath(dir.filePath(QStringLiteral("defaults.json")));
        defaults = std::make_unique<DefaultsStore>(dir.filePath(QStringLiteral("prefs.json")));
        settings = std::make_unique<AppSettings>(*defaults);
        state = std::make_unique<AppState>(*defaults);
        container = ModelContainer::open(dir.filePath(QStringLiteral("dulvo.sqlite")));
        // The expected texts depend on this locale and zone: "1,234,567 mi", "5 Jan 2024" and
        // "€12,500.00" are written the British way. Without them the results would follow the
        // machine the tests run on.
        Clock::setLocale(QLocale(QStringLiteral("en_GB")));
        Clock::setTimeZone(QTimeZone("Europe/London"));
    }

    // The clock is set through static calls, so what a test sets would otherwise reach the next
    // one. The edit test moves the time three days ahead and leaves putting it back to this.
    void TearDown() override { Clock::reset(); }

    // Looked up on each call because `reopen()` replaces the container. A reference to the
    // context, or a record taken from it, must not be kept across `reopen()`.
    ModelContext &ctx() { return container->mainContext(); }

    // Creates a vehicle and saves it at once, so a later change by the test needs its own
    // `save()`. The fixed values show up in expected texts: year 2019, manual, petrol, GBP and a
    // price of zero. Trim, VIN, plate and engine size stay empty or zero, which is why captions
    // and overview rows leave them out until a test sets them.
    Vehicle *addVehicle(const QString &make, const QString &model, const QDate &purchased,
                        qint64 mileage = 45200, MileageUnit unit = MileageUnit::miles)
    {
        auto *v = ctx().create<Vehicle>(make, model, QString(), 2019, QString(), 0, QString(),
                                        QString(), Transmission::manual, QString(),
                                        FuelType::petrol, mileage, unit,
                                        QDateTime(purchased, QTime(10, 0)), 0, Decimal(0),
                                        QStringLiteral("GBP"));
        ctx().save();
        return v;
    }

    // Writes straight to the file's tables, past the checks and the objects of the context.
    // Records already loaded do not learn of it, so the callers go on with `reopen()` and fetch
    // again. A failed statement ends this helper and marks the test failed, but the test itself
    // runs on.
    void exec(const char *sql)
    {
        char *message = nullptr;
        ASSERT_EQ(sqlite3_exec(container->nativeHandle(), sql, nullptr, nullptr, &message),
                  SQLITE_OK)
            << (message ? message : "");
    }

    // Closes the store and opens it again, as a restart does.
    void reopen()
    {
        // The old container is closed before the new one is opened. Assigning alone would open the
        // second while the first still held the file, which is not what a restart does.
        container.reset();
        container = ModelContainer::open(dir.filePath(QStringLiteral("dulvo.sqlite")));
    }

    // Makes every write of `verb` (INSERT, UPDATE, DELETE) on the vehicle table fail.
    void refuse(const char *verb) { refusal.emplace(*container, "Vehicle", verb); }

    // Members are destroyed in reverse order, so the directory, declared first, is removed last,
    // after the store and the preferences that live in it. Likewise the settings and the state go
    // before the `defaults` they were built on.
    QTemporaryDir dir;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AppState> state;
    ErrorReporter errors;
    std::unique_ptr<ModelContainer> container;
    std::optional<test::WriteFailure> refusal; // gone before the store closes
};

// Handles the events that are pending now and returns. It does not wait for work on another
// thread: tests that depend on a photo being decoded or a large deletion use `QTest::qWaitFor`
// instead.
void settle() { QCoreApplication::processEvents(); }

// Opens the form of `car` as the user does: Edit… in its row's menu.
VehicleFormSheet *editThroughRowMenu(VehicleListView &list, Vehicle *car)
{
    // Shown first, because the menu is opened at the centre of the row's rectangle, which needs a
    // view that has been laid out.
    list.show();
    // The position in `vehicles()` serves as the model's row. A car that is not in the list gives
    // -1, hence an invalid index, and the function returns null without opening a menu.
    const QModelIndex row = list.listView()->model()->index(int(list.vehicles().indexOf(car)), 0);
    if (!row.isValid()
        || !test::chooseFromContextMenu(list.listView()->viewport(), list.listView()->visualRect(row).center(),
                                        QString::fromUtf8("Edit…")))
        return nullptr;
    // Stays null if no sheet appears within five seconds, so callers must assert on the result.
    VehicleFormSheet *open = nullptr;
    (void)QTest::qWaitFor([&] {
        // A sheet closed earlier may still be a child of the list, as when a test cancels one form
        // and opens another. Checking visibility keeps such a sheet from being taken for the new
        // one.
        for (VehicleFormSheet *sheet : list.findChildren<VehicleFormSheet *>())
            if (sheet->isVisible())
                open = sheet;
        return open != nullptr;
    }, 5000);
    return open;
}

// A stand-in for the sections that other parts of the application fill.
class RecordingPage : public VehicleTabPage {
public:
    // Records the last vehicle handed over, null included. The tests use this to tell that a page
    // out of sight has let go of the vehicle.
    void setVehicle(Vehicle *v) override { vehicle = v; }
    void openAddForm() override { ++addForms; }
    Vehicle *vehicle = nullptr;
    int addForms = 0;
};

// ---------------------------------------------------------------- list

TEST_F(VehiclesTest, ListShowsNewestPurchaseFirstWithTheVehiclesOwnUnit)
{
    // The list is built over an empty store and the vehicles are added afterwards, so the rows
    // below also show that it follows changes in the context.
    VehicleListView list(ctx(), *settings, *state, errors);
    EXPECT_TRUE(list.isShowingEmptyState());

    // The older purchase is added first. Listing by order of creation would put the Ford on top,
    // so finding the BMW in row 0 proves the sort by purchase date.
    addVehicle(QStringLiteral("Ford"), QStringLiteral("Focus"), QDate(2019, 3, 1), 45000,
               MileageUnit::kilometers);
    addVehicle(QStringLiteral("BMW"), QStringLiteral("320d"), QDate(2022, 6, 1), 1234567);
    settle();

    ASSERT_FALSE(list.isShowingEmptyState());
    ASSERT_EQ(list.listView()->model()->rowCount(), 2);
    auto row = [&](int i, int role) { return list.listView()->model()->index(i, 0).data(role).toString(); };
    EXPECT_EQ(row(0, VehicleListView::TitleRole), QStringLiteral("BMW 320d"));
    EXPECT_EQ(row(0, VehicleListView::CaptionRole), QStringLiteral("2019 \u00B7 1,234,567 mi"));
    EXPECT_EQ(row(1, VehicleListView::CaptionRole), QStringLiteral("2019 \u00B7 45,000 km"));

    // Choosing a row selects its vehicle; a selection made elsewhere shows here.
    list.show();
    QListView *view = list.listView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(1, 0)).center());
    EXPECT_EQ(state->selectedVehicleID(), list.vehicles()[1]->id());
    // The other direction: the state is changed without touching the view, and the view's current
    // row and selection must both move to row 0.
    state->setSelectedVehicleID(list.vehicles()[0]->id());
    EXPECT_EQ(view->currentIndex().row(), 0);
    EXPECT_TRUE(view->selectionModel()->isRowSelected(0));
}

// A make of millions of characters (a store written before texts were
// bounded) costs the sidebar and the banner what a short one does: each
// lays out no more than its width can show.
TEST_F(VehiclesTest, RowAndBannerPaintInTimeBoundedByTheirWidth)
{
    // A make far past its bound, as a store written before every save was
    // checked may hold.
    const QString huge(5000000, QChar(u'M'));
    addVehicle(QStringLiteral("M"), QStringLiteral("X"), QDate(2020, 1, 1));
    // `zeroblob(2500000)` is 2,500,000 zero bytes, which `hex` spells as 5,000,000 characters "0".
    // Replacing each with "M" gives the same text as `huge` without putting millions of characters
    // in the statement.
    exec("UPDATE Vehicle SET manufacturer = replace(hex(zeroblob(2500000)), '0', 'M')");
    reopen();
    Vehicle *car = ctx().fetch<Vehicle>().front();
    ASSERT_EQ(car->make(), huge);
    VehicleListView list(ctx(), *settings, *state, errors);
    list.resize(260, 400);
    VehicleBanner banner(ctx());
    banner.resize(600, 120);
    banner.setVehicle(car);
    // Pending updates are handled before the clock starts, so the time measured covers the
    // painting and the size hint alone.
    settle();
    ASSERT_EQ(list.listView()->model()->rowCount(), 1);
    // The title is still the whole text: 5,000,000 characters of make, one space and the model "X"
    // make 5,000,002. What is bounded is the layout, not the text held.
    ASSERT_EQ(banner.titleText().size(), huge.size() + 2);

    QElapsedTimer clock;
    clock.start();
    QImage image(600, 400, QImage::Format_ARGB32);
    list.listView()->viewport()->render(&image);
    banner.render(&image);
    (void)banner.sizeHint();
    EXPECT_LT(clock.elapsed(), 1000); // laying out the whole make takes seconds
}

// The answers and results tried on one dialog. With `saveFails` the user does choose Delete, but
// the database refuses the write, so the outcome must match that of a cancel except for the error
// reported.
enum class DeleteOutcome { confirmed, cancelled, saveFails };

class VehicleDeleteTest : public VehiclesTest,
                          public ::testing::WithParamInterface<DeleteOutcome> {};

TEST_P(VehicleDeleteTest, DeleteFromTheContextMenuAsksFirst)
{
    const DeleteOutcome outcome = GetParam();
    Vehicle *keep = addVehicle(QStringLiteral("BMW"), QStringLiteral("320d"), QDate(2018, 1, 1));
    // The tags are part of the model's name. If the question were shown as rich text they would
    // vanish into italics, and the comparison with the shown texts would fail.
    Vehicle *car = addVehicle(QStringLiteral("Ford"), QStringLiteral("<i>Focus</i>"), QDate(2020, 1, 1));
    // A record owned by the car, to show that it shares the car's fate: gone with a saved
    // deletion, still attached after a cancelled or failed one.
    auto *fuel = ctx().create<FuelEntry>(Clock::now(), 100, 40.0, Decimal(60),
                                         QStringLiteral("GBP"), true);
    car->appendFuelEntry(fuel);
    ctx().save();
    const QUuid id = car->id();
    state->setSelectedVehicleID(id);

    VehicleListView list(ctx(), *settings, *state, errors);
    list.show();
    if (outcome == DeleteOutcome::saveFails)
        refuse("DELETE");

    // Asked from the car's row menu.
    const QModelIndex row = list.listView()->model()->index(int(list.vehicles().indexOf(car)), 0);
    ASSERT_TRUE(row.isValid());
    ASSERT_TRUE(test::chooseFromContextMenu(list.listView()->viewport(),
                                            list.listView()->visualRect(row).center(), QStringLiteral("Delete")));
    QMessageBox *box = test::waitForQuestion();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Delete vehicle?"));
    // Names from records are never markup.
    EXPECT_EQ(test::shownTexts(box),
              (QStringList{QStringLiteral("Delete vehicle?"),
                           QStringLiteral("Permanently delete Ford <i>Focus</i>? All maintenance, fuel and parts "
                                          "records will be removed.")}));
    ASSERT_TRUE(test::answer(box, outcome == DeleteOutcome::cancelled ? QStringLiteral("Cancel")
                                                                      : QStringLiteral("Delete")));
    settle();

    const bool deleted = outcome == DeleteOutcome::confirmed;
    // Both pointers are read after the deletion. The test relies on a deleted record staying
    // readable for as long as its context lives.
    EXPECT_EQ(car->isDeleted(), deleted);
    EXPECT_EQ(fuel->isDeleted(), deleted);
    EXPECT_FALSE(keep->isDeleted());
    EXPECT_EQ(list.vehicles().size(), deleted ? 1 : 2);
    // Only a saved delete is remembered, and only then does the selection go.
    EXPECT_EQ(VehicleDeletionStore::ids(*defaults).contains(id), deleted);
    EXPECT_EQ(state->selectedVehicleID().has_value(), !deleted);
    // A failed save must undo the deletion in memory as well: the car is back in the list, still
    // selected, and owns its fuel entry again.
    if (outcome == DeleteOutcome::saveFails) {
        ASSERT_TRUE(errors.current().has_value());
        EXPECT_EQ(errors.current()->action, QStringLiteral("delete vehicle"));
        EXPECT_EQ(car->fuelEntries().size(), 1u);
    } else {
        EXPECT_FALSE(errors.hasReport());
    }

    // What the file holds agrees.
    refusal.reset();
    // A second container on the same path reads what was written, not the first one's objects. Two
    // vehicles and one fuel entry were saved, so a confirmed deletion leaves 1 and 0, and the
    // other outcomes leave 2 and 1.
    auto reopened = ModelContainer::open(container->path());
    EXPECT_EQ(reopened->mainContext().fetchCount<Vehicle>(), deleted ? 1 : 2);
    EXPECT_EQ(reopened->mainContext().fetchCount<FuelEntry>(), deleted ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, VehicleDeleteTest,
                         ::testing::Values(DeleteOutcome::confirmed, DeleteOutcome::cancelled,
                                           DeleteOutcome::saveFails));

// A vehicle that owns many records is deleted off the window's thread: the
// list lets go of it once the deletion is kept, and nothing of it stays.
TEST_F(VehiclesTest, AVehicleWithManyRecordsIsDeletedFromTheMenuAndLeavesTheWindowWhole)
{
    Vehicle *keep = addVehicle(QStringLiteral("BMW"), QStringLiteral("320d"), QDate(2018, 1, 1));
    // The vehicle that stays has one fuel entry of its own. The final count of 1 out of 3,001 then
    // proves that the deletion took the car's entries and no others.
    keep->appendFuelEntry(ctx().create<FuelEntry>(Clock::now(), 100, 40.0, Decimal(60), QStringLiteral("GBP"), true));
    Vehicle *car = addVehicle(QStringLiteral("Ford"), QStringLiteral("Focus"), QDate(2020, 1, 1));
    for (int i = 0; i < 3000; ++i)
        car->appendFuelEntry(ctx().create<FuelEntry>(Clock::now().addDays(-i), 40000 - i, 40.0, Decimal(60),
                                                     QStringLiteral("GBP"), true));
    ctx().save();
    // Taken before the deletion, since the car's list of entries cannot be asked for it
    // afterwards.
    FuelEntry *shown = car->fuelEntries().front();
    const QUuid id = car->id();
    state->setSelectedVehicleID(id);

    VehicleListView list(ctx(), *settings, *state, errors);
    list.show();
    const QModelIndex row = list.listView()->model()->index(int(list.vehicles().indexOf(car)), 0);
    ASSERT_TRUE(row.isValid());
    ASSERT_TRUE(test::chooseFromContextMenu(list.listView()->viewport(),
                                            list.listView()->visualRect(row).center(), QStringLiteral("Delete")));
    QMessageBox *box = test::waitForQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(test::answer(box, QStringLiteral("Delete")));

    // The deletion ends on another thread's time, so one pass over the events would be too early.
    // The checks on the selection and the remembered ids come after the list has dropped the row.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.vehicles().size() == 1; }, 30000));
    EXPECT_FALSE(errors.hasReport());
    EXPECT_TRUE(car->isDeleted());
    EXPECT_TRUE(shown->isDeleted());
    EXPECT_FALSE(keep->isDeleted());
    EXPECT_TRUE(VehicleDeletionStore::ids(*defaults).contains(id));
    EXPECT_FALSE(state->selectedVehicleID().has_value());
    auto reopened = ModelContainer::open(container->path());
    EXPECT_EQ(reopened->mainContext().fetchCount<Vehicle>(), 1);
    EXPECT_EQ(reopened->mainContext().fetchCount<FuelEntry>(), 1);
}

TEST_F(VehiclesTest, DeleteAndBackspaceKeysAskBeforeDeleting)
{
    addVehicle(QStringLiteral("BMW"), QStringLiteral("320d"), QDate(2018, 1, 1));
    Vehicle *car = addVehicle(QStringLiteral("Ford"), QStringLiteral("Focus"), QDate(2020, 1, 1));
    VehicleListView list(ctx(), *settings, *state, errors);
    list.show();
    state->setSelectedVehicleID(car->id());

    // The order matters: Backspace is tried first and answered with Cancel, so the car is still
    // there when Delete is pressed and confirmed.
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        list.listView()->setFocus();
        QTest::keyClick(list.listView(), key);
        settle();
        auto *box = list.findChild<QMessageBox *>();
        ASSERT_NE(box, nullptr) << "the key asks first";
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Delete vehicle?"));
        EXPECT_FALSE(car->isDeleted());
        ASSERT_TRUE(test::answer(box, key == Qt::Key_Backspace ? QStringLiteral("Cancel")
                                                               : QStringLiteral("Delete")));
        // Lets the answered box go before the next pass, which looks for a message box among the
        // list's children and must find the new one.
        settle();
    }
    EXPECT_TRUE(car->isDeleted()) << "deleted once confirmed";
    EXPECT_EQ(list.vehicles().size(), 1);
    EXPECT_TRUE(VehicleDeletionStore::ids(*defaults).contains(car->id()));
    EXPECT_FALSE(state->selectedVehicleID().has_value());
}

TEST_F(VehiclesTest, FailedRowDeleteKeepsEveryVehicle)
{
    addVehicle(QStringLiteral("BMW"), QStringLiteral("320d"), QDate(2018, 1, 1));
    addVehicle(QStringLiteral("Ford"), QStringLiteral("Focus"), QDate(2020, 1, 1));
    VehicleListView list(ctx(), *settings, *state, errors);
    refuse("DELETE");

    // Both rows go in one call, with the higher index first. One refused write must keep both
    // vehicles and leave no id remembered as deleted, so the deletion is kept whole or not at all.
    // The reported action is the plural "delete vehicles", unlike that of the row menu.
    EXPECT_FALSE(list.deleteVehicles({1, 0}));
    settle();

    EXPECT_EQ(list.vehicles().size(), 2);
    EXPECT_TRUE(VehicleDeletionStore::ids(*defaults).isEmpty());
    ASSERT_TRUE(errors.hasReport());
    EXPECT_EQ(errors.current()->action, QStringLiteral("delete vehicles"));
}

// ---------------------------------------------------------------- detail screen

TEST_F(VehiclesTest, DetailScreenListsSectionsInDisplayOrder)
{
    VehicleDetailView detail(ctx(), *state);
    EXPECT_EQ(detail.sectionTitles(),
              QStringList({"Dashboard", "Maintenance", "Diagnostics", "Fuel", "Inventory",
                           "Planning", "Compliance", "Health", "Overview"}));
    // The Overview section comes with its own page.
    EXPECT_NE(qobject_cast<VehicleOverviewTab *>(detail.tabPage(DetailTab::overview)), nullptr);
}

// One visible section and what its add button offers. Label and help are separate because they can
// differ: compliance shows "Add Record" but explains it as "Add Compliance Record".
struct AddCase {
    DetailTab tab;
    // Makes a difference for the planning section, which is tried with both of its parts. The
    // other cases pass `shopping` just to fill the field.
    PlanningSubTab planning;
    const char *label; // empty: no add button, New Record does nothing
    const char *help;
};

class DetailAddTest : public VehiclesTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(DetailAddTest, AddButtonAndNewRecordOpenTheVisibleSectionsForm)
{
    const AddCase c = GetParam();
    Vehicle *car = addVehicle(QStringLiteral("Ford"), QStringLiteral("Focus"), QDate(2020, 1, 1));
    VehicleDetailView detail(ctx(), *state);
    std::map<DetailTab, RecordingPage *> pages;
    for (DetailTab tab : VehicleDetailView::displayOrder()) {
        // Every section gets a recording page in place of its own, so the test can see which page
        // was given the vehicle and which was asked to open its form.
        pages[tab] = new RecordingPage;
        detail.setTabPage(tab, pages[tab]);
    }
    detail.setVehicle(car);
    detail.show();

    // Set before the section is chosen, so the planning cases come into view with the right part
    // and the button text can be read at once.
    state->setPlanningSubTab(c.planning);
    state->setSelectedTab(c.tab);
    EXPECT_EQ(detail.addButtonText(), QString::fromUtf8(c.label));
    EXPECT_EQ(detail.addButtonToolTip(), QString::fromUtf8(c.help));

    // Only the visible page holds the vehicle.
    for (auto [tab, page] : pages)
        EXPECT_EQ(page->vehicle, tab == c.tab ? car : nullptr) << rawValue(tab).toStdString();

    // New Record is asked for by raising a counter in the shared state. The detail view has to
    // notice the change by itself, as nothing here calls it.
    state->setPendingAddToken(state->pendingAddToken() + 1);
    // Looks at the label's first character, which is the terminating zero when the label is empty.
    // So a section with a button expects one form, and a section without one expects none.
    const int expected = *c.label ? 1 : 0;
    for (auto [tab, page] : pages)
        EXPECT_EQ(page->addForms, tab == c.tab ? expected : 0) << rawValue(tab).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sections, DetailAddTest,
    ::testing::Values(
        AddCase{DetailTab::maintenance, PlanningSubTab::shopping, "Add Maintenance", "Add Maintenance"},
        AddCase{DetailTab::fuel, PlanningSubTab::shopping, "Add Fuel Entry", "Add Fuel Entry"},
        AddCase{DetailTab::inventory, PlanningSubTab::shopping, "Add Item", "Add Item"},
        AddCase{DetailTab::compliance, PlanningSubTab::shopping, "Add Record", "Add Compliance Record"},
        AddCase{DetailTab::diagnostics, PlanningSubTab::shopping, "Add Reading", "Add Diagnostic Reading"},
        AddCase{DetailTab::planning, PlanningSubTab::shopping, "Add to Shopping List", "Add to Shopping List"},
        AddCase{DetailTab::planning, PlanningSubTab::todo, "Add To-Do", "Add To-Do"},
        AddCase{DetailTab::dashboard, PlanningSubTab::shopping, "", ""},
        AddCase{DetailTab::health, PlanningSubTab::shopping, "", ""},
        AddCase{DetailTab::overview, PlanningSubTab::shopping, "", ""}));

TEST_F(VehiclesTest, NewRecordWithoutAVehicleOpensNothingNowOrLater)
{
    VehicleDetailView detail(ctx(), *state);
    auto *page = new RecordingPage;
    detail.setTabPage(DetailTab::fuel, page);
    state->setSelectedTab(DetailTab::fuel);
    detail.show();

    // The request comes while no vehicle is set and must be dropped, not kept for later. Setting a
    // vehicle afterwards would open the form if it had been stored.
    state->setPendingAddToken(state->pendingAddToken() + 1);
    detail.setVehicle(addVehicle(QStringLiteral("Ford"), QStringLiteral("Focus"), QDate(2020, 1, 1)));
    settle();
    EXPECT_EQ(page->addForms, 0);
}

TEST_F(VehiclesTest, ResyncButtonWaitsOnlyForTheTwoWaitingStatuses)
{
    VehicleDetailView detail(ctx(), *state);
    QSignalSpy resync(&detail, &VehicleDetailView::companionResyncRequested);
    using State = CompanionSyncState;
    // The last row pairs a failed sync with a detail text that speaks of waiting. The button must
    // go by the state, not by words found in the text.
    const std::pair<CompanionSyncStatus, const char *> cases[] = {
        {{State::waiting, {}}, "I need a sec"},
        {{State::stillWaiting, {}}, "I need a sec"},
        {{State::ready, {}}, "Re-sync"},
        {{State::visibleNearby, {}}, "Re-sync"},
        {{State::noCompanion, {}}, "Re-sync"},
        {{State::syncFailed, {}}, "Re-sync"},
        {{State::syncFailed, QStringLiteral("still waiting for companion")}, "Re-sync"},
    };
    for (const auto &[status, text] : cases) {
        detail.setCompanionSyncStatus(status);
        EXPECT_EQ(detail.resyncButtonText(), QString::fromUtf8(text)) << CompanionStatus::text(status).toStdString();
    }

    // Hidden until a sync service is there; then a click asks once.
    QToolButton *button = nullptr;
    // Found by its text, which after the loop is the "Re-sync" of the last case.
    for (QToolButton *b : detail.findChildren<QToolButton *>())
        if (b->text() == detail.resyncButtonText())
            button = b;
    ASSERT_NE(button, nullptr);
    // `isVisibleTo` tells whether the button would show if the detail view did. `isVisible` would
    // be false here in either case, as the view itself is not shown until later.
    EXPECT_FALSE(button->isVisibleTo(&detail));
    detail.setCompanionSyncAvailable(true);
    EXPECT_TRUE(button->isVisibleTo(&detail));
    detail.show();
    ASSERT_TRUE(test::click(button));
    EXPECT_EQ(resync.count(), 1);
}

// ---------------------------------------------------------------- banner and overview

TEST_F(VehiclesTest, BannerSummarisesTheVehicleAndFollowsItsChanges)
{
    // A photo that is no image, as a store written before every save was
    // checked may hold.
    addVehicle(QStringLiteral("Ford"), QStringLiteral("Focus"), QDate(2020, 1, 1));
    exec("UPDATE Vehicle SET photoData = CAST('not an image' AS BLOB)");
    reopen();
    Vehicle *car = ctx().fetch<Vehicle>().front();
    VehicleBanner banner(ctx());
    banner.setVehicle(car);
    EXPECT_EQ(banner.titleText(), QStringLiteral("Ford Focus"));
    // Trim and engine size are not set yet, so they are left out along with their separators
    // instead of appearing as blanks or "0.0 L".
    EXPECT_EQ(banner.subtitleText(), QStringLiteral("2019 \u00B7 45,200 mi"));
    EXPECT_FALSE(banner.showsPhoto());

    car->setTrim(QStringLiteral("Titanium"));
    // 1,499 cc is 1.499 litres, shown rounded to one decimal as "1.5 L".
    car->setEngineDisplacementCC(1499);
    // Changing the unit relabels the number and does not convert it: 45,200 mi becomes 45,200 km.
    car->setMileageUnit(MileageUnit::kilometers);
    ctx().save();
    settle();
    EXPECT_EQ(banner.subtitleText(), QStringLiteral("Titanium \u00B7 2019 \u00B7 1.5 L \u00B7 45,200 km"));
    EXPECT_FALSE(banner.showsPhoto());

    car->setPhotoData(test::imageBytes("PNG", QSize(40, 30)));
    ctx().save();
    // The photo appears some time after the save, because it is decoded on a worker. Hence the
    // wait in place of a single `settle()`.
    EXPECT_TRUE(QTest::qWaitFor([&] { return banner.showsPhoto(); }, 10000));
}

// Selecting a vehicle with a large photo never holds up the window: the
// photo is decoded on a worker, at the size the banner shows it, once; going
// back to the vehicle shows it at once.
TEST_F(VehiclesTest, TheBannerDecodesAPhotoOffTheWindowsThreadOnceAtTheSizeShown)
{
    Vehicle *car = addVehicle(QStringLiteral("Ford"), QStringLiteral("Focus"), QDate(2020, 1, 1));
    Vehicle *other = addVehicle(QStringLiteral("Fiat"), QStringLiteral("Panda"), QDate(2021, 1, 1));
    car->setPhotoData(test::imageBytes("PNG", QSize(3000, 2000)));
    ctx().save();
    VehicleBanner banner(ctx());
    banner.show();
    // The loader is shared by the whole process, and earlier tests may have decoded photos with
    // it, so the checks compare against this starting count.
    const int decodes = PhotoLoader::shared().decodes();

    banner.setVehicle(car);
    // No events have been handled since the photo was asked for, so a result from a worker cannot
    // have arrived. A photo already showing would mean the call itself did the decoding.
    EXPECT_FALSE(banner.showsPhoto()) << "decoded on the window's thread";
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner.showsPhoto(); }, 20000));
    EXPECT_EQ(PhotoLoader::shared().decodes(), decodes + 1);
    // The banner shows the photo 56 units high, scaled to the screen's pixels. The picture is 3000
    // by 2000, so its width is one and a half times the height: 84 by 56 at a ratio of 1, 168 by
    // 112 at a ratio of 2.
    const int side = qRound(56 * banner.devicePixelRatioF());
    EXPECT_EQ(PhotoLoader::shared().lastDecodedSize(), QSize(side * 3 / 2, side));

    banner.setVehicle(other);
    EXPECT_FALSE(banner.showsPhoto());
    // No wait this time: the picture must come from what the loader kept, and the decode count
    // must not rise.
    banner.setVehicle(car);
    EXPECT_TRUE(banner.showsPhoto());
    EXPECT_EQ(PhotoLoader::shared().decodes(), decodes + 1);
}

TEST_F(VehiclesTest, OverviewLeavesOutEmptyRowsAndUsesTheVehiclesUnitAndCurrency)
{
    Vehicle *car = addVehicle(QStringLiteral("Fiat"), QStringLiteral("Panda"), QDate(2024, 1, 5),
                              45200, MileageUnit::kilometers);
    car->setPurchaseMileage(1200);
    car->setPurchaseCurrency(QStringLiteral("EUR"));
    car->setTransmission(Transmission::dct);
    ctx().save();
    VehicleOverviewTab overview(ctx());
    overview.setVehicle(car);

    using Rows = QList<QPair<QString, QString>>;
    // The whole list is compared, so a row for the empty trim, VIN, plate or engine size would
    // fail the test, as would a different order.
    EXPECT_EQ(overview.rows(QStringLiteral("Identity")),
              Rows({{"Make", "Fiat"}, {"Model", "Panda"}, {"Year", "2019"},
                    {"Transmission", "Dual-Clutch"}}));
    EXPECT_EQ(overview.rows(QStringLiteral("Status")),
              Rows({{"Mileage", "45,200 km"}, {"Fuel", "Petrol"}}));
    // A price of zero is still shown, unlike an empty text or an engine size of zero. The euro
    // sign comes from the vehicle's currency, although the locale is British.
    EXPECT_EQ(overview.rows(QStringLiteral("Purchase")),
              Rows({{"Date", "5 Jan 2024"}, {"Mileage at purchase", "1,200 km"},
                    {"Price", "\u20AC0.00"}}));

    car->setEngineDisplacementCC(1499);
    car->setVin(QStringLiteral(" "));
    car->setPurchasePrice(Decimal(12500));
    ctx().save();
    settle();
    const Rows identity = overview.rows(QStringLiteral("Identity"));
    EXPECT_TRUE(identity.contains({"Displacement", "1.5 L"}));
    EXPECT_TRUE(identity.contains({"VIN", " "})); // only-space text is not empty
    EXPECT_TRUE(overview.rows(QStringLiteral("Purchase")).contains({"Price", "\u20AC12,500.00"}));
}

// ---------------------------------------------------------------- form

// The sheet's headline shows the make and model typed; a long one is cut
// with "…" and never widens the sheet past the fields beneath it.
TEST_F(VehiclesTest, ALongModelNeverWidensTheFormsHeadline)
{
    VehicleListView list(ctx(), *settings, *state, errors);
    list.show();
    ASSERT_TRUE(test::click(list.addVehicleButton()));
    VehicleFormSheet *sheet = list.addForm();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->makeField()->lineEdit(), QStringLiteral("Ford"));
    // Measured with a short title in place, so the comparison below shows the effect of the long
    // model alone.
    const int width = sheet->sizeHint().width();
    test::pasteInto(sheet->modelField()->lineEdit(), QString(1010, QChar(u'F')));
    // "Ford", a space and 1,010 letters make 1,015 characters. The title holds the full text even
    // though it is drawn cut, and waiting for it ensures the width is measured after the change
    // has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->headerTitle().size() == 1015; }, 5000));
    EXPECT_EQ(sheet->sizeHint().width(), width);
    sheet->reject();
}

TEST_F(VehiclesTest, FormSavesANewVehicleTypedIn)
{
    VehicleListView list(ctx(), *settings, *state, errors);
    list.show();
    ASSERT_TRUE(test::click(list.addVehicleButton()));
    VehicleFormSheet *sheet = list.addForm();
    ASSERT_NE(sheet, nullptr);
    // The sheet may be destroyed once it closes. The guarded pointer turns null then, so the check
    // after saving accepts either a hidden sheet or one that is gone.
    QPointer<VehicleFormSheet> alive(sheet);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("New Vehicle"));
    EXPECT_EQ(sheet->headerTitle(), QStringLiteral("New Vehicle"));
    EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Save"));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_EQ(sheet->transmissionField()->currentText(), QStringLiteral("Manual"));

    QTest::keyClicks(sheet->makeField()->lineEdit(), QStringLiteral(" Ford "));
    // Spaces alone do not count as a model, so Save must stay off even though the field is not
    // empty.
    QTest::keyClicks(sheet->modelField()->lineEdit(), QStringLiteral("   "));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    sheet->modelField()->lineEdit()->clear();
    QTest::keyClicks(sheet->modelField()->lineEdit(), QStringLiteral("Focus"));
    QTest::keyClicks(sheet->plateField(), QStringLiteral(" ab12 cde "));
    sheet->mileageField()->selectAll();
    QTest::keyClicks(sheet->mileageField(), QStringLiteral("45,200"));
    sheet->priceField()->selectAll();
    QTest::keyClicks(sheet->priceField(), QStringLiteral("12,499.5"));
    EXPECT_EQ(sheet->headerTitle(), QStringLiteral("Ford Focus"));
    ASSERT_TRUE(sheet->saveButton()->isEnabled());

    ASSERT_TRUE(test::click(sheet->saveButton()));
    settle();

    EXPECT_TRUE(!alive || !alive->isVisible());
    ASSERT_EQ(list.vehicles().size(), 1);
    const Vehicle *v = list.vehicles()[0];
    EXPECT_EQ(v->make(), QStringLiteral("Ford"));
    EXPECT_EQ(v->model(), QStringLiteral("Focus"));
    // The plate was typed as " ab12 cde ": the outer spaces are dropped, the letters are raised to
    // capitals and the inner space stays.
    EXPECT_EQ(v->registrationPlate(), QStringLiteral("AB12 CDE"));
    EXPECT_EQ(v->mileage(), 45200);
    EXPECT_EQ(v->purchasePrice(), *Decimal::parse("12499.5"));
    EXPECT_EQ(v->transmission(), Transmission::manual);
    EXPECT_FALSE(errors.hasReport());
}

// The year steps by one with Up and Down, from the keyboard or the stepper's
// arrows, within 1900 to two years ahead; a stepped year goes in as typed.
TEST_F(VehiclesTest, FormYearStepsWithinItsRange)
{
    VehicleListView list(ctx(), *settings, *state, errors);
    list.show();
    ASSERT_TRUE(test::click(list.addVehicleButton()));
    VehicleFormSheet *sheet = list.addForm();
    ASSERT_NE(sheet, nullptr);
    // The keys below go through the window to whichever field has the focus, which needs the sheet
    // to be the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    IntegerField *year = sheet->yearField();
    ASSERT_NE(year->stepUpButton(), nullptr);
    ASSERT_TRUE(year->stepUpButton()->isVisible());
    const qint64 top = Clock::today().year() + 2;

    enum Act { key, arrow };
    // One step on the year field and what must follow. The steps share one field, so each begins
    // from the year the one before it left.
    struct Step {
        std::optional<QString> typed; // typed first
        Act act;
        int steps; // +1 up, -1 down
        qint64 shown; // 0: one step from the year the form opened with
        // Whether each arrow can still be used afterwards: up is off at the top year, down is off
        // at 1900.
        bool upOffered, downOffered;
    };
    // Order matters here. Typing the top year and stepping up stays at the top, and one arrow down
    // gives `top - 1`. From 1899, below the range, a step up lands on 1900. "19x" is no number, so
    // the next step counts from that 1900 and gives 1901, the year saved at the end.
    const Step steps[] = {
        {std::nullopt, key, +1, 0, true, true},
        {QString::number(top), key, +1, top, false, true},
        {std::nullopt, key, +1, top, false, true},
        {std::nullopt, arrow, -1, top - 1, true, true},
        {QStringLiteral("1900"), key, -1, 1900, true, false},
        {QStringLiteral("1899"), key, +1, 1900, true, false}, // refused, then stepped into the range
        {QStringLiteral("19x"), arrow, +1, 1901, true, true}, // no number: from the year last taken
    };
    test::WindowKeys keys(sheet);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.typed.value_or(QStringLiteral("-")).toStdString() + (step.act == key ? " key " : " arrow ")
                     + std::to_string(step.steps));
        // Read before anything is typed. It is used where `shown` is 0, as the opening year is not
        // written into the table: the expected value is then this year plus the step.
        const qint64 before = year->value();
        if (step.typed)
            test::typeInto(year, *step.typed);
        ASSERT_TRUE(test::click(year));
        if (step.act == key)
            keys.key(step.steps > 0 ? Qt::Key_Up : Qt::Key_Down);
        else
            ASSERT_TRUE(test::click(step.steps > 0 ? year->stepUpButton() : year->stepDownButton()));
        const qint64 expected = step.shown ? step.shown : before + step.steps;
        EXPECT_EQ(year->text(), QString::number(expected));
        EXPECT_TRUE(year->isAcceptable()) << year->problem().toStdString();
        EXPECT_EQ(year->value(), expected);
        EXPECT_EQ(year->stepUpButton()->isEnabled(), step.upOffered);
        EXPECT_EQ(year->stepDownButton()->isEnabled(), step.downOffered);
    }

    QTest::keyClicks(sheet->makeField()->lineEdit(), QStringLiteral("Ford"));
    QTest::keyClicks(sheet->modelField()->lineEdit(), QStringLiteral("Focus"));
    QPointer<VehicleFormSheet> alive(sheet);
    ASSERT_TRUE(test::click(sheet->saveButton()));
    settle();
    EXPECT_TRUE(!alive || !alive->isVisible());
    ASSERT_EQ(list.vehicles().size(), 1);
    // The form was saved without typing the year again, so this shows that a stepped value is
    // saved like a typed one.
    EXPECT_EQ(list.vehicles()[0]->year(), 1901);
}

TEST_F(VehiclesTest, FormEditsAVehicleAndCancelLeavesItAlone)
{
    Vehicle *car = addVehicle(QStringLiteral("Ford"), QStringLiteral("Focus"), QDate(2020, 1, 1));
    car->setPurchaseCurrency(QStringLiteral("CHF"));
    ctx().save();
    const QDateTime created = car->createdDate();
    VehicleListView list(ctx(), *settings, *state, errors);

    VehicleFormSheet *cancelled = editThroughRowMenu(list, car);
    ASSERT_NE(cancelled, nullptr);
    cancelled->mileageField()->selectAll();
    QTest::keyClicks(cancelled->mileageField(), QStringLiteral("1"));
    ASSERT_TRUE(test::click(cancelled->cancelButton()));
    ASSERT_TRUE(test::discardChanges(cancelled)); // the sheet asks before it drops the change
    settle();
    EXPECT_EQ(car->mileage(), 45200);

    // Moves the time on so that the update date differs from the creation date. The exact
    // comparison in milliseconds at the end relies on the clock standing still once it is set.
    Clock::setNow(QDateTime::currentDateTime().addDays(3));
    VehicleFormSheet *sheet = editThroughRowMenu(list, car);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Edit Vehicle"));
    EXPECT_EQ(sheet->headerTitle(), QStringLiteral("Ford Focus"));
    EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Done"));
    EXPECT_EQ(sheet->currencyField()->currentText(), QStringLiteral("CHF")); // a code not offered: shown, kept
    sheet->mileageField()->selectAll();
    QTest::keyClicks(sheet->mileageField(), QStringLiteral("50100"));
    ASSERT_TRUE(test::chooseEntry(sheet->unitField(), QStringLiteral("Kilometers")));
    ASSERT_TRUE(test::click(sheet->saveButton()));

    EXPECT_EQ(car->mileage(), 50100);
    EXPECT_EQ(car->mileageUnit(), MileageUnit::kilometers);
    EXPECT_EQ(car->purchaseCurrency(), QStringLiteral("CHF"));
    EXPECT_EQ(car->createdDate(), created);
    EXPECT_EQ(car->updatedDate().toMSecsSinceEpoch(), Clock::nowMSecs());
}

TEST_F(VehiclesTest, FormRefusesAPhotoThatIsNoImageAndKeepsTheStoredOne)
{
    const QByteArray photo = test::imageBytes("PNG", QSize(30, 20));
    Vehicle *car = addVehicle(QStringLiteral("Ford"), QStringLiteral("Focus"), QDate(2020, 1, 1));
    car->setPhotoData(photo);
    ctx().save();
    // A plain text file, which the picker must refuse by its content. The report names the file,
    // and the photo already stored has to survive both the refusal and the save that follows.
    QFile notes(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Service at 60,000 miles");
    notes.close();

    VehicleListView list(ctx(), *settings, *state, errors);
    VehicleFormSheet *sheet = editThroughRowMenu(list, car);
    ASSERT_NE(sheet, nullptr);
    AttachmentPicker *photoPicker = sheet->photoField();
    auto *change = photoPicker->findChild<QAbstractButton *>(QStringLiteral("changeButton"));
    ASSERT_TRUE(test::answerFileDialogOpenedBy([&] { return test::click(change); }, notes.fileName()));
    ASSERT_TRUE(errors.hasReport());
    EXPECT_EQ(errors.current()->title(), QStringLiteral("Couldn't attach file"));
    EXPECT_EQ(errors.current()->message, QStringLiteral("notes.txt: Not an image."));
    errors.dismiss();
    ASSERT_TRUE(test::click(sheet->saveButton()));
    EXPECT_EQ(car->photoData(), photo);
}

TEST_F(VehiclesTest, FailedFormSaveKeepsTheSheetOpenAndARetryAddsOnce)
{
    VehicleListView list(ctx(), *settings, *state, errors);
    list.show();
    ASSERT_TRUE(test::click(list.addVehicleButton()));
    VehicleFormSheet *sheet = list.addForm();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->makeField()->lineEdit(), QStringLiteral("Ford"));
    QTest::keyClicks(sheet->modelField()->lineEdit(), QStringLiteral("Focus"));
    refuse("INSERT");

    ASSERT_TRUE(test::click(sheet->saveButton()));
    settle();
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(errors.hasReport());
    EXPECT_EQ(errors.current()->action, QStringLiteral("save vehicle"));
    // The failed vehicle must not linger in the context. If it did, the retry would add a second
    // one and the counts below would be 2.
    EXPECT_EQ(ctx().fetchCount<Vehicle>(), 0);

    refusal.reset();
    ASSERT_TRUE(test::click(sheet->saveButton()));
    settle();
    EXPECT_EQ(ctx().fetchCount<Vehicle>(), 1);
    auto reopened = ModelContainer::open(container->path());
    EXPECT_EQ(reopened->mainContext().fetchCount<Vehicle>(), 1);
}

TEST_F(VehiclesTest, FailedEditRestoresTheVehicleUntilTheRetry)
{
    Vehicle *car = addVehicle(QStringLiteral("Ford"), QStringLiteral("Focus"), QDate(2020, 1, 1));
    // Built directly on the vehicle, without the list, because the test compares the record with
    // what the form still holds.
    VehicleFormSheet sheet(ctx(), *settings, errors, car);
    sheet.show();
    test::typeInto(sheet.modelField()->lineEdit(), QStringLiteral("Fiesta"));
    refuse("UPDATE");

    ASSERT_TRUE(test::click(sheet.saveButton()));
    // After a refused write the record goes back to "Focus" while the form keeps the "Fiesta" that
    // was typed. The user can therefore retry without typing again, and other views do not show a
    // change that was not saved.
    EXPECT_EQ(car->model(), QStringLiteral("Focus"));
    EXPECT_EQ(sheet.model().model(), QStringLiteral("Fiesta"));
    EXPECT_TRUE(sheet.isVisible());

    refusal.reset();
    ASSERT_TRUE(test::click(sheet.saveButton()));
    EXPECT_EQ(car->model(), QStringLiteral("Fiesta"));
}

} // namespace
