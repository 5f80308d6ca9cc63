/*
 * Builds the record types from their arguments and works out the values that are derived from
 * stored fields instead of being stored themselves. The constructors let Record(kType) set up the
 * storage, then write the arguments through the setters; those that end in stampCreation() add the
 * creation stamps last. To-many links go through Record's collection() and appendToCollection(),
 * with a typed cast on the way out. The derived values are computed afresh on each call, and those
 * about dates ask Clock for today, so their answer can change while the record does not.
 */
#include "Models/RecordTypes.h"

#include "Platform/Clock.h"

#include <charconv>
#include <cmath>

namespace dulvo {

// ---- Vehicle ---------------------------------------------------------------

Vehicle::Vehicle() : Record(kType) {}

// Record(kType) gives the record its starting values, so a field with no parameter here keeps its
// default. Several neighbouring parameters share a type (make, model and trim are all QString), so
// swapping two of them at a call still compiles and stores the values in the wrong fields.
Vehicle::Vehicle(const QString &make, const QString &model, const QString &trim, qint64 year,
                 const QString &engineCode, qint64 engineDisplacementCC, const QString &vin,
                 const QString &registrationPlate, Transmission transmission,
                 const QString &colour, FuelType fuelType, qint64 mileage,
                 MileageUnit mileageUnit, const QDateTime &purchaseDate, qint64 purchaseMileage,
                 const Decimal &purchasePrice, const QString &purchaseCurrency)
    : Record(kType)
{
    setMake(make);
    setModel(model);
    setTrim(trim);
    setYear(year);
    setEngineCode(engineCode);
    setEngineDisplacementCC(engineDisplacementCC);
    setVin(vin);
    setRegistrationPlate(registrationPlate);
    setTransmission(transmission);
    setColour(colour);
    setFuelType(fuelType);
    setMileage(mileage);
    setMileageUnit(mileageUnit);
    setPurchaseDate(purchaseDate);
    setPurchaseMileage(purchaseMileage);
    setPurchasePrice(purchasePrice);
    setPurchaseCurrency(purchaseCurrency);
    stampCreation();
}

// The accessors below return a vector of their own: adding to or removing from it leaves the link
// untouched. The first call for a collection may read it from the store.
std::vector<MaintenanceEvent *> Vehicle::maintenanceEvents() const { return castRecords<MaintenanceEvent>(collection(C_maintenanceEvents)); }
std::vector<FuelEntry *> Vehicle::fuelEntries() const { return castRecords<FuelEntry>(collection(C_fuelEntries)); }
std::vector<InventoryItem *> Vehicle::inventoryItems() const { return castRecords<InventoryItem>(collection(C_inventoryItems)); }
std::vector<ComplianceRecord *> Vehicle::complianceRecords() const { return castRecords<ComplianceRecord>(collection(C_complianceRecords)); }
std::vector<DiagnosticReading *> Vehicle::diagnosticReadings() const { return castRecords<DiagnosticReading>(collection(C_diagnosticReadings)); }
std::vector<OBDSession *> Vehicle::obdSessions() const { return castRecords<OBDSession>(collection(C_obdSessions)); }
std::vector<ShoppingListItem *> Vehicle::shoppingListItems() const { return castRecords<ShoppingListItem>(collection(C_shoppingListItems)); }
std::vector<PlannedMaintenance *> Vehicle::plannedMaintenance() const { return castRecords<PlannedMaintenance>(collection(C_plannedMaintenance)); }

// The way to add a child from the owner's side. The C_ index picks the collection, and its schema
// entry names the child field that points back, so index and child type have to match.
void Vehicle::appendMaintenanceEvent(MaintenanceEvent *e) { appendToCollection(C_maintenanceEvents, e); }
void Vehicle::appendFuelEntry(FuelEntry *e) { appendToCollection(C_fuelEntries, e); }
void Vehicle::appendInventoryItem(InventoryItem *e) { appendToCollection(C_inventoryItems, e); }
void Vehicle::appendComplianceRecord(ComplianceRecord *e) { appendToCollection(C_complianceRecords, e); }
void Vehicle::appendDiagnosticReading(DiagnosticReading *e) { appendToCollection(C_diagnosticReadings, e); }
void Vehicle::appendOBDSession(OBDSession *e) { appendToCollection(C_obdSessions, e); }
void Vehicle::appendShoppingListItem(ShoppingListItem *e) { appendToCollection(C_shoppingListItems, e); }
void Vehicle::appendPlannedMaintenance(PlannedMaintenance *e) { appendToCollection(C_plannedMaintenance, e); }

QString Vehicle::displacementLabel() const
{
    const qint64 cc = engineDisplacementCC();
    if (cc < 1)
        return QString();
    // Small engines stay in cubic centimetres: 999 gives "999 cc", while 1000 gives "1.0 L".
    if (cc < 1000)
        return QString::number(cc) + QStringLiteral(" cc");
    // Ample room: the largest qint64 divided by 1000 has 16 digits before the point, and one
    // decimal follows.
    char buf[64];
    // std::to_chars ignores the locale, so the separator is a point everywhere. One decimal is
    // kept, rounded: 1598 becomes 1.598 and then "1.6 L".
    auto res = std::to_chars(buf, buf + sizeof buf, double(cc) / 1000.0, std::chars_format::fixed, 1);
    return QString::fromLatin1(buf, int(res.ptr - buf)) + QStringLiteral(" L");
}

// Works from the child's end, where appendDiagnosticReading() starts from the collection. A null
// reading is ignored.
void Vehicle::attachDiagnosticReading(DiagnosticReading *reading)
{
    // The store keeps both ends of a link in step: setting the reading's link
    // lists it here, and a reading already listed is not listed twice.
    if (reading)
        reading->setVehicle(this);
}

// ---- MaintenanceEvent --------------------------------------------------------

MaintenanceEvent::MaintenanceEvent() : Record(kType) {}

// The status text has no parameter, so a new event keeps the default that Record(kType) gave it
// until it is set separately.
MaintenanceEvent::MaintenanceEvent(const QDateTime &date, qint64 mileage,
                                   MaintenanceCategory category, const QString &description,
                                   const Decimal &cost, const QString &currency,
                                   PerformedBy performedBy)
    : Record(kType)
{
    setDate(date);
    setMileage(mileage);
    setCategory(category);
    setEventDescription(description);
    setCost(cost);
    setCurrency(currency);
    setPerformedBy(performedBy);
    stampCreation();
}

// C_usages here is this class's own index; InventoryItem has another of the same name. One usage
// can be listed by an event and by an item.
std::vector<InventoryUsage *> MaintenanceEvent::usages() const { return castRecords<InventoryUsage>(collection(C_usages)); }
void MaintenanceEvent::appendUsage(InventoryUsage *u) { appendToCollection(C_usages, u); }

// Only the exact text "appointment" counts, case included. An absent value or any other text reads
// as completed, so an unknown status never fails.
MaintenanceEventStatus MaintenanceEvent::status() const
{
    const QString raw = statusRawValue().value_or(QString());
    return raw == QLatin1String("appointment") ? MaintenanceEventStatus::appointment
                                               : MaintenanceEventStatus::completed;
}

// ---- FuelEntry ---------------------------------------------------------------

FuelEntry::FuelEntry() : Record(kType) {}

FuelEntry::FuelEntry(const QDateTime &date, qint64 mileage, double liters, const Decimal &cost,
                     const QString &currency, bool isFullTank)
    : Record(kType)
{
    setDate(date);
    setMileage(mileage);
    setLiters(liters);
    setCost(cost);
    setCurrency(currency);
    setIsFullTank(isFullTank);
    stampCreation();
}

// ---- InventoryItem and InventoryUsage ---------------------------------------

InventoryItem::InventoryItem() : Record(kType) {}

// The quantity, threshold and pack size are all double and stand near each other at the end of the
// list or around the unit; check their order at each call.
InventoryItem::InventoryItem(const QString &name, const QString &brand, const QString &partNumber,
                             InventoryCategory category, double quantity, InventoryUnit unit,
                             const Decimal &unitPrice, const QString &currency,
                             const QDateTime &purchaseDate, const QString &supplier,
                             const QString &notes, double lowStockThreshold, double packSize)
    : Record(kType)
{
    setName(name);
    setBrand(brand);
    setPartNumber(partNumber);
    setCategory(category);
    setQuantity(quantity);
    setUnit(unit);
    setUnitPrice(unitPrice);
    setCurrency(currency);
    setPurchaseDate(purchaseDate);
    setSupplier(supplier);
    setNotes(notes);
    setLowStockThreshold(lowStockThreshold);
    setPackSize(packSize);
    stampCreation();
}

std::vector<InventoryUsage *> InventoryItem::usages() const { return castRecords<InventoryUsage>(collection(C_usages)); }
void InventoryItem::appendUsage(InventoryUsage *u) { appendToCollection(C_usages, u); }

bool InventoryItem::isLowStock() const
{
    const double threshold = lowStockThreshold();
    // Written as a negated comparison so that a threshold that is not a number ends here too,
    // along with zero and negative ones, which switch the warning off.
    if (!(threshold > 0))
        return false;
    // The threshold itself counts as low: with a threshold of 2, a quantity of 2 is low and 2.5 is
    // not.
    return quantity() <= threshold; // false when either is not a number
}

InventoryUsage::InventoryUsage() : Record(kType) {}

// Sets neither owner: the usage joins an item or an event through their appendUsage(). Unlike the
// other constructors that take values, this one does not call stampCreation().
InventoryUsage::InventoryUsage(const QDateTime &date, double quantityUsed, qint64 mileage,
                               const QString &note)
    : Record(kType)
{
    setDate(date);
    setQuantityUsed(quantityUsed);
    setMileage(mileage);
    setNote(note);
}

// ---- ComplianceRecord --------------------------------------------------------

ComplianceRecord::ComplianceRecord() : Record(kType) {}

// The payment schedule and the day of the month for instalments are not parameters;
// installmentAmount() and nextPaymentDate() depend on them, so set them afterwards where they
// matter.
ComplianceRecord::ComplianceRecord(ComplianceType type, const QString &provider,
                                   const QString &policyNumber, const Decimal &cost,
                                   const QString &currency, const QDateTime &startDate,
                                   const QDateTime &expiryDate, qint64 reminderDays,
                                   const QString &notes)
    : Record(kType)
{
    setType(type);
    setProvider(provider);
    setPolicyNumber(policyNumber);
    setCost(cost);
    setCurrency(currency);
    setStartDate(startDate);
    setExpiryDate(expiryDate);
    setReminderDays(reminderDays);
    setNotes(notes);
    stampCreation();
}

qint64 ComplianceRecord::daysUntilExpiry() const
{
    // Counts calendar days, not spans of 24 hours: at 23:00 on 1 May, an expiry at 01:00 on 2 May
    // is 1 day away. Expiry today gives 0, yesterday -1.
    const QDate today = Clock::today();
    const QDate expiry = Clock::localDate(expiryDate());
    // Without two valid dates the result is 0, which a caller can't tell from an expiry today.
    if (!today.isValid() || !expiry.isValid())
        return 0;
    return today.daysTo(expiry);
}

ComplianceStatus ComplianceRecord::status() const
{
    const qint64 d = daysUntilExpiry();
    // Has to come before the reminder test: with 30 reminder days and d at -5, 30 >= -5 holds and
    // an expired record would show as expiring soon. The expiry day itself is not yet expired.
    if (d < 0)
        return ComplianceStatus::expired;
    // The reminder span includes its first day: with 30 reminder days, d = 30 is expiringSoon and
    // d = 31 is valid.
    if (reminderDays() >= d)
        return ComplianceStatus::expiringSoon;
    return ComplianceStatus::valid;
}

Decimal ComplianceRecord::installmentAmount() const
{
    // The schedule is optional, and an empty one equals neither case below, so the full cost is
    // returned as for a single payment. A cost of 600 gives 50 monthly and 150 quarterly.
    const auto schedule = paymentSchedule();
    if (schedule == PaymentSchedule::monthly)
        return cost() / Decimal(12);
    if (schedule == PaymentSchedule::quarterly)
        return cost() / Decimal(4);
    return cost();
}

std::optional<QDateTime> ComplianceRecord::nextPaymentDate() const
{
    const auto schedule = paymentSchedule();
    if (!schedule || *schedule == PaymentSchedule::single)
        return std::nullopt;
    const QDate today = Clock::today();
    const QDate expiry = Clock::localDate(expiryDate());
    // Nothing more is due on the expiry day or later. An invalid expiry ends here too, since an
    // invalid QDate sorts before valid ones.
    if (!(expiry > today))
        return std::nullopt;
    const QDate start = Clock::localDate(startDate());
    // The start month sets the rhythm of quarterly payments. A start still ahead gives way to
    // today, so the steps then count from the current month.
    const QDate anchor = std::min(start, today);
    // Every month has a 28th, so the day stays the same through all the steps below. A 31 let
    // through would make no valid date in a month of 30 days. No stored day means the 1st.
    const qint64 day = std::clamp<qint64>(installmentDayOfMonth().value_or(1), 1, 28);
    QDate candidate(anchor.year(), anchor.month(), int(day));
    // Also catches a start that is no date: it wins the std::min above, and its year and month are
    // 0.
    if (!candidate.isValid())
        return std::nullopt;
    const int step = *schedule == PaymentSchedule::monthly ? 1 : 3;
    // Stops at the first date strictly after today, so a payment due today is passed over.
    // Quarterly from 10 January with day 15, seen on 20 May: 15 January, 15 April, then 15 July.
    while (!(candidate > today)) {
        candidate = candidate.addMonths(step);
        // Needed for the loop to end: an invalid date is never later than today, and adding months
        // to it leaves it invalid.
        if (!candidate.isValid())
            return std::nullopt;
    }
    // A payment falling on the expiry day itself still counts.
    if (candidate > expiry)
        return std::nullopt;
    return Clock::startOfDay(candidate);
}

// ---- DiagnosticReading -------------------------------------------------------

DiagnosticReading::DiagnosticReading() : Record(kType) {}

// The optional arguments keep "not measured" apart from a measured 0. sessionID is a bare
// identifier, not a link: setting it adds the reading to no collection, and it is not checked here
// against any session.
DiagnosticReading::DiagnosticReading(const QDateTime &date, qint64 mileage,
                                     DiagnosticReadingKind kind, DiagnosticComponent component,
                                     std::optional<double> value, DiagnosticUnit unit,
                                     std::optional<DiagnosticCondition> condition,
                                     DiagnosticStatus status, const QString &bulbType,
                                     std::optional<double> ambientTemperatureC,
                                     const QString &notes, std::optional<QUuid> sessionID)
    : Record(kType)
{
    setDate(date);
    setMileage(mileage);
    setKind(kind);
    setComponent(component);
    setValue(value);
    setUnit(unit);
    setCondition(condition);
    setStatus(status);
    setBulbType(bulbType);
    setAmbientTemperatureC(ambientTemperatureC);
    setNotes(notes);
    setSessionID(sessionID);
    stampCreation();
}

// ---- OBDSession ----------------------------------------------------------------

OBDSession::OBDSession() : Record(kType) {}

OBDSession::OBDSession(const QDateTime &date, qint64 mileage, OBDAdapterType adapter,
                       OBDConnectionType connection, const QString &endpoint)
    : Record(kType)
{
    setDate(date);
    setMileage(mileage);
    setAdapter(adapter);
    setConnection(connection);
    setEndpoint(endpoint);
    stampCreation();
}

// ---- ShoppingListItem ------------------------------------------------------------

ShoppingListItem::ShoppingListItem() : Record(kType) {}

// linkedInventoryItemID is likewise only an identifier; nothing here looks the item up or ties the
// two records together.
ShoppingListItem::ShoppingListItem(const QString &name, const QString &brand,
                                   const QString &partNumber, InventoryCategory category,
                                   double quantity, InventoryUnit unit,
                                   const Decimal &estimatedUnitPrice, const QString &currency,
                                   const QString &supplier, const QString &notes,
                                   ShoppingPriority priority,
                                   std::optional<QUuid> linkedInventoryItemID)
    : Record(kType)
{
    setName(name);
    setBrand(brand);
    setPartNumber(partNumber);
    setCategory(category);
    setQuantity(quantity);
    setUnit(unit);
    setEstimatedUnitPrice(estimatedUnitPrice);
    setCurrency(currency);
    setSupplier(supplier);
    setNotes(notes);
    setPriority(priority);
    setLinkedInventoryItemID(linkedInventoryItemID);
    stampCreation();
}

Decimal ShoppingListItem::estimatedTotal() const
{
    const Decimal price = estimatedUnitPrice();
    // The quantity is converted first so that the product is worked out in Decimal, not in binary
    // floating point. A quantity that fromDouble() can't convert counts as Decimal().
    const Decimal qty = Decimal::fromDouble(quantity()).value_or(Decimal());
    return price * qty;
}

// ---- PlannedMaintenance ------------------------------------------------------------

PlannedMaintenance::PlannedMaintenance() : Record(kType) {}

// A plan may have a due date, a due mileage, both or neither: an empty dueDate and a dueMileage
// below 1 each mean that limit is not set, as the two overdue checks read them.
PlannedMaintenance::PlannedMaintenance(const QString &title, MaintenanceCategory category,
                                       ShoppingPriority priority,
                                       std::optional<QDateTime> dueDate, qint64 dueMileage,
                                       const Decimal &estimatedCost, const QString &currency,
                                       PerformedBy performedBy, const QString &workshopName,
                                       const QString &notes, const QStringList &jobs)
    : Record(kType)
{
    setTitle(title);
    setCategory(category);
    setPriority(priority);
    setDueDate(dueDate);
    setDueMileage(dueMileage);
    setEstimatedCost(estimatedCost);
    setCurrency(currency);
    setPerformedBy(performedBy);
    setWorkshopName(workshopName);
    setNotes(notes);
    setJobs(jobs);
    stampCreation();
}

bool PlannedMaintenance::isOverdueByDate() const
{
    const auto due = dueDate();
    if (!due)
        return false;
    if (isDone())
        return false;
    // Compared with the start of today, so a plan due at any time today is not overdue yet, while
    // one due at 23:59 yesterday is.
    return *due < Clock::startOfDay(Clock::today());
}

bool PlannedMaintenance::isOverdueByMileage(qint64 currentMileage) const
{
    if (isDone())
        return false;
    const qint64 due = dueMileage();
    // Unlike the date check, reaching the limit is enough: due at 100000 is overdue at 100000. The
    // lower bound keeps a plan without a mileage limit (0) from being overdue at once.
    return due >= 1 && due <= currentMileage;
}

} // namespace dulvo
