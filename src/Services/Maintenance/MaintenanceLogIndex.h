#pragma once

// The tab keeps a vehicle's maintenance log as a MaintenanceLogIndex: the
// entries of its records made once (on a worker for a long log, prepare()),
// never changed after, and the records written, added or removed since, each
// looked at once (follow()). A save of one record then moves one row of the
// list shown (rowOf(), rowFor(), MaintenanceLogTotals), in time that does not
// grow with the log, and a view for other filters is worked out from the
// index alone, never from a record, so a worker may make it while the window
// goes on (MaintenanceLogIndex::viewWork()).

#include "Services/Maintenance/MaintenanceLog.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace dulvo {

// What the log knows of one record as last looked at: the values its
// filters, sorts and figures read. Made by MaintenanceLogIndex; opaque.
struct MaintenanceLogEntry;

// The total spent of a view kept in step as records come, go and change: the
// completed records' costs per currency, with how many records each sums, so
// that a currency no record is left in drops out as a fresh build leaves it out.
class MaintenanceLogTotals {
public:
    void add(const MaintenanceLogEntry &entry);    // a completed record's cost; others add nothing
    void remove(const MaintenanceLogEntry &entry); // what add() added for the same values
    CurrencySum sum() const;

private:
    friend struct MaintenanceLogViews;
    struct Part {
        Decimal sum;
        std::size_t count = 0;
    };
    std::map<QString, Part> m_parts; // by the currency text as the records hold it
};

// A view of the log: its records that pass `filter`, in its order, with their total.
struct MaintenanceLogView {
    MaintenanceLogFilter filter;
    std::vector<MaintenanceEvent *> events;
    MaintenanceLogTotals totals;
};

// One record looked at again by MaintenanceLogIndex::follow(): its entry
// before (none: it came) and after (none: it went).
struct MaintenanceLogChange {
    MaintenanceEvent *record = nullptr;
    std::shared_ptr<const MaintenanceLogEntry> before;
    std::shared_ptr<const MaintenanceLogEntry> after;
};

// A vehicle's log kept record by record. The entries it was made with are
// shared and never change (a worker reads them while the window goes on);
// what changed since sits beside them, an entry per record, each made once
// when follow() looks at its record. The records are in key order in the
// collection (saved ones first, as the store lists them); an index is made
// only over saved records.
class MaintenanceLogIndex {
public:
    ~MaintenanceLogIndex();

    // Made here over a vehicle's collection as it is (its cost grows with
    // the records); none while one of them is not saved yet.
    static std::shared_ptr<MaintenanceLogIndex> make(const std::vector<Record *> &collection);

    // The records it holds.
    std::size_t size() const { return m_size; }
    // Moves on with every change follow() finds.
    std::uint64_t generation() const { return m_generation; }
    // How many records changed since it was made (made afresh, a short log's
    // index stops growing).
    std::size_t changedSinceMade() const { return m_delta.size(); }

    // Looks again at what may have changed since the last call: the records
    // of `written` (any vehicle's: those of `owner` count; a record the
    // caller deleted counts as written) and, with `collectionMayDiffer`,
    // which records came into or left `collection`, the owner's maintenance
    // records as the context holds them. Records added, moved to another
    // vehicle or deleted by the caller are found by their keys; a record
    // deleted otherwise by a comparison of the list with the one known, a
    // sweep of memory. What changed is appended to `changes`. False, with the
    // index no longer to be used, when that cannot be told record by record
    // (a record not saved yet, more than a few thousand changed): the caller
    // makes it afresh.
    bool follow(const Record &owner, const std::vector<Record *> &collection, bool collectionMayDiffer,
                const std::vector<MaintenanceEvent *> &written, std::vector<MaintenanceLogChange> &changes);

    // Lets go of `index`: a long log's on a worker (its entries, a million
    // of them, take a tenth of a second to free, and their memory is then
    // handed back to the system), Qt's global pool, which
    // nobody waits for but the application object as it goes
    // (docs/architecture.md names it).
    static void letGo(std::shared_ptr<MaintenanceLogIndex> index);

    // The view for `filter`, made here: it costs what the log holds.
    MaintenanceLogView view(const MaintenanceLogFilter &filter) const;
    // The same as work for a worker: it reads only what the index holds now
    // (no record), and the index may go on following changes meanwhile.
    std::function<MaintenanceLogView()> viewWork(const MaintenanceLogFilter &filter) const;

    struct Base; // the entries it was made with
    // A record's entry since it was made.
    struct Changed {
        std::uint32_t baseIndex = 0xFFFFFFFFu; // the base's entry it stands for, if any
        std::shared_ptr<const MaintenanceLogEntry> now; // none: gone
    };

private:
    friend struct MaintenanceLogViews;
    MaintenanceLogIndex() = default;
    std::shared_ptr<const MaintenanceLogEntry> current(const MaintenanceEvent *record, std::uint32_t *baseIndex) const;

    std::shared_ptr<const Base> m_base;
    std::map<qint64, Changed> m_delta;   // by store key
    std::vector<Record *> m_known;       // the collection as last followed
    std::size_t m_size = 0;
    std::uint64_t m_generation = 0;
    bool m_spoiled = false;
};

namespace MaintenanceLog {

// Whether a record of `entry` passes the filters.
bool passes(const MaintenanceLogEntry &entry, const MaintenanceLogFilter &filter);
// In `events`, a view sorted by `sort`: the row of the record `entry` was
// made of (looked up by those values; -1 when it is not there), and the row
// at which a record of `entry` goes, counted in the list without row
// `without` when one is given. The other rows are read from their records,
// which must hold what they held when placed (else a row is looked for one
// by one).
int rowOf(const std::vector<MaintenanceEvent *> &events, MaintenanceSort sort, const MaintenanceLogEntry &entry);
int rowFor(const std::vector<MaintenanceEvent *> &events, MaintenanceSort sort, const MaintenanceLogEntry &entry,
           int without = -1);

// What the log keeps of a vehicle's records (their texts, sort orders and
// costs), made ahead on a worker over records of the worker's own connection
// (BackgroundCollectionRead's Prepare), all of the vehicle's records in key
// order; then taken up on the thread that shows the log once those records
// are its own (adoptPrepared), with `replaced` as the read gives it. With
// `sameValues`, the records held before hold what the worker read (the
// window has no changes unsaved); otherwise the index looks at those again
// (their records are in `stale`, for the next follow()). The view for
// `filter` is made there too, for the first view shown after the adoption.
// A PreparedLog is the worker's until the read hands it over with its
// records, then the showing thread's; adoptPrepared takes its parts.
struct PreparedLog {
    std::shared_ptr<MaintenanceLogIndex::Base> base; // none: made where it is shown
    std::vector<Record *> records;                   // those the base was made over
    std::optional<MaintenanceLogView> view;          // for the filter of the moment
    std::vector<std::uint32_t> positionOf;           // where each record stands in it
};
PreparedLog prepare(const std::vector<Record *> &records, const MaintenanceLogFilter &filter);
struct Adopted {
    std::shared_ptr<MaintenanceLogIndex> index;
    std::optional<MaintenanceLogView> view; // none when the prepared one does not hold
    std::vector<MaintenanceEvent *> stale;
};
Adopted adoptPrepared(PreparedLog &prepared, const std::vector<std::pair<const Record *, Record *>> &replaced,
                      bool sameValues);

} // namespace MaintenanceLog

} // namespace dulvo
