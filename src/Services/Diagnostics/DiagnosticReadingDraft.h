#pragma once

// What the reading form holds while it is open, with the rules that follow
// from its measuring point: defaults, the units, conditions and statuses
// offered, which rows show, when Save is enabled and what a save writes.
// DiagnosticsService commits it.

#include "Models/Enums.h"
#include "Models/FieldBounds.h"
#include "Services/Common/DraftProblem.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace dulvo {

class DiagnosticReading;
class Vehicle;

struct DiagnosticReadingDraft {
    DiagnosticComponent component = DiagnosticComponent::tireFrontLeft;
    QDateTime date;
    qint64 mileage = 0;
    std::optional<double> value;             // no value: what was typed is no number
    std::optional<DiagnosticUnit> unit;      // no value: a stored unit the point does not offer
    DiagnosticCondition condition = DiagnosticCondition::unspecified;
    DiagnosticStatus status = DiagnosticStatus::ok; // notChecked: no segment selected
    QString bulbType;
    std::optional<double> ambientTemperatureC;
    QString notes;
    bool editing = false;
    DiagnosticUnit storedUnit = DiagnosticUnit::none; // saved when `unit` has no value

    static DiagnosticReadingDraft forNewReading(const Vehicle &vehicle, DiagnosticComponent component);
    static DiagnosticReadingDraft forReading(const DiagnosticReading &reading);

    DiagnosticReadingKind kind() const;
    // "Tire Pressure", "A/C Pressure", "Lamp Check", "Battery Voltage".
    QString kindTitle() const;
    // "Pressure" or "Voltage"; empty for a lamp check.
    QString valueRowTitle() const;
    std::vector<DiagnosticUnit> unitOptions() const;
    std::vector<DiagnosticCondition> conditionOptions() const;
    static std::vector<DiagnosticStatus> statusOptions();
    bool isLampCheck() const { return kind() == DiagnosticReadingKind::lampCheck; }
    bool showsConditionPicker() const { return conditionOptions().size() >= 2; }
    bool showsAmbient() const;
    // What the value may be in its kind and unit (bounds::readingRange).
    bounds::Range valueRange() const;
    bool showsBulbType() const;
    QString title() const { return editing ? QStringLiteral("Edit Reading") : QStringLiteral("New Reading"); }
    QString confirmTitle() const { return editing ? QStringLiteral("Done") : QStringLiteral("Save"); }

    // A lamp check needs a mileage of 0 or more; every other reading also a
    // value above 0.
    bool isValid() const { return !problem(); }
    // The first rule the values break, naming its field; none when valid.
    std::optional<DraftProblem> problem() const;

    // The values a save writes.
    std::optional<double> valueToSave() const;
    DiagnosticUnit unitToSave() const;
    DiagnosticCondition conditionToSave() const;
    DiagnosticStatus statusToSave() const;
    QString bulbTypeToSave() const;
    std::optional<double> ambientToSave() const;

    // Field by field (an editor sheet tells its changes by it).
    friend bool operator==(const DiagnosticReadingDraft &, const DiagnosticReadingDraft &) = default;
};

} // namespace dulvo
