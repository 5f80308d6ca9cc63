#pragma once

// The vehicle form's values while it is open: where they start (a new
// vehicle's fixed values and preferences, or the vehicle as stored), when Save
// is allowed, and what Save writes. VehicleService commits a draft.

#include "Models/VehicleIdentity.h"

#include <QString>

namespace dulvo {

class AppSettings;
class ModelContext;

// The fields and their starting values are VehicleIdentity's.
struct VehicleDraft : VehicleIdentity {
    // A new vehicle: this year, bought now, empty texts, and the mileage unit,
    // fuel type and currency of the preferences.
    static VehicleDraft forNewVehicle(const AppSettings &settings);
    // Every field copied from the vehicle as stored, untrimmed.
    static VehicleDraft of(const Vehicle &vehicle);

    // Make and model not blank, mileages from 0 to the bound of every
    // mileage, texts within their bounds (Models/FieldBounds.h), and
    // the year from 1900 to two years after the current one (read now, not
    // when the draft was made).
    bool isValid() const;
    // Why the draft is not valid, in one line; empty when it is.
    QString problem() const;

    // "Make Model" as it will be saved; empty while both are blank.
    QString displayName() const;

    // Writes the fields into a new vehicle inserted into `context` (when
    // `editing` is null) or into `editing`, stamping its updatedDate, and
    // returns it. One-line texts are trimmed of white space and line breaks;
    // VIN and plate are also upper-cased. Does not save the context.
    Vehicle *apply(ModelContext &context, Vehicle *editing) const;

    // Field by field (an editor sheet tells its changes by it).
    friend bool operator==(const VehicleDraft &, const VehicleDraft &) = default;
};

} // namespace dulvo
