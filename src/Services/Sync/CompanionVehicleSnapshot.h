#pragma once

// One vehicle as the companion sync carries it: identity and purchase
// fields, the photo, and the snapshots of its eight record collections.

#include "Models/Decimal.h"
#include "Models/Enums.h"
#include "Services/Interchange/RecordSnapshots.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace dulvo {

class Vehicle;

struct DulvoVehicleSnapshot {
    QUuid id;
    QString make;
    QString model;
    QString trim;
    qint64 year = 0;
    QString engineCode;
    qint64 engineDisplacementCC = 0;
    QString vin;
    QString registrationPlate;
    Transmission transmission{};
    QString colour;
    FuelType fuelType{};
    qint64 mileage = 0;
    MileageUnit mileageUnit{};
    QDateTime purchaseDate;
    qint64 purchaseMileage = 0;
    Decimal purchasePrice;
    QString purchaseCurrency;
    std::optional<QByteArray> photoData;
    std::vector<DulvoDiagnosticReadingSnapshot> readings;
    std::vector<DulvoOBDSessionSnapshot> obdSessions;
    std::vector<DulvoFuelEntrySnapshot> fuelEntries;
    std::vector<DulvoMaintenanceSnapshot> maintenance;
    std::vector<DulvoComplianceSnapshot> compliance;
    std::vector<DulvoInventorySnapshot> inventory;
    std::vector<DulvoShoppingListItemSnapshot> shoppingList;
    std::vector<DulvoPlannedMaintenanceSnapshot> plannedMaintenance;

    static DulvoVehicleSnapshot from(const Vehicle &vehicle);
    // The 27 members in declaration order; throws SnapshotError on a value
    // JSON cannot carry.
    json::Value toJson() const;
    // Throws SnapshotError; `path` names the vehicle in the message.
    static DulvoVehicleSnapshot fromJson(const json::Value &v, const QString &path);
    bool operator==(const DulvoVehicleSnapshot &) const = default;
};

} // namespace dulvo
