/*
 * Holds the vehicle form's values as one VehicleDraft and announces each write to it. The
 * constructor fills the draft from the vehicle or, without one, from the settings; after that each
 * setter hands its draft field to assign(), which stores the value and emits changed(). Nothing
 * here checks or saves a value, so half-typed input is held as it stands.
 */
#include "Views/Vehicles/VehicleFormViewModel.h"

#include "Services/Settings/AppSettings.h"
#include "Services/Vehicles/CarDatabase.h"

// Resources compiled into a static library are registered only on request.
static void initVehicleResources()
{
    // The macro declares a function where it is used, so it has to be expanded outside any
    // namespace; that is why this helper stands above dulvo.
    Q_INIT_RESOURCE(vehicles);
}

namespace dulvo {

VehicleFormViewModel::VehicleFormViewModel(Vehicle *vehicle, const AppSettings &settings,
                                           QObject *parent)
    : QObject(parent),
      m_draft(vehicle ? VehicleDraft::of(*vehicle) : VehicleDraft::forNewVehicle(settings)),
      m_editing(vehicle)
{
}

CarDatabase &VehicleFormViewModel::carDatabase()
{
    // The static runs the registration once, on the first call, so the resources are in place
    // before shared() is reached.
    static const bool registered = (initVehicleResources(), true);
    Q_UNUSED(registered);
    return CarDatabase::shared();
}

// The old value is not compared, so a slot on changed() that calls a setter unconditionally would
// recurse without end.
template <class T> void VehicleFormViewModel::assign(T &field, const T &value)
{
    field = value;
    emit changed();
}

void VehicleFormViewModel::setMake(const QString &v) { assign(m_draft.make, v); }
void VehicleFormViewModel::setModel(const QString &v) { assign(m_draft.model, v); }
void VehicleFormViewModel::setTrim(const QString &v) { assign(m_draft.trim, v); }
void VehicleFormViewModel::setYear(qint64 v) { assign(m_draft.year, v); }
void VehicleFormViewModel::setEngineCode(const QString &v) { assign(m_draft.engineCode, v); }
void VehicleFormViewModel::setEngineDisplacementCC(qint64 v) { assign(m_draft.engineDisplacementCC, v); }
void VehicleFormViewModel::setVin(const QString &v) { assign(m_draft.vin, v); }
void VehicleFormViewModel::setRegistrationPlate(const QString &v) { assign(m_draft.registrationPlate, v); }
void VehicleFormViewModel::setTransmission(Transmission v) { assign(m_draft.transmission, v); }
void VehicleFormViewModel::setColour(const QString &v) { assign(m_draft.colour, v); }
void VehicleFormViewModel::setMileage(qint64 v) { assign(m_draft.mileage, v); }
void VehicleFormViewModel::setMileageUnit(MileageUnit v) { assign(m_draft.mileageUnit, v); }
void VehicleFormViewModel::setFuelType(FuelType v) { assign(m_draft.fuelType, v); }
void VehicleFormViewModel::setPurchaseDate(const QDateTime &v) { assign(m_draft.purchaseDate, v); }
void VehicleFormViewModel::setPurchaseMileage(qint64 v) { assign(m_draft.purchaseMileage, v); }
void VehicleFormViewModel::setPurchasePrice(const Decimal &v) { assign(m_draft.purchasePrice, v); }
void VehicleFormViewModel::setPurchaseCurrency(const QString &v) { assign(m_draft.purchaseCurrency, v); }
void VehicleFormViewModel::setPhotoData(const std::optional<QByteArray> &v) { assign(m_draft.photoData, v); }

} // namespace dulvo
