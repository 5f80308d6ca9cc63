#pragma once

// What the maintenance log keeps of its records, shared by the log's list
// (MaintenanceLog.cpp) and the index that follows it (MaintenanceLogIndex.cpp);
// no other file includes it. An entry per record holds the values the
// filters, sorts and figures read; a list of entries keeps its sort orders
// and one run of its search texts; a view of a list is made for a filter.

#include "Services/Maintenance/MaintenanceLogIndex.h"

#include "Models/Decimal.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace dulvo {

namespace LogEntries {

__extension__ typedef __int128 Int128;

constexpr QChar kSearchSeparator = QChar(0x1F); // unit separator: no typed term holds it
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// Room for records to come in the lists kept of a log (and the list shown),
// so that a record added does not copy a list of a million to a larger place.
constexpr std::size_t kSlack = 1024;

inline std::uint32_t categoryBit(MaintenanceCategory c) { return std::uint32_t(1) << int(c); }

} // namespace LogEntries

// What the log filters, searches, sorts and sums on, per record, made once
// and made again when the record changes.
struct MaintenanceLogEntry {
    const MaintenanceEvent *event = nullptr;
    qint64 key = 0; // the record's store key: its place in the collection
    std::uint32_t revision = 0;
    std::uint32_t categories = 0; // own category and those of its jobs, one bit each
    bool garage = false;
    bool diy = false;
    bool completed = true;
    qint64 date = 0;
    qint64 mileage = 0;
    Decimal cost;
    QString currency;
    QString search; // description, workshop, notes and jobs, lower-cased, kSearchSeparator between
    // The same texts one by one, only when one of them holds kSearchSeparator
    // (a term holding it is matched text by text).
    std::shared_ptr<const QStringList> texts;
    // The cost as a whole number of its currency's smallest unit in the list
    // (LogList::currencyExponents), when it is one that a plain integer sum
    // keeps exact; otherwise summed as a Decimal. Entries made after the
    // list are summed as Decimals (kNone).
    std::uint32_t currencyIndex = LogEntries::kNone;
    bool costAsUnits = false;
    LogEntries::Int128 costUnits = 0;
};

namespace LogEntries {

using Entry = MaintenanceLogEntry;

// The entries of a list of records, in its order, and the list's sort orders
// once made (indexes into the entries).
struct LogList {
    std::vector<Entry> entries;
    std::array<std::vector<std::uint32_t>, 6> orders;
    // Every entry's search text in one run, kSearchSeparator between them, so
    // a search scans memory once; starts[i] is where entry i's text begins.
    QString haystack;
    std::vector<qsizetype> starts;
    // The entries' currency texts, each once, and per currency the exponent
    // of the smallest unit its costs are counted in.
    std::vector<QString> currencies;
    std::vector<int> currencyExponents;
};

// A record's entry, made afresh.
std::shared_ptr<const Entry> entryOf(const MaintenanceEvent &e);
// Brings `list` up to `records`: entries of records that came or changed
// made again. Each of these two stops, at its next batch, on a worker's read
// that is given up (StoreReadConnection::stopIfGivenUp).
void update(LogList &list, const std::vector<MaintenanceEvent *> &records);
// Where an entry stands in one sort order: by its field, then, between equal
// fields, by its place in the collection (its key), as a stable sort of the
// collection leaves them.
bool before(MaintenanceSort sort, const Entry &a, const Entry &b);
// Every sort order of `list` made.
void makeEveryOrder(LogList &list);

// The search term of a filter, and whether it holds kSearchSeparator (a term
// that could reach across two texts is matched text by text).
struct Term {
    QString text;
    bool exact = false;
};
Term termOf(const MaintenanceLogFilter &filter);
bool holdsTerm(const Entry &entry, const Term &term);
// The category and performer filters.
bool passesPickers(const Entry &entry, const MaintenanceLogFilter &filter);

} // namespace LogEntries

// What the views of the log are made with: the friend of the index and the totals.
struct MaintenanceLogViews {
    // The view of `list` (its orders made) for `filter`, where the entries of
    // `superseded` (indexes into it) stand no more and those of `since` (made
    // after it; none for a record gone) stand as well.
    // The records are those of `records` (by entry) when given, else the entries' own.
    static MaintenanceLogView make(const LogEntries::LogList &list, const std::vector<MaintenanceEvent *> *records,
                                   const std::vector<std::uint32_t> &superseded,
                                   const std::vector<std::shared_ptr<const MaintenanceLogEntry>> &since,
                                   const MaintenanceLogFilter &filter, std::vector<std::uint32_t> *positionOf = nullptr);
    // The completed entries' costs, per currency: whole units added as
    // integers, the rest as Decimals.
    static MaintenanceLogTotals totals(const LogEntries::LogList &list,
                                       const std::vector<const MaintenanceLogEntry *> &entries);
    // An index over `base`, made over the records of `known` (the collection, in its order).
    static std::shared_ptr<MaintenanceLogIndex> indexOver(std::shared_ptr<const MaintenanceLogIndex::Base> base,
                                                          std::vector<Record *> known);
    // The index's entries since it was made, as a view takes them.
    static void changedSince(const MaintenanceLogIndex &index, std::vector<std::uint32_t> &superseded,
                             std::vector<std::shared_ptr<const MaintenanceLogEntry>> &since);
};

} // namespace dulvo
