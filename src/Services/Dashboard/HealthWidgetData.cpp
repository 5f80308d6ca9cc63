/*
 * Turns a health report, the OBD sessions and the diagnostic readings into the finished rows of
 * two dashboard cards. The health card ranks the report's components by score, while the
 * diagnostics card takes the newest records after a shared date sort. Missing or unusable numbers
 * are dropped before formatting, so a line shrinks instead of showing a bad figure. Nothing is
 * kept between calls.
 */
#include "Services/Dashboard/HealthWidgetData.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/TextRules.h"
#include "Services/Health/HealthPresentation.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dulvo {

namespace {

// Nearest whole number, halves away from zero; nothing for a value that is
// missing, not finite or beyond 64-bit integers.
std::optional<qint64> roundedWhole(const std::optional<double> &value)
{
    if (!value)
        return std::nullopt;
    const auto finite = finiteOrNone(*value);
    if (!finite)
        return std::nullopt;
    // std::round takes halves away from zero, so 87.5 becomes 88 and -2.5 becomes -3. The range
    // check comes after rounding because it is the rounded value that has to fit.
    return checkedInteger(std::round(*finite));
}

template <class T> void sortNewestFirst(std::vector<T *> &records)
{
    // Each date is read once, not once per comparison.
    std::vector<std::pair<qint64, T *>> keyed;
    keyed.reserve(records.size());
    for (T *r : records)
        keyed.emplace_back(r->date().toMSecsSinceEpoch(), r);
    // Compares with > and keeps the sort stable, so records of the same millisecond stay in
    // collection order and the "latest" one does not vary between calls.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    // The pairs were built one per record, so the indexes match and the caller's vector is
    // reordered in place.
    for (std::size_t i = 0; i < keyed.size(); ++i)
        records[i] = keyed[i].second;
}

} // namespace

HealthCardContent healthCardContent(const HealthReport &report, MileageUnit unit)
{
    HealthCardContent card;
    card.overall = report.overall;
    card.pillText = healthScorePillText(report.overall);
    card.tone = healthScoreTone(report.overall);

    // Sorts pointers and leaves the report in its own order. They point into the report, which
    // outlives them here, and the rows built below hold their own texts.
    std::vector<const HealthComponent *> order;
    for (const HealthComponent &c : report.components)
        order.push_back(&c);
    std::stable_sort(order.begin(), order.end(),
                     [](const HealthComponent *a, const HealthComponent *b) { return a->score < b->score; });
    // The minimum matters: resizing a shorter list straight to 3 would pad it with null pointers,
    // which the loop below dereferences.
    order.resize(std::min<std::size_t>(order.size(), 3));
    for (const HealthComponent *c : order)
        card.weakest.push_back({healthSymbol(c->kind), healthTitle(c->kind), c->detail(unitSymbol(unit)),
                                formatInteger(c->score)});
    return card;
}

HealthCardContent healthCardContent(const Vehicle &vehicle)
{
    // Runs a full health evaluation; a caller that already has the report should use the other
    // overload. The temporary report lives until the card is returned.
    return healthCardContent(HealthCalculator::evaluate(vehicle), vehicle.mileageUnit());
}

OBDSession *latestOBDSession(const Vehicle &vehicle)
{
    auto sessions = vehicle.obdSessions();
    sortNewestFirst(sessions);
    return sessions.empty() ? nullptr : sessions.front();
}

std::vector<DiagnosticReading *> latestDiagnosticReadings(const Vehicle &vehicle)
{
    auto readings = vehicle.diagnosticReadings();
    sortNewestFirst(readings);
    if (readings.size() > 4)
        readings.resize(4);
    return readings;
}

QString obdDetail(const OBDSession &session)
{
    QStringList parts;
    // Tests that a finite value is present, not that it is non-zero, so a stored 0 still shows as
    // "0.00 V". The same holds for the whole-number figures below.
    if (const auto v = session.controlModuleVoltage(); v && finiteOrNone(*v))
        parts << formatFixed(*v, 2) + QStringLiteral(" V");
    if (const auto rpm = roundedWhole(session.rpm()))
        parts << Clock::locale().toString(*rpm) + QStringLiteral(" rpm");
    if (const auto coolant = roundedWhole(session.coolantTemperatureC()))
        parts << formatInteger(*coolant) + QStringLiteral(" C coolant");
    if (const auto speed = roundedWhole(session.vehicleSpeedKPH()))
        parts << formatInteger(*speed) + QStringLiteral(" km/h");
    if (parts.isEmpty())
        return session.displayTitle();
    return parts.join(QStringLiteral(" · "));
}

QString diagnosticsCardSymbol(DiagnosticReadingKind kind)
{
    switch (kind) {
    case DiagnosticReadingKind::tirePressure: return QStringLiteral("circle.dotted");
    case DiagnosticReadingKind::acPressure: return QStringLiteral("snowflake");
    case DiagnosticReadingKind::lampCheck: return QStringLiteral("lightbulb.fill");
    case DiagnosticReadingKind::batteryVoltage: break;
    }
    // Battery voltage leaves the switch to arrive here, as does a value outside the enum.
    return QStringLiteral("battery.100percent");
}

DiagnosticsCardContent diagnosticsCardContent(const Vehicle &vehicle)
{
    DiagnosticsCardContent card;
    card.obdRow.icon = QStringLiteral("waveform.path");
    card.obdRow.title = QStringLiteral("Latest OBD");
    // The null check picks the placeholder line, so the OBD row is filled even for a vehicle
    // without sessions.
    if (const OBDSession *session = latestOBDSession(vehicle)) {
        card.obdRow.detail = obdDetail(*session);
        card.obdRow.trailing = abbreviatedDate(session->date());
    } else {
        card.obdRow.detail = QStringLiteral("No OBD session");
        card.obdRow.trailing = QStringLiteral("—");
    }
    for (const DiagnosticReading *r : latestDiagnosticReadings(vehicle))
        card.readings.push_back({diagnosticsCardSymbol(r->kind()), shortLabel(r->component()), r->displayValue(),
                                 abbreviatedDate(r->date())});
    return card;
}

} // namespace dulvo
