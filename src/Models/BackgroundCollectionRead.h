#pragma once

// Reads one collection of a stored record (a vehicle's maintenance records)
// on a worker, through a connection of its own, so that the thread of the
// context does not stall over a large one (an import of a million records
// just taken in, or the first visit of such a log). The records read join
// the context in one short step on its thread: they become its own objects,
// as if it had read them, and collectionChanged and changed() tell the views.
//
// The worker is Qt's global pool, not a WorkerThread: nothing waits for a
// read (one given up stops at once, in its read and in Prepare, through
// StoreReadConnection's flag, and what it read is let go of where it is, as
// is what arrives too late), and the pool is waited for as the application
// object goes (docs/architecture.md names it).
//
// Until then the context holds what it held (the collection as last read,
// with what was saved here since), and anything that asks for the collection
// meanwhile reads it the ordinary way. A save of the context or a takeIn()
// while the worker reads makes its rows possibly stale: they are let go of
// and the read starts again. Rows the context already holds keep their
// objects; the worker's copies of them are let go of.
//
// What Prepare makes keeps its type from where it is made to where it is
// read: the type is a template parameter of start(), so a list that reads
// back another type than it prepared does not compile, and nothing casts it
// back by guesswork.
//
//   read.start<MyList>(vehicle, Vehicle::C_items,
//       [](const std::vector<Record *> &records) { return MyList(records); },   // on the worker
//       [](const Done &done, std::shared_ptr<MyList> list) { ... });            // on the context's thread
//
// The payload is made on the worker and is the worker's until the run hands
// its batch over (under the run's lock); from then it is the context's
// thread's, where `done` gets it (null when the records did not join). What
// `done` leaves of it is destroyed on a worker, with the worker's copies.

#include "Models/ModelContext.h"

#include <QObject>

#include <functional>
#include <memory>
#include <typeinfo>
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

// What a Prepare made, as a run carries it whatever its type; made and read
// only by BackgroundCollectionRead::start<P>, as PreparedAs<P>.
struct PreparedCollection {
    virtual ~PreparedCollection() = default;
};
template <class P> struct PreparedAs final : PreparedCollection {
    explicit PreparedAs(P made) : value(std::move(made)) {}
    P value;
};

class BackgroundCollectionRead : public QObject {
    Q_OBJECT
public:
    // Runs on the worker over the records read (the collection in key order)
    // before they join the context: work the context's thread would otherwise
    // do over all of them (a list's sort keys, say). Its result goes to OnDone.
    template <class P> using Prepare = std::function<P(const std::vector<Record *> &records)>;
    struct Done {
        Record *owner = nullptr;
        int collection = 0;
        // The worker's records that the context held already, and its own
        // objects for them (valid while OnDone runs, to be looked up in what
        // was prepared).
        std::vector<std::pair<const Record *, Record *>> replaced;
    };
    // Gets what Prepare made, about the records as the worker read them; null
    // when the records did not join (the collection was read meanwhile, or
    // its owner deleted).
    template <class P> using OnDone = std::function<void(const Done &done, std::shared_ptr<P> prepared)>;

    explicit BackgroundCollectionRead(ModelContext &ctx, QObject *parent = nullptr);
    // A read under way is given up; its records are let go of on a worker.
    ~BackgroundCollectionRead() override;

    // Starts reading `owner`'s collection unless it is read already (false)
    // or a read of the same is under way (true, and `done` replaces the
    // earlier one; when it prepares another type, that read is given up and
    // one starts afresh). Another collection's read under way is given up. After
    // a run that failed, the next start for it says false: the caller reads
    // it the ordinary way, where the failure is reported as any other.
    template <class P> bool start(Record *owner, int collection, Prepare<P> prepare, OnDone<P> done)
    {
        return startAny(
            owner, collection, typeid(P),
            [prepare = std::move(prepare)](const std::vector<Record *> &records) -> std::shared_ptr<PreparedCollection> {
                return std::make_shared<PreparedAs<P>>(prepare(records));
            },
            [done = std::move(done)](const Done &d, const std::shared_ptr<PreparedCollection> &prepared) {
                // Made above as PreparedAs<P>: the type is known, not guessed.
                std::shared_ptr<P> typed;
                if (prepared)
                    typed = std::shared_ptr<P>(prepared, &static_cast<PreparedAs<P> &>(*prepared).value);
                done(d, std::move(typed));
            });
    }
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
    using AnyPrepare = std::function<std::shared_ptr<PreparedCollection>(const std::vector<Record *> &records)>;
    using AnyDone = std::function<void(const Done &done, const std::shared_ptr<PreparedCollection> &prepared)>;
    bool startAny(Record *owner, int collection, const std::type_info &payload, AnyPrepare prepare, AnyDone done);

    struct Shared;
    void launch();
    void arrived(std::shared_ptr<Batch> batch);
    void abandon();
    static void dispose(std::shared_ptr<Batch> batch); // destroyed on a worker

    ModelContext &m_ctx;
    Record *m_owner = nullptr;
    int m_collection = 0;
    AnyPrepare m_prepare;
    AnyDone m_done;
    const std::type_info *m_payload = nullptr; // the type m_prepare makes
    std::shared_ptr<Shared> m_run; // the run under way
    bool m_stale = false;          // the context saved or took in since the run began
    std::pair<Record *, int> m_failed{nullptr, 0}; // the last run failed: read the ordinary way
};

} // namespace dulvo
