// The compliance tab and record form as the user sees them: the form's live
// preview and validation, a failed save kept open and retried once, the
// status strip, sorting, and deleting with the record's reminders.

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/DefaultsStore.h"
#include "Platform/DesktopNotificationCenter.h"
#include "Platform/NotificationCenter.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Compliance/ComplianceList.h"
#include "Services/Compliance/ComplianceNotifier.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/AppState.h"
#include "Views/Components/Fields/AutoAdvanceDateField.h"
#include "Views/Components/Fields/NumberFields.h"
#include "Views/Compliance/ComplianceFormView.h"
#include "Views/Compliance/ComplianceRow.h"
#include "Views/Compliance/ComplianceStatusCard.h"
#include "Views/Compliance/ComplianceView.h"
#include "Views/Vehicles/VehicleListView.h"
#include "support/StoreFixture.h"
#include "support/TypeAheadProbe.h"
#include "support/WidgetSupport.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <random>

using namespace dulvo;
using namespace dulvo::test;

namespace {

// London keeps UTC in winter and runs an hour ahead in summer, so day counts that span March to
// June cross an offset change and have to be taken in calendar days.
const QTimeZone kLondon("Europe/London");

// The default hour is noon, which keeps a fixture date well clear of midnight: an hour's shift in
// offset still leaves the same local day.
QDateTime local(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0), kLondon); }
// The parse result is dereferenced unchecked, so the text must be a valid decimal literal.
Decimal dec(const char *text) { return *Decimal::parse(text); }

class ComplianceScreensTest : public StoreTest {
protected:
    // The base set-up comes first because the directory and the context used here come from it.
    // The clock is pinned before the vehicle is built, and every "in N days" in the tests that
    // leave it alone counts from 1 March 2024.
    void SetUp() override
    {
        StoreTest::SetUp();
        Clock::setTimeZone(kLondon);
        Clock::setNow(local(2024, 3, 1, 10));
        defaults = std::make_unique<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json")));
        settings = std::make_unique<AppSettings>(*defaults);
        center.setAuthorizationStatus(NotificationAuthorization::authorized);
        vehicle = Build::vehicle(ctx());
        ctx().save();
    }

    // Leaves the record unsaved, so a test can set more fields or add several records and then
    // commit them with one ctx().save().
    ComplianceRecord *add(ComplianceType type, const QDateTime &expiry, const char *cost = "0")
    {
        ComplianceRecord *r = Build::compliance(*vehicle, type, expiry);
        r->setCost(dec(cost));
        return r;
    }

    // The view is built on the fixture's context, settings, error reporter and notification
    // centre, so it must be destroyed before them; holding it in a local of the test body ensures
    // that. The fixed size gives the rows a known width for tests that click at a position.
    std::unique_ptr<ComplianceView> tab()
    {
        auto view = std::make_unique<ComplianceView>(ctx(), *settings, errors, center);
        view->resize(900, 600);
        view->setVehicle(vehicle);
        view->show();
        return view;
    }

    // The form has no parent and deletes itself when closed, so callers keep it in a QPointer,
    // which turns null at that moment, and must not delete it themselves.
    ComplianceFormView *newForm(ComplianceRecord *record = nullptr)
    {
        auto *form = new ComplianceFormView(ctx(), center, errors, *vehicle, record, QStringLiteral("GBP"));
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        return form;
    }

    // Looks for the one identifier derived from the record's id. A record paid in instalments has
    // a second request, which this does not see; tests that care about both count the pending
    // requests instead.
    bool hasReminder(const QUuid &id) const
    {
        for (const NotificationRequest &r : center.pendingRequests())
            if (r.identifier == ComplianceNotifier::identifier(id))
                return true;
        return false;
    }

    // The settings are constructed on this store, so it is declared before them and therefore
    // destroyed after them.
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppSettings> settings;
    ErrorReporter errors;
    InMemoryNotificationCenter center;
    Vehicle *vehicle = nullptr;
};

// One form goes through all the steps, so each check starts from the values the previous ones
// left. The changes made on the way are also what makes Cancel ask at the end.
TEST_F(ComplianceScreensTest, FormPreviewAndValidationFollowTheValues)
{
    QPointer<ComplianceFormView> form = newForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("New MOT"));
    EXPECT_EQ(form->confirmButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(form->schedulePicker()->currentText(), QStringLiteral("One-off"));
    EXPECT_EQ(form->costRowTitle(), QStringLiteral("Cost"));
    EXPECT_EQ(form->reminderStepper()->text(), QStringLiteral("30 days before"));
    EXPECT_FALSE(form->isRowShown(form->perInstalmentLabel()));
    EXPECT_EQ(form->referenceField()->placeholderText(), QStringLiteral("MOT test number"));

    ASSERT_TRUE(chooseEntry(form->schedulePicker(), label(PaymentSchedule::monthly)));
    EXPECT_EQ(form->costRowTitle(), QStringLiteral("Annual total"));
    EXPECT_TRUE(form->isRowShown(form->perInstalmentLabel()));
    EXPECT_TRUE(form->isRowShown(form->installmentDayStepper()));
    // No cost has been entered yet, so there is no instalment to show and a dash stands in for the
    // amount.
    EXPECT_EQ(form->perInstalmentLabel()->text(), QStringLiteral("\u2014"));
    // Typing the cost updates the preview at once.
    form->costField()->setFocus();
    // Selecting everything first makes the typed digits replace what the field holds instead of
    // joining it.
    form->costField()->selectAll();
    // The focus stays in the field and Enter is not pressed, so the next check passes only if the
    // preview follows the keys themselves. The grouping comma must be accepted: 1,200 over 12
    // months is 100.00, and over 4 quarters 300.00.
    QTest::keyClicks(form->costField(), QStringLiteral("1,200"));
    EXPECT_EQ(form->perInstalmentLabel()->text(), QStringLiteral("£100.00 \u00D7 12"));
    ASSERT_TRUE(chooseEntry(form->schedulePicker(), label(PaymentSchedule::quarterly)));
    EXPECT_EQ(form->perInstalmentLabel()->text(), QStringLiteral("£300.00 \u00D7 4"));
    // Two steps down end at 1, where the text must switch to the singular "day".
    ASSERT_TRUE(click(form->paymentReminderStepper()->downButton()));
    ASSERT_TRUE(click(form->paymentReminderStepper()->downButton()));
    EXPECT_EQ(form->paymentReminderStepper()->text(), QStringLiteral("1 day before"));
    ASSERT_TRUE(chooseEntry(form->schedulePicker(), label(PaymentSchedule::single)));
    EXPECT_FALSE(form->isRowShown(form->installmentDayStepper()));

    ASSERT_TRUE(chooseEntry(form->typePicker(), label(ComplianceType::other)));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("New Other"));
    EXPECT_EQ(form->providerField()->placeholderText(), QString());
    EXPECT_EQ(form->referenceField()->placeholderText(), QStringLiteral("Reference"));

    // An expiry typed before the start holds Save back; on the start day it is fine.
    const QDate start = Clock::localDate(form->draft().startDate);
    // Dates are typed as eight bare digits with no separators; 29 February 2024, for example, goes
    // in as 29022024.
    typeInto(form->expiryField(), start.addDays(-1).toString(QStringLiteral("ddMMyyyy")));
    EXPECT_FALSE(form->confirmButton()->isEnabled());
    typeInto(form->expiryField(), start.toString(QStringLiteral("ddMMyyyy")));
    EXPECT_TRUE(form->confirmButton()->isEnabled());
    ASSERT_TRUE(click(form->cancelButton()));
    EXPECT_TRUE(form->isVisible()) << "a form with changes asks first";
    EXPECT_TRUE(test::discardChanges(form));
    // Both outcomes count as closed: the form may already be destroyed, or be hidden with its
    // deferred deletion still to run.
    EXPECT_TRUE(form.isNull() || !form->isVisible());
    EXPECT_TRUE(vehicle->complianceRecords().empty()) << "Cancel writes nothing";
}

// The first save is refused and the second goes through on the same form. A record left behind by
// the refused attempt would show up as a second one after the retry, which is why the counts are
// checked both after the failure and after the success.
TEST_F(ComplianceScreensTest, FailedSaveKeepsTheFormOpenAndARetryAppliesOnce)
{
    QPointer<ComplianceFormView> form = newForm();
    ASSERT_TRUE(chooseEntry(form->typePicker(), label(ComplianceType::insurance)));
    form->providerField()->setFocus();
    QTest::keyClicks(form->providerField(), QStringLiteral("Aviva"));
    typeInto(form->costField(), QStringLiteral("540"));
    {
        // Writes to this table are refused only while the object lives, so the closing brace is
        // what lets the retry below succeed.
        WriteFailure refuse(*container, "ComplianceRecord");
        ASSERT_TRUE(click(form->confirmButton()));
    }
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(errors.hasReport());
    EXPECT_EQ(errors.current()->action, QStringLiteral("save compliance record"));
    EXPECT_TRUE(vehicle->complianceRecords().empty());
    // A reminder may exist only for a record that was stored, so a refused save must schedule
    // none.
    EXPECT_TRUE(center.pendingRequests().isEmpty());
    EXPECT_EQ(form->providerField()->text(), QStringLiteral("Aviva"));

    ASSERT_TRUE(click(form->confirmButton()));
    // Counts the rows in the store, while the next check counts the vehicle's records in memory;
    // the two could disagree if the retry inserted twice.
    EXPECT_EQ(rowCount("ComplianceRecord"), 1);
    ASSERT_EQ(vehicle->complianceRecords().size(), 1u);
    const ComplianceRecord *saved = vehicle->complianceRecords().front();
    EXPECT_EQ(saved->provider(), QStringLiteral("Aviva"));
    EXPECT_EQ(saved->type(), ComplianceType::insurance);
    EXPECT_TRUE(hasReminder(saved->id()));
}

TEST_F(ComplianceScreensTest, TabShowsEmptyStateCardsAndSortedRows)
{
    auto view = tab();
    EXPECT_EQ(view->currentContent(), view->emptyState());
    EXPECT_FALSE(view->header()->isVisible());
    ASSERT_TRUE(click(view->emptyStateAddButton()));
    ASSERT_TRUE(view->openForm());
    EXPECT_EQ(view->openForm()->windowTitle(), QStringLiteral("New MOT"));
    view->openForm()->close();
    // Qt destroys an object passed to deleteLater only once control returns to an event loop,
    // which a test body does not do by itself, so the pending deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A warranty alone: three cards, none tracked.
    ComplianceRecord *warranty = add(ComplianceType::warranty, local(2026, 1, 1), "0");
    ctx().save();
    // Lets queued events run before looking, so that the view has had its turn to react to the
    // save.
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->header()->isVisible());
    EXPECT_EQ(view->shownRecords().size(), 1u);
    for (ComplianceStatusCard *card : view->cards()) {
        EXPECT_EQ(card->subtitleText(), QStringLiteral("Not tracked"));
        EXPECT_EQ(card->valueText(), QStringLiteral("\u2014"));
    }

    // The two MOTs cost the same, so sorting by cost or by type has to settle a tie between them;
    // in both orders June is expected ahead of March.
    ComplianceRecord *motJune = add(ComplianceType::mot, local(2024, 6, 1), "54.85");
    ComplianceRecord *motMarch = add(ComplianceType::mot, local(2024, 3, 20), "54.85");
    ComplianceRecord *tax = add(ComplianceType::roadTax, local(2024, 2, 20), "190");
    ComplianceRecord *insurance = add(ComplianceType::insurance, local(2025, 1, 15), "540");
    insurance->setProvider(QStringLiteral("Aviva"));
    // The angle brackets are there to show that user text reaches the row as typed and is neither
    // stripped nor escaped.
    insurance->setPolicyNumber(QStringLiteral("PX-44 <b>"));
    insurance->setPaymentSchedule(PaymentSchedule::monthly);
    insurance->setStartDate(local(2024, 1, 15));
    insurance->setInstallmentDayOfMonth(15);
    // The document is set but holds no bytes. The row's document mark must depend on a value
    // having been set, not on its length.
    insurance->setDocumentData(QByteArray());
    ctx().save();
    QCoreApplication::processEvents();

    EXPECT_EQ(view->cards()[0]->valueText(), QStringLiteral("1 Jun 2024")) << "the latest MOT";
    // From 1 March to 1 June is 31 + 30 + 31 = 92 days. The tax lapsed on 20 February, and since
    // 2024 is a leap year that is 10 days ago, not 9.
    EXPECT_EQ(view->cards()[0]->subtitleText(), QStringLiteral("in 92 days"));
    EXPECT_EQ(view->cards()[1]->subtitleText(), QStringLiteral("Expired 10 days ago"));
    EXPECT_EQ(view->cards()[2]->subtitleText(), QStringLiteral("in 320 days"));
    using V = std::vector<ComplianceRecord *>;
    EXPECT_EQ(view->shownRecords(), (V{tax, motMarch, motJune, insurance, warranty})) << "expiring soonest first";
    ASSERT_TRUE(chooseEntry(view->sortPicker(), label(ComplianceSort::costDesc)));
    EXPECT_EQ(view->shownRecords(), (V{insurance, tax, motJune, motMarch, warranty}));
    ASSERT_TRUE(chooseEntry(view->sortPicker(), label(ComplianceSort::typeAsc)));
    EXPECT_EQ(view->shownRecords(), (V{insurance, motJune, motMarch, tax, warranty}));
    // Goes back to expiry order because the click below addresses the insurance by its position,
    // index 3, which holds only in this order.
    ASSERT_TRUE(chooseEntry(view->sortPicker(), label(ComplianceSort::expirySoonest)));

    const ComplianceRow row = ComplianceRow::of(*insurance);
    EXPECT_EQ(row.detail, QStringLiteral("Aviva \u00B7 PX-44 <b> \u00B7 Expires 15 Jan 2025"));
    // A yearly 540 in 12 parts is 45.00. The instalment day is the 15th and today is the 1st, so
    // the next payment falls in the current month.
    EXPECT_EQ(row.instalment, QStringLiteral("Next: £45.00 on 15 Mar 2024"));
    EXPECT_TRUE(row.hasDocument) << "an empty document still counts";
    EXPECT_EQ(row.statusWord, QStringLiteral("Valid"));
    // 20 March is 19 days away and counts as expiring soon, whereas the insurance, 320 days away,
    // is plainly valid.
    EXPECT_EQ(ComplianceRow::of(*motMarch).statusWord, QStringLiteral("Expiring soon"));
    QTest::qWait(50); // the list lays its rows out on the next turn of the event loop

    // A double click anywhere on a row edits that record.
    const QRect insuranceRow = view->listView()->visualRect(view->listModel()->index(3));
    // A point 40 pixels in from the row's right edge and 3 below its top, to show that the whole
    // row responds and not just its words.
    const QPoint blank = insuranceRow.topRight() + QPoint(-40, 3);
    // Mouse events go to the viewport because that is the widget in which an item view receives
    // them.
    QTest::mousePress(view->listView()->viewport(), Qt::LeftButton, {}, blank);
    QTest::mouseRelease(view->listView()->viewport(), Qt::LeftButton, {}, blank);
    EXPECT_FALSE(view->openForm()) << "a single click does nothing";
    QTest::mouseDClick(view->listView()->viewport(), Qt::LeftButton, {}, blank);
    ASSERT_TRUE(view->openForm());
    EXPECT_EQ(view->openForm()->editing(), insurance);
    view->openForm()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(view->openForm());

    // The form with a payment schedule, editing the insurance.
    doubleClick(view->listView()->viewport(), blank);
    ComplianceFormView *form = view->openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit Insurance"));
    EXPECT_EQ(form->confirmButton()->text(), QStringLiteral("Done"));
    EXPECT_EQ(form->perInstalmentLabel()->text(), QStringLiteral("£45.00 \u00D7 12"));
    EXPECT_EQ(form->installmentDayStepper()->text(), QStringLiteral("15 of each month"));
    form->close();
}

// Rows begin with their type's label. Letters typed in the list go to the
// next record whose label begins with them, as a type-ahead over the rows'
// words does (from below the current row after a pause or one key again and
// again, from the current row as a word goes on), and no row is asked for
// its text. Seeded lists of records and seeded keys.
TEST_F(ComplianceScreensTest, LettersTypedFindTheNextRecordOfATypeWithoutAskingARow)
{
    constexpr int kRecords = 60;
    // The seed is fixed and the standard prescribes this generator's output, so a failing round
    // number points to the same records and keys on every run.
    std::mt19937 pick(104);
    const auto types = allCases<ComplianceType>();
    for (int i = 0; i < kRecords; ++i)
        add(types[pick() % types.size()], local(2024, 4, 1).addDays(int(pick() % 700)));
    ctx().save();
    auto view = tab();
    QListView *list = view->listView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == kRecords; }, 5000));
    // The cast is unchecked: the list must show the compliance model directly, without a proxy in
    // between.
    auto *model = static_cast<ComplianceListModel *>(list->model());
    QStringList labels;
    // The labels are read once, in row order. No record changes during the test, so they stay a
    // valid picture of the list for every round.
    for (int row = 0; row < kRecords; ++row)
        labels << label(model->recordAt(row)->type());
    // The first row from `from` on, then from the top, whose label begins with `text`.
    const auto found = [&](const QString &text, int from) {
        for (int k = 0; k < kRecords; ++k)
            if (labels[(from + k) % kRecords].startsWith(text, Qt::CaseInsensitive))
                return (from + k) % kRecords;
        return -1;
    };

    auto *probe = new DisplayTextProbe(list);
    list->setFocus();
    // The interval is a setting of the whole application, so it is kept here and put back after
    // the last round.
    const int interval = QApplication::keyboardInputInterval();
    std::size_t asked = 0;
    QElapsedTimer sinceKey;
    sinceKey.start();
    for (int round = 0; round < 300; ++round) {
        // About one round in three moves to a random row first; the others carry on from wherever
        // the last search ended.
        if (pick() % 3 == 0) {
            QTest::keyClick(list, Qt::Key_Home);
            for (int down = int(pick() % kRecords); down > 0; --down)
                QTest::keyClick(list, Qt::Key_Down);
        }
        QString typed;
        // Three kinds of input: the first one to four letters of a real label, one letter struck
        // two or three times, or one or two random characters, a space included, which may match
        // nothing.
        const unsigned kind = pick() % 3;
        if (kind == 0) {
            const QString word = label(types[pick() % types.size()]);
            typed = word.left(1 + int(pick() % 4));
        } else if (kind == 1) {
            typed = QString(2 + int(pick() % 2), QChar(u"mirbwo"[pick() % 6]));
        } else {
            for (int n = 1 + int(pick() % 2); n > 0; --n)
                typed += QChar(u"abcdeimnorstwx "[pick() % 15]);
        }
        int current = list->currentIndex().row();
        for (qsizetype k = 0; k < typed.size(); ++k) {
            const QString sofar = typed.left(k + 1);
            // The same key struck repeatedly searches for that single letter and not for the
            // doubled text: "mm" looks for the next "m", while "mo" looks for "mo".
            const bool again = sofar.size() > 1 && sofar.count(sofar.back()) == sofar.size();
            // Decides whether the current row may match again. With row 10 current, a first "m"
            // searches from 11; if it lands on 14, an "o" searches for "mo" from 14 itself and may
            // stay there, but a second "m" searches from 15.
            const bool below = k == 0 ? current >= 0 : again;
            const int row = found(again ? sofar.right(1) : sofar,
                                  current < 0 ? 0 : (current + (below ? 1 : 0)) % kRecords);
            // When nothing matches, the expected row stays where it was, since a failed search
            // must not move the selection.
            if (row >= 0)
                current = row;
            // The first key after a pause (longer than the interval), the rest without one.
            QApplication::setKeyboardInputInterval(k == 0 ? 1 : 3600 * 1000);
            if (k == 0) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return sinceKey.elapsed() > 1; }, 1000));
            }
            // Cleared just before each key, so that rows asked for text by painting or by earlier
            // movement do not count against the search.
            probe->forget();
            QTest::keyClick(list, typed[k].toLatin1());
            sinceKey.restart();
            asked = std::max(asked, probe->rowsAsked());
        }
        ASSERT_EQ(list->currentIndex().row(), current) << "typed \"" << typed.toStdString() << "\" in round " << round;
    }
    QApplication::setKeyboardInputInterval(interval);
    EXPECT_EQ(asked, 0u);
}

TEST_F(ComplianceScreensTest, DeletingTakesTheRemindersOnlyWhenSaved)
{
    ComplianceRecord *r = add(ComplianceType::mot, local(2024, 6, 1), "54.85");
    ctx().save();
    // The record was added directly and not through the form, so its reminder has to be scheduled
    // by hand.
    ComplianceNotifier::schedule(center, *r, *vehicle);
    auto view = tab();
    const QModelIndex row = view->listModel()->index(0);
    // The row has no rectangle until the list has laid itself out, and the menu is opened at the
    // centre of that rectangle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->listView()->visualRect(row).isValid(); }, 5000));
    ASSERT_TRUE(chooseFromContextMenu(view->listView()->viewport(), view->listView()->visualRect(row).center(),
                                      QStringLiteral("Delete")));
    QMessageBox *ask = waitForQuestion();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->text(), QStringLiteral("Permanently delete this MOT record?"));
    ASSERT_TRUE(answer(ask, QStringLiteral("Cancel")));
    EXPECT_FALSE(r->isDeleted());
    EXPECT_TRUE(hasReminder(r->id()));

    {
        // Only deletions are refused here. The record must come out of the failed attempt
        // undeleted, and it is the same object that the next deletion works on.
        WriteFailure refuse(*container, "ComplianceRecord", "DELETE");
        ASSERT_TRUE(deleteThroughContextMenu(view->listView(), view->listModel()->index(0)));
    }
    ASSERT_TRUE(errors.hasReport());
    EXPECT_EQ(errors.current()->action, QStringLiteral("delete compliance record"));
    EXPECT_FALSE(r->isDeleted());
    EXPECT_TRUE(hasReminder(r->id())) << "the record stays, so does its reminder";

    // The id is copied while the record still exists, because r must not be read once the deletion
    // is saved.
    const QUuid id = r->id();
    ASSERT_TRUE(deleteThroughContextMenu(view->listView(), view->listModel()->index(0)));
    EXPECT_EQ(rowCount("ComplianceRecord"), 0);
    EXPECT_FALSE(hasReminder(id));
    EXPECT_TRUE(center.pendingRequests().isEmpty());
    EXPECT_EQ(view->currentContent(), view->emptyState());
}

TEST_F(ComplianceScreensTest, DeletingAVehicleTakesItsRecordsRemindersOnceSaved)
{
    ComplianceRecord *r = add(ComplianceType::insurance, local(2025, 1, 15), "540");
    r->setPaymentSchedule(PaymentSchedule::monthly);
    ctx().save();
    ComplianceNotifier::schedule(center, *r, *vehicle);
    // One request for the expiry and one for the next payment, which exists because the schedule
    // is monthly.
    ASSERT_EQ(center.pendingRequests().size(), 2);
    // The vehicle list is not handed a notification centre, so the fixture's one is made the
    // shared one. It has to be withdrawn at the end of the test, before the fixture destroys it.
    NotificationCenter::setShared(&center);
    AppState state;
    VehicleListView list(ctx(), *settings, state, errors);
    list.show();
    // Delete in the vehicle's row menu, then in the question it asks.
    const auto deleteVehicle = [&] {
        QListView *rows = list.listView();
        return chooseFromContextMenu(rows->viewport(), rows->visualRect(rows->model()->index(0, 0)).center(),
                                     QStringLiteral("Delete"))
            && answerQuestion(QStringLiteral("Delete"));
    };
    {
        // The refusal is on the vehicle's table, so this checks that the reminders of its records
        // wait for the vehicle's own deletion to be stored.
        WriteFailure refuse(*container, "Vehicle", "DELETE");
        ASSERT_TRUE(deleteVehicle());
        EXPECT_FALSE(vehicle->isDeleted());
    }
    EXPECT_EQ(center.pendingRequests().size(), 2) << "the vehicle stays, so do the reminders";
    ASSERT_TRUE(deleteVehicle());
    EXPECT_TRUE(vehicle->isDeleted());
    EXPECT_TRUE(center.pendingRequests().isEmpty());
    NotificationCenter::setShared(nullptr);
}

} // namespace

TEST_F(ComplianceScreensTest, TheTabSaysWhenRemindersCannotReachTheUser)
{
    // No session bus at all: known as soon as the centre starts, before any reminder is due.
    DesktopNotificationCenter desktop(dir.filePath(QStringLiteral("notifications.json")),
                                      QDBusConnection(QStringLiteral("none")));
    ComplianceView view(ctx(), *settings, errors, desktop);
    view.setVehicle(vehicle);
    view.show();
    EXPECT_FALSE(view.reminderProblem()->isVisible());
    // The view is already on screen when the centre starts, so the line has to appear in response
    // to the start and not merely when the view is built.
    desktop.start();
    EXPECT_TRUE(view.reminderProblem()->isVisible());
    EXPECT_EQ(view.reminderProblem()->text(), "Reminders can't be shown: there is no desktop session bus.");
    EXPECT_EQ(view.reminderProblem()->textFormat(), Qt::PlainText);

    // The in-memory centre knows of no problem: no line.
    auto quiet = tab();
    EXPECT_FALSE(quiet->reminderProblem()->isVisible());
}

// A date typed at either end of the years a date may hold, in zones east and
// west of UTC (late in the day in the west, where the day's start is already
// the next year in UTC): the form saves it, Export Backup writes it and
// Import Backup reads it back as the same local day.
TEST_F(ComplianceScreensTest, ADayTypedAtEitherEndOfTheYearsIsBackedUpAndRestoredInEveryZone)
{
    int round = 0;
    // The zones run from UTC+14 in Kiritimati to UTC-11 in Pago Pago, so the local day and the UTC
    // day differ in either direction.
    for (const char *zone : {"Europe/Berlin", "America/Los_Angeles", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        for (const QDate typed : {QDate(1900, 1, 1), QDate(2100, 12, 31)}) {
            SCOPED_TRACE(std::string(zone) + " " + typed.toString(Qt::ISODate).toStdString());
            Clock::setTimeZone(QTimeZone(zone));
            // At 17:30 it is already 01:30 the next day in UTC for Los Angeles, while for
            // Kiritimati it is 03:30 on the same day.
            Clock::setNow(QDateTime(QDate(2024, 3, 1), QTime(17, 30), QTimeZone(zone)));
            QPointer<ComplianceFormView> form = newForm();
            ASSERT_TRUE(chooseEntry(form->typePicker(), label(ComplianceType::insurance)));
            typeInto(form->startField(), typed.toString(QStringLiteral("ddMMyyyy")));
            // Start and expiry are the same day, the earliest expiry for which the form still
            // enables Save.
            typeInto(form->expiryField(), typed.toString(QStringLiteral("ddMMyyyy")));
            ASSERT_TRUE(form->confirmButton()->isEnabled());
            ASSERT_TRUE(click(form->confirmButton()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return form.isNull() || !form->isVisible(); }, 5000))
                << (errors.hasReport() ? errors.current()->message.toStdString() : "");
            const ComplianceRecord *saved = nullptr;
            // Searches by local day, so a date that slipped by one on its way into the store
            // leaves the pointer null.
            for (const ComplianceRecord *r : vehicle->complianceRecords())
                if (Clock::localDate(r->expiryDate()) == typed)
                    saved = r;
            ASSERT_TRUE(saved) << "the day typed is the day stored";

            const QString archive = dir.filePath(QStringLiteral("backup-%1.json").arg(++round));
            ASSERT_NO_THROW(BackupManager::exportStore(path, archive, Clock::now(), BackupManager::appVersion(), {}));
            // The archive goes into a fresh store of its own, so a record found there can only
            // have come from the archive. The running number keeps the files of the eight rounds
            // apart.
            auto restored = ModelContainer::open(dir.filePath(QStringLiteral("restored-%1.sqlite").arg(round)));
            ASSERT_NO_THROW(
                BackupManager::apply(BackupManager::readArchiveFile(archive), restored->mainContext(), *settings));
            const ComplianceRecord *back = nullptr;
            for (ComplianceRecord *r : restored->mainContext().fetch<ComplianceRecord>())
                if (r->id() == saved->id())
                    back = r;
            ASSERT_TRUE(back);
            EXPECT_EQ(Clock::localDate(back->expiryDate()), typed);
            EXPECT_EQ(Clock::localDate(back->startDate()), typed);
            // Each round removes its record again, so the next one starts with an empty vehicle
            // and cannot pick up an earlier date. The cast is needed because the record was found
            // through a pointer to const.
            ctx().deleteRecord(const_cast<ComplianceRecord *>(saved));
            ctx().save();
        }
    }
}

// "in N days" and the status turn with the local day: at midnight, after a
// jump of the clock and after a change of the time zone, with no record saved.
TEST_F(ComplianceScreensTest, TheTabFollowsMidnightAClockJumpAndTheTimeZone)
{
    Clock::setNow(QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59, 700), kLondon));
    // Noon on 2 March is only about twelve hours away, yet the card must say "in 1 day": local
    // calendar days are counted, not spans of 24 hours.
    add(ComplianceType::insurance, local(2024, 3, 2, 12), "540");
    ctx().save();
    auto view = tab();
    ComplianceStatusCard *insurance = nullptr;
    // The card is looked up once and read throughout, so the view has to update its cards in
    // place; replacing them would leave this pointer dangling.
    for (ComplianceStatusCard *card : view->cards())
        if (card->type() == ComplianceType::insurance)
            insurance = card;
    ASSERT_TRUE(insurance);
    EXPECT_EQ(insurance->subtitleText(), QStringLiteral("in 1 day"));

    // Midnight.
    Clock::setNow(QDateTime(QDate(2024, 3, 2), QTime(0, 0, 0, 100), kLondon));
    // Nothing is saved and the view is not told, so the wait gives it up to eight seconds to
    // notice the new day by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return insurance->subtitleText() == QStringLiteral("Expires today"); }, 8000))
        << insurance->subtitleText().toStdString();

    // A jump of the clock past the expiry.
    Clock::setNow(QDateTime(QDate(2024, 3, 4), QTime(9, 0), kLondon));
    EXPECT_TRUE(QTest::qWaitFor([&] { return insurance->subtitleText() == QStringLiteral("Expired 2 days ago"); }, 8000))
        << insurance->subtitleText().toStdString();

    // Half past eleven in London is half past midnight in Berlin.
    Clock::setNow(QDateTime(QDate(2024, 3, 1), QTime(23, 30), kLondon));
    EXPECT_TRUE(QTest::qWaitFor([&] { return insurance->subtitleText() == QStringLiteral("in 1 day"); }, 8000))
        << insurance->subtitleText().toStdString();
    // The moment stays the same and only the zone changes. The expiry, noon in London, is 13:00 in
    // Berlin and still 2 March, so today's date moves to meet it.
    Clock::setTimeZone(QTimeZone("Europe/Berlin"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return insurance->subtitleText() == QStringLiteral("Expires today"); }, 8000))
        << insurance->subtitleText().toStdString();
}
