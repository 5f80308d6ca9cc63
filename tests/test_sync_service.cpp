// The companion sync service against a fake transport: every status it
// sets, the 8-second wait for an answer, and what happens to frames that do
// not decode; the controller's admission questions one at a time.

#include "Services/Sync/CompanionSyncController.h"
#include "Services/Sync/CompanionSyncService.h"
#include "Platform/Clock.h"
#include "Platform/DeferredPeerTransport.h"

#include "support/CompanionSyncSupport.h"
#include "support/FakePeerTransport.h"
#include "support/SyncJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

using namespace dulvo;
using namespace dulvo::test;
using namespace Qt::StringLiterals;

namespace {

class SyncServiceTest : public ::testing::Test {
protected:
    void SetUp() override { makeService(); }
    // A service whose re-sync waits are kept in `timers`, with a cap of
    // `maxEnvelopeBytes` on its own envelope.
    void makeService(qint64 maxEnvelopeBytes = CompanionSyncService::kMaxFrameBytes)
    {
        statuses.reset();
        gone.reset();
        auto t = std::make_unique<FakeTransport>();
        transport = t.get();
        service = std::make_unique<CompanionSyncService>(
            std::move(t),
            [this](int ms, QObject *, std::function<void()> work) { timers.push_back({ms, std::move(work)}); },
            maxEnvelopeBytes);
        service->setEnvelopeMerger(mergedBy([this](const DulvoSyncEnvelope &e) {
            imported.push_back(e.vehicles.size());
            return importSucceeds;
        }));
        statuses = std::make_unique<QSignalSpy>(service.get(), &CompanionSyncService::statusChanged);
        gone = std::make_unique<QSignalSpy>(transport, &PeerTransport::framesSent);
    }
    // Decoding and encoding run on the worker: waits for what they lead to.
    static bool waitUntil(const std::function<bool()> &done) { return QTest::qWaitFor(done, 5000); }
    bool sentCount(size_t n) { return waitUntil([&] { return transport->sent.size() == n; }); }
    // `n` frames sent to one companion each, and gone.
    bool sentAndGone(size_t n)
    {
        return sentCount(n) && waitUntil([&] { return std::size_t(gone->size()) >= n; });
    }
    bool statusIs(const QString &status) { return waitUntil([&] { return statusWords(*service) == status; }); }
    // The companion on `peer` sends `frame`: true once the service has dealt
    // with it (merged it, if an envelope) and asks for the next one.
    bool deliver(const QByteArray &frame, const QString &peer = QStringLiteral("peer-1"))
    {
        const qsizetype before = transport->resumed.size();
        transport->receive(peer, frame);
        return waitUntil([&] { return transport->resumed.size() > before; });
    }
    QStringList statusTrail() const
    {
        QStringList out;
        for (const auto &args : *statuses)
            out.append(CompanionStatus::text(args.at(0).value<CompanionSyncStatus>()));
        return out;
    }
    QByteArray twoVehiclesFiveReadings() const
    {
        return syncEnvelopeJson({syncVehicleJson(kVehicleA, {syncReadingJson(readingID(1)),
                                                              syncReadingJson(readingID(2)),
                                                              syncReadingJson(readingID(3))}),
                                 syncVehicleJson(kVehicleB, {syncReadingJson(readingID(4)),
                                                              syncReadingJson(readingID(5))})});
    }

    FakeTransport *transport = nullptr;
    std::unique_ptr<CompanionSyncService> service;
    std::unique_ptr<QSignalSpy> statuses, gone;
    std::vector<std::pair<int, std::function<void()>>> timers;
    std::vector<size_t> imported;
    bool importSucceeds = true;
};

TEST_F(SyncServiceTest, StartStopAndRestart)
{
    EXPECT_EQ(statusWords(*service), "Ready");
    service->start(emptyEnvelopeSource());
    EXPECT_EQ(statusWords(*service), "Visible nearby");
    EXPECT_EQ(transport->advertised, 1);
    service->stop();
    EXPECT_EQ(transport->stoppedAdvertising, 1);
    EXPECT_EQ(transport->disconnectedAll, 1);
    service->start(emptyEnvelopeSource());
    EXPECT_EQ(statusTrail(), (QStringList{"Visible nearby", "Ready", "Visible nearby"}));
    EXPECT_EQ(transport->advertised, 2);
}

TEST_F(SyncServiceTest, JoiningPeerGetsTheBareEnvelopeAndLeaving)
{
    service->start(envelopeSource([] {
        DulvoSyncEnvelope e;
        e.exportedAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
        return e;
    }));
    transport->join("peer-1", "Ann's iPhone");
    ASSERT_TRUE(statusIs("Sent vehicles"));
    EXPECT_EQ(statusTrail().mid(1), (QStringList{"Connecting", "Connected", "Sent vehicles"}));
    EXPECT_EQ(connectedNames(service->transport()), QStringList{"Ann's iPhone"});
    ASSERT_EQ(transport->sent.size(), 1u);
    EXPECT_EQ(transport->sent[0].peers, QStringList{"peer-1"});
    EXPECT_TRUE(transport->sent[0].frame.startsWith("{\"exportedAt\":")) << transport->sent[0].frame.constData();

    transport->leave("peer-1");
    EXPECT_EQ(statusWords(*service), "Visible nearby");
    EXPECT_TRUE(connectedNames(service->transport()).isEmpty());
}

TEST_F(SyncServiceTest, FailedSendToJoiningPeerIsSyncFailed)
{
    service->start(emptyEnvelopeSource());
    transport->sendSucceeds = false;
    transport->join("peer-1", "Ann's iPhone");
    EXPECT_TRUE(statusIs("Sync failed")) << statusWords(*service).toStdString();
}

// This computer's envelope goes in one frame: one that would pass the cap is
// not sent; the companion is told in a "refused" frame, the user in the
// status, and the connection stays open for the companion's own envelope.
TEST_F(SyncServiceTest, AnEnvelopeAboveTheCapIsRefusedToBothEnds)
{
    const auto envelope = [] {
        DulvoSyncEnvelope e;
        e.exportedAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
        e.deletedVehicleIDs = {QUuid::fromString(kVehicleA), QUuid::fromString(kVehicleB)};
        return e;
    };
    const qint64 size = encodeEnvelope(envelope())->size();
    struct Case {
        qint64 cap;
        bool sent;
    };
    for (const Case c : {Case{size, true}, Case{size - 1, false}, Case{64, false}}) {
        SCOPED_TRACE(c.cap);
        makeService(c.cap);
        service->start(envelopeSource(envelope));
        transport->join("peer-1", "Ann's iPhone");
        ASSERT_TRUE(sentCount(1));
        const QByteArray frame = transport->sent[0].frame;
        if (c.sent) {
            EXPECT_EQ(frame.size(), size);
            EXPECT_EQ(statusWords(*service), "Sent vehicles");
            continue;
        }
        const auto refusal = QJsonDocument::fromJson(frame).object();
        EXPECT_EQ(refusal.value("type").toString(), "refused") << frame.constData();
        EXPECT_EQ(refusal.value("reason").toString(), "size");
        EXPECT_EQ(refusal.value("maxBytes").toInteger(), c.cap);
        EXPECT_FALSE(refusal.value("message").toString().isEmpty());
        EXPECT_TRUE(statusWords(*service).startsWith("Sync failed: the vehicles here take more than "))
            << statusWords(*service).toStdString();
        EXPECT_TRUE(statusWords(*service).contains(QLocale().toString(c.cap)));

        // Asked again, it is refused again; what the companion sends still comes in.
        transport->receive("peer-1", "{\"kind\":\"snapshotRequest\"}");
        ASSERT_TRUE(sentCount(2));
        EXPECT_EQ(transport->sent[1].frame, frame);
        ASSERT_TRUE(deliver(twoVehiclesFiveReadings()));
        ASSERT_FALSE(imported.empty());
        EXPECT_EQ(imported.back(), 2u);
        EXPECT_EQ(transport->disconnectedAll, 0) << "the connection stays open";
        imported.clear();
    }
}

TEST_F(SyncServiceTest, ResyncWithoutCompanionSendsNothingAndSetsNoTimer)
{
    service->start(emptyEnvelopeSource());
    service->resyncConnectedPeers();
    EXPECT_EQ(statusWords(*service), "No companion connected");
    EXPECT_TRUE(transport->sent.empty());
    EXPECT_TRUE(timers.empty());
}

TEST_F(SyncServiceTest, ResyncAsksThenSendsAndReportsWaitingAfterEightSeconds)
{
    service->start(emptyEnvelopeSource());
    transport->join("peer-1", "Ann's iPhone");
    ASSERT_TRUE(sentAndGone(1));
    ASSERT_TRUE(deliver(twoVehiclesFiveReadings()));
    ASSERT_FALSE(service->lastImportSummary().isEmpty());
    transport->sent.clear();

    service->resyncConnectedPeers();
    EXPECT_EQ(statusWords(*service), "For this I need a sec");
    EXPECT_TRUE(service->lastImportSummary().isEmpty());
    ASSERT_TRUE(sentCount(2));
    EXPECT_EQ(transport->sent[0].frame, QByteArray("{\"kind\":\"snapshotRequest\"}"));
    EXPECT_TRUE(transport->sent[1].frame.startsWith("{\"exportedAt\":"));
    // The send during a re-sync leaves the status alone.
    EXPECT_EQ(statusWords(*service), "For this I need a sec");

    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].first, 8000);
    timers[0].second();
    EXPECT_EQ(statusWords(*service), "Still waiting for companion");
    // The wait does not end the request: looked at again, it still waits.
    statuses->clear();
    timers[0].second();
    EXPECT_EQ(statusTrail(), QStringList{"Still waiting for companion"});

    // A late answer still lands and ends the request: its wait says no more.
    ASSERT_TRUE(deliver(twoVehiclesFiveReadings()));
    EXPECT_EQ(statusWords(*service), "Received from companion");
    timers[0].second();
    EXPECT_EQ(statusWords(*service), "Received from companion");
}

TEST_F(SyncServiceTest, OnlyTheLatestResyncTimerReports)
{
    service->start(emptyEnvelopeSource());
    transport->join("peer-1", "Ann's iPhone");
    ASSERT_TRUE(sentAndGone(1));
    service->resyncConnectedPeers();
    service->resyncConnectedPeers();
    ASSERT_TRUE(sentCount(5)); // a request and the envelope each
    ASSERT_EQ(timers.size(), 2u);
    statuses->clear();
    timers[0].second();
    EXPECT_TRUE(statuses->isEmpty());
    timers[1].second();
    EXPECT_EQ(statusWords(*service), "Still waiting for companion");
}

TEST_F(SyncServiceTest, AnswerBeforeTheWaitEndsSilencesTheTimer)
{
    service->start(emptyEnvelopeSource());
    transport->join("peer-1", "Ann's iPhone");
    ASSERT_TRUE(sentCount(1));
    service->resyncConnectedPeers();
    ASSERT_TRUE(deliver(twoVehiclesFiveReadings()));
    EXPECT_EQ(service->lastImportSummary(), "2 vehicle(s), 5 reading(s) received from Ann's iPhone");
    timers.at(0).second();
    EXPECT_EQ(statusWords(*service), "Received from companion");
}

TEST_F(SyncServiceTest, FailedRequestSendsNoEnvelopeAndTheTimerStaysSilent)
{
    service->start(emptyEnvelopeSource());
    transport->join("peer-1", "Ann's iPhone");
    ASSERT_TRUE(sentCount(1));
    transport->sent.clear();
    transport->sendSucceeds = false;
    service->resyncConnectedPeers();
    EXPECT_EQ(statusWords(*service), "Sync request failed");
    EXPECT_TRUE(transport->sent.empty());
    timers.at(0).second();
    EXPECT_EQ(statusWords(*service), "Sync request failed");
}

TEST_F(SyncServiceTest, StopForgetsThePendingRequest)
{
    service->start(emptyEnvelopeSource());
    transport->join("peer-1", "Ann's iPhone");
    ASSERT_TRUE(sentCount(1));
    service->resyncConnectedPeers();
    service->stop();
    service->start(emptyEnvelopeSource());
    timers.at(0).second();
    EXPECT_EQ(statusWords(*service), "Visible nearby");
}

TEST_F(SyncServiceTest, PeerRequestIsAnsweredToThatPeerAlone)
{
    service->start(emptyEnvelopeSource());
    transport->join("peer-1", "Ann's iPhone");
    transport->join("peer-2", "Ben's iPad");
    ASSERT_TRUE(sentCount(2));
    transport->sent.clear();
    // An envelope attached to a request is ignored.
    ASSERT_TRUE(deliver("{\"kind\":\"snapshotRequest\",\"envelope\":" +
                            syncEnvelopeJson({syncVehicleJson(kVehicleA)}) + "}",
                        "peer-2"));
    ASSERT_TRUE(sentCount(1));
    EXPECT_EQ(transport->sent[0].peers, QStringList{"peer-2"});
    EXPECT_EQ(statusWords(*service), "Sent vehicles");
    EXPECT_TRUE(imported.empty());
}

// A companion that asks again and again and reads nothing has one envelope
// of ours on its way at a time: its requests are still read, and answered
// together by one more envelope once that one has gone; another companion is
// answered meanwhile.
TEST_F(SyncServiceTest, ACompanionThatReadsNothingHasOneEnvelopeOnItsWay)
{
    service->start(emptyEnvelopeSource());
    transport->unread << "peer-1";
    transport->join("peer-1", "Ann's iPhone");
    transport->join("peer-2", "Ben's iPad");
    ASSERT_TRUE(sentCount(2));
    const QByteArray request = "{\"kind\":\"snapshotRequest\"}";
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(deliver(request));
    ASSERT_TRUE(deliver(request, "peer-2"));
    ASSERT_TRUE(sentCount(3));
    EXPECT_EQ(transport->sent[2].peers, QStringList{"peer-2"});

    transport->reads("peer-1");
    ASSERT_TRUE(sentCount(4));
    EXPECT_EQ(transport->sent[3].peers, QStringList{"peer-1"});
    ASSERT_TRUE(deliver(request));
    ASSERT_TRUE(sentCount(5));
    EXPECT_EQ(transport->sent[4].peers, QStringList{"peer-1"}); // answered at once now
    // Nothing more was on its way to it: the next envelope built is peer-2's.
    ASSERT_TRUE(deliver(request, "peer-2"));
    ASSERT_TRUE(sentCount(6));
    EXPECT_EQ(transport->sent[5].peers, QStringList{"peer-2"});
    EXPECT_EQ(statusWords(*service), "Sent vehicles");
}

TEST_F(SyncServiceTest, EnvelopesInEitherFormAreHandedOnWithASummary)
{
    service->start(emptyEnvelopeSource());
    transport->join("peer-1", "Ann's iPhone");
    ASSERT_TRUE(deliver(twoVehiclesFiveReadings()));
    ASSERT_TRUE(deliver(syncEnvelopeMessageJson(syncEnvelopeJson({syncVehicleJson(kVehicleA)}))));
    EXPECT_EQ(imported, (std::vector<size_t>{2, 1}));
    EXPECT_EQ(statusWords(*service), "Received from companion");
    EXPECT_EQ(service->lastImportSummary(), "1 vehicle(s), 0 reading(s) received from Ann's iPhone");
}

TEST_F(SyncServiceTest, FramesThatDoNotDecodeMergeNothing)
{
    service->start(emptyEnvelopeSource());
    transport->join("peer-1", "Ann's iPhone");
    ASSERT_TRUE(deliver(twoVehiclesFiveReadings()));
    service->resyncConnectedPeers();
    const QString summary = service->lastImportSummary();
    imported.clear();

    const QByteArray deep = QByteArray(200, '[') + QByteArray(200, ']');
    const QByteArray noReadings = syncEnvelopeJson({syncVehicleJson(kVehicleA).replace("\"readings\":[],", "")});
    for (const QByteArray &frame : {QByteArray("not json"), deep, noReadings}) {
        statuses->clear();
        ASSERT_TRUE(deliver(frame));
        // The status says why after the fixed start.
        EXPECT_TRUE(statusWords(*service).startsWith("Companion import failed: ")) << frame.left(60).constData();
        EXPECT_EQ(service->lastImportProblem(), statusWords(*service));
    }
    EXPECT_EQ(statusWords(*service),
              "Companion import failed: vehicle \u201CMazda MX-5\u201D: Diagnostic readings: missing");
    EXPECT_TRUE(imported.empty());
    EXPECT_EQ(service->lastImportSummary(), summary);
    // The re-sync survives an unreadable frame: its wait still reports.
    ASSERT_EQ(timers.size(), 1u);
    timers[0].second();
    EXPECT_EQ(statusWords(*service), "Still waiting for companion");

    // A message of kind "envelope" without one is dropped silently.
    statuses->clear();
    ASSERT_TRUE(deliver("{\"kind\":\"envelope\"}"));
    EXPECT_TRUE(statuses->isEmpty());

    // A frame above the transport's cap.
    emit transport->frameRejected("peer-1");
    EXPECT_EQ(statusWords(*service),
              "Companion import failed: a message larger than allowed; the connection was closed");
}

// A value beyond its bounds refuses the envelope, bare or wrapped in a
// message: the status names the record and the member, and so does
// lastImportProblem() until an envelope is merged.
TEST_F(SyncServiceTest, ARefusedEnvelopeNamesTheRecordAndMember)
{
    service->start(emptyEnvelopeSource());
    transport->join("peer-1", "Ann's iPhone");
    ASSERT_TRUE(sentCount(1));
    const QByteArray beyond = syncEnvelopeJson(
        {syncVehicleJson(kVehicleA, {}, 150400, syncFuelEntriesJson({150000, 150400, 13122400}))});
    for (const QByteArray &frame : {beyond, syncEnvelopeMessageJson(beyond)}) {
        ASSERT_TRUE(deliver(frame));
        EXPECT_TRUE(statusWords(*service).startsWith(
            "Companion import failed: vehicle “Mazda MX-5”, fuel entry of 3 Feb 2024: Mileage: outside 0 to "))
            << statusWords(*service).toStdString();
        EXPECT_FALSE(statusWords(*service).endsWith('.'));
        EXPECT_EQ(service->lastImportProblem(), statusWords(*service));
    }
    EXPECT_TRUE(imported.empty());

    ASSERT_TRUE(deliver(
        syncEnvelopeJson({syncVehicleJson(kVehicleA, {}, 150400, syncFuelEntriesJson({150000, 150400}))})));
    EXPECT_EQ(imported, std::vector<size_t>{1});
    EXPECT_EQ(statusWords(*service), "Received from companion");
    EXPECT_TRUE(service->lastImportProblem().isEmpty());

    // What the peer sent is not quoted: a kind of any length.
    ASSERT_TRUE(deliver("{\"kind\":\"" + QByteArray(100000, 'k') + "\"}"));
    EXPECT_EQ(statusWords(*service), "Companion import failed: Kind: not one of its values");
}

TEST_F(SyncServiceTest, FailedImportIsReported)
{
    importSucceeds = false;
    service->start(emptyEnvelopeSource());
    transport->join("peer-1", "Ann's iPhone");
    ASSERT_TRUE(deliver(twoVehiclesFiveReadings()));
    EXPECT_EQ(statusTrail().mid(statusTrail().size() - 2),
              (QStringList{"Received from companion", "Companion import failed"}));

    // A merge that says why: the status carries it.
    service->setEnvelopeMerger([](std::shared_ptr<const DulvoSyncEnvelope>, CompanionSyncService::MergeDone done) {
        done(false, QStringLiteral("The store is full."), {});
    });
    ASSERT_TRUE(deliver(twoVehiclesFiveReadings()));
    EXPECT_EQ(statusWords(*service), "Companion import failed: The store is full");
    EXPECT_EQ(service->lastImportProblem(), statusWords(*service));
}

TEST_F(SyncServiceTest, WorkBegunBeforeStopIsDropped)
{
    service->start(emptyEnvelopeSource());
    transport->join("peer-1", "Ann's iPhone");
    // Large enough to be read on the worker (a member no reader knows makes it so).
    QByteArray large = twoVehiclesFiveReadings();
    large.insert(1, "\"padding\":\"" + QByteArray(64 * 1024, 'x') + "\",");
    transport->receive("peer-1", large);
    service->stop();
    EXPECT_EQ(statusWords(*service), "Ready");
    // The worker does its work in order: once a companion joining after a
    // restart has this computer's envelope, what was begun before the stop
    // has come back too, and changed nothing.
    statuses->clear();
    service->start(emptyEnvelopeSource());
    transport->join("peer-2", "Ben's iPad");
    ASSERT_TRUE(waitUntil([&] { return !transport->sent.empty() && transport->sent.back().peers == QStringList{"peer-2"}; }));
    EXPECT_EQ(transport->sent.size(), 1u);
    EXPECT_TRUE(imported.empty());
    EXPECT_EQ(statusTrail(), (QStringList{"Visible nearby", "Connecting", "Connected", "Sent vehicles"}));
}

// The controller's queue of companions waiting for the user's answer, its
// minute for each question and the pause of an address turned away, on the
// app's test clock.
class AdmissionQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setNow(QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC));
        auto t = std::make_unique<FakeTransport>();
        transport = t.get();
        controller = std::make_unique<CompanionSyncController>(
            std::make_unique<CompanionSyncService>(std::move(t)));
        controller->service().start(emptyEnvelopeSource());
        asked = std::make_unique<QSignalSpy>(controller.get(), &CompanionSyncController::admissionAsked);
        closed = std::make_unique<QSignalSpy>(controller.get(), &CompanionSyncController::admissionClosed);
    }
    void TearDown() override
    {
        controller.reset();
        Clock::reset();
    }
    QString current() const
    {
        const auto c = controller->currentAdmission();
        return c ? c->invitationID : QString();
    }
    // The user's answer to the question `id` as it was shown: with the
    // fingerprint on screen now, when it is the one asked.
    void answer(const QString &id, bool admit, QString fingerprint = {})
    {
        const auto c = controller->currentAdmission();
        if (fingerprint.isEmpty())
            fingerprint = c && c->invitationID == id ? c->fingerprint : QStringLiteral("AA:BB");
        controller->answerAdmission({id, {}, fingerprint, {}}, admit);
    }
    // The clock moves on `ms`: whether the question on screen then goes away
    // (its minute is looked at as time goes).
    bool questionGoneAfter(qint64 ms)
    {
        const QString asked = current();
        Clock::advance(ms);
        return QTest::qWaitFor([&] { return current() != asked; }, 5000);
    }

    FakeTransport *transport = nullptr;
    std::unique_ptr<CompanionSyncController> controller;
    std::unique_ptr<QSignalSpy> asked, closed;
};

TEST_F(AdmissionQueueTest, CompanionsAreAskedAboutOneAtATime)
{
    transport->invite("inv-1", "Ann's iPhone", "192.0.2.1");
    transport->invite("inv-2", "Ben's iPad", "192.0.2.2");
    transport->invite("inv-3", "Cat's iPhone", "192.0.2.3");
    transport->invite("inv-4", "Dan's iPhone", "192.0.2.4");
    ASSERT_EQ(asked->size(), 1);
    EXPECT_EQ(current(), "inv-1");

    // An answer to a question that is not the one asked now does nothing, nor
    // one naming another fingerprint.
    answer("inv-2", true);
    answer("inv-1", true, "CC:DD");
    EXPECT_TRUE(transport->answers.empty());
    answer("inv-1", true);
    ASSERT_EQ(asked->size(), 2);
    EXPECT_EQ(current(), "inv-2"); // the one that has waited longest
    EXPECT_EQ(closed->at(0).at(0).toString(), "inv-1");

    // A companion still waiting in the queue goes away: it is never asked about.
    emit transport->invitationWithdrawn("inv-3", false);
    // The one asked about now goes away: the next one is asked.
    emit transport->invitationWithdrawn("inv-2", false);
    ASSERT_EQ(asked->size(), 3);
    EXPECT_EQ(current(), "inv-4");
    // Just short of a minute it is still asked; at the minute it is turned
    // away, but its certificate is not declined.
    Clock::advance(CompanionSyncController::kAdmissionTimeoutMs - 1);
    QTest::qWait(700);
    EXPECT_EQ(current(), "inv-4");
    ASSERT_TRUE(questionGoneAfter(1));
    EXPECT_EQ(transport->answers, (std::vector<std::pair<QString, bool>>{{"inv-1", true}}));
    EXPECT_EQ(transport->dismissed, QStringList{"inv-4"});
}

// Whatever comes after it, a companion waits for two questions at most: in
// turn with the first in order (the latest hello among newcomers), the one
// that has waited longest is asked. So a stranger saying hello from a fresh
// address before every answer never keeps a phone that came before it
// waiting.
TEST_F(AdmissionQueueTest, AStreamOfNewerHellosKeepsNoneWaitingPastTheNextQuestion)
{
    int n = 0;
    const auto hello = [&](const QString &name) {
        const QString id = QStringLiteral("inv-%1").arg(++n);
        transport->invite(id, name, QStringLiteral("192.0.2.%1").arg(n), QStringLiteral("%1:%1").arg(n));
        return id;
    };
    hello("Stranger"); // asked at once
    for (int phones = 0; phones < 5; ++phones) {
        const QString phone = hello("Ann's iPhone");
        int questions = 0;
        while (current() != phone && questions < 20) {
            hello("Stranger");
            answer(current(), false);
            ++questions;
        }
        EXPECT_LE(questions, 2) << phones;
        answer(phone, true);
    }
}

// After a "Don't Allow", a minute without an answer, or a companion that left
// before its answer, the address is not asked about again for ten minutes,
// whatever certificate it comes with next; other addresses are asked
// meanwhile, and so is it once the ten minutes are over.
TEST_F(AdmissionQueueTest, AnAddressTurnedAwayIsNotAskedAgainForTenMinutes)
{
    const QString stranger = "192.0.2.66";
    enum Way { declinedWay, notAnswered, left };
    for (const Way way : {declinedWay, notAnswered, left}) {
        const bool declined = way == declinedWay;
        SCOPED_TRACE(int(way));
        controller = std::make_unique<CompanionSyncController>(std::make_unique<CompanionSyncService>(
            std::make_unique<FakeTransport>()));
        transport = static_cast<FakeTransport *>(&controller->service().transport());
        controller->service().start(emptyEnvelopeSource());

        transport->invite("inv-1", "Stranger", stranger, "01:01");
        // Another address waits behind it; a second from the same one too.
        transport->invite("inv-2", "Ann's iPhone", "192.0.2.1", "02:02");
        transport->invite("inv-3", "Stranger", stranger, "03:03");
        ASSERT_EQ(current(), "inv-1");
        if (way == declinedWay)
            answer("inv-1", false);
        else if (way == notAnswered)
            ASSERT_TRUE(questionGoneAfter(CompanionSyncController::kAdmissionTimeoutMs));
        else
            emit transport->invitationWithdrawn("inv-1", true);
        using Answers = std::vector<std::pair<QString, bool>>;
        EXPECT_EQ(transport->answers, (declined ? Answers{{"inv-1", false}} : Answers()));
        EXPECT_EQ(transport->dismissed,
                  (way == notAnswered ? QStringList{"inv-1", "inv-3"} : QStringList{"inv-3"}));
        EXPECT_EQ(current(), "inv-2");
        answer("inv-2", true);

        // New certificates from the same address, up to ten minutes on: turned away unasked.
        const qint64 start = Clock::nowMSecs();
        int n = 10;
        for (const qint64 at : {qint64(0), qint64(20), qint64(60'000), CompanionSyncController::kAddressPauseMs - 1}) {
            Clock::setNow(QDateTime::fromMSecsSinceEpoch(start + at, Qt::UTC));
            const QString id = QStringLiteral("inv-%1").arg(++n);
            transport->invite(id, "Stranger", stranger, QStringLiteral("%1:%1").arg(n));
            EXPECT_FALSE(controller->currentAdmission()) << at;
            EXPECT_EQ(transport->dismissed.back(), id) << at;
        }
        // Ten minutes on it is asked again.
        Clock::setNow(QDateTime::fromMSecsSinceEpoch(start + CompanionSyncController::kAddressPauseMs, Qt::UTC));
        transport->invite("inv-99", "Stranger", stranger, "99:99");
        EXPECT_EQ(current(), "inv-99");
    }
}

// A companion from an address never turned away is asked before those from
// addresses whose strangers were turned away or withdrawn before; among
// those never turned away, the latest hello first (one that has just come
// goes before those that hold their places); among those turned away, in the
// order they said hello; in turn with these, the one that has waited
// longest.
TEST_F(AdmissionQueueTest, AnAddressNeverTurnedAwayGoesAheadOfStrangersAnsweredOrWithdrawn)
{
    transport->invite("inv-1", "Stranger", "192.0.2.1");
    transport->invite("inv-2", "Stranger", "192.0.2.2");
    transport->invite("inv-3", "Stranger", "192.0.2.3");
    // Gone before its answer: its address is paused, and goes behind after.
    emit transport->invitationWithdrawn("inv-2", true);
    answer("inv-1", false);
    ASSERT_EQ(current(), "inv-3");
    answer("inv-3", true);
    // Ten minutes on, the addresses turned away are asked again, behind.
    Clock::advance(CompanionSyncController::kAddressPauseMs);
    transport->invite("inv-4", "Stranger", "192.0.2.2");
    transport->invite("inv-5", "Stranger", "192.0.2.1");
    transport->invite("inv-6", "Ann's iPhone", "192.0.2.6");
    transport->invite("inv-7", "Ben's iPad", "192.0.2.7");
    transport->invite("inv-8", "Stranger", "192.0.2.2");
    QStringList order;
    while (!current().isEmpty()) {
        order << current();
        answer(current(), true);
    }
    EXPECT_EQ(order, (QStringList{"inv-4", "inv-5", "inv-7", "inv-6", "inv-8"}));
}

// A stranger giving an admitted companion's name is asked with a warning.
// Names are the same when they differ only in case, in Unicode compatibility
// forms and in the usual variants of an apostrophe or of a double quote; a
// letter more or less, another letter, or an apostrophe for a quote makes
// another name. Names are drawn from tokens, each with the spellings the rule
// makes one (a letter in either case, fullwidth or not; a digit, fullwidth or
// superscript; é composed or not, in either case; ß as "ss" or capital; the
// "fi" ligature; the apostrophes and the quotes), spelled at random on either
// side.
TEST_F(AdmissionQueueTest, AnAdmittedNameInAnyCaseFormOrQuoteIsWarnedAbout)
{
    using Spellings = QStringList;
    const auto fullwidth = [](char16_t c) { return QString(QChar(char16_t(0xFF01 + (c - u'!')))); };
    std::vector<Spellings> tokens;
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        const char16_t upper = char16_t(c - u'a' + u'A');
        tokens.push_back({QString(QChar(c)), QString(QChar(upper)), fullwidth(c), fullwidth(upper)});
    }
    const int letters = int(tokens.size());
    const char16_t superscripts[] = {0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074, 0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
    for (char16_t d = u'0'; d <= u'9'; ++d)
        tokens.push_back({QString(QChar(d)), fullwidth(d), QString(QChar(superscripts[d - u'0']))});
    tokens.push_back({u"\u00E9"_s, u"\u00C9"_s, u"e\u0301"_s, u"E\u0301"_s});
    tokens.push_back({u"\u00DF"_s, u"ss"_s, u"SS"_s, u"sS"_s, u"\u1E9E"_s});
    tokens.push_back({u"fi"_s, u"FI"_s, u"\uFB01"_s});
    const int apostrophe = int(tokens.size());
    tokens.push_back({u"'"_s, u"\u2019"_s, u"\u2018"_s, u"\u201B"_s, u"\u02BC"_s, u"\u2032"_s, u"`"_s, u"\u00B4"_s,
                      u"\uFF07"_s});
    const int quote = int(tokens.size());
    tokens.push_back({u"\""_s, u"\u201C"_s, u"\u201D"_s, u"\u201E"_s, u"\u201F"_s, u"\u2033"_s, u"\u00AB"_s,
                      u"\u00BB"_s, u"\uFF02"_s});
    const int space = int(tokens.size());
    tokens.push_back({u" "_s});

    std::mt19937 random(8923);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const auto spell = [&](const std::vector<int> &name) {
        QString out;
        for (const int t : name)
            out += tokens[std::size_t(t)][pick(int(tokens[std::size_t(t)].size()))];
        return out;
    };
    transport->admitted.push_back({u"11:11"_s, {}, {}, {}, {}});
    for (int n = 0; n < 400; ++n) {
        // A name that begins with a letter, and one word or more.
        std::vector<int> name{pick(letters)};
        for (int more = pick(12); more > 0; --more)
            name.push_back(pick(5) == 0 ? space : pick(int(tokens.size()) - 1));
        std::vector<int> other = name;
        enum Change { none, letter, extra, dropped, markSwapped } change = Change(pick(5));
        const auto at = std::find_if(other.begin(), other.end(), [&](int t) { return t == apostrophe || t == quote; });
        if (change == markSwapped && at == other.end())
            change = none;
        if (change == letter)
            other[0] = (other[0] + 1 + pick(letters - 1)) % letters;
        else if (change == extra)
            other.insert(other.begin() + pick(int(other.size()) + 1), pick(letters));
        else if (change == dropped && other.size() > 1)
            other.erase(other.begin() + pick(int(other.size())));
        else if (change == dropped)
            change = none;
        else if (change == markSwapped)
            *at = *at == apostrophe ? quote : apostrophe;
        transport->admitted[0].name = spell(name);
        const QString asking = spell(other);
        const QString id = QStringLiteral("inv-%1").arg(n);
        transport->invite(id, asking, QStringLiteral("192.0.2.1"), u"22:22"_s);
        ASSERT_EQ(current(), id);
        EXPECT_EQ(controller->currentAdmission()->nameAlreadyAdmitted, change == none)
            << qPrintable(transport->admitted[0].name) << " / " << qPrintable(asking) << " change " << int(change);
        answer(id, true);
    }
}

TEST_F(AdmissionQueueTest, StopWithdrawsEveryQuestionAndDeclinesLaterOnes)
{
    transport->invite("inv-1", "Ann's iPhone");
    transport->invite("inv-2", "Ben's iPad");
    controller->stop();
    EXPECT_FALSE(controller->currentAdmission());
    EXPECT_EQ(closed->size(), 1);
    EXPECT_EQ(asked->size(), 1); // the one waiting was not asked on the way out
    answer("inv-1", true); // nothing left to answer
    EXPECT_TRUE(transport->answers.empty());
    // Stopped, a companion asking to join is turned away without a question.
    transport->invite("inv-3", "Cat's iPhone");
    EXPECT_EQ(asked->size(), 1);
    EXPECT_EQ(transport->answers, (std::vector<std::pair<QString, bool>>{{"inv-3", false}}));
}

} // namespace

// The app's link is made ready on a worker and made itself when the sync
// starts: until then it has no peer and makes nothing; afterwards the
// service sees the real link's peers and frames as before.
TEST(DeferredTransportTest, MadeWhenTheSyncStartsAfterItsPreparation)
{
    std::atomic<bool> prepared{false};
    std::thread::id preparedOn;
    FakeTransport *made = nullptr;
    auto deferred = std::make_unique<DeferredPeerTransport>(
        [&] {
            preparedOn = std::this_thread::get_id();
            prepared = true;
        },
        [&]() -> std::unique_ptr<PeerTransport> {
            EXPECT_TRUE(prepared); // the worker is done first
            auto t = std::make_unique<FakeTransport>();
            made = t.get();
            return t;
        });
    DeferredPeerTransport *link = deferred.get();
    CompanionSyncService service(std::move(deferred));

    EXPECT_TRUE(link->connectedPeers().isEmpty());
    EXPECT_FALSE(link->send({QStringLiteral("peer-1")}, "{}"));
    link->disconnectAll();
    link->stopAdvertising();
    EXPECT_EQ(link->made(), nullptr);

    service.start(test::emptyEnvelopeSource());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(link->made(), made);
    EXPECT_NE(preparedOn, std::this_thread::get_id());
    EXPECT_EQ(made->advertised, 1);
    EXPECT_EQ(statusWords(service), "Visible nearby");

    made->join("peer-1", "Ann's iPhone");
    EXPECT_TRUE(QTest::qWaitFor([&] { return made->sent.size() == 1u; }, 10000));
    EXPECT_EQ(connectedNames(service.transport()), QStringList{"Ann's iPhone"});
    made->admitted.push_back({});
    EXPECT_EQ(link->admittedPeers().size(), 1u);
}
