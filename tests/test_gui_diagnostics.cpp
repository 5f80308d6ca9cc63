// The diagnostics screens: the assessment badge, the forms, the panels, the
// lists and the tab.

#include "Models/DiagnosticVocabulary.h"
#include "Models/EnumLabels.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Diagnostics/DiagnosticsService.h"
#include "Services/Diagnostics/ObdDisplayValues.h"
#include "Views/Components/Fields/ComboField.h"
#include "Views/Diagnostics/AssessmentBadge.h"
#include "Views/Diagnostics/DiagnosticReadingForm.h"
#include "Views/Diagnostics/ObdSessionDetail.h"
#include "Views/Diagnostics/ObdSnapshotForm.h"
#include "Views/Diagnostics/ObdTab.h"
#include "Views/Diagnostics/RecentReadingsPanel.h"
#include "Views/Diagnostics/DiagnosticPanels.h"
#include "Views/Style/DiagnosticsStyle.h"
#include "Views/Diagnostics/DiagnosticsView.h"
#include "Views/Vehicles/VehicleDetailView.h"
#include "Platform/DefaultsStore.h"
#include "Services/Settings/AppState.h"
#include "Views/Components/Sheets/FormFooter.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QMessageBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace dulvo;
using namespace dulvo::test;
using C = DiagnosticComponent;
using Cond = DiagnosticCondition;

namespace {

// One badge goes through three assessments, so each step also shows that nothing of the previous
// one remains.
TEST(AssessmentBadge, ShowsOnlyTheOverallLevel)
{
    AssessmentBadge badge;
    badge.setAssessment(DiagnosticAssessment::unknown());
    EXPECT_EQ(badge.text(), "Unknown");
    // The neutral colour comes from the badge's own palette, so it follows the theme, unlike the
    // red and green below.
    EXPECT_EQ(badge.color(), viewstyle::secondary(badge.palette()));
    const int unknownWidth = badge.sizeHint().width();

    // The overall level differs from the first and last finding, both OK, and from the summary
    // "Act soon". A badge that showed one of those instead of the level would fail.
    DiagnosticAssessment mixed{DiagnosticAssessmentLevel::critical, "Act soon",
                               {{DiagnosticAssessmentLevel::ok, "Fine."},
                                {DiagnosticAssessmentLevel::critical, "Bad."},
                                {DiagnosticAssessmentLevel::ok, "Fine again."}}};
    badge.setAssessment(mixed);
    EXPECT_EQ(badge.text(), "Critical");
    EXPECT_EQ(badge.color(), viewstyle::red());

    badge.setAssessment({DiagnosticAssessmentLevel::ok, "Readings look normal", {}});
    EXPECT_EQ(badge.text(), "OK");
    EXPECT_EQ(badge.color(), viewstyle::green());
    // "OK" is shorter than "Unknown", so a width kept from the first text would be too large here.
    EXPECT_LT(badge.sizeHint().width(), unknownWidth); // the width follows the name
}

class DiagnosticsGui : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Decoded logs are cached outside the fixture; emptying the cache keeps one test's results
        // from reaching the next.
        clearDecodedLogCache();
        vehicle = Build::vehicle(ctx());
        ctx().save();
    }
    // Opens the form without blocking, so the test can drive it directly. A null reading makes a
    // form for a new one. The caller owns the form, and letting it go out of scope closes it.
    std::unique_ptr<DiagnosticReadingForm> form(C component, DiagnosticReading *reading = nullptr)
    {
        auto f = std::make_unique<DiagnosticReadingForm>(ctx(), errors, vehicle, component, reading);
        f->show();
        return f;
    }
    // The order is that of the group, and the tests compare it exactly, so reordering the buttons
    // shows up as a failure.
    std::vector<QString> buttonTexts(QButtonGroup *group)
    {
        std::vector<QString> out;
        for (QAbstractButton *b : group->buttons())
            out.push_back(b->text());
        return out;
    }
    // Adds a reading to the vehicle but does not save; the test calls ctx().save() where the
    // stored state matters.
    DiagnosticReading *reading(C component, std::optional<double> value, QDateTime date,
                               std::optional<Cond> condition = std::nullopt)
    {
        // The kind is derived from the component, so the two cannot disagree. Everything but the
        // battery gets psi, lamps included, whose value is left empty.
        auto *r = Build::reading(*vehicle, dulvo::kind(component), component, value,
                                 component == C::battery ? DiagnosticUnit::volts : DiagnosticUnit::psi, date);
        r->setCondition(condition);
        return r;
    }

    // Shared by the forms and views of a test, which report failed saves and deletes here instead
    // of to the test itself.
    ErrorReporter errors;
    Vehicle *vehicle = nullptr;
};

TEST_F(DiagnosticsGui, ReadingFormDefaultsAndValidityPerKind)
{
    {
        // Each kind has a block of its own, so its form is destroyed before the next one opens.
        auto f = form(C::tireFrontLeft);
        EXPECT_EQ(f->windowTitle(), "New Reading");
        EXPECT_EQ(f->saveButton()->text(), "Save");
        EXPECT_EQ(f->valueField()->text(), "32");
        EXPECT_EQ(f->unitPicker()->currentText(), "psi");
        EXPECT_EQ(f->unitPicker()->count(), 3);
        // Tyres have neither condition nor ambient temperature, so these rows must be absent, not
        // just empty.
        EXPECT_FALSE(f->showsRow("Condition"));
        EXPECT_FALSE(f->showsRow("Ambient"));
        EXPECT_TRUE(f->showsRow("Pressure"));
        EXPECT_EQ(f->mileageField()->text(), "40,000");
        EXPECT_TRUE(f->saveButton()->isEnabled());
        // "inf" and "nan" are there because number parsers commonly accept them. A plain test for
        // text that is not a number would let them through.
        for (const char *bad : {"0", "-2", "inf", "nan", "abc", ""}) {
            typeInto(f->valueField(), bad);
            EXPECT_FALSE(f->saveButton()->isEnabled()) << bad;
        }
        typeInto(f->valueField(), "0");
        // The message starts with the row's own name: "Pressure" here, "Voltage" for the battery
        // further down.
        EXPECT_EQ(f->findChild<FormFooter *>()->problem(), "Pressure: Enter a value above 0");
        // The unit is still psi, so 2.4 is accepted as a very low pressure: Save asks for a
        // positive number and does not judge whether it is plausible.
        typeInto(f->valueField(), "2.4");
        EXPECT_TRUE(f->saveButton()->isEnabled());
        // The pressure is valid again by now, so the negative mileage alone is what disables Save.
        typeInto(f->mileageField(), "-5");
        EXPECT_FALSE(f->saveButton()->isEnabled());
    }
    {
        auto f = form(C::acHighSide);
        EXPECT_EQ(f->valueField()->text(), "180");
        EXPECT_EQ(buttonTexts(f->conditionPicker()), (std::vector<QString>{"A/C Off", "A/C On", "Unspecified"}));
        EXPECT_EQ(f->conditionPicker()->checkedButton()->text(), "A/C On");
        // Two units here against three for a tyre, so the list depends on the kind of reading.
        EXPECT_EQ(f->unitPicker()->count(), 2);
        EXPECT_EQ(f->ambientField()->text(), "20");
    }
    {
        auto f = form(C::battery);
        EXPECT_EQ(f->valueField()->text(), "12.6");
        EXPECT_EQ(f->unitPicker()->currentText(), "V");
        // The battery has five conditions where air conditioning has three, and it starts from
        // "Engine Off" instead of "A/C On".
        EXPECT_EQ(f->conditionPicker()->buttons().size(), 5);
        EXPECT_EQ(f->conditionPicker()->checkedButton()->text(), "Engine Off");
        EXPECT_TRUE(f->showsRow("Voltage"));
        EXPECT_EQ(f->ambientField()->text(), "20");
        typeInto(f->valueField(), "0");
        EXPECT_EQ(f->findChild<FormFooter *>()->problem(), "Voltage: Enter a value above 0");
    }
    {
        auto f = form(C::lampDippedBeamLeft);
        // A lamp check records a status in place of a number, so the form can be saved as soon as
        // it opens.
        EXPECT_EQ(f->statusPicker()->checkedButton()->text(), "OK");
        EXPECT_EQ(f->bulbField()->text(), "H4");
        EXPECT_EQ(f->bulbField()->prompt(), "H4, H7, P21W...");
        // The accessor gives null when the kind has no such field, so code working on forms of
        // several kinds has to test it first.
        EXPECT_FALSE(f->valueField());
        EXPECT_TRUE(f->saveButton()->isEnabled());
        // With no value to check, the mileage still counts towards whether the form can be saved.
        typeInto(f->mileageField(), "-1");
        EXPECT_FALSE(f->saveButton()->isEnabled());
    }
    {
        auto f = form(C::lampRearReflectorLeft);
        EXPECT_FALSE(f->showsRow("Bulb type"));
        // For a reflector the bulb field is not created at all, not merely hidden.
        EXPECT_FALSE(f->bulbField());
    }
}

// The ambient temperature may be left out: cleared, the reading is stored
// without one, never at 0 °C; a 0 typed is kept as 0.
TEST_F(DiagnosticsGui, AClearedAmbientIsStoredAsNone)
{
    struct Case {
        C component;
        const char *typed;
        const char *stored; // the column's text; "" for none
    };
    // Traced: "0" is stored as "0.0" and "-3.5" as "-3.5", so temperatures of zero and below are
    // valid, unlike the measured values and the mileage. The two empty cases must leave the column
    // without a value.
    const Case cases[] = {
        {C::acLowSide, "", ""},
        {C::battery, "", ""},
        {C::acHighSide, "0", "0.0"},
        {C::battery, "-3.5", "-3.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(label(c.component).toUtf8()) + ": '" + c.typed + "'");
        auto f = form(c.component);
        ASSERT_TRUE(f->ambientField());
        typeInto(f->ambientField(), QString::fromUtf8(c.typed));
        // The field must keep what was typed, so a cleared one does not jump back to its default
        // of 20.
        EXPECT_EQ(f->ambientField()->text(), QString::fromUtf8(c.typed));
        ASSERT_TRUE(click(f->saveButton()));
        ASSERT_EQ(f->result(), QDialog::Accepted);
        // Each case saves one more reading, so the last row is the one just written. The column is
        // read directly because that is where "no value" and 0 can be told apart.
        const QString stored = columnTexts("DiagnosticReading", "ambientTemperatureC").constLast();
        // Tests the first character: an empty string here means that NULL is expected. isNull()
        // then demands a real NULL, and a stored empty text would not pass.
        if (*c.stored)
            EXPECT_EQ(stored, QString::fromUtf8(c.stored));
        else
            EXPECT_TRUE(stored.isNull()) << stored.toStdString();
    }
}

TEST_F(DiagnosticsGui, EditingALampCheckNotCheckedSelectsNoStatus)
{
    DiagnosticReading *r = reading(C::lampBrakeLeft, std::nullopt, kTestNow);
    // Unlike the other statuses this one has no button, so the form has nothing to select for it.
    r->setStatus(DiagnosticStatus::notChecked);
    ctx().save();
    auto f = form(C::lampBrakeLeft, r);
    EXPECT_EQ(f->windowTitle(), "Edit Reading");
    // An existing reading is finished with "Done", a new one with "Save".
    EXPECT_EQ(f->saveButton()->text(), "Done");
    EXPECT_EQ(f->statusPicker()->checkedButton(), nullptr);
    ASSERT_TRUE(click(f->saveButton()));
    // Saving without touching the status must not turn "not checked" into OK, the choice a new
    // lamp check starts with.
    EXPECT_EQ(r->status(), DiagnosticStatus::notChecked);
}

TEST_F(DiagnosticsGui, FailedReadingSaveKeepsTheFormThenSavesOnce)
{
    auto f = form(C::tireRearRight);
    typeInto(f->valueField(), "33.5");
    {
        // Writes to this table fail while the object lives. The block ends it before the second
        // click, so the same form can then save.
        WriteFailure fail(*container, "DiagnosticReading");
        ASSERT_TRUE(click(f->saveButton()));
    }
    ASSERT_TRUE(errors.hasReport());
    EXPECT_EQ(errors.current()->title(), "Couldn't save diagnostic reading");
    // After a failure the form stays open with the typed value, so the user can try again without
    // entering it a second time.
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->valueField()->text(), "33.5");
    ASSERT_TRUE(click(f->saveButton()));
    EXPECT_EQ(f->result(), QDialog::Accepted);
    // Exactly one row: had the failed attempt left its record pending, the second save would have
    // written both.
    EXPECT_EQ(rowCount("DiagnosticReading"), 1);
    EXPECT_EQ(vehicle->diagnosticReadings().front()->value(), 33.5);
}

TEST_F(DiagnosticsGui, SnapshotFormSavesAndDecodesTheLogOffTheKeystrokePath)
{
    ObdSnapshotForm f(ctx(), errors, vehicle);
    f.show();
    EXPECT_EQ(f.windowTitle(), "New OBD Snapshot");
    // The spaces around the number must not make it invalid. In the same way the codes are typed
    // in lower case with a space between and come out as P0300 and P0171.
    typeInto(f.field("Voltage"), " 14.2 ");
    typeInto(f.field("RPM"), "850");
    typeInto(f.field("DTC"), "p0300 p0171");

    // Created before the typing, so a signal sent early would still be counted.
    QSignalSpy decoded(&f, &ObdSnapshotForm::logDecoded);
    // The editor takes mouse events in its viewport, so the click goes there to give it the focus.
    ASSERT_TRUE(click(f.rawLogEditor()->viewport()));
    // Two replies in standard OBD-II form. 0B B8 is 3000, and a quarter of that is 750 rpm; 7B is
    // 123, and less the offset of 40 that is 83 C.
    for (const char *line : {"41 0C 0B B8", "41 05 7B"}) {
        QTest::keyClicks(f.rawLogEditor(), QString::fromLatin1(line));
        QTest::keyClick(f.rawLogEditor(), Qt::Key_Return);
    }
    EXPECT_TRUE(f.logSummary()->text().isEmpty()); // nothing decoded on the keystroke
    // The decoding finishes later and announces itself by this signal, so the summary can only be
    // read after the wait.
    ASSERT_TRUE(decoded.wait(5000));
    EXPECT_EQ(f.logSummary()->text(), "From the log: 750 rpm  -  83 C");

    {
        WriteFailure fail(*container, "OBDSession");
        ASSERT_TRUE(click(f.saveButton()));
    }
    EXPECT_EQ(errors.current()->title(), "Couldn't save OBD session");
    // The failed save must leave no session behind, and the counts of 1 below show that it left no
    // half of the pair for the retry to write either.
    EXPECT_EQ(rowCount("OBDSession"), 0);
    ASSERT_TRUE(click(f.saveButton()));
    EXPECT_EQ(rowCount("OBDSession"), 1);
    // One save writes two records, the session and a diagnostic reading taken from it, so both
    // tables gain a row.
    EXPECT_EQ(rowCount("DiagnosticReading"), 1);
    const OBDSession *s = vehicle->obdSessions().front();
    EXPECT_EQ(s->dtcCodes(), QStringList({"P0300", "P0171"}));
    EXPECT_EQ(vehicle->diagnosticReadings().front()->condition(), Cond::engineRunning);
}

TEST_F(DiagnosticsGui, ReadingListShowsTenThenAll)
{
    RecentReadingsPanel panel;
    panel.resize(420, 1400);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    std::vector<DiagnosticReading *> readings;
    // Ten readings, a day apart and newest first, with values from 30 to 39.
    for (int i = 0; i < 10; ++i)
        readings.push_back(reading(C::tireFrontLeft, 30 + i, kTestNow.addDays(-i)));
    panel.setReadings(readings);
    EXPECT_EQ(panel.visibleCount(), 10);
    // Ten rows fit the short list exactly, so there is nothing more to offer. The eleventh reading
    // is what brings up the button.
    EXPECT_FALSE(panel.toggleButton()->isVisible());
    readings.push_back(reading(C::tireFrontLeft, 29, kTestNow.addDays(-20)));
    panel.setReadings(readings);
    // Setting a longer list does not expand it: the panel still shows ten until the user asks for
    // more.
    EXPECT_EQ(panel.visibleCount(), 10);
    EXPECT_TRUE(panel.toggleButton()->isVisible());
    EXPECT_EQ(panel.toggleButton()->text(), "See more readings");
    ASSERT_TRUE(click(panel.toggleButton()));
    EXPECT_EQ(panel.visibleCount(), 11);
    EXPECT_EQ(panel.toggleButton()->text(), "Show latest 10");
    ASSERT_TRUE(click(panel.toggleButton()));
    EXPECT_EQ(panel.visibleCount(), 10);
    // The short list begins with the newest reading, so row 0 is the first one put in.
    EXPECT_EQ(panel.readingAt(0), readings.front());

    QSignalSpy edits(&panel, &RecentReadingsPanel::editRequested);
    // visualRect() is given in the viewport's coordinates, so the double click has to go to the
    // viewport and not to the list itself.
    doubleClick(panel.listView()->viewport(), panel.listView()->visualRect(panel.listView()->model()->index(1, 0)).center());
    ASSERT_EQ(edits.size(), 1);
    // The signal carries the reading itself; row 1 must give the second one, not the first or the
    // selected one by chance.
    EXPECT_EQ(edits.front().front().value<DiagnosticReading *>(), readings[1]);
}

TEST_F(DiagnosticsGui, SessionListShowsTenThenAllAndTheNewestSnapshotsFigures)
{
    ObdTab tab;
    tab.show();
    // With no session set, the first card still shows the adapter's name, and the badge stays
    // hidden because there is nothing to assess.
    EXPECT_EQ(tab.cards()[0]->value(), "ELM327");
    EXPECT_EQ(tab.cards()[0]->caption(), "ADAPTER");
    EXPECT_FALSE(tab.badge()->isVisible());
    std::vector<OBDSession *> sessions;
    // Newest first, a day apart. The cards are filled from the first session, the only one given
    // figures below.
    for (int i = 0; i < 11; ++i)
        sessions.push_back(Build::obd(*vehicle, kTestNow.addDays(-i)));
    sessions.front()->setRpm(900);
    // The log says 750 rpm while the field says 900, which lets the card show which of the two is
    // used.
    sessions.front()->setRawLog("41 0C 0B B8\r");
    sessions.front()->setControlModuleVoltage(12.6);
    sessions.front()->setDtcCodes({"P0300", "P0171"});
    // The first ten only, the largest number that needs no button.
    tab.setSessions(std::vector<OBDSession *>(sessions.begin(), sessions.begin() + 10));
    EXPECT_EQ(tab.visibleCount(), 10);
    EXPECT_FALSE(tab.toggleButton()->isVisible());
    tab.setSessions(sessions);
    EXPECT_EQ(tab.visibleCount(), 10);
    EXPECT_EQ(tab.toggleButton()->text(), "See more sessions");
    ASSERT_TRUE(click(tab.toggleButton()));
    EXPECT_EQ(tab.visibleCount(), 11);
    EXPECT_EQ(tab.toggleButton()->text(), "Show latest 10");
    EXPECT_EQ(tab.cards()[2]->value(), "12.60 V");
    // The figure decoded from the raw log wins over the stored 900.
    EXPECT_EQ(tab.cards()[3]->value(), "750");
    EXPECT_EQ(tab.cards()[11]->value(), "P0300, P0171");
    // A figure the session lacks is shown as a dash, not as 0.
    EXPECT_EQ(tab.cards()[10]->value(), "-");
    EXPECT_TRUE(tab.badge()->isVisible());
}

TEST_F(DiagnosticsGui, SessionDetailShowsDashesDecodedFiguresCodesAndTheLogAsStored)
{
    // One session with nothing but its date and mileage, and one with every field the cases below
    // look at.
    auto *blank = Build::obd(*vehicle, kTestNow.addDays(-2), 39800);
    auto *full = Build::obd(*vehicle, kTestNow.addDays(-1), 39900);
    full->setEndpoint("AA:BB:CC:DD:EE:FF");
    full->setTriggerLabel("Cold start");
    full->setVin("JM1NDAD75G0123456");
    full->setVinMatchStatus("mismatch");
    full->setControlModuleVoltage(14.2);
    full->setCoolantTemperatureC(90.6);
    full->setDtcCodes({"P0300", "P0171"});
    full->setRawLog("ATZ\nELM327 v1.5\n>");
    full->setNotes("Rough idle");
    ctx().save();

    struct Case {
        // Names the case in a failure message.
        const char *what;
        OBDSession *session;
        QString vin, vinStatus, endpoint, trigger, voltage, coolant, codes, raw;
        // Whether the notes box is shown; a session without notes hides it.
        bool notes;
    } cases[] = {
        {"typed in, nothing else", blank, "-", "-", "-", "-", "-", "-", "No stored DTCs", "No raw adapter log saved.",
         false},
        {"everything", full, "JM1NDAD75G0123456", "mismatch", "AA:BB:CC:DD:EE:FF", "Cold start", "14.20 V", "91 C",
         "P0300, P0171", "ATZ\nELM327 v1.5\n>", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ObdSessionDetail detail(c.session);
        detail.show();
        const auto session = detail.shownRows("Session");
        // The row counts are asserted before the rows are read by position, so a missing row stops
        // the test instead of reading past the end.
        ASSERT_EQ(session.size(), 6u);
        EXPECT_EQ(session[4], std::make_pair(QString("Endpoint"), c.endpoint));
        EXPECT_EQ(session[5], std::make_pair(QString("Trigger"), c.trigger));
        const auto identity = detail.shownRows("Vehicle Identity");
        ASSERT_EQ(identity.size(), 2u);
        EXPECT_EQ(identity[0].second, c.vin);
        EXPECT_EQ(identity[1].second, c.vinStatus);
        const auto data = detail.shownRows("Decoded Data");
        ASSERT_EQ(data.size(), 8u);
        EXPECT_EQ(data[0], std::make_pair(QString("Control Module Voltage"), c.voltage));
        EXPECT_EQ(data[2], std::make_pair(QString("Coolant Temperature"), c.coolant));
        // The remaining figures are dashes for both sessions: the full one sets only voltage and
        // coolant, and its log holds no readings.
        for (std::size_t i : {1, 3, 4, 5, 6, 7})
            EXPECT_EQ(data[i].second, "-") << data[i].first.toStdString();

        // The codes take the colour of the whole assessment; no codes are secondary.
        EXPECT_EQ(detail.codesLabel()->text(), c.codes);
        const QPalette pal = detail.codesLabel()->palette();
        EXPECT_EQ(pal.color(QPalette::WindowText),
                  c.session == full ? viewstyle::red() : viewstyle::secondary(detail.palette()));
        if (c.session == full) {
            EXPECT_EQ(detail.badge()->level(), DiagnosticAssessmentLevel::critical);
        }

        // The log as stored; typing into its box changes nothing.
        QPlainTextEdit *raw = detail.rawLogEditor();
        EXPECT_EQ(raw->toPlainText(), c.raw);
        // The keys are sent straight to the box, so the text stays as it is because the box
        // refuses input, not because it lacks the focus.
        raw->setFocus();
        QTest::keyClicks(raw, "typed");
        QTest::keyClick(raw, Qt::Key_Backspace);
        EXPECT_EQ(raw->toPlainText(), c.raw);
        // For the blank session the box shows a sentence in place of a log, and that sentence must
        // not end up in the record, whose log stays empty.
        EXPECT_EQ(c.session->rawLog(), c.session == full ? c.raw : QString());
        EXPECT_EQ(detail.notesBox()->isVisible(), c.notes);
    }
}

TEST_F(DiagnosticsGui, SessionDetailFollowsChangesWhileOpenAndClosesWhenTheSessionGoes)
{
    auto *session = Build::obd(*vehicle, kTestNow.addDays(-1), 39900);
    session->setVinMatchStatus("not_checked");
    ctx().save();
    ObdSessionDetail detail(session);
    detail.show();
    // The stored "not_checked" is shown with a space instead of the underscore.
    EXPECT_EQ(detail.shownRows("Vehicle Identity")[1].second, "not checked");
    EXPECT_EQ(detail.codesLabel()->text(), "No stored DTCs");
    EXPECT_FALSE(detail.notesBox()->isVisible());

    // A change stored while the sheet is open, as a companion's would be.
    session->setControlModuleVoltage(12.1);
    session->setVinMatchStatus("mismatch");
    session->setDtcCodes({"P0420"});
    session->setRawLog("ATRV\n12.1V");
    session->setNotes("From the phone");
    ctx().save();
    // The open sheet catches up some time after the save, not during it. The codes label serves as
    // the sign that it has, and the other fields are read once it changed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail.codesLabel()->text() == "P0420"; }, 3000));
    EXPECT_EQ(detail.shownRows("Decoded Data")[0].second, "12.10 V");
    EXPECT_EQ(detail.shownRows("Vehicle Identity")[1].second, "mismatch");
    // The new code and the VIN mismatch arrive together, and the badge follows them just as it
    // would in a sheet opened afterwards.
    EXPECT_EQ(detail.badge()->level(), DiagnosticAssessmentLevel::critical);
    EXPECT_TRUE(detail.findingTexts().contains("VIN mismatch: this OBD snapshot may belong to another vehicle."));
    EXPECT_EQ(detail.codesLabel()->palette().color(QPalette::WindowText), viewstyle::red());
    EXPECT_EQ(detail.rawLogEditor()->toPlainText(), "ATRV\n12.1V");
    EXPECT_TRUE(detail.notesBox()->isVisible());

    // The session deleted: nothing is left to show.
    ctx().deleteRecord(session);
    ctx().save();
    // Waits again, since the sheet closes itself only when word of the deletion reaches it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !detail.isVisible(); }, 3000));
}

class DiagnosticsTabGui : public DiagnosticsGui {
protected:
    void SetUp() override
    {
        DiagnosticsGui::SetUp();
        view = std::make_unique<DiagnosticsView>(ctx(), errors);
        view->resize(1400, 900);
        // The vehicle is set before the window is shown, so the tab opens with its readings in
        // place.
        view->setVehicle(vehicle);
        view->show();
        // Clicks on the diagrams and rows need real positions, which exist only once the window is
        // laid out. A failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Closes the open sheet as a user would, and does nothing to a sheet when none is open. The
    // explicit call for deferred deletes is needed because processEvents() alone may leave them
    // waiting, and the old sheet would linger into the next step.
    void closeSheet()
    {
        if (QDialog *s = view->openSheet())
            QTest::keyClick(s, Qt::Key_Escape);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    // Deletes the reading on `row` of the recent list as the user does.
    bool deleteRow(int row)
    {
        QListView *list = view->recentPanel()->listView();
        return deleteThroughContextMenu(list, list->model()->index(row, 0));
    }
    // Being a member of the derived class, it is destroyed before the error reporter it was given.
    std::unique_ptr<DiagnosticsView> view;
};

TEST_F(DiagnosticsGui, NewRecordOpensTheFormOfTheVisibleMode)
{
    DefaultsStore defaults(dir.filePath(QStringLiteral("prefs.json")));
    AppState state(defaults);
    // Selected before the detail view is built, so the diagnostics tab is the one it opens with.
    state.setSelectedTab(DetailTab::diagnostics);
    VehicleDetailView detail(ctx(), state);
    auto *view = new DiagnosticsView(ctx(), errors);
    detail.setTabPage(DetailTab::diagnostics, view);
    detail.resize(1400, 900);
    detail.setVehicle(vehicle);
    detail.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&detail));
    // Looked up once and used for all five modes: the button stays the same while the form it
    // opens changes with the mode.
    QAbstractButton *add = buttonShowing(&detail, QStringLiteral("Add Reading"));
    ASSERT_TRUE(add);
    const auto closeSheet = [&] {
        EXPECT_TRUE(leaveSheet(view->openSheet()));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    EXPECT_EQ(view->mode(), DiagnosticsMode::tires);
    // The point a new reading starts with in each mode when no place in the diagram was clicked,
    // for example the low side for air conditioning.
    const std::pair<DiagnosticsMode, C> modes[] = {{DiagnosticsMode::tires, C::tireFrontLeft},
                                                   {DiagnosticsMode::ac, C::acLowSide},
                                                   {DiagnosticsMode::lamps, C::lampDippedBeamLeft},
                                                   {DiagnosticsMode::battery, C::battery}};
    for (const auto &[mode, component] : modes) {
        ASSERT_TRUE(click(view->modeButton(mode)));
        ASSERT_TRUE(click(add));
        auto *f = qobject_cast<DiagnosticReadingForm *>(view->openSheet());
        ASSERT_TRUE(f) << rawValue(mode).toStdString();
        EXPECT_EQ(f->draft().component, component);
        // The vehicle has no readings here, but the draft must still say that it is new, since
        // that decides between adding and changing a record.
        EXPECT_FALSE(f->draft().editing);
        closeSheet();
    }
    // Kept out of the table because this mode opens another type of form, without a component to
    // compare.
    ASSERT_TRUE(click(view->modeButton(DiagnosticsMode::obd)));
    ASSERT_TRUE(click(add));
    EXPECT_TRUE(qobject_cast<ObdSnapshotForm *>(view->openSheet()));
    closeSheet();
}

TEST_F(DiagnosticsTabGui, AHotspotClickOpensTheFormForItsPoint)
{
    // Gives one of the clicked points an existing reading, so the test can tell adding a new one
    // from opening the old.
    reading(C::tireFrontRight, 31, kTestNow.addDays(-1));
    ctx().save();
    QApplication::processEvents();
    const std::tuple<DiagnosticsMode, DiagramPanel *, C> clicks[] = {
        {DiagnosticsMode::tires, view->tirePanel(), C::tireFrontRight},
        {DiagnosticsMode::ac, view->acPanel(), C::acHighSide},
        {DiagnosticsMode::lamps, view->lampPanel(), C::lampRearFogRight},
        {DiagnosticsMode::battery, view->batteryPanel(), C::battery},
    };
    for (const auto &[mode, panel, component] : clicks) {
        ASSERT_TRUE(click(view->modeButton(mode)));
        // A panel just brought to the front has to be laid out before its hotspot positions mean
        // anything.
        QApplication::processEvents();
        // Empty when the panel has no hotspot for the component, hence the assertion before it is
        // used.
        const auto at = panel->hotspotCenter(component);
        ASSERT_TRUE(at);
        // Drawing position and hit test must agree: the centre reported for a point has to lead
        // back to the same point.
        EXPECT_EQ(panel->componentAt(*at), component);
        QTest::mouseClick(panel, Qt::LeftButton, {}, at->toPoint());
        auto *f = qobject_cast<DiagnosticReadingForm *>(view->openSheet());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->draft().component, component);
        EXPECT_FALSE(f->draft().editing); // a new reading, also where one exists
        closeSheet();
    }
}

TEST_F(DiagnosticsTabGui, PanelsScaleWithTheWindow)
{
    QApplication::processEvents();
    const qreal before = view->tirePanel()->diagramScale();
    view->resize(1900, 1300);
    QApplication::processEvents();
    EXPECT_GT(view->tirePanel()->diagramScale(), before);
    const auto fl = view->tirePanel()->hotspotCenter(C::tireFrontLeft);
    const auto fr = view->tirePanel()->hotspotCenter(C::tireFrontRight);
    // The front wheels lie 272 units apart in the diagram's own measure. At a scale of 1.5, for
    // example, that is 408 pixels, and half a pixel of difference is allowed. It shows that the
    // hotspots grow with the picture.
    EXPECT_NEAR(fr->x() - fl->x(), 272 * view->tirePanel()->diagramScale(), 0.5);
}

TEST_F(DiagnosticsTabGui, ModeListsAndBatteryAssessment)
{
    // Two battery readings a minute apart and one for a tyre, so the list lengths of the two modes
    // differ: 1 and 2.
    reading(C::battery, 12.4, kTestNow);
    reading(C::battery, 14.1, kTestNow.addSecs(-60), Cond::engineRunning);
    reading(C::tireFrontLeft, 31, kTestNow);
    ctx().save();
    QApplication::processEvents();
    // The tab opens on the tyres, so only the tyre reading is listed; the battery ones appear
    // after the switch.
    EXPECT_EQ(view->recentPanel()->visibleCount(), 1);
    ASSERT_TRUE(click(view->modeButton(DiagnosticsMode::battery)));
    EXPECT_EQ(view->recentPanel()->visibleCount(), 2);
    EXPECT_EQ(view->batteryPanel()->assessment().level, DiagnosticAssessmentLevel::watch);
    EXPECT_EQ(view->batteryPanel()->badge()->text(), "Watch");

    // Deleting through the tab, and a failed delete that is reported.
    DiagnosticReading *r = view->recentPanel()->readingAt(0);
    {
        // The third argument limits the failure to deletes, and the block ends it before the
        // second attempt.
        WriteFailure fail(*container, "DiagnosticReading", "DELETE");
        ASSERT_TRUE(deleteRow(0));
    }
    EXPECT_EQ(errors.current()->title(), "Couldn't delete diagnostic reading");
    EXPECT_EQ(view->recentPanel()->visibleCount(), 2);
    // A failed delete must bring the record back, not only its row, or a later save would remove
    // it after all.
    EXPECT_FALSE(r->isDeleted());
    ASSERT_TRUE(deleteRow(0));
    // The row disappears when the view has taken in the change, which can be after the click has
    // returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->recentPanel()->visibleCount() == 1; }, 5000));
    EXPECT_TRUE(r->isDeleted());
}

// The delete questions: Cancel is the default, so Return on the question as
// it opens deletes nothing; Return on Delete, once the focus is there, deletes.
TEST_F(DiagnosticsTabGui, DeleteQuestionsCancelOnReturnAndDeleteFromTheDeleteButton)
{
    DiagnosticReading *r = reading(C::tireFrontLeft, 31, kTestNow);
    OBDSession *s = Build::obd(*vehicle);
    ctx().save();
    QApplication::processEvents();

    // Each asked from its row's menu: the reading's in the recent list, the
    // session's in the OBD list.
    const struct {
        const char *title;
        DiagnosticsMode mode;
        // A function, not a pointer, so the list is fetched after the switch to its mode.
        std::function<QListView *()> list;
        // Asks the record itself, so the answer does not depend on when the list refreshes.
        std::function<bool()> deleted;
    } cases[] = {
        {"Delete reading?", DiagnosticsMode::tires, [&] { return view->recentPanel()->listView(); },
         [&] { return r->isDeleted(); }},
        {"Delete OBD session?", DiagnosticsMode::obd, [&] { return view->obdTab()->listView(); },
         [&] { return s->isDeleted(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(click(view->modeButton(c.mode)));
        // Cancelling comes first, because the record has to survive that round to be deleted in
        // the next.
        for (const bool toDelete : {false, true}) {
            QListView *list = c.list();
            const QModelIndex row = list->model()->index(0, 0);
            // After a switch of mode the row has no area until the list is laid out, and the menu
            // needs a point inside it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->visualRect(row).isValid(); }, 5000));
            ASSERT_TRUE(chooseFromContextMenu(list->viewport(), list->visualRect(row).center(), QStringLiteral("Delete")));
            // Answered from the keyboard once the question shows.
            QMessageBox *box = waitForQuestion();
            ASSERT_TRUE(box);
            // Title and default button are read now and checked later, since the box may no longer
            // exist once it has been answered.
            const QString title = box->windowTitle();
            const QString defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            // One Tab moves the focus from Cancel to Delete; Return then presses the focused
            // button and not the default one.
            if (toDelete)
                QTest::keyClick(box->windowHandle(), Qt::Key_Tab);
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 5000));
            EXPECT_EQ(title, QString::fromLatin1(c.title));
            EXPECT_EQ(defaultButton, QStringLiteral("Cancel"));
            // Return alone must leave the record in place, and Tab followed by Return must delete
            // it.
            EXPECT_EQ(c.deleted(), toDelete);
            // Nothing else may open afterwards, such as a second question or an error box.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
    }
}

TEST_F(DiagnosticsGui, NewRecordInTheVehicleDetailReachesTheTab)
{
    DefaultsStore defaults(dir.filePath(QStringLiteral("prefs.json")));
    AppState state(defaults);
    state.setSelectedTab(DetailTab::diagnostics);
    VehicleDetailView detail(ctx(), state);
    auto *page = new DiagnosticsView(ctx(), errors);
    detail.setTabPage(DetailTab::diagnostics, page);
    detail.resize(1400, 900);
    detail.setVehicle(vehicle);
    detail.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&detail));
    // The tab comes from the state alone; nothing has been clicked so far.
    EXPECT_EQ(detail.visibleTab(), DetailTab::diagnostics);
    EXPECT_EQ(detail.addButtonText(), "Add Reading");
    // Switches away from the tyres the tab starts with, so the form shows that the button asks the
    // page for its current mode.
    ASSERT_TRUE(click(page->modeButton(DiagnosticsMode::lamps)));
    QToolButton *add = nullptr;
    // Searches the whole window, as the button belongs to the vehicle detail and not to the page.
    for (QToolButton *b : detail.findChildren<QToolButton *>())
        if (b->text() == QLatin1String("Add Reading"))
            add = b;
    ASSERT_TRUE(add);
    ASSERT_TRUE(click(add));
    auto *f = qobject_cast<DiagnosticReadingForm *>(page->openSheet());
    ASSERT_TRUE(f);
    // The lamp mode's starting point, the same one the test of all the modes expects.
    EXPECT_EQ(f->draft().component, C::lampDippedBeamLeft);
}

} // namespace
