// The companion sync as the app runs it: the session's controller is started
// by the start-up step (not by the window), its status shows in the footer,
// the detail screen's re-sync button drives it, a received envelope lands in
// the store; over real TLS, companions waiting to join are asked about one
// at a time in the footer, beside the work, and answered with the mouse or
// the keyboard, an address turned away is not asked again for a while, and
// Settings forgets one; a refused import says why in the footer and in
// Settings; a store too large for one message is refused to both ends.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Platform/PeerTrustStore.h"
#include "Platform/TlsPeerTransport.h"
#include "Controllers/CompanionAdmissionPrompt.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Session/AppSession.h"
#include "Services/Session/StartupTask.h"
#include "Services/Settings/AppState.h"
#include "Services/Sync/CompanionSyncController.h"
#include "Services/Sync/CompanionSyncService.h"
#include "Views/CompanionAdmissionView.h"
#include "Views/CompanionFooter.h"
#include "Views/CompanionsSection.h"
#include "Views/ContentView.h"
#include "Views/MainWindow.h"
#include "Views/Pages.h"
#include "Views/SettingsView.h"
#include "Views/Components/Fields/SegmentedPicker.h"
#include "Views/Fuel/FuelEntrySheet.h"
#include "Views/Fuel/FuelLogTab.h"
#include "Views/Vehicles/VehicleDetailView.h"

#include "support/CompanionSyncSupport.h"
#include "support/FakePeerTransport.h"
#include "support/Heartbeat.h"
#include "support/LoopbackCompanion.h"
#include "support/StoreFixture.h"
#include "support/SyncJson.h"
#include "support/WidgetSupport.h"
#include "support/WindowKeys.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace dulvo;
using namespace dulvo::test;

namespace {

class CompanionWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DefaultsStore::setStandardPath(dir.filePath(QStringLiteral("defaults.json")));
        defaults = std::make_unique<DefaultsStore>(dir.filePath(QStringLiteral("prefs.json")));
        Clock::reset();
        session = std::make_unique<AppSession>(*defaults);
        session->adoptStore(ModelContainer::open(dir.filePath(QStringLiteral("store.sqlite"))));
    }
    void TearDown() override
    {
        view.reset();
        session.reset();
        Clock::reset();
    }
    ModelContext &context() const { return *session->context(); }
    CompanionSyncController &sync() const { return *session->companionSync(); }
    void useFakeTransport()
    {
        auto t = std::make_unique<FakeTransport>();
        transport = t.get();
        auto service = std::make_unique<CompanionSyncService>(
            std::move(t), [this](int ms, QObject *, std::function<void()> work) { timers.push_back({ms, std::move(work)}); });
        session->setCompanionSync(
            std::make_unique<CompanionSyncController>(std::move(service), &session->errors()));
    }
    // The real link on loopback, remembering peers in `trustPath()`, with a
    // cap of `maxEnvelopeBytes` on this computer's envelope.
    void useLoopback(qint64 maxEnvelopeBytes = CompanionSyncService::kMaxFrameBytes)
    {
        ASSERT_TRUE(desktop = PeerIdentity::loadOrCreate(dir.filePath("desktop"), "Test Desktop"));
        trust = std::make_unique<PeerTrustStore>(trustPath());
        TlsPeerTransport::Options options;
        options.address = QHostAddress::LocalHost;
        options.displayName = QStringLiteral("Test Desktop");
        auto t = std::make_unique<TlsPeerTransport>(*desktop, *trust, options, nullptr);
        tls = t.get();
        session->setCompanionSync(std::make_unique<CompanionSyncController>(
            std::make_unique<CompanionSyncService>(std::move(t), CompanionSyncService::Scheduler(), maxEnvelopeBytes),
            &session->errors()));
    }
    QString trustPath() const { return dir.filePath("desktop/companion-peers.json"); }
    // The app up and running, with `phone` admitted at `admittedAt` and connected.
    std::unique_ptr<LoopbackCompanion> admittedAndConnected(const PeerIdentity &phone, const QDateTime &admittedAt)
    {
        trust->remember(certificateFingerprint(phone.certificate), "Ann's iPhone", admittedAt);
        makeView();
        runStartupTask();
        auto c = std::make_unique<LoopbackCompanion>(&phone);
        EXPECT_TRUE(c->connectTo(tls->port()));
        c->hello("Ann's iPhone");
        EXPECT_TRUE(c->waitForFrames(2));
        return c;
    }
    PeerIdentity phone(const QString &name)
    {
        return *PeerIdentity::loadOrCreate(dir.filePath(name), name);
    }
    void makeView()
    {
        view = std::make_unique<ContentView>(*session->container(), session->appState(),
                                             session->settings(), session->errors(),
                                             &session->updates(), session->companionSync(),
                                             mainWindowPages());
        view->resize(1000, 700);
        view->show();
        settle();
    }
    // What the application does once the window is up.
    void runStartupTask()
    {
        StartupTask task(*session);
        QSignalSpy finished(&task, &StartupTask::finished);
        task.start();
        ASSERT_TRUE(finished.wait(5000));
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QTest::qWait(10);
    }
    QString footerText() const { return view->companionFooter()->state().text; }
    // The sync's state as the window holds it.
    CompanionSyncState syncState() const { return view->companionSyncStatus().state; }
    bool footerShown() const { return view->companionFooter()->isVisible(); }
    VehicleDetailView *detail() const { return view->findChild<VehicleDetailView *>(); }
    // The admission questions on screen now, wherever they are.
    QList<CompanionAdmissionView *> openQuestions() const
    {
        QList<CompanionAdmissionView *> open;
        for (QWidget *w : QApplication::allWidgets())
            if (auto *q = qobject_cast<CompanionAdmissionView *>(w); q && q->isVisible())
                open.append(q);
        return open;
    }
    // The question shows in the window's companion footer.
    std::unique_ptr<CompanionAdmissionPrompt> makePrompt()
    {
        return std::make_unique<CompanionAdmissionPrompt>(sync(), [this] { return view->companionFooter(); });
    }
    // A stranger's phone, with a certificate of its own, says hello from `source`.
    std::unique_ptr<LoopbackCompanion> stranger(const PeerIdentity &phone, const QString &name,
                                                const QHostAddress &source = {})
    {
        auto c = std::make_unique<LoopbackCompanion>(&phone);
        EXPECT_TRUE(c->connectTo(tls->port(), source));
        c->hello(name);
        return c;
    }

    QTemporaryDir dir;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppSession> session;
    std::unique_ptr<ContentView> view;
    FakeTransport *transport = nullptr;
    std::vector<std::pair<int, std::function<void()>>> timers;
    std::optional<PeerIdentity> desktop;
    std::unique_ptr<PeerTrustStore> trust;
    TlsPeerTransport *tls = nullptr;
};

TEST_F(CompanionWindowTest, StartedByTheStartupStepNotByTheWindow)
{
    useFakeTransport();
    makeView();
    EXPECT_EQ(transport->advertised, 0);
    EXPECT_EQ(syncState(), CompanionSyncState::ready);
    runStartupTask();
    EXPECT_EQ(transport->advertised, 1);
    EXPECT_EQ(syncState(), CompanionSyncState::visibleNearby);
    EXPECT_FALSE(footerShown());

    transport->join("peer-1", "Ann's iPhone");
    ASSERT_TRUE(waitFor([&] { return syncState() == CompanionSyncState::sentVehicles; }));
    EXPECT_TRUE(footerShown());
    EXPECT_EQ(footerText(), "Sent vehicles");

    // The window coming and going leaves the sync alone.
    view->hide();
    view->show();
    settle();
    EXPECT_EQ(syncState(), CompanionSyncState::sentVehicles);
    EXPECT_EQ(transport->disconnectedAll, 0);
    EXPECT_EQ(transport->advertised, 1);
}

TEST_F(CompanionWindowTest, NoAvahiDaemonShowsInTheFooter)
{
    useFakeTransport();
    makeView();
    runStartupTask();
    transport->problem = QStringLiteral("Not visible nearby: the Avahi daemon is not running");
    emit transport->discoveryProblemChanged();
    EXPECT_TRUE(footerShown());
    EXPECT_EQ(footerText(), transport->problem);
    EXPECT_EQ(view->companionFooter()->state().icon, "exclamationmark.triangle");
}

TEST_F(CompanionWindowTest, ResyncButtonAsksAndWaits)
{
    useFakeTransport();
    auto *v = context().create<Vehicle>();
    v->setMake(QStringLiteral("Mazda"));
    context().save();
    makeView();
    runStartupTask();
    ASSERT_TRUE(detail());
    QToolButton *resync = nullptr;
    for (QToolButton *b : detail()->findChildren<QToolButton *>())
        if (b->text() == "Re-sync")
            resync = b;
    ASSERT_TRUE(resync);
    EXPECT_TRUE(resync->isVisible());

    QTest::mouseClick(resync, Qt::LeftButton);
    EXPECT_EQ(syncState(), CompanionSyncState::noCompanion);
    transport->join("peer-1", "Ann's iPhone");
    ASSERT_TRUE(waitFor([&] { return transport->sent.size() == 1; }));
    QTest::mouseClick(resync, Qt::LeftButton);
    EXPECT_EQ(syncState(), CompanionSyncState::waiting);
    EXPECT_EQ(detail()->resyncButtonText(), "I need a sec");
    EXPECT_EQ(footerText(), "For this I need a sec");
    ASSERT_EQ(timers.size(), 1u);
    timers[0].second();
    EXPECT_EQ(footerText(), "Still waiting for companion");
    EXPECT_EQ(view->companionFooter()->state().icon, "clock");
}

TEST_F(CompanionWindowTest, ReceivedEnvelopeLandsInTheStoreAndTheSummaryShows)
{
    useFakeTransport();
    makeView();
    runStartupTask();
    transport->join("peer-1", "Ann's iPhone");
    transport->receive("peer-1", syncEnvelopeJson({syncVehicleJson(kVehicleA, {syncReadingJson(readingID(1))})}));
    ASSERT_TRUE(waitFor([&] { return transport->resumed.size() == 1; })); // merged
    settle();
    EXPECT_EQ(syncState(), CompanionSyncState::received);
    EXPECT_EQ(footerText(), "1 vehicle(s), 1 reading(s) received from Ann's iPhone");
    ASSERT_EQ(view->vehicles().size(), 1u);
    EXPECT_EQ(view->vehicles()[0]->id(), QUuid::fromString(kVehicleA));
    EXPECT_EQ(view->vehicles()[0]->diagnosticReadings().size(), 1u);

    // What we send back is every vehicle of the store.
    transport->sent.clear();
    transport->receive("peer-1", "{\"kind\":\"snapshotRequest\"}");
    ASSERT_TRUE(waitFor([&] { return transport->sent.size() == 1; }));
    EXPECT_TRUE(transport->sent[0].frame.contains(kVehicleA.toUtf8()));
}

// Clicks `widget` at `pos` (its middle when null) through its window, as the
// window system hands a click over: a window that another holds (a modal
// dialog over it) does not get it.
bool clickThroughWindow(QWidget *widget, QPoint pos = QPoint())
{
    if (!widget || !widget->isVisible() || !widget->isEnabled())
        return false;
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, pos.isNull() ? widget->rect().center() : pos);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    return true;
}

// Whether `question` takes an answer: it waits a moment after it appears.
bool armed(CompanionAdmissionView *question)
{
    return question && waitFor([&] { return question->allowButton()->isEnabled(); });
}

// Two companions wait; answering the first question leaves exactly one open,
// the second's, and each companion gets the answer the user clicked.
TEST_F(CompanionWindowTest, TwoCompanionsWaitingAreAskedInTurn)
{
    useLoopback();
    makeView();
    const auto prompt = makePrompt();
    runStartupTask();
    const PeerIdentity annPhone = phone("ann"), benPhone = phone("ben");
    const auto ann = stranger(annPhone, "<b>Ann</b>");
    ASSERT_TRUE(waitFor([&] { return prompt->view() != nullptr; }));
    // From another address: one address holds one stranger waiting.
    const auto ben = stranger(benPhone, "Ben's iPad", QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(waitFor([&] { return sync().currentAdmission().has_value(); }));
    QTest::qWait(50);

    ASSERT_EQ(openQuestions().size(), 1);
    QPointer<CompanionAdmissionView> first = prompt->view();
    EXPECT_EQ(first->questionLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(first->questionLabel()->text().contains("<b>Ann</b>"));
    EXPECT_EQ(first->fingerprintLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(first->fingerprintLabel()->text().replace('\n', ':').contains(
        certificateFingerprint(annPhone.certificate)));
    ASSERT_TRUE(armed(first));
    ASSERT_TRUE(click(first->allowButton()));
    // Still there once the click is over: deleted later, not inside its own signal.
    EXPECT_TRUE(first);
    ASSERT_TRUE(ann->waitForFrames(2));
    EXPECT_EQ(ann->frameType(0), "welcome");

    ASSERT_TRUE(waitFor([&] { return !first; })); // deleted once its own signal was over
    ASSERT_EQ(openQuestions().size(), 1);
    CompanionAdmissionView *second = prompt->view();
    EXPECT_TRUE(second->questionLabel()->text().contains("Ben's iPad"));
    ASSERT_TRUE(armed(second));
    ASSERT_TRUE(clickThroughWindow(second->declineButton()));
    ASSERT_TRUE(ben->waitForClosed());
    ASSERT_EQ(ben->frames.size(), 1);
    EXPECT_EQ(ben->frameType(0), "declined");
    settle();
    EXPECT_TRUE(openQuestions().isEmpty());
    EXPECT_FALSE(view->companionFooter()->question());
    EXPECT_EQ(connectedNames(sync().service().transport()), QStringList{"<b>Ann</b>"});
    EXPECT_TRUE(trust->isAdmitted(certificateFingerprint(annPhone.certificate)));
    EXPECT_FALSE(trust->isAdmitted(certificateFingerprint(benPhone.certificate)));
}

// A stranger that gives an admitted phone's name (in any case, with another
// apostrophe) is told from that phone only by its certificate: its question
// says that a companion of that name is allowed already. A name of its own
// says nothing of the kind.
TEST_F(CompanionWindowTest, AStrangerGivingAnAdmittedPhonesNameIsAskedWithAWarning)
{
    useLoopback();
    const PeerIdentity annPhone = phone("ann");
    trust->remember(certificateFingerprint(annPhone.certificate), "Ann's iPhone", QDateTime::currentDateTimeUtc());
    makeView();
    const auto prompt = makePrompt();
    runStartupTask();
    struct Case {
        QString key, name, source;
        bool warned;
    };
    for (const Case &c : {Case{"mallory", "Ann's iPhone", "127.0.0.2", true},
                          Case{"mallory-2", "ann's iphone", "127.0.0.3", true},
                          Case{"mallory-3", "ANN’S IPHONE", "127.0.0.5", true},
                          Case{"ben", "Ben's iPad", "127.0.0.4", false}}) {
        SCOPED_TRACE(c.name.toStdString());
        const auto asking = stranger(phone(c.key), c.name, QHostAddress(c.source));
        ASSERT_TRUE(waitFor([&] { return prompt->view() && prompt->view()->invitation().displayName == c.name; }));
        CompanionAdmissionView *question = prompt->view();
        EXPECT_EQ(question->sameNameLabel()->isVisible(), c.warned);
        EXPECT_EQ(question->sameNameLabel()->textFormat(), Qt::PlainText);
        EXPECT_TRUE(question->sameNameLabel()->text().contains(c.name));
        ASSERT_TRUE(armed(question));
        ASSERT_TRUE(click(question->declineButton()));
        ASSERT_TRUE(asking->waitForClosed());
    }
}

// A click meant for a question that has just gone lands on the one that
// takes its place, under the pointer: it answers nothing. The new question
// takes an answer a second after it appears, and the answer is its own.
TEST_F(CompanionWindowTest, AClickMeantForAQuestionThatHasGoneAnswersNothing)
{
    useLoopback();
    makeView();
    const auto prompt = makePrompt();
    runStartupTask();
    const PeerIdentity annPhone = phone("ann"), benPhone = phone("ben");
    auto ann = stranger(annPhone, "Ann's iPhone");
    ASSERT_TRUE(waitFor([&] { return prompt->view() != nullptr; }));
    const auto ben = stranger(benPhone, "Ben's iPad", QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(armed(prompt->view()));
    QPushButton *allow = prompt->view()->allowButton();
    QWidget *window = allow->window();
    const QPoint pointer = allow->mapTo(window, allow->rect().center());

    // Ann's phone goes as the user moves to click Allow on its question.
    ann->socket.abort();
    ASSERT_TRUE(waitFor([&] { return prompt->view() && prompt->view()->questionLabel()->text().contains("Ben's iPad"); }));
    CompanionAdmissionView *bens = prompt->view();
    ASSERT_EQ(bens->allowButton()->mapTo(window, bens->allowButton()->rect().center()), pointer);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, pointer);
    QTest::qWait(100);
    EXPECT_TRUE(ben->frames.isEmpty());
    EXPECT_FALSE(trust->isAdmitted(certificateFingerprint(benPhone.certificate)));
    ASSERT_EQ(prompt->view(), bens);

    // Once it has been on screen a moment, the same click answers it.
    ASSERT_TRUE(armed(bens));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, pointer);
    ASSERT_TRUE(ben->waitForFrames(1));
    EXPECT_EQ(ben->frameType(0), "welcome");
    EXPECT_TRUE(trust->isAdmitted(certificateFingerprint(benPhone.certificate)));
    EXPECT_FALSE(trust->isAdmitted(certificateFingerprint(annPhone.certificate)));
}

// A stranger waiting to join does not hold the window: its question waits in
// the footer while the user clicks through the window and types and saves a
// fill-up; it keeps the focus where the user put it, and its buttons are
// reached with Tab and pressed with the keyboard.
TEST_F(CompanionWindowTest, AStrangerWaitingLeavesTheWindowToTheUser)
{
    useLoopback();
    auto *car = context().create<Vehicle>();
    car->setMake(QStringLiteral("Mazda"));
    context().save();
    makeView();
    const auto prompt = makePrompt();
    runStartupTask();
    ASSERT_TRUE(activate(view.get()));
    const PeerIdentity strangerPhone = phone("stranger");
    const auto mallory = stranger(strangerPhone, "Mallory's Phone");
    ASSERT_TRUE(waitFor([&] { return prompt->view() && prompt->view()->isVisible(); }));
    CompanionAdmissionView *question = prompt->view();
    EXPECT_TRUE(view->companionFooter()->isAncestorOf(question));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::activeWindow(), view.get());
    // Waiting there, it asks the window for no more room than it has at its smallest.
    EXPECT_LE(view->minimumSizeHint().width(), MainWindow::minimumWindowSize().width());

    // The fuel section and its add button, clicked through the window.
    ASSERT_TRUE(detail());
    SegmentedPicker *picker = detail()->sectionPicker();
    const auto &order = VehicleDetailView::displayOrder();
    const int fuelAt = int(std::find(order.begin(), order.end(), DetailTab::fuel) - order.begin());
    ASSERT_TRUE(clickThroughWindow(picker, picker->segmentRects().value(fuelAt).center().toPoint()));
    ASSERT_TRUE(waitFor([&] { return detail()->visibleTab() == DetailTab::fuel; }));
    auto *fuel = qobject_cast<FuelLogTab *>(detail()->tabPage(DetailTab::fuel));
    ASSERT_TRUE(fuel);
    QAbstractButton *add = buttonShowing(view.get(), detail()->addButtonText());
    ASSERT_TRUE(clickThroughWindow(add));
    ASSERT_TRUE(waitFor([&] { return fuel->editor() && fuel->editor()->isVisible(); }));
    FuelEntrySheet *sheet = fuel->editor();

    // Typed as the keyboard types, and saved with a click.
    WindowKeys keys(sheet);
    const auto typeInField = [&](QWidget *field, const QString &text) {
        ASSERT_TRUE(clickThroughWindow(field));
        ASSERT_TRUE(waitFor([&] { return field->hasFocus(); }));
        keys.key(Qt::Key_A, Qt::ControlModifier);
        keys.type(text);
    };
    typeInField(sheet->mileageField(), "1750");
    typeInField(sheet->litersField(), "38.5");
    typeInField(sheet->costField(), "57.75");
    ASSERT_TRUE(clickThroughWindow(sheet->confirmButton()));
    ASSERT_TRUE(waitFor([&] { return context().fetch<FuelEntry>().size() == 1; }));
    EXPECT_EQ(context().fetch<FuelEntry>()[0]->mileage(), 1750);
    EXPECT_FALSE(session->errors().hasReport());
    ASSERT_TRUE(waitFor([&] { return !fuel->editor() || !fuel->editor()->isVisible(); }));

    // All along the question waited; the keyboard reaches it, its buttons
    // in their order on screen: "Don't Allow", then "Allow".
    ASSERT_EQ(prompt->view(), question);
    EXPECT_TRUE(mallory->frames.isEmpty());
    ASSERT_TRUE(armed(question));
    ASSERT_TRUE(activate(view.get()));
    WindowKeys windowKeys(view.get());
    for (int i = 0; i < 400 && !question->declineButton()->hasFocus(); ++i)
        windowKeys.tab();
    ASSERT_TRUE(question->declineButton()->hasFocus());
    ASSERT_LT(question->declineButton()->mapTo(question, QPoint()).x(), question->allowButton()->mapTo(question, QPoint()).x());
    windowKeys.tab();
    ASSERT_TRUE(question->allowButton()->hasFocus());
    windowKeys.backtab();
    ASSERT_TRUE(question->declineButton()->hasFocus());
    windowKeys.key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(mallory->waitForClosed());
    ASSERT_EQ(mallory->frames.size(), 1);
    EXPECT_EQ(mallory->frameType(0), "declined");
    ASSERT_TRUE(waitFor([&] { return openQuestions().isEmpty(); }));
}

// The settings sheet holds the window while it is open: the question waits in
// its Companions section too, and is answered there.
TEST_F(CompanionWindowTest, WhileSettingsIsOpenTheQuestionWaitsInTheCompanionsSection)
{
    useLoopback();
    makeView();
    const auto prompt = makePrompt();
    runStartupTask();
    session->appState().setShowingSettings(true);
    ASSERT_TRUE(waitFor([&] { return view->settingsSheet() && view->settingsSheet()->isVisible(); }));
    CompanionsSection *section = view->settingsSheet()->companionsSection();
    EXPECT_FALSE(section->question());

    const PeerIdentity annPhone = phone("ann");
    const auto ann = stranger(annPhone, "Ann's iPhone");
    ASSERT_TRUE(waitFor([&] { return section->question() && section->question()->isVisible(); }));
    EXPECT_TRUE(section->question()->questionLabel()->text().contains("Ann's iPhone"));
    EXPECT_EQ(section->question()->fingerprintLabel()->toolTip(), certificateFingerprint(annPhone.certificate));
    // Scrolled to with the wheel over the sheet's scroll bar, as the sheet is
    // taller than its window.
    QPushButton *allow = section->question()->allowButton();
    auto *scroll = view->settingsSheet()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    for (int i = 0; i < 100 && allow->visibleRegion().boundingRect() != allow->rect(); ++i) {
        QWidget *top = scroll->window();
        const QPoint local = bar->mapTo(top, bar->rect().center());
        QWindowSystemInterface::handleWheelEvent(
            top->windowHandle(), local, top->mapToGlobal(local), QPoint(), QPoint(0, -120));
        QApplication::processEvents();
    }
    ASSERT_EQ(allow->visibleRegion().boundingRect(), allow->rect());
    ASSERT_TRUE(armed(section->question()));
    ASSERT_TRUE(clickThroughWindow(allow));
    ASSERT_TRUE(ann->waitForFrames(1));
    EXPECT_EQ(ann->frameType(0), "welcome");
    ASSERT_TRUE(waitFor([&] { return !section->question() && !prompt->view(); }));
    ASSERT_TRUE(waitFor([&] { return section->list()->model()->rowCount() == 1; }));
}

// An address turned away is not asked about again for ten minutes of the
// app's clock, whatever new certificate it comes with: after a "Don't Allow",
// and after a minute without an answer, when the question goes away by
// itself. A minute without an answer declines no certificate: the same phone
// is asked about again once the ten minutes are over.
TEST_F(CompanionWindowTest, AnAddressTurnedAwayIsNotAskedAgainForTenMinutes)
{
    useLoopback();
    Clock::setNow(QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC));
    makeView();
    const auto prompt = makePrompt();
    runStartupTask();
    const PeerIdentity annPhone = phone("ann");

    int made = 0;
    // A phone with a certificate never seen before.
    const auto freshPhone = [&] { return phone(QStringLiteral("cert-%1").arg(++made)); };
    // Whether a new certificate from the usual address is turned away unasked.
    const auto turnedAwayUnasked = [&] {
        const PeerIdentity fresh = freshPhone();
        const auto c = stranger(fresh, "Stranger");
        if (!c->waitForClosed())
            return false;
        return c->frames.size() == 1 && c->frameType(0) == "declined" && !prompt->view();
    };

    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "Don't Allow" : "no answer");
        const PeerIdentity first = answered ? freshPhone() : annPhone;
        const auto asking = stranger(first, "Stranger");
        ASSERT_TRUE(waitFor([&] { return prompt->view() != nullptr; }));
        if (answered) {
            ASSERT_TRUE(armed(prompt->view()));
            ASSERT_TRUE(clickThroughWindow(prompt->view()->declineButton()));
        } else {
            Clock::advance(CompanionSyncController::kAdmissionTimeoutMs - 1000);
            QTest::qWait(700);
            ASSERT_TRUE(prompt->view()) << "gone before its minute";
            Clock::advance(1000);
        }
        ASSERT_TRUE(asking->waitForClosed());
        EXPECT_EQ(asking->frameType(0), "declined");
        ASSERT_TRUE(waitFor([&] { return openQuestions().isEmpty(); }));
        EXPECT_FALSE(footerShown());

        // Nine minutes, fifty-nine seconds on, still unasked.
        EXPECT_TRUE(turnedAwayUnasked());
        Clock::advance(5 * 60'000);
        EXPECT_TRUE(turnedAwayUnasked());
        Clock::advance(CompanionSyncController::kAddressPauseMs - 5 * 60'000 - 1000);
        EXPECT_TRUE(turnedAwayUnasked());
        // Another address is asked meanwhile.
        const PeerIdentity other = freshPhone();
        const auto elsewhere = stranger(other, "Ben's iPad", QHostAddress(QStringLiteral("127.0.0.2")));
        ASSERT_TRUE(waitFor([&] { return prompt->view() != nullptr; }));
        ASSERT_TRUE(armed(prompt->view()));
        ASSERT_TRUE(clickThroughWindow(prompt->view()->allowButton()));
        ASSERT_TRUE(elsewhere->waitForFrames(1));
        EXPECT_EQ(elsewhere->frameType(0), "welcome");

        // Ten minutes on, the address is asked about again.
        Clock::advance(1000);
        const PeerIdentity again = answered ? freshPhone() : annPhone;
        const auto back = stranger(again, "Stranger");
        ASSERT_TRUE(waitFor([&] { return prompt->view() != nullptr; }));
        EXPECT_TRUE(prompt->view()->fingerprintLabel()->text().replace('\n', ':').contains(
            certificateFingerprint(again.certificate)));
        ASSERT_TRUE(armed(prompt->view()));
        ASSERT_TRUE(clickThroughWindow(prompt->view()->declineButton()));
        ASSERT_TRUE(back->waitForClosed());
        Clock::advance(CompanionSyncController::kAddressPauseMs);
    }
}

// "Forget" in Settings takes the trust back at once: the phone's live
// connection closes, and its next one is a stranger's, asked about again.
TEST_F(CompanionWindowTest, ForgetClosesTheCompanionAndItIsAskedAboutAgain)
{
    useLoopback();
    const PeerIdentity annPhone = phone("ann");
    const QString fingerprint = certificateFingerprint(annPhone.certificate);
    const auto ann = admittedAndConnected(annPhone, QDateTime(QDate(2024, 2, 1), QTime(9, 0), Qt::UTC));

    session->appState().setShowingSettings(true);
    ASSERT_TRUE(waitFor([&] { return view->settingsSheet() && view->settingsSheet()->isVisible(); }));
    CompanionsSection *section = view->settingsSheet()->companionsSection();
    ASSERT_TRUE(section);
    QTreeView *list = section->list();
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, AdmittedCompanionsModel::name).data().toString(), "Ann's iPhone");
    EXPECT_EQ(list->model()->index(0, AdmittedCompanionsModel::fingerprint).data(Qt::ToolTipRole), fingerprint);
    EXPECT_EQ(list->model()->index(0, AdmittedCompanionsModel::admitted).data().toString(), "1 Feb 2024\n09:00");
    EXPECT_FALSE(section->forgetButton()->isEnabled());

    const QRect row = list->visualRect(list->model()->index(0, AdmittedCompanionsModel::name));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(section->forgetButton()->isEnabled());
    QTest::mouseClick(section->forgetButton(), Qt::LeftButton);
    ASSERT_TRUE(ann->waitForClosed());
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_FALSE(PeerTrustStore(trustPath()).isAdmitted(fingerprint));
    EXPECT_FALSE(session->errors().hasReport());

    LoopbackCompanion again(&annPhone);
    ASSERT_TRUE(again.connectTo(tls->port()));
    again.hello("Ann's iPhone");
    ASSERT_TRUE(waitFor([&] { return sync().currentAdmission().has_value(); }));
    EXPECT_EQ(sync().currentAdmission()->fingerprint, fingerprint);
    QTest::qWait(50);
    EXPECT_TRUE(again.frames.isEmpty());
}

// A companion's envelope with a value beyond its bounds is refused: the
// footer, in place of what arrived before, and Settings' Companions section
// say which record and member, as plain text. A merge the store refuses says
// why the same way; an envelope merged takes the reason out of Settings.
TEST_F(CompanionWindowTest, ARefusedImportSaysWhyInTheFooterAndInSettings)
{
    useLoopback();
    const PeerIdentity annPhone = phone("ann");
    const auto ann = admittedAndConnected(annPhone, QDateTime::currentDateTimeUtc());
    ann->send(syncEnvelopeJson({syncVehicleJson(kVehicleA)}));
    ASSERT_TRUE(waitFor([&] { return syncState() == CompanionSyncState::received; }));
    ASSERT_TRUE(waitFor([&] { return view->vehicles().size() == 1u; })); // merged

    const QByteArray beyond = syncEnvelopeJson(
        {syncVehicleJson(kVehicleA, {}, 150400, syncFuelEntriesJson({150000, 150400, 13122400}))});
    ann->send(beyond);
    const QString refused =
        QStringLiteral("Companion import failed: vehicle “Mazda MX-5”, fuel entry of 3 Feb 2024: Mileage: outside 0 to ");
    ASSERT_TRUE(waitFor([&] { return footerText().startsWith(refused); })) << footerText().toStdString();
    // The phone asks for ours and gets it: the failure stays until an envelope is merged.
    const qsizetype had = ann->frames.size();
    ann->send("{\"kind\":\"snapshotRequest\"}");
    ASSERT_TRUE(ann->waitForFrames(int(had) + 1));
    EXPECT_TRUE(ann->frames.back().startsWith("{\"exportedAt\":"));
    EXPECT_TRUE(footerText().startsWith(refused)) << footerText().toStdString();
    EXPECT_TRUE(footerShown());
    EXPECT_EQ(syncState(), CompanionSyncState::importFailed);
    EXPECT_EQ(view->companionFooter()->state().icon, "exclamationmark.triangle");
    EXPECT_TRUE(context().fetch<FuelEntry>().empty());

    session->appState().setShowingSettings(true);
    ASSERT_TRUE(waitFor([&] { return view->settingsSheet() && view->settingsSheet()->isVisible(); }));
    QLabel *why = view->settingsSheet()->companionsSection()->importProblemLabel();
    ASSERT_TRUE(why);
    EXPECT_TRUE(why->isVisible());
    EXPECT_EQ(why->textFormat(), Qt::PlainText);
    EXPECT_EQ(why->text(), footerText());

    // The store refuses the merge: its reason shows the same way.
    {
        WriteFailure refuse(WriteFailure::EveryConnection{}, *session->container(), "FuelEntry");
        ann->send(syncEnvelopeJson({syncVehicleJson(kVehicleA, {}, 150400, syncFuelEntriesJson({150000, 150400}))}));
        ASSERT_TRUE(waitFor([&] { return footerText().contains("disk says no"); })) << footerText().toStdString();
        settle();
    }
    EXPECT_TRUE(footerText().startsWith("Companion import failed: "));
    EXPECT_EQ(syncState(), CompanionSyncState::importFailed);
    EXPECT_EQ(why->text(), footerText());
    EXPECT_TRUE(context().fetch<FuelEntry>().empty());

    ann->send(syncEnvelopeJson({syncVehicleJson(kVehicleA, {}, 150400, syncFuelEntriesJson({150000, 150400}))}));
    ASSERT_TRUE(waitFor([&] { return why->isHidden(); }));
    EXPECT_EQ(syncState(), CompanionSyncState::received);
    EXPECT_EQ(footerText(), "1 vehicle(s), 0 reading(s) received from Ann's iPhone");
    EXPECT_EQ(context().fetch<FuelEntry>().size(), 2u);
}

// An envelope that would pass the cap on one message is not built whole nor
// sent: with room enough the envelope goes; once the store outgrows the cap
// the phone gets a "refused" frame with reason "size" and the footer says so;
// what the phone sends still comes in.
TEST_F(CompanionWindowTest, AStoreTooLargeForOneMessageIsRefusedToBothEnds)
{
    useLoopback(1024);
    const PeerIdentity annPhone = phone("ann");
    const auto ann = admittedAndConnected(annPhone, QDateTime::currentDateTimeUtc());
    ASSERT_EQ(ann->frames.size(), 2);
    EXPECT_EQ(ann->frameType(0), "welcome");
    EXPECT_TRUE(ann->frames[1].startsWith("{\"exportedAt\":")) << ann->frames[1].constData();

    for (int i = 0; i < 20; ++i) {
        auto *v = context().create<Vehicle>();
        v->setMake(QStringLiteral("Mazda"));
        v->setModel(QStringLiteral("MX-5 number %1").arg(i));
    }
    context().save();
    ann->send("{\"kind\":\"snapshotRequest\"}");
    ASSERT_TRUE(ann->waitForFrames(3));
    const auto refusal = QJsonDocument::fromJson(ann->frames[2]).object();
    EXPECT_EQ(refusal.value("type").toString(), "refused") << ann->frames[2].constData();
    EXPECT_EQ(refusal.value("reason").toString(), "size");
    EXPECT_EQ(refusal.value("maxBytes").toInteger(), 1024);
    ASSERT_TRUE(waitFor([&] { return footerText().startsWith("Sync failed: the vehicles here take more than 1,024 bytes"); }))
        << footerText().toStdString();
    EXPECT_TRUE(footerShown());
    EXPECT_EQ(view->companionFooter()->state().icon, "exclamationmark.triangle");

    ann->send(syncEnvelopeJson({syncVehicleJson(kVehicleA)}));
    ASSERT_TRUE(waitFor([&] { return syncState() == CompanionSyncState::received; }));
    EXPECT_TRUE(waitFor([&] { return view->vehicles().size() == 21u; })); // merged
    EXPECT_FALSE(ann->closed);
}

// A store whose records are past the cap on one message by their count
// alone (1,200,000 fill-ups, made by the store itself in a moment): the
// phone gets the refusal as soon as it is welcomed and as soon as it asks,
// not once a whole vehicle has been read, and its connection stays open.
TEST_F(CompanionWindowTest, AStoreOfOverAMillionRecordsIsRefusedAtOnce)
{
    useLoopback();
    Vehicle *car = Build::vehicle(context());
    Build::fuel(*car, kTestNow, 40000);
    context().save();
    sqlite3 *db = session->container()->nativeHandle();
    QStringList columns, values;
    {
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA table_info(FuelEntry)", -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
            if (sqlite3_column_int(st, 5) != 0)
                continue; // the row's key: the store's to give
            columns << QLatin1Char('"') + name + QLatin1Char('"');
            values << (name == "id" ? QStringLiteral("printf('%08X-0000-4000-8000-000000000000', n.i)")
                                    : QStringLiteral("f.\"%1\"").arg(name));
        }
        sqlite3_finalize(st);
    }
    const QString copies = QStringLiteral("INSERT INTO FuelEntry (%1) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                          "SELECT i + 1 FROM n WHERE i < 1200000) SELECT %2 FROM n, FuelEntry AS f")
                               .arg(columns.join(u','), values.join(u','));
    ASSERT_EQ(sqlite3_exec(db, copies.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);

    const PeerIdentity annPhone = phone("ann");
    trust->remember(certificateFingerprint(annPhone.certificate), "Ann's iPhone", QDateTime::currentDateTimeUtc());
    runStartupTask();
    LoopbackCompanion ann(&annPhone);
    ASSERT_TRUE(ann.connectTo(tls->port()));
    ann.hello("Ann's iPhone");
    const int bound = int(processorTimeBoundMs(5000));
    ASSERT_TRUE(ann.waitForFrames(2, bound)) << ann.frames.size();
    EXPECT_EQ(ann.frameType(0), "welcome");
    const auto refused = [&](int i) {
        const auto o = QJsonDocument::fromJson(ann.frames[i]).object();
        return o.value("type").toString() == "refused" && o.value("reason").toString() == "size" &&
               o.value("maxBytes").toInteger() == CompanionSyncService::kMaxFrameBytes;
    };
    EXPECT_TRUE(refused(1)) << ann.frames[1].left(200).constData();
    EXPECT_EQ(sync().service().syncStatus().state, CompanionSyncState::syncFailed);

    ann.send("{\"kind\":\"snapshotRequest\"}");
    ASSERT_TRUE(ann.waitForFrames(3, bound));
    EXPECT_TRUE(refused(2)) << ann.frames[2].left(200).constData();
    ann.send(syncEnvelopeJson({syncVehicleJson(kVehicleA)}));
    ASSERT_TRUE(waitFor([&] { return sync().service().syncStatus().state == CompanionSyncState::received; }, bound));
    EXPECT_FALSE(ann.closed);
}

TEST_F(CompanionWindowTest, ForgetThatCannotBeWrittenIsReportedAndCanBeRetried)
{
    useLoopback();
    const PeerIdentity annPhone = phone("ann");
    const QString fingerprint = certificateFingerprint(annPhone.certificate);
    const auto ann = admittedAndConnected(annPhone, QDateTime::currentDateTimeUtc());

    // The list cannot be written: a folder stands where the file goes.
    ASSERT_TRUE(QFile::remove(trustPath()));
    ASSERT_TRUE(QDir().mkpath(trustPath()));
    SettingsView sheet(session->settings(), nullptr, session->companionSync());
    sheet.show();
    QTreeView *list = sheet.companionsSection()->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    QTest::mouseClick(sheet.companionsSection()->forgetButton(), Qt::LeftButton);
    ASSERT_TRUE(session->errors().hasReport());
    EXPECT_EQ(session->errors().current()->action, "forget companion");
    QTest::qWait(50);
    EXPECT_FALSE(ann->closed);
    EXPECT_TRUE(trust->isAdmitted(fingerprint));
    EXPECT_EQ(list->model()->rowCount(), 1);

    // Once it can be written, the same click forgets.
    ASSERT_TRUE(QDir(trustPath()).removeRecursively());
    QTest::mouseClick(sheet.companionsSection()->forgetButton(), Qt::LeftButton);
    ASSERT_TRUE(ann->waitForClosed());
    EXPECT_FALSE(trust->isAdmitted(fingerprint));
}

} // namespace

// A store written before every save was checked may hold a value a
// companion's echo would refuse: the envelope is not sent, and the status
// line and Settings › Companions name the vehicle, the record by its date
// and the field by its label, as Export Backup does.
TEST_F(CompanionWindowTest, AnEnvelopeThatCannotBeBuiltNamesVehicleRecordAndField)
{
    useLoopback();
    Vehicle *v = Build::vehicle(context());
    Build::fuel(*v, kTestNow, 40000);
    context().save();
    const PeerIdentity annPhone = phone("ann");
    const auto ann = admittedAndConnected(annPhone, QDateTime::currentDateTimeUtc());
    ASSERT_EQ(sqlite3_exec(session->container()->nativeHandle(), "UPDATE FuelEntry SET mileage = 13141200", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    const qsizetype before = ann->frames.size();
    ann->send("{\"kind\":\"snapshotRequest\"}");
    const QString named = QStringLiteral("Sync failed: vehicle “Mazda MX-5”, fuel entry of 1 Mar 2024: Mileage: "
                                         "outside 0 to 9,999,999. ");
    ASSERT_TRUE(waitFor([&] { return footerText().startsWith(named); })) << footerText().toStdString();
    EXPECT_TRUE(footerText().endsWith(QStringLiteral("then sync again."))) << footerText().toStdString();
    EXPECT_EQ(syncState(), CompanionSyncState::syncFailed);
    EXPECT_EQ(ann->frames.size(), before) << "nothing was sent";

    session->appState().setShowingSettings(true);
    ASSERT_TRUE(waitFor([&] { return view->settingsSheet() && view->settingsSheet()->isVisible(); }));
    QLabel *why = view->settingsSheet()->companionsSection()->importProblemLabel();
    ASSERT_TRUE(why);
    EXPECT_TRUE(why->isVisible());
    EXPECT_EQ(why->text(), footerText());
}
