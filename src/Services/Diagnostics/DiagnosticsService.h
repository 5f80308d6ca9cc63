#pragma once

// The writes of the diagnostics tab, each one unit of work: a failure leaves
// the context at its last saved state and throws, so the form stays open with
// what was typed and pressing Save again writes exactly once.

namespace dulvo {

class DiagnosticReading;
class ModelContext;
class OBDSession;
class Vehicle;
struct DiagnosticReadingDraft;
struct ObdSnapshotDraft;

namespace DiagnosticsService {

// Writes a new reading (`editing` null) or overwrites `editing`; raises
// the vehicle's mileage to the reading's and stamps the vehicle.
DiagnosticReading *saveReading(ModelContext &ctx, Vehicle &vehicle, DiagnosticReading *editing,
                               const DiagnosticReadingDraft &draft);
// Adds the snapshot, and a battery reading when a voltage was typed.
OBDSession *saveSnapshot(ModelContext &ctx, Vehicle &vehicle, const ObdSnapshotDraft &draft);

void deleteReading(ModelContext &ctx, DiagnosticReading &reading);
// Only the snapshot: readings naming it stay.
void deleteSession(ModelContext &ctx, OBDSession &session);

} // namespace DiagnosticsService

} // namespace dulvo
