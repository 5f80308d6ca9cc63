// Pictures of the diagnostics tab in each of its modes, of a snapshot's
// detail and of the reading form, for a look by eye:
// diagnostics_screenshots_tool <folder> (run offscreen or under Xvfb). Writes
// diagnostics-<mode>.png, diagnostics-session-detail.png and
// diagnostics-reading-form.png. Uses a store in a temporary folder; never the
// user's data.

#include "ToolSession.h"

#include "Models/DiagnosticVocabulary.h"
#include "Services/Common/ErrorReporter.h"
#include "Services/Diagnostics/ObdDisplayValues.h"
#include "Views/Diagnostics/ObdSessionDetail.h"
#include "Views/Diagnostics/DiagnosticsView.h"

#include <QDialog>

using namespace dulvo;
using namespace dulvo::tools;
using C = DiagnosticComponent;
using Cond = DiagnosticCondition;

namespace {

// Fills one vehicle with readings of tires, air conditioning, lamps and battery plus three OBD
// sessions, saves it, and photographs the widgets that show it. One DiagnosticsView serves both
// the loop over modes and the reading form, while the session detail is a widget of its own. Each
// shot is joined with &=, which does not short-circuit, so a failed picture makes the result false
// but the later ones are still tried.
bool takePictures(ToolSession &tool, const QString &folder)
{
    ModelContext &ctx = tool.ctx();
    // Every date below is an offset from this moment, which Clock is given too, so the records
    // have the same age on each run.
    const QDateTime now = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
    Clock::setNow(now);
    auto *vehicle = ctx.create<Vehicle>("Ford", "Focus", QString(), 2018, QString(), 1998, QString(), QString(),
                                        Transmission::manual, QString(), FuelType::petrol, 40000,
                                        MileageUnit::miles, now.addYears(-2), 0, Decimal(0), "GBP");

    // Files a reading as ok, in volts for the battery and psi for anything else. It returns the
    // stored object so that callers can correct what does not fit.
    auto reading = [&](C component, std::optional<double> value, QDateTime date,
                       std::optional<Cond> condition = std::nullopt) {
        auto *r = ctx.create<DiagnosticReading>(date, vehicle->mileage(), kind(component), component, value,
                                                component == C::battery ? DiagnosticUnit::volts : DiagnosticUnit::psi,
                                                std::nullopt, DiagnosticStatus::ok, QString(), std::nullopt,
                                                QString(), std::nullopt);
        r->setCondition(condition);
        vehicle->appendDiagnosticReading(r);
        return r;
    };
    reading(C::tireFrontLeft, 32, now.addDays(-1));
    reading(C::tireFrontRight, 31.5, now.addDays(-10));
    // Replaces the helper's psi: 2.2 bar is about 32 psi, in line with the front tires.
    reading(C::tireRearLeft, 2.2, now.addDays(-40))->setUnit(DiagnosticUnit::bar);
    reading(C::acLowSide, 30, now.addDays(-2), Cond::acOff)->setAmbientTemperatureC(21.5);
    reading(C::acLowSide, 42, now.addDays(-2), Cond::acOn)->setAmbientTemperatureC(21.5);
    reading(C::acHighSide, 95, now.addDays(-12), Cond::acOff);
    reading(C::acHighSide, 210, now.addDays(-12), Cond::acOn)->setAmbientTemperatureC(24);
    // A lamp has no measured value, so the number stays empty and the helper's psi and ok must
    // both be overwritten.
    auto lamp = [&](C c, DiagnosticStatus s, const char *bulb) {
        DiagnosticReading *r = reading(c, std::nullopt, now.addDays(-3));
        r->setUnit(DiagnosticUnit::none);
        r->setStatus(s);
        r->setBulbType(bulb);
    };
    lamp(C::lampDippedBeamLeft, DiagnosticStatus::ok, "H7");
    lamp(C::lampDippedBeamRight, DiagnosticStatus::faulty, "H7");
    lamp(C::lampFrontIndicatorLeft, DiagnosticStatus::replaced, "PY21W");
    lamp(C::lampBrakeLeft, DiagnosticStatus::ok, "");
    lamp(C::lampReverseRight, DiagnosticStatus::faulty, "W16W");
    reading(C::battery, 12.42, now.addDays(-1), Cond::engineOff)->setAmbientTemperatureC(8.5);
    reading(C::battery, 14.1, now.addDays(-1).addSecs(120), Cond::engineRunning);
    // Appended last but dated between the two readings above (60 s against 0 s and 120 s), so the
    // stored order is not the order in time.
    reading(C::battery, 9.8, now.addDays(-1).addSecs(60), Cond::cranking);
    // Gives sessions 0, 7 and 14 days old at 40000, 39700 and 39400. The middle one has the VIN
    // mismatch, the oldest the trouble code, the newest the notes.
    for (int i = 0; i < 3; ++i) {
        auto *s = ctx.create<OBDSession>(now.addDays(-7 * i), 40000 - 300 * i, OBDAdapterType::elm327,
                                         OBDConnectionType::bluetoothLE, QString());
        vehicle->appendOBDSession(s);
        s->setVinMatchStatus(i == 1 ? "mismatch" : "matched");
        s->setTriggerLabel("Engine running, idle");
        s->setVin("1D4GP00R55M123456");
        s->setDtcCodes(i == 2 ? QStringList{"P0171"} : QStringList{});
        s->setEndpoint("OBDII 192.168.0.10:35000");
        s->setNotes(i == 0 ? "Warm engine, after a 20 minute drive." : "");
    }
    // front() needs a list that is not empty, which the loop above ensures; this is the session of
    // i = 0.
    OBDSession *latest = sessionsNewestFirst(vehicle->obdSessions()).front();
    latest->setRawLog("ATZ\r\r\rELM327 v1.5\r\r>0100\rSEARCHING...\r41 00 BE 3F A8 13\r\r>010C\r41 0C 0C 80\r\r>"
                      "0105\r41 05 5A\r\r>0104\r41 04 3F\r\r>0142\r41 42 37 6E\r\r>0111\r41 11 22\r\r>"
                      "03\r43 02 01 71 03 00\r\r>");
    ctx.save();

    ErrorReporter errors;
    DiagnosticsView view(ctx, errors);
    view.setVehicle(vehicle);
    bool ok = true;
    for (DiagnosticsMode mode : allDiagnosticsModes()) {
        view.setMode(mode);
        ok &= shoot(&view, folder, "diagnostics-" + rawValue(mode), QSize(1500, 950));
    }
    ObdSessionDetail detail(latest);
    ok &= shoot(&detail, folder, "diagnostics-session-detail", QSize(700, 1100));
    view.setMode(DiagnosticsMode::battery);
    view.openReadingForm(C::battery, nullptr);
    // Lets the sheet finish its layout first, since its own size is used for the picture.
    settle();
    ok &= shoot(view.openSheet(), folder, "diagnostics-reading-form", view.openSheet()->size());
    view.openSheet()->reject();
    return ok;
}

} // namespace

int main(int argc, char **argv) { return runTool(argc, argv, takePictures); }
