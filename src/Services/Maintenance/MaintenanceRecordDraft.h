#pragma once

// What the maintenance editor holds while it is open: every value of the
// record being added or changed, the jobs, the staged parts and the stored
// usages the user removed. It is plain data with the editor's rules
// (validity, stock check, status change, parts total); nothing in the store
// changes until MaintenanceRecordService applies it.

#include "Models/Decimal.h"
#include "Models/Enums.h"
#include "Services/Common/DraftProblem.h"
#include "Services/Garages/Garage.h"
#include "Services/Inventory/StagedUsage.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <optional>
#include <vector>

namespace dulvo {

class InventoryItem;
class InventoryUsage;
class MaintenanceEvent;
class ModelContext;
class Vehicle;

struct MaintenanceRecordDraft {
    QDateTime date;
    qint64 mileage = 0;
    QString description;
    double laborHours = 0;
    Decimal cost;
    QString currency = QStringLiteral("GBP");
    PerformedBy performedBy = PerformedBy::diy;
    QString workshopName;
    QString notes;
    std::optional<QByteArray> receiptData;
    MaintenanceEventStatus status = MaintenanceEventStatus::completed;
    QStringList selectedJobs;
    std::optional<QUuid> garageID;
    std::vector<StagedUsage> stagedUsages;         // display order, also the order saved
    std::vector<InventoryUsage *> removedExisting; // stored usages whose rows were removed

    // A new record: now, the vehicle's mileage, `currency`, DIY, completed.
    static MaintenanceRecordDraft forNewRecord(const Vehicle &vehicle, const QString &currency);
    // The stored record's values; one staged row per usage that still has its
    // item, counted as taken from stock unless the record is an appointment.
    static MaintenanceRecordDraft forRecord(const MaintenanceEvent &event);

    // A switch to an appointment makes the garage the performer; a switch
    // back changes nothing else.
    void setStatus(MaintenanceEventStatus newStatus);
    bool isAppointment() const { return status == MaintenanceEventStatus::appointment; }
    // The garage row, the workshop field and the quick-contact row show.
    bool showsGarageBlock() const { return performedBy == PerformedBy::garage || isAppointment(); }

    // Appends the jobs not selected yet, in the given order, each once.
    void appendJobs(const QStringList &jobs);
    // Removes every entry equal to `job`.
    void removeJob(const QString &job);

    // Stages a part picked from the inventory: 1, or the whole stock when
    // that is less.
    void attach(InventoryItem *item);
    // Unstages a row; a stored usage goes to removedExisting.
    void remove(const QUuid &rowId);
    StagedUsage *row(const QUuid &rowId);

    // Sum of the staged rows' values as they read (StagedUsage::
    // shownSubtotal), per currency of the items: the rows add up to it.
    CurrencySum partsTotal() const;
    // The parts total is above 0 and all in the record's currency, so it can
    // go into the cost.
    bool canAddPartsTotalToCost() const;
    // Adds the parts total to the cost (once per call) when it can.
    void addPartsTotalToCost();

    // Every staged row of a completed record lies above zero and within
    // what its item can give; always true for an appointment.
    bool inventorySelectionCanBeSaved() const;
    // How the editor and its rules name a staged row's quantity: "Quantity
    // of Brake pads".
    static QString quantityLabel(const StagedUsage &row);
    // Something was entered (a job, a description that is not only spaces
    // and tabs, a cost above 0, or a part), the mileage, cost and labor
    // hours are not below zero, every staged quantity is above zero and
    // within the bound of a quantity (an appointment's planned parts too),
    // the stock check passes, and the texts the record keeps are within
    // their bounds: the first of these the draft breaks.
    std::optional<DraftProblem> problem() const;
    // No problem.
    bool isValid() const { return !problem(); }
    // The part of that rule a record without parts must meet: the editor
    // refuses (and an import leaves out) a record with none of these.
    static bool hasEntry(const QStringList &jobs, QStringView description, const Decimal &cost);

    // The vehicle's items with stock above 0 that are not staged, by name
    // (case-insensitive, in the user's locale; equal names keep their order).
    std::vector<InventoryItem *> availableItems(const Vehicle &vehicle) const;

    // The garage menu: link a garage (its stored name fills the workshop
    // field), or none (the workshop name stays).
    void linkGarage(const Garage &garage);
    void unlinkGarage() { garageID.reset(); }
    // The linked garage when it is still in `garages`.
    std::optional<Garage> selectedGarage(const QList<Garage> &garages) const;

    // Field by field (an editor sheet tells its changes by it).
    friend bool operator==(const MaintenanceRecordDraft &, const MaintenanceRecordDraft &) = default;
};

// Every maintenance record of every vehicle, newest first.
std::vector<MaintenanceEvent *> allEventsNewestFirst(ModelContext &ctx);
// Workshop names used anywhere, each spelling once, without empty names,
// sorted case-insensitively in the user's locale.
QStringList workshopSuggestions(const std::vector<MaintenanceEvent *> &events);
// The jobs of the given records (newest first), each once, first seen first.
QStringList jobHistory(const std::vector<MaintenanceEvent *> &eventsNewestFirst);
// Both, from every record of the store. They read every maintenance record:
// the editor has them made on a worker, from a read snapshot of its own
// (BackgroundStoreRead).
struct MaintenanceSuggestions {
    QStringList workshops;
    QStringList jobs;
};
MaintenanceSuggestions maintenanceSuggestionsOf(ModelContext &ctx);

} // namespace dulvo
