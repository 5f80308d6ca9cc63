#pragma once

// The vehicle form's draft (Services/Vehicles/VehicleDraft.h) as the form
// edits it: one setter per field, and a change signal after each. The form
// saves the draft through VehicleService. No widgets here.

#include "Models/Decimal.h"
#include "Models/Enums.h"
#include "Services/Vehicles/VehicleDraft.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace dulvo {

class AppSettings;
class CarDatabase;
class ModelContext;
class Vehicle;

class VehicleFormViewModel : public QObject {
    Q_OBJECT
public:
    // `vehicle` null: a new vehicle, whose mileage unit, fuel type and
    // currency come from `settings`. Otherwise every field is copied from the
    // vehicle as stored, untrimmed.
    VehicleFormViewModel(Vehicle *vehicle, const AppSettings &settings,
                         QObject *parent = nullptr);

    // The catalogue the form suggests makes, models and colours from.
    static CarDatabase &carDatabase();

    QString make() const { return m_draft.make; }
    void setMake(const QString &v);
    QString model() const { return m_draft.model; }
    void setModel(const QString &v);
    QString trim() const { return m_draft.trim; }
    void setTrim(const QString &v);
    qint64 year() const { return m_draft.year; }
    void setYear(qint64 v);
    QString engineCode() const { return m_draft.engineCode; }
    void setEngineCode(const QString &v);
    qint64 engineDisplacementCC() const { return m_draft.engineDisplacementCC; }
    void setEngineDisplacementCC(qint64 v);
    QString vin() const { return m_draft.vin; }
    void setVin(const QString &v);
    QString registrationPlate() const { return m_draft.registrationPlate; }
    void setRegistrationPlate(const QString &v);
    Transmission transmission() const { return m_draft.transmission; }
    void setTransmission(Transmission v);
    QString colour() const { return m_draft.colour; }
    void setColour(const QString &v);
    qint64 mileage() const { return m_draft.mileage; }
    void setMileage(qint64 v);
    MileageUnit mileageUnit() const { return m_draft.mileageUnit; }
    void setMileageUnit(MileageUnit v);
    FuelType fuelType() const { return m_draft.fuelType; }
    void setFuelType(FuelType v);
    QDateTime purchaseDate() const { return m_draft.purchaseDate; }
    void setPurchaseDate(const QDateTime &v);
    qint64 purchaseMileage() const { return m_draft.purchaseMileage; }
    void setPurchaseMileage(qint64 v);
    Decimal purchasePrice() const { return m_draft.purchasePrice; }
    void setPurchasePrice(const Decimal &v);
    QString purchaseCurrency() const { return m_draft.purchaseCurrency; }
    void setPurchaseCurrency(const QString &v);
    std::optional<QByteArray> photoData() const { return m_draft.photoData; }
    void setPhotoData(const std::optional<QByteArray> &v);

    // The vehicle being edited; null for a new one. Fixed at construction.
    Vehicle *editing() const { return m_editing; }

    // The fields as typed.
    const VehicleDraft &draft() const { return m_draft; }
    bool isValid() const { return m_draft.isValid(); }

signals:
    // After every assignment to a field, also when the value is unchanged.
    void changed();

private:
    template <class T> void assign(T &field, const T &value);

    VehicleDraft m_draft;
    Vehicle *m_editing = nullptr;
};

} // namespace dulvo
