/*
 * Writes diagnostic readings and OBD snapshots from form drafts into the model. Each operation
 * hands its whole change to UnitOfWork::run as one lambda, so the record, its link to the vehicle
 * and the vehicle's own update are made inside the same unit. Both save paths end in touchVehicle
 * and return the record they wrote. The deletes only remove the record they are given.
 */
#include "Services/Diagnostics/DiagnosticsService.h"

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Diagnostics/DiagnosticReadingDraft.h"
#include "Services/Diagnostics/ObdSnapshotDraft.h"

namespace dulvo {

namespace {

// Only ever raises the mileage: a vehicle at 50,000 keeps it when a reading at 48,000 is saved,
// and moves to 52,000 for one at 52,000. The updated date is stamped in both cases. Call it inside
// a unit of work, as the two save functions do.
void touchVehicle(Vehicle &vehicle, qint64 mileage)
{
    if (vehicle.mileage() < mileage)
        vehicle.setMileage(mileage);
    vehicle.setUpdatedDate(Clock::now());
}

} // namespace

DiagnosticReading *DiagnosticsService::saveReading(ModelContext &ctx, Vehicle &vehicle, DiagnosticReading *editing,
                                                 const DiagnosticReadingDraft &d)
{
    return UnitOfWork::run(ctx, [&] {
        DiagnosticReading *r = editing;
        if (!r) {
            // The empty value, unspecified condition and other fillers are placeholders. The
            // setters below run for new and edited readings alike and put the draft's values in,
            // so a field added to the draft needs its setter there.
            r = ctx.create<DiagnosticReading>(d.date, d.mileage, d.kind(), d.component, std::nullopt,
                                              d.unitToSave(), DiagnosticCondition::unspecified,
                                              DiagnosticStatus::notChecked, QString(), std::nullopt, QString(),
                                              std::nullopt);
        }
        r->setDate(d.date);
        r->setMileage(d.mileage);
        r->setKind(d.kind());
        r->setComponent(d.component);
        r->setValue(d.valueToSave());
        r->setUnit(d.unitToSave());
        r->setCondition(d.conditionToSave());
        r->setStatus(d.statusToSave());
        r->setBulbType(d.bulbTypeToSave());
        r->setAmbientTemperatureC(d.ambientToSave());
        r->setNotes(d.notes);
        r->setUpdatedDate(Clock::now());
        // Only a new reading is attached here; an edited one is taken to be attached already.
        if (!editing)
            vehicle.appendDiagnosticReading(r);
        touchVehicle(vehicle, d.mileage);
        return r;
    });
}

OBDSession *DiagnosticsService::saveSnapshot(ModelContext &ctx, Vehicle &vehicle, const ObdSnapshotDraft &d)
{
    return UnitOfWork::run(ctx, [&] {
        auto *s = ctx.create<OBDSession>(d.date, d.mileage, d.adapter, d.connection, d.endpoint);
        // The VIN is stored trimmed and in upper case, while the raw log and the notes further
        // down are kept exactly as the draft holds them.
        s->setVin(d.vin.trimmed().toUpper());
        s->setControlModuleVoltage(ObdSnapshotDraft::parseNumber(d.voltage));
        s->setRpm(ObdSnapshotDraft::parseNumber(d.rpm));
        s->setCoolantTemperatureC(ObdSnapshotDraft::parseNumber(d.coolant));
        s->setIntakeTemperatureC(ObdSnapshotDraft::parseNumber(d.intake));
        s->setVehicleSpeedKPH(ObdSnapshotDraft::parseNumber(d.speed));
        s->setEngineLoadPercent(ObdSnapshotDraft::parseNumber(d.engineLoad));
        s->setThrottlePositionPercent(ObdSnapshotDraft::parseNumber(d.throttlePosition));
        s->setBarometricPressureKPA(ObdSnapshotDraft::parseNumber(d.barometricPressure));
        s->setTriggerLabel(d.triggerLabel.trimmed());
        s->setVinMatchStatus(d.vinMatchStatus.trimmed());
        s->setDtcCodes(ObdSnapshotDraft::parseCodes(d.dtcCodes));
        s->setRawLog(d.rawLog);
        s->setNotes(d.notes);
        vehicle.appendOBDSession(s);
        // The battery reading takes the snapshot's date and mileage and is created in the same
        // unit of work, so a failure on either record undoes both.
        if (const auto battery = d.batteryReading()) {
            auto *r = ctx.create<DiagnosticReading>(d.date, d.mileage, DiagnosticReadingKind::batteryVoltage,
                                                    DiagnosticComponent::battery, battery->volts,
                                                    DiagnosticUnit::volts, battery->condition,
                                                    DiagnosticStatus::notChecked, QString(), std::nullopt,
                                                    battery->notes, std::nullopt);
            vehicle.appendDiagnosticReading(r);
        }
        touchVehicle(vehicle, d.mileage);
        return s;
    });
}

void DiagnosticsService::deleteReading(ModelContext &ctx, DiagnosticReading &reading)
{
    // Does not go through touchVehicle, so a mileage that this reading once raised is not lowered
    // again here.
    UnitOfWork::run(ctx, [&] { ctx.deleteRecord(&reading); });
}

void DiagnosticsService::deleteSession(ModelContext &ctx, OBDSession &session)
{
    UnitOfWork::run(ctx, [&] { ctx.deleteRecord(&session); });
}

} // namespace dulvo
