// Compliance reminders, the record draft and service, and the tab's rules,
// against an in-memory notification centre with a fixed clock in Europe/London.

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/NotificationCenter.h"
#include "Services/Compliance/ComplianceList.h"
#include "Services/Compliance/ComplianceNotifier.h"
#include "Services/Compliance/ComplianceRecordDraft.h"
#include "Services/Compliance/ComplianceRecordService.h"
#include "Services/Compliance/ComplianceReminders.h"
#include "support/StoreFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

// Readable failures for texts and lists of texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace dulvo;
using namespace dulvo::test;

namespace {

// London is on GMT until 31 March 2024 and on BST after it, so reminders counted back across that
// date show whether days or hours are being counted.
const QTimeZone kLondon("Europe/London");

// A day given without an hour means noon, two hours after the fixture's 10:00 clock. Cases that
// turn on the time within a day pass the hour themselves.
QDateTime local(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), kLondon);
}

// The parse result is dereferenced unchecked, so the text has to be a valid decimal literal.
Decimal dec(const char *text) { return *Decimal::parse(text); }

// Every test starts from one vehicle, an authorised in-memory centre and a clock stopped at 10:00
// on 10 January 2024. The base SetUp comes first because building the vehicle needs its store.
// Records made by the helpers are not saved, so a test that needs stored rows calls save() itself.
class ComplianceTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        Clock::setTimeZone(kLondon);
        // 10:00 is an hour past the 09:00 at which reminders fire, so a reminder day of today has
        // already been missed and the notifier has to fall back to the next minute.
        setNow(local(2024, 1, 10, 10, 0));
        vehicle = Build::vehicle(ctx());
        center.setAuthorizationStatus(NotificationAuthorization::authorized);
    }

    void setNow(const QDateTime &t) { Clock::setNow(t); }

    // Leaves the payment fields alone, which makes it a record with an expiry reminder and no
    // payment reminder.
    ComplianceRecord *record(const QDateTime &expiry, qint64 reminderDays = 30,
                             ComplianceType type = ComplianceType::mot)
    {
        ComplianceRecord *r = Build::compliance(*vehicle, type, expiry);
        r->setReminderDays(reminderDays);
        return r;
    }

    // `cost` is the total for a year, which the schedule divides: "1200" monthly is £100 an
    // instalment. An empty `day` or `notice` is stored empty, and the notifier then falls back to
    // the 1st and to 3 days.
    ComplianceRecord *instalments(PaymentSchedule schedule, const char *cost, const QDateTime &start,
                                  const QDateTime &expiry, std::optional<qint64> day,
                                  std::optional<qint64> notice = std::nullopt)
    {
        ComplianceRecord *r = record(expiry, 30, ComplianceType::insurance);
        r->setCost(dec(cost));
        r->setStartDate(start);
        r->setPaymentSchedule(schedule);
        r->setInstallmentDayOfMonth(day);
        r->setPaymentReminderDays(notice);
        return r;
    }

    // Hands back a copy, so a request held by a test keeps its old values when the centre is
    // changed afterwards. Empty when nothing is pending under the identifier.
    std::optional<NotificationRequest> pending(const QString &id) const
    {
        for (const NotificationRequest &r : center.pendingRequests())
            if (r.identifier == id)
                return r;
        return std::nullopt;
    }
    std::optional<NotificationRequest> expiryRequest(const ComplianceRecord *r) const
    {
        return pending(ComplianceNotifier::identifier(r->id()));
    }
    // A record has two identifiers, one for expiry and one for payment, so that either reminder
    // can be replaced or removed without touching the other.
    std::optional<NotificationRequest> paymentRequest(const ComplianceRecord *r) const
    {
        return pending(ComplianceNotifier::paymentIdentifier(r->id()));
    }

    // A stand-alone request of which the tests use only the identifier. Planted before a call, it
    // shows whether the call takes it for stale, replaces it or leaves it alone.
    NotificationRequest other(const QString &id)
    {
        NotificationRequest r;
        r.identifier = id;
        r.title = QStringLiteral("t");
        r.setTrigger(local(2024, 6, 1, 9, 0));
        return r;
    }

    Vehicle *vehicle = nullptr;
    InMemoryNotificationCenter center;
};

// ---- The reminder table --------------------------------------------------------

struct ExpiryCase {
    const char *name;
    // Each row sets its own clock, since the clock-change rows need a day in March and the last
    // row needs 10:00:30.
    QDateTime now;
    QDateTime expiry;
    qint64 reminderDays;
    QDateTime fire;         // the trigger's local date and minute
    const char *bodyEnd;    // what the body ends with after "Mazda MX-5 · expires "
};

// The reminder is due at 09:00 on the expiry day less the notice, a negative notice counting as 0.
// If that has passed, it fires at the next whole minute. 9 February less 14 days is 26 January at
// 09:00 with 14 days left; 11 January less 30 days is long gone, so it fires today at 10:01 with 1
// day left. When no day is left, the body ends at the date.
TEST_F(ComplianceTest, ExpiryReminderTable)
{
    const QDateTime at10 = local(2024, 1, 10, 10, 0);
    const ExpiryCase cases[] = {
        // Notice counts back in calendar days; days left count from the day it fires.
        {"30 days, 14 days' notice", at10, local(2024, 2, 9), 14, local(2024, 1, 26, 9, 0), "9 Feb 2024 (14 days left)"},
        {"tomorrow", at10, local(2024, 1, 11), 30, local(2024, 1, 10, 10, 1), "11 Jan 2024 (1 day left)"},
        {"reminder day is today, 09:00 passed", at10, local(2024, 1, 20), 10, local(2024, 1, 10, 10, 1),
         "20 Jan 2024 (10 days left)"},
        {"later today", at10, local(2024, 1, 10, 18, 0), 1, local(2024, 1, 10, 10, 1), "10 Jan 2024"},
        {"notice 0: 09:00 on the expiry day", at10, local(2024, 1, 20), 0, local(2024, 1, 20, 9, 0), "20 Jan 2024"},
        {"negative notice counts as 0", at10, local(2024, 1, 20), -5, local(2024, 1, 20, 9, 0), "20 Jan 2024"},
        // 2 April is BST, 30 March GMT: 72 hours back from midnight would land on the 28th.
        {"across the clock change", local(2024, 3, 20, 10, 0), local(2024, 4, 2), 3, local(2024, 3, 30, 9, 0),
         "2 Apr 2024 (3 days left)"},
        {"on the day of the change", local(2024, 3, 20, 10, 0), local(2024, 4, 5), 5, local(2024, 3, 31, 9, 0),
         "5 Apr 2024 (5 days left)"},
        {"seconds past the minute", local(2024, 1, 10, 10, 0).addSecs(30), local(2024, 1, 11), 30,
         local(2024, 1, 10, 10, 1), "11 Jan 2024 (1 day left)"},
    };
    for (const ExpiryCase &c : cases) {
        SCOPED_TRACE(c.name);
        setNow(c.now);
        // Records of earlier rows stay on the vehicle and their requests in the centre. Each row
        // looks its own up by the new record's identifier, so they do not interfere.
        ComplianceRecord *r = record(c.expiry, c.reminderDays);
        ComplianceNotifier::schedule(center, *r, *vehicle);
        const auto request = expiryRequest(r);
        ASSERT_TRUE(request);
        // The trigger is held as a local date and a local time, which fireTime() joins into a
        // moment. Checking all three covers the wall-clock values and the zone they are read in.
        EXPECT_EQ(request->date, c.fire.date());
        EXPECT_EQ(request->time, c.fire.time());
        EXPECT_EQ(request->fireTime(), c.fire);
        EXPECT_EQ(request->title, QStringLiteral("MOT expires soon"));
        EXPECT_EQ(request->body, QStringLiteral("Mazda MX-5 \u00B7 expires ") + QString::fromUtf8(c.bodyEnd));
        EXPECT_EQ(request->userInfo.value(QStringLiteral("recordID")), r->id().toString(QUuid::WithoutBraces).toUpper());
        EXPECT_EQ(request->userInfo.value(QStringLiteral("vehicleID")),
                  vehicle->id().toString(QUuid::WithoutBraces).toUpper());
        EXPECT_EQ(request->userInfo.value(QStringLiteral("type")), QStringLiteral("mot"));
        // Only payment requests carry "kind", so its absence is what marks a request as the expiry
        // one.
        EXPECT_FALSE(request->userInfo.contains(QStringLiteral("kind")));
    }
    // 31 March is BST: 09:00 there is 08:00 UTC.
    EXPECT_EQ(local(2024, 3, 31, 9, 0).toUTC().time(), QTime(8, 0));
}

// The expiry is one minute before now on the same day, so the moment decides here and not the
// calendar date.
TEST_F(ComplianceTest, PastExpiryRemovesBothRequestsAndSchedulesNothing)
{
    ComplianceRecord *r = instalments(PaymentSchedule::monthly, "1200", local(2023, 1, 15), local(2024, 6, 1), 15);
    ComplianceNotifier::schedule(center, *r, *vehicle);
    // Without a payment request in place first, its absence later would prove nothing. It exists
    // because the next instalment, 15 January, is before the first expiry date in June.
    ASSERT_TRUE(paymentRequest(r));
    r->setExpiryDate(local(2024, 1, 10, 9, 59)); // earlier today
    center.clearCalls();
    ComplianceNotifier::schedule(center, *r, *vehicle);
    // Copied before the lookups below, so that nothing they do to the centre can appear in the
    // list.
    const QStringList calls = center.calls();
    EXPECT_FALSE(expiryRequest(r));
    EXPECT_FALSE(paymentRequest(r)) << "no stale instalment reminder after expiry";
    const QString e = ComplianceNotifier::identifier(r->id()), p = ComplianceNotifier::paymentIdentifier(r->id());
    // Two removes and no add: the expiry pass and the payment pass each clear their own
    // identifier, even when there is nothing left to schedule.
    EXPECT_EQ(calls, (QStringList{"remove " + e, "remove " + p}));
}

// An empty `fire` means that no payment request may exist after scheduling; `body` is then not
// looked at.
struct PaymentCase {
    const char *name;
    PaymentSchedule schedule;
    const char *cost;
    QDateTime start;
    QDateTime expiry;
    std::optional<qint64> day;
    std::optional<qint64> notice;
    std::optional<QDateTime> fire;
    const char *body; // after "Mazda MX-5 · "
};

// The amount is the yearly cost over 12 or 4, and the notice counts back from the next instalment.
// From 1 March, day 15 gives 15 March, less 3 days is 12 March at 09:00, for 1200 / 12 = £100. Day
// 31 is held at 28, less 2 days is 26 March. For day 3 with 5 days' notice the reminder day was 27
// February, so it fires at 10:01 today. An instalment due today is not the next one: without a
// day, 1 April is named.
TEST_F(ComplianceTest, PaymentReminderTable)
{
    setNow(local(2024, 3, 1, 10, 0));
    const PaymentCase cases[] = {
        {"monthly, 3 days' default notice", PaymentSchedule::monthly, "1200", local(2024, 1, 15), local(2025, 1, 15),
         15, std::nullopt, local(2024, 3, 12, 9, 0), "£100.00 on 15 Mar 2024"},
        {"quarterly, across the clock change", PaymentSchedule::quarterly, "1000", local(2024, 1, 15),
         local(2025, 1, 15), 15, std::nullopt, local(2024, 4, 12, 9, 0), "£250.00 on 15 Apr 2024"},
        {"the 31st is charged on the 28th", PaymentSchedule::monthly, "120", local(2024, 1, 31), local(2025, 1, 31),
         31, 2, local(2024, 3, 26, 9, 0), "£10.00 on 28 Mar 2024"},
        {"no day: the 1st; notice 0", PaymentSchedule::monthly, "1200", local(2024, 1, 1), local(2025, 1, 1),
         std::nullopt, 0, local(2024, 4, 1, 9, 0), "£100.00 on 1 Apr 2024"},
        {"notice already passed: next minute", PaymentSchedule::monthly, "1200", local(2024, 1, 3),
         local(2025, 1, 3), 3, 5, local(2024, 3, 1, 10, 1), "£100.00 on 3 Mar 2024"},
        {"next instalment after expiry", PaymentSchedule::monthly, "1200", local(2024, 1, 15), local(2024, 3, 10),
         15, std::nullopt, std::nullopt, ""},
        {"one-off", PaymentSchedule::single, "1200", local(2024, 1, 15), local(2025, 1, 15), 15, std::nullopt,
         std::nullopt, ""},
    };
    for (const PaymentCase &c : cases) {
        SCOPED_TRACE(c.name);
        ComplianceRecord *r = instalments(c.schedule, c.cost, c.start, c.expiry, c.day, c.notice);
        // Planted under the record's own payment identifier, so rows without a reminder show that
        // an old one is removed, and the others that it is replaced and not kept.
        center.add(other(ComplianceNotifier::paymentIdentifier(r->id())));
        ComplianceNotifier::schedule(center, *r, *vehicle);
        const auto request = paymentRequest(r);
        if (!c.fire) {
            EXPECT_FALSE(request) << "an earlier payment request is removed";
            continue;
        }
        ASSERT_TRUE(request);
        EXPECT_EQ(request->fireTime(), *c.fire);
        EXPECT_EQ(request->title, QStringLiteral("Insurance payment due"));
        EXPECT_EQ(request->body, QStringLiteral("Mazda MX-5 \u00B7 ") + QString::fromUtf8(c.body));
        EXPECT_EQ(request->userInfo.value(QStringLiteral("kind")), QStringLiteral("payment"));
        EXPECT_EQ(request->userInfo.value(QStringLiteral("type")), QStringLiteral("insurance"));
    }
}

TEST_F(ComplianceTest, VehicleNameIsTrimmed)
{
    // Make and model are joined and then trimmed as a whole, so an empty model leaves no space
    // before the separator. With both empty the name is empty and the body begins with the
    // separator itself.
    vehicle->setModel(QString());
    vehicle->setMake(QStringLiteral("\tMazda "));
    ComplianceRecord *r = record(local(2024, 2, 9), 14);
    ComplianceNotifier::schedule(center, *r, *vehicle);
    EXPECT_TRUE(expiryRequest(r)->body.startsWith(QStringLiteral("Mazda \u00B7 expires ")));
    vehicle->setMake(QString());
    // Scheduling again replaces the request under the same identifier, so the lookup that follows
    // reads the new body.
    ComplianceNotifier::schedule(center, *r, *vehicle);
    EXPECT_TRUE(expiryRequest(r)->body.startsWith(QStringLiteral(" \u00B7 expires ")));
}

TEST_F(ComplianceTest, CallOrderExpiryThenPayment)
{
    ComplianceRecord *r = instalments(PaymentSchedule::monthly, "1200", local(2024, 1, 15), local(2025, 1, 15), 15);
    const QString e = ComplianceNotifier::identifier(r->id()), p = ComplianceNotifier::paymentIdentifier(r->id());
    ComplianceNotifier::schedule(center, *r, *vehicle);
    // Each pass removes its old request just before adding the new one, and the expiry pass
    // finishes before the payment pass starts. No status query appears in the list: schedule()
    // does not ask for permission itself.
    EXPECT_EQ(center.calls(), (QStringList{"remove " + e, "add " + e, "remove " + p, "add " + p}));

    // A failed add is absorbed; the payment pass runs all the same.
    center.clearCalls();
    // Takes away what the first schedule() added, so a request found below could only come from
    // the failing run. This remove is logged too, which is why the next check looks for one call
    // and not the whole list.
    center.remove({e, p});
    center.setFailsToAdd(true);
    ComplianceNotifier::schedule(center, *r, *vehicle);
    // The centre logs an add even when it refuses it. The payment add therefore shows that the
    // second pass was reached after the first had failed.
    EXPECT_TRUE(center.calls().contains("add " + p));
    EXPECT_FALSE(expiryRequest(r));
    center.setFailsToAdd(false);

    center.clearCalls();
    ComplianceNotifier::cancel(center, *r);
    // cancel() removes both identifiers in a single call, where schedule() makes two.
    EXPECT_EQ(center.calls(), (QStringList{"remove " + e + "," + p}));
}

// Only authorised and provisional centres are synced. Each row plants four requests: two of a
// record that does not exist, one foreign, and one payment request of a record that is kept. A
// sync leaves two: the foreign one and the kept record's expiry reminder.
TEST_F(ComplianceTest, SyncAllByAuthorisationStatus)
{
    const struct {
        NotificationAuthorization status;
        bool syncs;
    } cases[] = {
        {NotificationAuthorization::notDetermined, false},
        {NotificationAuthorization::denied, false},
        {NotificationAuthorization::authorized, true},
        {NotificationAuthorization::provisional, true},
    };
    ComplianceRecord *kept = record(local(2024, 2, 9), 14);
    const QUuid gone = QUuid::createUuid();
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.status));
        // A new centre for each row, so neither the call log nor the pending list carries over
        // from the row before.
        InMemoryNotificationCenter fresh;
        fresh.add(other(ComplianceNotifier::identifier(gone)));
        fresh.add(other(ComplianceNotifier::paymentIdentifier(gone)));
        fresh.add(other(QStringLiteral("fuel-reminder")));
        fresh.add(other(ComplianceNotifier::paymentIdentifier(kept->id()))); // wanted: not stale
        fresh.setAuthorizationStatus(c.status);
        // Drops the planting from the log, so that the sync's first call is at index 0.
        fresh.clearCalls();
        ComplianceNotifier::syncAll(fresh, {vehicle});
        const QStringList calls = fresh.calls();
        QStringList ids;
        for (const NotificationRequest &r : fresh.pendingRequests())
            ids << r.identifier;
        if (!c.syncs) {
            EXPECT_EQ(calls, QStringList{"authorization"}) << "the pending list is neither read nor changed";
            EXPECT_EQ(ids.size(), 4);
            continue;
        }
        // Stale requests go in one remove ahead of any scheduling. Only the first three calls are
        // compared, since those after them belong to scheduling the kept record.
        EXPECT_EQ(calls.mid(0, 3),
                  (QStringList{"authorization", "pending",
                               "remove " + ComplianceNotifier::identifier(gone) + ","
                                   + ComplianceNotifier::paymentIdentifier(gone)}));
        // An identifier without the compliance prefix belongs to another feature, and a sync must
        // leave it pending.
        EXPECT_TRUE(ids.contains(QStringLiteral("fuel-reminder")));
        EXPECT_TRUE(ids.contains(ComplianceNotifier::identifier(kept->id())));
        EXPECT_FALSE(ids.contains(ComplianceNotifier::paymentIdentifier(kept->id())))
            << "a one-off record's old payment request goes when it is scheduled";
        EXPECT_EQ(ids.size(), 2);
    }
}

// With no vehicles nothing is wanted, so each request with a compliance prefix is stale. The
// prefix alone decides: "A" and "B" are not identifiers of any record.
TEST_F(ComplianceTest, SyncAllWithoutVehiclesRemovesEveryComplianceRequest)
{
    center.add(other(QStringLiteral("compliance-A")));
    center.add(other(QStringLiteral("compliance-payment-B")));
    center.add(other(QStringLiteral("service-due")));
    ComplianceNotifier::syncAll(center, {});
    ASSERT_EQ(center.pendingRequests().size(), 1);
    EXPECT_EQ(center.pendingRequests().front().identifier, QStringLiteral("service-due"));
}

// Counts the writes of its pending list.
class CountingCenter : public InMemoryNotificationCenter {
public:
    int writes = 0;

protected:
    // Only counts. The base method is not called, so the figure is the number of times the centre
    // asked for its list to be stored.
    bool persist() override
    {
        ++writes;
        return true;
    }
};

// The sync both removes a stale request and adds twenty new ones, and has to gather all of it into
// one write and one signal.
TEST_F(ComplianceTest, SyncAllIsOneWriteAndOneChangeOfTheCentre)
{
    // Expiries run from 1 to 20 March. With 14 days' notice the earliest reminder is on 16
    // February, still ahead of the clock, so all twenty are scheduled.
    for (int i = 0; i < 20; ++i)
        record(local(2024, 3, 1).addDays(i), 14);
    CountingCenter c;
    c.setAuthorizationStatus(NotificationAuthorization::authorized);
    c.add(other(ComplianceNotifier::identifier(QUuid::createUuid()))); // stale
    // The planting above may have written already. The count is reset and the spy attached only
    // after it, so both see the sync alone.
    c.writes = 0;
    QSignalSpy changed(&c, &NotificationCenter::changed);
    ComplianceNotifier::syncAll(c, {vehicle});
    EXPECT_EQ(c.writes, 1);
    EXPECT_EQ(changed.count(), 1) << "whoever follows the centre hears of the sync once";
    EXPECT_EQ(c.pendingRequests().size(), 20);
}

// The start-up sync runs a piece at a time between turns of the event loop:
// what the user changes meanwhile is what it ends with, and the file is
// written once, at the end.
TEST_F(ComplianceTest, ASyncInStepsWritesOnceAndFollowsChangesMadeBetweenItsSteps)
{
    // This record belongs to the vehicle handed to the sync first. Its reminder is therefore the
    // first to appear, while both records of the second vehicle are still to come.
    ComplianceRecord *first = record(local(2024, 3, 1), 14);
    Vehicle *second = Build::vehicle(ctx(), QStringLiteral("Volvo"));
    ComplianceRecord *deleted = Build::compliance(*second, ComplianceType::mot, local(2024, 4, 1));
    ComplianceRecord *edited = Build::compliance(*second, ComplianceType::insurance, local(2024, 5, 1));
    ctx().save();
    CountingCenter c;
    c.setAuthorizationStatus(NotificationAuthorization::authorized);
    c.writes = 0;

    ComplianceNotifier::Sync sync(c, {vehicle, second});
    int steps = 0;
    // The pending list is looked at before each step, so the loop stops as soon as the first
    // reminder is there and takes no further step. A step returns true once the sync has finished.
    while (!c.pendingRequests().size() && !sync.step(std::chrono::nanoseconds(0)))
        ++steps;
    EXPECT_GT(steps, 2) << "a zero budget does one piece at a time";
    EXPECT_EQ(c.writes, 0) << "nothing is written before the sync ends";

    // The user deletes one record the sync has not reached and edits another.
    ComplianceRecordService::deleteRecord(ctx(), c, *deleted);
    ComplianceRecordDraft draft = ComplianceRecordDraft::forRecord(*edited);
    draft.reminderDays = 7;
    // save() schedules the edited record itself while the sync is under way. The sync reaches the
    // same record later and must end with the new notice, not the one it started with.
    ComplianceRecordService::save(ctx(), c, *second, edited, draft);
    // Changes made by others while the sync is open are held back with its own, and reach storage
    // in its one write.
    EXPECT_EQ(c.writes, 0);

    while (!sync.step(std::chrono::nanoseconds(0)))
        ;
    EXPECT_EQ(c.writes, 1);
    QStringList ids;
    for (const NotificationRequest &r : c.pendingRequests())
        ids << r.identifier;
    EXPECT_TRUE(ids.contains(ComplianceNotifier::identifier(first->id())));
    EXPECT_FALSE(ids.contains(ComplianceNotifier::identifier(deleted->id()))) << "a deleted record gets none back";
    ASSERT_TRUE(ids.contains(ComplianceNotifier::identifier(edited->id())));
    for (const NotificationRequest &r : c.pendingRequests()) {
        if (r.identifier == ComplianceNotifier::identifier(edited->id())) {
            // The expiry is 1 May, and seven days back from it is 24 April.
            EXPECT_EQ(r.date, QDate(2024, 4, 24)) << "seven days before, as edited";
        }
    }
}

// Tens of thousands of stale reminders are pruned a piece at a time too: one
// step never removes more than a few dozen, and the file is still written once.
TEST_F(ComplianceTest, ASyncInStepsPrunesStaleRemindersAPieceAtATime)
{
    CountingCenter c;
    c.setAuthorizationStatus(NotificationAuthorization::authorized);
    {
        // The braces end this batch before the count is reset, so what it writes on closing is not
        // taken for a write of the sync.
        NotificationCenter::Batch batch(c);
        for (int i = 0; i < 2000; ++i)
            c.add(other(ComplianceNotifier::identifier(QUuid::createUuid())));
        c.add(other(QStringLiteral("fuel-reminder")));
    }
    c.writes = 0;
    ComplianceNotifier::Sync sync(c, {});
    qsizetype before = c.pendingIdentifiers().size();
    qsizetype mostAtOnce = 0;
    int steps = 0;
    bool done = false;
    while (!done) {
        // The result is kept in a variable and not tested in the loop head, so that the last step
        // is counted and its removals measured like the others.
        done = sync.step(std::chrono::nanoseconds(0));
        ++steps;
        const qsizetype now = c.pendingIdentifiers().size();
        // The list only shrinks here, as there are no vehicles to schedule for, so the drop since
        // the last look is what this step removed.
        mostAtOnce = std::max(mostAtOnce, before - now);
        before = now;
    }
    // Up to 64 removals may be gathered into one step. The step count below shows that looking
    // through the list is spread out as well, one request at a time.
    EXPECT_LE(mostAtOnce, 64);
    EXPECT_GT(steps, 2000) << "each pending request is one piece";
    ASSERT_EQ(c.pendingRequests().size(), 1);
    EXPECT_EQ(c.pendingRequests().front().identifier, "fuel-reminder");
    EXPECT_EQ(c.writes, 1);
}

TEST_F(ComplianceTest, StartupAsksPermissionThenSchedules)
{
    // The fixture's centre is already authorised, so a new one is used to see the permission being
    // asked for.
    InMemoryNotificationCenter fresh;
    ComplianceRecord *r = record(local(2024, 2, 9), 14);
    bool done = false;
    ComplianceReminders::onStartup(fresh, ctx(), [&] { done = true; });
    // Start-up work continues in later turns of the event loop. qWaitFor keeps that loop running
    // until the callback has set the flag, or gives up after five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    // value(0) gives an empty string for an empty list, so a start-up that called nothing fails
    // the comparison instead of reading past the end.
    EXPECT_EQ(fresh.calls().value(0), QStringLiteral("request authorization"));
    EXPECT_EQ(fresh.authorizationStatus(), NotificationAuthorization::authorized);
    EXPECT_TRUE([&] {
        for (const auto &p : fresh.pendingRequests())
            if (p.identifier == ComplianceNotifier::identifier(r->id()))
                return true;
        return false;
    }());
}

// ---- Saving and deleting through the service ------------------------------------

TEST_F(ComplianceTest, FailedSaveThenRetryAppliesOnceAndSchedulesOnlyWhatWasSaved)
{
    // Stores the vehicle first, leaving the compliance record as the only new row in the save that
    // is refused.
    ctx().save();
    ComplianceRecordDraft draft = ComplianceRecordDraft::forNewRecord(QStringLiteral("GBP"));
    draft.paymentSchedule = PaymentSchedule::monthly;
    draft.cost = dec("1200");
    {
        // Writes to the table are refused for as long as this object lives. The closing brace
        // lifts that, and the same draft can then be saved again.
        WriteFailure refuse(*container, "ComplianceRecord");
        EXPECT_THROW(ComplianceRecordService::save(ctx(), center, *vehicle, nullptr, draft), std::exception);
        // The refused record must not stay on the vehicle in memory, or the retry would leave two
        // of them.
        EXPECT_TRUE(vehicle->complianceRecords().empty());
        EXPECT_TRUE(center.pendingRequests().isEmpty()) << "nothing saved, nothing scheduled";
    }
    ComplianceRecord *saved = ComplianceRecordService::save(ctx(), center, *vehicle, nullptr, draft);
    EXPECT_EQ(rowCount("ComplianceRecord"), 1);
    EXPECT_EQ(vehicle->complianceRecords().size(), 1u);
    EXPECT_TRUE(expiryRequest(saved));
    EXPECT_TRUE(paymentRequest(saved));
    EXPECT_EQ(saved->paymentSchedule(), PaymentSchedule::monthly);
    // The draft was given a schedule but no day or notice, so its defaults are what gets stored:
    // the 1st of the month and 3 days.
    EXPECT_EQ(saved->installmentDayOfMonth(), 1);
    EXPECT_EQ(saved->paymentReminderDays(), 3);

    // An edit that fails keeps the stored values and the reminders as they were.
    const NotificationRequest before = *expiryRequest(saved);
    ComplianceRecordDraft edit = ComplianceRecordDraft::forRecord(*saved);
    // The expiry is 10 January 2025. With 30 days' notice the reminder is on 11 December 2024,
    // with none on the expiry day itself, so the two versions cannot be confused by date.
    edit.reminderDays = 0;
    edit.provider = QStringLiteral("DVSA");
    {
        // Only updates are refused here, since the row already exists and the edit changes it in
        // place.
        WriteFailure refuse(*container, "ComplianceRecord", "UPDATE");
        EXPECT_THROW(ComplianceRecordService::save(ctx(), center, *vehicle, saved, edit), std::exception);
    }
    EXPECT_EQ(saved->provider(), QString());
    // The whole request is compared, so rescheduling before the save had succeeded would show in
    // any of its fields.
    EXPECT_EQ(*expiryRequest(saved), before);
    ComplianceRecordService::save(ctx(), center, *vehicle, saved, edit);
    EXPECT_EQ(saved->provider(), QStringLiteral("DVSA"));
    EXPECT_NE(expiryRequest(saved)->date, before.date);
    reopen();
    EXPECT_EQ(rowCount("ComplianceRecord"), 1);
}

TEST_F(ComplianceTest, DeleteRemovesRemindersOnlyOnceSaved)
{
    ComplianceRecord *r = instalments(PaymentSchedule::monthly, "1200", local(2024, 1, 15), local(2025, 1, 15), 15);
    ctx().save();
    ComplianceNotifier::schedule(center, *r, *vehicle);
    {
        WriteFailure refuse(*container, "ComplianceRecord", "DELETE");
        EXPECT_THROW(ComplianceRecordService::deleteRecord(ctx(), center, *r), std::exception);
    }
    EXPECT_FALSE(r->isDeleted());
    EXPECT_TRUE(expiryRequest(r) && paymentRequest(r)) << "the record stays, so do its reminders";
    // Taken while the record still exists, so that the lookup after the deletion need not read
    // from it.
    const QString e = ComplianceNotifier::identifier(r->id());
    ComplianceRecordService::deleteRecord(ctx(), center, *r);
    EXPECT_EQ(rowCount("ComplianceRecord"), 0);
    EXPECT_FALSE(pending(e));
    EXPECT_TRUE(center.pendingRequests().isEmpty());
}

// ---- The form's draft -------------------------------------------------------------

TEST_F(ComplianceTest, DraftDefaultsAndValidation)
{
    const ComplianceRecordDraft d = ComplianceRecordDraft::forNewRecord(QStringLiteral("EUR"));
    EXPECT_EQ(d.type, ComplianceType::mot);
    EXPECT_EQ(d.currency, QStringLiteral("EUR"));
    // Exact equality holds because the test clock stands still between making the draft and
    // comparing it.
    EXPECT_EQ(d.startDate, Clock::now());
    EXPECT_EQ(d.expiryDate, Clock::now().addYears(1));
    EXPECT_EQ(d.reminderDays, 30);
    EXPECT_EQ(d.paymentSchedule, PaymentSchedule::single);
    EXPECT_EQ(d.title(true), QStringLiteral("New MOT"));
    EXPECT_TRUE(d.isValid());

    ComplianceRecordDraft v = d;
    v.expiryDate = v.startDate;
    EXPECT_TRUE(v.isValid()) << "equal dates are accepted";
    v.expiryDate = v.startDate.addDays(-1);
    EXPECT_FALSE(v.isValid());

    // No payment field is set on this record. The draft fills in one-off, day 1 and 3 days, so the
    // form has values to show if a schedule is chosen later.
    ComplianceRecord *bare = record(local(2024, 6, 1));
    bare->setType(ComplianceType::insurance);
    bare->setCurrency(QStringLiteral("CHF"));
    const ComplianceRecordDraft e = ComplianceRecordDraft::forRecord(*bare);
    EXPECT_EQ(e.title(false), QStringLiteral("Edit Insurance"));
    EXPECT_EQ(e.paymentSchedule, PaymentSchedule::single);
    EXPECT_EQ(e.installmentDayOfMonth, 1);
    EXPECT_EQ(e.paymentReminderDays, 3);
    EXPECT_EQ(e.currency, QStringLiteral("CHF"));
}

// The preview is the yearly cost over the number of payments, rounded to pence: 100 / 12 is shown
// as £8.33. A one-off payment or a cost of zero has no instalment, and a dash stands in its place.
TEST_F(ComplianceTest, DraftPreviewPlaceholdersAndSteppers)
{
    struct {
        PaymentSchedule schedule;
        const char *cost;
        const char *preview;
    } previews[] = {
        {PaymentSchedule::single, "1200", "\u2014"},
        {PaymentSchedule::monthly, "0", "\u2014"},
        {PaymentSchedule::monthly, "1200", "£100.00 \u00D7 12"},
        {PaymentSchedule::quarterly, "1200", "£300.00 \u00D7 4"},
        {PaymentSchedule::monthly, "100", "£8.33 \u00D7 12"},
    };
    ComplianceRecordDraft d = ComplianceRecordDraft::forNewRecord(QStringLiteral("GBP"));
    for (const auto &p : previews) {
        d.paymentSchedule = p.schedule;
        d.cost = dec(p.cost);
        EXPECT_EQ(d.paymentPreviewLabel(), QString::fromUtf8(p.preview)) << p.cost;
        EXPECT_EQ(d.costTitle(), p.schedule == PaymentSchedule::single ? "Cost" : "Annual total");
    }
    d.type = ComplianceType::other;
    EXPECT_EQ(d.providerPrompt(), QString());
    EXPECT_EQ(d.referencePrompt(), QStringLiteral("Reference"));
    d.type = ComplianceType::mot;
    EXPECT_EQ(d.referencePrompt(), QStringLiteral("MOT test number"));
    d.type = ComplianceType::warranty;
    EXPECT_EQ(d.providerPrompt(), QStringLiteral("Manufacturer / dealer"));

    EXPECT_EQ(ComplianceRecordDraft::daysBeforeText(1), QStringLiteral("1 day before"));
    EXPECT_EQ(ComplianceRecordDraft::daysBeforeText(0), QStringLiteral("0 days before"));
    EXPECT_EQ(ComplianceRecordDraft::chargedOnText(15), QStringLiteral("15 of each month"));
    // Steppers move within their range, also from a stored value outside it.
    EXPECT_EQ(ComplianceRecordDraft::stepped(7, 1, 5, 0, 180), 12);
    // The arguments are value, direction, step, lowest and highest. 178 + 5 is 183, held at 180; 3
    // - 5 is held at 0.
    EXPECT_EQ(ComplianceRecordDraft::stepped(178, 1, 5, 0, 180), 180);
    EXPECT_EQ(ComplianceRecordDraft::stepped(3, -1, 5, 0, 180), 0);
    EXPECT_EQ(ComplianceRecordDraft::stepped(31, 1, 1, 1, 28), 28);
    // One step down from 31 is 30, still above the highest allowed, so the result is 28 in either
    // direction.
    EXPECT_EQ(ComplianceRecordDraft::stepped(31, -1, 1, 1, 28), 28);
}

// ---- The tab's rules ----------------------------------------------------------------

TEST_F(ComplianceTest, LatestByTypeAndSorts)
{
    setNow(local(2024, 1, 10, 10, 0));
    // The order of creation is the collection's order, which decides ties below. June is made
    // before March so that creation order and expiry order differ.
    ComplianceRecord *june = record(local(2024, 6, 1), 30, ComplianceType::mot);
    ComplianceRecord *march = record(local(2024, 3, 1), 30, ComplianceType::mot);
    ComplianceRecord *tax = record(local(2024, 4, 1), 30, ComplianceType::roadTax);
    ComplianceRecord *cover = record(local(2024, 5, 1), 30, ComplianceType::breakdown);
    june->setCost(dec("50"));
    march->setCost(dec("540"));
    tax->setCost(dec("50"));
    cover->setCost(dec("90"));

    auto latest = ComplianceList::latestByType(*vehicle);
    EXPECT_EQ(latest[ComplianceType::mot], june) << "whatever the collection's order";
    EXPECT_EQ(latest.count(ComplianceType::insurance), 0u);

    const auto order = [&](ComplianceSort s) { return ComplianceList::sorted(*vehicle, s); };
    using V = std::vector<ComplianceRecord *>;
    EXPECT_EQ(order(ComplianceSort::expirySoonest), (V{march, tax, cover, june}));
    EXPECT_EQ(order(ComplianceSort::expiryLatest), (V{june, cover, tax, march}));
    EXPECT_EQ(order(ComplianceSort::costDesc), (V{march, cover, june, tax})) << "equal costs keep their order";
    // Records of one type keep the collection's order: June comes before March although March
    // expires sooner.
    EXPECT_EQ(order(ComplianceSort::typeAsc), (V{cover, june, march, tax}));
    EXPECT_EQ(label(ComplianceSort::costDesc), QStringLiteral("Cost \u2193"));

    // Equal latest dates: the first in the collection stands for the type.
    ComplianceRecord *twin = record(local(2024, 6, 1), 30, ComplianceType::mot);
    // A later record with an equal date does not displace the one already found; only a strictly
    // later expiry would.
    EXPECT_EQ(ComplianceList::latestByType(*vehicle)[ComplianceType::mot], june);
    EXPECT_NE(twin, june);
    // All expired: the one that expired last.
    setNow(local(2024, 12, 1, 10, 0));
    EXPECT_EQ(ComplianceList::latestByType(*vehicle)[ComplianceType::mot], june);
}

// Days are counted by the calendar, not by hours. A record is expiring soon once the days left are
// no more than its notice: 2 days against 30 is soon, 45 against 30 is still valid, and 1 day
// against 0 is valid too. On the expiry day itself, 0 against 0 counts as soon.
TEST_F(ComplianceTest, StatusSubtitlesAndRowTexts)
{
    struct {
        QDateTime expiry;
        qint64 reminder;
        const char *subtitle;
        ComplianceStatus status;
    } cases[] = {
        {local(2024, 1, 9), 30, "Expired 1 day ago", ComplianceStatus::expired},
        {local(2023, 12, 29), 30, "Expired 12 days ago", ComplianceStatus::expired},
        {local(2024, 1, 10, 23, 0), 0, "Expires today", ComplianceStatus::expiringSoon},
        {local(2024, 1, 11), 0, "in 1 day", ComplianceStatus::valid},
        {local(2024, 1, 12), 30, "in 2 days", ComplianceStatus::expiringSoon},
        {local(2024, 2, 24), 30, "in 45 days", ComplianceStatus::valid},
        {local(2026, 11, 6), 30, "in 1031 days", ComplianceStatus::valid},
    };
    // A null record stands for a type the vehicle has no record of.
    EXPECT_EQ(ComplianceList::statusSubtitle(nullptr), QStringLiteral("Not tracked"));
    for (const auto &c : cases) {
        ComplianceRecord *r = record(c.expiry, c.reminder);
        EXPECT_EQ(ComplianceList::statusSubtitle(r), QString::fromUtf8(c.subtitle));
        EXPECT_EQ(r->status(), c.status) << c.subtitle;
    }
    EXPECT_EQ(ComplianceList::statusWord(ComplianceStatus::expiringSoon), QStringLiteral("Expiring soon"));
    EXPECT_EQ(ComplianceList::statusSymbol(ComplianceStatus::valid), QStringLiteral("checkmark.circle.fill"));

    ComplianceRecord *r = record(local(2024, 6, 1));
    // Empty parts are left out together with their separator, so the line grows from the expiry
    // alone to provider, number and expiry.
    EXPECT_EQ(ComplianceList::detailLine(*r), QStringLiteral("Expires 1 Jun 2024"));
    r->setPolicyNumber(QStringLiteral("AB12"));
    EXPECT_EQ(ComplianceList::detailLine(*r), QStringLiteral("AB12 \u00B7 Expires 1 Jun 2024"));
    r->setProvider(QStringLiteral("Aviva"));
    EXPECT_EQ(ComplianceList::detailLine(*r), QStringLiteral("Aviva \u00B7 AB12 \u00B7 Expires 1 Jun 2024"));
    EXPECT_FALSE(ComplianceList::costText(*r));
    r->setCost(dec("540"));
    EXPECT_EQ(ComplianceList::costText(*r), QStringLiteral("£540.00"));
    // The record has a cost by now but is still a one-off, so there is no instalment to name.
    EXPECT_FALSE(ComplianceList::instalmentLine(*r));
    r->setPaymentSchedule(PaymentSchedule::quarterly);
    r->setCost(dec("600"));
    r->setStartDate(local(2023, 12, 20));
    r->setInstallmentDayOfMonth(20);
    // Quarters from 20 December put the next payment on 20 March, and 600 / 4 is £150.
    EXPECT_EQ(ComplianceList::instalmentLine(*r), QStringLiteral("Next: £150.00 on 20 Mar 2024"));
    r->setExpiryDate(local(2024, 3, 1));
    EXPECT_FALSE(ComplianceList::instalmentLine(*r)) << "next instalment would fall after expiry";
    EXPECT_EQ(ComplianceList::deleteConfirmationText(*r), QStringLiteral("Permanently delete this MOT record?"));
}

} // namespace
