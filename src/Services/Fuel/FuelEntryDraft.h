#pragma once

// What the fuel entry form holds while it is open: every value of the fill-up
// being added or changed, its defaults and the rule that enables Save.
// Nothing in the store changes until FuelEntryService applies it.

#include "Models/Decimal.h"
#include "Services/Common/DraftProblem.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace dulvo {

class FuelEntry;
class ModelContext;
class Vehicle;

struct FuelEntryDraft {
    QDateTime date;
    qint64 mileage = 0; // 0: no reading (the estimator can fill it in later)
    double liters = 0;
    Decimal cost;
    QString currency = QStringLiteral("GBP");
    QString fuelGrade;
    QString station;
    bool isFullTank = true;
    std::optional<QByteArray> receiptData;

    // A new fill-up: now, the vehicle's current mileage, `currency` (the
    // stored default currency), full tank.
    static FuelEntryDraft forNewEntry(const Vehicle &vehicle, const QString &currency);
    // The stored entry's values.
    static FuelEntryDraft forEntry(const FuelEntry &entry);

    // Save is offered while litres and cost are above 0 and the mileage is
    // not negative (0 is a fill-up without a reading), and every value is
    // within its bounds (Models/FieldBounds.h).
    bool isValid() const { return !problem(); }
    // The first rule the values break, naming its field; none when valid.
    std::optional<DraftProblem> problem() const;

    // Cost per litre with up to three decimals in the draft's currency; "—"
    // without litres.
    QString pricePerLiter() const;

    // Field by field (an editor sheet tells its changes by it).
    friend bool operator==(const FuelEntryDraft &, const FuelEntryDraft &) = default;
};

// The stations and the fuel grades typed for any vehicle: each spelling once
// (letter case counts), no empty texts, sorted case-insensitively in the
// user's locale (spellings that differ in case alone: the latest fill-up's
// first). They read every fill-up of the store: the sheet has them made on a
// worker, from a read snapshot of its own (BackgroundStoreRead).
struct FuelSuggestions {
    QStringList stations;
    QStringList grades;
};
FuelSuggestions fuelSuggestionsOf(ModelContext &ctx);
QStringList stationSuggestions(ModelContext &ctx);
QStringList fuelGradeSuggestions(ModelContext &ctx);
QStringList fuelSuggestions(const std::vector<FuelEntry *> &entries, QString (FuelEntry::*field)() const);

} // namespace dulvo
