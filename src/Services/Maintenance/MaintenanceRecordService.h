#pragma once

// Writing a maintenance record from the editor's values, and deleting one.
//
// The stock rule both keep: a usage that belongs to a completed record has had
// its quantityUsed taken from its item's quantity; a usage of a garage
// appointment has not. A save moves each item's stock by exactly the
// difference that a change of status, quantity or parts requires, without
// clamping. An item's updatedDate is stamped only where its stock moved. A
// save or delete that would leave an item's stock outside 0 to
// bounds::kMaxQuantity is refused with a UserError naming the item
// (StockMoves), and nothing of it is written.
//
// save() and deleteRecord() are one unit of work each: all of it is written in
// one save of the context, and when anything fails the context is back at its
// last saved state (records, usages, stock and links) and the error is thrown,
// so the caller can report it and a retry applies once.

#include "Services/Maintenance/MaintenanceRecordDraft.h"

namespace dulvo {

class MaintenanceEvent;
class ModelContext;
class Vehicle;

namespace MaintenanceRecordService {

// Applies the draft to the context without saving: creates the record
// (when `editing` is null) or overwrites `editing`, returns removed parts'
// stock and deletes their usages, writes the staged parts, raises the
// vehicle's mileage and stamps it. Returns the record written.
MaintenanceEvent *apply(ModelContext &ctx, Vehicle &vehicle, MaintenanceEvent *editing,
                        const MaintenanceRecordDraft &draft);

// apply() and one save of the context. Throws StoreError (or whatever
// apply() threw) after the context was returned to its last saved state.
MaintenanceEvent *save(ModelContext &ctx, Vehicle &vehicle, MaintenanceEvent *editing,
                       const MaintenanceRecordDraft &draft);

// Deletes a record with its usages; a completed record first gives its
// parts back to stock. One save; throws like save().
void deleteRecord(ModelContext &ctx, MaintenanceEvent &event);

} // namespace MaintenanceRecordService

} // namespace dulvo
