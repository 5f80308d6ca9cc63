// The application shell: the menus, the main window's content (selection,
// footer, alert, settings sheet), the settings sheet's bindings, the About
// window, select-all-on-focus and the icons drawn from the font.

#include "Controllers/AboutWindowController.h"
#include "Controllers/MenuCommands.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Models/EnumLabels.h"
#include "Platform/IconProvider.h"
#include "Services/Session/AppSession.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/AppState.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Settings/UpdateController.h"
#include "Views/AboutView.h"
#include "Views/CompanionFooter.h"
#include "Views/Components/Behaviours/Mnemonics.h"
#include "Views/Components/Behaviours/SelectAllOnFocus.h"
#include "Views/ContentView.h"
#include "Views/DetailTabs.h"
#include "Views/MainWindow.h"
#include "Views/SettingsView.h"
#include "support/ShellFixture.h"
#include "support/WidgetSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

using namespace dulvo;
using namespace dulvo::test;
using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------
// Detail tabs and menus

TEST(DetailTabs, OrdersTitlesAndSymbols)
{
    // Three orders exist side by side: display, menu and declaration. They are compared as joined
    // titles, so a failure prints the whole sequence.
    QStringList display, menu, declared;
    for (DetailTab t : detailTabDisplayOrder())
        display << title(t);
    for (DetailTab t : detailTabMenuOrder())
        menu << title(t);
    for (DetailTab t : allCases<DetailTab>())
        declared << title(t);
    EXPECT_EQ(display.join(','), QStringLiteral("Dashboard,Maintenance,Diagnostics,Fuel,Inventory,"
                                                "Planning,Compliance,Health,Overview"));
    // Planning comes last here but sixth in the display order. The Ctrl+digit shortcuts count
    // along this menu order, so moving an entry changes its key.
    EXPECT_EQ(menu.join(','), QStringLiteral("Dashboard,Maintenance,Diagnostics,Fuel,Inventory,"
                                             "Compliance,Health,Overview,Planning"));
    EXPECT_EQ(declared.join(','), QStringLiteral("Dashboard,Overview,Maintenance,Fuel,Inventory,"
                                                 "Compliance,Health,Diagnostics,Planning"));
    EXPECT_EQ(icon(DetailTab::fuel), QStringLiteral("fuelpump.fill"));
    // A codepoint of 0 would mean that the tab's symbol name has no glyph assigned to it.
    for (DetailTab t : allCases<DetailTab>())
        EXPECT_NE(IconProvider::glyphCodepoint(icon(t)), 0u) << title(t).toStdString();
}

// Puts the real menus on the bar of a plain QMainWindow, with a session that has no store yet. The
// hooks only count their calls, so choosing About or the update check opens nothing.
class MenuTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        session = std::make_unique<AppSession>(*defaults);
        // Points into the session, which owns the state.
        appState = &session->appState();
        MenuCommands::Hooks hooks;
        hooks.about = [this] { ++aboutCalls; };
        hooks.checkForUpdates = [this] { ++updateCalls; };
        menus = std::make_unique<MenuCommands>(*window.menuBar(), *session, hooks);
    }

    // Destruction runs in reverse order: the menus go first, then the session and the window they
    // were built on.
    QMainWindow window;
    std::unique_ptr<AppSession> session;
    AppState *appState = nullptr;
    std::unique_ptr<MenuCommands> menus;
    int aboutCalls = 0;
    int updateCalls = 0;
};

TEST_F(MenuTest, CtrlDigitsSelectTheSectionsInMenuOrder)
{
    const auto &order = detailTabMenuOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        QAction *action = menus->tabAction(order[i]);
        ASSERT_NE(action, nullptr);
        // Qt's digit keys are consecutive, so index 0 gives Ctrl+1 and index 7 gives Ctrl+8.
        EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + int(i))));
        EXPECT_EQ(action->iconText(), title(order[i])); // as shown, without the '&'
        EXPECT_TRUE(menus->viewMenu()->actions().contains(action));
    }

    // Real key presses on the window.
    window.resize(400, 300);
    window.show();
    // Shortcuts act in the active window, so the key presses below have to wait until this one is
    // active.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The keys are out of sequence, and no two neighbours name the same tab, so each press has to
    // change the selection. Overview is eighth in the menu order, hence Ctrl+8.
    const std::pair<Qt::Key, DetailTab> presses[] = {
        {Qt::Key_8, DetailTab::overview}, {Qt::Key_9, DetailTab::planning},
        {Qt::Key_3, DetailTab::diagnostics}, {Qt::Key_6, DetailTab::compliance},
        {Qt::Key_1, DetailTab::dashboard}};
    for (auto [key, tab] : presses) {
        QTest::keyClick(&window, key, Qt::ControlModifier);
        EXPECT_EQ(appState->selectedTab(), tab) << rawValue(tab).toStdString();
    }
}

TEST_F(MenuTest, NewRecordCountsEachCommandAndSettingsRaisesTheSheetFlag)
{
    // The command raises a counter instead of setting a flag, so two presses in a row stay two
    // separate requests: the signal carries 1, then 2.
    std::vector<qint64> seen;
    QObject::connect(appState, &AppState::pendingAddTokenChanged,
                     [&](qint64 token) { seen.push_back(token); });
    EXPECT_EQ(menus->newRecordAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(appState->pendingAddToken(), 2);
    EXPECT_EQ(seen, (std::vector<qint64>{1, 2}));

    EXPECT_EQ(menus->settingsAction()->iconText(), QStringLiteral("Settings…"));
    EXPECT_EQ(menus->settingsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(appState->showingSettings());

    EXPECT_TRUE(menus->helpMenu()->actions().contains(menus->aboutAction()));
    EXPECT_EQ(menus->aboutAction()->iconText(), QStringLiteral("About DULVO"));
    // Returns the first of the four menus that lists the action directly, or null. The test
    // therefore doesn't fix which menu holds the update check.
    auto menuHolding = [&](QAction *action) {
        for (QMenu *menu : {menus->fileMenu(), menus->editMenu(), menus->viewMenu(), menus->helpMenu()})
            if (menu->actions().contains(action))
                return menu;
        // The cast gives both return statements the same type, which the lambda's deduced return
        // type requires.
        return static_cast<QMenu *>(nullptr);
    };
    for (QAction *action : {menus->aboutAction(), menus->checkForUpdatesAction()}) {
        ASSERT_TRUE(menuHolding(action)) << action->text().toStdString();
        // Goes through the menu bar instead of triggering the action directly, so the path a user
        // takes to the hook is covered as well.
        ASSERT_TRUE(test::chooseFromMenuBar(window.menuBar(), menuHolding(action), action));
    }
    EXPECT_EQ(aboutCalls, 1);
    EXPECT_EQ(updateCalls, 1);
}

TEST_F(MenuTest, EveryEntryOfTheMenuBarHasAMnemonicOfItsOwn)
{
    // This local list hides the fixture's member of the same name; here it holds the entries of
    // the menu bar itself.
    const QList<QAction *> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 4);
    // Letters must be unique along the bar and, separately, within each menu. The inner set starts
    // afresh for each menu, so entries of two different menus may share a letter. Entries of
    // submenus are not looked into.
    QSet<QChar> bar;
    for (QAction *menuAction : menus) {
        const QChar letter = mnemonicOf(menuAction->text());
        EXPECT_FALSE(letter.isNull()) << menuAction->text().toStdString();
        EXPECT_FALSE(bar.contains(letter)) << menuAction->text().toStdString();
        bar.insert(letter);
        QSet<QChar> used;
        for (QAction *a : menuAction->menu()->actions()) {
            if (a->isSeparator())
                continue;
            const QChar c = mnemonicOf(a->text());
            EXPECT_FALSE(c.isNull()) << a->text().toStdString();
            EXPECT_FALSE(used.contains(c)) << a->text().toStdString();
            used.insert(c);
        }
    }
}

// Runs addMnemonics over whole menus, since the letter one entry gets depends on what the others
// have taken.
TEST(Mnemonics, FreeInitialsFirstThenAnyFreeLetterAndMarkedTextsKeepTheirs)
{
    struct Case {
        QStringList texts;
        QStringList marked;
    };
    // Entries are served in order. In the second row Dashboard takes D, so Diagnostics falls to i;
    // that leaves Inventory n, and Data, with D gone, gets a. In the third, the second entry can't
    // have N, and the initial of its next word, V, comes before the e of "New". Case makes no
    // difference.
    const Case cases[] = {
        {{u"Edit…"_s, u"Delete"_s}, {u"&Edit…"_s, u"&Delete"_s}},
        {{u"Dashboard"_s, u"Diagnostics"_s, u"Inventory"_s, u"Data"_s},
         {u"&Dashboard"_s, u"D&iagnostics"_s, u"I&nventory"_s, u"D&ata"_s}},
        {{u"New Record"_s, u"New Vehicle…"_s}, {u"&New Record"_s, u"New &Vehicle…"_s}},
        // Already marked: kept, and its letter is not given again.
        {{u"Mark purchased"_s, u"&Log as done"_s, u"Lift"_s}, {u"&Mark purchased"_s, u"&Log as done"_s, u"L&ift"_s}},
        // An escaped '&' is no marker; nothing free leaves the text as it is.
        {{u"Smith && Sons"_s, u"S"_s, u"…"_s}, {u"&Smith && Sons"_s, u"S"_s, u"…"_s}},
    };
    for (const Case &c : cases) {
        // A new menu for each case, so letters taken in one don't count in the next.
        QMenu menu;
        for (const QString &t : c.texts)
            menu.addAction(t);
        addMnemonics(menu);
        QStringList got;
        for (QAction *a : menu.actions())
            got << a->text();
        EXPECT_EQ(got, c.marked) << c.texts.join(u'|').toStdString();
    }
    // The ampersand is doubled so that it shows as itself. The tab becomes a space because Qt's
    // menus treat text after a tab as the shortcut column.
    EXPECT_EQ(escapeMnemonics(u"Smith & Sons\tLtd"_s), u"Smith && Sons Ltd"_s);
    // The doubled ampersand is skipped as a literal one, and the letter comes back in lower case.
    EXPECT_EQ(mnemonicOf(u"Smith && &Sons"_s), QLatin1Char('s'));
    EXPECT_TRUE(mnemonicOf(u"Smith && Sons"_s).isNull());
}

// An action handed to bindToStore is enabled exactly when the session has a store, whether it was
// bound before or after the store arrived.
TEST_F(MenuTest, StoreCommandsWaitForTheStore)
{
    QAction exportAction(QStringLiteral("Export Backup…"));
    menus->bindToStore(&exportAction);
    EXPECT_FALSE(exportAction.isEnabled());
    EXPECT_FALSE(menus->exportBackupAction()->isEnabled());
    EXPECT_FALSE(menus->importBackupAction()->isEnabled());
    EXPECT_TRUE(menus->garagesAction()->isEnabled()); // the book lives in the preferences
    // Adopting the store enables the bound actions directly; no events are processed before the
    // checks.
    session->adoptStore(ModelContainer::open(dir.filePath(QStringLiteral("m.sqlite"))));
    EXPECT_TRUE(exportAction.isEnabled());
    EXPECT_TRUE(menus->exportBackupAction()->isEnabled());
    EXPECT_TRUE(menus->importBackupAction()->isEnabled());
    // Bound after the store exists: enabled at once.
    QAction later(QStringLiteral("Import Backup…"));
    menus->bindToStore(&later);
    EXPECT_TRUE(later.isEnabled());
}

// ---------------------------------------------------------------------------
// Main window content

TEST(MainWindowFrame, HalfTheWidthFullHeightCentred)
{
    // Half of 1440 is 720, and the 720 left over splits into 360 on each side. The top of 25 and
    // the full height are kept.
    EXPECT_EQ(MainWindow::frameFor(QRect(0, 25, 1440, 875)), QRect(360, 25, 720, 875));
    // A screen that doesn't start at 0 keeps its offset: 1920 plus a margin of 320 gives 2240.
    EXPECT_EQ(MainWindow::frameFor(QRect(1920, 0, 1280, 1000)), QRect(2240, 0, 640, 1000));
}

TEST(SelectionRepair, Cases)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), gone = QUuid::createUuid();
    struct Case {
        std::vector<QUuid> ids;
        std::optional<QUuid> current;
        std::optional<QUuid> expected;
    };
    // The current id stays if it is still in the list; otherwise the first id takes its place, and
    // an empty list gives no selection.
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt},
        {{}, a, std::nullopt},
        {{a, b}, b, b},
        {{a, b}, gone, a},
        {{a, b}, std::nullopt, a},
    };
    for (const Case &c : cases) {
        // Both functions have to agree: the view shows the resolved vehicle before the stored
        // selection is repaired, and a different answer would make the detail jump.
        EXPECT_EQ(repairedSelection(c.ids, c.current), c.expected);
        EXPECT_EQ(resolvedSelection(c.ids, c.current), c.expected);
    }
}

TEST(CompanionFooterRules, StatusTable)
{
    using State = CompanionSyncState;
    struct Case {
        State state;
        const char *reason;
        const char *summary;
        bool visible;
        const char *icon;
        const char *text;
    };
    // The table fixes which text wins. A reason beats the summary in the failed states: "too
    // large" shows even though an import summary exists. With no reason, a failed sync falls back
    // to the summary. The waiting states ignore the summary. Ready and visibleNearby still get a
    // text but stay hidden.
    const Case cases[] = {
        {State::ready, "", "", false, "arrow.triangle.2.circlepath", "Ready"},
        {State::visibleNearby, "", "Imported 2 vehicles", false, "arrow.triangle.2.circlepath", "Imported 2 vehicles"},
        {State::waiting, "", "Imported 2 vehicles", true, "clock", "For this I need a sec"},
        {State::stillWaiting, "", "", true, "clock", "Still waiting for companion"},
        {State::received, "", "Imported 2 vehicles", true, "checkmark.circle", "Imported 2 vehicles"},
        {State::received, "", "", true, "checkmark.circle", "Received from companion"},
        {State::syncFailed, "", "Imported 2 vehicles", true, "exclamationmark.triangle", "Imported 2 vehicles"},
        {State::syncFailed, "too large", "Imported 2 vehicles", true, "exclamationmark.triangle",
         "Sync failed: too large"},
        {State::importFailed, "", "", true, "exclamationmark.triangle", "Companion import failed"},
        {State::importFailed, "vehicles[0].year: missing", "Imported 2 vehicles", true, "exclamationmark.triangle",
         "Companion import failed: vehicles[0].year: missing"},
        {State::requestFailed, "", "", true, "exclamationmark.triangle", "Sync request failed"},
        {State::connected, "", "", true, "arrow.triangle.2.circlepath", "Connected"},
        {State::noCompanion, "", "", true, "arrow.triangle.2.circlepath", "No companion connected"},
    };
    for (const Case &c : cases) {
        const auto s = companionFooterState({c.state, QString::fromUtf8(c.reason)}, QString::fromUtf8(c.summary));
        EXPECT_EQ(s.visible, c.visible) << c.text;
        EXPECT_EQ(s.icon, QString::fromLatin1(c.icon)) << c.text;
        EXPECT_EQ(s.text, QString::fromUtf8(c.text)) << c.text;
    }
    // A discovery problem shows while the sync is only visible nearby.
    const auto hidden = companionFooterState({State::visibleNearby, {}}, {}, "Not visible nearby: no Avahi");
    EXPECT_TRUE(hidden.visible);
    EXPECT_EQ(hidden.text, "Not visible nearby: no Avahi");
}

// Builds the window's content over a real store file. The view is not made in SetUp, because a
// test may first need to add vehicles or set parts.
class ContentViewTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        container = ModelContainer::open(dir.filePath(QStringLiteral("content.sqlite")));
        appState = std::make_unique<AppState>(*defaults);
        settings = std::make_unique<AppSettings>(*defaults);
        updates = std::make_unique<UpdateController>(QUrl(), QByteArray(), nullptr, defaults.get());
    }
    void TearDown() override
    {
        // The view goes first, while the container, state, settings and updater it was built with
        // still exist.
        view.reset();
        ShellFixture::TearDown();
    }
    ModelContext &ctx() { return container->mainContext(); }
    // The date is always noon UTC on 1 June, so the year alone decides the order. The vehicle is
    // not saved here; callers save once they have added what they need.
    Vehicle *addVehicle(int purchaseYear)
    {
        auto *v = ctx().create<Vehicle>();
        v->setPurchaseDate(QDateTime(QDate(purchaseYear, 6, 1), QTime(12, 0), QTimeZone::utc()));
        return v;
    }
    // Parts are handed over here, so a test that wants its own detail column has to set it before
    // this call.
    void makeView()
    {
        view = std::make_unique<ContentView>(*container, *appState, *settings, errors, updates.get(),
                                             nullptr, parts);
        view->resize(900, 600);
        view->show();
    }
    // Lets the event loop run briefly, so work the view has queued, such as the repair of the
    // selection, is done before the checks.
    void settle() { QTest::qWait(20); }

    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<UpdateController> updates;
    ErrorReporter errors;
    ContentView::Parts parts; // what the composition root would give
    std::unique_ptr<ContentView> view;
};

TEST_F(ContentViewTest, AnEmptyStoreShowsTheEmptyStateAndSelectsNothing)
{
    makeView();
    settle();
    // With no vehicles there is nothing to fall back on, so the repair leaves the stored selection
    // unset instead of inventing one.
    EXPECT_TRUE(view->showsEmptyDetail());
    EXPECT_EQ(appState->selectedVehicleID(), std::nullopt);
    QStringList texts;
    for (QLabel *l : view->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Select a vehicle")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Choose a vehicle from the sidebar or add a new one.")));
    // Without a sync service running, the footer stays hidden.
    EXPECT_FALSE(view->companionFooter()->isVisible());
}

TEST_F(ContentViewTest, SelectionFollowsTheVehiclesNewestPurchaseFirst)
{
    Vehicle *older = addVehicle(2015);
    Vehicle *newer = addVehicle(2021);
    ctx().save();
    // A detail column that records which vehicle it was given.
    std::vector<Vehicle *> shown;
    // The part is a factory that receives the view. Connecting in it means the recorder is in
    // place early enough to catch the first vehicle resolved. The widget is the connection's
    // context, so the connection ends with it.
    parts.detail = [&](ContentView &content) -> QWidget * {
        auto *w = new QWidget;
        QObject::connect(&content, &ContentView::resolvedVehicleChanged, w,
                         [&](Vehicle *v) { shown.push_back(v); });
        return w;
    };
    makeView();
    // Before the selection repair the detail already shows the newest vehicle.
    EXPECT_EQ(view->resolvedSelectedVehicle(), newer);
    EXPECT_FALSE(view->showsEmptyDetail());
    settle();
    // The stored selection catches up only after events have run, whereas the resolved vehicle was
    // right straight after makeView().
    EXPECT_EQ(appState->selectedVehicleID(), newer->id());
    ASSERT_EQ(view->vehicles().size(), 2u);
    EXPECT_EQ(view->vehicles().front(), newer);

    appState->setSelectedVehicleID(older->id());
    // Read without settling: a choice made through the state takes effect at once.
    EXPECT_EQ(view->resolvedSelectedVehicle(), older);

    // The selected vehicle is deleted: the newest remaining takes its place.
    ctx().deleteCascading(older);
    ctx().save();
    settle();
    EXPECT_EQ(appState->selectedVehicleID(), newer->id());
    EXPECT_EQ(view->resolvedSelectedVehicle(), newer);

    // The last one goes: nothing is selected, the empty state shows.
    ctx().deleteCascading(newer);
    ctx().save();
    settle();
    EXPECT_EQ(appState->selectedVehicleID(), std::nullopt);
    EXPECT_TRUE(view->showsEmptyDetail());
    // One signal for each real change: newest at the start, the chosen older one, back to the
    // newest after the deletion, then none. The repair that stored the newest vehicle's id added
    // no second signal, because the vehicle shown had not changed. Both vehicles are deleted by
    // now, so the pointers are only compared, never followed.
    EXPECT_EQ(shown, (std::vector<Vehicle *>{newer, older, newer, nullptr}));

    // A vehicle added to the empty store becomes the selection.
    Vehicle *added = addVehicle(2023);
    ctx().save();
    settle();
    EXPECT_EQ(appState->selectedVehicleID(), added->id());
}

TEST_F(ContentViewTest, TheAlertShowsTheLatestReportAndOkClearsIt)
{
    makeView();
    errors.report(QStringLiteral("save vehicle"), QStringLiteral("first"));
    // The detail contains markup on purpose: it has to appear literally, tags included, and not as
    // bold text.
    errors.report(QStringLiteral("save fuel entry"), QStringLiteral("<b>disk</b> full"));
    // errorAlert() is null while no alert exists, hence the null test before isVisible().
    ASSERT_TRUE(waitFor([&] { return view->errorAlert() && view->errorAlert()->isVisible(); }));
    QMessageBox *alert = view->errorAlert();
    EXPECT_EQ(alert->text(), QStringLiteral("Couldn't save fuel entry"));
    EXPECT_EQ(test::shownTexts(alert),
              (QStringList{QStringLiteral("Couldn't save fuel entry"), QStringLiteral("<b>disk</b> full")}));
    ASSERT_TRUE(test::answer(alert, QStringLiteral("OK")));
    // OK clears the report straight away, but the alert object goes a little later, so the next
    // check waits for it.
    EXPECT_FALSE(errors.hasReport());
    ASSERT_TRUE(waitFor([&] { return view->errorAlert() == nullptr; }));
    // A later failure shows the alert again.
    errors.report(QStringLiteral("delete vehicle"), QStringLiteral("locked"));
    // A new report after the first was dismissed must bring up an alert again, so dismissing one
    // can't leave the view stuck in its answered state.
    ASSERT_TRUE(waitFor([&] { return view->errorAlert() && view->errorAlert()->isVisible(); }));
}

TEST_F(ContentViewTest, TheSettingsSheetFollowsTheFlag)
{
    makeView();
    // The flag in the state is what opens the sheet; nothing here asks the view for it directly.
    appState->setShowingSettings(true);
    ASSERT_TRUE(waitFor([&] { return view->settingsSheet() && view->settingsSheet()->isVisible(); }));
    QTest::keyClick(view->settingsSheet(), Qt::Key_Return); // Return means Done
    // Closing writes the flag back at once. If it stayed set, the state would claim an open sheet
    // after the sheet had gone.
    EXPECT_FALSE(appState->showingSettings());
    ASSERT_TRUE(waitFor([&] { return view->settingsSheet() == nullptr; }));
}

// ---------------------------------------------------------------------------
// Settings sheet

class SettingsSheetTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        settings = std::make_unique<AppSettings>(*defaults);
        updates = std::make_unique<UpdateController>(QUrl(), QByteArray(), nullptr, defaults.get());
        // Built but not shown: showing the sheet has an effect of its own on the updater, so each
        // test chooses what to set up before that.
        sheet = std::make_unique<SettingsView>(*settings, updates.get());
    }
    static void choose(QComboBox *combo, const QString &text)
    {
        // A failed ASSERT leaves only this helper, not the calling test, and it needs a function
        // that returns void.
        ASSERT_TRUE(test::chooseEntry(combo, text)) << text.toStdString();
    }

    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<UpdateController> updates;
    // Declared last so that it is destroyed before the settings and the updater it was given.
    std::unique_ptr<SettingsView> sheet;
};

TEST_F(SettingsSheetTest, ControlsWriteThroughToThePreferences)
{
    sheet->show();
    ASSERT_TRUE(test::click(sheet->showSplashToggle()));
    // One click turns it off, so the toggle starts switched on. Reading the key from the store
    // itself, not through AppSettings, shows that the value was written.
    EXPECT_EQ(defaults->boolValue(SettingsKey::showSplashAtLaunch), false);

    choose(sheet->currencyPicker(), QStringLiteral("EUR"));
    EXPECT_EQ(defaults->string(SettingsKey::defaultCurrency), QStringLiteral("EUR"));

    choose(sheet->startupTabPicker(), QStringLiteral("Overview"));
    // The picker shows the title, but the store keeps the raw value in lower case.
    EXPECT_EQ(defaults->string(SettingsKey::startupTab), QStringLiteral("overview"));

    choose(sheet->inventoryUnitPicker(), QStringLiteral("Milliliter (ml)"));
    EXPECT_EQ(settings->defaultInventoryUnit(), InventoryUnit::milliliter);

    // The pickers list their rows in the expected order.
    QStringList tabs, fuels;
    for (int i = 0; i < sheet->startupTabPicker()->count(); ++i)
        tabs << sheet->startupTabPicker()->itemText(i);
    for (int i = 0; i < sheet->fuelTypePicker()->count(); ++i)
        fuels << sheet->fuelTypePicker()->itemText(i);
    // The startup picker follows the order of declaration, with Overview second, not the display
    // or the menu order.
    EXPECT_EQ(tabs.join(','), QStringLiteral("Dashboard,Overview,Maintenance,Fuel,Inventory,"
                                             "Compliance,Health,Diagnostics,Planning"));
    EXPECT_EQ(fuels.join(','), QStringLiteral("Petrol,Diesel,Hybrid,Electric,LPG,CNG"));
}

TEST_F(SettingsSheetTest, PresetsChangeOnlyTheirFourValuesAndTheControlsFollow)
{
    // These two lie outside the presets. They are set first so that the end of the test can show
    // they were left alone.
    settings->setStartupTab(DetailTab::fuel);
    settings->setShowEstimatedMileageBadge(false);
    sheet->show();
    // The Italian preset runs first so that the British one has something to change: EUR to GBP,
    // kilometers to miles and liters to pieces.
    ASSERT_TRUE(test::click(sheet->italyEuropeButton()));
    EXPECT_EQ(sheet->currencyPicker()->currentText(), QStringLiteral("EUR"));
    EXPECT_EQ(sheet->mileageUnitPicker()->currentText(), QStringLiteral("Kilometers"));
    EXPECT_EQ(sheet->inventoryUnitPicker()->currentText(), QStringLiteral("Liter (L)"));
    ASSERT_TRUE(test::click(sheet->unitedKingdomButton()));
    EXPECT_EQ(settings->defaultCurrency(), QStringLiteral("GBP"));
    EXPECT_EQ(settings->defaultMileageUnit(), MileageUnit::miles);
    EXPECT_EQ(settings->defaultFuelType(), FuelType::petrol);
    EXPECT_EQ(settings->defaultInventoryUnit(), InventoryUnit::piece);
    EXPECT_EQ(settings->startupTab(), DetailTab::fuel);
    EXPECT_FALSE(settings->showEstimatedMileageBadge());
    // The toggle has to show the setting as well; a preset must not move the control while leaving
    // the value as it was.
    EXPECT_FALSE(sheet->estimatedBadgeToggle()->isChecked());
}

TEST_F(SettingsSheetTest, TheAutomaticCheckFlagReachesTheUpdaterAtOnce)
{
    // The preference and the updater are made to disagree, which shows which side wins when the
    // sheet appears: the preference.
    settings->setAutomaticUpdateChecks(false);
    updates->setAutomaticallyChecksForUpdates(true);
    sheet->show(); // coming on screen passes the preference on
    EXPECT_FALSE(updates->automaticallyChecksForUpdates());

    // From off, the first click turns checks on and the second turns them off again, and the
    // updater is compared after each. It ends off, so the reset below has something to change.
    ASSERT_TRUE(test::click(sheet->automaticUpdatesToggle()));
    EXPECT_TRUE(settings->automaticUpdateChecks());
    EXPECT_TRUE(updates->automaticallyChecksForUpdates());
    ASSERT_TRUE(test::click(sheet->automaticUpdatesToggle()));
    EXPECT_FALSE(updates->automaticallyChecksForUpdates());

    // Reset turns it back on and tells the updater; garages stay.
    Garage garage;
    // The garage is there to survive the reset, which puts preferences back but keeps the user's
    // own entries.
    garage.name = QStringLiteral("Mill Lane Motors");
    settings->setGarages({garage});
    ASSERT_TRUE(test::click(sheet->resetButton()));
    EXPECT_TRUE(settings->automaticUpdateChecks());
    EXPECT_TRUE(updates->automaticallyChecksForUpdates());
    EXPECT_TRUE(sheet->automaticUpdatesToggle()->isChecked());
    EXPECT_EQ(settings->garages().size(), 1);
}

// ---------------------------------------------------------------------------
// About window

TEST_F(ShellFixture, AboutShowsTheStoreFiguresWithoutGrouping)
{
    auto container = ModelContainer::open(dir.filePath(QStringLiteral("about.sqlite")));
    ModelContext &ctx = container->mainContext();
    Vehicle *v = ctx.create<Vehicle>();
    ctx.create<Vehicle>();
    for (int i = 0; i < 10; ++i)
        v->appendMaintenanceEvent(ctx.create<MaintenanceEvent>());
    for (int i = 0; i < 5; ++i)
        v->appendFuelEntry(ctx.create<FuelEntry>());
    for (int i = 0; i < 3; ++i)
        v->appendInventoryItem(ctx.create<InventoryItem>());
    v->appendComplianceRecord(ctx.create<ComplianceRecord>());
    // These twenty readings are not part of the records figure: 10 maintenance events, 5 fuel
    // entries, 3 inventory items and 1 compliance record make the 19 expected below.
    for (int i = 0; i < 20; ++i)
        v->appendDiagnosticReading(ctx.create<DiagnosticReading>());
    ctx.save();

    AboutWindowController controller;
    // A null container is allowed and gives zeros, so the window can open before the store has
    // loaded.
    controller.show(nullptr); // before the store exists
    ASSERT_NE(controller.view(), nullptr);
    EXPECT_EQ(controller.view()->vehiclesTrackedText(), QStringLiteral("0"));
    EXPECT_EQ(controller.view()->recordsCollectedText(), QStringLiteral("0"));
    // Kept to check later that the second show() reuses this window instead of making another.
    QWidget *first = controller.window();
    EXPECT_EQ(first->size(), QSize(500, 680));
    // The credits' lines show too, each component's among them.
    const QStringList components = AboutView::builtWithRows();
    // Polls until each component's row is found among the visible labels; a label that exists but
    // is hidden doesn't count.
    EXPECT_TRUE(waitFor([&] {
        QStringList shown;
        for (QLabel *label : first->findChildren<QLabel *>())
            if (label->isVisible())
                shown << label->text();
        return std::all_of(components.begin(), components.end(), [&](const QString &c) { return shown.contains(c); });
    }));

    // The same window comes back, now with the store's figures.
    first->close();
    controller.show(container.get());
    EXPECT_EQ(controller.window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(controller.view()->vehiclesTrackedText(), QStringLiteral("2"));
    EXPECT_EQ(controller.view()->recordsCollectedText(), QStringLiteral("19"));

    // Figures follow the store.
    for (int i = 0; i < 12326; ++i)
        v->appendFuelEntry(ctx.create<FuelEntry>());
    ctx.save();
    // The 19 records plus 12326 more make 12345, a number long enough to reveal a thousands
    // separator. The figure changes without another call to show().
    ASSERT_TRUE(waitFor([&] { return controller.view()->recordsCollectedText() == "12345"; }));
}

TEST_F(ShellFixture, AboutVersionLineAndComponents)
{
    EXPECT_EQ(AboutView::versionLine(), QStringLiteral("Version 0.1.0 · build 1"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    // The version is read from the application at each call, so the new value appears at once,
    // while the build number stays as it was.
    EXPECT_EQ(AboutView::versionLine(), QStringLiteral("Version 1.0.0 · build 1"));
    const QString built = AboutView::builtWithRows().join('\n');
    // Qt reports its version at run time. For SQLite and OpenSSL only the major version is
    // checked, and for ICU just the name, so minor library updates don't break the test.
    EXPECT_TRUE(built.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
    EXPECT_TRUE(built.contains(QStringLiteral("SQLite 3.")));
    EXPECT_TRUE(built.contains(QStringLiteral("ICU ")));
    EXPECT_TRUE(built.contains(QStringLiteral("OpenSSL 3.")));
}

// ---------------------------------------------------------------------------
// Select-all-on-focus

TEST(SelectAllOnFocus, ClicksAndFocusSelectTheWholeTextOfEditableFields)
{
    SelectAllOnFocus::install();
    SelectAllOnFocus::install(); // a second install changes nothing
    EXPECT_TRUE(SelectAllOnFocus::isInstalled());

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *plain = new QLineEdit(QStringLiteral("45000"), &window);
    auto *other = new QLineEdit(QStringLiteral("Focus"), &window);
    auto *password = new QLineEdit(QStringLiteral("secret"), &window);
    password->setEchoMode(QLineEdit::Password);
    auto *readOnly = new QLineEdit(QStringLiteral("label"), &window);
    readOnly->setReadOnly(true);
    // The spin box matters for the line edit inside it, which is checked further down.
    auto *spin = new QSpinBox(&window);
    spin->setRange(0, 99999);
    spin->setValue(1234);
    // The list's type is spelled out because the pointers are of different classes and no common
    // type could be deduced from them.
    for (QWidget *w : std::initializer_list<QWidget *>{plain, other, password, readOnly, spin})
        layout->addWidget(w);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The focus starts elsewhere, so the click on the plain field really moves it.
    other->setFocus();
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(5, plain->height() / 2));
    // The selection is queued and runs after the click has been handled, so the caret placed by
    // the click can't undo it. That is why the test waits here.
    ASSERT_TRUE(waitFor([&] { return plain->selectedText() == QStringLiteral("45000"); }));

    // A click inside the field being edited places the caret as usual.
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(5, plain->height() / 2));
    // Nothing should happen, so there is no condition to wait for; the pause gives a wrongly
    // queued selection time to show itself.
    QTest::qWait(20);
    EXPECT_TRUE(plain->selectedText().isEmpty());

    // Moving in with Tab (and any other focus change) selects it all.
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Tab);
    // Tab goes to the next field created, and the text there is selected once the queued step has
    // run.
    ASSERT_TRUE(waitFor([&] { return other->hasFocus() && other->selectedText() == "Focus"; }));

    // Clicking into a password or read-only field moves the focus as well, but must leave the text
    // unselected.
    for (QLineEdit *left : {password, readOnly}) {
        QTest::mouseClick(left, Qt::LeftButton, {}, QPoint(5, left->height() / 2));
        QTest::qWait(20);
        EXPECT_TRUE(left->selectedText().isEmpty()) << left->text().toStdString();
    }
    // The editor inside a spin box is left out by the rule itself, so it is asked directly instead
    // of through a click.
    EXPECT_FALSE(SelectAllOnFocus::applies(spin->findChild<QLineEdit *>()));
    EXPECT_TRUE(SelectAllOnFocus::applies(plain));

    // A field that goes before the queued selection runs causes nothing.
    auto *doomed = new QLineEdit(QStringLiteral("bye"), &window);
    layout->addWidget(doomed);
    // Shown explicitly because the window is already on screen, and a hidden field could not take
    // the focus.
    doomed->show();
    doomed->setFocus();
    // Deleted before any events run, with its selection still queued. There is no expectation
    // after this: the test passes if the wait ends without the queued step touching the deleted
    // field.
    delete doomed;
    QTest::qWait(20);
}

// ---------------------------------------------------------------------------
// Icons drawn from the font

TEST(IconProviderDrawing, GlyphsAreInTheFontAndDrawSomething)
{
    // Stops here without the font, since the glyph checks below would then say nothing about the
    // names.
    ASSERT_TRUE(IconProvider::fontAvailable());
    const QFontMetrics metrics(IconProvider::font(24));
    // Names used outside the enumerations come first, among them the footer's icons; the loops
    // below add the icon of each enumeration case.
    QStringList names{QStringLiteral("clock"), QStringLiteral("exclamationmark.triangle"),
                      QStringLiteral("checkmark.circle"), QStringLiteral("arrow.triangle.2.circlepath"),
                      QStringLiteral("globe"), QStringLiteral("globe.europe.africa.fill"),
                      QStringLiteral("arrow.counterclockwise")};
    for (DetailTab t : allCases<DetailTab>())
        names << icon(t);
    for (auto c : allCases<MaintenanceCategory>())
        names << icon(c);
    for (auto c : allCases<InventoryCategory>())
        names << icon(c);
    for (auto c : allCases<ComplianceType>())
        names << icon(c);
    for (auto c : allCases<DiagnosticStatus>())
        names << icon(c);
    for (const QString &name : names)
        EXPECT_TRUE(metrics.inFontUcs4(IconProvider::glyphCodepoint(name))) << name.toStdString();
    const QImage image =
        IconProvider::pixmap(QStringLiteral("car.fill"), 32, Qt::black).toImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    // Counts the pixels that are more than half opaque, each comparison adding 0 or 1. Faint
    // antialiased edges don't count, and 50 of the 1024 pixels is a low bar that an empty picture
    // still fails.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 128;
    EXPECT_GT(inked, 50);
    EXPECT_FALSE(IconProvider::icon(QStringLiteral("gearshape")).isNull());
    // An unknown name gives a null pixmap, so callers can tell it from a drawn icon.
    EXPECT_TRUE(IconProvider::pixmap(QStringLiteral("no.such.symbol"), 16).isNull());
}

TEST(IconProviderDrawing, WithoutTheFontIconsComeFromTheDesktopTheme)
{
    IconProvider::setFontPath(QStringLiteral("/nonexistent/MaterialIcons-Regular.ttf"));
    EXPECT_FALSE(IconProvider::fontAvailable());
    // Compared with what the theme itself returns, because the desktop running the test may have
    // no such icon; both sides are then null.
    EXPECT_EQ(IconProvider::icon(QStringLiteral("trash")).isNull(),
              QIcon::fromTheme(QStringLiteral("edit-delete")).isNull());
    EXPECT_TRUE(IconProvider::icon(QStringLiteral("car.fill")).isNull()); // no theme name
    // The path is shared by the whole process, so the default is put back for the tests that
    // follow. Icons must also recover from the earlier failure.
    IconProvider::setFontPath(IconProvider::defaultFontPath());
    EXPECT_TRUE(IconProvider::fontAvailable());
    EXPECT_FALSE(IconProvider::icon(QStringLiteral("car.fill")).isNull());
}

// The font read ahead on a worker is the font the icons draw with; a path
// set while it is read wins.
TEST(IconProviderDrawing, FontReadAheadIsTheOneUsed)
{
    const QString missing = QStringLiteral("/nonexistent/MaterialIcons-Regular.ttf");
    const struct {
        QString path;
        bool available;
    } cases[] = {{IconProvider::defaultFontPath(), true}, {missing, false}};
    for (const auto &c : cases) {
        IconProvider::setFontPath(c.path);
        IconProvider::preloadFont();
        // Asked straight after the read is started, without waiting in the test, so the answer
        // must already be the one for this path.
        EXPECT_EQ(IconProvider::fontAvailable(), c.available) << c.path.toStdString();
        EXPECT_EQ(IconProvider::icon(QStringLiteral("car.fill")).isNull(), !c.available) << c.path.toStdString();
    }
    // The read begins on the missing file and the path changes before its result is used. That
    // late failure must not replace the default font.
    IconProvider::setFontPath(missing);
    IconProvider::preloadFont();
    IconProvider::setFontPath(IconProvider::defaultFontPath());
    EXPECT_TRUE(IconProvider::fontAvailable());
    // The GUI thread's own look at the font, queued by the read, finds it in place.
    QCoreApplication::processEvents();
    // Checked again after the queued look has run, as that is the moment when an outdated result
    // could have displaced the font.
    EXPECT_FALSE(IconProvider::icon(QStringLiteral("car.fill")).isNull());
}
