/*
 * Fills a draft, judges it and writes it out as a vehicle. The draft holds texts as typed; line
 * trims make and model wherever they are judged, shown or saved, so the three agree on what counts
 * as blank. isValid and problem run the same tests, one for a yes or no and the other for a
 * message, so a change to one needs the same change in the other. apply tests nothing itself, so
 * validity has to be settled before it is called.
 */
#include "Services/Vehicles/VehicleDraft.h"

#include "Services/Common/ValueBounds.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/TextRules.h"
#include "Services/Settings/AppSettings.h"

namespace dulvo {

namespace {

// A one-line field's text as saved.
QString line(const QString &text) { return trimmedHorizontally(text, LineBreaks::trim); }

// An empty result means the values are within bounds, which is how isValid and problem read it.
QString boundsProblem(const VehicleDraft &d)
{
    return bounds::Check()
        .text("Make", d.make).text("Model", d.model).text("Trim", d.trim).text("Engine code", d.engineCode)
        .text("VIN", d.vin).text("Plate", d.registrationPlate).text("Colour", d.colour)
        .mileage("Mileage", d.mileage).mileage("Mileage at purchase", d.purchaseMileage)
        .number("Displacement", double(d.engineDisplacementCC), bounds::kDisplacement)
        .number("Purchase price", d.purchasePrice, bounds::kAmount)
        .problem();
}

} // namespace

VehicleDraft VehicleDraft::forNewVehicle(const AppSettings &settings)
{
    VehicleDraft d;
    d.year = Clock::today().year();
    d.purchaseDate = Clock::now();
    d.mileageUnit = settings.defaultMileageUnit();
    d.fuelType = settings.defaultFuelType();
    d.purchaseCurrency = settings.defaultCurrency();
    return d;
}

VehicleDraft VehicleDraft::of(const Vehicle &vehicle)
{
    VehicleDraft d;
    // Assigns the base part alone; VehicleDraft adds no fields of its own, so nothing is left at
    // its default.
    static_cast<VehicleIdentity &>(d) = VehicleIdentity::of(vehicle);
    return d;
}

bool VehicleDraft::isValid() const
{
    if (line(make).isEmpty() || line(model).isEmpty())
        return false;
    if (mileage < 0 || purchaseMileage < 0 || !boundsProblem(*this).isEmpty())
        return false;
    const qint64 thisYear = Clock::today().year();
    // In 2025 this takes 1900 to 2027 and refuses 2028.
    return year >= 1900 && year <= thisYear + 2;
}

QString VehicleDraft::problem() const
{
    if (line(make).isEmpty() || line(model).isEmpty())
        return QStringLiteral("Enter the make and model");
    if (mileage < 0 || purchaseMileage < 0)
        return QStringLiteral("Mileage cannot be negative");
    if (const QString problem = boundsProblem(*this); !problem.isEmpty())
        return problem;
    const qint64 thisYear = Clock::today().year();
    if (year < 1900 || year > thisYear + 2)
        return QStringLiteral("The year must be from 1900 to %1").arg(formatInteger(thisYear + 2));
    return QString();
}

QString VehicleDraft::displayName() const
{
    // The outer trim removes the joining space when one part is blank: a blank make with "Golf"
    // gives "Golf", not " Golf".
    return line(line(make) + u' ' + line(model));
}

Vehicle *VehicleDraft::apply(ModelContext &context, Vehicle *editing) const
{
    // A copy of the base part, so that trimming leaves the open draft as typed.
    VehicleIdentity saved = *this;
    for (QString *text : {&saved.make, &saved.model, &saved.trim, &saved.engineCode, &saved.colour})
        *text = line(*text);
    // Upper-casing follows the Unicode case mapping, whatever the locale.
    saved.vin = line(vin).toUpper();
    saved.registrationPlate = line(registrationPlate).toUpper();

    if (!editing) {
        Vehicle *v = context.insert(saved.newVehicle());
        v->setPhotoData(photoData);
        return v;
    }
    saved.writeTo(*editing);
    editing->setUpdatedDate(Clock::now());
    return editing;
}

} // namespace dulvo
