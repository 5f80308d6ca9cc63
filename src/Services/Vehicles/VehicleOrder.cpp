/*
 * Sorts vehicles by purchase instant and loads ahead what the first of them needs. Each instant is
 * paired with its vehicle before sorting, and the stable sort keeps the fetch order between
 * equals.
 */
#include "Services/Vehicles/VehicleOrder.h"

#include "Models/ModelContext.h"

#include <algorithm>
#include <utility>

namespace dulvo {

std::vector<Vehicle *> vehiclesNewestFirst(ModelContext &context)
{
    // The stored instant, without making a date and time of it.
    std::vector<std::pair<qint64, Vehicle *>> keyed;
    for (Vehicle *v : context.fetch<Vehicle>()) {
        const Value stored = v->rawValue(Vehicle::F_purchaseDate);
        const qint64 *ms = std::get_if<qint64>(&stored);
        // A vehicle whose stored value is no integer counts as 0 and so sorts after positive
        // instants.
        keyed.emplace_back(ms ? *ms : 0, v);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<Vehicle *> out;
    out.reserve(keyed.size());
    for (const auto &[ms, v] : keyed)
        out.push_back(v);
    return out;
}

void readFirstVehicleRecords(ModelContext &context)
{
    const std::vector<Vehicle *> vehicles = vehiclesNewestFirst(context);
    if (vehicles.empty())
        return;
    Vehicle *first = vehicles.front();
    if (context.ownsMoreThan(first, kReadAhead)) {
        first->photoData();
        return;
    }
    // The returned lists are ignored; the calls are made for the reading they cause.
    for (int c = 0; c < int(first->schema().collections.size()); ++c)
        first->collection(c);
    for (const MaintenanceEvent *e : first->maintenanceEvents())
        e->usages();
    first->photoData(); // the banner's photo
}

} // namespace dulvo
