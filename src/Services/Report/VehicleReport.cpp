/*
 * Turns a vehicle's records into the finished texts of a report. The work runs in three layers:
 * ReportContent picks and orders the records, ReportText words single values, and the table
 * builders join the two into rows. VehicleReport::build calls them section by section and leaves
 * out a section with no records. The result holds strings and no record pointers, so it can
 * outlive the vehicle it was built from. Progress and cancelling go through the optional
 * JobControl at the checkpoints.
 */
#include "Services/Report/VehicleReport.h"

#include "Models/EnumLabels.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Common/TextRules.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace dulvo {

namespace {

const QString kDash = QStringLiteral("\u2014");
const QString kDot = QStringLiteral(" \u00B7 ");

// Takes the list by value, so the caller's order is left alone. The comparison must stay a strict
// "later than": with "later or equal", two records of the same date would each come before the
// other, which std::stable_sort does not allow.
template <class T, class DateOf>
std::vector<T *> newestFirst(std::vector<T *> records, DateOf dateOf)
{
    std::stable_sort(records.begin(), records.end(),
                     [&](const T *a, const T *b) { return dateOf(a) > dateOf(b); });
    return records;
}

QString orDash(const QString &text) { return text.isEmpty() ? kDash : text; }

bool isAppointment(const MaintenanceEvent &e) { return e.status() == MaintenanceEventStatus::appointment; }

} // namespace

// ---- Content ----------------------------------------------------------------------

namespace ReportContent {

std::vector<ComplianceRecord *> compliance(const Vehicle &vehicle)
{
    return newestFirst(vehicle.complianceRecords(), [](const ComplianceRecord *r) { return r->expiryDate(); });
}

std::vector<MaintenanceEvent *> maintenance(const Vehicle &vehicle)
{
    return newestFirst(vehicle.maintenanceEvents(), [](const MaintenanceEvent *e) { return e->date(); });
}

// Walks the readings newest first and keeps the first one met for each component, then lists the
// kept ones in the order of kOrder. Two readings of one component with equal dates leave the one
// that stands earlier in the vehicle's collection.
std::vector<DiagnosticReading *> latestReadings(const Vehicle &vehicle)
{
    static constexpr DiagnosticComponent kOrder[] = {
        DiagnosticComponent::tireFrontLeft, DiagnosticComponent::tireFrontRight,
        DiagnosticComponent::tireRearLeft, DiagnosticComponent::tireRearRight,
        DiagnosticComponent::battery};
    // try_emplace leaves an existing entry as it is, which is what makes the first and so newest
    // reading win; a plain assignment would end with the oldest.
    std::map<DiagnosticComponent, DiagnosticReading *> newest;
    for (DiagnosticReading *r :
         newestFirst(vehicle.diagnosticReadings(), [](const DiagnosticReading *r) { return r->date(); }))
        newest.try_emplace(r->component(), r);
    std::vector<DiagnosticReading *> out;
    // The output follows kOrder and not the map, whose own order is that of the enum's values. A
    // component without a reading is passed over, so the list can be shorter than kOrder.
    for (DiagnosticComponent c : kOrder)
        if (auto it = newest.find(c); it != newest.end())
            out.push_back(it->second);
    return out;
}

std::vector<InventoryItem *> partsForSale(const Vehicle &vehicle)
{
    std::vector<InventoryItem *> kept;
    for (InventoryItem *item : vehicle.inventoryItems()) {
        const InventoryCategory c = item->category();
        if (c == InventoryCategory::fluids || c == InventoryCategory::consumables || c == InventoryCategory::tools)
            continue;
        // Half a unit left still counts as stock; zero and negative quantities drop out.
        if (item->quantity() > 0)
            kept.push_back(item);
    }
    return newestFirst(std::move(kept), [](const InventoryItem *i) { return i->purchaseDate(); });
}

FuelStats fuelStats(const Vehicle &vehicle)
{
    return FuelStats::compute(vehicle.fuelEntries(), vehicle.mileageUnit(), vehicle.purchaseMileage());
}

} // namespace ReportContent

// ---- Texts ------------------------------------------------------------------------

namespace ReportText {

QString formatMoney(const Decimal &amount, const QString &currency) { return asCurrency(amount, currency); }

QString formatMoney(const CurrencySum &sum, const QString &fallback) { return asCurrency(sum, fallback); }

QString formatQuantity(double quantity)
{
    // A whole quantity shows no decimals and any other shows two: 4.0 gives "4", 0.5 gives "0.50".
    // The test looks at the exact value, so 2.004 gives "2.00" and not "2".
    return formatFixed(quantity, std::fmod(quantity, 1.0) == 0 ? 0 : 2);
}

QString partBrandLine(const InventoryItem &item)
{
    QStringList parts;
    if (!item.brand().isEmpty())
        parts << item.brand();
    if (!item.partNumber().isEmpty())
        parts << item.partNumber();
    return parts.isEmpty() ? kDash : parts.join(kDot);
}

// Goes through the text once, with inWord telling whether the previous character keeps a word
// open. The first letter of a word is raised and the rest are lowered, so "MOT" becomes "Mot".
// Digits and signs are copied and end the word, so "4x4" becomes "4X4".
QString capitalisedWords(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    bool inWord = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c.isLetter()) {
            out += inWord ? c.toLower() : c.toUpper();
            inWord = true;
        } else {
            out += c;
            // An apostrophe between two letters ("o'clock") keeps the word going.
            const bool joiner = (c == u'\'' || c == u'\u2019') && inWord && i + 1 < raw.size()
                                && raw[i + 1].isLetter();
            // The apostrophe in "o'clock" leaves the word open, which gives "O'clock" and not
            // "O'Clock". One at the end of the text or before a space closes the word.
            inWord = joiner;
        }
    }
    return out;
}

QString statusLabel(MaintenanceEventStatus status)
{
    return status == MaintenanceEventStatus::appointment ? QStringLiteral("Booked") : QStringLiteral("Completed");
}

// Starts from the event's own description, or from its category's name when there is none, and
// adds the jobs that say something more. "Brake pads" with the jobs "brake pads", "Oil" and
// "Filter" reads "Brake pads — Oil, Filter".
QString maintenanceDescriptionLine(const MaintenanceEvent &event)
{
    const QString base = event.eventDescription().isEmpty() ? capitalisedWords(rawValue(event.category()))
                                                            : event.eventDescription();
    QStringList jobs = event.effectiveJobs();
    // A job whose name the description already says is shown once.
    const QString said = trimmedHorizontally(base, LineBreaks::trim);
    // Compared without case or outer spaces, and only as a whole: a job whose name is merely part
    // of the description stays.
    jobs.removeIf([&](const QString &job) {
        return trimmedHorizontally(job, LineBreaks::trim).compare(said, Qt::CaseInsensitive) == 0;
    });
    if (jobs.isEmpty())
        return base;
    // At most three jobs are named; a fourth and later ones are left out with no sign of it, which
    // keeps the cell short.
    return base + QStringLiteral(" \u2014 ") + jobs.mid(0, 3).join(QStringLiteral(", "));
}

QString mileage(qint64 value, MileageUnit unit)
{
    return Clock::locale().toString(value) + u' ' + unitSymbol(unit);
}

QString numericDate(const QDateTime &date)
{
    return Clock::locale().toString(Clock::localDate(date), QLocale::ShortFormat);
}

QString shortTime(const QDateTime &date)
{
    return Clock::locale().toString(date.toTimeZone(Clock::timeZone()).time(), QLocale::ShortFormat);
}

} // namespace ReportText

// ---- Page -------------------------------------------------------------------------

namespace {

using namespace ReportText;

// The number after the empty rows is the free-text column, counted from 0: here 1, the provider.
// It has to move along when a column is added before it.
ReportTable complianceTable(const std::vector<ComplianceRecord *> &records)
{
    ReportTable t{{QStringLiteral("Type"), QStringLiteral("Provider"), QStringLiteral("Policy #"),
                   QStringLiteral("Valid Until"), QStringLiteral("Cost")},
                  {},
                  1};
    for (const ComplianceRecord *r : records)
        t.rows.push_back({label(r->type()), orDash(r->provider()), orDash(r->policyNumber()),
                          abbreviatedDate(r->expiryDate()), formatMoney(r->cost(), r->currency())});
    return t;
}

// The maintenance rows tell how far they got, from `from` to `upTo`, every
// so many rows.
ReportTable maintenanceTable(const std::vector<MaintenanceEvent *> &events, MileageUnit unit, JobControl *control,
                             double from, double upTo)
{
    constexpr std::size_t kRowsPerCheckpoint = 1024;
    ReportTable t{{QStringLiteral("Date"), QStringLiteral("Mileage"), QStringLiteral("Status"),
                   QStringLiteral("Description"), QStringLiteral("By"), QStringLiteral("Cost")},
                  {},
                  3};
    t.rows.reserve(events.size());
    for (const MaintenanceEvent *e : events) {
        // The rows made so far serve as the counter. With 4096 events and a range of 0.1 to 0.9,
        // row 1024 reports 0.1 + 0.8 * 1024 / 4096 = 0.3. The division is sound for an empty list
        // too, since the loop body then never runs.
        if (t.rows.size() % kRowsPerCheckpoint == 0)
            checkpoint(control, from + (upTo - from) * double(t.rows.size()) / double(events.size()));
        // An appointment is worded differently in three cells: its date carries the time, its cost
        // reads "Planned" whatever amount is stored, and it names a garage without looking at
        // performedBy.
        const bool booked = isAppointment(*e);
        QString by;
        if (booked)
            by = e->workshopName().isEmpty() ? QStringLiteral("Garage") : e->workshopName();
        else if (e->performedBy() == PerformedBy::diy)
            by = QStringLiteral("DIY");
        else
            by = e->workshopName().isEmpty() ? QStringLiteral("Shop") : e->workshopName();
        // The cells must keep the order of the titles above, because titles and cells are matched
        // by position alone.
        t.rows.push_back({booked ? numericDate(e->date()) + u' ' + shortTime(e->date()) : numericDate(e->date()),
                          mileage(e->mileage(), unit),
                          statusLabel(e->status()),
                          maintenanceDescriptionLine(*e), by,
                          booked ? QStringLiteral("Planned") : formatMoney(e->cost(), e->currency())});
    }
    return t;
}

ReportTable diagnosticsTable(const std::vector<DiagnosticReading *> &readings, MileageUnit unit)
{
    ReportTable t{{QStringLiteral("Component"), QStringLiteral("Value"), QStringLiteral("Recorded"),
                   QStringLiteral("Mileage")},
                  {},
                  0};
    for (const DiagnosticReading *r : readings)
        t.rows.push_back({label(r->component()), r->displayValue(), abbreviatedDate(r->date()),
                          mileage(r->mileage(), unit)});
    return t;
}

ReportTable partsTable(const std::vector<InventoryItem *> &items)
{
    ReportTable t{{QStringLiteral("Part"), QStringLiteral("Brand / #"), QStringLiteral("Qty"),
                   QStringLiteral("Bought"), QStringLiteral("Unit Price")},
                  {},
                  0};
    for (const InventoryItem *i : items)
        t.rows.push_back({orDash(i->name()), partBrandLine(*i),
                          formatQuantity(i->quantity()) + u' ' + shortLabel(i->unit()),
                          numericDate(i->purchaseDate()), formatMoney(i->unitPrice(), i->currency())});
    return t;
}

std::vector<ReportRow> fuelSummary(const Vehicle &vehicle)
{
    const std::vector<FuelEntry *> entries = vehicle.fuelEntries();
    const FuelStats stats = ReportContent::fuelStats(vehicle);
    // The first entry's currency goes to both money texts as their fallback. GBP stands in for an
    // empty list, a case build() keeps out by asking for this summary only when there are entries.
    const QString currency = entries.empty() ? QStringLiteral("GBP") : entries.front()->currency();
    // The label has to follow the unit the statistics were computed in, since the consumption
    // value next to it comes from the same statistics.
    const bool miles = stats.unit == MileageUnit::miles;
    return {
        {QStringLiteral("Fill-ups tracked"), formatInteger(qint64(entries.size()))},
        {QStringLiteral("Total litres"), formatFixed(stats.totalLiters, 2) + QStringLiteral(" L")},
        {QStringLiteral("Total spend"), formatMoney(stats.totalCost, currency)},
        {miles ? QStringLiteral("Avg MPG (UK)") : QStringLiteral("L / 100 km"), stats.consumptionValue()},
        {QStringLiteral("Cost per ") + unitSymbol(vehicle.mileageUnit()), stats.costPerDistance(currency).text},
    };
}

QString engineLabel(const Vehicle &vehicle)
{
    QStringList parts;
    if (!vehicle.engineCode().isEmpty())
        parts << vehicle.engineCode();
    if (const QString d = vehicle.displacementLabel(); !d.isEmpty())
        parts << d;
    return parts.isEmpty() ? kDash : parts.join(kDot);
}

// Spaces and tabs off both ends; line breaks stay.
QString trimSpacesAndTabs(const QString &text)
{
    auto isSpace = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0, end = text.size();
    // A text of nothing but blanks moves begin up to end; the second loop then stops at once and
    // the result is empty.
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

// Fills the report from top to bottom, so the order of the blocks is the order of the sections on
// the page. The maintenance rows are the only ones that report progress while they are being made.
VehicleReport VehicleReport::build(const Vehicle &vehicle, const VehicleReportOptions &options, JobControl *control,
                                   double upTo)
{
    // Reading the records takes the first tenth; their rows most of the rest.
    checkpoint(control, 0);
    using Kind = ReportSection::Kind;
    VehicleReport r;
    // An empty trim leaves a space at the end, and an empty make one at the start; trimming takes
    // both away. An empty model leaves two spaces in the middle, which stay.
    r.name = trimSpacesAndTabs(vehicle.make() + u' ' + vehicle.model() + u' ' + vehicle.trim());
    r.subtitle = formatInteger(vehicle.year()) + kDot + label(vehicle.fuelType()) + kDot
                 + label(vehicle.transmission());
    r.generatedAt = abbreviatedDate(options.generatedAt, true);
    r.identity = {
        {QStringLiteral("Registration"), orDash(vehicle.registrationPlate())},
        {QStringLiteral("VIN"), orDash(vehicle.vin())},
        {QStringLiteral("Colour"), orDash(vehicle.colour())},
        {QStringLiteral("Engine"), engineLabel(vehicle)},
        {QStringLiteral("Current mileage"), mileage(vehicle.mileage(), vehicle.mileageUnit())},
    };

    if (auto list = ReportContent::compliance(vehicle); !list.empty())
        r.sections.push_back({Kind::compliance, QStringLiteral("Compliance & Documents"), {}, complianceTable(list)});
    if (auto list = ReportContent::maintenance(vehicle); !list.empty()) {
        // The shares scale with upTo: at 0.5 this reports 0.05, and the maintenance rows then run
        // from 0.05 to 0.45.
        checkpoint(control, upTo * 0.1);
        r.sections.push_back({Kind::maintenance, QStringLiteral("Maintenance History"), {},
                              maintenanceTable(list, vehicle.mileageUnit(), control, upTo * 0.1, upTo * 0.9)});
    }
    // The one section that fills rows and leaves its table empty. ReportSection::isTable() decides
    // by the kind, so kind and content have to be changed together.
    if (!vehicle.fuelEntries().empty())
        r.sections.push_back({Kind::fuel, QStringLiteral("Fuel Summary"), fuelSummary(vehicle), {}});
    if (auto list = ReportContent::latestReadings(vehicle); !list.empty())
        r.sections.push_back({Kind::diagnostics, QStringLiteral("Latest Diagnostic Readings"), {},
                              diagnosticsTable(list, vehicle.mileageUnit())});
    if (options.includeParts) {
        if (auto list = ReportContent::partsForSale(vehicle); !list.empty())
            r.sections.push_back({Kind::parts, QStringLiteral("Parts Included (available with vehicle)"), {},
                                  partsTable(list)});
    }
    r.footerText = QStringLiteral("Generated by DULVO \u00B7 Every car has a story.");
    // Outside the maintenance branch, so a vehicle without such records still reaches upTo.
    checkpoint(control, upTo);
    return r;
}

} // namespace dulvo
