/*
 * Holds the vehicle form's values as members and turns them into a vehicle on save. The
 * constructor fills them from the preferences or from the vehicle being edited, the setters store
 * input and emit changed, and save creates a vehicle or writes back to the one given. Texts stay
 * as typed until save trims them. save does not call isValid, so it has to be asked beforehand.
 */
#include "ViewModels/VehicleFormModel.h"

#include "Models/ModelContext.h"
#include "Models/Records.h"
#include "Platform/Clock.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Vehicles/CarDatabase.h"

// Resources compiled into a static library are registered only on request.
static void initVehicleResources()
{
    // Q_INIT_RESOURCE cannot be expanded inside a namespace, so this function stands outside
    // dulvo.
    Q_INIT_RESOURCE(vehicles);
}

namespace dulvo {

VehicleFormViewModel::VehicleFormViewModel(Vehicle *vehicle, const AppSettings &settings,
                                           QObject *parent)
    : QObject(parent)
    , m_year(Clock::today().year())
    , m_purchaseDate(Clock::now())
{
    if (!vehicle) {
        // The year and purchase date already hold the current ones from the initialiser list;
        // members not set here keep their initial values.
        m_mileageUnit = settings.defaultMileageUnit();
        m_fuelType = settings.defaultFuelType();
        m_purchaseCurrency = settings.defaultCurrency();
        return;
    }
    // Kept as a plain pointer that save writes through, so the vehicle has to outlive its use
    // here. The values below are copies: later changes to the vehicle do not reach the form, and
    // save overwrites them.
    m_editing = vehicle;
    m_make = vehicle->make();
    m_model = vehicle->model();
    m_trim = vehicle->trim();
    m_year = vehicle->year();
    m_engineCode = vehicle->engineCode();
    m_engineDisplacementCC = vehicle->engineDisplacementCC();
    m_vin = vehicle->vin();
    m_registrationPlate = vehicle->registrationPlate();
    m_transmission = vehicle->transmission();
    m_colour = vehicle->colour();
    m_mileage = vehicle->mileage();
    m_mileageUnit = vehicle->mileageUnit();
    m_fuelType = vehicle->fuelType();
    m_purchaseDate = vehicle->purchaseDate();
    m_purchaseMileage = vehicle->purchaseMileage();
    m_purchasePrice = vehicle->purchasePrice();
    m_purchaseCurrency = vehicle->purchaseCurrency();
    m_photoData = vehicle->photoData();
}

CarDatabase &VehicleFormViewModel::carDatabase()
{
    // Registration has to come before the first CarDatabase::shared(), which loads at once and
    // does not try again. The static makes it run once; the comma gives the variable a value to
    // hold.
    static const bool registered = (initVehicleResources(), true);
    Q_UNUSED(registered);
    return CarDatabase::shared();
}

// Emits changed even when the value is the same, so a slot that answers the signal by calling a
// setter without comparing would go round for ever. Both parameters share T, so a setter's type
// must match its field's exactly.
template <class T> void VehicleFormViewModel::assign(T &field, const T &value)
{
    field = value;
    emit changed();
}

void VehicleFormViewModel::setMake(const QString &v) { assign(m_make, v); }
void VehicleFormViewModel::setModel(const QString &v) { assign(m_model, v); }
void VehicleFormViewModel::setTrim(const QString &v) { assign(m_trim, v); }
void VehicleFormViewModel::setYear(qint64 v) { assign(m_year, v); }
void VehicleFormViewModel::setEngineCode(const QString &v) { assign(m_engineCode, v); }
void VehicleFormViewModel::setEngineDisplacementCC(qint64 v) { assign(m_engineDisplacementCC, v); }
void VehicleFormViewModel::setVin(const QString &v) { assign(m_vin, v); }
void VehicleFormViewModel::setRegistrationPlate(const QString &v) { assign(m_registrationPlate, v); }
void VehicleFormViewModel::setTransmission(Transmission v) { assign(m_transmission, v); }
void VehicleFormViewModel::setColour(const QString &v) { assign(m_colour, v); }
void VehicleFormViewModel::setMileage(qint64 v) { assign(m_mileage, v); }
void VehicleFormViewModel::setMileageUnit(MileageUnit v) { assign(m_mileageUnit, v); }
void VehicleFormViewModel::setFuelType(FuelType v) { assign(m_fuelType, v); }
void VehicleFormViewModel::setPurchaseDate(const QDateTime &v) { assign(m_purchaseDate, v); }
void VehicleFormViewModel::setPurchaseMileage(qint64 v) { assign(m_purchaseMileage, v); }
void VehicleFormViewModel::setPurchasePrice(const Decimal &v) { assign(m_purchasePrice, v); }
void VehicleFormViewModel::setPurchaseCurrency(const QString &v) { assign(m_purchaseCurrency, v); }
void VehicleFormViewModel::setPhotoData(const std::optional<QByteArray> &v) { assign(m_photoData, v); }

bool VehicleFormViewModel::isValid() const
{
    // Trimmed as save trims it, so a make of spaces alone cannot pass and then be stored empty.
    if (m_make.trimmed().isEmpty())
        return false;
    if (m_model.trimmed().isEmpty())
        return false;
    if (m_mileage < 0)
        return false;
    if (m_purchaseMileage < 0)
        return false;
    const qint64 thisYear = Clock::today().year();
    return m_year >= 1900 && m_year <= thisYear + 2;
}

Vehicle *VehicleFormViewModel::save(ModelContext &context) const
{
    // Trimming takes whitespace and line breaks at both ends; upper-casing
    // follows the Unicode case mapping, whatever the locale.
    const QString vin = m_vin.trimmed().toUpper();
    // Only the ends are trimmed: " ab 12 cd " is stored as "AB 12 CD".
    const QString plate = m_registrationPlate.trimmed().toUpper();

    if (!m_editing) {
        // Arguments go by position and neighbours share types, so two swapped texts would still
        // compile. The fuel type comes before the mileage here.
        Vehicle *v = context.create<Vehicle>(
            m_make.trimmed(), m_model.trimmed(), m_trim.trimmed(), m_year, m_engineCode.trimmed(),
            m_engineDisplacementCC, vin, plate, m_transmission, m_colour.trimmed(), m_fuelType,
            m_mileage, m_mileageUnit, m_purchaseDate, m_purchaseMileage, m_purchasePrice,
            m_purchaseCurrency);
        v->setPhotoData(m_photoData);
        return v;
    }

    Vehicle *v = m_editing;
    v->setMake(m_make.trimmed());
    v->setModel(m_model.trimmed());
    v->setTrim(m_trim.trimmed());
    v->setYear(m_year);
    v->setEngineCode(m_engineCode.trimmed());
    v->setEngineDisplacementCC(m_engineDisplacementCC);
    v->setVin(vin);
    v->setRegistrationPlate(plate);
    v->setTransmission(m_transmission);
    v->setColour(m_colour.trimmed());
    v->setFuelType(m_fuelType);
    v->setMileage(m_mileage);
    v->setMileageUnit(m_mileageUnit);
    v->setPurchaseDate(m_purchaseDate);
    v->setPurchaseMileage(m_purchaseMileage);
    v->setPurchasePrice(m_purchasePrice);
    v->setPurchaseCurrency(m_purchaseCurrency);
    v->setPhotoData(m_photoData);
    // Stamped on each save of an existing vehicle, whether or not a value differs.
    v->setUpdatedDate(Clock::now());
    return v;
}

} // namespace dulvo
