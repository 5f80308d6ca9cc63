#pragma once

// A collection read on a worker (BackgroundCollectionRead) whose prepared
// payload keeps its type from where it is made to where it is read: the
// type is a template parameter of both ends, so a list that reads back
// another type than it prepared does not compile, and nothing casts it back
// by guesswork (no dynamic_cast that silently drops a list of a wrong type).
//
//   startPreparedRead<MyList>(read, vehicle, Vehicle::C_items,
//       [](const std::vector<Record *> &records) { return MyList(records); },   // on the worker
//       [](const BackgroundCollectionRead::Done &done, std::shared_ptr<MyList> list) { ... });
//
// The payload is made on the worker and is the worker's until the read is
// done; BackgroundCollectionRead hands it to the context's thread with the
// records, where `done` gets it (null when the records did not join).

#include "Models/BackgroundCollectionRead.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dulvo {

// The payload of type P as the untyped read carries it; made and read only
// by startPreparedRead<P>.
template <class P> struct PreparedAs final : PreparedCollection {
    explicit PreparedAs(P made) : value(std::move(made)) {}
    P value;
};

// BackgroundCollectionRead::start with a payload of type P.
template <class P>
bool startPreparedRead(BackgroundCollectionRead &read, Record *owner, int collection,
                       std::function<P(const std::vector<Record *> &records)> prepare,
                       std::function<void(const BackgroundCollectionRead::Done &done, std::shared_ptr<P> prepared)> done)
{
    return read.start(
        owner, collection,
        [prepare = std::move(prepare)](const std::vector<Record *> &records) -> std::shared_ptr<PreparedCollection> {
            return std::make_shared<PreparedAs<P>>(prepare(records));
        },
        [done = std::move(done)](const BackgroundCollectionRead::Done &d) {
            // Made above as PreparedAs<P>: the type is known, not guessed.
            std::shared_ptr<P> prepared;
            if (d.prepared)
                prepared = std::shared_ptr<P>(d.prepared, &static_cast<PreparedAs<P> &>(*d.prepared).value);
            done(d, std::move(prepared));
        });
}

} // namespace dulvo
