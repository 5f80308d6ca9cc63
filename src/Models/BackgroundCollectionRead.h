#pragma once

// Reads one collection of a stored record (a vehicle's maintenance records)
// on a worker, through a connection of its own, so that the thread of the
// context does not stall over a large one (an import of a million records
// just taken in, or the first visit of such a log). The records read join
// the context in one short step on its thread: they become its own objects,
// as if it had read them, and collectionChanged and changed() tell the views.
//
// Until then the context holds what it held (the collection as last read,
// with what was saved here since), and anything that asks for the collection
// meanwhile reads it the ordinary way. A save of the context or a takeIn()
// while the worker reads makes its rows possibly stale: they are let go of
// and the read starts again. Rows the context already holds keep their
// objects; the worker's copies of them are let go of.
//
//   read.start(vehicle, Vehicle::C_maintenanceEvents, prepare, [](const Done &done) { ... });

#include "Models/ModelContext.h"

#include <QObject>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dulvo {

// Calls `changed` (on the context's thread, while `receiver` lives) when what
// was prepared from collection `collection` of records of type `owner`,
// holding records of type `type`, may no longer hold: a record of `type` is
// written, such a collection gains or loses one, the context saves, or it
// takes in rows of `type` written elsewhere.
void onCollectionChanges(ModelContext &ctx, QObject *receiver, RecordType owner, int collection, RecordType type,
                         std::function<void()> changed);

// What a caller's Prepare makes of the records read: each list derives its
// own from this, and takes it back as its own type when the read is done.
struct PreparedCollection {
    virtual ~PreparedCollection() = default;
};

class BackgroundCollectionRead : public QObject {
    Q_OBJECT
public:
    // Runs on the worker over the records read (the collection in key order)
    // before they join the context: work the context's thread would otherwise
    // do over all of them (a list's sort keys, say). Its result goes to Done.
    using Prepare = std::function<std::shared_ptr<PreparedCollection>(const std::vector<Record *> &records)>;
    struct Done {
        Record *owner = nullptr;
        int collection = 0;
        // What Prepare made, about the records as the worker read them; null
        // when the records did not join (the collection was read meanwhile,
        // or its owner deleted). `replaced`: the worker's records that the
        // context held already, and its own objects for them (valid while
        // Done runs, to be looked up in `prepared`).
        std::shared_ptr<PreparedCollection> prepared;
        std::vector<std::pair<const Record *, Record *>> replaced;
    };
    using OnDone = std::function<void(const Done &done)>;

    explicit BackgroundCollectionRead(ModelContext &ctx, QObject *parent = nullptr);
    // A read under way is given up; its records are let go of on a worker.
    ~BackgroundCollectionRead() override;

    // Starts reading `owner`'s collection unless it is read already (false)
    // or a read of the same is under way (true, and `done` replaces the
    // earlier one). Another collection's read under way is given up. After
    // a run that failed, the next start for it says false: the caller reads
    // it the ordinary way, where the failure is reported as any other.
    bool start(Record *owner, int collection, Prepare prepare, OnDone done);
    bool isReading() const { return m_owner != nullptr; }

    // Whether the context has read the collection in full (asking for it
    // would not read the store).
    static bool isRead(const Record &owner, int collection);
    // The records of the collection the context holds now, without reading
    // the store: all of them once isRead(); before, those read or added so far.
    static std::vector<Record *> held(const Record &owner, int collection);
    // The same, not copied: valid until the collection next changes.
    static const std::vector<Record *> &heldList(const Record &owner, int collection);

    struct Batch; // what one run of the worker read

private:
    struct Shared;
    void launch();
    void arrived(std::shared_ptr<Batch> batch);
    void abandon();
    static void dispose(std::shared_ptr<Batch> batch); // destroyed on a worker

    ModelContext &m_ctx;
    Record *m_owner = nullptr;
    int m_collection = 0;
    Prepare m_prepare;
    OnDone m_done;
    std::shared_ptr<Shared> m_run; // the run under way
    bool m_stale = false;          // the context saved or took in since the run began
    std::pair<Record *, int> m_failed{nullptr, 0}; // the last run failed: read the ordinary way
};

} // namespace dulvo
