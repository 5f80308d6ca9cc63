#pragma once

// One identifier, one record of a list: the vehicles, a vehicle's records of
// one kind, the parts of a maintenance record, an inventory item's parts used
// on no maintenance record. The store holds each identifier once in its list.
//
// Where a list arrives holding one identifier more than once (a backup that
// lists it twice, a store of an earlier version), the first record keeps it
// and each later one takes an identifier made from it, from the list's place
// (its owners' identifiers and the kind it lists) and from how many came
// before it: the same every time. So a second restore of the same backup
// finds those records under the identifiers the first gave them, and a store
// mended as it opens (Schema.cpp) gives its records the identifiers that a
// restore of its earlier backup gives them.

#include "Models/RecordBase.h"

#include <QByteArray>
#include <QSet>
#include <QUuid>

#include <initializer_list>
#include <utility>

namespace dulvo {

// Where a list stands: its owners, outermost first, each by its type and
// identifier, then the type it lists ("Vehicle:<id>/FuelEntry"; the vehicles
// themselves: "Vehicle").
QByteArray listPlace(RecordType listed, std::initializer_list<std::pair<RecordType, QUuid>> owners = {});

// The identifiers of one list, taken in its order.
class ListIdentifiers {
public:
    explicit ListIdentifiers(QByteArray place) : m_place(std::move(place)) {}

    // The identifier the next record listed under `id` keeps: `id` itself,
    // unless a record before it took it; then the first of the identifiers
    // made from `id`, the place and a count (2, 3, …) that none took.
    QUuid take(const QUuid &id);

private:
    QByteArray m_place;
    QSet<QUuid> m_taken;
};

} // namespace dulvo
