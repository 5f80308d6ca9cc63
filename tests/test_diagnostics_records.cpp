// The diagnostics tab's rules and writes: the reading and snapshot drafts,
// the saves and deletes as units of work, the tab's ordering and selection,
// reading colours, and the A/C and battery reading sets.

#include "Models/DiagnosticVocabulary.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Diagnostics/DiagnosticReadingDraft.h"
#include "Services/Diagnostics/DiagnosticsService.h"
#include "Services/Diagnostics/DiagnosticsTab.h"
#include "Services/Diagnostics/DiagnosticsText.h"
#include "Services/Diagnostics/ObdSnapshotDraft.h"
#include "support/StoreFixture.h"

#include <limits>

using namespace dulvo;
using namespace dulvo::test;
using C = DiagnosticComponent;
using Cond = DiagnosticCondition;

namespace {

// Checks the diagnostics code from typed input to shown text: drafts are filled and validated,
// DiagnosticsService writes them, and free functions choose, order and colour the readings. The
// store tests share one vehicle that SetUp saves first, and they read results back both from the
// objects in memory and through rowCount, so a write that reaches only one side shows up. Write
// failures are forced inside a block and the same draft or record is then tried again. Tests on
// plain TEST need no vehicle, and dates hang on the fixed kTestNow.
class DiagnosticsStore : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        vehicle = Build::vehicle(ctx());
        ctx().save();
    }
    // Adds a reading to the shared vehicle without saving it, so a test that counts rows or
    // deletes must call ctx().save() itself. The unit is psi for every component, battery and
    // lamps included. Condition and session are written even when omitted, which leaves them
    // empty.
    DiagnosticReading *reading(C component, std::optional<double> value, QDateTime date,
                               std::optional<Cond> condition = std::nullopt, std::optional<QUuid> session = std::nullopt)
    {
        auto *r = Build::reading(*vehicle, kind(component), component, value, DiagnosticUnit::psi, date);
        r->setCondition(condition);
        r->setSessionID(session);
        return r;
    }
    Vehicle *vehicle = nullptr;
};

// ---------------------------------------------------------------- reading draft

TEST_F(DiagnosticsStore, ReadingDraftDefaultsPerPoint)
{
    const auto tire = DiagnosticReadingDraft::forNewReading(*vehicle, C::tireFrontLeft);
    EXPECT_EQ(tire.value, 32.0);
    EXPECT_EQ(tire.unit, DiagnosticUnit::psi);
    EXPECT_FALSE(tire.showsConditionPicker());
    EXPECT_FALSE(tire.showsAmbient());
    // A new draft takes over the vehicle's mileage, 40000 in this fixture, and the current time.
    EXPECT_EQ(tire.mileage, 40000);
    EXPECT_EQ(tire.date, kTestNow);
    EXPECT_TRUE(tire.isValid());
    EXPECT_EQ(tire.kindTitle(), "Tire Pressure");

    const auto high = DiagnosticReadingDraft::forNewReading(*vehicle, C::acHighSide);
    EXPECT_EQ(high.value, 180.0);
    EXPECT_EQ(high.condition, Cond::acOn);
    // The vectors are compared in order, so this also fixes the order of the choices. The
    // preselected acOn is the second of them, not the first.
    EXPECT_EQ(high.conditionOptions(), (std::vector<Cond>{Cond::acOff, Cond::acOn, Cond::unspecified}));
    EXPECT_EQ(high.unitOptions(), (std::vector<DiagnosticUnit>{DiagnosticUnit::psi, DiagnosticUnit::bar}));
    EXPECT_EQ(high.ambientTemperatureC, 20.0);
    EXPECT_EQ(DiagnosticReadingDraft::forNewReading(*vehicle, C::acLowSide).value, 35.0);

    const auto battery = DiagnosticReadingDraft::forNewReading(*vehicle, C::battery);
    EXPECT_EQ(battery.value, 12.6);
    EXPECT_EQ(battery.unit, DiagnosticUnit::volts);
    EXPECT_EQ(battery.condition, Cond::engineOff);
    EXPECT_EQ(battery.conditionOptions().size(), 5u);
    EXPECT_EQ(battery.valueRowTitle(), "Voltage");
    EXPECT_TRUE(battery.showsAmbient());

    const auto dipped = DiagnosticReadingDraft::forNewReading(*vehicle, C::lampDippedBeamLeft);
    EXPECT_EQ(dipped.status, DiagnosticStatus::ok);
    // The preset bulb depends on the lamp: H4 here, W5W for the front position lamp. A reflector
    // offers no bulb field and keeps the text empty.
    EXPECT_EQ(dipped.bulbType, "H4");
    EXPECT_TRUE(dipped.showsBulbType());
    EXPECT_EQ(DiagnosticReadingDraft::forNewReading(*vehicle, C::lampFrontPositionLeft).bulbType, "W5W");
    const auto reflector = DiagnosticReadingDraft::forNewReading(*vehicle, C::lampRearReflectorLeft);
    EXPECT_FALSE(reflector.showsBulbType());
    EXPECT_EQ(reflector.bulbType, "");
}

TEST_F(DiagnosticsStore, ReadingDraftValidity)
{
    struct Case {
        C component;
        std::optional<double> value;
        qint64 mileage;
        bool valid;
    };
    // A measured value must be present, finite and above zero, so 0.0 fails and 0.01 passes.
    // Mileage may be 0 but not negative. A lamp needs no value, yet the mileage rule still holds
    // for it.
    const Case cases[] = {
        {C::tireFrontLeft, 0.0, 100, false},
        {C::tireFrontLeft, -1.0, 100, false},
        {C::tireFrontLeft, 0.01, 0, true},
        {C::tireFrontLeft, std::nullopt, 100, false}, // typed "inf", "nan" or letters
        {C::tireFrontLeft, std::numeric_limits<double>::infinity(), 100, false},
        {C::battery, 12.6, -1, false},
        {C::lampBrakeLeft, std::nullopt, 0, true},
        {C::lampBrakeLeft, 0.0, -1, false},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh draft, so the other fields hold their defaults and only
        // the value and mileage under test decide the outcome.
        auto d = DiagnosticReadingDraft::forNewReading(*vehicle, c.component);
        d.value = c.value;
        d.mileage = c.mileage;
        EXPECT_EQ(d.isValid(), c.valid) << dulvo::label(c.component).toStdString() << " " << c.mileage;
    }
}

TEST_F(DiagnosticsStore, SavedLampCheckAndEditedReadingKeepWhatTheyShould)
{
    auto lamp = DiagnosticReadingDraft::forNewReading(*vehicle, C::lampDippedBeamLeft);
    lamp.status = DiagnosticStatus::faulty;
    // Blanks and the line break are cut from the ends only; the space inside "H7 LL" stays.
    lamp.bulbType = QStringLiteral("  H7 LL \n");
    lamp.mileage = 41000;
    // A null reading asks for a new record; passing an existing one, as further down, updates that
    // one in place.
    DiagnosticReading *r = DiagnosticsService::saveReading(ctx(), *vehicle, nullptr, lamp);
    // A lamp check carries its result in the status, so no value is stored, the unit is none and
    // the condition is unspecified.
    EXPECT_FALSE(r->value());
    EXPECT_EQ(r->unit(), DiagnosticUnit::none);
    EXPECT_EQ(r->condition(), Cond::unspecified);
    EXPECT_EQ(r->status(), DiagnosticStatus::faulty);
    EXPECT_EQ(r->bulbType(), "H7 LL");
    // The save also raises the vehicle's mileage, from 40000 to the 41000 typed in the draft.
    EXPECT_EQ(vehicle->mileage(), 41000);

    // Editing a tyre reading that carries an ambient temperature and a bulb type drops both.
    const QUuid session = QUuid::createUuid();
    DiagnosticReading *tire = reading(C::tireRearLeft, 31, kTestNow.addDays(-1));
    tire->setAmbientTemperatureC(12.0);
    tire->setBulbType("X");
    tire->setSessionID(session);
    // Set to something other than notChecked so that the reset made by the edit can be seen below.
    tire->setStatus(DiagnosticStatus::ok);
    ctx().save();
    // Copied before the edit, because the save changes this same object and there would be nothing
    // left to compare with.
    const QUuid id = tire->id();
    const QDateTime created = tire->createdDate();
    const auto edit = DiagnosticReadingDraft::forReading(*tire);
    EXPECT_EQ(edit.title(), "Edit Reading");
    EXPECT_EQ(edit.confirmTitle(), "Done");
    DiagnosticsService::saveReading(ctx(), *vehicle, tire, edit);
    EXPECT_EQ(tire->id(), id);
    EXPECT_EQ(tire->createdDate(), created);
    EXPECT_EQ(tire->sessionID(), session);
    EXPECT_FALSE(tire->ambientTemperatureC());
    EXPECT_EQ(tire->bulbType(), "");
    // Status is kept for lamps only here: the lamp above stored faulty, while the tyre falls back
    // to notChecked.
    EXPECT_EQ(tire->status(), DiagnosticStatus::notChecked);
    EXPECT_EQ(vehicle->mileage(), 41000); // a lower reading mileage leaves the vehicle's alone
    // One row for the lamp and one for the tyre: the edit added no second tyre row.
    EXPECT_EQ(rowCount("DiagnosticReading"), 2);
}

TEST_F(DiagnosticsStore, AStoredUnitThePointDoesNotOfferIsKept)
{
    DiagnosticReading *r = reading(C::acLowSide, 30, kTestNow);
    r->setUnit(DiagnosticUnit::kPa);
    ctx().save();
    const auto d = DiagnosticReadingDraft::forReading(*r);
    // The draft leaves the unit empty instead of picking an offered one, and saving an empty unit
    // keeps the stored one. Falling back to psi would turn 30 kPa into 30 psi without any
    // conversion.
    EXPECT_FALSE(d.unit);
    DiagnosticsService::saveReading(ctx(), *vehicle, r, d);
    EXPECT_EQ(r->unit(), DiagnosticUnit::kPa);
    // The test sets no ambient temperature itself; the edit stores 20.0, the same figure a new A/C
    // draft starts with.
    EXPECT_EQ(r->ambientTemperatureC(), 20.0);
}

TEST_F(DiagnosticsStore, FailedReadingSaveThenRetryWritesOnce)
{
    auto d = DiagnosticReadingDraft::forNewReading(*vehicle, C::tireFrontRight);
    d.mileage = 45000;
    {
        // The failure lasts only as long as this object, so the closing brace must come before the
        // retry.
        WriteFailure fail(*container, "DiagnosticReading");
        EXPECT_THROW(DiagnosticsService::saveReading(ctx(), *vehicle, nullptr, d), StoreError);
    }
    // The failed save has to be undone in memory as well. A leftover reading would be written
    // along with the retry, and the mileage would stay at 45000 for a reading that was never
    // stored.
    EXPECT_TRUE(vehicle->diagnosticReadings().empty());
    EXPECT_EQ(vehicle->mileage(), 40000);
    DiagnosticsService::saveReading(ctx(), *vehicle, nullptr, d);
    EXPECT_EQ(rowCount("DiagnosticReading"), 1);
    EXPECT_EQ(vehicle->diagnosticReadings().size(), 1u);
    EXPECT_EQ(vehicle->mileage(), 45000);
}

// ---------------------------------------------------------------- snapshot draft

TEST(ObdSnapshotDraft, LiveValuesAreReadAsEveryTypedNumberIs)
{
    // Under this locale the point is the decimal sign and the comma groups thousands, which is why
    // "1,200" is 1200 and "12,4" is refused.
    Clock::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // Blanks at the ends, a leading minus and a bare leading point are accepted. Exponents, hex, a
    // plus sign, unit suffixes, inner blanks, infinities, NaN and digits other than 0 to 9 give no
    // value, and so does empty text.
    const std::pair<const char *, std::optional<double>> cases[] = {
        {" 12.4 ", 12.4}, {"-3", -3.0}, {".5", 0.5}, {"1,200", 1200.0}, {"", std::nullopt},
        {"12,4", std::nullopt}, {"1e3", std::nullopt}, {"0x1p3", std::nullopt}, {"+2.5", std::nullopt},
        {"12 V", std::nullopt}, {"1 2", std::nullopt}, {"inf", std::nullopt}, {"-Infinity", std::nullopt},
        {"nan", std::nullopt}, {"--1", std::nullopt}, {"١٢", std::nullopt},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(ObdSnapshotDraft::parseNumber(QString::fromUtf8(text)), value) << text;
    // parseNumber only says that there is no value; readNumber also gives the reason.
    EXPECT_EQ(ObdSnapshotDraft::readNumber("12,4").problem, TypedNumberProblem::misplacedGroupSeparator);

    // A live value that is no number keeps the snapshot from being saved;
    // an empty one is no value.
    ObdSnapshotDraft d;
    d.speed = "";
    EXPECT_TRUE(d.isValid());
    // Pointers to members run the same check on each live field. Every round uses a new draft, so
    // exactly one field is bad. A live field added to the draft is covered only once it is listed
    // here.
    for (QString ObdSnapshotDraft::*field : {&ObdSnapshotDraft::voltage, &ObdSnapshotDraft::rpm,
                                             &ObdSnapshotDraft::coolant, &ObdSnapshotDraft::intake,
                                             &ObdSnapshotDraft::speed, &ObdSnapshotDraft::engineLoad,
                                             &ObdSnapshotDraft::throttlePosition,
                                             &ObdSnapshotDraft::barometricPressure}) {
        ObdSnapshotDraft bad;
        bad.*field = "1e3";
        EXPECT_FALSE(bad.isValid());
    }
    // The locale is static state that would carry over into later tests. The EXPECT checks above
    // do not leave the function when they fail, so this line is still reached.
    Clock::reset();
}

TEST(ObdSnapshotDraft, CodeListsSplitAtCommasAndBlanks)
{
    // Any run of commas, blanks, tabs and line breaks counts as one separator. Codes are
    // upper-cased and keep their order, and a repeated code is not merged: P0300 appears twice.
    EXPECT_EQ(ObdSnapshotDraft::parseCodes("p0300, P0420\tc1234\n\nu0100 ,p0300"),
              QStringList({"P0300", "P0420", "C1234", "U0100", "P0300"}));
    EXPECT_TRUE(ObdSnapshotDraft::parseCodes(" , ,, ").isEmpty());
    // A semicolon does not separate, so the text stays a single code.
    EXPECT_EQ(ObdSnapshotDraft::parseCodes("P0300;P0420"), QStringList{"P0300;P0420"});
}

TEST(ObdSnapshotDraft, TheDerivedBatteryReading)
{
    ObdSnapshotDraft d;
    d.voltage = " 12.4 ";
    auto r = d.batteryReading();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->volts, 12.4);
    // Without an rpm the engine's state is unknown, so the condition stays unspecified.
    EXPECT_EQ(r->condition, Cond::unspecified);
    EXPECT_EQ(r->notes, "Imported from ELM327 OBD snapshot");
    d.voltage = "14.2";
    d.rpm = "850";
    d.adapter = OBDAdapterType::obdlinkMXPlus;
    EXPECT_EQ(d.batteryReading()->condition, Cond::engineRunning);
    EXPECT_EQ(d.batteryReading()->notes, "Imported from OBDLink MX+ OBD snapshot");
    // Zero rpm does not count as engineOff; only an rpm above zero, such as 850, settles the
    // condition.
    d.rpm = "0";
    EXPECT_EQ(d.batteryReading()->condition, Cond::unspecified);
    // A voltage that cannot be read as a number yields no battery reading at all.
    d.voltage = "12,4";
    EXPECT_FALSE(d.batteryReading());
}

TEST_F(DiagnosticsStore, SnapshotSaveWritesWhatWasTyped)
{
    auto d = ObdSnapshotDraft::forNewSnapshot(*vehicle);
    EXPECT_EQ(d.adapter, OBDAdapterType::elm327);
    EXPECT_EQ(d.connection, OBDConnectionType::bluetoothLE);
    // The VIN is trimmed and upper-cased, while the match status is only trimmed. Endpoint and raw
    // log are stored exactly as typed, with their outer blanks and the trailing carriage return.
    d.vin = "  wvwzzz1jzxw000001 ";
    d.vinMatchStatus = " Matched ";
    d.voltage = "14.2";
    d.rpm = "850";
    d.coolant = "";
    d.dtcCodes = "p0300,p0171";
    d.endpoint = " 192.168.0.10:35000 ";
    d.rawLog = "41 42 31 2C\r";
    d.mileage = 40500;
    // One call stores the snapshot, adds the battery reading derived from the voltage and raises
    // the vehicle's mileage to 40500.
    OBDSession *s = DiagnosticsService::saveSnapshot(ctx(), *vehicle, d);
    EXPECT_EQ(s->vin(), "WVWZZZ1JZXW000001");
    EXPECT_EQ(s->vinMatchStatus(), "Matched");
    EXPECT_EQ(s->controlModuleVoltage(), 14.2);
    // An empty field is stored as no value, not as 0 degrees.
    EXPECT_FALSE(s->coolantTemperatureC());
    EXPECT_EQ(s->dtcCodes(), QStringList({"P0300", "P0171"}));
    EXPECT_EQ(s->endpoint(), " 192.168.0.10:35000 ");
    EXPECT_EQ(s->rawLog(), "41 42 31 2C\r");
    ASSERT_EQ(vehicle->diagnosticReadings().size(), 1u);
    const DiagnosticReading *battery = vehicle->diagnosticReadings().front();
    EXPECT_EQ(battery->value(), 14.2);
    EXPECT_EQ(battery->condition(), Cond::engineRunning);
    EXPECT_EQ(battery->component(), C::battery);
    // The derived reading carries no session, so nothing on it points back to the snapshot.
    EXPECT_FALSE(battery->sessionID());
    EXPECT_EQ(vehicle->mileage(), 40500);

    // A log with a voltage answer but an empty Voltage field makes no reading.
    auto logOnly = ObdSnapshotDraft::forNewSnapshot(*vehicle);
    logOnly.rawLog = "41 42 31 2C";
    DiagnosticsService::saveSnapshot(ctx(), *vehicle, logOnly);
    EXPECT_EQ(rowCount("DiagnosticReading"), 1);
    EXPECT_EQ(rowCount("OBDSession"), 2);

    // Deleting the snapshot keeps the battery reading it made.
    DiagnosticsService::deleteSession(ctx(), *s);
    EXPECT_EQ(rowCount("OBDSession"), 1);
    EXPECT_EQ(rowCount("DiagnosticReading"), 1);
}

TEST_F(DiagnosticsStore, FailedSnapshotSaveThenRetryMakesOneSnapshotAndOneReading)
{
    auto d = ObdSnapshotDraft::forNewSnapshot(*vehicle);
    d.voltage = "12.5";
    {
        // The failure hits the reading, yet the snapshot must vanish too, since both belong to one
        // unit of work. If the snapshot survived, the retry would leave two of them.
        WriteFailure fail(*container, "DiagnosticReading");
        EXPECT_THROW(DiagnosticsService::saveSnapshot(ctx(), *vehicle, d), StoreError);
    }
    EXPECT_TRUE(vehicle->obdSessions().empty());
    EXPECT_TRUE(vehicle->diagnosticReadings().empty());
    DiagnosticsService::saveSnapshot(ctx(), *vehicle, d);
    EXPECT_EQ(rowCount("OBDSession"), 1);
    EXPECT_EQ(rowCount("DiagnosticReading"), 1);
}

TEST_F(DiagnosticsStore, FailedDeleteLeavesTheRecord)
{
    DiagnosticReading *r = reading(C::battery, 12.5, kTestNow);
    // The reading must be in the store first; otherwise the delete would have no row to remove and
    // the forced failure nothing to hit.
    ctx().save();
    {
        // The third argument limits the failure to DELETE statements.
        WriteFailure fail(*container, "DiagnosticReading", "DELETE");
        EXPECT_THROW(DiagnosticsService::deleteReading(ctx(), *r), StoreError);
    }
    EXPECT_EQ(vehicle->diagnosticReadings().size(), 1u);
    // The reading object is still usable after the failed delete, so the same pointer serves for
    // the retry.
    DiagnosticsService::deleteReading(ctx(), *r);
    EXPECT_EQ(rowCount("DiagnosticReading"), 0);
}

// ---------------------------------------------------------------- tab rules

TEST_F(DiagnosticsStore, NewestFirstAndLatestPerPoint)
{
    DiagnosticReading *a = reading(C::tireFrontLeft, 30, kTestNow.addDays(-2));
    DiagnosticReading *b = reading(C::tireFrontLeft, 31, kTestNow);
    DiagnosticReading *c = reading(C::tireFrontLeft, 32, kTestNow); // same date: collection order decides
    DiagnosticReading *lamp = reading(C::lampBrakeLeft, std::nullopt, kTestNow.addDays(-1));
    const auto sorted = readingsNewestFirst({a, b, c, lamp});
    // b and c share a date and keep their input order, then come the lamp at one day old and a at
    // two.
    EXPECT_EQ(sorted, (std::vector<DiagnosticReading *>{b, c, lamp, a}));
    const auto latest = latestByComponent(sorted);
    // The list is passed newest first, and on equal dates the earlier entry, b, wins over c.
    EXPECT_EQ(latest.at(C::tireFrontLeft), b);
    EXPECT_EQ(latest.at(C::lampBrakeLeft), lamp);
    EXPECT_EQ(filteredReadings(sorted, DiagnosticsMode::lamps), std::vector<DiagnosticReading *>{lamp});
    EXPECT_TRUE(filteredReadings(sorted, DiagnosticsMode::obd).empty());
    EXPECT_EQ(newRecordComponent(DiagnosticsMode::ac), C::acLowSide);
    // The obd mode holds snapshots rather than readings, so it has no component to start a new
    // reading with.
    EXPECT_FALSE(newRecordComponent(DiagnosticsMode::obd));
    EXPECT_EQ(diagnosticsModeFromRaw("battery"), DiagnosticsMode::battery);
    // The raw text must match in case as well.
    EXPECT_FALSE(diagnosticsModeFromRaw("Battery"));
}

TEST_F(DiagnosticsStore, ReadingColoursByStatusAndAge)
{
    const qint64 day = 86400;
    struct Case {
        qint64 ageSeconds;
        ReadingTint tint;
    };
    // Both limits belong to the older side: an hour short of 7 days is accent and exactly 7 days
    // is orange; an hour short of 30 days is orange and exactly 30 days is red. A date in the
    // future, the negative age, counts as fresh.
    const Case ages[] = {{-day, ReadingTint::accent},           {7 * day - 3600, ReadingTint::accent},
                         {7 * day, ReadingTint::orange},         {30 * day - 3600, ReadingTint::orange},
                         {30 * day, ReadingTint::red},           {400 * day, ReadingTint::red}};
    DiagnosticReading *r = reading(C::tireFrontLeft, 30, kTestNow);
    for (const Case &c : ages) {
        r->setDate(kTestNow.addSecs(-c.ageSeconds));
        EXPECT_EQ(readingTint(r, kTestNow), c.tint) << c.ageSeconds;
    }
    EXPECT_EQ(readingTint(nullptr, kTestNow), ReadingTint::secondary);
    // Three years old on purpose: by age the lamp would be red, so the four colours below show
    // that only its status counts.
    DiagnosticReading *lamp = reading(C::lampBrakeLeft, std::nullopt, kTestNow.addYears(-3));
    const std::pair<DiagnosticStatus, ReadingTint> statuses[] = {
        {DiagnosticStatus::notChecked, ReadingTint::secondary}, {DiagnosticStatus::ok, ReadingTint::green},
        {DiagnosticStatus::faulty, ReadingTint::red}, {DiagnosticStatus::replaced, ReadingTint::blue}};
    for (const auto &[status, tint] : statuses) {
        lamp->setStatus(status);
        EXPECT_EQ(readingTint(lamp, kTestNow), tint);
    }
}

TEST_F(DiagnosticsStore, ACShowsTheNewestSessionOrTheNewestPerPortAndCondition)
{
    DiagnosticReading *off1 = reading(C::acLowSide, 30, kTestNow.addDays(-3), Cond::acOff);
    DiagnosticReading *on = reading(C::acLowSide, 40, kTestNow.addDays(-2), Cond::acOn);
    DiagnosticReading *off3 = reading(C::acLowSide, 28, kTestNow.addDays(-1), Cond::acOff);
    // No reading has a session here, so each port and condition shows its newest: off3, one day
    // old, replaces off1, three days old.
    EXPECT_EQ(acShownReadings({off1, on, off3}), (std::vector<DiagnosticReading *>{off3, on}));

    const QUuid session = QUuid::createUuid();
    DiagnosticReading *high = reading(C::acHighSide, 180, kTestNow, Cond::acOn, session);
    DiagnosticReading *highOlder = reading(C::acHighSide, 170, kTestNow.addSecs(-60), Cond::acOn, session);
    // With a session on the newest reading, only that session is shown. Both its readings stay
    // although they share port and condition, newest first even though highOlder is passed in
    // first.
    EXPECT_EQ(acShownReadings({off1, on, off3, highOlder, high}), (std::vector<DiagnosticReading *>{high, highOlder}));
}

TEST_F(DiagnosticsStore, BatterySetBySessionOrByCondition)
{
    const QUuid session = QUuid::createUuid();
    DiagnosticReading *running = reading(C::battery, 14.1, kTestNow, Cond::engineRunning, session);
    DiagnosticReading *off = reading(C::battery, 12.6, kTestNow.addSecs(-600), Cond::engineOff, session);
    DiagnosticReading *crankOld = reading(C::battery, 9.9, kTestNow.addSecs(-900), Cond::cranking, session);
    DiagnosticReading *crankNew = reading(C::battery, 10.1, kTestNow.addSecs(-300), Cond::cranking, session);
    DiagnosticReading *elsewhere = reading(C::battery, 12.1, kTestNow.addDays(-5), Cond::engineOff);
    // Within a session the order goes by condition first, so off precedes the newer running.
    // Cranking follows with both its readings, the newer one first. The reading from outside the
    // session is left out.
    EXPECT_EQ(batteryShownReadings({running, off, crankOld, crankNew, elsewhere}),
              (std::vector<DiagnosticReading *>{off, running, crankNew, crankOld}));

    // Without a session: the newest per condition, in condition order; A/C conditions dropped.
    DiagnosticReading *plain = reading(C::battery, 12.4, kTestNow.addDays(1));
    DiagnosticReading *ac = reading(C::battery, 12.0, kTestNow.addDays(-1), Cond::acOn);
    EXPECT_EQ(batteryShownReadings({plain, elsewhere, ac, running}),
              (std::vector<DiagnosticReading *>{elsewhere, running, plain}));
    EXPECT_TRUE(batteryShownReadings({ac}).empty());
}

TEST(DiagnosticsLayout, ColumnWidthsFollowTheWindow)
{
    // The panel is 520 wide in a window of 800, 560 at 1000 and 700 at 1500.
    EXPECT_EQ(measuringColumns(800).panel, 520);
    EXPECT_EQ(measuringColumns(800).list, 380);
    EXPECT_EQ(measuringColumns(1000).panel, 560);
    EXPECT_EQ(measuringColumns(1500).panel, 700);
    // The width is 34 percent of 1500. The comparison allows for floating-point rounding.
    EXPECT_DOUBLE_EQ(measuringColumns(1500).list, 510);
    // The content can be wider than the window: 900 in a window of 800. At 1200 it is the window
    // less 32.
    EXPECT_EQ(obdContentWidth(800), 900);
    EXPECT_EQ(obdContentWidth(1200), 1168);
}

TEST_F(DiagnosticsStore, TextsUseTheVehiclesUnit)
{
    DiagnosticReading *r = reading(C::acHighSide, 180, kTestNow, Cond::acOn);
    r->setMileage(12345);
    r->setAmbientTemperatureC(18.46);
    // The temperature is rounded to one decimal, 18.46 to 18.5, and a whole number such as 20.0
    // loses its decimal below.
    EXPECT_EQ(readingFacts(*r), QStringList({"1 Mar 2024", "12,345 mi", "18.5 C ambient"}));
    // Changing the unit changes only the label: 12,345 stays 12,345 and is not converted. mid(1)
    // then skips the date, which was checked above.
    vehicle->setMileageUnit(MileageUnit::kilometers);
    r->setAmbientTemperatureC(20.0);
    EXPECT_EQ(readingFacts(*r).mid(1), QStringList({"12,345 km", "20 C ambient"}));

    OBDSession *s = Build::obd(*vehicle);
    s->setMileage(123456);
    s->setControlModuleVoltage(12.4);
    s->setRpm(812.6);
    s->setEngineLoadPercent(50.2);
    // Each figure has its own precision: volts keep two decimals, so 12.4 becomes 12.40, while rpm
    // and load are rounded to whole numbers, 812.6 to 813 and 50.2 to 50.
    EXPECT_EQ(obdSessionFacts(*s), QStringList({"1 Mar 2024", "123,456 km", "12.40 V", "813 rpm", "50% load"}));
    EXPECT_EQ(vinStatusText("not_matched"), "VIN not matched");
    // With no session the first two metrics show the same adapter and connection a new snapshot
    // draft starts with, and the third shows a dash.
    const auto metrics = obdMetrics(nullptr);
    EXPECT_EQ(metrics[0].value, "ELM327");
    EXPECT_EQ(metrics[1].value, "Bluetooth LE");
    EXPECT_EQ(metrics[2].value, "-");
}

} // namespace
