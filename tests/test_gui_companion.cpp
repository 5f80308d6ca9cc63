// The main window's companion sync: the service is started by the start-up
// task and stopped when the window goes, its status shows in the footer, the
// detail screen's re-sync button drives it, an inviting companion is put to
// the user, and a received envelope lands in the store.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/AppState.h"
#include "Services/Settings/UpdateController.h"
#include "Services/Sync/CompanionSyncService.h"
#include "Views/CompanionFooter.h"
#include "Views/ContentView.h"
#include "Views/Vehicles/VehicleDetailView.h"
#include "Views/Vehicles/VehicleScreens.h"

#include "support/FakePeerTransport.h"
#include "support/SyncJson.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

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
        container = ModelContainer::open(dir.filePath(QStringLiteral("store.sqlite")));
        appState = std::make_unique<AppState>(*defaults);
        settings = std::make_unique<AppSettings>(*defaults);
        updates = std::make_unique<UpdateController>(QUrl(), QByteArray(), nullptr, defaults.get());
        installVehicleScreens();
        ContentView::setSyncServiceFactory([this] {
            auto t = std::make_unique<FakeTransport>();
            transport = t.get();
            auto service = std::make_unique<CompanionSyncService>(std::move(t));
            service->setScheduler([this](int ms, QObject *, std::function<void()> work) {
                timers.push_back({ms, std::move(work)});
            });
            return service;
        });
    }
    void TearDown() override
    {
        view.reset();
        ContentView::setSyncServiceFactory({});
        ContentView::setParts({});
    }
    void makeView()
    {
        view = std::make_unique<ContentView>(*container, *appState, *settings, errors, updates.get());
        view->resize(1000, 700);
        view->show();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            if (view && view->syncService())
                view->syncService()->waitForDecoding();
            QTest::qWait(10);
        }
    }
    QString footerText() const { return view->companionFooter()->state().text; }
    bool footerShown() const { return view->companionFooter()->isVisible(); }
    VehicleDetailView *detail() const { return view->findChild<VehicleDetailView *>(); }

    QTemporaryDir dir;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<UpdateController> updates;
    ErrorReporter errors;
    std::unique_ptr<ContentView> view;
    FakeTransport *transport = nullptr;
    std::vector<std::pair<int, std::function<void()>>> timers;
};

TEST_F(CompanionWindowTest, StartedOnShowStoppedOnHideAndTheFooterFollows)
{
    makeView();
    ASSERT_TRUE(view->syncService());
    EXPECT_EQ(transport->advertised, 1);
    EXPECT_EQ(view->companionStatus(), "Visible nearby");
    EXPECT_FALSE(footerShown());

    transport->join("peer-1", "Ann's iPhone");
    settle();
    EXPECT_EQ(view->companionStatus(), "Sent vehicles");
    EXPECT_TRUE(footerShown());
    EXPECT_EQ(footerText(), "Sent vehicles");

    view->hide();
    EXPECT_EQ(view->companionStatus(), "Ready");
    EXPECT_EQ(transport->disconnectedAll, 1);
    view->show();
    settle();
    EXPECT_EQ(view->companionStatus(), "Visible nearby");
    EXPECT_EQ(transport->advertised, 2);
}

TEST_F(CompanionWindowTest, NoAvahiDaemonShowsInTheFooter)
{
    makeView();
    transport->problem = QStringLiteral("Not visible nearby: the Avahi daemon is not running");
    emit transport->discoveryProblemChanged();
    EXPECT_TRUE(footerShown());
    EXPECT_EQ(footerText(), transport->problem);
    EXPECT_EQ(view->companionFooter()->state().icon, "exclamationmark.triangle");
}

TEST_F(CompanionWindowTest, ResyncButtonAsksAndWaits)
{
    auto *v = container->mainContext().create<Vehicle>();
    v->setMake(QStringLiteral("Mazda"));
    container->mainContext().save();
    makeView();
    ASSERT_TRUE(detail());
    auto buttons = detail()->findChildren<QToolButton *>();
    QToolButton *resync = nullptr;
    for (QToolButton *b : buttons)
        if (b->text() == "Re-sync")
            resync = b;
    ASSERT_TRUE(resync);
    EXPECT_TRUE(resync->isVisible());

    resync->click();
    EXPECT_EQ(view->companionStatus(), "No companion connected");
    transport->join("peer-1", "Ann's iPhone");
    settle();
    resync->click();
    EXPECT_EQ(view->companionStatus(), "For this I need a sec");
    EXPECT_EQ(detail()->resyncButtonText(), "I need a sec");
    EXPECT_EQ(footerText(), "For this I need a sec");
    ASSERT_EQ(timers.size(), 1u);
    timers[0].second();
    EXPECT_EQ(footerText(), "Still waiting for companion");
    EXPECT_EQ(view->companionFooter()->state().icon, "clock");
}

TEST_F(CompanionWindowTest, InvitingCompanionIsPutToTheUser)
{
    makeView();
    transport->invite("inv-1", "<b>Ann</b>");
    ASSERT_TRUE(view->admissionPrompt());
    EXPECT_EQ(view->admissionPrompt()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(view->admissionPrompt()->text().contains("<b>Ann</b>"));
    EXPECT_TRUE(view->admissionPrompt()->informativeText().contains("AA:BB"));
    QAbstractButton *allow = nullptr;
    for (QAbstractButton *b : view->admissionPrompt()->buttons())
        if (b->text() == "Allow")
            allow = b;
    ASSERT_TRUE(allow);
    allow->click();
    settle();
    EXPECT_EQ(transport->answers, (std::vector<std::pair<QString, bool>>{{"inv-1", true}}));

    // A question whose companion left closes by itself.
    transport->invite("inv-2", "Ben");
    ASSERT_TRUE(view->admissionPrompt());
    emit transport->invitationWithdrawn("inv-2");
    settle();
    EXPECT_FALSE(view->admissionPrompt() && view->admissionPrompt()->isVisible());
    EXPECT_EQ(transport->answers.size(), 1u);
}

TEST_F(CompanionWindowTest, ReceivedEnvelopeLandsInTheStoreAndTheSummaryShows)
{
    makeView();
    transport->join("peer-1", "Ann's iPhone");
    transport->receive("peer-1", syncEnvelopeJson({syncVehicleJson(kVehicleA, {syncReadingJson(readingID(1))})}));
    settle();
    EXPECT_EQ(view->companionStatus(), "Received from companion");
    EXPECT_EQ(footerText(), "1 vehicle(s), 1 reading(s) received from Ann's iPhone");
    ASSERT_EQ(view->vehicles().size(), 1u);
    EXPECT_EQ(view->vehicles()[0]->id(), QUuid::fromString(kVehicleA));
    EXPECT_EQ(view->vehicles()[0]->diagnosticReadings().size(), 1u);

    // What we send back is every vehicle of the store.
    transport->sent.clear();
    transport->receive("peer-1", "{\"kind\":\"snapshotRequest\"}");
    settle();
    ASSERT_EQ(transport->sent.size(), 1u);
    EXPECT_TRUE(transport->sent[0].frame.contains(kVehicleA.toUtf8()));
}

} // namespace
