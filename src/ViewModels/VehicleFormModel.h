#pragma once

// The editable copy of one vehicle's fields while the vehicle form is open.
// Filled from the vehicle being edited, or for a new vehicle from fixed
// starting values and three preferences. It writes to the store only in
// save(), and never saves the context itself: the form does that and reports
// a failure. No widgets here.

#include "Models/Decimal.h"
#include "Models/Enums.h"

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

    QString make() const { return m_make; }
    void setMake(const QString &v);
    QString model() const { return m_model; }
    void setModel(const QString &v);
    QString trim() const { return m_trim; }
    void setTrim(const QString &v);
    qint64 year() const { return m_year; }
    void setYear(qint64 v);
    QString engineCode() const { return m_engineCode; }
    void setEngineCode(const QString &v);
    qint64 engineDisplacementCC() const { return m_engineDisplacementCC; }
    void setEngineDisplacementCC(qint64 v);
    QString vin() const { return m_vin; }
    void setVin(const QString &v);
    QString registrationPlate() const { return m_registrationPlate; }
    void setRegistrationPlate(const QString &v);
    Transmission transmission() const { return m_transmission; }
    void setTransmission(Transmission v);
    QString colour() const { return m_colour; }
    void setColour(const QString &v);
    qint64 mileage() const { return m_mileage; }
    void setMileage(qint64 v);
    MileageUnit mileageUnit() const { return m_mileageUnit; }
    void setMileageUnit(MileageUnit v);
    FuelType fuelType() const { return m_fuelType; }
    void setFuelType(FuelType v);
    QDateTime purchaseDate() const { return m_purchaseDate; }
    void setPurchaseDate(const QDateTime &v);
    qint64 purchaseMileage() const { return m_purchaseMileage; }
    void setPurchaseMileage(qint64 v);
    Decimal purchasePrice() const { return m_purchasePrice; }
    void setPurchasePrice(const Decimal &v);
    QString purchaseCurrency() const { return m_purchaseCurrency; }
    void setPurchaseCurrency(const QString &v);
    std::optional<QByteArray> photoData() const { return m_photoData; }
    void setPhotoData(const std::optional<QByteArray> &v);

    // The vehicle being edited; null for a new one. Fixed at construction.
    Vehicle *editing() const { return m_editing; }

    // Make and model not blank, mileages not negative, and the year from
    // 1900 to two years after the current one.
    bool isValid() const;

    // Writes the fields into a new vehicle, inserted into `context`, or into
    // the edited one (stamping its updatedDate), and returns it. Texts are
    // trimmed; VIN and plate are also upper-cased. Does not save the context;
    // after a failed save the context drops the new vehicle, so calling this
    // again creates it once more.
    Vehicle *save(ModelContext &context) const;

signals:
    // After every assignment to a field, also when the value is unchanged.
    void changed();

private:
    template <class T> void assign(T &field, const T &value);

    QString m_make;
    QString m_model;
    QString m_trim;
    qint64 m_year = 0;
    QString m_engineCode;
    qint64 m_engineDisplacementCC = 0;
    QString m_vin;
    QString m_registrationPlate;
    Transmission m_transmission = Transmission::manual;
    QString m_colour;
    qint64 m_mileage = 0;
    MileageUnit m_mileageUnit = MileageUnit::miles;
    FuelType m_fuelType = FuelType::petrol;
    QDateTime m_purchaseDate;
    qint64 m_purchaseMileage = 0;
    Decimal m_purchasePrice;
    QString m_purchaseCurrency = QStringLiteral("GBP");
    std::optional<QByteArray> m_photoData;
    Vehicle *m_editing = nullptr;
};

} // namespace dulvo
