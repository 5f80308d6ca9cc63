/*
 * Holds the values of one maintenance record while it is edited, from a blank or stored record up
 * to the rules that decide whether it can be saved. Staging and unstaging parts changes the draft
 * alone: a row made from a stored usage keeps a pointer to it, and removing that row hands the
 * pointer to removedExisting, which MaintenanceRecordService::apply acts on later. The free
 * functions at the end read stored records and turn them into suggestion lists of workshops and
 * jobs.
 */
#include "Services/Maintenance/MaintenanceRecordDraft.h"

#include "Services/Common/AmountFormatter.h"
#include "Services/Common/ValueBounds.h"
#include "Models/MaintenanceJobCatalog.h"
#include "Models/ModelContext.h"
#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Common/TextRules.h"

#include <QCollator>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace dulvo {

namespace {

QCollator caseInsensitiveCollator()
{
    QCollator collator(Clock::locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}


} // namespace


MaintenanceRecordDraft MaintenanceRecordDraft::forNewRecord(const Vehicle &vehicle,
                                                            const QString &currency)
{
    MaintenanceRecordDraft d;
    d.date = Clock::now();
    d.mileage = vehicle.mileage();
    d.currency = currency;
    return d;
}

MaintenanceRecordDraft MaintenanceRecordDraft::forRecord(const MaintenanceEvent &event)
{
    MaintenanceRecordDraft d;
    d.date = event.date();
    d.mileage = event.mileage();
    d.description = event.eventDescription();
    d.laborHours = event.laborHours();
    d.cost = event.cost();
    d.currency = event.currency();
    d.status = event.status();
    // isAppointment() reads d.status, so the status has to be copied before this line. A stored
    // appointment is shown as garage work whatever performer it carries.
    d.performedBy = d.isAppointment() ? PerformedBy::garage : event.performedBy();
    d.workshopName = event.workshopName();
    d.notes = event.notes();
    d.receiptData = event.receiptData();
    d.garageID = event.garageID();
    d.selectedJobs = event.jobs();
    // Records without a job list get their jobs from whatever known job names the description
    // holds.
    if (d.selectedJobs.isEmpty())
        d.selectedJobs = MaintenanceJobCatalog::parseKnownJobs(event.eventDescription());

    // Read from the stored text, so a missing or unknown status counts as
    // completed: those parts have been taken from stock.
    const bool deducted = event.statusRawValue() != QStringLiteral("appointment");
    for (InventoryUsage *usage : event.usages()) {
        InventoryItem *item = usage->item();
        // A usage skipped here gets no row and no place in removedExisting, so a later save leaves
        // it untouched.
        if (!item || item->isDeleted())
            continue;
        StagedUsage row;
        row.item = item;
        row.quantity = usage->quantityUsed();
        row.existing = usage;
        // Tells apply() whether this usage's stored quantity is already out of stock, and so
        // whether a save moves just a difference or the full amount.
        row.existingWasDeducted = deducted;
        d.stagedUsages.push_back(row);
    }
    return d;
}

void MaintenanceRecordDraft::setStatus(MaintenanceEventStatus newStatus)
{
    status = newStatus;
    if (newStatus == MaintenanceEventStatus::appointment)
        performedBy = PerformedBy::garage;
}

void MaintenanceRecordDraft::appendJobs(const QStringList &jobs)
{
    // The check runs against the growing list, so a job repeated within `jobs` is also added once.
    // The comparison is exact: "Oil change" and "oil change" count as two jobs.
    for (const QString &job : jobs)
        if (!selectedJobs.contains(job))
            selectedJobs.append(job);
}

void MaintenanceRecordDraft::removeJob(const QString &job) { selectedJobs.removeAll(job); }

void MaintenanceRecordDraft::attach(InventoryItem *item)
{
    if (!item)
        return;
    StagedUsage row;
    row.item = item;
    // With 5 in stock the row starts at 1, with 0.4 it starts at 0.4. An item with no stock gives
    // a row of 0, which problem() refuses until the quantity is raised.
    row.quantity = std::min(item->quantity(), 1.0);
    stagedUsages.push_back(row);
}

void MaintenanceRecordDraft::remove(const QUuid &rowId)
{
    // The usage pointer is copied out before the row is erased. `found` is kept apart from it
    // because a freshly attached part is a valid row with no stored usage behind it.
    InventoryUsage *existing = nullptr;
    bool found = false;
    for (const StagedUsage &r : stagedUsages) {
        if (r.id == rowId) {
            found = true;
            existing = r.existing;
            break;
        }
    }
    if (!found)
        return;
    std::erase_if(stagedUsages, [&](const StagedUsage &r) { return r.id == rowId; });
    if (existing)
        removedExisting.push_back(existing);
}

// The pointer leads into the stagedUsages vector, so it must not be kept across attach() or
// remove(), which can move or destroy the rows.
StagedUsage *MaintenanceRecordDraft::row(const QUuid &rowId)
{
    for (StagedUsage &r : stagedUsages)
        if (r.id == rowId)
            return &r;
    return nullptr;
}

CurrencySum MaintenanceRecordDraft::partsTotal() const
{
    CurrencySum total;
    // The rows as they read, so the total adds up as they do.
    for (const StagedUsage &r : stagedUsages)
        if (r.item)
            total.add(r.shownSubtotal(), r.item->currency());
    return total;
}

bool MaintenanceRecordDraft::canAddPartsTotalToCost() const
{
    const CurrencySum total = partsTotal();
    const std::optional<QString> code = total.soleCurrency();
    // The record's currency is trimmed and upper-cased for the comparison, so " gbp" typed by the
    // user still matches parts priced in "GBP".
    return code && *code == currency.trimmed().toUpper() && total.amountIn(*code) > Decimal(0);
}

// Nothing records that the parts were added: a cost of 50 with parts of 20 becomes 70, and a
// second call makes it 90.
void MaintenanceRecordDraft::addPartsTotalToCost()
{
    // The subtotal as it is shown: the sum of the rows as they read, in the
    // currency's digits (the cost takes as many).
    if (canAddPartsTotalToCost())
        cost += partsTotal().amountIn(currency);
}

bool MaintenanceRecordDraft::inventorySelectionCanBeSaved() const
{
    // Planned parts of an appointment are not taken from stock, so a shortage does not matter yet.
    if (isAppointment())
        return true;
    return std::all_of(stagedUsages.begin(), stagedUsages.end(),
                       [](const StagedUsage &r) { return r.quantityIsWithinStock(); });
}

bool MaintenanceRecordDraft::hasEntry(const QStringList &jobs, QStringView description, const Decimal &cost)
{
    // A negative cost does not count as an entry. A draft holding nothing but a cost of -5 is
    // therefore told to add a job, a description or a cost, not that the cost is below zero.
    return !jobs.isEmpty() || !trimmedHorizontally(description).isEmpty() || cost.sign() > 0;
}

QString MaintenanceRecordDraft::quantityLabel(const StagedUsage &row)
{
    return QStringLiteral("Quantity of ") + (row.item ? row.item->name() : QString());
}

// Returns at the first rule broken, so the order of the checks decides which message the user
// sees. Each problem carries two texts, the editor's message first and the wording for an import's
// note second.
std::optional<DraftProblem> MaintenanceRecordDraft::problem() const
{
    if (!hasEntry(selectedJobs, description, cost) && stagedUsages.empty())
        return DraftProblem{QStringLiteral("Add a job, a description or a cost"),
                            QStringLiteral("no job, description or cost")};
    if (mileage < 0)
        return DraftProblem{QStringLiteral("Mileage: Cannot be negative"),
                            QStringLiteral("mileage %1 is below zero").arg(mileage)};
    if (cost.isNegative())
        return DraftProblem{QStringLiteral("Total cost: Cannot be negative"),
                            QStringLiteral("cost %1 is below zero").arg(cost.toString())};
    // Has to be tested apart from the sign check below, because NaN < 0 is false and NaN would
    // pass it, as would positive infinity.
    if (!std::isfinite(laborHours))
        return DraftProblem{QStringLiteral("Labor hours: Enter a value"),
                            QStringLiteral("labor hours is not a number")};
    if (laborHours < 0)
        return DraftProblem{QStringLiteral("Labor hours: Cannot be negative"),
                            QStringLiteral("labor hours %1 is below zero").arg(formatShortest(laborHours))};
    for (const StagedUsage &r : stagedUsages) {
        // Written as a negated comparison so that NaN is caught too; `quantity <= 0` would be
        // false for it.
        if (!(r.quantity > 0))
            return DraftProblem{quantityLabel(r) + QStringLiteral(": Enter a quantity above zero"),
                                quantityLabel(r) + QStringLiteral(": not above zero")};
        if (const QString why = bounds::rangeProblem(r.quantity, bounds::kQuantity); !why.isEmpty()) {
            const QString message = quantityLabel(r) + QStringLiteral(": ") + why;
            return DraftProblem{message, message};
        }
    }
    // A second loop, so that a bad quantity in any row is reported before a stock shortage in an
    // earlier one.
    if (!isAppointment()) {
        for (const StagedUsage &r : stagedUsages) {
            if (r.quantityIsWithinStock())
                continue;
            const QString message = quantityLabel(r) + QStringLiteral(": ") + r.overStockText();
            return DraftProblem{message, message};
        }
    }
    // The same bounds under two names: the editor's labels in its message,
    // a file's columns in an import's note. The workshop of a DIY record is
    // not kept; an appointment calls it its place.
    const auto boundsProblem = [this](bool editor) {
        // An empty text stands in for the workshop when the garage block is hidden, so a name left
        // over in a DIY draft cannot block the save.
        return bounds::Check()
            .mileage("Mileage", mileage)
            .text(editor ? "Additional description" : "Description", description, bounds::kLongText)
            .number("Labor hours", laborHours, bounds::kLabourHours)
            .number(editor ? "Total cost" : "Cost", cost, bounds::kAmount)
            .text("Currency", currency)
            .text(editor && isAppointment() ? "Place" : "Workshop", showsGarageBlock() ? workshopName : QString())
            .text("Notes", notes, bounds::kLongText)
            .texts("Jobs", selectedJobs)
            .problem();
    };
    // Both runs check the same values in the same order and differ just in labels, so the two
    // texts describe the same field. The second run happens only after the first has found
    // something.
    if (const QString message = boundsProblem(true); !message.isEmpty())
        return DraftProblem{message, boundsProblem(false)};
    return std::nullopt;
}

std::vector<InventoryItem *> MaintenanceRecordDraft::availableItems(const Vehicle &vehicle) const
{
    // Staged items are matched by id, which keeps an item from being offered for a second row.
    QSet<QUuid> staged;
    for (const StagedUsage &r : stagedUsages)
        if (r.item)
            staged.insert(r.item->id());

    std::vector<InventoryItem *> items;
    for (InventoryItem *item : vehicle.inventoryItems())
        if (item->quantity() > 0 && !staged.contains(item->id()))
            items.push_back(item);

    const QCollator collator = caseInsensitiveCollator();
    std::stable_sort(items.begin(), items.end(), [&](const InventoryItem *a, const InventoryItem *b) {
        return collator.compare(a->name(), b->name()) < 0;
    });
    return items;
}

void MaintenanceRecordDraft::linkGarage(const Garage &garage)
{
    garageID = garage.id;
    workshopName = garage.name;
}

// Returns a copy. When the linked garage is no longer in the list the result is empty, but
// garageID stays set in the draft.
std::optional<Garage> MaintenanceRecordDraft::selectedGarage(const QList<Garage> &garages) const
{
    if (!garageID)
        return std::nullopt;
    for (const Garage &g : garages)
        if (g.id == *garageID)
            return g;
    return std::nullopt;
}

std::vector<MaintenanceEvent *> allEventsNewestFirst(ModelContext &ctx)
{
    // Each record's moment read once, not once per comparison.
    std::vector<std::pair<qint64, MaintenanceEvent *>> dated;
    for (MaintenanceEvent *e : ctx.fetch<MaintenanceEvent>())
        dated.emplace_back(e->date().toMSecsSinceEpoch(), e);
    // Compares with > for newest first; being stable, the sort leaves records of the same
    // millisecond in the order they were fetched.
    std::stable_sort(dated.begin(), dated.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<MaintenanceEvent *> out;
    out.reserve(dated.size());
    for (const auto &d : dated)
        out.push_back(d.second);
    return out;
}

MaintenanceSuggestions maintenanceSuggestionsOf(ModelContext &ctx)
{
    const std::vector<MaintenanceEvent *> events = allEventsNewestFirst(ctx);
    // One sorted list serves both calls. jobHistory() depends on its newest-first order, while
    // workshopSuggestions() sorts its names again.
    return {workshopSuggestions(events), jobHistory(events)};
}

QStringList workshopSuggestions(const std::vector<MaintenanceEvent *> &events)
{
    QStringList names;
    QSet<QString> seen;
    for (const MaintenanceEvent *e : events) {
        const QString name = e->workshopName();
        // Duplicates are matched by exact spelling although the sort below ignores case, so "Main
        // Street" and "main street" both stay and the one met first comes first.
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        names.append(name);
    }
    const QCollator collator = caseInsensitiveCollator();
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    return names;
}

// Recently used jobs come first: if the newest record has Oil and Filter and an older one Filter
// and Brakes, the result is Oil, Filter, Brakes.
QStringList jobHistory(const std::vector<MaintenanceEvent *> &eventsNewestFirst)
{
    QStringList jobs;
    QSet<QString> seen;
    for (const MaintenanceEvent *e : eventsNewestFirst) {
        for (const QString &job : e->effectiveJobs()) {
            if (seen.contains(job))
                continue;
            seen.insert(job);
            jobs.append(job);
        }
    }
    return jobs;
}

} // namespace dulvo
