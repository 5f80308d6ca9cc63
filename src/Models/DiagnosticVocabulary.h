#pragma once

// What the diagnostics screens show of a reading's enumerations: display names,
// the marker text drawn on the diagrams, the reading kind of each measuring point,
// the units and measuring conditions offered for it, and the bulb types suggested
// for each lamp. Every function is a fixed function of the case. Lists are views of
// static tables and stay valid for the life of the program.

#include "Models/Enums.h"

#include <QString>
#include <QStringList>

#include <span>

namespace dulvo {

QString label(DiagnosticReadingKind kind);

// The reading kind that a measuring point belongs to.
DiagnosticReadingKind kind(DiagnosticComponent component);
QString label(DiagnosticComponent component);
// Diagram marker; several points share one (the tyres and the corner lamps both read "FL").
QString shortLabel(DiagnosticComponent component);

// The units offered for the point's kind, in the order the reading form lists them.
// Never empty.
std::span<const DiagnosticUnit> allowedUnits(DiagnosticComponent component);

// Whether a bulb type may be recorded: every lamp except the two rear reflectors.
bool supportsBulbType(DiagnosticComponent component);

// Bulb types offered for a lamp, in order; empty exactly when supportsBulbType() is false.
const QStringList &bulbTypeSuggestions(DiagnosticComponent component);

QString label(DiagnosticUnit unit);

QString label(DiagnosticStatus status);
QString icon(DiagnosticStatus status); // symbol name, mapped to a glyph by the icon provider

QString label(DiagnosticCondition condition);

// The measuring conditions offered for a kind of reading, in order; `unspecified`
// always stands last, and is the only one for tyre pressures and lamp checks.
std::span<const DiagnosticCondition> allowedConditions(DiagnosticReadingKind kind);

} // namespace dulvo
