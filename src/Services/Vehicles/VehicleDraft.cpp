#include "Services/Vehicles/VehicleDraft.h"

#include "Models/ModelContext.h"
#include "Models/Records.h"
#include "Platform/Clock.h"
#include "Services/Common/TextRules.h"
#include "Services/Settings/AppSettings.h"

namespace dulvo {

namespace {

// A one-line field's text as saved.
QString line(const QString &text) { return trimmedHorizontally(text, LineBreaks::trim); }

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
    d.make = vehicle.make();
    d.model = vehicle.model();
    d.trim = vehicle.trim();
    d.year = vehicle.year();
    d.engineCode = vehicle.engineCode();
    d.engineDisplacementCC = vehicle.engineDisplacementCC();
    d.vin = vehicle.vin();
    d.registrationPlate = vehicle.registrationPlate();
    d.transmission = vehicle.transmission();
    d.colour = vehicle.colour();
    d.mileage = vehicle.mileage();
    d.mileageUnit = vehicle.mileageUnit();
    d.fuelType = vehicle.fuelType();
    d.purchaseDate = vehicle.purchaseDate();
    d.purchaseMileage = vehicle.purchaseMileage();
    d.purchasePrice = vehicle.purchasePrice();
    d.purchaseCurrency = vehicle.purchaseCurrency();
    d.photoData = vehicle.photoData();
    return d;
}

bool VehicleDraft::isValid() const
{
    if (line(make).isEmpty() || line(model).isEmpty())
        return false;
    if (mileage < 0 || purchaseMileage < 0)
        return false;
    const qint64 thisYear = Clock::today().year();
    return year >= 1900 && year <= thisYear + 2;
}

QString VehicleDraft::problem() const
{
    if (line(make).isEmpty() || line(model).isEmpty())
        return QStringLiteral("Enter the make and model");
    if (mileage < 0 || purchaseMileage < 0)
        return QStringLiteral("Mileage cannot be negative");
    const qint64 thisYear = Clock::today().year();
    if (year < 1900 || year > thisYear + 2)
        return QStringLiteral("The year must be from 1900 to %1").arg(formatInteger(thisYear + 2));
    return QString();
}

QString VehicleDraft::displayName() const
{
    return line(line(make) + u' ' + line(model));
}

Vehicle *VehicleDraft::apply(ModelContext &context, Vehicle *editing) const
{
    // Upper-casing follows the Unicode case mapping, whatever the locale.
    const QString vinText = line(vin).toUpper();
    const QString plate = line(registrationPlate).toUpper();

    if (!editing) {
        Vehicle *v = context.create<Vehicle>(
            line(make), line(model), line(trim), year, line(engineCode), engineDisplacementCC,
            vinText, plate, transmission, line(colour), fuelType, mileage, mileageUnit,
            purchaseDate, purchaseMileage, purchasePrice, purchaseCurrency);
        v->setPhotoData(photoData);
        return v;
    }

    Vehicle *v = editing;
    v->setMake(line(make));
    v->setModel(line(model));
    v->setTrim(line(trim));
    v->setYear(year);
    v->setEngineCode(line(engineCode));
    v->setEngineDisplacementCC(engineDisplacementCC);
    v->setVin(vinText);
    v->setRegistrationPlate(plate);
    v->setTransmission(transmission);
    v->setColour(line(colour));
    v->setFuelType(fuelType);
    v->setMileage(mileage);
    v->setMileageUnit(mileageUnit);
    v->setPurchaseDate(purchaseDate);
    v->setPurchaseMileage(purchaseMileage);
    v->setPurchasePrice(purchasePrice);
    v->setPurchaseCurrency(purchaseCurrency);
    v->setPhotoData(photoData);
    v->setUpdatedDate(Clock::now());
    return v;
}

} // namespace dulvo
