// The main window as a newcomer meets it: a second car from the File menu and
// from the sidebar's "+", the View menu checking the section on screen, the
// window's size (placed before it is shown, a minimum that fits 1280×720 at
// 1.5×, never widened by long records), the section picker turning to
// icons with tooltips where its titles do not fit, and the records of a
// vehicle left let go of while those shown stay.

#include "Controllers/MenuCommands.h"
#include "Models/BackgroundCollectionRead.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Session/AppSession.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/AppState.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Components/Fields/SegmentedPicker.h"
#include "Views/DetailTabs.h"
#include "Views/MainWindow.h"
#include "Views/Maintenance/MaintenanceLogTab.h"
#include "Views/Pages.h"
#include "Views/Vehicles/VehicleDetailView.h"
#include "Views/Vehicles/VehicleFormSheet.h"
#include "Views/Vehicles/VehicleListView.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"

#include <QAction>
#include <QWindow>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace dulvo;
using namespace dulvo::test;
using namespace Qt::StringLiterals;

namespace {

// The innermost visible widgets that ask for more than `limit` pixels of
// width (or height): where to look when the window cannot get that small.
std::string tooBig(QWidget *root, int limit, Qt::Orientation along = Qt::Horizontal)
{
    auto size = [along](QWidget *w) {
        const QSize s = w->minimumSizeHint();
        return along == Qt::Horizontal ? s.width() : s.height();
    };
    std::string out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root) || size(w) <= limit)
            continue;
        bool inner = true;
        for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (c->isVisibleTo(root) && size(c) > limit)
                inner = false;
        if (!inner)
            continue;
        std::string path;
        for (QWidget *p = w; p && p != root; p = p->parentWidget())
            path = std::string(p->metaObject()->className()) + (path.empty() ? "" : "/") + path;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text().left(40);
        out += path + " '" + text.toStdString() + "' " + std::to_string(size(w)) + "; ";
    }
    return out;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DefaultsStore::setStandardPath(dir.filePath(u"defaults.json"_s));
        defaults = std::make_unique<DefaultsStore>(dir.filePath(u"prefs.json"_s));
        session = std::make_unique<AppSession>(*defaults);
        menus = std::make_unique<MenuCommands>(*window.menuBar(), *session, MenuCommands::Hooks{});
        Clock::setNow(kTestNow);
        Clock::setLocale(QLocale(u"en_GB"_s));
    }
    void TearDown() override { Clock::reset(); }

    void openStore() { session->adoptStore(ModelContainer::open(dir.filePath(u"dulvo.sqlite"_s))); }
    ModelContext &ctx() { return session->container()->mainContext(); }

    QTemporaryDir dir;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppSession> session;
    QMainWindow window;
    std::unique_ptr<MenuCommands> menus;
};

TEST_F(MainWindowTest, ASecondCarFromTheFileMenuAndFromTheSidebarsPlus)
{
    QAction *newVehicle = menus->newVehicleAction();
    ASSERT_NE(newVehicle, nullptr);
    EXPECT_EQ(newVehicle->iconText(), u"New Vehicle…"_s);
    EXPECT_EQ(newVehicle->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    EXPECT_TRUE(menus->fileMenu()->actions().contains(newVehicle));
    EXPECT_FALSE(newVehicle->isEnabled()); // nowhere to save it yet
    openStore();
    EXPECT_TRUE(newVehicle->isEnabled());

    Build::vehicle(ctx(), u"Acme"_s, u"Road Star"_s);
    ctx().save();
    VehicleListView list(ctx(), session->settings(), session->appState(), session->errors());
    ASSERT_EQ(list.vehicles().size(), 1);
    EXPECT_FALSE(list.isShowingEmptyState());

    window.setCentralWidget(&list);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QPointer<VehicleFormSheet> sheet = list.addForm();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), u"New Vehicle"_s);
    QTest::keyClicks(sheet->makeField()->lineEdit(), u"Birch"_s);
    QTest::keyClicks(sheet->modelField()->lineEdit(), u"Estate"_s);
    ASSERT_TRUE(click(sheet->saveButton()));
    QCoreApplication::processEvents();
    ASSERT_EQ(list.vehicles().size(), 2);
    QStringList makes;
    for (const Vehicle *v : list.vehicles())
        makes << v->make();
    makes.sort();
    EXPECT_EQ(makes, (QStringList{u"Acme"_s, u"Birch"_s}));

    // The "+" beside Settings opens the same form.
    ASSERT_NE(list.addVehicleButton(), nullptr);
    EXPECT_EQ(list.addVehicleButton()->toolTip(), u"New Vehicle"_s);
    ASSERT_TRUE(click(list.addVehicleButton()));
    ASSERT_NE(list.addForm(), nullptr);
    EXPECT_EQ(list.addForm()->windowTitle(), u"New Vehicle"_s);
    ASSERT_TRUE(click(list.addForm()->cancelButton()));
    QCoreApplication::processEvents();
    EXPECT_EQ(list.vehicles().size(), 2);
    window.takeCentralWidget();
}

TEST_F(MainWindowTest, ViewMenuChecksTheSectionOnScreen)
{
    AppState &state = session->appState();
    auto checked = [&] {
        QList<DetailTab> out;
        for (DetailTab tab : detailTabMenuOrder())
            if (menus->tabAction(tab)->isChecked())
                out << tab;
        return out;
    };
    EXPECT_EQ(checked(), QList<DetailTab>{state.selectedTab()});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(chooseFromMenuBar(window.menuBar(), menus->viewMenu(), menus->tabAction(DetailTab::fuel)));
    EXPECT_EQ(state.selectedTab(), DetailTab::fuel);
    EXPECT_EQ(checked(), QList<DetailTab>{DetailTab::fuel});
    // Chosen elsewhere (the section picker): the menu follows.
    state.setSelectedTab(DetailTab::planning);
    EXPECT_EQ(checked(), QList<DetailTab>{DetailTab::planning});
    // Choosing the checked one again keeps it checked.
    ASSERT_TRUE(chooseFromMenuBar(window.menuBar(), menus->viewMenu(), menus->tabAction(DetailTab::planning)));
    EXPECT_EQ(checked(), QList<DetailTab>{DetailTab::planning});
    for (QMenu *menu : {menus->fileMenu(), menus->editMenu(), menus->viewMenu(), menus->helpMenu()})
        EXPECT_TRUE(menu->title().startsWith(u'&')) << menu->title().toStdString();
}

// The content fades in from the window background; meanwhile a click through
// the window reaches it, and the cover over it goes once the fade is over.
TEST_F(MainWindowTest, ContentTakesClicksWhileItFadesIn)
{
    openStore();
    MainWindow main(session->appState(), session->settings(), session->errors(), nullptr);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.showContent(*session->container(), mainWindowPages());
    auto *list = main.contentView()->findChild<VehicleListView *>();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(main.findChild<QWidget *>(u"contentFadeCover"_s), nullptr);
    QToolButton *add = list->addVehicleButton();
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, add->mapTo(&main, add->rect().center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->addForm() != nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main.findChild<QWidget *>(u"contentFadeCover"_s); }, 5000));
    if (list->addForm())
        list->addForm()->close();
}

TEST(MainWindowFrameWidth, WideEnoughForTheSectionTitlesWhereTheScreenAllows)
{
    const struct {
        QRect available;
        int preferred;
        QRect expected;
    } cases[] = {
        {QRect(0, 0, 1600, 1000), 1100, QRect(250, 0, 1100, 1000)},
        {QRect(0, 0, 2560, 1400), 1100, QRect(640, 0, 1280, 1400)}, // half is already wider
        {QRect(0, 0, 1000, 700), 1100, QRect(0, 0, 1000, 700)},     // never wider than the screen
    };
    for (const auto &c : cases)
        EXPECT_EQ(MainWindow::frameFor(c.available, c.preferred), c.expected);
    const QSize minimum = MainWindow::minimumWindowSize();
    EXPECT_LE(minimum.width(), 853);
    EXPECT_LE(minimum.height(), 480);
}

TEST_F(MainWindowTest, TwoThousandLongRecordsNeverWidenTheWindowAndThePickerTurnsToIcons)
{
    openStore();
    const QString longText = u"Replaced the front and rear brake discs and pads, bled the hydraulic system, "
                             u"checked the handbrake cable adjustment and road-tested the car afterwards"_s;
    Vehicle *car = Build::vehicle(ctx(), u"Grand Touring Motor Company of Great Britain"_s,
                                  u"Continental Supersport Long Wheelbase Estate"_s);
    for (int i = 0; i < 2000; ++i) {
        MaintenanceEvent *e = Build::maintenance(*car, kTestNow.addDays(-i), 100000 - i, longText, "1234.56");
        e->setPerformedBy(PerformedBy::garage);
        e->setWorkshopName(u"Kwik Fit Leamington Spa and Warwick Tyre, Exhaust and MOT Centre"_s);
    }
    for (int i = 0; i < 50; ++i) {
        Build::fuel(*car, kTestNow.addDays(-7 * i), 100000 - 300 * i)
            ->setStation(u"Shell Motorway Services Northbound Junction 15 Long Station Name"_s);
        Build::item(*car, u"Brake pad set front axle ceramic low dust long-life premium %1"_s.arg(i));
        Build::compliance(*car, ComplianceType::insurance)
            ->setProvider(u"The Very Long Named Insurance Company of the United Kingdom plc"_s);
    }
    ctx().save();

    MainWindow main(session->appState(), session->settings(), session->errors(), nullptr);
    MenuCommands mainMenus(*main.menuBar(), *session, {});
    const QSize minimum = MainWindow::minimumWindowSize();
    EXPECT_EQ(main.minimumSize(), minimum);
    main.showContent(*session->container(), mainWindowPages());
    main.resize(minimum);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto *detail = main.contentView()->findChild<VehicleDetailView *>();
    ASSERT_NE(detail, nullptr);
    for (DetailTab tab : detailTabDisplayOrder()) {
        session->appState().setSelectedTab(tab);
        QTest::qWait(20);
        SCOPED_TRACE(title(tab).toStdString());
        EXPECT_EQ(main.width(), minimum.width());
        // What the content asks for, menu bar included, fits the window's minimum.
        EXPECT_LE(main.minimumSizeHint().width(), minimum.width()) << tooBig(&main, minimum.width() - 220);
        EXPECT_LE(main.minimumSizeHint().height(), minimum.height()) << tooBig(&main, 200, Qt::Vertical);
    }

    // Too narrow for the nine titles: icons, each naming its section in a tooltip.
    SegmentedPicker *picker = detail->sectionPicker();
    ASSERT_TRUE(picker->showsIcons());
    // The pointer rests on the first icon, moved there through the window.
    const QPoint onFirst = picker->mapTo(&main, picker->segmentRects()[0].center().toPoint());
    QTest::mouseMove(main.windowHandle(), onFirst);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::text() == title(detailTabDisplayOrder()[0]); }, 5000))
        << QToolTip::text().toStdString();
    QToolTip::hideText();

    // Wide enough: every title in full.
    main.resize(1400, 800);
    QTest::qWait(20);
    EXPECT_FALSE(picker->showsIcons());
    EXPECT_GE(picker->width(), picker->titlesWidth());
}

} // namespace

// A store of a long log and a short one, read by the window as the user moves
// between them, with a bound of 10 records on what vehicles left may keep.
class HeldRecordsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        {
            // Made through a container of its own: the window reads them anew.
            auto made = ModelContainer::open(dir.filePath(u"dulvo.sqlite"_s));
            ModelContext &c = made->mainContext();
            Vehicle *longLog = Build::vehicle(c, u"Long"_s);
            for (int i = 0; i < 30; ++i) {
                MaintenanceEvent *e = Build::maintenance(*longLog, kTestNow.addDays(-i), 1000 + i,
                                                         u"Service %1"_s.arg(i), "12.5");
                e->setNotes(u"note %1"_s.arg(i));
                if (i % 10 == 0)
                    e->setReceiptData(QByteArray(64, char('a' + i / 10)));
            }
            Build::maintenance(*Build::vehicle(c, u"Short"_s));
            c.save();
        }
        openStore();
        HeldCollections::of(ctx()).setKeptRecords(10);
        main = std::make_unique<MainWindow>(session->appState(), session->settings(), session->errors(), nullptr);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        main->showContent(*session->container(), mainWindowPages());
        list = main->contentView()->findChild<VehicleListView *>();
        auto *detail = main->contentView()->findChild<VehicleDetailView *>();
        ASSERT_TRUE(list && detail);
        for (Vehicle *v : ctx().fetch<Vehicle>())
            (v->make() == u"Long"_s ? longLog : shortLog) = v;
        const auto &order = VehicleDetailView::displayOrder();
        ASSERT_TRUE(clickSegment(detail->sectionPicker(),
                                 int(std::find(order.begin(), order.end(), DetailTab::maintenance) - order.begin())));
    }
    void TearDown() override
    {
        main.reset();
        MainWindowTest::TearDown();
    }

    // Clicks the vehicle in the sidebar; true once its whole log is shown.
    bool showLog(Vehicle *vehicle, std::size_t records)
    {
        QListView *view = list->listView();
        const QModelIndex row = view->model()->index(int(list->vehicles().indexOf(vehicle)), 0);
        if (!click(view->viewport(), view->visualRect(row).center()))
            return false;
        return QTest::qWaitFor([&] {
            auto *tab = main->findChild<MaintenanceLogTab *>();
            return tab && tab->isVisible() && tab->vehicle() == vehicle && tab->isUpToDate()
                && tab->shownEvents().size() == records;
        }, 10000);
    }
    bool held(Vehicle *vehicle) { return BackgroundCollectionRead::isRead(*vehicle, Vehicle::C_maintenanceEvents); }
    bool letGo(Vehicle *vehicle)
    {
        return QTest::qWaitFor([&] {
            return !held(vehicle) && BackgroundCollectionRead::heldList(*vehicle, Vehicle::C_maintenanceEvents).empty();
        }, 10000);
    }
    // Every stored value of the vehicle's records, in key order.
    std::vector<std::vector<Value>> values(Vehicle *vehicle)
    {
        std::vector<std::vector<Value>> out;
        for (MaintenanceEvent *e : vehicle->maintenanceEvents()) {
            out.emplace_back();
            for (std::size_t f = 0; f < e->schema().fields.size(); ++f)
                out.back().push_back(e->rawValue(int(f)));
        }
        return out;
    }

    std::unique_ptr<MainWindow> main;
    VehicleListView *list = nullptr;
    Vehicle *longLog = nullptr;
    Vehicle *shortLog = nullptr;
};

TEST_F(HeldRecordsTest, ALongLogLeftIsLetGoAndReadBackAsItWas)
{
    ASSERT_TRUE(showLog(longLog, 30));
    // Shown, it stays whatever the bound, which each save looks at again.
    longLog->maintenanceEvents()[1]->setNotes(u"edited"_s);
    ctx().save();
    QCoreApplication::processEvents();
    EXPECT_TRUE(held(longLog));
    const std::vector<std::vector<Value>> before = values(longLog);

    ASSERT_TRUE(showLog(shortLog, 1));
    ASSERT_TRUE(letGo(longLog));
    EXPECT_TRUE(held(shortLog));
    ASSERT_TRUE(showLog(longLog, 30));
    EXPECT_EQ(values(longLog), before);
    // The log read again is the tab's own: a record deleted from it goes.
    auto *tab = main->findChild<MaintenanceLogTab *>();
    tab->deleteRecord(tab->shownEvents().front());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->isUpToDate() && tab->shownEvents().size() == 29; }, 5000));
}

TEST_F(HeldRecordsTest, APendingEditIsNeverDropped)
{
    ASSERT_TRUE(showLog(longLog, 30));
    MaintenanceEvent *edited = longLog->maintenanceEvents()[3];
    const QUuid id = edited->id();
    edited->setNotes(u"not saved yet"_s);
    ASSERT_TRUE(showLog(shortLog, 1));
    QCoreApplication::processEvents(); // what the move queued
    EXPECT_TRUE(held(longLog));
    EXPECT_EQ(edited->notes(), u"not saved yet"_s);

    // Saved, nothing holds the log back.
    ctx().save();
    ASSERT_TRUE(letGo(longLog));
    ASSERT_TRUE(showLog(longLog, 30));
    const auto events = longLog->maintenanceEvents();
    const auto again = std::find_if(events.begin(), events.end(), [&](MaintenanceEvent *e) { return e->id() == id; });
    ASSERT_NE(again, events.end());
    EXPECT_EQ((*again)->notes(), u"not saved yet"_s);
}
