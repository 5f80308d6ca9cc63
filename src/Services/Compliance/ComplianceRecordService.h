#pragma once

// Saving a compliance record from the form's values, and deleting one. Each is
// one unit of work: on failure the context is back at its last saved state and
// the error is thrown, so the caller can report it and a retry applies once.
// The reminders follow what was saved: a saved record gets its reminders
// rescheduled, a deleted one loses them, and a failed save or delete leaves
// them as they were.

#include "Services/Compliance/ComplianceRecordDraft.h"

namespace dulvo {

class ComplianceRecord;
class ModelContext;
class NotificationCenter;
class Vehicle;

namespace ComplianceRecordService {

// Writes the draft without saving: creates a record for `vehicle` (when
// `editing` is null) or overwrites every field of `editing` and stamps it;
// stamps the vehicle. Returns the record written.
ComplianceRecord *apply(ModelContext &ctx, Vehicle &vehicle, ComplianceRecord *editing,
                        const ComplianceRecordDraft &draft);

// apply(), one save, then the record's reminders. Throws after rollback.
ComplianceRecord *save(ModelContext &ctx, NotificationCenter &center, Vehicle &vehicle,
                       ComplianceRecord *editing, const ComplianceRecordDraft &draft);

// Deletes the record, saves, then removes its pending reminders. Throws
// after rollback (the record and its reminders stay).
void deleteRecord(ModelContext &ctx, NotificationCenter &center, ComplianceRecord &record);

} // namespace ComplianceRecordService

} // namespace dulvo
