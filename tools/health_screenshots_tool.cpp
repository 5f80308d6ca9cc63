// Pictures of the health tab for a car without records and for a car with
// records of most kinds (a faulty lamp among them), for a look by eye:
// health_screenshots_tool <folder> (run offscreen or under Xvfb). Writes
// health-tab-empty.png and health-tab-rich.png. Uses a store in a temporary
// folder; never the user's data.

#include "ToolSession.h"

#include "Views/Health/HealthScoreView.h"
#include "support/StoreFixture.h"

using namespace dulvo;
using namespace dulvo::tools;
using dulvo::test::Build;
using dulvo::test::kTestNow;

namespace {

void fillCar(Vehicle &car)
{
    const QDateTime now = Clock::now();
    Build::compliance(car, ComplianceType::mot, now.addDays(200));
    Build::compliance(car, ComplianceType::roadTax, now.addDays(10));
    Build::compliance(car, ComplianceType::insurance, now.addDays(300));
    Build::maintenance(car, now.addMonths(-8), car.mileage() - 6000, "Oil change");
    Build::maintenance(car, now.addMonths(-13), car.mileage() - 9000, "Full service");
    using K = DiagnosticReadingKind;
    using P = DiagnosticComponent;
    for (P corner : {P::tireFrontLeft, P::tireFrontRight, P::tireRearLeft, P::tireRearRight})
        Build::reading(car, K::tirePressure, corner, 32, DiagnosticUnit::psi, now.addDays(-3));
    for (P lamp : {P::lampBrakeLeft, P::lampBrakeRight, P::lampReverseLeft, P::lampReverseRight})
        Build::reading(car, K::lampCheck, lamp, std::nullopt, DiagnosticUnit::none, now.addDays(-20));
    car.diagnosticReadings().back()->setStatus(DiagnosticStatus::faulty);
    Build::reading(car, K::batteryVoltage, P::battery, 12.5, DiagnosticUnit::volts, now.addDays(-10));
}

bool takePictures(ToolSession &tool, const QString &folder)
{
    ModelContext &ctx = tool.ctx();
    Clock::setNow(kTestNow);
    Vehicle *empty = Build::vehicle(ctx);
    Vehicle *rich = Build::vehicle(ctx);
    fillCar(*rich);
    ctx.save();

    HealthScoreView view(ctx);
    bool ok = true;
    view.setVehicle(empty);
    ok &= shoot(&view, folder, "health-tab-empty", QSize(760, 1100));
    view.setVehicle(rich);
    ok &= shoot(&view, folder, "health-tab-rich", QSize(760, 1100));
    return ok;
}

} // namespace

int main(int argc, char **argv) { return runTool(argc, argv, takePictures); }
