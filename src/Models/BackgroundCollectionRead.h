#pragma once

// Reads one collection of a stored record (a vehicle's maintenance records)
// on a worker, through a connection of its own, so that the thread of the
// context does not stall over a large one (an import of a million records
// just taken in, or the first visit of such a log). The records read join
// the context in one short step on its thread: they become its own objects,
// as if it had read them, and collectionChanged and changed() tell the views.
// They stay while HeldCollections keeps them (below): once the window has
// left their owner, within a bound.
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

#include <cstdint>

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

class WorkQueue;

// What the collections BackgroundCollectionRead brought keep in the context
// follows what the window shows. Such a collection stays while its owner is
// shown (show(): the window's vehicle) and until the window has left it; of
// owners left, the collections hold at most kKeptRecords records in all,
// those left last kept first (docs/architecture.md states the bound). Past
// it, the one left longest ago is let go of: lettingGo() first tells whoever
// keeps any of its records beyond a view (a log's index) to drop them, then
// the context lets go of its records saved and unchanged
// (ModelContext::letGoCollection), and they are destroyed on a worker. They
// are read again from the store when next asked for, as if never read. While
// the context has changes pending nothing is let go (a pending edit is never
// lost); it is looked at again at the context's next change. A collection
// whose owner the window never left (nothing was shown yet, as in a window
// without its list of vehicles) is kept.
//
// One per context (of()), its child; the context's thread only.
class HeldCollections : public QObject {
    Q_OBJECT
public:
    // About 60 MB of maintenance records.
    static constexpr std::size_t kKeptRecords = 100'000;

    static HeldCollections &of(ModelContext &ctx);
    ~HeldCollections() override;

    // The owner whose records the window shows now (a vehicle); nullptr: none.
    void show(Record *owner);
    // For tests: the bound in records.
    void setKeptRecords(std::size_t records) { m_keptRecords = records; }

signals:
    // Just before the records of `owner`'s `collection` are let go of: whoever
    // keeps any of them drops them now.
    void lettingGo(dulvo::Record *owner, int collection);

private:
    friend class BackgroundCollectionRead;
    explicit HeldCollections(ModelContext &ctx);
    void brought(Record *owner, int collection);
    void boundSoon(); // in an event of its own, once what asked for it is over
    void bound();

    struct Kept {
        Record *owner;
        int collection;
        std::uint64_t leftAt; // 0 while its owner has not been left since
    };
    ModelContext &m_ctx;
    Record *m_shown = nullptr;
    bool m_showing = false; // show() was called
    std::vector<Kept> m_kept;
    std::uint64_t m_moves = 0;
    std::size_t m_keptRecords = kKeptRecords;
    bool m_boundQueued = false;
    std::unique_ptr<WorkQueue> m_frees;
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
    static void dispose(std::shared_ptr<Batch> batch); // destroyed on a worker, its memory handed back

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
