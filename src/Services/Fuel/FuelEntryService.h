#pragma once

// Writing a fill-up from the form's values.
//
// save() is one unit of work: the entry, the raised vehicle mileage and the
// stamps are written in one save of the context; when it fails the context is
// back at its last saved state and the error is thrown, so the form can
// report it, stay open with what the user typed, and a retry applies once.

#include "Services/Fuel/FuelEntryDraft.h"

namespace dulvo {

class FuelEntry;
class ModelContext;
class Vehicle;

namespace FuelEntryService {

// Applies the draft without saving: creates the entry (when `editing` is
// null) or overwrites `editing` (a changed reading is no longer an
// estimate; an unchanged one keeps its flag), raises the vehicle's
// mileage to the entry's and stamps the vehicle. Returns the entry.
// Throws UserError when `editing` was deleted in the meantime.
FuelEntry *apply(ModelContext &ctx, Vehicle &vehicle, FuelEntry *editing,
                 const FuelEntryDraft &draft);

// apply() and one save. Throws StoreError (or what apply() threw) after
// the context was returned to its last saved state.
FuelEntry *save(ModelContext &ctx, Vehicle &vehicle, FuelEntry *editing,
                const FuelEntryDraft &draft);

} // namespace FuelEntryService

} // namespace dulvo
