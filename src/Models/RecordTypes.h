/*
 * Puts typed classes over a generic Record base, which is addressed by small integer indexes:
 * accessors pass a field index down, and the class fixes the C++ type that comes back. Vehicle is
 * the root of the graph. Eight other types hang from it, each carrying a vehicle link that mirrors
 * one of its collections, while InventoryUsage links an InventoryItem to a MaintenanceEvent
 * instead. The enumerations, the accessor lines and the collection counts of a class must
 * therefore change together, and a compile-time check at the end holds each class to the size
 * limits of the base.
 */
#pragma once

// The ten record types of the store. Field order is schema order; each class's
// Field enumeration gives the index of every stored field.

#include "Models/Enums.h"
#include "Models/MaintenanceJobCatalog.h"
#include "Models/RecordBase.h"

namespace dulvo {

// Vehicle names these types in its signatures before they are defined. Pointers and vectors of
// pointers need no more than a declaration, but a static_cast from Record needs the full
// definition, so such casts can be written inline only below the target class.
class MaintenanceEvent;
class FuelEntry;
class InventoryItem;
class InventoryUsage;
class ComplianceRecord;
class DiagnosticReading;
class OBDSession;
class ShoppingListItem;
class PlannedMaintenance;

// Turns a list of base pointers into a list of T pointers, keeping order and length. The cast is
// not checked at run time: each non-null entry must really be a T, or using the result is
// undefined behaviour. T must be fully defined wherever this is instantiated.
template <class T> std::vector<T *> castRecords(const std::vector<Record *> &in)
{
    // The result is a new vector of the same pointers. Adding to it or removing from it leaves the
    // input list as it was, and the records themselves are neither copied nor taken over.
    std::vector<T *> out;
    out.reserve(in.size());
    for (Record *r : in)
        out.push_back(static_cast<T *>(r));
    return out;
}

// The root record, and the one class here with no link field to a parent. It has eight
// collections, one for each type that carries a vehicle link. InventoryUsage is not among them and
// is reached through an inventory item or a maintenance event.
class Vehicle final : public Record {
public:
    static constexpr RecordType kType = RecordType::Vehicle;
    // No enumerator has an explicit value, so F_id is 0, F_make is 1, F_photoData is 20 and
    // kFieldCount comes out as 21. Keep kFieldCount last. A field inserted in the middle shifts
    // the index of each one after it.
    enum Field {
        F_id, F_make, F_model, F_trim, F_year, F_engineCode, F_engineDisplacementCC, F_vin,
        F_registrationPlate, F_transmission, F_colour, F_fuelType, F_mileage, F_mileageUnit,
        F_purchaseDate, F_purchaseMileage, F_purchasePrice, F_purchaseCurrency, F_createdDate,
        F_updatedDate, F_photoData, kFieldCount
    };
    // Collections are numbered apart from fields, again from 0: C_maintenanceEvents is 0,
    // C_plannedMaintenance is 7 and kCollectionCount is 8. A new collection needs its entry before
    // kCollectionCount.
    enum Collection {
        C_maintenanceEvents, C_fuelEntries, C_inventoryItems, C_complianceRecords,
        C_diagnosticReadings, C_obdSessions, C_shoppingListItems, C_plannedMaintenance,
        kCollectionCount
    };

    Vehicle();
    // Hands only the type and the tag to the base and sets no field itself. The tag type keeps
    // this path distinct from the default constructor, and explicit stops a bare tag from turning
    // into a Vehicle by implicit conversion.
    explicit Vehicle(FromStore tag) : Record(kType, tag) {}
    // createdDate, updatedDate and photoData are not parameters; a caller with its own values for
    // them uses the setters. Many neighbouring parameters share a type, such as make, model and
    // trim, so the compiler will not notice swapped arguments.
    Vehicle(const QString &make, const QString &model, const QString &trim, qint64 year,
            const QString &engineCode, qint64 engineDisplacementCC, const QString &vin,
            const QString &registrationPlate, Transmission transmission, const QString &colour,
            FuelType fuelType, qint64 mileage, MileageUnit mileageUnit,
            const QDateTime &purchaseDate, qint64 purchaseMileage, const Decimal &purchasePrice,
            const QString &purchaseCurrency);

    // Each accessor line ties a value type, a getter name, a setter name and a field index
    // together. The index must be the one of the same field in this class's enumeration: a wrong
    // one still compiles, but addresses another field. F_id has no line of its own here.
    DULVO_FIELD(QString, make, setMake, F_make)
    DULVO_FIELD(QString, model, setModel, F_model)
    DULVO_FIELD(QString, trim, setTrim, F_trim)
    DULVO_FIELD(qint64, year, setYear, F_year)
    DULVO_FIELD(QString, engineCode, setEngineCode, F_engineCode)
    DULVO_FIELD(qint64, engineDisplacementCC, setEngineDisplacementCC, F_engineDisplacementCC)
    DULVO_FIELD(QString, vin, setVin, F_vin)
    DULVO_FIELD(QString, registrationPlate, setRegistrationPlate, F_registrationPlate)
    DULVO_FIELD(Transmission, transmission, setTransmission, F_transmission)
    DULVO_FIELD(QString, colour, setColour, F_colour)
    DULVO_FIELD(FuelType, fuelType, setFuelType, F_fuelType)
    DULVO_FIELD(qint64, mileage, setMileage, F_mileage)
    DULVO_FIELD(MileageUnit, mileageUnit, setMileageUnit, F_mileageUnit)
    DULVO_FIELD(QDateTime, purchaseDate, setPurchaseDate, F_purchaseDate)
    DULVO_FIELD(qint64, purchaseMileage, setPurchaseMileage, F_purchaseMileage)
    DULVO_FIELD(Decimal, purchasePrice, setPurchasePrice, F_purchasePrice)
    DULVO_FIELD(QString, purchaseCurrency, setPurchaseCurrency, F_purchaseCurrency)
    DULVO_FIELD(QDateTime, createdDate, setCreatedDate, F_createdDate)
    DULVO_FIELD(QDateTime, updatedDate, setUpdatedDate, F_updatedDate)
    DULVO_FIELD(std::optional<QByteArray>, photoData, setPhotoData, F_photoData)

    std::vector<MaintenanceEvent *> maintenanceEvents() const;
    // The accessors in this group return vectors by value, so a caller holds a list of its own
    // while the pointers in it still refer to the shared records.
    std::vector<FuelEntry *> fuelEntries() const;
    std::vector<InventoryItem *> inventoryItems() const;
    std::vector<ComplianceRecord *> complianceRecords() const;
    std::vector<DiagnosticReading *> diagnosticReadings() const;
    std::vector<OBDSession *> obdSessions() const;
    std::vector<ShoppingListItem *> shoppingListItems() const;
    std::vector<PlannedMaintenance *> plannedMaintenance() const;

    // Appending sets the child's vehicle link (and the other way round).
    void appendMaintenanceEvent(MaintenanceEvent *e);
    void appendFuelEntry(FuelEntry *e);
    void appendInventoryItem(InventoryItem *e);
    void appendComplianceRecord(ComplianceRecord *e);
    void appendDiagnosticReading(DiagnosticReading *e);
    void appendOBDSession(OBDSession *e);
    void appendShoppingListItem(ShoppingListItem *e);
    void appendPlannedMaintenance(PlannedMaintenance *e);

    // "1.6 L", "999 cc" or empty; the decimal point is always '.'.
    QString displacementLabel() const;
    // Links the reading here; appends it unless a reading with its id is listed.
    void attachDiagnosticReading(DiagnosticReading *reading);
};

// Sits in the middle of the graph: it links up to a Vehicle through F_vehicle and has a collection
// of InventoryUsage records below it.
class MaintenanceEvent final : public Record {
public:
    static constexpr RecordType kType = RecordType::MaintenanceEvent;
    // The same names have other values in other classes: F_vehicle is 17 here but 13 in FuelEntry,
    // and F_mileage is 2 here but 12 in Vehicle. An index is meaningful only together with the
    // class it came from.
    enum Field {
        F_id, F_date, F_mileage, F_category, F_eventDescription, F_laborHours, F_cost,
        F_currency, F_performedBy, F_workshopName, F_garageID, F_notes, F_receiptData, F_jobs,
        F_statusRawValue, F_createdDate, F_updatedDate, F_vehicle, kFieldCount
    };
    enum Collection { C_usages, kCollectionCount };

    MaintenanceEvent();
    explicit MaintenanceEvent(FromStore tag) : Record(kType, tag) {}
    // Covers only the core values. Labour hours, workshop, garage id, notes, receipt, jobs, raw
    // status and the vehicle link are left to the setters. The description parameter corresponds
    // to the eventDescription field.
    MaintenanceEvent(const QDateTime &date, qint64 mileage, MaintenanceCategory category,
                     const QString &description, const Decimal &cost, const QString &currency,
                     PerformedBy performedBy);

    // Optional types mark the fields that can be absent as distinct from empty: garageID,
    // receiptData and statusRawValue. The plain QString fields have no such optional wrapper, so
    // callers get a string in each case.
    DULVO_FIELD(QDateTime, date, setDate, F_date)
    DULVO_FIELD(qint64, mileage, setMileage, F_mileage)
    DULVO_FIELD(MaintenanceCategory, category, setCategory, F_category)
    DULVO_FIELD(QString, eventDescription, setEventDescription, F_eventDescription)
    DULVO_FIELD(double, laborHours, setLaborHours, F_laborHours)
    DULVO_FIELD(Decimal, cost, setCost, F_cost)
    DULVO_FIELD(QString, currency, setCurrency, F_currency)
    DULVO_FIELD(PerformedBy, performedBy, setPerformedBy, F_performedBy)
    DULVO_FIELD(QString, workshopName, setWorkshopName, F_workshopName)
    DULVO_FIELD(std::optional<QUuid>, garageID, setGarageID, F_garageID)
    DULVO_FIELD(QString, notes, setNotes, F_notes)
    DULVO_FIELD(std::optional<QByteArray>, receiptData, setReceiptData, F_receiptData)
    bool hasReceipt() const { return hasBlob(F_receiptData); }
    // The job list and the raw status are stored as text. Typed or combined views of the event
    // come from the const methods at the end of the class, which have no setters of their own.
    DULVO_FIELD(QStringList, jobs, setJobs, F_jobs)
    DULVO_FIELD(std::optional<QString>, statusRawValue, setStatusRawValue, F_statusRawValue)
    DULVO_FIELD(QDateTime, createdDate, setCreatedDate, F_createdDate)
    DULVO_FIELD(QDateTime, updatedDate, setUpdatedDate, F_updatedDate)

    Vehicle *vehicle() const { return static_cast<Vehicle *>(linkTarget(F_vehicle)); }
    // The link is a field like the others, addressed by index, but goes through setLink and
    // linkTarget instead of an accessor line. The cast in vehicle() is unchecked, so the target of
    // F_vehicle must be a Vehicle; a null target stays null.
    void setVehicle(Vehicle *v) { setLink(F_vehicle, v); }
    std::vector<InventoryUsage *> usages() const;
    // A usage has separate link fields for its event and its inventory item. This call concerns
    // the event side, and the item side is linked through the item or through setItem().
    void appendUsage(InventoryUsage *u);

    // Returns an enumeration, whereas the stored value is optional text in statusRawValue. There
    // is no setter taking the enumeration, so code that changes the status has to write the raw
    // text.
    MaintenanceEventStatus status() const;
    QStringList effectiveJobs() const;
    // Returns a list, so one event can count under several categories, while the stored category
    // field holds exactly one.
    std::vector<MaintenanceCategory> derivedCategories() const;
    HealthJobTags healthTags() const;
};

// A leaf of the graph: its one link goes up to the vehicle, and nothing hangs below it.
class FuelEntry final : public Record {
public:
    static constexpr RecordType kType = RecordType::FuelEntry;
    enum Field {
        F_id, F_date, F_mileage, F_liters, F_cost, F_currency, F_fuelGrade, F_station,
        F_isFullTank, F_receiptData, F_mileageEstimated, F_createdDate, F_updatedDate, F_vehicle,
        kFieldCount
    };
    // Stands in for the collection enumeration that this class lacks. It must still exist under
    // this name, because the mask check at the end of the header reads T::kCollectionCount for
    // each record type.
    static constexpr int kCollectionCount = 0; // owns no records

    FuelEntry();
    explicit FuelEntry(FromStore tag) : Record(kType, tag) {}
    // Fuel grade, station, receipt, the mileageEstimated flag and the vehicle link are not
    // parameters. An entry whose mileage is an estimate needs setMileageEstimated() after
    // construction.
    FuelEntry(const QDateTime &date, qint64 mileage, double liters, const Decimal &cost,
              const QString &currency, bool isFullTank);

    DULVO_FIELD(QDateTime, date, setDate, F_date)
    DULVO_FIELD(qint64, mileage, setMileage, F_mileage)
    DULVO_FIELD(double, liters, setLiters, F_liters)
    DULVO_FIELD(Decimal, cost, setCost, F_cost)
    DULVO_FIELD(QString, currency, setCurrency, F_currency)
    DULVO_FIELD(QString, fuelGrade, setFuelGrade, F_fuelGrade)
    DULVO_FIELD(QString, station, setStation, F_station)
    DULVO_FIELD(bool, isFullTank, setIsFullTank, F_isFullTank)
    DULVO_FIELD(std::optional<QByteArray>, receiptData, setReceiptData, F_receiptData)
    DULVO_FIELD(bool, mileageEstimated, setMileageEstimated, F_mileageEstimated)
    DULVO_FIELD(QDateTime, createdDate, setCreatedDate, F_createdDate)
    DULVO_FIELD(QDateTime, updatedDate, setUpdatedDate, F_updatedDate)

    Vehicle *vehicle() const { return static_cast<Vehicle *>(linkTarget(F_vehicle)); }
    void setVehicle(Vehicle *v) { setLink(F_vehicle, v); }
};

// Links up to a vehicle and has its own collection of usages, so an InventoryUsage can be listed
// both here and under a maintenance event.
class InventoryItem final : public Record {
public:
    static constexpr RecordType kType = RecordType::InventoryItem;
    enum Field {
        F_id, F_name, F_brand, F_partNumber, F_category, F_quantity, F_unit, F_unitPrice,
        F_currency, F_purchaseDate, F_supplier, F_notes, F_lowStockThreshold, F_packSize,
        F_createdDate, F_updatedDate, F_vehicle, kFieldCount
    };
    // C_usages is 0 here and also 0 in MaintenanceEvent, yet the two name different collections,
    // since each is looked up on its own record.
    enum Collection { C_usages, kCollectionCount };

    InventoryItem();
    explicit InventoryItem(FromStore tag) : Record(kType, tag) {}
    // Takes a value for each stored field except the id, the created and updated dates and the
    // vehicle link. The last two arguments are both doubles, with the threshold first and the pack
    // size second, so swapping them compiles without complaint.
    InventoryItem(const QString &name, const QString &brand, const QString &partNumber,
                  InventoryCategory category, double quantity, InventoryUnit unit,
                  const Decimal &unitPrice, const QString &currency, const QDateTime &purchaseDate,
                  const QString &supplier, const QString &notes, double lowStockThreshold,
                  double packSize);

    // Amounts are doubles while the price is a Decimal, and the currency is a separate string.
    // Changing the price does not touch the currency, so set both when the two change together.
    DULVO_FIELD(QString, name, setName, F_name)
    DULVO_FIELD(QString, brand, setBrand, F_brand)
    DULVO_FIELD(QString, partNumber, setPartNumber, F_partNumber)
    DULVO_FIELD(InventoryCategory, category, setCategory, F_category)
    DULVO_FIELD(double, quantity, setQuantity, F_quantity)
    DULVO_FIELD(InventoryUnit, unit, setUnit, F_unit)
    DULVO_FIELD(Decimal, unitPrice, setUnitPrice, F_unitPrice)
    DULVO_FIELD(QString, currency, setCurrency, F_currency)
    DULVO_FIELD(QDateTime, purchaseDate, setPurchaseDate, F_purchaseDate)
    DULVO_FIELD(QString, supplier, setSupplier, F_supplier)
    DULVO_FIELD(QString, notes, setNotes, F_notes)
    DULVO_FIELD(double, lowStockThreshold, setLowStockThreshold, F_lowStockThreshold)
    DULVO_FIELD(double, packSize, setPackSize, F_packSize)
    DULVO_FIELD(QDateTime, createdDate, setCreatedDate, F_createdDate)
    DULVO_FIELD(QDateTime, updatedDate, setUpdatedDate, F_updatedDate)

    Vehicle *vehicle() const { return static_cast<Vehicle *>(linkTarget(F_vehicle)); }
    void setVehicle(Vehicle *v) { setLink(F_vehicle, v); }
    std::vector<InventoryUsage *> usages() const;
    void appendUsage(InventoryUsage *u);

    bool isLowStock() const;
};

// Joins two parents: the inventory item that was used and the maintenance event it was used for.
// It has no vehicle link, so code that needs the vehicle goes through item() or
// maintenanceEvent(). Its inline casts need both parent classes complete, which is why it is
// defined after them.
class InventoryUsage final : public Record {
public:
    static constexpr RecordType kType = RecordType::InventoryUsage;
    // The two links take indexes 5 and 6, after the plain fields, which gives a count of 7, the
    // smallest of the record types.
    enum Field { F_id, F_date, F_quantityUsed, F_mileage, F_note, F_item, F_maintenanceEvent, kFieldCount };
    static constexpr int kCollectionCount = 0; // owns no records

    InventoryUsage();
    explicit InventoryUsage(FromStore tag) : Record(kType, tag) {}
    // Neither parent is a parameter, so a usage built this way still has to be linked on both
    // sides, for example with setItem() and setMaintenanceEvent().
    InventoryUsage(const QDateTime &date, double quantityUsed, qint64 mileage, const QString &note);

    DULVO_FIELD(QDateTime, date, setDate, F_date)
    DULVO_FIELD(double, quantityUsed, setQuantityUsed, F_quantityUsed)
    DULVO_FIELD(qint64, mileage, setMileage, F_mileage)
    DULVO_FIELD(QString, note, setNote, F_note)

    InventoryItem *item() const { return static_cast<InventoryItem *>(linkTarget(F_item)); }
    // Addresses F_item alone. The link to the maintenance event has its own index and needs its
    // own call.
    void setItem(InventoryItem *i) { setLink(F_item, i); }
    MaintenanceEvent *maintenanceEvent() const
    {
        return static_cast<MaintenanceEvent *>(linkTarget(F_maintenanceEvent));
    }
    void setMaintenanceEvent(MaintenanceEvent *e) { setLink(F_maintenanceEvent, e); }
};

// Keeps one cost for the record and, apart from it, optional settings for paying in instalments.
// The methods at the end derive dates, status and amounts from the record rather than exposing
// further stored fields.
class ComplianceRecord final : public Record {
public:
    static constexpr RecordType kType = RecordType::ComplianceRecord;
    enum Field {
        F_id, F_type, F_provider, F_policyNumber, F_cost, F_currency, F_startDate, F_expiryDate,
        F_reminderDays, F_notes, F_documentData, F_paymentSchedule, F_installmentDayOfMonth,
        F_paymentReminderDays, F_createdDate, F_updatedDate, F_vehicle, kFieldCount
    };
    static constexpr int kCollectionCount = 0; // owns no records

    ComplianceRecord();
    explicit ComplianceRecord(FromStore tag) : Record(kType, tag) {}
    // Start and expiry are neighbouring parameters of one type, start first. The document and the
    // three payment settings are not parameters and are set afterwards.
    ComplianceRecord(ComplianceType type, const QString &provider, const QString &policyNumber,
                     const Decimal &cost, const QString &currency, const QDateTime &startDate,
                     const QDateTime &expiryDate, qint64 reminderDays, const QString &notes);

    // paymentSchedule, installmentDayOfMonth and paymentReminderDays are optional independently of
    // each other, so one may be set while another is absent. Check each before reading its value.
    // By contrast, reminderDays is a plain integer and has no separate unset state.
    DULVO_FIELD(ComplianceType, type, setType, F_type)
    DULVO_FIELD(QString, provider, setProvider, F_provider)
    DULVO_FIELD(QString, policyNumber, setPolicyNumber, F_policyNumber)
    DULVO_FIELD(Decimal, cost, setCost, F_cost)
    DULVO_FIELD(QString, currency, setCurrency, F_currency)
    DULVO_FIELD(QDateTime, startDate, setStartDate, F_startDate)
    DULVO_FIELD(QDateTime, expiryDate, setExpiryDate, F_expiryDate)
    DULVO_FIELD(qint64, reminderDays, setReminderDays, F_reminderDays)
    DULVO_FIELD(QString, notes, setNotes, F_notes)
    DULVO_FIELD(std::optional<QByteArray>, documentData, setDocumentData, F_documentData)
    DULVO_FIELD(std::optional<PaymentSchedule>, paymentSchedule, setPaymentSchedule, F_paymentSchedule)
    DULVO_FIELD(std::optional<qint64>, installmentDayOfMonth, setInstallmentDayOfMonth, F_installmentDayOfMonth)
    DULVO_FIELD(std::optional<qint64>, paymentReminderDays, setPaymentReminderDays, F_paymentReminderDays)
    DULVO_FIELD(QDateTime, createdDate, setCreatedDate, F_createdDate)
    DULVO_FIELD(QDateTime, updatedDate, setUpdatedDate, F_updatedDate)

    Vehicle *vehicle() const { return static_cast<Vehicle *>(linkTarget(F_vehicle)); }
    void setVehicle(Vehicle *v) { setLink(F_vehicle, v); }

    // The result is a signed integer, so the type has room for values below zero.
    qint64 daysUntilExpiry() const;
    ComplianceStatus status() const;
    // Returns a plain Decimal even though the payment schedule may be absent, and carries no
    // currency; that has to be read from the currency field.
    Decimal installmentAmount() const;
    // May return no date at all, so callers must test the optional before using it.
    std::optional<QDateTime> nextPaymentDate() const;
};

// Can hold a numeric value, a condition, both or neither, since the two are separate optionals.
// Status is not optional, so a reading has one in each of these cases.
class DiagnosticReading final : public Record {
public:
    static constexpr RecordType kType = RecordType::DiagnosticReading;
    enum Field {
        F_id, F_sessionID, F_date, F_mileage, F_kind, F_component, F_value, F_unit, F_condition,
        F_status, F_bulbType, F_ambientTemperatureC, F_notes, F_createdDate, F_updatedDate,
        F_vehicle, kFieldCount
    };
    static constexpr int kCollectionCount = 0; // owns no records

    DiagnosticReading();
    explicit DiagnosticReading(FromStore tag) : Record(kType, tag) {}
    // sessionID comes last here although its field index is 1: parameter order does not follow
    // schema order, so do not derive one from the other. The dates and the vehicle link are left
    // out.
    DiagnosticReading(const QDateTime &date, qint64 mileage, DiagnosticReadingKind kind,
                      DiagnosticComponent component, std::optional<double> value,
                      DiagnosticUnit unit, std::optional<DiagnosticCondition> condition,
                      DiagnosticStatus status, const QString &bulbType,
                      std::optional<double> ambientTemperatureC, const QString &notes,
                      std::optional<QUuid> sessionID);

    // sessionID is a plain optional id and not a link: it is read and written as a value, and this
    // class has no method that turns it into a record pointer.
    DULVO_FIELD(std::optional<QUuid>, sessionID, setSessionID, F_sessionID)
    DULVO_FIELD(QDateTime, date, setDate, F_date)
    DULVO_FIELD(qint64, mileage, setMileage, F_mileage)
    DULVO_FIELD(DiagnosticReadingKind, kind, setKind, F_kind)
    DULVO_FIELD(DiagnosticComponent, component, setComponent, F_component)
    DULVO_FIELD(std::optional<double>, value, setValue, F_value)
    DULVO_FIELD(DiagnosticUnit, unit, setUnit, F_unit)
    DULVO_FIELD(std::optional<DiagnosticCondition>, condition, setCondition, F_condition)
    DULVO_FIELD(DiagnosticStatus, status, setStatus, F_status)
    DULVO_FIELD(QString, bulbType, setBulbType, F_bulbType)
    DULVO_FIELD(std::optional<double>, ambientTemperatureC, setAmbientTemperatureC, F_ambientTemperatureC)
    DULVO_FIELD(QString, notes, setNotes, F_notes)
    DULVO_FIELD(QDateTime, createdDate, setCreatedDate, F_createdDate)
    DULVO_FIELD(QDateTime, updatedDate, setUpdatedDate, F_updatedDate)

    Vehicle *vehicle() const { return static_cast<Vehicle *>(linkTarget(F_vehicle)); }
    void setVehicle(Vehicle *v) { setLink(F_vehicle, v); }

    QString displayValue() const;
    QString displayContext() const;
};

// Has the most fields of the record types, with F_vehicle at 23 and a count of 24. The field limit
// of the base must therefore be at least 24 for this header to compile.
class OBDSession final : public Record {
public:
    static constexpr RecordType kType = RecordType::OBDSession;
    enum Field {
        F_id, F_date, F_mileage, F_adapter, F_connection, F_endpoint, F_vin,
        F_controlModuleVoltage, F_rpm, F_coolantTemperatureC, F_intakeTemperatureC,
        F_vehicleSpeedKPH, F_engineLoadPercent, F_throttlePositionPercent,
        F_barometricPressureKPA, F_gpsSpeedKPH, F_triggerLabel, F_vinMatchStatus, F_dtcCodes,
        F_rawLog, F_notes, F_createdDate, F_updatedDate, F_vehicle, kFieldCount
    };
    static constexpr int kCollectionCount = 0; // owns no records

    OBDSession();
    explicit OBDSession(FromStore tag) : Record(kType, tag) {}
    // Takes only the circumstances of the session. The VIN, the measurements, the trouble codes,
    // the log and the notes start outside this constructor's arguments and are filled in through
    // setters.
    OBDSession(const QDateTime &date, qint64 mileage, OBDAdapterType adapter,
               OBDConnectionType connection, const QString &endpoint);

    // The measurements from controlModuleVoltage to gpsSpeedKPH are optional doubles, which keeps
    // a missing value apart from a real zero: an rpm of 0 is a reading, an empty optional is none.
    // Test before reading.
    DULVO_FIELD(QDateTime, date, setDate, F_date)
    DULVO_FIELD(qint64, mileage, setMileage, F_mileage)
    DULVO_FIELD(OBDAdapterType, adapter, setAdapter, F_adapter)
    DULVO_FIELD(OBDConnectionType, connection, setConnection, F_connection)
    DULVO_FIELD(QString, endpoint, setEndpoint, F_endpoint)
    DULVO_FIELD(QString, vin, setVin, F_vin)
    DULVO_FIELD(std::optional<double>, controlModuleVoltage, setControlModuleVoltage, F_controlModuleVoltage)
    DULVO_FIELD(std::optional<double>, rpm, setRpm, F_rpm)
    DULVO_FIELD(std::optional<double>, coolantTemperatureC, setCoolantTemperatureC, F_coolantTemperatureC)
    DULVO_FIELD(std::optional<double>, intakeTemperatureC, setIntakeTemperatureC, F_intakeTemperatureC)
    DULVO_FIELD(std::optional<double>, vehicleSpeedKPH, setVehicleSpeedKPH, F_vehicleSpeedKPH)
    DULVO_FIELD(std::optional<double>, engineLoadPercent, setEngineLoadPercent, F_engineLoadPercent)
    DULVO_FIELD(std::optional<double>, throttlePositionPercent, setThrottlePositionPercent, F_throttlePositionPercent)
    DULVO_FIELD(std::optional<double>, barometricPressureKPA, setBarometricPressureKPA, F_barometricPressureKPA)
    DULVO_FIELD(std::optional<double>, gpsSpeedKPH, setGpsSpeedKPH, F_gpsSpeedKPH)
    DULVO_FIELD(QString, triggerLabel, setTriggerLabel, F_triggerLabel)
    DULVO_FIELD(QString, vinMatchStatus, setVinMatchStatus, F_vinMatchStatus)
    DULVO_FIELD(QStringList, dtcCodes, setDtcCodes, F_dtcCodes)
    DULVO_FIELD(QString, rawLog, setRawLog, F_rawLog)
    DULVO_FIELD(QString, notes, setNotes, F_notes)
    DULVO_FIELD(QDateTime, createdDate, setCreatedDate, F_createdDate)
    DULVO_FIELD(QDateTime, updatedDate, setUpdatedDate, F_updatedDate)

    Vehicle *vehicle() const { return static_cast<Vehicle *>(linkTarget(F_vehicle)); }
    void setVehicle(Vehicle *v) { setLink(F_vehicle, v); }

    QString displayTitle() const;
};

// Refers to an inventory item by id only, unlike InventoryUsage, which holds a link to the record.
class ShoppingListItem final : public Record {
public:
    static constexpr RecordType kType = RecordType::ShoppingListItem;
    enum Field {
        F_id, F_name, F_brand, F_partNumber, F_category, F_quantity, F_unit,
        F_estimatedUnitPrice, F_currency, F_supplier, F_notes, F_priority,
        F_linkedInventoryItemID, F_isPurchased, F_purchasedDate, F_createdDate, F_updatedDate,
        F_vehicle, kFieldCount
    };
    static constexpr int kCollectionCount = 0; // owns no records

    ShoppingListItem();
    explicit ShoppingListItem(FromStore tag) : Record(kType, tag) {}
    // The purchase flag and purchase date are not parameters; they belong to a later step and have
    // their own setters.
    ShoppingListItem(const QString &name, const QString &brand, const QString &partNumber,
                     InventoryCategory category, double quantity, InventoryUnit unit,
                     const Decimal &estimatedUnitPrice, const QString &currency,
                     const QString &supplier, const QString &notes, ShoppingPriority priority,
                     std::optional<QUuid> linkedInventoryItemID);

    // isPurchased and purchasedDate are separate fields at indexes 13 and 14. Code that marks an
    // item as bought, or undoes that, should set the two together so that they do not contradict
    // each other.
    DULVO_FIELD(QString, name, setName, F_name)
    DULVO_FIELD(QString, brand, setBrand, F_brand)
    DULVO_FIELD(QString, partNumber, setPartNumber, F_partNumber)
    DULVO_FIELD(InventoryCategory, category, setCategory, F_category)
    DULVO_FIELD(double, quantity, setQuantity, F_quantity)
    DULVO_FIELD(InventoryUnit, unit, setUnit, F_unit)
    DULVO_FIELD(Decimal, estimatedUnitPrice, setEstimatedUnitPrice, F_estimatedUnitPrice)
    DULVO_FIELD(QString, currency, setCurrency, F_currency)
    DULVO_FIELD(QString, supplier, setSupplier, F_supplier)
    DULVO_FIELD(QString, notes, setNotes, F_notes)
    DULVO_FIELD(ShoppingPriority, priority, setPriority, F_priority)
    DULVO_FIELD(std::optional<QUuid>, linkedInventoryItemID, setLinkedInventoryItemID, F_linkedInventoryItemID)
    DULVO_FIELD(bool, isPurchased, setIsPurchased, F_isPurchased)
    DULVO_FIELD(std::optional<QDateTime>, purchasedDate, setPurchasedDate, F_purchasedDate)
    DULVO_FIELD(QDateTime, createdDate, setCreatedDate, F_createdDate)
    DULVO_FIELD(QDateTime, updatedDate, setUpdatedDate, F_updatedDate)

    Vehicle *vehicle() const { return static_cast<Vehicle *>(linkTarget(F_vehicle)); }
    void setVehicle(Vehicle *v) { setLink(F_vehicle, v); }

    // The amount comes back without a currency, so totals of several items can be added up only
    // where their currency fields agree.
    Decimal estimatedTotal() const;
};

// Describes work that is still to be done, or was done, and can point to a maintenance event by
// id. Its priority uses the same enumeration as the shopping list.
class PlannedMaintenance final : public Record {
public:
    static constexpr RecordType kType = RecordType::PlannedMaintenance;
    enum Field {
        F_id, F_title, F_category, F_priority, F_dueDate, F_dueMileage, F_estimatedCost,
        F_currency, F_performedBy, F_workshopName, F_notes, F_jobs, F_isDone, F_doneDate,
        F_linkedMaintenanceEventID, F_createdDate, F_updatedDate, F_vehicle, kFieldCount
    };
    static constexpr int kCollectionCount = 0; // owns no records

    PlannedMaintenance();
    explicit PlannedMaintenance(FromStore tag) : Record(kType, tag) {}
    // The due date may be left out by passing an empty optional, but a due mileage must be given,
    // since its type has no unset state. The done flag, done date and linked event id are not
    // parameters.
    PlannedMaintenance(const QString &title, MaintenanceCategory category,
                       ShoppingPriority priority, std::optional<QDateTime> dueDate,
                       qint64 dueMileage, const Decimal &estimatedCost, const QString &currency,
                       PerformedBy performedBy, const QString &workshopName,
                       const QString &notes, const QStringList &jobs);

    // isDone, doneDate and linkedMaintenanceEventID are three separate fields, so completing a
    // plan means setting each that applies. The linked id is a plain value, with no method here
    // that resolves it to an event.
    DULVO_FIELD(QString, title, setTitle, F_title)
    DULVO_FIELD(MaintenanceCategory, category, setCategory, F_category)
    DULVO_FIELD(ShoppingPriority, priority, setPriority, F_priority)
    DULVO_FIELD(std::optional<QDateTime>, dueDate, setDueDate, F_dueDate)
    DULVO_FIELD(qint64, dueMileage, setDueMileage, F_dueMileage)
    DULVO_FIELD(Decimal, estimatedCost, setEstimatedCost, F_estimatedCost)
    DULVO_FIELD(QString, currency, setCurrency, F_currency)
    DULVO_FIELD(PerformedBy, performedBy, setPerformedBy, F_performedBy)
    DULVO_FIELD(QString, workshopName, setWorkshopName, F_workshopName)
    DULVO_FIELD(QString, notes, setNotes, F_notes)
    DULVO_FIELD(QStringList, jobs, setJobs, F_jobs)
    DULVO_FIELD(bool, isDone, setIsDone, F_isDone)
    DULVO_FIELD(std::optional<QDateTime>, doneDate, setDoneDate, F_doneDate)
    DULVO_FIELD(std::optional<QUuid>, linkedMaintenanceEventID, setLinkedMaintenanceEventID, F_linkedMaintenanceEventID)
    DULVO_FIELD(QDateTime, createdDate, setCreatedDate, F_createdDate)
    DULVO_FIELD(QDateTime, updatedDate, setUpdatedDate, F_updatedDate)

    Vehicle *vehicle() const { return static_cast<Vehicle *>(linkTarget(F_vehicle)); }
    void setVehicle(Vehicle *v) { setLink(F_vehicle, v); }

    bool isOverdueByDate() const;
    // Takes the current mileage from the caller, who must pass it in the same unit as dueMileage,
    // because this record stores no mileage unit of its own.
    bool isOverdueByMileage(qint64 currentMileage) const;
};

// Every type fits the per-record masks of its fields and collections.
template <class T> constexpr bool fitsRecordMasks()
{
    // Being inside a template, these checks run only when the function is instantiated for a type.
    // kFieldCount is a count, not an index, so equality with the limit still fits: with n bits,
    // the highest index used is n - 1.
    static_assert(T::kFieldCount <= kMaxFields, "more fields than a FieldMask has bits");
    static_assert(T::kCollectionCount <= kMaxCollections, "more collections than a CollectionMask has bits");
    // Reached only if both checks hold; the value exists so that a call can stand as a condition
    // in the static_assert below.
    return true;
}
// Naming each type here is what instantiates its checks. A new record class must be added to this
// list, otherwise it could exceed the masks without a compile error from this header.
static_assert(fitsRecordMasks<Vehicle>() && fitsRecordMasks<MaintenanceEvent>() && fitsRecordMasks<FuelEntry>()
              && fitsRecordMasks<InventoryItem>() && fitsRecordMasks<InventoryUsage>()
              && fitsRecordMasks<ComplianceRecord>() && fitsRecordMasks<DiagnosticReading>()
              && fitsRecordMasks<OBDSession>() && fitsRecordMasks<ShoppingListItem>()
              && fitsRecordMasks<PlannedMaintenance>());

} // namespace dulvo
